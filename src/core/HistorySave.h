#pragma once

#include "RollRecordStore.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

// What a save and whoever watches it share, from any thread.
struct TRollHistorySaveControl
{
    std::atomic<bool> CancelRequested { false };
    std::atomic<std::size_t> RollsWritten { 0 };
    // Called on the saving thread before each block is written (the last
    // one too), with the rolls written so far; a cancel asked for while it
    // runs is seen as soon as it returns. The tests hold a save here for
    // as long as they need it running, whatever the machine's speed.
    std::function<void(std::size_t RollsWritten)> BeforeWrite;
};

// Writes the whole history, oldest roll first, to FileName through a
// temporary file in the same folder that then takes the file's place, so
// that the file is either the old one or the complete new one. A FileName
// that is not a regular file, or whose name would not be kept exactly, is
// refused with nothing written (see TFileReplacement). False and a reason in
// Error when it fails; false and an empty Error when Control asked it to
// stop, with the old file as it was. Any thread may call it.
bool SaveRollHistory(const TRollRecordStore &History, const QString &FileName, QString *Error,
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
    bool Start(const TRollRecordStore &History, const QString &FileName);
    // Asks the running save to stop; Finished() still comes, with Cancelled
    // unless the file was already in place.
    void Cancel();

    bool IsRunning() const { return FThread.joinable(); }
    // What the saving thread calls before each block (see
    // TRollHistorySaveControl); set between saves only.
    void SetBeforeWrite(std::function<void(std::size_t RollsWritten)> Hook);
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
