#pragma once

#include "RollRecordStore.h"

#include <QAbstractTableModel>

// The history as a table, newest roll first: the time and the roll's line
// in the words of RollLine. The texts are made when a view asks for a row.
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
    QString LineOfRow(int Row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TRollRecordStore FHistory;
};
