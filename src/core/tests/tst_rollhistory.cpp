#include "RollHistory.h"
#include "RollLine.h"
#include "TestRequest.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using Values = std::vector<std::uint32_t>;
Q_DECLARE_METATYPE(Values)

namespace {

// 2026-03-01 14:03:27.250 local time.
qint64 At(int hour, int minute, int second)
{
    return QDateTime(QDate(2026, 3, 1), QTime(hour, minute, second, 250)).toMSecsSinceEpoch();
}

QByteArray ReadAll(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

} // namespace

class TestRollHistory : public QObject
{
    Q_OBJECT

private slots:
    void keepsEveryRollAsMade_data();
    void keepsEveryRollAsMade();
    void modelShowsNewestFirst();
    void csvLine_data();
    void csvLine();
    void saveWritesEveryRollOldestFirst();
    void saveReplacesAnOldFileWhole();
    void saveFailureLeavesTheOldFile_data();
    void saveFailureLeavesTheOldFile();
};

void TestRollHistory::keepsEveryRollAsMade_data()
{
    QTest::addColumn<std::uint32_t>("sides");
    QTest::addColumn<Values>("values");
    QTest::addColumn<int>("mode");

    QTest::newRow("one d6") << 6u << Values { 4 } << 0;
    QTest::newRow("no dice") << 6u << Values {} << 0;
    QTest::newRow("30 d100") << 100u << Values(30, 100) << 3;
    QTest::newRow("d255 in a byte") << 255u << Values { 255, 1, 128 } << 1;
    QTest::newRow("d256 in four bytes") << 256u << Values { 256, 255, 1 } << 2;
    QTest::newRow("largest die") << 4294967295u << Values { 4294967295u, 1, 65536, 16777217 } << 3;
    QTest::newRow("unlisted mode") << 20u << Values { 1, 20 } << -1;
}

void TestRollHistory::keepsEveryRollAsMade()
{
    QFETCH(std::uint32_t, sides);
    QFETCH(Values, values);
    QFETCH(int, mode);

    // Between two other rolls, so that offsets into the packed values count.
    TRollHistory history;
    history.Add(At(9, 0, 0), Request(20, 3, 2, imLowest), { 7, 19, 3 });
    const TRollRequest request = Request(sides, std::uint32_t(values.size()), 3, mode);
    history.Add(At(9, 0, 1), request, values);
    history.Add(At(9, 0, 2), Request(1000, 2, 0, imNone), { 999, 1000 });

    QCOMPARE(history.Size(), std::size_t(3));
    QCOMPARE(history.Time(1), At(9, 0, 1));
    const TRollRequest kept = history.Request(1);
    QCOMPARE(kept.DiceSides, request.DiceSides);
    QCOMPARE(kept.DiceCount, request.DiceCount);
    QCOMPARE(kept.TotalAdjust, request.TotalAdjust);
    QCOMPARE(kept.IgnoreMode, request.IgnoreMode);
    QCOMPARE(history.Values(1), values);
    const TRollResult expected = ScoreRoll(request, values);
    const TRollResult result = history.Result(1);
    QCOMPARE(result.LeftOut, expected.LeftOut);
    QCOMPARE(result.Total, expected.Total);
    QCOMPARE(history.Values(0), (Values { 7, 19, 3 }));
    QCOMPARE(history.Values(2), (Values { 999, 1000 }));
}

void TestRollHistory::modelShowsNewestFirst()
{
    TRollHistoryModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), "Time");
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), "Roll");

    const TRollRequest first = Request(20, 3, 0, imHighestLowest);
    const TRollRequest second = Request(6, 1, 2, imNone);
    model.Add(At(14, 3, 27), first, { 14, 3, 19 });
    model.Add(At(14, 5, 0), second, { 4 });

    QCOMPARE(inserted.size(), 2);
    for (const QList<QVariant> &signal : std::as_const(inserted)) {
        QCOMPARE(signal.at(1).toInt(), 0);
        QCOMPARE(signal.at(2).toInt(), 0);
    }
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(0, 0)).toString(), "14:05:00");
    QCOMPARE(model.data(model.index(0, 1)).toString(), "Rolling d6+2: 4 = 6");
    QCOMPARE(model.data(model.index(1, 0)).toString(), "14:03:27");
    QCOMPARE(
        model.data(model.index(1, 1)).toString(), RollLine(first, ScoreRoll(first, { 14, 3, 19 })));
    QCOMPARE(
        model.LineOfRow(1), "Rolling 3xd20 ignoring highest + lowest roll: 14, [3], [19] = 14");
    QCOMPARE(model.RequestOfRow(1).DiceSides, 20u);
    QVERIFY(!model.data(model.index(2, 0)).isValid());
    QVERIFY(!model.data(model.index(0, 1), Qt::EditRole).isValid());
    QCOMPARE(model.data(model.index(0, 1), Qt::ToolTipRole).toString(), "Rolling d6+2: 4 = 6");
    QVERIFY(!model.data(model.index(0, 0), Qt::ToolTipRole).isValid());

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.Clear();
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.rowCount(), 0);
}

