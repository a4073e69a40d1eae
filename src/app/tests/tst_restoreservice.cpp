#include "Pipscast1.h"
#include "RestoreService.h"
#include "SessionBusProbe.h"
#include "SplashFormSrc.h"
#include "TestSupport.h"
#include "TestWaitClock.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <set>
#include <sys/types.h>
#include <thread>

namespace {

using TWaits = TTestWaitClock::TWaits;

// Runs action while a stalled bus outlasts every bound; the bounds action
// asked for.
TWaits PastEveryBound(TTestWaitClock &clock, const std::function<void()> &action)
{
    clock.TakeWaits();
    clock.SetRunOut(true);
    action();
    clock.SetRunOut(false);
    return clock.TakeWaits();
}

// Stands before every question the service asks the bus before it
// connects: while shut, holds each until the test lets it through, as a
// stalled bus holds it. Opened again when it goes, so that no thread of the
// service stays held.
class TProbeGate
{
public:
    TProbeGate() = default;
    TProbeGate(const TProbeGate &) = delete;
    TProbeGate &operator=(const TProbeGate &) = delete;
    ~TProbeGate() { Open(); }

    TRestoreService::TBusProbe Probe() const
    {
        return [shared = FShared](const QString &address, std::chrono::milliseconds wait) {
            {
                std::unique_lock<std::mutex> guard(shared->Lock);
                ++shared->Entered;
                shared->Threads.insert(std::this_thread::get_id());
                shared->Changed.wait(guard, [&] { return shared->Open || shared->Permits > 0; });
                if (!shared->Open)
                    --shared->Permits;
                ++shared->Passed;
            }
            return BusAnswers(address, wait);
        };
    }
    void Shut()
    {
        Set([](TShared &shared) { shared.Open = false; });
    }
    void Open()
    {
        Set([](TShared &shared) { shared.Open = true; });
    }
    void LetOneThrough()
    {
        Set([](TShared &shared) { ++shared.Permits; });
    }
    // Questions asked so far, and of those the ones let through.
    int Entered() const { return Get(&TShared::Entered); }
    int Held() const { return Get(&TShared::Entered) - Get(&TShared::Passed); }
    bool AskedOn(std::thread::id thread) const
    {
        const std::lock_guard<std::mutex> guard(FShared->Lock);
        return FShared->Threads.count(thread) > 0;
    }

private:
    struct TShared
    {
        std::mutex Lock;
        std::condition_variable Changed;
        bool Open = true;
        int Permits = 0;
        int Entered = 0;
        int Passed = 0;
        std::set<std::thread::id> Threads;
    };

    void Set(const std::function<void(TShared &)> &change)
    {
        const std::lock_guard<std::mutex> guard(FShared->Lock);
        change(*FShared);
        FShared->Changed.notify_all();
    }
    int Get(int TShared::*field) const
    {
        const std::lock_guard<std::mutex> guard(FShared->Lock);
        return (*FShared).*field;
    }

    std::shared_ptr<TShared> FShared = std::make_shared<TShared>();
};

// Long enough for anything to happen on a machine however loaded: where a
// test waits for something to happen, it must happen, however long it
// takes; the bounds the program keeps are read off the test's clock.
constexpr int EventuallyMs = 60000;

} // namespace

// The restore message on a real session bus of the test's own, called from
// outside the way the README shows, with gdbus.
class TestRestoreService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void answersZero();
    void restoresFromMinimised();
    void unexpectedArgumentsGetAnError_data();
    void unexpectedArgumentsGetAnError();
    void answeredWhileModalWindowIsUp();
    void silentAfterDestruction();
    void withoutBusStartUpGoesOn();
    void hugeArgumentsAreRefusedAndRestoreStaysAnswered_data();
    void hugeArgumentsAreRefusedAndRestoreStaysAnswered();
    void takesItsNameAgainWhenTheBusComesBack();
    void restoreDuringStartUpBoxWaitsForStartUp();
    void sessionBusAddress_data();
    void sessionBusAddress();
    void addressForReconnecting_data();
    void addressForReconnecting();
    void findsABusRestartedWithANewGuid();
    void stalledBusNeverHoldsTheCaller_data();
    void stalledBusNeverHoldsTheCaller();
    void longAbsenceIsRetriedSparingly();
    void accessibilityLookUpIsBounded();

