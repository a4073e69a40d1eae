#include "RestoreService.h"

#include <QCoreApplication>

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
    if (!connection.registerService(ServiceName())) {
        connection.unregisterObject(ObjectPath());
        return false;
    }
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
