#include "ErrorReport.h"
#include "MediaPlayer.h"
#include "SoundThread.h"
#include "TestWaitClock.h"

#include <QStringList>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A sound server that can be stopped and woken, as a stopped process is:
// while stopped, every call into the service waits. The log outlives the
// service, which a stalled thread may keep after the player has gone.
struct TServer
{
    std::mutex Lock;
    std::condition_variable Woken;
    bool Stopped = false;
    QStringList Calls;
    QStringList OpenedFiles;
    std::set<std::thread::id> Threads;
    int OpenResult = 0;
    // Calls that found the server stopped and wait for it.
    int Held = 0;

    void Stop()
    {
        const std::lock_guard<std::mutex> guard(Lock);
        Stopped = true;
    }
    void Wake()
    {
        const std::lock_guard<std::mutex> guard(Lock);
        Stopped = false;
        Woken.notify_all();
    }
    // Waits while stopped, then notes the call and the thread it came on.
    void Answer(const QString &call)
    {
        std::unique_lock<std::mutex> guard(Lock);
        if (Stopped) {
            ++Held;
            Woken.notify_all();
        }
        Woken.wait(guard, [this] { return !Stopped; });
        Calls << call;
        Threads.insert(std::this_thread::get_id());
    }
    // Waits until a call is held by the stopped server.
    void AwaitHeld()
    {
        std::unique_lock<std::mutex> guard(Lock);
        Woken.wait(guard, [this] { return Held > 0; });
    }
    QStringList CallsSoFar()
    {
        const std::lock_guard<std::mutex> guard(Lock);
        return Calls;
    }
    QStringList TakeCalls()
    {
        const std::lock_guard<std::mutex> guard(Lock);
        return std::exchange(Calls, {});
    }
};

class TStallingSoundService : public TSoundService
{
public:
    explicit TStallingSoundService(std::shared_ptr<TServer> server)
        : FServer(std::move(server))
    {
    }
    ~TStallingSoundService() override { FServer->Answer(QStringLiteral("Destroyed")); }

    int Open(const QString &fileName) override
    {
        FServer->Answer(QStringLiteral("Open"));
        const std::lock_guard<std::mutex> guard(FServer->Lock);
        FServer->OpenedFiles << fileName;
        return FServer->OpenResult;
    }
    std::uint64_t Position() override
    {
        FServer->Answer(QStringLiteral("Position"));
        return 0;
    }
    std::uint64_t Length() override
    {
        FServer->Answer(QStringLiteral("Length"));
        return 9;
    }
    int SeekToStart() override
    {
        FServer->Answer(QStringLiteral("SeekToStart"));
        return 0;
    }
    int Play() override
    {
        FServer->Answer(QStringLiteral("Play"));
        return 0;
    }
    int Close() override
    {
        FServer->Answer(QStringLiteral("Close"));
        return 0;
    }
    QString Describe(int code) override
    {
        FServer->Answer(QStringLiteral("Describe"));
        return code == 263 ? QStringLiteral("The specified device is not open") : QString();
    }

private:
    std::shared_ptr<TServer> FServer;
};

const QString RollSound = QStringLiteral("/opt/pipscast/diceroll.wav");
const QStringList OnePlay { "Position", "Length", "Play" };

QString FailureText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const ESoundError &e) {
        return e.Message();
    }
    return QStringLiteral("<no failure>");
}

using TWaits = TTestWaitClock::TWaits;

struct TFixture
{
    std::shared_ptr<TServer> Server = std::make_shared<TServer>();
    // Stands still unless a test moves it: the player's bounds never run
    // out on their own, however slow the machine.
    std::shared_ptr<TTestWaitClock> Clock = std::make_shared<TTestWaitClock>();
    std::unique_ptr<TMediaPlayer> Player
        = std::make_unique<TMediaPlayer>(std::make_unique<TStallingSoundService>(Server), Clock);

    TFixture() { Player->FileName = RollSound; }
    ~TFixture()
    {
        // A thread left behind by a stalled player finishes once woken.
        Server->Wake();
    }
    // Everything asked of the service so far is done, however long it takes.
    bool Settle() { return Player->Settle(Clock->Now() + 10s); }
    // Runs action while the stopped server outlasts every bound; the bounds
    // it asked for.
    TWaits PastEveryBound(const std::function<void()> &action)
    {
        Clock->TakeWaits();
        Clock->SetRunOut(true);
        action();
        Clock->SetRunOut(false);
        return Clock->TakeWaits();
    }
};

} // namespace

