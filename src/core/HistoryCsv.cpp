#include "HistoryCsv.h"

#include "RollLine.h"
#include "RollSetup.h"

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// A text field that a spreadsheet could take for a formula or a number:
// "-1+d4", or Fate values "+1 -1 -1 +1".
bool LooksLikeFormula(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    const char first = text.front();
    return first == '=' || first == '+' || first == '-' || first == '@' || first == '\t'
        || first == '\r';
}

bool NeedsQuotes(const QByteArray &text)
{
    if (LooksLikeFormula(text))
        return true;
    for (const char c : text)
        if (c == ',' || c == '"' || c == '\n' || c == '\r')
            return true;
    return false;
}

// The text as one field: quoted, its quotes doubled, when it holds a comma,
// a quote or a line break, or begins as a formula would. Nothing is added to
// the text: every CSV reader gets it back as it was, and a spreadsheet told
// to read quoted fields as text shows it as text.
QByteArray CsvField(const QByteArray &text)
{
    if (!NeedsQuotes(text))
        return text;
    QByteArray quoted = text;
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

// The text of each number below 1000 with a space after it, four bytes
// each and its length apart: a value of a die up to d999 is written with one
// copy of four bytes (a die up to d255 from a save has its own table below).
struct TSmallNumbers
{
    char Text[1000][4] {};
    std::uint8_t Length[1000] {};

    TSmallNumbers()
    {
        for (int n = 0; n < 1000; ++n) {
            char *end = std::to_chars(Text[n], Text[n] + 3, n).ptr;
            Length[n] = std::uint8_t(end - Text[n]);
            *end = ' ';
        }
    }
};

const TSmallNumbers &SmallNumbers()
{
    static const TSmallNumbers numbers;
    return numbers;
}

// The text of each value of a byte as a save writes it, with the space
// after it, bare and left out ("[12] "), eight bytes each with the text's
// length in the last: a value is written with one copy of eight bytes, and
// whether it was left out only picks the table, so that writing a roll's
// values takes no branch that could go either way.
struct TByteValueTexts
{
    char Text[2][256][8] {};

    TByteValueTexts()
    {
        for (int n = 0; n < 256; ++n) {
            for (int leftOut = 0; leftOut < 2; ++leftOut) {
                char *text = Text[leftOut][n];
                char *at = text;
                if (leftOut)
                    *at++ = '[';
                at = std::to_chars(at, at + 3, n).ptr;
                if (leftOut)
                    *at++ = ']';
                *at++ = ' ';
                text[7] = char(at - text);
            }
        }
    }
};

const TByteValueTexts &ByteValueTexts()
{
    static const TByteValueTexts texts;
    return texts;
}

// Writes the number from At on, which has room for ten digits and one byte
// more; returns the end.
char *WriteNumber(char *at, std::uint32_t number)
{
    const TSmallNumbers &small = SmallNumbers();
    if (number < 1000) {
        std::memcpy(at, small.Text[number], 4);
        return at + small.Length[number];
    }
    // Totals of many dice: the thousands from the table, then three digits.
    if (number < 1000000) {
        const std::uint32_t thousands = number / 1000;
        const std::uint32_t rest = number % 1000;
        std::memcpy(at, small.Text[thousands], 4);
        at += small.Length[thousands];
        at[0] = char('0' + rest / 100);
        at[1] = char('0' + rest / 10 % 10);
        at[2] = char('0' + rest % 10);
        return at + 3;
    }
    return std::to_chars(at, at + 10, number).ptr;
}

char *WriteBytes(char *at, const QByteArray &bytes)
{
    std::memcpy(at, bytes.constData(), std::size_t(bytes.size()));
    return at + bytes.size();
}

// The values, space-separated, left-out ones in brackets. Between the left
// out ones (two at most) the values are written in runs with no test each.
char *WriteValues(char *at, const TRollResult &Result)
{
    const std::size_t count = Result.Values.size();
    const std::uint32_t *values = Result.Values.data();
    const TSmallNumbers &small = SmallNumbers();
    std::size_t i = 0;
    while (i < count) {
        if (i < Result.LeftOut.size() && Result.LeftOut[i]) {
            *at++ = '[';
            at = WriteNumber(at, values[i]);
            *at++ = ']';
            *at++ = ' ';
            ++i;
            continue;
        }
        // Up to the next left-out value: the lowest or the highest.
        std::size_t next = count;
        for (const std::size_t marked : { Result.LowestIndex, Result.HighestIndex })
            if (marked > i && marked < next && marked < Result.LeftOut.size()
                && Result.LeftOut[marked])
                next = marked;
        for (; i < next; ++i) {
            const std::uint32_t value = values[i];
            if (value < 1000) {
                std::memcpy(at, small.Text[value], 4);
                at += small.Length[value] + 1;
            } else {
                at = std::to_chars(at, at + 10, value).ptr;
                *at++ = ' ';
            }
        }
    }
    // The separator after the last value goes.
    return count > 0 ? at - 1 : at;
}

// The longest line a set-up roll of Count values makes with these fields:
// ten digits a number, brackets and a separator a value.
std::size_t LineRoom(std::size_t TimeBytes, std::size_t IgnoringBytes, std::size_t Count)
{
    return TimeBytes + IgnoringBytes + std::size_t(4 * 11) + Count * 13 + 9;
}

// A line from fields already made CSV fields, written from At on, which
// has LineRoom() bytes; returns the end. This runs once for every roll of a
// save.
char *WriteCsvLine(char *at, const QByteArray &TimeField, const QByteArray &Ignoring,
    const TRollRequest &Request, const TRollResult &Result)
{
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
    at = WriteValues(at, Result);
    *at++ = ',';
    at = WriteNumber(at, Result.Total);
    // The expression column, empty for a roll of the main window's set-up.
    *at++ = ',';
    *at++ = '\n';
    return at;
}

// The values of a set-up roll and its total, scored by the engine's rule
// (ScoreValues) from the values alone, with no mark stored. Written from At
// on, which has room for the values and the total; returns the end.
template<typename TValue>
char *WriteScoredValues(char *at, const TRollRequest &Request, const TValue *values,
    std::size_t count, std::uint32_t *Total)
{
    const TRollScore score = ScoreValues(Request.IgnoreMode, Request.TotalAdjust, values, count);
    *Total = score.Total;
    if (count == 0)
        return at;
    const std::size_t first = score.FirstLeftOut;
    const std::size_t second = score.SecondLeftOut;
    if constexpr (sizeof(TValue) == 1) {
        // Dice up to d255, the common case and the bulk of a save's work.
        // Sixty-four dice at a time, the left-out ones a bit each: comparing
        // each die's place with theirs instead made the compiler's flags
        // wait on the die before, and the loop ran three times slower.
        const TByteValueTexts &texts = ByteValueTexts();
        const auto bit = [](std::size_t place) {
            return place < 64 ? std::uint64_t(1) << place : std::uint64_t(0);
        };
        for (std::size_t from = 0; from < count; from += 64) {
            std::uint64_t marks = bit(first - from) | bit(second - from);
            const std::size_t end = std::min(count, from + 64);
            for (std::size_t i = from; i < end; ++i) {
                const char *text = texts.Text[marks & 1][values[i]];
                marks >>= 1;
                std::memcpy(at, text, 8);
                at += text[7];
            }
        }
        // The separator after the last value goes.
        return at - 1;
    }
    const TSmallNumbers &small = SmallNumbers();
    const auto run = [&small](char *to, const TValue *from, const TValue *end) {
        for (; from < end; ++from) {
            const std::uint32_t value = *from;
            if (value < 1000) {
                std::memcpy(to, small.Text[value], 4);
                to += small.Length[value] + 1;
            } else {
                to = std::to_chars(to, to + 10, value).ptr;
                *to++ = ' ';
            }
        }
        return to;
    };
    const auto marked = [](char *to, std::uint32_t value) {
        *to++ = '[';
        to = WriteNumber(to, value);
        *to++ = ']';
        *to++ = ' ';
        return to;
    };
    std::size_t from = 0;
    for (const std::size_t mark : { first, second }) {
        if (mark >= count)
            break;
        at = run(at, values + from, values + mark);
        at = marked(at, values[mark]);
        from = mark + 1;
    }
    at = run(at, values + from, values + count);
    // The separator after the last value goes.
    return at - 1;
}

void AppendCsvLine(std::string &Out, const QByteArray &TimeField, const QByteArray &Ignoring,
    const TRollRequest &Request, const TRollResult &Result)
{
    const std::size_t start = Out.size();
    Out.resize(start
        + LineRoom(
            std::size_t(TimeField.size()), std::size_t(Ignoring.size()), Result.Values.size()));
    char *end = WriteCsvLine(Out.data() + start, TimeField, Ignoring, Request, Result);
    Out.resize(std::size_t(end - Out.data()));
}

void AppendBytes(std::string &Out, const QByteArray &bytes)
{
    Out.append(bytes.constData(), std::size_t(bytes.size()));
}

// A dice expression's line: the set-up columns empty, the values as the
// expression's copy line gives them, the total and the expression, whose
// field the caller has made (once for many rolls of it).
void AppendExpressionCsvLine(std::string &Out, const QByteArray &TimeField,
    const QByteArray &ExpressionField, const TDiceExpression &Expression,
    const TExpressionRoll &Roll)
{
    AppendBytes(Out, TimeField);
    Out += ",,,,,";
    AppendBytes(
        Out, CsvField(ExpressionValuesText(Expression, Roll, QStringLiteral(" ")).toUtf8()));
    Out += ',';
    char total[24];
    Out.append(total, std::to_chars(total, total + sizeof total, Roll.Total).ptr);
    Out += ',';
    AppendBytes(Out, ExpressionField);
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
    AppendExpressionCsvLine(
        line, CsvField(Time.toUtf8()), CsvField(Expression.Text.toUtf8()), Expression, Roll);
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

void THistoryCsvWriter::MakePrefix(
    qint64 MSecsSinceEpoch, qint64 Second, const TRollRequest &Request)
{
    const QByteArray &timeField = FTimes->Field(MSecsSinceEpoch);
    const QByteArray &ignoring = IgnoringField(Request.IgnoreMode);
    FPrefix.resize(std::size_t(timeField.size() + ignoring.size()) + std::size_t(4 * 11));
    char *at = WriteBytes(FPrefix.data(), timeField);
    *at++ = ',';
    at = WriteNumber(at, Request.DiceSides);
    *at++ = ',';
    at = WriteNumber(at, Request.DiceCount);
    *at++ = ',';
    at = WriteNumber(at, Request.TotalAdjust);
    *at++ = ',';
    at = WriteBytes(at, ignoring);
    *at++ = ',';
    FPrefix.resize(std::size_t(at - FPrefix.data()));
    FHasPrefix = true;
    FPrefixSecond = Second;
    FPrefixRequest = Request;
}

std::size_t THistoryCsvWriter::WriteLines(
    std::string &Out, std::size_t *Used, std::size_t From, std::size_t To, std::size_t Bytes)
{
    // Each line is written straight into Out's room: its values read from
    // the store without a result object, its marks and total worked out as
    // it is written, the fields before the values copied from the last line
    // where the second and the set-up are the same.
    std::size_t used = *Used;
    std::size_t index = From;
    std::string expressionLine;
    while (index < To && used < Bytes) {
        if (FStore.IsExpression(index)) {
            expressionLine.clear();
            AppendLine(expressionLine, index++);
            if (Out.size() < used + expressionLine.size())
                Out.resize(used + expressionLine.size() + Bytes);
            std::memcpy(Out.data() + used, expressionLine.data(), expressionLine.size());
            used += expressionLine.size();
            continue;
        }
        const TRollRequest request = FStore.Request(index);
        const qint64 time = FStore.Time(index);
        const qint64 second = FloorDiv(time, 1000);
        if (!FHasPrefix || second != FPrefixSecond || request.DiceSides != FPrefixRequest.DiceSides
            || request.DiceCount != FPrefixRequest.DiceCount
            || request.TotalAdjust != FPrefixRequest.TotalAdjust
            || request.IgnoreMode != FPrefixRequest.IgnoreMode)
            MakePrefix(time, second, request);
        const std::string &prefix = FPrefix;
        // The prefix, the values (a number of ten digits, brackets and a
        // separator each), the total and the line's end.
        const std::size_t room = prefix.size() + std::size_t(request.DiceCount) * 13 + 11 + 2;
        if (Out.size() < used + room)
            Out.resize(used + room + Bytes);
        char *at = Out.data() + used;
        at = std::copy(prefix.begin(), prefix.end(), at);
        std::uint32_t total = 0;
        // Dice up to d255 straight from their bytes in the store.
        if (const std::uint8_t *narrow = FStore.NarrowValues(index)) {
            at = WriteScoredValues(at, request, narrow, request.DiceCount, &total);
        } else {
            FStore.ReadValues(index, FValues);
            at = WriteScoredValues(at, request, FValues.data(), FValues.size(), &total);
        }
        ++index;
        *at++ = ',';
        at = WriteNumber(at, total);
        // The expression column, empty for a roll of the main window's set-up.
        *at++ = ',';
        *at++ = '\n';
        used = std::size_t(at - Out.data());
    }
    *Used = used;
    return index;
}

void THistoryCsvWriter::AppendLine(std::string &Out, std::size_t Index)
{
    const QByteArray &time = FTimes->Field(FStore.Time(Index));
    if (FStore.IsExpression(Index)) {
        // An expression is mostly rolled many times in a row: its field is
        // made again only when another comes.
        const TDiceExpression &expression = FStore.Expression(Index);
        if (FExpressionField.isNull() || expression.Text != FFieldExpressionText) {
            FFieldExpressionText = expression.Text;
            FExpressionField = CsvField(expression.Text.toUtf8());
        }
        AppendExpressionCsvLine(
            Out, time, FExpressionField, expression, FStore.ExpressionResult(Index));
        return;
    }
    const TRollResult result = FStore.Result(Index);
    const TRollRequest request = FStore.Request(Index);
    AppendCsvLine(Out, time, IgnoringField(request.IgnoreMode), request, result);
}
