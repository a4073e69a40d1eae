#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>

// The restore message: each running copy answers Restore on the user's
// session bus under a name of its own, org.pipscast.Pipscast-<pid>, at the
// object path "/" with the interface org.pipscast.Pipscast. Nothing in the
// program sends it.
class TRestoreService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.pipscast.Pipscast")

public:
    static QString ServiceNameFor(qint64 processId);
    static QString ObjectPath() { return QStringLiteral("/"); }

    explicit TRestoreService(std::function<void()> restore, QObject *parent = nullptr);
    ~TRestoreService() override;

    // Starts answering on the connection given. Without a bus this fails at
    // once and the program goes on without the message.
    bool Start(QDBusConnection connection = QDBusConnection::sessionBus());
    // Stops answering; nothing happens when not started.
    void Stop();

    bool IsAnswering() const { return FAnswering; }
    QString ServiceName() const;

public Q_SLOTS:
    // Brings the program back and to the front; the answer is always 0.
    Q_SCRIPTABLE uint Restore();

private:
    std::function<void()> FRestore;
    QDBusConnection FConnection;
    bool FAnswering = false;
};