private:
    struct TCall
    {
        int ExitCode = -1;
        QString Output;
        QString Errors;
    };
    // Runs gdbus while this thread keeps answering; on the session bus
    // unless another bus address is given.
    TCall CallRestore(const QStringList &extraArguments = {}, const QString &address = {});
    // A bus of the test's own at a fixed socket path, as a login session
    // has one in its runtime directory.
    static bool StartBusAt(QProcess &bus, const QString &socketPath);
    static void StopBus(QProcess &bus);
    // Stops or wakes the bus process, as SIGSTOP and SIGCONT do to any.
    static void Pause(QProcess &bus, bool paused);

    QProcess FBus;
    QString FServiceName;
    TMainForm *FForm = nullptr;
};

void TestRestoreService::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QSKIP("dbus-daemon is not installed");
    if (QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty())
        QSKIP("gdbus is not installed");

    FBus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
            QStringLiteral("--print-address=1") });
    QVERIFY(FBus.waitForStarted());
    QVERIFY(FBus.waitForReadyRead(EventuallyMs));
    const QByteArray address = FBus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Before the first use of the session bus in this process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    FServiceName = TRestoreService::ServiceNameFor(QCoreApplication::applicationPid());
}

void TestRestoreService::cleanupTestCase()
{
    if (FBus.state() != QProcess::NotRunning) {
        FBus.terminate();
        if (!FBus.waitForFinished(5000))
            FBus.kill();
    }
}

void TestRestoreService::init()
{
    FForm = new TMainForm(std::make_unique<TFakeSound>(std::make_shared<TSoundLog>()));
    MainForm = FForm;
}

void TestRestoreService::cleanup()
{
    delete SplashForm;
    SplashForm = nullptr;
    delete FForm;
    FForm = nullptr;
    MainForm = nullptr;
}

TestRestoreService::TCall TestRestoreService::CallRestore(
    const QStringList &extraArguments, const QString &address)
{
    QProcess gdbus;
    const QStringList bus = address.isEmpty()
        ? QStringList { QStringLiteral("--session") }
        : QStringList { QStringLiteral("--address"), address };
    gdbus.start(QStringLiteral("gdbus"),
        QStringList { QStringLiteral("call") } + bus
            + QStringList { QStringLiteral("--timeout"), QStringLiteral("10"),
                QStringLiteral("--dest"), FServiceName, QStringLiteral("--object-path"),
                QStringLiteral("/"), QStringLiteral("--method"),
                QStringLiteral("org.pipscast.Pipscast.Restore") }
            + extraArguments);
    TCall call;
    if (!gdbus.waitForStarted())
        return call;
    if (!QTest::qWaitFor([&gdbus] { return gdbus.state() == QProcess::NotRunning; }, 20000)) {
        gdbus.kill();
        gdbus.waitForFinished();
        return call;
    }
    call.ExitCode = gdbus.exitCode();
    call.Output = QString::fromLocal8Bit(gdbus.readAllStandardOutput()).trimmed();
    call.Errors = QString::fromLocal8Bit(gdbus.readAllStandardError()).trimmed();
    return call;
}

void TestRestoreService::answersZero()
{
    QVERIFY(FForm->AnswersRestoreMessage());
    FForm->show();
    const TCall call = CallRestore();
    QCOMPARE(call.ExitCode, 0);
    QCOMPARE(call.Output, "(uint32 0,)");
    QVERIFY(FForm->isVisible());
}

void TestRestoreService::restoresFromMinimised()
{
    FForm->showMinimized();
    QTRY_VERIFY(FForm->isMinimized());

    const TCall call = CallRestore();
    QCOMPARE(call.Output, "(uint32 0,)");
    QTRY_VERIFY(!FForm->isMinimized());
    QVERIFY(FForm->isVisible());
}

void TestRestoreService::unexpectedArgumentsGetAnError_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("a number") << QStringList { "5" };
    QTest::newRow("a string and a number") << QStringList { "'restore'", "7" };
}

