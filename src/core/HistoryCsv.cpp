#include "HistoryCsv.h"

#include "RollLine.h"
#include "RollSetup.h"

#include <QDateTime>

#include <charconv>
#include <cstring>

namespace {

bool NeedsQuotes(const QByteArray &text)
{
    for (const char c : text)
        if (c == ',' || c == '"' || c == '\n' || c == '\r')
            return true;
    return false;
}

// The text as one field: quoted, its quotes doubled, only when it holds a
// comma, a quote or a line break.
QByteArray CsvField(const QByteArray &text)
{
    if (!NeedsQuotes(text))
        return text;
    QByteArray quoted = text;
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

char *WriteNumber(char *at, std::uint32_t number)
{
    // Most numbers of a history are the values of dice up to d100.
    if (number < 10) {
        *at = char('0' + number);
        return at + 1;
    }
    if (number < 100) {
        at[0] = char('0' + number / 10);
        at[1] = char('0' + number % 10);
        return at + 2;
    }
    return std::to_chars(at, at + 10, number).ptr;
}

char *WriteBytes(char *at, const QByteArray &bytes)
{
    std::memcpy(at, bytes.constData(), std::size_t(bytes.size()));
    return at + bytes.size();
}

// A line from fields already made CSV fields, written straight into Out's
// storage: this runs once for every roll of a save.
void AppendCsvLine(std::string &Out, const QByteArray &TimeField, const QByteArray &Ignoring,
    const TRollRequest &Request, const TRollResult &Result)
{
    const std::size_t count = Result.Values.size();
    // Room for the longest line these fields can make: ten digits a number,
    // brackets and a separator a value.
    const std::size_t room
        = std::size_t(TimeField.size() + Ignoring.size()) + std::size_t(4) * 11 + count * 13 + 9;
    const std::size_t start = Out.size();
    Out.resize(start + room);
    char *at = Out.data() + start;
    at = WriteBytes(at, TimeField);
    *at++ = ',';
    at = WriteNumber(at, Request.DiceSides);
    *at++ = ',';
    at = WriteNumber(at, Request.DiceCount);
    *at++ = ',';
    at = WriteNumber(at, Request.TotalAdjust);
    *at++ = ',';
    at = WriteBytes(at, Ignoring);
    *at++ = ',';
    // Digits, spaces and brackets: the values never need quotes.
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            *at++ = ' ';
        const bool leftOut = i < Result.LeftOut.size() && Result.LeftOut[i];
        if (leftOut)
            *at++ = '[';
        at = WriteNumber(at, Result.Values[i]);
        if (leftOut)
            *at++ = ']';
    }
    *at++ = ',';
    at = WriteNumber(at, Result.Total);
    // The expression column, empty for a roll of the main window's set-up.
    *at++ = ',';
    *at++ = '\n';
    Out.resize(std::size_t(at - Out.data()));
}

// A dice expression's line: the set-up columns empty, the values as the
// expression's copy line gives them, the total and the expression.
void AppendExpressionCsvLine(std::string &Out, const QByteArray &TimeField,
    const TDiceExpression &Expression, const TExpressionRoll &Roll)
{
    Out += TimeField.toStdString();
    Out += ",,,,,";
    Out += CsvField(ExpressionValuesText(Expression, Roll, QStringLiteral(" ")).toUtf8())
               .toStdString();
    Out += ',';
    Out += std::to_string(Roll.Total);
    Out += ',';
    Out += CsvField(Expression.Text.toUtf8()).toStdString();
    Out += '\n';
}

// The ignoring field of each mode, made once rather than once a line.
const QByteArray &IgnoringField(TIgnoreMode mode)
{
    static const std::vector<QByteArray> fields = [] {
        std::vector<QByteArray> texts;
        for (int m = 0; m <= imHighestLowest; ++m)
            texts.push_back(CsvField(TRollSetup::IgnoreModeText(m).toUtf8()));
        return texts;
    }();
    const int index = int(mode);
    return fields[index >= 0 && index <= imHighestLowest ? std::size_t(index) : 0];
}

qint64 FloorDiv(qint64 number, qint64 divisor)
{
    return number >= 0 ? number / divisor : (number - divisor + 1) / divisor;
}

} // namespace