void TestRollHistory::csvLine_data()
{
    QTest::addColumn<std::uint32_t>("sides");
    QTest::addColumn<Values>("values");
    QTest::addColumn<int>("mode");
    QTest::addColumn<std::uint32_t>("adjust");
    QTest::addColumn<QString>("line");

    QTest::newRow("one die") << 6u << Values { 4 } << 0 << 0u << "14:03:27,6,1,0,none,4,4";
    QTest::newRow("highest + lowest") << 20u << Values { 14, 3, 19 } << 3 << 5u
                                      << "14:03:27,20,3,5,highest + lowest roll,14 [3] [19],19";
    QTest::newRow("all equal leaves one out")
        << 4u << Values { 3, 3, 3 } << 3 << 2u << "14:03:27,4,3,2,highest + lowest roll,[3] 3 3,8";
    QTest::newRow("lowest") << 12u << Values { 12, 1, 1 } << 1 << 0u
                            << "14:03:27,12,3,0,lowest roll,12 [1] 1,13";
    QTest::newRow("highest") << 8u << Values { 8, 8 } << 2 << 7u
                             << "14:03:27,8,2,7,highest roll,[8] 8,15";
    QTest::newRow("unlisted mode counts every die")
        << 10u << Values { 1, 10 } << -1 << 0u << "14:03:27,10,2,0,none,1 10,11";
    QTest::newRow("no dice") << 6u << Values {} << 0 << 3u << "14:03:27,6,0,3,none,,3";
}

void TestRollHistory::csvLine()
{
    QFETCH(std::uint32_t, sides);
    QFETCH(Values, values);
    QFETCH(int, mode);
    QFETCH(std::uint32_t, adjust);
    QFETCH(QString, line);

    const TRollRequest request = Request(sides, std::uint32_t(values.size()), adjust, mode);
    QCOMPARE(RollCsvLine(RollTimeText(At(14, 3, 27)), request, ScoreRoll(request, values)), line);
    QCOMPARE(RollCsvHeader(), "time,sides,count,adjustment,ignoring,values,total");
    // The header names as many fields as every line has.
    QCOMPARE(line.count(QLatin1Char(',')), RollCsvHeader().count(QLatin1Char(',')));
}

