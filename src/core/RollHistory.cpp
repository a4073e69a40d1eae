#include "RollHistory.h"

#include "FileReplacement.h"
#include "RollLine.h"
#include "RollSetup.h"

#include <QCoreApplication>
#include <QDateTime>

#include <charconv>
#include <cstring>

namespace {

// Values of dice up to 255 sides fit a byte; others take four.
std::size_t ValueWidth(std::uint32_t sides)
{
    return sides <= 255 ? 1 : 4;
}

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

// The time field of each roll, as RollTimeText gives it, without asking the
// time zone once a roll: that costs some 20 microseconds each (the zone's
// file is looked at every time), a second of a million-roll save. The local
// offset is asked for at both ends of each quarter of an hour; where they
// agree, no change of offset lies between, and the clock time is worked out
// from it. Where they differ, each second is asked for as before.
class TTimeFieldCache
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

} // namespace

void TRollHistory::Add(
    qint64 MSecsSinceEpoch, const TRollRequest &Request, const std::vector<std::uint32_t> &Values)
{
    AddRecord(MSecsSinceEpoch, Request, Values, 0);
}

void TRollHistory::AddRecord(qint64 MSecsSinceEpoch, const TRollRequest &Request,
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
    AddRecord(MSecsSinceEpoch, request, values, std::uint32_t(index + 1));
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
    TRollResult result;
    ReadResult(Index, result);
    return std::move(result.Values);
}

TRollResult TRollHistory::Result(std::size_t Index) const
{
    TRollResult result;
    ReadResult(Index, result);
    return result;
}

void TRollHistory::ReadResult(std::size_t Index, TRollResult &Result) const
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

bool SaveRollHistory(const TRollHistory &History, const QString &FileName, QString *Error,
    TRollHistorySaveControl *Control)
{
    const auto failed = [Error](const QString &reason) {
        if (Error)
            *Error = reason;
        return false;
    };
    TFileReplacement file;
    if (!file.Open(FileName))
        return failed(file.ErrorText());

    // Written in blocks of about a megabyte: few system calls, and a cancel
    // is seen within one block.
    constexpr std::size_t blockSize = 1 << 20;
    std::string block;
    block.reserve(blockSize + 4096);
    block = RollCsvHeader().toStdString() + '\n';
    TTimeFieldCache times;
    TRollResult result;
    for (std::size_t i = 0; i < History.Size(); ++i) {
        if (History.IsExpression(i)) {
            AppendExpressionCsvLine(block, times.Field(History.Time(i)), History.Expression(i),
                History.ExpressionResult(i));
        } else {
            History.ReadResult(i, result);
            const TRollRequest &request = History.Request(i);
            AppendCsvLine(block, times.Field(History.Time(i)), IgnoringField(request.IgnoreMode),
                request, result);
        }
        if (block.size() < blockSize)
            continue;
        if (Control && Control->CancelRequested.load(std::memory_order_relaxed))
            return failed(QString());
        if (!file.Write(block.data(), block.size()))
            return failed(file.ErrorText());
        block.clear();
        if (Control)
            Control->RollsWritten.store(i + 1, std::memory_order_relaxed);
    }
    if (!file.Write(block.data(), block.size()))
        return failed(file.ErrorText());
    // The last moment at which stopping still leaves the old file.
    if (Control && Control->CancelRequested.load())
        return failed(QString());
    if (!file.Commit())
        return failed(file.ErrorText());
    if (Control)
        Control->RollsWritten.store(History.Size());
    return true;
}

TRollHistorySave::TRollHistorySave(QObject *parent)
    : QObject(parent)
{
    // A save still running when the program ends is stopped, leaving the
    // old file, rather than cut off halfway by the end of the process (the
    // window that owns it may never be destroyed).
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &TRollHistorySave::Stop);
}

TRollHistorySave::~TRollHistorySave()
{
    Stop();
}

void TRollHistorySave::Stop()
{
    Cancel();
    if (FThread.joinable())
        FThread.join();
}

bool TRollHistorySave::Start(const TRollHistory &History, const QString &FileName)
{
    if (IsRunning())
        return false;
    FFileName = FileName;
    FRollsToWrite = History.Size();
    FControl.CancelRequested = false;
    FControl.RollsWritten = 0;
    // The copy shares the rolls already written rather than copying them:
    // this thread may go on adding rolls while the save reads its copy.
    FThread = std::thread([this, history = History, FileName] {
        QString error;
        const bool written = SaveRollHistory(history, FileName, &error, &FControl);
        // Delivered on this object's thread, and dropped if the object is
        // gone by then (the destructor waits for this thread first).
        QMetaObject::invokeMethod(
            this, [this, written, error] { Done(written, error); }, Qt::QueuedConnection);
    });
    return true;
}

void TRollHistorySave::Cancel()
{
    FControl.CancelRequested = true;
}

void TRollHistorySave::Done(bool Written, const QString &Error)
{
    if (FThread.joinable())
        FThread.join();
    const TOutcome outcome = Written                         ? Saved
        : Error.isEmpty() && FControl.CancelRequested.load() ? Cancelled
                                                             : Failed;
    emit Finished(outcome, Error);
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
    // Brackets go unheard: a screen reader gets the left-out dice in words.
    if (role == Qt::AccessibleTextRole && index.column() == RollColumn) {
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
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == TimeColumn)
        return QStringLiteral("Time");
    if (section == RollColumn)
        return QStringLiteral("Roll");
    return {};
}