class TestSoundThread : public QObject
{
    Q_OBJECT

private slots:
    void requestsRunInOrderOnOneThread();
    void openTakesTheEarlyResult_data();
    void openTakesTheEarlyResult();
    void anotherFileIsOpenedInstead();
    void soundNeverTakenIsClosed();
    void stalledOpeningCountsAsFailed();
    void playOnlyPostsItsRequest();
    void answerWithinTheBoundIsTaken();
    void requestsLateForTheThreadAreDropped_data();
    void requestsLateForTheThreadAreDropped();
    void closeWaitsOnlyASecond();
    void destructionWaitsOnlyASecond();
};

void TestSoundThread::requestsRunInOrderOnOneThread()
{
    auto server = std::make_shared<TServer>();
    auto clock = std::make_shared<TTestWaitClock>();
    QStringList order;
    {
        TSoundThread thread(std::make_unique<TStallingSoundService>(server), clock);
        // Posted while the server is stopped, so that they queue up.
        server->Stop();
        for (int i = 0; i < 5; ++i)
            thread.Post([&order, i](TSoundService &service) {
                service.Play();
                order << QString::number(i);
            });
        server->Wake();
        QVERIFY(thread.WaitFor(5, clock->Now() + 10s));
    }
    QCOMPARE(order, QStringList({ "0", "1", "2", "3", "4" }));
    QCOMPARE(server->Threads.size(), std::size_t(1));
    QVERIFY(server->Threads.count(std::this_thread::get_id()) == 0);
    // The service goes on its own thread, after what was asked of it.
    QCOMPARE(server->Calls.last(), QStringLiteral("Destroyed"));
}

void TestSoundThread::openTakesTheEarlyResult_data()
{
    QTest::addColumn<int>("openResult");
    QTest::addColumn<QString>("failure");

    QTest::newRow("opened") << 0 << "<no failure>";
    QTest::newRow("refused with a description") << 263 << "The specified device is not open";
    QTest::newRow("refused without one") << 5 << "Unknown error code";
}

void TestSoundThread::openTakesTheEarlyResult()
{
    QFETCH(int, openResult);
    QFETCH(QString, failure);

    TFixture f;
    f.Server->OpenResult = openResult;
    f.Player->OpenAhead(RollSound);
    QCOMPARE(FailureText([&] { f.Player->Open(); }), failure);
    QCOMPARE(f.Player->IsOpen(), openResult == 0);
    // Opened once, ahead, and never again.
    QCOMPARE(f.Server->OpenedFiles, QStringList { RollSound });
}

void TestSoundThread::anotherFileIsOpenedInstead()
{
    TFixture f;
    f.Player->OpenAhead(QStringLiteral("/elsewhere/diceroll.wav"));
    f.Player->Open();
    QVERIFY(f.Player->IsOpen());
    QCOMPARE(f.Server->OpenedFiles, QStringList({ "/elsewhere/diceroll.wav", RollSound }));
    QCOMPARE(f.Server->TakeCalls(), QStringList({ "Open", "Close", "Open" }));
}

void TestSoundThread::soundNeverTakenIsClosed()
{
    TFixture f;
    f.Player->OpenAhead(RollSound);
    f.Player.reset();
    QCOMPARE(f.Server->TakeCalls(), QStringList({ "Open", "Close", "Destroyed" }));
}

void TestSoundThread::stalledOpeningCountsAsFailed()
{
    TFixture f;
    f.Server->Stop();
    f.Player->OpenAhead(RollSound);
    // Other start-up work overlaps the opening: the bound is counted from
    // when the opening began, not from Open.
    f.Clock->Advance(500ms);
    QString text;
    const TWaits waits = f.PastEveryBound([&] { text = FailureText([&] { f.Player->Open(); }); });
    QCOMPARE(waits, TWaits { TMediaPlayer::OpeningWait - 500ms });
    // Given up while the server was still stopped.
    QCOMPARE(f.Server->CallsSoFar(), QStringList());
    QCOMPARE(text, QStringLiteral("The sound server does not answer"));
    QCOMPARE(ErrorReportText(text), QStringLiteral("The sound server does not answer."));
    QVERIFY(!f.Player->IsOpen());

    // The server wakes and the opening succeeds after all: the program has
    // gone on without the sound, so the sound is closed again, and every
    // roll is reported as after any failed opening, never tried again.
    f.Server->Wake();
    QVERIFY(f.Settle());
    QCOMPARE(f.Server->TakeCalls(), QStringList({ "Open", "Close" }));
    for (int i = 0; i < 2; ++i)
        QCOMPARE(FailureText([&] { f.Player->Play(); }), QStringLiteral("No MCI device open"));
    QVERIFY(f.Settle());
    QCOMPARE(f.Server->TakeCalls(), QStringList());
}