void TestRestoreService::unexpectedArgumentsGetAnError()
{
    QFETCH(QStringList, arguments);

    FForm->show();
    const TCall wrong = CallRestore(arguments);
    QVERIFY(wrong.ExitCode != 0);
    QVERIFY2(wrong.Errors.contains(QStringLiteral("UnknownMethod")), qPrintable(wrong.Errors));

    // Nothing broke: the proper call is answered as before.
    QCOMPARE(CallRestore().Output, "(uint32 0,)");
}

void TestRestoreService::answeredWhileModalWindowIsUp()
{
    SplashForm = new TSplashForm;
    FForm->show();
    TCall duringModal;
    TModalAnswerer answerer([&](QWidget *) { duringModal = CallRestore(); });
    FForm->AboutMenuItemClick();
    QCOMPARE(answerer.Seen.size(), 1);
    QCOMPARE(duringModal.Output, "(uint32 0,)");
}

void TestRestoreService::silentAfterDestruction()
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    QVERIFY(bus->isServiceRegistered(FServiceName));
    delete FForm;
    FForm = nullptr;
    MainForm = nullptr;
    QVERIFY(!bus->isServiceRegistered(FServiceName));
    QVERIFY(CallRestore().ExitCode != 0);
}

void TestRestoreService::withoutBusStartUpGoesOn()
{
    TRestoreService service([] {});
    QVERIFY(!service.Start(QStringLiteral("unix:path=/nonexistent/pipscast-test-bus")));
    QVERIFY(!service.IsAnswering());
    QVERIFY(!service.Start(QString()));
    service.Stop();
}

void TestRestoreService::hugeArgumentsAreRefusedAndRestoreStaysAnswered_data()
{
    QTest::addColumn<int>("megabytes");
    // Below the bus library's 63 MB of unread input, and above it, where the
    // connection stops reading until the message has been let go of.
    QTest::newRow("56 MB") << 56;
    QTest::newRow("70 MB") << 70;
    QTest::newRow("100 MB") << 100;
}

void TestRestoreService::hugeArgumentsAreRefusedAndRestoreStaysAnswered()
{
    QFETCH(int, megabytes);
    FForm->show();

    // Sent from a connection of its own, through the bus like any caller's.
    const QString senderName = QStringLiteral("huge-sender");
    {
        QDBusConnection sender = QDBusConnection::connectToBus(
            QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), senderName);
        QVERIFY(sender.isConnected());
        QDBusMessage call = QDBusMessage::createMethodCall(FServiceName, QStringLiteral("/"),
            QStringLiteral("org.pipscast.Pipscast"), QStringLiteral("Restore"));
        call << QString(megabytes * 1024 * 1024, QLatin1Char('x'));
        QDBusPendingCall pending = sender.asyncCall(call, 60000);
        call = QDBusMessage();
        QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 70000);
        QVERIFY(pending.isError());
        QCOMPARE(pending.error().type(), QDBusError::UnknownMethod);
    }
    QDBusConnection::disconnectFromBus(senderName);

    QCOMPARE(CallRestore().Output, "(uint32 0,)");
    QCOMPARE(CallRestore().Output, "(uint32 0,)");
}

bool TestRestoreService::StartBusAt(QProcess &bus, const QString &socketPath)
{
    bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
            QStringLiteral("--address=unix:path=") + socketPath,
            QStringLiteral("--print-address=1") });
    return bus.waitForStarted() && bus.waitForReadyRead(EventuallyMs);
}

void TestRestoreService::StopBus(QProcess &bus)
{
    bus.terminate();
    if (!bus.waitForFinished(5000))
        bus.kill();
    bus.waitForFinished();
}

void TestRestoreService::takesItsNameAgainWhenTheBusComesBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString socket = dir.filePath(QStringLiteral("bus"));
    const QString address = QStringLiteral("unix:path=") + socket;
    QProcess bus;
    QVERIFY(StartBusAt(bus, socket));

    int restores = 0;
    TRestoreService service([&restores] { ++restores; });
    QVERIFY(service.Start(address));
    QCOMPARE(CallRestore({}, address).Output, "(uint32 0,)");
    QTRY_COMPARE(restores, 1);

    // The bus goes; the program notices and goes on without the message.
    StopBus(bus);
    QTRY_VERIFY_WITH_TIMEOUT(!service.IsAnswering(), EventuallyMs);

    // A bus at the same place again: the name is taken again, unasked.
    QVERIFY(StartBusAt(bus, socket));
    QTRY_VERIFY_WITH_TIMEOUT(service.IsAnswering(), EventuallyMs);
    QCOMPARE(CallRestore({}, address).Output, "(uint32 0,)");
    QTRY_COMPARE(restores, 2);

    service.Stop();
    StopBus(bus);
}

