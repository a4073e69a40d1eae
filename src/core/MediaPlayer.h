#pragma once

#include "ErrorReport.h"
#include "SoundService.h"
#include "SoundThread.h"

#include <chrono>
#include <memory>
#include <optional>

class ESoundError : public EPipscastError
{
public:
    using EPipscastError::EPipscastError;
};

// The roll sound: opened once, asked to play at every roll, closed by Exit
// or at the latest when the player is destroyed. Every call into the sound
// service runs on the player's sound thread; the caller waits for it only
// within the bounds below, so a stalled sound server never holds the
// windows.
class TMediaPlayer
{
public:
    // How long the opening may take, counted from when it began: past
    // that, the server counts as not answering and the sound as not opened.
    // Start-up, which waits for it, must come up within three seconds of the
    // program's start, and may already have waited for the session bus.
    static constexpr std::chrono::milliseconds OpeningWait { 2000 };
    // How long Close waits for the service, and how long a play request may
    // wait for the thread before it is dropped unplayed.
    static constexpr std::chrono::milliseconds CloseWait { 1000 };
    static constexpr std::chrono::milliseconds PlayWait { 1000 };

    // Every bound below is counted on clock.
    explicit TMediaPlayer(std::unique_ptr<TSoundService> service,
        std::shared_ptr<TWaitClock> clock = SteadyWaitClock());
    // The final close: a sound still open is closed without looking at the
    // result, waiting at most CloseWait for it (nothing at all when Close
    // already found the service stalled).
    ~TMediaPlayer();

    TMediaPlayer(const TMediaPlayer &) = delete;
    TMediaPlayer &operator=(const TMediaPlayer &) = delete;

    QString FileName;

    // Starts opening fileName now, so that loading the sound library,
    // reaching the server and reading the file overlap whatever comes
    // before Open. Open takes that opening's result when FileName names the
    // same file; otherwise the early sound is closed and FileName opened.
    // The opening is waited for until deadline, or else OpeningWait.
    void OpenAhead(const QString &fileName,
        std::optional<TSoundThread::TClock::time_point> deadline = std::nullopt);

    // Throws ESoundError with the service's description of the failure,
    // or "Unknown error code", or "The sound server does not answer" when
    // the opening is not done within OpeningWait. A failed opening is not
    // tried again by the program: the player stays closed.
    void Open();

    // Throws ESoundError("No MCI device open") while not open. Otherwise
    // posts the request and returns at once: a sound at its end is rewound
    // first, one still playing goes on undisturbed, and a refused play
    // request passes in silence.
    void Play();

    // Reports nothing: a refused close, or one the service does not answer
    // within CloseWait, leaves the player open.
    void Close();

    bool IsOpen() const { return FOpen; }

    // Whether everything asked of the sound so far is done, waiting until
    // deadline at most.
    bool Settle(TSoundThread::TClock::time_point deadline);

private:
    struct TOpening;

    // Posts closing the sound that opening leaves open, if it opens one.
    void CloseWhenOpened(const std::shared_ptr<TOpening> &opening);

    TSoundThread FThread;
    std::shared_ptr<TOpening> FAhead;
    bool FOpen = false;
    bool FStalled = false;
};
