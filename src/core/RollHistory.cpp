#include "RollHistory.h"

#include "FileReplacement.h"
#include "RollLine.h"
#include "RollSetup.h"

#include <QDateTime>

#include <charconv>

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

void AppendCsvField(std::string &out, const QByteArray &text)
{
    if (!NeedsQuotes(text)) {
        out.append(text.constData(), std::size_t(text.size()));
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void AppendNumber(std::string &out, std::uint32_t number)
{
    char digits[10];
    const auto end = std::to_chars(digits, digits + sizeof(digits), number).ptr;
    out.append(digits, std::size_t(end - digits));
}

// The ignoring field of each mode, made once rather than once a line.
const QByteArray &IgnoringField(TIgnoreMode mode)
{
    static const std::vector<QByteArray> fields = [] {
        std::vector<QByteArray> texts;
        for (int m = 0; m <= imHighestLowest; ++m)
            texts.push_back(TRollSetup::IgnoreModeText(m).toUtf8());
        return texts;
    }();
    const int index = int(mode);
    return fields[index >= 0 && index <= imHighestLowest ? std::size_t(index) : 0];
}

// The time text of each second, made again only when the second changes:
// most rolls of a long history share theirs with the roll before.
class TTimeTextCache
{
public:
    const QByteArray &Text(qint64 MSecsSinceEpoch)
    {
        const qint64 second
            = MSecsSinceEpoch >= 0 ? MSecsSinceEpoch / 1000 : (MSecsSinceEpoch - 999) / 1000;
        if (FText.isNull() || second != FSecond) {
            FSecond = second;
            FText = RollTimeText(MSecsSinceEpoch).toUtf8();
        }
        return FText;
    }

private:
    qint64 FSecond = 0;
    QByteArray FText;
};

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

void TRollHistory::Clear()
{
    FRecords = {};
    FValues = {};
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
        for (std::size_t i = 0; i < length; ++i, ++done) {
            if (width == 1) {
                values[done] = run[i];
                continue;
            }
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
    return QStringLiteral("time,sides,count,adjustment,ignoring,values,total");
}

QString RollCsvLine(const QString &Time, const TRollRequest &Request, const TRollResult &Result)
{
    std::string line;
    AppendRollCsvLine(line, Time.toUtf8(), Request, Result);
    line.pop_back(); // the line break
    return QString::fromStdString(line);
}

void AppendRollCsvLine(std::string &Out, const QByteArray &Time, const TRollRequest &Request,
    const TRollResult &Result)
{
    AppendCsvField(Out, Time);
    Out += ',';
    AppendNumber(Out, Request.DiceSides);
    Out += ',';
    AppendNumber(Out, Request.DiceCount);
    Out += ',';
    AppendNumber(Out, Request.TotalAdjust);
    Out += ',';
    AppendCsvField(Out, IgnoringField(Request.IgnoreMode));
    Out += ',';
    // Digits, spaces and brackets: the values never need quotes.
    for (std::size_t i = 0; i < Result.Values.size(); ++i) {
        if (i > 0)
            Out += ' ';
        const bool leftOut = i < Result.LeftOut.size() && Result.LeftOut[i];
        if (leftOut)
            Out += '[';
        AppendNumber(Out, Result.Values[i]);
        if (leftOut)
            Out += ']';
    }
    Out += ',';
    AppendNumber(Out, Result.Total);
    Out += '\n';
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
    TTimeTextCache times;
    TRollResult result;
    for (std::size_t i = 0; i < History.Size(); ++i) {
        History.ReadResult(i, result);
        AppendRollCsvLine(block, times.Text(History.Time(i)), History.Request(i), result);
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
}

TRollHistorySave::~TRollHistorySave()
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

void TRollHistoryModel::Clear()
{
    beginResetModel();
    FHistory.Clear();
    endResetModel();
}

QString TRollHistoryModel::LineOfRow(int Row) const
{
    const std::size_t entry = EntryOfRow(Row);
    return RollLine(FHistory.Request(entry), FHistory.Result(entry));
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
