#pragma once

#include "RollRecordStore.h"

#include <QAbstractTableModel>

// The history as a table, newest roll first: the time and the roll's line
// in the words of RollLine. The texts are made when a view asks for a row.
// A roll's line with at most MaxValues values: the first and the last half
// of them about "…" where it holds more, the rest of the line as it is.
QString BoundedRollLine(const QString &Line, int MaxValues);

class TRollHistoryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum TColumn { TimeColumn, RollColumn, ColumnCount };

    explicit TRollHistoryModel(QObject *parent = nullptr);

    // Records a roll made now, or at the time given.
    void Add(const TRollRequest &Request, const TRollResult &Result);
    void Add(qint64 MSecsSinceEpoch, const TRollRequest &Request,
        const std::vector<std::uint32_t> &Values);
    void AddExpression(const TDiceExpression &Expression, const TExpressionRoll &Roll);
    void AddExpression(
        qint64 MSecsSinceEpoch, const TDiceExpression &Expression, const TExpressionRoll &Roll);
    void Clear();

    const TRollRecordStore &History() const { return FHistory; }
    // Index into History() of a row of the table.
    std::size_t EntryOfRow(int Row) const { return FHistory.Size() - 1 - std::size_t(Row); }
    TRollRequest RequestOfRow(int Row) const { return FHistory.Request(EntryOfRow(Row)); }
    bool IsExpressionRow(int Row) const { return FHistory.IsExpression(EntryOfRow(Row)); }
    // The row's whole line, every value: what Copy takes.
    QString LineOfRow(int Row) const;
    // The line as the table shows it: at most MaxShownValues values, the
    // middle ones left out for "…", the total always in view.
    QString ShownLineOfRow(int Row) const;
    static constexpr int MaxShownValues = 100;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TRollRecordStore FHistory;
};
