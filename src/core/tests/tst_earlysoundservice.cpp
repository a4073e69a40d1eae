/*
 * Tests a sound service wrapper that starts opening one file on another thread as soon as it is
 * built, and hands that result to the first Open of the same file. A slow fake service writes its
 * calls, the names of the files it opened and the thread of its last opening into a log kept
 * outside the wrapper. The tests cover taking the early result, its failure reaching the media
 * player, opening another file instead, later calls passing straight through, and closing an early
 * sound that nobody took.
 */
#include "EarlySoundService.h"
#include "ErrorReport.h"
#include "MediaPlayer.h"

#include <QStringList>
#include <QTest>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

// What the service was asked and on which thread, kept outside it so that
// the calls made while it is destroyed can be checked too.
struct TServiceLog
{
    // Guards the lists and OpenedOn, since the early opening writes them from the wrapper's own
    // thread.
    std::mutex Lock;
    QStringList Calls;
    QStringList OpenedFiles;
    // The tests compare this with their own thread to tell the early opening from one the caller
    // made.
    std::thread::id OpenedOn;

    void Add(const QString &call)
    {
        const std::lock_guard<std::mutex> guard(Lock);
        Calls << call;
    }
};

// Opens slowly, so that a caller that did not wait would see no result yet,
// and answers every open with OpenResult.
class TSlowSoundService : public TSoundService
{
public:
    TSlowSoundService(TServiceLog *log, int openResult)
        : FLog(log)
        , FOpenResult(openResult)
    {
    }

    int Open(const QString &fileName) override
    {
        // The 30 ms delay means a wrapper that returned without waiting would reach the log checks
        // before "Open" was recorded.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        FLog->Add(QStringLiteral("Open"));
        {
            // Taken only after Add has released it, because std::mutex is not recursive and a
            // nested lock would deadlock.
            const std::lock_guard<std::mutex> guard(FLog->Lock);
            FLog->OpenedFiles << fileName;
            FLog->OpenedOn = std::this_thread::get_id();
        }
        return FOpenResult;
    }
    std::uint64_t Position() override
    {
        FLog->Add(QStringLiteral("Position"));
        return 7;
    }
    std::uint64_t Length() override
    {
        FLog->Add(QStringLiteral("Length"));
        return 9;
    }
    int SeekToStart() override
    {
        FLog->Add(QStringLiteral("SeekToStart"));
        return 0;
    }
    int Play() override
    {
        FLog->Add(QStringLiteral("Play"));
        return 0;
    }
    int Close() override
    {
        FLog->Add(QStringLiteral("Close"));
        return 0;
    }
    QString Describe(int code) override
    {
        // Only code 263 has words here, and the player test expects exactly this text.
        return code == 263 ? QStringLiteral("The specified device is not open") : QString();
    }

private:
    TServiceLog *FLog;
    int FOpenResult;
};

const QString RollSound = QStringLiteral("/opt/pipscast/diceroll.wav");

} // namespace

class TestEarlySoundService : public QObject
{
    Q_OBJECT

private slots:
    void openTakesTheEarlyResult_data();
    void openTakesTheEarlyResult();
    void failureReachesThePlayerAtItsOpen();
    void anotherFileIsOpenedInstead_data();
    void anotherFileIsOpenedInstead();
    void laterCallsPassStraightThrough();
    void soundNeverTakenIsClosed_data();
    void soundNeverTakenIsClosed();
};

void TestEarlySoundService::openTakesTheEarlyResult_data()
{
    QTest::addColumn<int>("result");
    QTest::newRow("opened") << 0;
    QTest::newRow("refused") << 263;
}

void TestEarlySoundService::openTakesTheEarlyResult()
{
    QFETCH(int, result);
    TServiceLog log;
    {
        // Building the wrapper starts opening RollSound at once.
        TEarlySoundService sound(std::make_unique<TSlowSoundService>(&log, result), RollSound);
        // The same file name, so Open waits for the early opening and returns its result, 0 or 263
        // depending on the row.
        QCOMPARE(sound.Open(RollSound), result);
        // Opened once, before Open returned, and not on the caller's thread.
        QCOMPARE(log.Calls, QStringList { "Open" });
        QCOMPARE(log.OpenedFiles, QStringList { RollSound });
        QVERIFY(log.OpenedOn != std::this_thread::get_id());
    }
    // Taken by the caller: closing it is the caller's business from then on.
    QCOMPARE(log.Calls, QStringList { "Open" });
}

