#include "RestoreService.h"

#include "SessionBusProbe.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

// The object the bus calls. It lives in the thread that reads the bus
// connection, so that every message addressed to it is handled and let go
// of there. Past 63 MB of messages not yet let go of, the bus library stops
// reading the connection, and starts again from whichever thread lets go of
// the last one; the toolkit ignores that from any thread but its own, and
// the connection would never be read again.
class TRestoreAnswerer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.pipscast.Pipscast")

public:
    explicit TRestoreAnswerer(int generation)
        : FGeneration(generation)
    {
    }

public Q_SLOTS:
    // The answer is always 0 and goes out at once, whatever the program is
    // doing; the restore follows on the service's thread.
    Q_SCRIPTABLE uint Restore()
    {
        emit RestoreAsked();
        return 0;
    }

    // The bus library's own notice that the connection has gone.
    void BusDisconnected() { emit Disconnected(FGeneration); }

Q_SIGNALS:
    void RestoreAsked();
    void Disconnected(int generation);

private:
    const int FGeneration;
};

// What the service reads of the link without waiting for its thread.
struct TRestoreLinkState
{
    std::atomic<bool> Answering { false };
    std::atomic<int> Attempts { 0 };
    std::atomic<int> RetryDelayMs { 0 };
    std::mutex Lock;
    std::condition_variable Changed;
    // The last Start whose first attempt is over, and the last Stop done.
    int Started = 0;
    int Stopped = 0;

    void Mark(int TRestoreLinkState::*field, int generation)
    {
        const std::lock_guard<std::mutex> guard(Lock);
        this->*field = generation;
        Changed.notify_all();
    }
    bool WaitFor(int TRestoreLinkState::*field, int generation,
        std::chrono::steady_clock::time_point deadline, TWaitClock &clock)
    {
        std::unique_lock<std::mutex> guard(Lock);
        return clock.WaitUntil(
            Changed, guard, deadline, [&] { return this->*field >= generation; });
    }
};

// Connects, takes the name, notices a lost connection and connects again,
// all on the service's own thread, which alone may wait for the bus.
class TRestoreLink : public QObject
{
    Q_OBJECT

public:
    TRestoreLink(std::shared_ptr<TRestoreLinkState> state, QString serviceName)
        : FState(std::move(state))
        , FServiceName(std::move(serviceName))
        , FRetry(new QTimer(this))
    {
        FRetry->setSingleShot(true);
        connect(FRetry, &QTimer::timeout, this, &TRestoreLink::Reconnect);
    }

    void Start(const QString &address, int generation, int firstRetryMs, int longestRetryMs,
        const TRestoreService::TBusProbe &probe)
    {
        Stop(0);
        FAddress = address;
        FProbe = probe;
        FFirstRetryMs = firstRetryMs;
        FLongestRetryMs = longestRetryMs;
        // A new start tries again from the first delay, however long the
        // last one had come to wait.
        FRetryDelay = 0;
        FState->RetryDelayMs.store(0);
        FStarted = true;
        FState->Attempts.store(0);
        if (!Connect())
            ScheduleRetry();
        FState->Mark(&TRestoreLinkState::Started, generation);
    }

    void Stop(int generation)
    {
        FStarted = false;
        FRetry->stop();
        Disconnect(true);
        if (generation > 0)
            FState->Mark(&TRestoreLinkState::Stopped, generation);
    }

Q_SIGNALS:
    void RestoreAsked();

private:
    bool Connect();
    // Orderly gives the name back first; a lost connection is only closed.
    void Disconnect(bool orderly);
    void Release(QDBusConnection &connection, TRestoreAnswerer *answerer, bool orderly);
    void ConnectionLost(int generation);
    void Reconnect();
    void ScheduleRetry();

    std::shared_ptr<TRestoreLinkState> FState;
    const QString FServiceName;
    QString FAddress;
    TRestoreService::TBusProbe FProbe;
    bool FStarted = false;
    // The current connection's name; empty while there is none.
    QString FConnectionName;
    TRestoreAnswerer *FAnswerer = nullptr;
    int FGeneration = 0;
    QTimer *FRetry;
    int FRetryDelay = 0;
    int FFirstRetryMs = 0;
    int FLongestRetryMs = 0;
};

namespace {

// A bus that answers at all does so within moments.
constexpr std::chrono::milliseconds ProbeWait { 1000 };

const QString LocalPath = QStringLiteral("/org/freedesktop/DBus/Local");
const QString LocalInterface = QStringLiteral("org.freedesktop.DBus.Local");
const QString DisconnectedSignal = QStringLiteral("Disconnected");

// A value inside a bus address: bytes other than these go as %XX.
QString EscapeAddressValue(const QByteArray &value)
{
    QString escaped;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z')
            || (byte >= 'A' && byte <= 'Z') || std::strchr("-_/.\\*", c))
            escaped += QLatin1Char(c);
        else
            escaped += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return escaped;
}

} // namespace

