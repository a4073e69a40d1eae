#include "RestoreService.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

QString TRestoreService::ServiceNameFor(qint64 processId)
{
    return QStringLiteral("org.pipscast.Pipscast-%1").arg(processId);
}

TRestoreService::TRestoreService(std::function<void()> restore, QObject *parent)
    : QObject(parent)
    , FRestore(std::move(restore))
    , FConnection(QString())
{
}

TRestoreService::~TRestoreService()
{
    Stop();
}

QString TRestoreService::ServiceName() const
{
    return ServiceNameFor(QCoreApplication::applicationPid());
}

bool TRestoreService::Start(QDBusConnection connection)
{
    Stop();
    if (!connection.isConnected())
        return false;
    if (!connection.registerObject(ObjectPath(), this, QDBusConnection::ExportScriptableSlots))
        return false;
    // The name is asked for without waiting for the bus: the request goes
    // out ahead of anything else this copy sends, so the bus has given the
    // name long before the window shows, and start-up does not stop for a
    // round trip to it. Should the bus refuse, the service stops.
    QDBusMessage request = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("RequestName"));
    request << ServiceName() << 4u; // do not queue behind another owner
    auto *answer = new QDBusPendingCallWatcher(connection.asyncCall(request), this);
    connect(
        answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
            const QDBusPendingReply<uint> reply = *call;
            call->deleteLater();
            // 1: this copy now owns the name; 4: it did already.
            if (reply.isError() || (reply.value() != 1 && reply.value() != 4))
                Stop();
        });
    FConnection = connection;
    FAnswering = true;
    return true;
}

void TRestoreService::Stop()
{
    if (!FAnswering)
        return;
    FAnswering = false;
    FConnection.unregisterService(ServiceName());
    FConnection.unregisterObject(ObjectPath());
    FConnection = QDBusConnection(QString());
}

uint TRestoreService::Restore()
{
    if (FRestore)
        FRestore();
    return 0;
}
