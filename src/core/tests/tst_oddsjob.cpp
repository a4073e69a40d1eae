/*
 * Tests TOddsJob, which runs a work function on another thread and hands its result to a callback
 * on the application's thread, as long as the receiver still exists. The static HoldAll, Held and
 * ReleaseAll hooks park each started thread before it runs the work, so a test can cancel the job,
 * destroy it or drop the receiver at a known point; Held counts the parked threads. The work gets
 * a TOddsControl through which it reports progress and polls for cancellation.
 */
#include "OddsJob.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

class TestOddsJob : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void resultComesBackOnTheAskingThread();
    void cancelledWorkHandsNothingBack();
    void destroyingTheJobDoesNotWaitForTheWork();
    void aGoneReceiverGetsNothing();
    void progressIsReported();
};

void TestOddsJob::cleanup()
{
    // Releases the hold after every test, so a test that fails while holding does not leave later
    // tests parked.
    TOddsJob::ReleaseAll();
}

void TestOddsJob::resultComesBackOnTheAskingThread()
{
    QObject receiver;
    TOddsJob job;
    std::thread::id workedOn;
    std::optional<int> result;
    job.Start<int>(
        [&workedOn](TOddsControl &) {
            workedOn = std::this_thread::get_id();
            return 42;
        },
        &receiver,
        [&result](int value) {
            // The callback must run on the application's thread, not on the worker's.
            QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
            result = value;
        });
    QVERIFY(job.Running());
    // QTRY_COMPARE spins the event loop, which is what lets the queued result reach the callback.
    QTRY_COMPARE(result, std::optional<int>(42));
    QVERIFY(workedOn != std::this_thread::get_id());
    QVERIFY(!job.Running());
}

void TestOddsJob::cancelledWorkHandsNothingBack()
{
    TOddsJob::HoldAll();
    QObject receiver;
    TOddsJob job;
    // Shared instead of captured by reference, because the worker thread may outlive this
    // function's locals.
    auto worked = std::make_shared<std::atomic<bool>>(false);
    bool handed = false;
    job.Start<int>(
        [worked](TOddsControl &) {
            worked->store(true);
            return 1;
        },
        &receiver, [&handed](int) { handed = true; });
    QTRY_COMPARE(TOddsJob::Held(), 1);
    // Cancelled while still parked, before the work has started.
    job.Cancel();
    QVERIFY(!job.Running());
    // The held thread sees the cancel and ends without working.
    QTRY_COMPARE(TOddsJob::Held(), 0);
    TOddsJob::ReleaseAll();
    // Gives the released thread time to run and any queued result time to arrive, so that the
    // checks below would see them.
    QTest::qWait(20);
    QCoreApplication::processEvents();
    QVERIFY(!worked->load());
    QVERIFY(!handed);
}

void TestOddsJob::destroyingTheJobDoesNotWaitForTheWork()
{
    TOddsJob::HoldAll();
    QObject receiver;
    bool handed = false;
    {
        TOddsJob job;
        job.Start<int>(
            [](TOddsControl &) { return 1; }, &receiver, [&handed](int) { handed = true; });
        // The job goes out of scope right after this, with its thread still parked.
        QTRY_COMPARE(TOddsJob::Held(), 1);
        // Destroyed while its thread is held: it returns at once.
    }
    // The parked thread still ends by itself after the job is gone.
    QTRY_COMPARE(TOddsJob::Held(), 0);
    QCoreApplication::processEvents();
    QVERIFY(!handed);
}

void TestOddsJob::aGoneReceiverGetsNothing()
{
    TOddsJob::HoldAll();
    TOddsJob job;
    bool handed = false;
    {
        QObject receiver;
        job.Start<int>(
            [](TOddsControl &) { return 1; }, &receiver, [&handed](int) { handed = true; });
        QTRY_COMPARE(TOddsJob::Held(), 1);
    }
    // The receiver was destroyed while the thread was parked. Releasing now lets the work finish.
    TOddsJob::ReleaseAll();
    // The work ends and its result arrives, to nobody.
    QTRY_VERIFY(!job.Running());
    QVERIFY(!handed);
}

void TestOddsJob::progressIsReported()
{
    TOddsJob::HoldAll();
    QObject receiver;
    TOddsJob job;
    auto gate = std::make_shared<std::atomic<bool>>(false);
    bool handed = false;
    job.Start<int>(
        [gate](TOddsControl &control) {
            control.SetDone(0.25);
            // Spins until the test opens the gate, or until the job is cancelled, so a job from a
            // failing test can still end.
            while (!gate->load() && !control.Cancelled())
                std::this_thread::yield();
            return 1;
        },
        &receiver, [&handed](int) { handed = true; });
    // Still parked, so no progress has been reported yet.
    QCOMPARE(job.Done(), 0.0);
    TOddsJob::ReleaseAll();
    // Done reads the 0.25 set on the worker thread while the work is still spinning.
    QTRY_COMPARE(job.Done(), 0.25);
    gate->store(true);
    QTRY_VERIFY(handed);
}

QTEST_GUILESS_MAIN(TestOddsJob)
#include "tst_oddsjob.moc"