void TestRollHistory::saveWritesEveryRollOldestFirst()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString fileName = folder.filePath(QStringLiteral("session.csv"));

    TRollHistory history;
    QString error;
    QVERIFY(SaveRollHistory(history, fileName, &error));
    QCOMPARE(ReadAll(fileName), QByteArray("time,sides,count,adjustment,ignoring,values,total\n"));

    history.Add(At(20, 1, 2), Request(20, 3, 5, imHighestLowest), { 14, 3, 19 });
    history.Add(At(20, 1, 9), Request(6, 4, 0, imLowest), { 1, 6, 6, 2 });
    // Enough rolls to take several blocks of writing.
    for (int i = 0; i < 3000; ++i)
        history.Add(At(21, 0, 0), Request(100, 30, 0, imNone), Values(30, 100));
    QVERIFY(SaveRollHistory(history, fileName, &error));

    const QList<QByteArray> lines = ReadAll(fileName).split('\n');
    QCOMPARE(lines.size(), 1 + 3002 + 1);
    QCOMPARE(lines.at(0), "time,sides,count,adjustment,ignoring,values,total");
    QCOMPARE(lines.at(1), "20:01:02,20,3,5,highest + lowest roll,14 [3] [19],19");
    QCOMPARE(lines.at(2), "20:01:09,6,4,0,lowest roll,[1] 6 6 2,14");
    QVERIFY(lines.at(3002).startsWith("21:00:00,100,30,0,none,100 100 "));
    QVERIFY(lines.at(3002).endsWith(" 100 100,3000"));
    QCOMPARE(lines.last(), QByteArray());
    // Nothing but the file is left in the folder.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("session.csv") });
}

void TestRollHistory::saveReplacesAnOldFileWhole()
{
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("rolls.csv"));
    {
        QFile old(fileName);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    TRollHistory history;
    history.Add(At(8, 0, 0), Request(6, 1, 0, imNone), { 3 });
    QString error;
    QVERIFY(SaveRollHistory(history, fileName, &error));
    QCOMPARE(ReadAll(fileName),
        QByteArray("time,sides,count,adjustment,ignoring,values,total\n08:00:00,6,1,0,none,3,3\n"));
}

void TestRollHistory::saveFailureLeavesTheOldFile_data()
{
    QTest::addColumn<QString>("place");
    QTest::newRow("no such folder") << "missing";
    QTest::newRow("folder that takes no new file") << "read-only";
    QTest::newRow("writing cut short") << "cut short";
    QTest::newRow("last flush cut short") << "commit cut short";
}

void TestRollHistory::saveFailureLeavesTheOldFile()
{
    QFETCH(QString, place);

    QTemporaryDir folder;
    TRollHistory history;
    history.Add(At(8, 0, 0), Request(6, 1, 0, imNone), { 3 });
    QString error;

    if (place == QLatin1String("missing")) {
        const QString fileName = folder.filePath(QStringLiteral("gone/rolls.csv"));
        QVERIFY(!SaveRollHistory(history, fileName, &error));
        QVERIFY2(!error.isEmpty(), qPrintable(error));
        QVERIFY(!QFile::exists(fileName));
        return;
    }

    const QString fileName = folder.filePath(QStringLiteral("rolls.csv"));
    {
        QFile old(fileName);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old rolls\n");
    }

    if (place.endsWith(QLatin1String("cut short"))) {
        // No file may grow past the limit. A thousand rolls fail halfway
        // through the writing; twenty, about 2 kB, all fit in the file's
        // buffer, so only the flush of the commit meets the limit.
        const bool atCommit = place == QLatin1String("commit cut short");
        for (int i = 0; i < (atCommit ? 20 : 1000); ++i)
            history.Add(At(8, 0, 1), Request(100, 30, 0, imNone), Values(30, 55));
        rlimit saved {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = atCommit ? 512 : 4096;
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool written = SaveRollHistory(history, fileName, &error);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!written);
        QVERIFY2(!error.isEmpty(), qPrintable(error));
        QCOMPARE(ReadAll(fileName), QByteArray("old rolls\n"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("rolls.csv") });
        return;
    }

    // Permissions do not stop the superuser; the kernel's own folder does.
    if (geteuid() == 0) {
        QVERIFY(!SaveRollHistory(history, QStringLiteral("/proc/pipscast-rolls.csv"), &error));
        QVERIFY2(!error.isEmpty(), qPrintable(error));
        return;
    }
    QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    const bool saved = SaveRollHistory(history, fileName, &error);
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!saved);
    QVERIFY2(!error.isEmpty(), qPrintable(error));
    QCOMPARE(ReadAll(fileName), QByteArray("old rolls\n"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("rolls.csv") });
}

QTEST_GUILESS_MAIN(TestRollHistory)
#include "tst_rollhistory.moc"
