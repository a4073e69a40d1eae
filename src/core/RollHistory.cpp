#include "RollHistory.h"

#include "RollLine.h"
#include "RollSetup.h"

#include <QDateTime>
#include <QSaveFile>

namespace {

// Values of dice up to 255 sides fit a byte; others take four.
std::size_t ValueWidth(std::uint32_t sides)
{
    return sides <= 255 ? 1 : 4;
}

QString CsvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

void TRollHistory::Add(
    qint64 MSecsSinceEpoch, const TRollRequest &Request, const std::vector<std::uint32_t> &Values)
{
    TRecord record;
    record.Time = MSecsSinceEpoch;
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

void TRollHistory::AddExpression(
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
    Add(MSecsSinceEpoch, request, values);
    FRecords.back().Expression = std::uint32_t(index + 1);
}

const TDiceExpression &TRollHistory::Expression(std::size_t Index) const
{
    return FExpressions[FRecords[Index].Expression - 1];
}

TExpressionRoll TRollHistory::ExpressionResult(std::size_t Index) const
{
    const std::vector<std::uint32_t> values = Values(Index);
    std::vector<std::int32_t> draws;
    draws.reserve(values.size());
    for (const std::uint32_t value : values)
        draws.push_back(std::int32_t(value) - 1);
    return ScoreExpression(Expression(Index), draws);
}

QString TRollHistory::Line(std::size_t Index) const
{
    if (IsExpression(Index))
        return ExpressionRollLine(Expression(Index), ExpressionResult(Index));
    return RollLine(Request(Index), Result(Index));
}

void TRollHistory::Clear()
{
    FRecords = {};
    FValues = {};
    FExpressions = {};
}

std::vector<std::uint32_t> TRollHistory::Values(std::size_t Index) const
{
    const TRecord &record = FRecords[Index];
    std::vector<std::uint32_t> values(record.Request.DiceCount);
    auto byte = FValues.begin() + std::ptrdiff_t(record.Offset);
    if (ValueWidth(record.Request.DiceSides) == 1) {
        for (std::uint32_t &value : values)
            value = *byte++;
    } else {
        for (std::uint32_t &value : values) {
            value = 0;
            for (int shift = 0; shift < 32; shift += 8)
                value |= std::uint32_t(*byte++) << shift;
        }
    }
    return values;
}

TRollResult TRollHistory::Result(std::size_t Index) const
{
    return ScoreRoll(Request(Index), Values(Index));
}

QString RollTimeText(qint64 MSecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(MSecsSinceEpoch).toString(QStringLiteral("hh:mm:ss"));
}

QString RollCsvHeader()
{
    return QStringLiteral("time,sides,count,adjustment,ignoring,values,total,expression");
}

QString RollCsvLine(const QString &Time, const TRollRequest &Request, const TRollResult &Result)
{
    const QString values = RollValuesText(Result, QStringLiteral(" "));
    const QStringList fields { CsvField(Time), QString::number(Request.DiceSides),
        QString::number(Request.DiceCount), QString::number(Request.TotalAdjust),
        CsvField(TRollSetup::IgnoreModeText(Request.IgnoreMode)), CsvField(values),
        QString::number(Result.Total), QString() };
    return fields.join(QLatin1Char(','));
}

QString ExpressionCsvLine(
    const QString &Time, const TDiceExpression &Expression, const TExpressionRoll &Roll)
{
    const QStringList fields { CsvField(Time), QString(), QString(), QString(), QString(),
        CsvField(ExpressionValuesText(Expression, Roll, QStringLiteral(" "))),
        QString::number(Roll.Total), CsvField(Expression.Text) };
    return fields.join(QLatin1Char(','));
}

bool SaveRollHistory(const TRollHistory &History, const QString &FileName, QString *Error)
{
    QSaveFile file(FileName);
    // Never the fallback of writing over the file in place: a failure must
    // leave the old file whole.
    file.setDirectWriteFallback(false);
    bool written = file.open(QIODevice::WriteOnly);
    QByteArray block = RollCsvHeader().toUtf8() + '\n';
    for (std::size_t i = 0; written && i < History.Size(); ++i) {
        const QString time = RollTimeText(History.Time(i));
        block
            += (History.IsExpression(i)
                       ? ExpressionCsvLine(time, History.Expression(i), History.ExpressionResult(i))
                       : RollCsvLine(time, History.Request(i), History.Result(i)))
                   .toUtf8()
            + '\n';
        if (block.size() >= 1 << 16) {
            written = file.write(block) == block.size();
            block.clear();
        }
    }
    if (written)
        written = file.write(block) == block.size();
    if (written && file.commit())
        return true;
    if (Error)
        *Error = file.errorString();
    return false;
}

TRollHistoryModel::TRollHistoryModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void TRollHistoryModel::Add(const TRollRequest &Request, const TRollResult &Result)
{
    Add(QDateTime::currentMSecsSinceEpoch(), Request, Result.Values);
}

void TRollHistoryModel::Add(
    qint64 MSecsSinceEpoch, const TRollRequest &Request, const std::vector<std::uint32_t> &Values)
{
    // The newest roll is the first row.
    beginInsertRows(QModelIndex(), 0, 0);
    FHistory.Add(MSecsSinceEpoch, Request, Values);
    endInsertRows();
}

void TRollHistoryModel::AddExpression(
    const TDiceExpression &Expression, const TExpressionRoll &Roll)
{
    AddExpression(QDateTime::currentMSecsSinceEpoch(), Expression, Roll);
}

void TRollHistoryModel::AddExpression(
    qint64 MSecsSinceEpoch, const TDiceExpression &Expression, const TExpressionRoll &Roll)
{
    beginInsertRows(QModelIndex(), 0, 0);
    FHistory.AddExpression(MSecsSinceEpoch, Expression, Roll);
    endInsertRows();
}

void TRollHistoryModel::Clear()
{
    beginResetModel();
    FHistory.Clear();
    endResetModel();
}

QString TRollHistoryModel::LineOfRow(int Row) const
{
    return FHistory.Line(EntryOfRow(Row));
}

int TRollHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FHistory.Size());
}

int TRollHistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TRollHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole && index.column() == TimeColumn)
        return RollTimeText(FHistory.Time(EntryOfRow(index.row())));
    // The whole line also as a tooltip, for a line wider than the column.
    if ((role == Qt::DisplayRole || role == Qt::ToolTipRole) && index.column() == RollColumn)
        return LineOfRow(index.row());
    return {};
}

QVariant TRollHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == TimeColumn)
        return QStringLiteral("Time");
    if (section == RollColumn)
        return QStringLiteral("Roll");
    return {};
}
