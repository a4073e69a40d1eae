#include "DesktopSound.h"
#include "MediaPlayer.h"
#include "TestWaitClock.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/types.h>

// The roll sound on a real sound server of the test's own, which the test
// stops and wakes as SIGSTOP and SIGCONT would stop any: whatever the
// server does, the caller waits no longer than the player's bounds. The
// server stays stopped until the test wakes it, so a caller that comes back
// meanwhile did not wait for it; the bounds it asked for are read off a
// clock of the test's own, which stands still unless told to run out.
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
    std::unique_ptr<TMediaPlayer> OpenedPlayer(std::unique_ptr<TSoundService> service = nullptr);
    // Runs action on a stopped server that outlasts every bound; the bounds
    // action asked for.
    TTestWaitClock::TWaits PastEveryBound(const std::function<void()> &action);

    std::shared_ptr<TTestWaitClock> FClock;
    QTemporaryDir FDir;
    QProcess FServer;
    QString FSound;
};

namespace {

using TWaits = TTestWaitClock::TWaits;

// The desktop's sound service, with a count of the play requests that reach
// it; the next one can be held before it does, so that it holds the thread.
class TCountingSound : public TSoundService
{
public:
    explicit TCountingSound(std::unique_ptr<TSoundService> service)
        : FService(std::move(service))
    {
    }

    int Open(const QString &fileName) override { return FService->Open(fileName); }
    std::uint64_t Position() override { return FService->Position(); }
    std::uint64_t Length() override { return FService->Length(); }
    int SeekToStart() override { return FService->SeekToStart(); }
    int Close() override { return FService->Close(); }
    QString Describe(int code) override { return FService->Describe(code); }
    int Play() override
    {
        {
            std::unique_lock<std::mutex> guard(Counts->Lock);
            ++Counts->Plays;
            Counts->Changed.notify_all();
            Counts->Changed.wait(guard, [this] { return !Counts->Holding; });
        }
        return FService->Play();
    }

    struct TCounts
    {
        std::mutex Lock;
        std::condition_variable Changed;
        int Plays = 0;
        bool Holding = false;

        void Hold()
        {
            const std::lock_guard<std::mutex> guard(Lock);
            Holding = true;
        }
        void Release()
        {
            const std::lock_guard<std::mutex> guard(Lock);
            Holding = false;
            Changed.notify_all();
        }
        void AwaitPlays(int plays)
        {
            std::unique_lock<std::mutex> guard(Lock);
            Changed.wait(guard, [this, plays] { return Plays >= plays; });
        }
        int PlaysSoFar()
        {
            const std::lock_guard<std::mutex> guard(Lock);
            return Plays;
        }
    };
    const std::shared_ptr<TCounts> Counts = std::make_shared<TCounts>();

private:
    std::unique_ptr<TSoundService> FService;
};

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
        60000));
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
    FClock = std::make_shared<TTestWaitClock>();
}

TTestWaitClock::TWaits TestSoundStall::PastEveryBound(const std::function<void()> &action)
{
    FClock->TakeWaits();
    FClock->SetRunOut(true);
    action();
    FClock->SetRunOut(false);
    return FClock->TakeWaits();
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
    if (!pactl.waitForFinished(60000))
        return -1;
    return int(pactl.readAllStandardOutput().count('\n'));
}

std::unique_ptr<TMediaPlayer> TestSoundStall::OpenedPlayer(std::unique_ptr<TSoundService> service)
{
    auto player = std::make_unique<TMediaPlayer>(
        service ? std::move(service) : MakeDesktopSoundService(), FClock);
    player->FileName = FSound;
    player->Open();
    return player;
}

void TestSoundStall::openingOnAStoppedServerFailsInTime()
{
    Pause(true);
    TMediaPlayer player(MakeDesktopSoundService(), FClock);
    player.FileName = FSound;
    QString failure;
    const TWaits waits = PastEveryBound([&] {
        try {
            player.Open();
        } catch (const ESoundError &error) {
            failure = error.Message();
        }
    });
    // Given up on the stopped server after the opening's bound.
    QCOMPARE(waits, TWaits { TMediaPlayer::OpeningWait });
    QCOMPARE(failure, QStringLiteral("The sound server does not answer"));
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
    // Rolls wait for nothing; Close and the end wait within their bounds,
    // the end not at all once Close found the server stalled. All come back
    // while the server is stopped.
    QCOMPARE(PastEveryBound([&] {
        for (int i = 0; i < 5; ++i)
            player->Play();
    }),
        TWaits());
    QCOMPARE(PastEveryBound([&] { player->Close(); }), TWaits { TMediaPlayer::CloseWait });
    QVERIFY(player->IsOpen());
    QCOMPARE(PastEveryBound([&] { player.reset(); }), TWaits { std::chrono::milliseconds(0) });
}

void TestSoundStall::noBacklogPlaysWhenTheServerWakes()
{
    auto sound = std::make_unique<TCountingSound>(MakeDesktopSoundService());
    const std::shared_ptr<TCountingSound::TCounts> counts = sound->Counts;
    std::unique_ptr<TMediaPlayer> player = OpenedPlayer(std::move(sound));
    QVERIFY(player->IsOpen());
    QTRY_COMPARE_WITH_TIMEOUT(Playing(), 0, 60000);
    Pause(true);
    // The first roll's request holds the thread; those behind it wait for
    // the thread longer than a second and are dropped.
    counts->Hold();
    player->Play();
    counts->AwaitPlays(1);
    for (int i = 0; i < 9; ++i)
        player->Play();
    FClock->Advance(TMediaPlayer::PlayWait + std::chrono::milliseconds(1));
    counts->Release();
    Pause(false);
    QVERIFY(player->Settle(FClock->Now() + std::chrono::seconds(40)));
    QCOMPARE(counts->PlaysSoFar(), 1);
    // Whatever reached the server ends, and nothing follows it.
    QTRY_COMPARE_WITH_TIMEOUT(Playing(), 0, 60000);
}

QTEST_GUILESS_MAIN(TestSoundStall)
#include "tst_soundstall.moc"
