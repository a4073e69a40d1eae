#include "Pipscast1.h"
#include "RestoreService.h"
#include "SplashFormSrc.h"
#include "TestSupport.h"

#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>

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
    void nameHeldElsewhereStopsTheService();

private:
    struct TCall
    {
        int ExitCode = -1;
        QString Output;
        QString Errors;
    };
    // Runs gdbus while this thread keeps answering.
    TCall CallRestore(const QStringList &extraArguments = {});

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
    QVERIFY(FBus.waitForReadyRead(10000));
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

TestRestoreService::TCall TestRestoreService::CallRestore(const QStringList &extraArguments)
{
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"),
        QStringList { QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
            FServiceName, QStringLiteral("--object-path"), QStringLiteral("/"),
            QStringLiteral("--method"), QStringLiteral("org.pipscast.Pipscast.Restore") }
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
    const QDBusConnection nowhere = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/pipscast-test-bus"), QStringLiteral("nowhere"));
    TRestoreService service([] {});
    QVERIFY(!service.Start(nowhere));
    QVERIFY(!service.IsAnswering());
    service.Stop();
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

void TestRestoreService::nameHeldElsewhereStopsTheService()
{
    // The main window's service holds the name; a second one, on a second
    // connection, is refused it, at once or once the bus answers.
    const QDBusConnection second = QDBusConnection::connectToBus(
        qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("second"));
    QVERIFY(second.isConnected());
    {
        TRestoreService service([] {});
        service.Start(second);
        QTRY_VERIFY(!service.IsAnswering());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    QVERIFY(FForm->AnswersRestoreMessage());
    QCOMPARE(CallRestore().Output, "(uint32 0,)");
}

PIPSCAST_TEST_MAIN(TestRestoreService)
#include "tst_restoreservice.moc"
