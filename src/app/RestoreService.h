#pragma once

#include "WaitClock.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QThread;
class TRestoreLink;
struct TRestoreLinkState;

// The restore message: each running copy answers Restore on the user's
// session bus under a name of its own, org.pipscast.Pipscast-<pid>, at the
// object path "/" with the interface org.pipscast.Pipscast. Nothing in the
// program sends it.
//
// The bus is another process and may stall; so connecting, taking the name,
// reconnecting and giving the name back all run on a thread of the
// service's own, and this object's thread waits for them only within the
// bounds below. The call is answered at once, in the thread that reads the
// bus connection; the restore itself runs later on the thread that owns
// this object. When the bus drops the connection, the service connects
// again, for as long as it runs, and takes its name again.
class TRestoreService : public QObject
{
    Q_OBJECT

public:
    // How long Start waits for the first connection, and Stop for the name
    // to be given back. Start-up, which starts the service, must bring the
    // main window up within three seconds of the program's start.
    static constexpr std::chrono::milliseconds StartWait { 2000 };
    static constexpr std::chrono::milliseconds StopWait { 1000 };
    // Tries again quickly at first (a bus restarted at the same address is
    // back within moments), then no more often than the longest delay.
    static constexpr std::chrono::milliseconds FirstRetry { 100 };
    static constexpr std::chrono::milliseconds LongestRetry { 30000 };

    static QString ServiceNameFor(qint64 processId);
    static QString ObjectPath() { return QStringLiteral("/"); }

    // The session bus this program talks to: the one the environment names;
    // without one, the bus socket in the user's runtime directory, whether it
    // exists or not. Empty when there is neither.
    static QString SessionBusAddress();
    // Hands SessionBusAddress() to every user of the session bus in this
    // process, the toolkit's own included, so that none of them launches a
    // bus of its own. Call at program entry, before the application object.
    static void PinSessionBusAddress();
    // The address to connect to again once a connection is lost: without
    // the bus's guid, which a bus restarted at the same place no longer has.
    static QString AddressForReconnecting(const QString &address);

    explicit TRestoreService(std::function<void()> restore, QObject *parent = nullptr);
    // Stops; a thread still held by a stalled bus is left to end with the
    // process.
    ~TRestoreService() override;

    // Starts answering on the session bus, or on the bus at the address
    // given. Whether it answers within StartWait; if not, it goes on trying
    // in the background. Without an address it fails at once and the
    // program goes on without the message.
    bool Start();
    bool Start(const QString &address);
    // Start in two halves, so that the connecting overlaps other work:
    // StartAhead returns at once, WaitUntilStarted waits within StartWait
    // of StartAhead and tells whether the service answers.
    void StartAhead(const QString &address);
    bool WaitUntilStarted();
    // Stops answering, giving the name back unless the bus takes longer
    // than StopWait; nothing happens when not started.
    void Stop();

    bool IsAnswering() const;
    QString ServiceName() const;

    // The delays between attempts to connect again, shorter in tests.
    void SetRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest);
    // How many connections were tried since Start.
    int ConnectAttempts() const;
    // The delay before the latest attempt to connect again; zero for one
    // made at once.
    std::chrono::milliseconds RetryDelay() const;

    // Asks whether the bus at an address answers within a wait, before
    // every connection; BusAnswers unless a test holds it. Takes effect at
    // the next Start.
    using TBusProbe = std::function<bool(const QString &, std::chrono::milliseconds)>;
    void SetBusProbe(TBusProbe probe);
    // The clock on which StartWait and StopWait are counted.
    void SetWaitClock(std::shared_ptr<TWaitClock> clock);

private:
    void AnswerRestore();

    std::function<void()> FRestore;
    std::shared_ptr<TRestoreLinkState> FState;
    QThread *FThread = nullptr;
    TRestoreLink *FLink = nullptr;
    int FGeneration = 0;
    int FStarting = 0;
    std::chrono::steady_clock::time_point FStartDeadline;
    TBusProbe FProbe;
    std::shared_ptr<TWaitClock> FClock = SteadyWaitClock();
    bool FStalled = false;
    std::chrono::milliseconds FFirstRetry = FirstRetry;
    std::chrono::milliseconds FLongestRetry = LongestRetry;
};