void TestRestoreService::restoreDuringStartUpBoxWaitsForStartUp()
{
    // The form under test is made here, with its sound failing to open.
    delete FForm;
    MainForm = FForm = nullptr;

    auto log = std::make_shared<TSoundLog>();
    log->OpenResult = 1;
    TCall duringBox;
    bool shownDuringBox = true;
    TModalAnswerer answerer([&](QWidget *) {
        duringBox = CallRestore();
        // The restore itself comes after the answer: give it its turn.
        QTest::qWait(200);
        shownDuringBox = false;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (qobject_cast<TMainForm *>(window) && window->isVisible())
                shownDuringBox = true;
        }
    });
    FForm = new TMainForm(std::make_unique<TFakeSound>(log));
    MainForm = FForm;
    QCOMPARE(answerer.Seen.size(), 1);
    QCOMPARE(duringBox.Output, "(uint32 0,)");
    QVERIFY(!shownDuringBox);
    QVERIFY(!FForm->isVisible());

    // Start-up shows the window; the restore asked for meanwhile follows,
    // bringing it back even from minimised.
    FForm->setWindowState(Qt::WindowMinimized);
    FForm->show();
    QTRY_VERIFY(!FForm->isMinimized());
    QVERIFY(FForm->isVisible());
}

void TestRestoreService::sessionBusAddress_data()
{
    QTest::addColumn<QByteArray>("named");
    QTest::addColumn<QByteArray>("runtimeDir");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("pinned");

    QTest::newRow("named by the session")
        << QByteArray("unix:path=/run/bus,guid=0123") << QByteArray("/run/user/7")
        << "unix:path=/run/bus,guid=0123"
        << "unix:path=/run/bus,guid=0123";
    QTest::newRow("the runtime directory's socket")
        << QByteArray() << QByteArray("/run/user/7") << "unix:path=/run/user/7/bus"
        << "unix:path=/run/user/7/bus";
    QTest::newRow("an empty name counts as none")
        << QByteArray("") << QByteArray("/run/user/7") << "unix:path=/run/user/7/bus"
        << "unix:path=/run/user/7/bus";
    QTest::newRow("odd characters are escaped")
        << QByteArray() << QByteArray("/tmp/a b,c=d%") << "unix:path=/tmp/a%20b%2cc%3dd%25/bus"
        << "unix:path=/tmp/a%20b%2cc%3dd%25/bus";
    // Nowhere to look: no bus, and nothing that would launch one.
    QTest::newRow("no runtime directory")
        << QByteArray() << QByteArray() << QString() << "disabled:";
    QTest::newRow("a relative runtime directory")
        << QByteArray() << QByteArray("run/user/7") << QString() << "disabled:";
}

void TestRestoreService::sessionBusAddress()
{
    QFETCH(QByteArray, named);
    QFETCH(QByteArray, runtimeDir);
    QFETCH(QString, expected);
    QFETCH(QString, pinned);

    const QByteArray savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const auto set = [](const char *name, const QByteArray &value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("DBUS_SESSION_BUS_ADDRESS", named);
    set("XDG_RUNTIME_DIR", runtimeDir);

    const QString address = TRestoreService::SessionBusAddress();
    TRestoreService::PinSessionBusAddress();
    const QString afterPinning = QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"));

    set("DBUS_SESSION_BUS_ADDRESS", savedAddress);
    set("XDG_RUNTIME_DIR", savedRuntime);
    QCOMPARE(address, expected);
    QCOMPARE(afterPinning, pinned);
}

void TestRestoreService::Pause(QProcess &bus, bool paused)
{
    ::kill(pid_t(bus.processId()), paused ? SIGSTOP : SIGCONT);
}

void TestRestoreService::addressForReconnecting_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");

    QTest::newRow("guid last") << "unix:path=/run/bus,guid=0123abcd"
                               << "unix:path=/run/bus";
    QTest::newRow("guid first") << "unix:guid=0123abcd,path=/run/bus"
                                << "unix:path=/run/bus";
    QTest::newRow("each alternative") << "unix:abstract=/tmp/x,guid=01;tcp:host=h,guid=01,port=5"
                                      << "unix:abstract=/tmp/x;tcp:host=h,port=5";
    QTest::newRow("no guid") << "unix:path=/run/bus"
                             << "unix:path=/run/bus";
    QTest::newRow("a key merely ending in guid") << "unix:path=/run/bus,xguid=7"
                                                 << "unix:path=/run/bus,xguid=7";
}