bool TRestoreLink::Connect()
{
    FState->Attempts.fetch_add(1);
    // A connection of our own, so that a dropped one can be closed and
    // replaced; the process-wide session connection cannot. Its name is
    // new on every attempt: the toolkit hands out an existing connection
    // for a name it already knows, whatever the address.
    static std::atomic<int> connections { 0 };
    const int generation = ++connections;
    FGeneration = generation;
    const QString name = QStringLiteral("pipscast-restore-%1").arg(generation);
    // The toolkit connects on its one bus thread, which a bus that takes
    // the connection but never answers would hold for half a minute; such a
    // bus is found out first, on a connection of our own.
    if (!(FProbe ? FProbe(FAddress, ProbeWait) : BusAnswers(FAddress, ProbeWait)))
        return false;
    QDBusConnection connection = QDBusConnection::connectToBus(FAddress, name);
    auto *answerer = new TRestoreAnswerer(generation);
    if (connection.isConnected()) {
        if (QDBusConnectionInterface *bus = connection.interface())
            answerer->moveToThread(bus->thread());
        connect(answerer, &TRestoreAnswerer::RestoreAsked, this, &TRestoreLink::RestoreAsked,
            Qt::DirectConnection);
        connect(answerer, &TRestoreAnswerer::Disconnected, this, &TRestoreLink::ConnectionLost);
        // Watched before the name is taken, so that no loss goes unseen.
        if (connection.connect(QString(), LocalPath, LocalInterface, DisconnectedSignal, answerer,
                SLOT(BusDisconnected()))
            && connection.registerObject(
                TRestoreService::ObjectPath(), answerer, QDBusConnection::ExportScriptableSlots)
            && connection.registerService(FServiceName)) {
            FConnectionName = name;
            FAnswerer = answerer;
            FState->Answering.store(true);
            return true;
        }
    }
    Release(connection, answerer, false);
    return false;
}

void TRestoreLink::Disconnect(bool orderly)
{
    if (FConnectionName.isEmpty())
        return;
    FState->Answering.store(false);
    QDBusConnection connection(FConnectionName);
    Release(connection, FAnswerer, orderly);
    FAnswerer = nullptr;
    FConnectionName.clear();
}

void TRestoreLink::Release(QDBusConnection &connection, TRestoreAnswerer *answerer, bool orderly)
{
    // Reports still on their way from this answerer are not taken.
    disconnect(answerer, nullptr, this, nullptr);
    const QString name = connection.name();
    // Giving the name back waits for the bus; a lost connection has no name
    // left.
    if (orderly && connection.isConnected())
        connection.unregisterService(FServiceName);
    // A lost connection still holds on to the answerer until it goes.
    connection.disconnect(QString(), LocalPath, LocalInterface, DisconnectedSignal, answerer,
        SLOT(BusDisconnected()));
    connection.unregisterObject(TRestoreService::ObjectPath());
    connection = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
    // Nothing of the connection refers to the answerer any more. Its end,
    // in its own thread, must not be reported to the connection, which
    // would wait for that same thread.
    disconnect(answerer, &QObject::destroyed, nullptr, nullptr);
    answerer->deleteLater();
}

void TRestoreLink::ConnectionLost(int generation)
{
    if (!FStarted || generation != FGeneration)
        return;
    Disconnect(false);
    // A bus restarted at the same place has a new guid and refuses the old.
    FAddress = TRestoreService::AddressForReconnecting(FAddress);
    FRetryDelay = 0;
    FState->RetryDelayMs.store(0);
    Reconnect();
}

void TRestoreLink::Reconnect()
{
    if (!FStarted || !FConnectionName.isEmpty())
        return;
    if (!Connect())
        ScheduleRetry();
}

void TRestoreLink::ScheduleRetry()
{
    // Never given up: a bus may come back after any time, and a try every
    // half minute at most costs nothing worth saving.
    FRetryDelay = FRetryDelay == 0 ? FFirstRetryMs : qMin(FRetryDelay * 2, FLongestRetryMs);
    FState->RetryDelayMs.store(FRetryDelay);
    FRetry->start(FRetryDelay);
}

QString TRestoreService::ServiceNameFor(qint64 processId)
{
    return QStringLiteral("org.pipscast.Pipscast-%1").arg(processId);
}

QString TRestoreService::SessionBusAddress()
{
    const QByteArray named = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!named.isEmpty())
        return QString::fromLocal8Bit(named);
    // The bus library would otherwise launch a bus of its own for the X
    // display, which outlives the program; the only other place a session
    // bus is looked for is the runtime directory.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.startsWith('/'))
        return QString();
    return QStringLiteral("unix:path=") + EscapeAddressValue(runtime + "/bus");
}

