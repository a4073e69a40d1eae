/*
 * Drives TMediaPlayer over a fake sound service that records each call in a log owned by the
 * fixture, so the calls made during destruction can be read too. Open and Close are read from the
 * log straight after the call. Play only posts a request to the sound thread, so the tests for it
 * call Settle before looking. The cases cover the opened file, failures reported with the
 * service's description or a fallback, rewinding only at the end, refusals while not open that
 * never reach the service, a refused play passing silently, and the final close on destruction.
 */
#include "ErrorReport.h"
#include "MediaPlayer.h"

#include <QStringList>
#include <QTest>

#include <functional>

namespace {

// What the fake sound service was asked, kept outside it so that the calls
// made while the player is destroyed can be checked too.
struct TServiceLog
{
    // Calls holds the method names in call order.
    QStringList Calls;
    QString OpenedFile;
    // PlayedFrom is the position at the most recent Play.
    std::uint64_t PlayedFrom = 0;
};

// A sound of Length units whose position the test sets; a play request
// records where the playback would start.
class TFakeSoundService : public TSoundService
{
public:
    // The log is not owned here and must outlive the service.
    explicit TFakeSoundService(TServiceLog *log)
        : FLog(log)
    {
    }

    // Each result is returned by its call. The tests use 0 for success and negative values for
    // refusal.
    int OpenResult = 0;
    QString Description;
    int PlayResult = 0;
    int CloseResult = 0;
    std::uint64_t Pos = 0;
    // Len is 480, which the rewind rows rely on.
    std::uint64_t Len = 480;

    int Open(const QString &fileName) override
    {
        FLog->Calls << QStringLiteral("Open");
        FLog->OpenedFile = fileName;
        return OpenResult;
    }
    std::uint64_t Position() override
    {
        FLog->Calls << QStringLiteral("Position");
        return Pos;
    }
    std::uint64_t Length() override
    {
        FLog->Calls << QStringLiteral("Length");
        return Len;
    }
    int SeekToStart() override
    {
        FLog->Calls << QStringLiteral("SeekToStart");
        // Moving Pos to 0 is what makes PlayedFrom show a rewind.
        Pos = 0;
        return 0;
    }
    int Play() override
    {
        FLog->Calls << QStringLiteral("Play");
        FLog->PlayedFrom = Pos;
        return PlayResult;
    }
    int Close() override
    {
        FLog->Calls << QStringLiteral("Close");
        return CloseResult;
    }
    // The code is ignored, so the same Description answers every failure.
    QString Describe(int) override
    {
        FLog->Calls << QStringLiteral("Describe");
        return Description;
    }

private:
    TServiceLog *FLog;
};

// A player on a fake service, opened on the roll sound.
struct TFixture
{
    // Log is declared before Player, so it is destroyed after the player and still receives the
    // destructor's calls.
    TServiceLog Log;
    // Service is a raw pointer to the service that Player owns after the move, and it is valid
    // only while Player lives.
    TFakeSoundService *Service;
    std::unique_ptr<TMediaPlayer> Player;

    TFixture()
    {
        auto service = std::make_unique<TFakeSoundService>(&Log);
        Service = service.get();
        Player = std::make_unique<TMediaPlayer>(std::move(service));
        Player->FileName = QStringLiteral("/opt/pipscast/diceroll.wav");
    }

    // A roll only posts its request: the calls are all in once the sound
    // thread has gone through what was asked before.
    bool Settle()
    {
        // Settle returns false if the sound thread has not caught up within 10 seconds, and every
        // test asserts the result.
        return Player->Settle(std::chrono::steady_clock::now() + std::chrono::seconds(10));
    }

    void OpenOk()
    {
        Player->Open();
        // The Open call is cleared so that the tests see only what follows.
        Log.Calls.clear();
    }
};

// Returns the message of an ESoundError thrown by action, or "<no failure>" if nothing is thrown;
// other exceptions pass through.
QString FailureText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const ESoundError &e) {
        return e.Message();
    }
    return QStringLiteral("<no failure>");
}

} // namespace

class TestMediaPlayer : public QObject
{
    Q_OBJECT

private slots:
    void openingUsesTheFileName();
    void failedOpeningReportsTheDescription_data();
    void failedOpeningReportsTheDescription();
    void playRewindsOnlyAtTheEnd_data();
    void playRewindsOnlyAtTheEnd();
    void playWhileNotOpenIsReported_data();
    void playWhileNotOpenIsReported();
    void refusedPlayPassesInSilence();
    void close_data();
    void close();
    void closeWhenNotOpenAsksNothing();
    void finalCloseOnlyWhenStillOpen_data();
    void finalCloseOnlyWhenStillOpen();
};

void TestMediaPlayer::openingUsesTheFileName()
{
    TFixture f;
    f.Player->Open();
    QCOMPARE(f.Log.Calls, QStringList { "Open" });
    QCOMPARE(f.Log.OpenedFile, QStringLiteral("/opt/pipscast/diceroll.wav"));
    QVERIFY(f.Player->IsOpen());
}

void TestMediaPlayer::failedOpeningReportsTheDescription_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("message");

    QTest::newRow("service describes it") << "Not found"
                                          << "Not found";
    // An empty description falls back to "Unknown error code".
    QTest::newRow("service has no words") << ""
                                          << "Unknown error code";
}

void TestMediaPlayer::failedOpeningReportsTheDescription()
{
    QFETCH(QString, description);
    QFETCH(QString, message);

    TFixture f;
    f.Service->OpenResult = -9;
    f.Service->Description = description;
    QCOMPARE(FailureText([&] { f.Player->Open(); }), message);
    QVERIFY(!f.Player->IsOpen());
    // A failed Open leads to one Describe call for its message, and the player stays closed.
    QCOMPARE(f.Log.Calls, (QStringList { "Open", "Describe" }));
}