void TestRestoreService::addressForReconnecting()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QCOMPARE(TRestoreService::AddressForReconnecting(address), expected);
}

void TestRestoreService::findsABusRestartedWithANewGuid()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString socket = dir.filePath(QStringLiteral("bus"));
    QProcess bus;
    QVERIFY(StartBusAt(bus, socket));
    // As the bus prints it, with the guid of this bus alone.
    const QString printed = QString::fromLocal8Bit(bus.readLine().trimmed());
    QVERIFY(printed.contains(QStringLiteral("guid=")));

    int restores = 0;
    TRestoreService service([&restores] { ++restores; });
    QVERIFY(service.Start(printed));

    StopBus(bus);
    QTRY_VERIFY_WITH_TIMEOUT(!service.IsAnswering(), EventuallyMs);
    QVERIFY(StartBusAt(bus, socket));
    const QString again = QString::fromLocal8Bit(bus.readLine().trimmed());
    QVERIFY(again != printed);
    QTRY_VERIFY_WITH_TIMEOUT(service.IsAnswering(), EventuallyMs);
    QCOMPARE(CallRestore({}, again).Output, "(uint32 0,)");
    QTRY_COMPARE(restores, 1);

    service.Stop();
    StopBus(bus);
}

void TestRestoreService::stalledBusNeverHoldsTheCaller_data()
{
    QTest::addColumn<bool>("stoppedAtStart");
    // The bus is stopped before the service starts; or it goes while the
    // service runs and a new one at the same place takes connections but
    // does not answer.
    QTest::newRow("stopped at start") << true;
    QTest::newRow("replaced by one that does not answer") << false;
}

void TestRestoreService::stalledBusNeverHoldsTheCaller()
{
    QFETCH(bool, stoppedAtStart);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString socket = dir.filePath(QStringLiteral("bus"));
    const QString address = QStringLiteral("unix:path=") + socket;
    QProcess bus;
    QVERIFY(StartBusAt(bus, socket));

    TRestoreService service([] {});
    auto clock = std::make_shared<TTestWaitClock>();
    service.SetWaitClock(clock);
    TProbeGate gate;
    service.SetBusProbe(gate.Probe());
    if (stoppedAtStart) {
        Pause(bus, true);
        gate.Shut();
        // Start, in its two halves, gives up on the held connection after
        // its bound.
        service.StartAhead(address);
        bool started = true;
        QCOMPARE(PastEveryBound(*clock, [&] { started = service.WaitUntilStarted(); }),
            TWaits { TRestoreService::StartWait });
        QVERIFY(!started);
    } else {
        QVERIFY(service.Start(address));
        gate.Shut();
        StopBus(bus);
        QVERIFY(StartBusAt(bus, socket));
        Pause(bus, true);
    }
    // Connecting again goes on meanwhile, on the service's own thread:
    // while an attempt is held, this thread goes on handling its events.
    QTRY_VERIFY_WITH_TIMEOUT(gate.Held() > 0, EventuallyMs);
    bool handled = false;
    QTimer::singleShot(0, [&handled] { handled = true; });
    QTRY_VERIFY_WITH_TIMEOUT(handled, EventuallyMs);
    QCOMPARE(gate.Held(), 1);
    QVERIFY(!gate.AskedOn(std::this_thread::get_id()));
    QVERIFY(!service.IsAnswering());
    // Let through to the stopped bus, an attempt finds it silent, and
    // another follows.
    const int asked = gate.Entered();
    gate.Open();
    QTRY_VERIFY_WITH_TIMEOUT(gate.Entered() > asked, EventuallyMs);
    QVERIFY(!service.IsAnswering());

    // Woken, the bus gets the name.
    Pause(bus, false);
    QTRY_VERIFY_WITH_TIMEOUT(service.IsAnswering(), EventuallyMs);
    QCOMPARE(CallRestore({}, address).Output, "(uint32 0,)");

    // Stopping waits for a stalled bus once, within its bound; stopping
    // again, as the end does, waits no more.
    Pause(bus, true);
    QCOMPARE(PastEveryBound(*clock, [&] { service.Stop(); }), TWaits { TRestoreService::StopWait });
    QCOMPARE(
        PastEveryBound(*clock, [&] { service.Stop(); }), TWaits { std::chrono::milliseconds(0) });
    Pause(bus, false);
    StopBus(bus);
}

