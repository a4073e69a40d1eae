#pragma once

#include "RollRecordStore.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// "hh:mm:ss" of the local time.
QString RollTimeText(qint64 MSecsSinceEpoch);

// The header and the lines of the history saved as comma-separated values:
//   time,sides,count,adjustment,ignoring,values,total,expression
//   14:03:27,20,3,5,highest + lowest roll,14 [3] [19],19,
//   14:03:40,,,,,5 3 [1] 6 | 2 4,20,4d6kh3+2d4
// An expression roll leaves the set-up's columns empty, and a set-up roll
// the expression's.
// The values are space-separated in draw order, left-out values in square
// brackets. A text field is quoted when it holds a comma, a quote or a line
// break, or when it begins with =, +, -, @, a tab or a carriage return, as a
// spreadsheet formula would: Fate values "+1 -1 0" and expressions such as
// "-1+d4" are written quoted. Nothing is put before such a text, so that
// every reader of the file gets back the text as it was.
QString RollCsvHeader();
QString RollCsvLine(const QString &Time, const TRollRequest &Request, const TRollResult &Result);
// The same line in UTF-8 with its line break, added to Out: no text object
// per field, for writing a long history quickly.
void AppendRollCsvLine(std::string &Out, const QByteArray &Time, const TRollRequest &Request,
    const TRollResult &Result);
QString ExpressionCsvLine(
    const QString &Time, const TDiceExpression &Expression, const TExpressionRoll &Roll);

// Writes the CSV lines of a store's rolls, one roll at a time, keeping
// what does not change from line to line (the time of the last second
// worked out, the fields before the values, the values' storage).
class THistoryCsvWriter
{
public:
    explicit THistoryCsvWriter(const TRollRecordStore &Store);
    THistoryCsvWriter(const THistoryCsvWriter &) = delete;
    THistoryCsvWriter &operator=(const THistoryCsvWriter &) = delete;
    ~THistoryCsvWriter();

    // The line of roll Index of the store, with its line break.
    void AppendLine(std::string &Out, std::size_t Index);
    // The lines of the rolls from From on, before To, written into Out from
    // *Used on until *Used reaches at least Bytes; returns the index of the
    // first roll not written. Out's size is room, not text: it is grown
    // only when a line needs more, so that its bytes are not cleared again
    // for every block of a save.
    std::size_t WriteLines(
        std::string &Out, std::size_t *Used, std::size_t From, std::size_t To, std::size_t Bytes);

private:
    class TTimeFieldCache;
    // Makes FPrefix the fields before the values of a roll of that time
    // (in Second) and set-up.
    void MakePrefix(qint64 MSecsSinceEpoch, qint64 Second, const TRollRequest &Request);

    const TRollRecordStore &FStore;
    std::unique_ptr<TTimeFieldCache> FTimes;
    std::vector<std::uint32_t> FValues;
    // The fields of the last line's time second and set-up, and those.
    std::string FPrefix;
    qint64 FPrefixSecond = -1;
    TRollRequest FPrefixRequest;
    bool FHasPrefix = false;
    // The expression field of the last expression line, and its text.
    QString FFieldExpressionText;
    QByteArray FExpressionField;
};
