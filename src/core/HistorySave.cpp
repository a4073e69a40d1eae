#include "HistorySave.h"

#include "FileReplacement.h"
#include "HistoryCsv.h"

#include <QCoreApplication>

#include <cstring>

bool SaveRollHistory(const TRollRecordStore &History, const QString &FileName, QString *Error,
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
    // is seen within one block. The block's room is made once; the lines
    // are written into it and only the bytes they took are written out.
    constexpr std::size_t blockSize = 1 << 20;
    std::string block(blockSize + 4096, '\0');
    const std::string header = RollCsvHeader().toStdString() + '\n';
    std::memcpy(block.data(), header.data(), header.size());
    std::size_t used = header.size();
    THistoryCsvWriter lines(History);
    std::size_t next = 0;
    while (next < History.Size()) {
        next = lines.WriteLines(block, &used, next, History.Size(), blockSize);
        if (used < blockSize)
            break;
        if (Control && Control->BeforeWrite)
            Control->BeforeWrite(Control->RollsWritten.load(std::memory_order_relaxed));
        if (Control && Control->CancelRequested.load(std::memory_order_relaxed))
            return failed(QString());
        if (!file.Write(block.data(), used))
            return failed(file.ErrorText());
        used = 0;
        if (Control)
            Control->RollsWritten.store(next, std::memory_order_relaxed);
    }
    if (Control && Control->BeforeWrite)
        Control->BeforeWrite(Control->RollsWritten.load(std::memory_order_relaxed));
    if (!file.Write(block.data(), used))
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

bool TRollHistorySave::Start(const TRollRecordStore &History, const QString &FileName)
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

void TRollHistorySave::SetBeforeWrite(std::function<void(std::size_t RollsWritten)> Hook)
{
    if (!IsRunning())
        FControl.BeforeWrite = std::move(Hook);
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