// The time field of each roll, as RollTimeText gives it, without asking the
// time zone once a roll: that costs some 20 microseconds each (the zone's
// file is looked at every time), a second of a million-roll save. The local
// offset is asked for at both ends of each quarter of an hour; where they
// agree, no change of offset lies between, and the clock time is worked out
// from it. Where they differ, each second is asked for as before.
class THistoryCsvWriter::TTimeFieldCache
{
public:
    const QByteArray &Field(qint64 MSecsSinceEpoch)
    {
        const qint64 second = FloorDiv(MSecsSinceEpoch, 1000);
        if (!FField.isNull() && second == FSecond)
            return FField;
        FSecond = second;
        const qint64 window = FloorDiv(second, WindowSeconds);
        if (FWindow != window || FField.isNull()) {
            FWindow = window;
            const int first = QDateTime::fromSecsSinceEpoch(window * WindowSeconds).offsetFromUtc();
            const int last
                = QDateTime::fromSecsSinceEpoch(window * WindowSeconds + WindowSeconds - 1)
                      .offsetFromUtc();
            FOffsetHolds = first == last;
            FOffset = first;
        }
        if (!FOffsetHolds) {
            FField = CsvField(RollTimeText(MSecsSinceEpoch).toUtf8());
            return FField;
        }
        const qint64 clock = second + FOffset - FloorDiv(second + FOffset, 86400) * 86400;
        const int parts[] = { int(clock / 3600), int(clock / 60 % 60), int(clock % 60) };
        FField = QByteArray("00:00:00");
        for (qsizetype part = 0; part < 3; ++part) {
            FField[3 * part] = char('0' + parts[part] / 10);
            FField[3 * part + 1] = char('0' + parts[part] % 10);
        }
        return FField;
    }

private:
    static constexpr qint64 WindowSeconds = 900;
    qint64 FSecond = 0;
    qint64 FWindow = 0;
    bool FOffsetHolds = false;
    int FOffset = 0;
    QByteArray FField;
};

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
    std::string line;
    AppendRollCsvLine(line, Time.toUtf8(), Request, Result);
    line.pop_back(); // the line break
    return QString::fromStdString(line);
}

QString ExpressionCsvLine(
    const QString &Time, const TDiceExpression &Expression, const TExpressionRoll &Roll)
{
    std::string line;
    AppendExpressionCsvLine(line, CsvField(Time.toUtf8()), Expression, Roll);
    line.pop_back(); // the line break
    return QString::fromStdString(line);
}

void AppendRollCsvLine(std::string &Out, const QByteArray &Time, const TRollRequest &Request,
    const TRollResult &Result)
{
    AppendCsvLine(Out, CsvField(Time), IgnoringField(Request.IgnoreMode), Request, Result);
}

THistoryCsvWriter::THistoryCsvWriter(const TRollRecordStore &Store)
    : FStore(Store)
    , FTimes(std::make_unique<TTimeFieldCache>())
{
}

THistoryCsvWriter::~THistoryCsvWriter() = default;

void THistoryCsvWriter::AppendLine(std::string &Out, std::size_t Index)
{
    const QByteArray &time = FTimes->Field(FStore.Time(Index));
    if (FStore.IsExpression(Index)) {
        AppendExpressionCsvLine(
            Out, time, FStore.Expression(Index), FStore.ExpressionResult(Index));
        return;
    }
    FStore.ReadResult(Index, FResult);
    const TRollRequest &request = FStore.Request(Index);
    AppendCsvLine(Out, time, IgnoringField(request.IgnoreMode), request, FResult);
}