void TestSoundThread::answerWithinTheBoundIsTaken()
{
    // The server answers while Open waits and before its bound has run
    // out: Open takes the answer rather than giving up.
    TFixture f;
    f.Server->Stop();
    f.Player->OpenAhead(RollSound);
    f.Server->AwaitHeld();
    std::thread waker([&f] {
        f.Clock->Advance(TMediaPlayer::OpeningWait - 1ms);
        f.Server->Wake();
    });
    QCOMPARE(FailureText([&] { f.Player->Open(); }), QStringLiteral("<no failure>"));
    waker.join();
    QVERIFY(f.Player->IsOpen());
    QCOMPARE(f.Server->TakeCalls(), QStringList { "Open" });
}

void TestSoundThread::playOnlyPostsItsRequest()
{
    TFixture f;
    f.Player->Open();
    f.Server->TakeCalls();
    f.Server->Stop();
    // No play waits for anything: each returns while the server is stopped.
    const TWaits waits = f.PastEveryBound([&] {
        for (int i = 0; i < 3; ++i)
            f.Player->Play();
    });
    QCOMPARE(waits, TWaits());
    QCOMPARE(f.Server->CallsSoFar(), QStringList());
    f.Server->Wake();
    QVERIFY(f.Settle());
    // Woken before the requests' second was out: nothing is dropped.
    QCOMPARE(f.Server->TakeCalls(), OnePlay + OnePlay + OnePlay);
}

void TestSoundThread::requestsLateForTheThreadAreDropped_data()
{
    QTest::addColumn<int>("stoppedMs");
    QTest::addColumn<QStringList>("played");

    const int second = int(TMediaPlayer::PlayWait.count());
    QTest::newRow("woken within the second") << second - 1 << OnePlay + OnePlay + OnePlay + OnePlay;
    QTest::newRow("woken after it") << second + 1 << OnePlay;
}

void TestSoundThread::requestsLateForTheThreadAreDropped()
{
    QFETCH(int, stoppedMs);
    QFETCH(QStringList, played);

    TFixture f;
    f.Player->Open();
    f.Server->TakeCalls();
    // The first request holds the thread in the stopped server; the others
    // wait for the thread, and once their second is out they are dropped,
    // so that no backlog plays when the server wakes.
    f.Server->Stop();
    f.Player->Play();
    f.Server->AwaitHeld();
    for (int i = 0; i < 3; ++i)
        f.Player->Play();
    f.Clock->Advance(std::chrono::milliseconds(stoppedMs));
    f.Server->Wake();
    QVERIFY(f.Settle());
    QCOMPARE(f.Server->TakeCalls(), played);

    // The next roll plays again.
    f.Player->Play();
    QVERIFY(f.Settle());
    QCOMPARE(f.Server->TakeCalls(), OnePlay);
}

void TestSoundThread::closeWaitsOnlyASecond()
{
    TFixture f;
    f.Player->Open();
    f.Server->TakeCalls();
    f.Server->Stop();
    QCOMPARE(f.PastEveryBound([&] { f.Player->Close(); }), TWaits { TMediaPlayer::CloseWait });
    // Not answered: as a refused close, the player stays open.
    QVERIFY(f.Player->IsOpen());

    // The end of the program does not wait for the stalled server again.
    QCOMPARE(f.PastEveryBound([&] { f.Player.reset(); }), TWaits { 0ms });
    QCOMPARE(f.Server->CallsSoFar(), QStringList());
    // Woken later, the thread left behind closes the sound and ends.
    f.Server->Wake();
    QTRY_COMPARE_WITH_TIMEOUT(
        f.Server->CallsSoFar(), QStringList({ "Close", "Close", "Destroyed" }), 60000);
}

void TestSoundThread::destructionWaitsOnlyASecond()
{
    TFixture f;
    f.Player->Open();
    f.Server->TakeCalls();
    f.Server->Stop();
    QCOMPARE(f.PastEveryBound([&] { f.Player.reset(); }), TWaits { TMediaPlayer::CloseWait });
    // Given up while the server was still stopped.
    QCOMPARE(f.Server->CallsSoFar(), QStringList());
    f.Server->Wake();
    QTRY_COMPARE_WITH_TIMEOUT(f.Server->CallsSoFar(), QStringList({ "Close", "Destroyed" }), 60000);
}

QTEST_GUILESS_MAIN(TestSoundThread)
#include "tst_soundthread.moc"
