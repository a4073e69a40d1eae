#include "RestoreService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTimer>

#include <cstring>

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

namespace {

// A bus that comes back (restarted at the same address) does so within
// seconds; one gone for good is given a few minutes. Every failed attempt
// leaves a little behind in the toolkit, so they do not go on for ever.
constexpr int FirstRetryMs = 100;
constexpr int LongestRetryMs = 30000;
constexpr int MostRetries = 16;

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

TRestoreService::TRestoreService(std::function<void()> restore, QObject *parent)
    : QObject(parent)
    , FRestore(std::move(restore))
    , FRetry(new QTimer(this))
{
    FRetry->setSingleShot(true);
    connect(FRetry, &QTimer::timeout, this, &TRestoreService::Reconnect);
}

TRestoreService::~TRestoreService()
{
    Stop();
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
    Stop();
    FAddress = address;
    if (FAddress.isEmpty() || !Connect())
        return false;
    FStarted = true;
    return true;
}

void TRestoreService::Stop()
{
    FStarted = false;
    FRetry->stop();
    Disconnect(true);
}

bool TRestoreService::Connect()
{
    // A connection of our own, so that a dropped one can be closed and
    // replaced; the process-wide session connection cannot. Its name is
    // new on every attempt: the toolkit hands out an existing connection
    // for a name it already knows, whatever the address.
    static int connections = 0;
    const int generation = ++connections;
    FGeneration = generation;
    const QString name = QStringLiteral("pipscast-restore-%1").arg(generation);
    QDBusConnection connection = QDBusConnection::connectToBus(FAddress, name);
    auto *answerer = new TRestoreAnswerer(generation);
    if (connection.isConnected()) {
        if (QDBusConnectionInterface *bus = connection.interface())
            answerer->moveToThread(bus->thread());
        connect(answerer, &TRestoreAnswerer::RestoreAsked, this, &TRestoreService::AnswerRestore);
        connect(answerer, &TRestoreAnswerer::Disconnected, this, &TRestoreService::ConnectionLost);
        // Watched before the name is taken, so that no loss goes unseen.
        if (connection.connect(QString(), LocalPath, LocalInterface, DisconnectedSignal, answerer,
                SLOT(BusDisconnected()))
            && connection.registerObject(
                ObjectPath(), answerer, QDBusConnection::ExportScriptableSlots)
            && connection.registerService(ServiceName())) {
            FConnectionName = name;
            FAnswerer = answerer;
            return true;
        }
    }
    Release(connection, answerer, false);
    return false;
}

void TRestoreService::Disconnect(bool orderly)
{
    if (FConnectionName.isEmpty())
        return;
    QDBusConnection connection(FConnectionName);
    Release(connection, FAnswerer, orderly);
    FAnswerer = nullptr;
    FConnectionName.clear();
}

void TRestoreService::Release(QDBusConnection &connection, TRestoreAnswerer *answerer, bool orderly)
{
    // Reports still on their way from this answerer are not taken.
    disconnect(answerer, nullptr, this, nullptr);
    const QString name = connection.name();
    // Giving the name back waits for the bus; a lost connection has no name
    // left.
    if (orderly && connection.isConnected())
        connection.unregisterService(ServiceName());
    // A lost connection still holds on to the answerer until it goes.
    connection.disconnect(QString(), LocalPath, LocalInterface, DisconnectedSignal, answerer,
        SLOT(BusDisconnected()));
    connection.unregisterObject(ObjectPath());
    connection = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
    // Nothing of the connection refers to the answerer any more. Its end,
    // in its own thread, must not be reported to the connection, which
    // would wait for that same thread.
    disconnect(answerer, &QObject::destroyed, nullptr, nullptr);
    answerer->deleteLater();
}

void TRestoreService::AnswerRestore()
{
    if (FRestore)
        FRestore();
}

void TRestoreService::ConnectionLost(int generation)
{
    if (!FStarted || generation != FGeneration)
        return;
    Disconnect(false);
    FRetries = 0;
    FRetryDelay = 0;
    Reconnect();
}

void TRestoreService::Reconnect()
{
    if (!FStarted || !FConnectionName.isEmpty())
        return;
    if (Connect() || ++FRetries > MostRetries)
        return;
    FRetryDelay = FRetryDelay == 0 ? FirstRetryMs : qMin(FRetryDelay * 2, LongestRetryMs);
    FRetry->start(FRetryDelay);
}

#include "RestoreService.moc"