void TestMediaPlayer::playRewindsOnlyAtTheEnd_data()
{
    QTest::addColumn<quint64>("position");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<quint64>("playedFrom");

    const QStringList straight { "Position", "Length", "Play" };
    const QStringList rewound { "Position", "Length", "SeekToStart", "Play" };
    // The fake sound is 480 units long.
    QTest::newRow("never played: from the beginning") << quint64(0) << straight << quint64(0);
    // 480 equals Len, so only this row is at the end; 479 is one unit short and carries on.
    QTest::newRow("at its end: rewound first") << quint64(480) << rewound << quint64(0);
    QTest::newRow("still playing: carries on") << quint64(200) << straight << quint64(200);
    QTest::newRow("just before its end: carries on") << quint64(479) << straight << quint64(479);
}

void TestMediaPlayer::playRewindsOnlyAtTheEnd()
{
    QFETCH(quint64, position);
    QFETCH(QStringList, calls);
    QFETCH(quint64, playedFrom);

    TFixture f;
    f.OpenOk();
    f.Service->Pos = position;
    f.Player->Play();
    QVERIFY(f.Settle());
    QCOMPARE(f.Log.Calls, calls);
    QCOMPARE(quint64(f.Log.PlayedFrom), playedFrom);
}

void TestMediaPlayer::playWhileNotOpenIsReported_data()
{
    // The value 1 means Open is never called.
    QTest::addColumn<int>("openResult"); // 1: not tried
    QTest::addColumn<bool>("closeFirst");

    QTest::newRow("never opened") << 1 << false;
    QTest::newRow("opening failed") << -9 << false;
    QTest::newRow("closed") << 0 << true;
}

void TestMediaPlayer::playWhileNotOpenIsReported()
{
    QFETCH(int, openResult);
    QFETCH(bool, closeFirst);

    TFixture f;
    if (openResult != 1) {
        f.Service->OpenResult = openResult;
        try {
            // The expected failure is swallowed, because only the state it leaves matters here.
            f.Player->Open();
        } catch (const ESoundError &) {
        }
    }
    if (closeFirst)
        f.Player->Close();
    f.Log.Calls.clear();

    // Every request is reported again and nothing reaches the service: in
    // particular a failed opening is not tried again.
    for (int i = 0; i < 2; ++i) {
        const QString text = FailureText([&] { f.Player->Play(); });
        QCOMPARE(text, QStringLiteral("No MCI device open"));
        // ErrorReportText adds the closing full stop to the message.
        QCOMPARE(ErrorReportText(text), QStringLiteral("No MCI device open."));
    }
    // Settling before the check means a request posted despite the refusal would still show up in
    // the log.
    QVERIFY(f.Settle());
    QCOMPARE(f.Log.Calls, QStringList());
}

void TestMediaPlayer::refusedPlayPassesInSilence()
{
    TFixture f;
    f.OpenOk();
    // A refused play throws nothing and leaves the player open.
    f.Service->PlayResult = -3;
    f.Player->Play();
    QVERIFY(f.Settle());
    QVERIFY(f.Player->IsOpen());
    QCOMPARE(f.Log.Calls.last(), QStringLiteral("Play"));
}

void TestMediaPlayer::close_data()
{
    QTest::addColumn<int>("closeResult");
    QTest::addColumn<bool>("openAfter");

    QTest::newRow("accepted: closed") << 0 << false;
    // A refused Close keeps the player open and throws nothing, since no failure is caught here.
    QTest::newRow("refused: stays open, nothing reported") << -14 << true;
}

void TestMediaPlayer::close()
{
    QFETCH(int, closeResult);
    QFETCH(bool, openAfter);

    TFixture f;
    f.OpenOk();
    f.Service->CloseResult = closeResult;
    f.Player->Close();
    QCOMPARE(f.Player->IsOpen(), openAfter);
    QCOMPARE(f.Log.Calls, QStringList { "Close" });
}

void TestMediaPlayer::closeWhenNotOpenAsksNothing()
{
    TFixture f;
    f.Player->Close();
    QVERIFY(f.Settle());
    QCOMPARE(f.Log.Calls, QStringList());
}

void TestMediaPlayer::finalCloseOnlyWhenStillOpen_data()
{
    QTest::addColumn<bool>("open");
    // The value 1 means Close is not called before destruction.
    QTest::addColumn<int>("exitCloseResult"); // 1: no close by Exit
    QTest::addColumn<QStringList>("callsAtDestruction");

    const QStringList none;
    const QStringList once { "Close" };
    QTest::newRow("never opened") << false << 1 << none;
    QTest::newRow("open, left by the title bar") << true << 1 << once;
    QTest::newRow("closed by Exit") << true << 0 << none;
    // A refused Close leaves the player open, so the destructor closes it again.
    QTest::newRow("close refused at Exit: closed again") << true << -14 << once;
}

void TestMediaPlayer::finalCloseOnlyWhenStillOpen()
{
    QFETCH(bool, open);
    QFETCH(int, exitCloseResult);
    QFETCH(QStringList, callsAtDestruction);

    TFixture f;
    if (open)
        f.OpenOk();
    if (exitCloseResult != 1) {
        f.Service->CloseResult = exitCloseResult;
        f.Player->Close();
    }
    // The final close ignores the result, even a refusal.
    f.Service->CloseResult = -14;
    f.Log.Calls.clear();
    // Destroying the player leaves Service dangling, so only the log is read afterwards.
    f.Player.reset();
    QCOMPARE(f.Log.Calls, callsAtDestruction);
}

QTEST_APPLESS_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