void TestEarlySoundService::failureReachesThePlayerAtItsOpen()
{
    TServiceLog log;
    // The player owns the wrapper, and the wrapper owns the fake.
    TMediaPlayer player(std::make_unique<TEarlySoundService>(
        std::make_unique<TSlowSoundService>(&log, 263), RollSound));
    player.FileName = RollSound;
    // The failure comes out of the player's own opening, with its words.
    QString message;
    try {
        // The early result, 263, turns into an ESoundError carrying the fake's Describe(263) text.
        player.Open();
    } catch (const ESoundError &error) {
        message = error.Message();
    }
    QCOMPARE(message, "The specified device is not open");
    // No retry: the single early opening is the only one.
    QCOMPARE(log.Calls, QStringList { "Open" });
    // After the failed opening, the player does not count itself as open.
    QVERIFY(!player.IsOpen());
}

void TestEarlySoundService::anotherFileIsOpenedInstead_data()
{
    QTest::addColumn<int>("earlyResult");
    QTest::addColumn<QStringList>("calls");
    // An early sound that opened is closed before the other file is opened; a refused one leaves
    // nothing to close.
    QTest::newRow("early one opened") << 0 << QStringList { "Open", "Close", "Open" };
    QTest::newRow("early one refused") << 263 << QStringList { "Open", "Open" };
}

void TestEarlySoundService::anotherFileIsOpenedInstead()
{
    QFETCH(int, earlyResult);
    QFETCH(QStringList, calls);
    TServiceLog log;
    TEarlySoundService sound(std::make_unique<TSlowSoundService>(&log, earlyResult), RollSound);
    const QString other = QStringLiteral("/elsewhere/diceroll.wav");
    // The fake gives the same result for every opening, so the expected value is the early result
    // again.
    QCOMPARE(sound.Open(other), earlyResult);
    QCOMPARE(log.Calls, calls);
    QCOMPARE(log.OpenedFiles.last(), other);
    // The other file is opened on the caller's thread, not on the early one.
    QCOMPARE(log.OpenedOn, std::this_thread::get_id());
}

void TestEarlySoundService::laterCallsPassStraightThrough()
{
    TServiceLog log;
    TEarlySoundService sound(std::make_unique<TSlowSoundService>(&log, 0), RollSound);
    QCOMPARE(sound.Open(RollSound), 0);
    QCOMPARE(sound.Position(), 7u);
    QCOMPARE(sound.Length(), 9u);
    QCOMPARE(sound.SeekToStart(), 0);
    QCOMPARE(sound.Play(), 0);
    QCOMPARE(sound.Close(), 0);
    QCOMPARE(sound.Describe(263), "The specified device is not open");
    // A second opening is a real one.
    QCOMPARE(sound.Open(RollSound), 0);
    QCOMPARE(log.Calls,
        (QStringList { "Open", "Position", "Length", "SeekToStart", "Play", "Close", "Open" }));
    // The second opening ran here, so it overwrote the thread recorded by the early one.
    QCOMPARE(log.OpenedOn, std::this_thread::get_id());
}

void TestEarlySoundService::soundNeverTakenIsClosed_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("calls");
    // Close is expected only when the early opening succeeded.
    QTest::newRow("opened") << 0 << QStringList { "Open", "Close" };
    QTest::newRow("refused") << 263 << QStringList { "Open" };
}

void TestEarlySoundService::soundNeverTakenIsClosed()
{
    QFETCH(int, result);
    QFETCH(QStringList, calls);
    TServiceLog log;
    {
        // Destroyed while the opening may still run: it is waited for.
        TEarlySoundService sound(std::make_unique<TSlowSoundService>(&log, result), RollSound);
    }
    // The destructor has waited, so the log is complete even though the opening took 30 ms.
    QCOMPARE(log.Calls, calls);
}

QTEST_APPLESS_MAIN(TestEarlySoundService)
#include "tst_earlysoundservice.moc"
