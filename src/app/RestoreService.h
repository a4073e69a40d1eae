#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QDBusConnection;
class QTimer;
class TRestoreAnswerer;

// The restore message: each running copy answers Restore on the user's
// session bus under a name of its own, org.pipscast.Pipscast-<pid>, at the
// object path "/" with the interface org.pipscast.Pipscast. Nothing in the
// program sends it.
//
// The call is answered at once, in the thread that reads the bus connection;
// the restore itself runs later on the thread that owns this object. When
// the bus drops the connection, the service connects again and takes its
// name again.
class TRestoreService : public QObject
{
    Q_OBJECT

public:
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

    explicit TRestoreService(std::function<void()> restore, QObject *parent = nullptr);
    ~TRestoreService() override;

    // Starts answering on the session bus, or on the bus at the address
    // given. Without a bus this fails at once and the program goes on
    // without the message.
    bool Start();
    bool Start(const QString &address);
    // Stops answering; nothing happens when not started.
    void Stop();

    bool IsAnswering() const { return !FConnectionName.isEmpty(); }
    QString ServiceName() const;

private:
    bool Connect();
    // Orderly gives the name back first; a lost connection is only closed.
    void Disconnect(bool orderly);
    void Release(QDBusConnection &connection, TRestoreAnswerer *answerer, bool orderly);
    void AnswerRestore();
    void ConnectionLost(int generation);
    void Reconnect();

    std::function<void()> FRestore;
    QString FAddress;
    bool FStarted = false;
    // The current connection's name; empty while there is none.
    QString FConnectionName;
    TRestoreAnswerer *FAnswerer = nullptr;
    int FGeneration = 0;
    QTimer *FRetry = nullptr;
    int FRetries = 0;
    int FRetryDelay = 0;
};
