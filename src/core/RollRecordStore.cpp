#include "RollRecordStore.h"

#include "RollLine.h"

namespace {

// Values of dice up to 255 sides fit a byte; others take four.
std::size_t ValueWidth(std::uint32_t sides)
{
    return sides <= 255 ? 1 : 4;
}

} // namespace

void TRollRecordStore::Add(
    qint64 MSecsSinceEpoch, const TRollRequest &Request, const std::vector<std::uint32_t> &Values)
{
    AddRecord(MSecsSinceEpoch, Request, Values, 0);
}

void TRollRecordStore::AddRecord(qint64 MSecsSinceEpoch, const TRollRequest &Request,
    const std::vector<std::uint32_t> &Values, std::uint32_t Expression)
{
    TRecord record;
    record.Time = MSecsSinceEpoch;
    record.Expression = Expression;
    record.Offset = FValues.size();
    record.Request = Request;
    record.Request.DiceCount = std::uint32_t(Values.size());
    if (ValueWidth(Request.DiceSides) == 1) {
        for (std::uint32_t value : Values)
            FValues.push_back(std::uint8_t(value));
    } else {
        for (std::uint32_t value : Values)
            for (int shift = 0; shift < 32; shift += 8)
                FValues.push_back(std::uint8_t(value >> shift));
    }
    FRecords.push_back(record);
}

void TRollRecordStore::AddExpression(
    qint64 MSecsSinceEpoch, const TDiceExpression &Expression, const TExpressionRoll &Roll)
{
    // Each expression once, however often it is rolled; a run rolls few.
    std::size_t index = 0;
    while (index < FExpressions.size() && FExpressions[index].Text != Expression.Text)
        ++index;
    if (index == FExpressions.size())
        FExpressions.push_back(Expression);

    // Values shifted by one so that a Fate die's -1 fits a byte too; the
    // request's sides only choose how wide each value is stored.
    const std::vector<std::int32_t> draws = Roll.Draws();
    std::vector<std::uint32_t> values;
    values.reserve(draws.size());
    bool narrow = true;
    for (const std::int32_t draw : draws) {
        values.push_back(std::uint32_t(draw + 1));
        narrow = narrow && draw + 1 <= 255;
    }
    TRollRequest request;
    request.DiceSides = narrow ? 255 : 256;
    AddRecord(MSecsSinceEpoch, request, values, std::uint32_t(index + 1));
}

const TDiceExpression &TRollRecordStore::Expression(std::size_t Index) const
{
    return FExpressions[FRecords[Index].Expression - 1];
}

TExpressionRoll TRollRecordStore::ExpressionResult(std::size_t Index) const
{
    const std::vector<std::uint32_t> values = Values(Index);
    std::vector<std::int32_t> draws;
    draws.reserve(values.size());
    for (const std::uint32_t value : values)
        draws.push_back(std::int32_t(value) - 1);
    return ScoreExpression(Expression(Index), draws);
}

QString TRollRecordStore::Line(std::size_t Index) const
{
    if (IsExpression(Index))
        return ExpressionRollLine(Expression(Index), ExpressionResult(Index));
    return RollLine(Request(Index), Result(Index));
}

void TRollRecordStore::Clear()
{
    FRecords = {};
    FValues = {};
    FExpressions = {};
}

std::vector<std::uint32_t> TRollRecordStore::Values(std::size_t Index) const
{
    TRollResult result;
    ReadResult(Index, result);
    return std::move(result.Values);
}

TRollResult TRollRecordStore::Result(std::size_t Index) const
{
    TRollResult result;
    ReadResult(Index, result);
    return result;
}

void TRollRecordStore::ReadResult(std::size_t Index, TRollResult &Result) const
{
    const TRecord &record = FRecords[Index];
    std::vector<std::uint32_t> &values = Result.Values;
    values.resize(record.Request.DiceCount);
    const std::size_t width = ValueWidth(record.Request.DiceSides);
    const std::size_t bytes = values.size() * width;
    // The values of a roll may straddle two blocks; each piece is read in one
    // run.
    std::size_t done = 0;
    std::uint32_t value = 0;
    while (done < bytes) {
        std::size_t length = 0;
        const std::uint8_t *run = FValues.Run(record.Offset + done, bytes - done, &length);
        if (width == 1) {
            std::copy(run, run + length, values.begin() + std::ptrdiff_t(done));
            done += length;
            continue;
        }
        for (std::size_t i = 0; i < length; ++i, ++done) {
            value |= std::uint32_t(run[i]) << (8 * (done % 4));
            if (done % 4 == 3) {
                values[done / 4] = value;
                value = 0;
            }
        }
    }
    ScoreRollValues(record.Request, Result);
}