void TRestoreService::PinSessionBusAddress()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    QString address = SessionBusAddress();
    // An address of no known kind fails at once, where no address at all
    // would make the bus library launch a bus.
    if (address.isEmpty())
        address = QStringLiteral("disabled:");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLocal8Bit());
}

QString TRestoreService::AddressForReconnecting(const QString &address)
{
    // Alternatives are separated by ';', their keys by ','; values are
    // escaped, so neither character occurs inside one.
    QStringList alternatives = address.split(QLatin1Char(';'));
    for (QString &alternative : alternatives) {
        const qsizetype colon = alternative.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        QStringList keys = alternative.mid(colon + 1).split(QLatin1Char(','));
        keys.removeIf([](const QString &key) { return key.startsWith(QLatin1String("guid=")); });
        alternative = alternative.left(colon + 1) + keys.join(QLatin1Char(','));
    }
    return alternatives.join(QLatin1Char(';'));
}

TRestoreService::TRestoreService(std::function<void()> restore, QObject *parent)
    : QObject(parent)
    , FRestore(std::move(restore))
    , FState(std::make_shared<TRestoreLinkState>())
    , FThread(new QThread)
    , FLink(new TRestoreLink(FState, ServiceName()))
{
    FThread->setObjectName(QStringLiteral("restore-service"));
    FLink->moveToThread(FThread);
    connect(FLink, &TRestoreLink::RestoreAsked, this, &TRestoreService::AnswerRestore);
    connect(FThread, &QThread::finished, FLink, &QObject::deleteLater);
    FThread->start();
}

TRestoreService::~TRestoreService()
{
    Stop();
    disconnect(FLink, nullptr, this, nullptr);
    FThread->quit();
    if (FThread->wait(QDeadlineTimer(FStalled ? 0 : StopWait.count()))) {
        delete FThread;
        return;
    }
    // Still waiting for a stalled bus: the thread and its link are left to
    // finish on their own, or to end with the process.
    connect(FThread, &QThread::finished, FThread, &QObject::deleteLater);
}

QString TRestoreService::ServiceName() const
{
    return ServiceNameFor(QCoreApplication::applicationPid());
}

bool TRestoreService::Start()
{
    return Start(SessionBusAddress());
}

bool TRestoreService::Start(const QString &address)
{
    StartAhead(address);
    return WaitUntilStarted();
}

void TRestoreService::StartAhead(const QString &address)
{
    Stop();
    FStarting = 0;
    if (address.isEmpty())
        return;
    const int generation = ++FGeneration;
    FStarting = generation;
    FStartDeadline = FClock->Now() + StartWait;
    const int first = int(FFirstRetry.count());
    const int longest = int(FLongestRetry.count());
    QMetaObject::invokeMethod(
        FLink, [link = FLink, address, generation, first, longest, probe = FProbe] {
            link->Start(address, generation, first, longest, probe);
        });
}

bool TRestoreService::WaitUntilStarted()
{
    if (FStarting == 0)
        return false;
    return FState->WaitFor(&TRestoreLinkState::Started, FStarting, FStartDeadline, *FClock)
        && FState->Answering.load();
}

void TRestoreService::Stop()
{
    const int generation = ++FGeneration;
    QMetaObject::invokeMethod(FLink, [link = FLink, generation] { link->Stop(generation); });
    // A bus that held the thread before holds it still: not waited for
    // again.
    const std::chrono::milliseconds wait = FStalled ? std::chrono::milliseconds(0) : StopWait;
    if (!FState->WaitFor(&TRestoreLinkState::Stopped, generation, FClock->Now() + wait, *FClock))
        FStalled = true;
}

bool TRestoreService::IsAnswering() const
{
    return FState->Answering.load();
}

void TRestoreService::SetRetryDelays(
    std::chrono::milliseconds first, std::chrono::milliseconds longest)
{
    FFirstRetry = first;
    FLongestRetry = longest;
}

int TRestoreService::ConnectAttempts() const
{
    return FState->Attempts.load();
}

std::chrono::milliseconds TRestoreService::RetryDelay() const
{
    return std::chrono::milliseconds(FState->RetryDelayMs.load());
}

void TRestoreService::SetBusProbe(TBusProbe probe)
{
    FProbe = std::move(probe);
}

void TRestoreService::SetWaitClock(std::shared_ptr<TWaitClock> clock)
{
    FClock = std::move(clock);
}

void TRestoreService::AnswerRestore()
{
    if (FRestore)
        FRestore();
}

#include "RestoreService.moc"
