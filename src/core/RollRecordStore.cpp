/*
 * Each roll becomes a fixed record plus its values, which are appended to one byte store: one byte
 * per value for dice of up to 255 sides, otherwise four bytes with the low byte first. Reading
 * goes the other way. ReadValues unpacks the bytes, which may lie in more than one block, and
 * ReadResult or ExpressionResult scores them again from the record's request or expression. Each
 * expression is stored once, found by its text. Its draws are stored shifted up by one so that a
 * draw of -1 still fits in a byte.
 */
#include "RollRecordStore.h"

#include "RollLine.h"

namespace {

// Values of dice up to 255 sides fit a byte; others take four.
std::size_t ValueWidth(std::uint32_t sides)
{
    // For example, 100 sides gives 1 byte a value and 1000 sides gives 4; AddExpression passes 255
    // or 256 purely to pick one of these widths.
    return sides <= 255 ? 1 : 4;
}

} // namespace

void TRollRecordStore::Add(
    qint64 MSecsSinceEpoch, const TRollRequest &Request, const std::vector<std::uint32_t> &Values)
{
    AddRecord(MSecsSinceEpoch, Request.DiceSides, Values, Request.TotalAdjust,
        std::int32_t(Request.IgnoreMode));
}

void TRollRecordStore::AddRecord(qint64 MSecsSinceEpoch, std::uint32_t Sides,
    const std::vector<std::uint32_t> &Values, std::uint32_t AdjustOrExpression, std::int32_t Kind)
{
    TRecord record;
    record.Time = MSecsSinceEpoch;
    // Taken before this roll's values are pushed, so it is the byte index of the roll's first
    // value.
    record.Offset = FValues.size();
    record.Sides = Sides;
    record.Count = std::uint32_t(Values.size());
    record.AdjustOrExpression = AdjustOrExpression;
    record.Kind = Kind;
    if (ValueWidth(Sides) == 1) {
        for (std::uint32_t value : Values)
            FValues.push_back(std::uint8_t(value));
    } else {
        // Low byte first: a value of 300 is stored as the bytes 44, 1, 0, 0.
        for (std::uint32_t value : Values)
            for (int shift = 0; shift < 32; shift += 8)
                FValues.push_back(std::uint8_t(value >> shift));
    }
    FRecords.push_back(record);
}

TRollRequest TRollRecordStore::Request(std::size_t Index) const
{
    const TRecord &record = FRecords[Index];
    TRollRequest request;
    request.DiceSides = record.Sides;
    request.DiceCount = record.Count;
    // An expression record keeps its expression index in AdjustOrExpression, so its request keeps
    // the default adjustment and mode.
    if (record.Kind != ExpressionKind) {
        request.TotalAdjust = record.AdjustOrExpression;
        request.IgnoreMode = TIgnoreMode(record.Kind);
    }
    return request;
}

void TRollRecordStore::AddExpression(
    qint64 MSecsSinceEpoch, const TDiceExpression &Expression, const TExpressionRoll &Roll)
{
    // Each expression once, however often it is rolled.
    const auto found = FExpressionIndex.constFind(Expression.Text);
    std::uint32_t index = 0;
    // A repeated text reuses the index of the first expression stored under it.
    if (found != FExpressionIndex.constEnd()) {
        index = found.value();
    } else {
        index = std::uint32_t(FExpressions.size());
        FExpressions.push_back(Expression);
        FExpressionIndex.insert(Expression.Text, index);
    }

    // Values shifted by one so that a Fate die's -1 fits a byte too; the
    // sides only choose how wide each value is stored.
    const std::vector<std::int32_t> draws = Roll.Draws();
    std::vector<std::uint32_t> values;
    values.reserve(draws.size());
    bool narrow = true;
    for (const std::int32_t draw : draws) {
        // A draw of -1 is stored as 0 and a draw of 5 as 6; a single shifted value above 255 makes
        // the whole roll use four bytes a value.
        values.push_back(std::uint32_t(draw + 1));
        narrow = narrow && draw + 1 <= 255;
    }
    AddRecord(MSecsSinceEpoch, narrow ? 255 : 256, values, index, ExpressionKind);
}

const TDiceExpression &TRollRecordStore::Expression(std::size_t Index) const
{
    // Expects an expression record, where AdjustOrExpression is an index into FExpressions.
    return FExpressions[FRecords[Index].AdjustOrExpression];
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
    FExpressionIndex = {};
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
    // The marks and the total come from scoring the stored values against the rebuilt request, not
    // from stored copies.
    ReadValues(Index, Result.Values);
    ScoreRollValues(Request(Index), Result);
}

void TRollRecordStore::ReadValues(std::size_t Index, std::vector<std::uint32_t> &Values) const
{
    const TRecord &record = FRecords[Index];
    std::vector<std::uint32_t> &values = Values;
    values.resize(record.Count);
    const std::size_t width = ValueWidth(record.Sides);
    const std::size_t bytes = values.size() * width;
    // The values of a roll may straddle two blocks; each piece is read in one
    // run.
    std::size_t done = 0;
    std::uint32_t value = 0;
    while (done < bytes) {
        std::size_t length = 0;
        // Run gives the longest contiguous piece from this offset, up to the bytes still wanted,
        // and its length; the loop goes on into the next block.
        const std::uint8_t *run = FValues.Run(record.Offset + done, bytes - done, &length);
        if (width == 1) {
            std::copy(run, run + length, values.begin() + std::ptrdiff_t(done));
            done += length;
            continue;
        }
        // value and done carry over from one run to the next, so a value whose four bytes are
        // split across two blocks is still assembled; done % 4 is the byte's place, and its fourth
        // byte completes value done / 4.
        for (std::size_t i = 0; i < length; ++i, ++done) {
            value |= std::uint32_t(run[i]) << (8 * (done % 4));
            if (done % 4 == 3) {
                values[done / 4] = value;
                value = 0;
            }
        }
    }
}