void TestRestoreService::longAbsenceIsRetriedSparingly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString socket = dir.filePath(QStringLiteral("bus"));
    const QString address = QStringLiteral("unix:path=") + socket;
    QProcess bus;
    QVERIFY(StartBusAt(bus, socket));

    // An hour and half a minute, shortened to 10 ms and 300 ms.
    constexpr int longestMs = 300;
    TRestoreService service([] {});
    TProbeGate gate;
    service.SetBusProbe(gate.Probe());
    service.SetRetryDelays(std::chrono::milliseconds(10), std::chrono::milliseconds(longestMs));
    QVERIFY(service.Start(address));
    gate.Shut();
    StopBus(bus);

    // Each attempt is held in turn: the delay before it, at once after the
    // loss, then doubling from the first delay up to the longest, and no
    // shorter from there on.
    QList<int> delays;
    for (int attempt = 1; attempt <= 8; ++attempt) {
        QTRY_VERIFY_WITH_TIMEOUT(gate.Held() == 1 && gate.Entered() == attempt + 1, EventuallyMs);
        QVERIFY(!service.IsAnswering());
        delays << int(service.RetryDelay().count());
        gate.LetOneThrough();
    }
    QCOMPARE(delays, QList<int>({ 0, 10, 20, 40, 80, 160, longestMs, longestMs }));

    QVERIFY(StartBusAt(bus, socket));
    gate.Open();
    QTRY_VERIFY_WITH_TIMEOUT(service.IsAnswering(), EventuallyMs);
    QCOMPARE(CallRestore({}, address).Output, "(uint32 0,)");
    service.Stop();
    StopBus(bus);

    // Started anew where there is no bus, it tries again from the first
    // delay, not from the longest it had come to.
    QVERIFY(!service.Start(address));
    QCOMPARE(int(service.RetryDelay().count()), 10);
    service.Stop();
}

void TestRestoreService::accessibilityLookUpIsBounded()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString socket = dir.filePath(QStringLiteral("bus"));
    const QString address = QStringLiteral("unix:path=") + socket;
    QProcess bus;
    QVERIFY(StartBusAt(bus, socket));
    auto clock = std::make_shared<TTestWaitClock>();

    // A bus without the accessibility service answers: nothing to connect
    // to. The clock stands still, so the answer is waited for.
    TAccessibilityBus found
        = LookUpAccessibilityBus(address, std::chrono::milliseconds(EventuallyMs), clock);
    QVERIFY(found.Answered);
    QVERIFY(!found.Enabled);
    QVERIFY(found.Address.isEmpty());

    // Stopped, the bus is given up on after the bound asked for.
    Pause(bus, true);
    QCOMPARE(PastEveryBound(*clock,
                 [&] { found = LookUpAccessibilityBus(address, std::chrono::seconds(1), clock); }),
        TWaits { std::chrono::seconds(1) });
    QVERIFY(!found.Answered);
    bool answers = true;
    QCOMPARE(PastEveryBound(*clock,
                 [&] { answers = BusAnswers(address, std::chrono::milliseconds(300), clock); }),
        TWaits { std::chrono::milliseconds(300) });
    QVERIFY(!answers);
    Pause(bus, false);
    QVERIFY(BusAnswers(address, std::chrono::milliseconds(EventuallyMs), clock));
    StopBus(bus);
}

PIPSCAST_TEST_MAIN(TestRestoreService)
#include "tst_restoreservice.moc"
