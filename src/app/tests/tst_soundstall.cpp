#include "DesktopSound.h"
#include "MediaPlayer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

// The roll sound on a real sound server of the test's own, which the test
// stops and wakes as SIGSTOP and SIGCONT would stop any: whatever the
// server does, the caller waits no longer than the player's bounds.
class TestSoundStall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void openingOnAStoppedServerFailsInTime();
    void rollsAndCloseDoNotWaitForAStoppedServer();
    void noBacklogPlaysWhenTheServerWakes();

private:
    void Pause(bool paused);
    // Sink inputs playing on the server right now.
    int Playing();
    std::unique_ptr<TMediaPlayer> OpenedPlayer();

    QTemporaryDir FDir;
    QProcess FServer;
    QString FSound;
};

namespace {

// Generous against a loaded machine, yet far below the half minute that the
// sound library gives a stalled server.
constexpr qint64 SlackMs = 700;

qint64 Timed(const std::function<void()> &action)
{
    QElapsedTimer clock;
    clock.start();
    action();
    return clock.elapsed();
}

} // namespace

void TestSoundStall::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
        QSKIP("pulseaudio is not installed");
    QVERIFY(FDir.isValid());
    FSound = QStringLiteral(PIPSCAST_ROLL_SOUND);
    const QString runtime = FDir.filePath(QStringLiteral("pulse"));
    QVERIFY(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = runtime + QStringLiteral("/native");
    qputenv("PULSE_RUNTIME_PATH", runtime.toLocal8Bit());
    qputenv("PULSE_SERVER", "unix:" + socket.toLocal8Bit());
    // Nothing here may start a server of its own.
    qputenv("PULSE_CLIENTCONFIG", FDir.filePath(QStringLiteral("client.conf")).toLocal8Bit());
    QFile config(FDir.filePath(QStringLiteral("client.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("autospawn = no\n");
    config.close();

    FServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FServer.start(QStringLiteral("pulseaudio"),
        { QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
            QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
            QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
            QStringLiteral("--log-level=error"), QStringLiteral("-L"),
            QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
            QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=stall_null"),
            QStringLiteral("-L"), QStringLiteral("module-always-sink") });
    QVERIFY(FServer.waitForStarted());
    QVERIFY(QTest::qWaitFor(
        [] { return QProcess::execute(QStringLiteral("pactl"), { QStringLiteral("info") }) == 0; },
        15000));
}

void TestSoundStall::cleanupTestCase()
{
    if (FServer.state() == QProcess::NotRunning)
        return;
    Pause(false);
    FServer.terminate();
    if (!FServer.waitForFinished(5000))
        FServer.kill();
    FServer.waitForFinished();
}

void TestSoundStall::init()
{
    Pause(false);
}

void TestSoundStall::Pause(bool paused)
{
    if (FServer.state() != QProcess::NotRunning)
        ::kill(pid_t(FServer.processId()), paused ? SIGSTOP : SIGCONT);
}

int TestSoundStall::Playing()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
        { QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs") });
    if (!pactl.waitForFinished(10000))
        return -1;
    return int(pactl.readAllStandardOutput().count('\n'));
}

std::unique_ptr<TMediaPlayer> TestSoundStall::OpenedPlayer()
{
    auto player = std::make_unique<TMediaPlayer>(MakeDesktopSoundService());
    player->FileName = FSound;
    player->Open();
    return player;
}

void TestSoundStall::openingOnAStoppedServerFailsInTime()
{
    Pause(true);
    TMediaPlayer player(MakeDesktopSoundService());
    player.FileName = FSound;
    QString failure;
    const qint64 waited = Timed([&] {
        try {
            player.Open();
        } catch (const ESoundError &error) {
            failure = error.Message();
        }
    });
    QCOMPARE(failure, QStringLiteral("The sound server does not answer"));
    QVERIFY2(
        waited < TMediaPlayer::OpeningWait.count() + SlackMs, qPrintable(QString::number(waited)));
    QVERIFY(!player.IsOpen());
    // As after any failed opening; the server wakes and nothing changes.
    Pause(false);
    for (int i = 0; i < 2; ++i) {
        QString again;
        try {
            player.Play();
        } catch (const ESoundError &error) {
            again = error.Message();
        }
        QCOMPARE(again, QStringLiteral("No MCI device open"));
    }
}

void TestSoundStall::rollsAndCloseDoNotWaitForAStoppedServer()
{
    std::unique_ptr<TMediaPlayer> player = OpenedPlayer();
    QVERIFY(player->IsOpen());
    Pause(true);
    QVERIFY2(Timed([&] {
        for (int i = 0; i < 5; ++i)
            player->Play();
    }) < SlackMs,
        "a roll waited for the stopped server");
    const qint64 closing = Timed([&] { player->Close(); });
    QVERIFY2(
        closing < TMediaPlayer::CloseWait.count() + SlackMs, qPrintable(QString::number(closing)));
    const qint64 ending = Timed([&] { player.reset(); });
    QVERIFY2(ending < SlackMs, qPrintable(QString::number(ending)));
}

void TestSoundStall::noBacklogPlaysWhenTheServerWakes()
{
    std::unique_ptr<TMediaPlayer> player = OpenedPlayer();
    QVERIFY(player->IsOpen());
    QTRY_COMPARE(Playing(), 0);
    Pause(true);
    // The first roll's request may reach the server; those behind it wait
    // for the thread longer than a second and are dropped.
    for (int i = 0; i < 10; ++i) {
        player->Play();
        QTest::qWait(100);
    }
    QTest::qWait(int(TMediaPlayer::PlayWait.count()) + 200);
    Pause(false);
    QVERIFY(player->Settle(std::chrono::steady_clock::now() + std::chrono::seconds(40)));
    // Once whatever reached the server has ended, nothing more follows.
    QTRY_COMPARE_WITH_TIMEOUT(Playing(), 0, 10000);
    QTest::qWait(1500);
    QCOMPARE(Playing(), 0);
}

QTEST_GUILESS_MAIN(TestSoundStall)
#include "tst_soundstall.moc"
