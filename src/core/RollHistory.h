#pragma once

#include "AppendOnlyBlocks.h"
#include "DiceExpression.h"
#include "RollEngine.h"

#include <QAbstractTableModel>
#include <QString>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// Every roll of a run, oldest first, in little memory: the request, the
// time and the values, packed into one byte each while the die has at most
// 255 sides. The marks and the total are scored again when asked for, by
// the engine's own rules, so they cannot differ from the roll's. A dice
// expression's roll keeps its expression (each one held once) and the
// values it drew, scored again by the expression's rules.
//
// A copy is cheap (a pointer per 64 kB held, and the run's expressions) and
// may be read on another thread while this history goes on growing: it is
// how a save takes the history as it stood when the save was chosen.
class TRollHistory
{
public:
    void Add(qint64 MSecsSinceEpoch, const TRollRequest &Request,
        const std::vector<std::uint32_t> &Values);
    void AddExpression(
        qint64 MSecsSinceEpoch, const TDiceExpression &Expression, const TExpressionRoll &Roll);
    void Clear();

    std::size_t Size() const { return FRecords.size(); }
    bool IsExpression(std::size_t Index) const { return FRecords[Index].Expression != 0; }
    // Of an expression roll: the expression and the roll, as rolled.
    const TDiceExpression &Expression(std::size_t Index) const;
    TExpressionRoll ExpressionResult(std::size_t Index) const;
    // The roll's line, of either kind.
    QString Line(std::size_t Index) const;
    bool IsEmpty() const { return FRecords.empty(); }

    qint64 Time(std::size_t Index) const { return FRecords[Index].Time; }
    const TRollRequest &Request(std::size_t Index) const { return FRecords[Index].Request; }
    std::vector<std::uint32_t> Values(std::size_t Index) const;
    TRollResult Result(std::size_t Index) const;
    // Result() into storage of the caller's, kept from roll to roll.
    void ReadResult(std::size_t Index, TRollResult &Result) const;

    // The bytes that hold the values themselves.
    std::size_t ValueBytes() const { return FValues.size(); }

private:
    struct TRecord
    {
        qint64 Time;
        std::uint64_t Offset; // of the first value in FValues
        TRollRequest Request; // DiceCount: how many values were stored
        std::uint32_t Expression = 0; // 1 + its index in FExpressions; 0 for a set-up
    };

    // Blocks, so that a long run never holds twice what it needs the way a
    // doubling vector would, and so that a copy shares what is written.
    TAppendOnlyBlocks<TRecord> FRecords;
    TAppendOnlyBlocks<std::uint8_t> FValues;
    std::vector<TDiceExpression> FExpressions;
};

// "hh:mm:ss" of the local time.
QString RollTimeText(qint64 MSecsSinceEpoch);

// The header and the lines of the history saved as comma-separated values:
//   time,sides,count,adjustment,ignoring,values,total,expression
//   14:03:27,20,3,5,highest + lowest roll,14 [3] [19],19,
//   14:03:40,,,,,5 3 [1] 6 | 2 4,20,4d6kh3+2d4
// An expression roll leaves the set-up's columns empty, and a set-up roll
// the expression's.
// The values are space-separated in draw order, left-out values in square
// brackets; a field is quoted only when it holds a comma, a quote or a line
// break, which none of the program's rolls do.
QString RollCsvHeader();
QString RollCsvLine(const QString &Time, const TRollRequest &Request, const TRollResult &Result);
// The same line in UTF-8 with its line break, added to Out: no text object
// per field, for writing a long history quickly.
void AppendRollCsvLine(std::string &Out, const QByteArray &Time, const TRollRequest &Request,
    const TRollResult &Result);

// What a save and whoever watches it share, from any thread.
struct TRollHistorySaveControl
{
    std::atomic<bool> CancelRequested { false };
    std::atomic<std::size_t> RollsWritten { 0 };
};
QString ExpressionCsvLine(
    const QString &Time, const TDiceExpression &Expression, const TExpressionRoll &Roll);

// Writes the whole history, oldest roll first, to FileName through a
// temporary file in the same folder that then takes the file's place, so
// that the file is either the old one or the complete new one. A FileName
// that is not a regular file, or whose name would not be kept exactly, is
// refused with nothing written (see TFileReplacement). False and a reason in
// Error when it fails; false and an empty Error when Control asked it to
// stop, with the old file as it was. Any thread may call it.
bool SaveRollHistory(const TRollHistory &History, const QString &FileName, QString *Error,
    TRollHistorySaveControl *Control = nullptr);

// One save at a time on a thread of its own, so that its caller never waits
// for the disk. It writes a copy of the history taken at Start; rolls added
// afterwards do not join that file.
class TRollHistorySave : public QObject
{
    Q_OBJECT

public:
    enum TOutcome { Saved, Failed, Cancelled };

    explicit TRollHistorySave(QObject *parent = nullptr);
    // Stops a save still running (its old file stays) and waits for it.
    ~TRollHistorySave() override;

    // False when a save is already running.
    bool Start(const TRollHistory &History, const QString &FileName);
    // Asks the running save to stop; Finished() still comes, with Cancelled
    // unless the file was already in place.
    void Cancel();

    bool IsRunning() const { return FThread.joinable(); }
    QString FileName() const { return FFileName; }
    std::size_t RollsToWrite() const { return FRollsToWrite; }
    std::size_t RollsWritten() const { return FControl.RollsWritten.load(); }

signals:
    // On the thread that called Start, once the save has ended; Error is
    // the reason of a failure.
    void Finished(TRollHistorySave::TOutcome Outcome, const QString &Error);

private:
    void Done(bool Written, const QString &Error);
    // Cancels the save and waits for its thread.
    void Stop();

    std::thread FThread;
    TRollHistorySaveControl FControl;
    QString FFileName;
    std::size_t FRollsToWrite = 0;
};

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

    const TRollHistory &History() const { return FHistory; }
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
    TRollHistory FHistory;
};
