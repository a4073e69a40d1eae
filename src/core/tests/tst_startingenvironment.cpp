/*
 * Tests that TStartingEnvironment hands programs it starts, and the address handler, the
 * environment recorded at start rather than the current one. initTestCase puts a script named
 * xdg-open first on PATH, sets the test variables, records, and then changes every one of them,
 * PATH included, so each later test can tell the start from now. Started programs write their
 * environment to a temporary name and rename it. WrittenFile waits for the final name and reads
 * the dump, and EnvironmentIn turns it into a map.
 */
#include "StartingEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Programs the program starts see the environment it was started with,
// whatever it has set, changed or removed in its own since.
class TestStartingEnvironment : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordKeepsTheStart();
    void startedProgramsSeeTheStart_data();
    void startedProgramsSeeTheStart();
    void addressGoesToTheDesktopsHandler();
    void missingProgramIsNoStart();

private:
    // Waits for a file that a started program writes, and reads it.
    static QByteArray WrittenFile(const QString &path);
    static QMap<QByteArray, QByteArray> EnvironmentIn(const QByteArray &dump);

    // Holds the script and every dump; QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir FDirectory;
};

void TestStartingEnvironment::initTestCase()
{
    QVERIFY(FDirectory.isValid());
    // A stand-in for the desktop's handler of addresses, first on the PATH
    // the program starts with: it writes down its arguments and environment.
    const QString handler = FDirectory.filePath(QStringLiteral("xdg-open"));
    QFile script(handler);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Each file is written under a .tmp name and then renamed, so a waiting reader never opens one
    // half written.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$PIPSCAST_TEST_DIR/handler-args.tmp\"\n"
                 "env -0 > \"$PIPSCAST_TEST_DIR/handler-env.tmp\"\n"
                 "mv \"$PIPSCAST_TEST_DIR/handler-args.tmp\" \"$PIPSCAST_TEST_DIR/handler-args\"\n"
                 "mv \"$PIPSCAST_TEST_DIR/handler-env.tmp\" \"$PIPSCAST_TEST_DIR/handler-env\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // Prepending puts this directory ahead of any system handler of the same name.
    qputenv("PATH", FDirectory.path().toLocal8Bit() + ':' + qgetenv("PATH"));
    qputenv("PIPSCAST_TEST_DIR", FDirectory.path().toLocal8Bit());
    qputenv("PIPSCAST_TEST_CHANGED", "as started");
    qputenv("PIPSCAST_TEST_REMOVED", "there at the start");
    qunsetenv("PIPSCAST_TEST_ADDED");
    TStartingEnvironment::Record();

    // What the program does to its own environment once running.
    qputenv("PIPSCAST_TEST_CHANGED", "changed by the program");
    qunsetenv("PIPSCAST_TEST_REMOVED");
    qputenv("PIPSCAST_TEST_ADDED", "set by the program");
    // With PATH pointing nowhere, a program found by name can only be found through the recorded
    // PATH.
    qputenv("PATH", "/nonexistent");
}

void TestStartingEnvironment::recordKeepsTheStart()
{
    // The current environment now differs from the start, so matching start values show the first
    // record was kept.
    TStartingEnvironment::Record(); // a second record keeps the first
    const QProcessEnvironment start = TStartingEnvironment::Get();
    QCOMPARE(start.value(QStringLiteral("PIPSCAST_TEST_CHANGED")), "as started");
    QCOMPARE(start.value(QStringLiteral("PIPSCAST_TEST_REMOVED")), "there at the start");
    QVERIFY(!start.contains(QStringLiteral("PIPSCAST_TEST_ADDED")));
}

void TestStartingEnvironment::startedProgramsSeeTheStart_data()
{
    QTest::addColumn<QString>("program");
    // This row depends on the lookup using the starting PATH; the next one needs no lookup.
    QTest::newRow("found on the starting PATH") << "sh";
    QTest::newRow("named by its path") << "/bin/sh";
}

void TestStartingEnvironment::startedProgramsSeeTheStart()
{
    QFETCH(QString, program);
    const QString dump = FDirectory.filePath(QStringLiteral("env-") + QTest::currentDataTag());
    qint64 pid = 0;
    // With -c, the word after the script becomes $0 and the dump path becomes $1.
    QVERIFY(TStartingEnvironment::StartDetached(program,
        { QStringLiteral("-c"), QStringLiteral("env -0 > \"$1.tmp\"; mv \"$1.tmp\" \"$1\""),
            QStringLiteral("sh"), dump },
        FDirectory.path(), &pid));
    QVERIFY(pid > 0);

    const QMap<QByteArray, QByteArray> seen = EnvironmentIn(WrittenFile(dump));
    QCOMPARE(seen.value("PIPSCAST_TEST_CHANGED"), "as started");
    QCOMPARE(seen.value("PIPSCAST_TEST_REMOVED"), "there at the start");
    QVERIFY(!seen.contains("PIPSCAST_TEST_ADDED"));
    QVERIFY(seen.value("PATH").startsWith(FDirectory.path().toLocal8Bit() + ':'));
}

void TestStartingEnvironment::addressGoesToTheDesktopsHandler()
{
    const QUrl address(QStringLiteral("https://www.pipscast.example/a path?q=1"));
    QVERIFY(TStartingEnvironment::OpenUrl(address));
    // The handler gets the address in its encoded form, so the space arrives as %20, one argument
    // per line.
    QCOMPARE(WrittenFile(FDirectory.filePath(QStringLiteral("handler-args"))),
        "https://www.pipscast.example/a%20path?q=1\n");
    const QMap<QByteArray, QByteArray> seen
        = EnvironmentIn(WrittenFile(FDirectory.filePath(QStringLiteral("handler-env"))));
    QCOMPARE(seen.value("PIPSCAST_TEST_CHANGED"), "as started");
    QVERIFY(!seen.contains("PIPSCAST_TEST_ADDED"));
}

void TestStartingEnvironment::missingProgramIsNoStart()
{
    // Neither the name nor PATH, which is now /nonexistent, can resolve the program, so it must
    // report failure.
    QVERIFY(!TStartingEnvironment::StartDetached(QStringLiteral("pipscast-no-such-program")));
}

QByteArray TestStartingEnvironment::WrittenFile(const QString &path)
{
    QFile file(path);
    // However slowly the started program runs; only a fault lets the whole
    // minute pass.
    if (!QTest::qWaitFor([&file] { return file.exists(); }, 60000))
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QMap<QByteArray, QByteArray> TestStartingEnvironment::EnvironmentIn(const QByteArray &dump)
{
    QMap<QByteArray, QByteArray> environment;
    // env -0 ends each entry with a NUL, so the last piece is empty; it has no '=' and is skipped.
    for (const QByteArray &entry : dump.split('\0')) {
        const int equals = entry.indexOf('=');
        // Only the first '=' splits, so "A=b=c" gives name A and value "b=c"; an entry starting
        // with '=' has no name and is dropped.
        if (equals > 0)
            environment.insert(entry.left(equals), entry.mid(equals + 1));
    }
    return environment;
}

QTEST_GUILESS_MAIN(TestStartingEnvironment)
#include "tst_startingenvironment.moc"
