/*
 * Presents the roll history as a two-column table whose row 0 is the newest roll. Each row maps to
 * a store entry by counting back from the end, and texts are built only when a view asks for a
 * row. Either kind of roll is added to the store between insert notices for row 0, and clearing
 * resets the model. For display, long lines keep only their first and last values around an
 * ellipsis, while the accessible text spells out left-out dice in words.
 */
#include "RollHistoryModel.h"

#include "HistoryCsv.h"
#include "RollLine.h"

#include <QDateTime>

#include <vector>

TRollHistoryModel::TRollHistoryModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// Only the drawn values are passed on; the result's marks and total are not handed to the store.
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
    // As in Add: the new roll becomes row 0, so every older row moves down by one, and views must
    // hear of the insert around the store's growth.
    beginInsertRows(QModelIndex(), 0, 0);
    FHistory.AddExpression(MSecsSinceEpoch, Expression, Roll);
    endInsertRows();
}

void TRollHistoryModel::Clear()
{
    // Every row goes at once, so the model is reset rather than having rows removed.
    beginResetModel();
    FHistory.Clear();
    endResetModel();
}

// MaxValues must be at least 2 so that the head keeps one value and gaps[head - 1] exists; below
// that, or when no ": " comes before " = ", the line comes back whole. With MaxValues 4, a line
// ending ": 1, 2, 3, 4, 5 = 15" has four gaps and five values, so head and tail are both 2, and it
// becomes ": 1, 2, …, 4, 5 = 15".
QString BoundedRollLine(const QString &Line, int MaxValues)
{
    // The values lie between the first ": " and the last " = ", parted by
    // ", " and, between an expression's terms, by "; ".
    const qsizetype colon = Line.indexOf(QLatin1String(": "));
    const qsizetype equals = Line.lastIndexOf(QLatin1String(" = "));
    if (colon < 0 || equals < colon || MaxValues < 2)
        return Line;
    std::vector<qsizetype> gaps;
    // i + 1 < equals keeps Line.at(i + 1) inside the values, so no separator is taken from the " =
    // " itself.
    for (qsizetype i = colon + 2; i + 1 < equals; ++i)
        if ((Line.at(i) == QLatin1Char(',') || Line.at(i) == QLatin1Char(';'))
            && Line.at(i + 1) == QLatin1Char(' '))
            gaps.push_back(i);
    const std::size_t values = gaps.size() + 1;
    if (values <= std::size_t(MaxValues))
        return Line;
    const std::size_t head = std::size_t(MaxValues) / 2;
    const std::size_t tail = std::size_t(MaxValues) - head;
    // Any "; " between an expression's terms inside the cut is replaced by the ", " around the
    // ellipsis too; the kept head and tail keep their own separators.
    return Line.left(gaps[head - 1]) + QStringLiteral(", \u2026, ")
        + Line.mid(gaps[values - tail - 1] + 2);
}

QString TRollHistoryModel::ShownLineOfRow(int Row) const
{
    return BoundedRollLine(LineOfRow(Row), MaxShownValues);
}

QString TRollHistoryModel::LineOfRow(int Row) const
{
    return FHistory.Line(EntryOfRow(Row));
}

int TRollHistoryModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : int(FHistory.Size());
}

int TRollHistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TRollHistoryModel::data(const QModelIndex &index, int role) const
{
    // For a row at or past the store's size, EntryOfRow would wrap below zero, so such rows get no
    // data.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole && index.column() == TimeColumn)
        return RollTimeText(FHistory.Time(EntryOfRow(index.row())));
    // The whole line also as a tooltip, for a line wider than the column.
    // A roll of thousands of dice shows its ends and its total; Copy and
    // Save keep every value.
    if ((role == Qt::DisplayRole || role == Qt::ToolTipRole) && index.column() == RollColumn)
        return ShownLineOfRow(index.row());
    // Brackets go unheard: a screen reader gets the left-out dice in words.
    if (role == Qt::AccessibleTextRole && index.column() == RollColumn) {
        // Row 0 is the last entry: with three rolls, row 0 reads entry 2 and row 2 reads entry 0.
        const std::size_t entry = EntryOfRow(index.row());
        if (FHistory.IsExpression(entry))
            return ExpressionSpokenLine(
                FHistory.Expression(entry), FHistory.ExpressionResult(entry));
        return RollSpokenLine(FHistory.Request(entry), FHistory.Result(entry));
    }
    return {};
}

QVariant TRollHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the horizontal headers have a text; rows carry no numbers.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == TimeColumn)
        return QStringLiteral("Time");
    if (section == RollColumn)
        return QStringLiteral("Roll");
    return {};
}
