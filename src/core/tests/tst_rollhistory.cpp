/*
 * Checks the roll history. TRollRecordStore keeps each roll's time, its request or dice
 * expression, and its values. TRollHistoryModel shows the rolls newest first in a two-column
 * table, and the CSV helpers turn each roll into a line. Most tests go through SaveRollHistory,
 * which writes the whole history oldest first and replaces the target. They check what it leaves
 * on disk when it succeeds, fails, is cancelled or is killed, using raw POSIX and Linux calls to
 * make pipes, sockets, devices, file-size limits, mount namespaces and locks. TRollHistorySave
 * runs the same save on a thread and reports through its Finished signal.
 */
#include "FileReplacement.h"
#include "HistoryCsv.h"
#include "HistorySave.h"
#include "RollHistoryModel.h"
#include "RollLine.h"
#include "TestRequest.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using Values = std::vector<std::uint32_t>;
// Registered so that value vectors can be columns of test data.
Q_DECLARE_METATYPE(Values)
using Draws = std::vector<std::int32_t>;
// Signed, so that draws can hold Fate dice below zero.
Q_DECLARE_METATYPE(Draws)

namespace {

// 2026-03-01 14:03:27.250 local time.
qint64 At(int hour, int minute, int second)
{
    // The 250 ms fraction keeps each time off a whole second, while the expected texts, such as
    // "14:05:00", show only the second.
    return QDateTime(QDate(2026, 3, 1), QTime(hour, minute, second, 250)).toMSecsSinceEpoch();
}

QByteArray ReadAll(const QString &fileName)
{
    QFile file(fileName);
    // An unreadable file reads as a marker text, so a comparison with expected empty content fails
    // instead of passing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void WriteFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A failed check here returns only from this helper: the caller goes on, but the test is
    // already marked failed.
    QCOMPARE(file.write(bytes), bytes.size());
}

// Every entry of a folder, hidden ones too, as the file system names them:
// Qt's own listing leaves out names that are not UTF-8.
QList<QByteArray> Entries(const QString &folder)
{
    QList<QByteArray> names;
    // opendir on the encoded bytes reaches names that QDir would skip. On failure the list is a
    // single marker name that no expected list holds.
    DIR *entries = opendir(QFile::encodeName(folder).constData());
    if (!entries)
        return { "(unreadable)" };
    while (const dirent *entry = readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    closedir(entries);
    // Sorted, so that comparisons do not depend on the order readdir returns.
    std::sort(names.begin(), names.end());
    return names;
}

// Rolls numbered by their adjustment, so that a file shows which it holds.
void AddRolls(TRollRecordStore &history, int from, int count, std::uint32_t dice = 30)
{
    // Roll i has adjustment i, a time i milliseconds after At(10, 0, 0), and every die showing 1 +
    // i % 100. Roll 105, for one, has adjustment 105 and dice of 6.
    for (int i = from; i < from + count; ++i)
        history.Add(At(10, 0, 0) + i, Request(100, dice, std::uint32_t(i), imHighestLowest),
            Values(dice, std::uint32_t(1 + i % 100)));
}

// The adjustment field of each line after the header.
QList<int> SavedAdjustments(const QString &fileName)
{
    QList<int> adjustments;
    QList<QByteArray> lines = ReadAll(fileName).split('\n');
    // The file ends with a newline, so splitting leaves an empty last piece that is not a line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (int i = 1; i < lines.size(); ++i)
        adjustments.append(lines.at(i).split(',').value(3).toInt());
    return adjustments;
}

// A unix-domain socket bound at path, closed with the object.
class TBoundSocket
{
public:
    explicit TBoundSocket(const QByteArray &path)
        : FHandle(socket(AF_UNIX, SOCK_STREAM, 0))
    {
        // Zeroed first, so the strncpy, which copies at most one byte less than the path buffer,
        // still leaves the path terminated.
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        // A failed socket or bind leaves FBound false. Closing in the destructor does not remove
        // the socket file from the folder.
        FBound = FHandle >= 0
            && bind(FHandle, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    }
    ~TBoundSocket()
    {
        if (FHandle >= 0)
            close(FHandle);
    }
    bool IsBound() const { return FBound; }

private:
    int FHandle;
    bool FBound = false;
};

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
    void expressionCsvLine_data();
    void expressionCsvLine();
    void saveWritesEveryRollOldestFirst();
    void savedTimesAreTheTablesTimes_data();
    void savedTimesAreTheTablesTimes();
    void saveReplacesAnOldFileWhole();
    void saveFailureLeavesTheOldFile_data();
    void saveFailureLeavesTheOldFile();
    void copyKeepsTheRollsOfItsMoment_data();
    void copyKeepsTheRollsOfItsMoment();
    void saveRefusesWhatIsNoRegularFile_data();
    void saveRefusesWhatIsNoRegularFile();
    void saveRefusesANameItCannotKeep_data();
    void saveRefusesANameItCannotKeep();
    void saveKeepsTheOldModeAndLinks();
    void cancelledSaveLeavesTheOldFile();
    void killedSaveLeavesNothingBehind();
    void saveRemovesItsOwnStaleTemporaries();
    void backgroundSaveWritesTheHistoryOfItsStart();
    void keepsExpressionRollsAmongTheOthers();
};

void TestRollHistory::keepsEveryRollAsMade_data()
{
    QTest::addColumn<std::uint32_t>("sides");
    QTest::addColumn<Values>("values");
    QTest::addColumn<int>("mode");

    // As the row names say, the sides decide how wide each stored value is: up to 255 fits a byte,
    // and 256 or more takes four bytes. The largest die's values need each of the four bytes.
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
    TRollRecordStore history;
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
    // The stored roll is scored again, and its flags and total must equal a fresh ScoreRoll of the
    // same request and values.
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
    // rowsInserted carries the parent, the first row and the last row. Each Add is expected to
    // insert one row at 0, which puts the newest roll on top.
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
    // Row 0 is the later roll. The time column shows hours, minutes and seconds, and the roll
    // column shows the roll's full line.
    QCOMPARE(model.data(model.index(0, 0)).toString(), "14:05:00");
    QCOMPARE(model.data(model.index(0, 1)).toString(), "Rolling d6+2: 4 = 6");
    QCOMPARE(model.data(model.index(1, 0)).toString(), "14:03:27");
    // Row 1's text comes from RollLine over a fresh score, which the next check spells out: 3 and
    // 19 in brackets, with the kept 14 as the total.
    QCOMPARE(
        model.data(model.index(1, 1)).toString(), RollLine(first, ScoreRoll(first, { 14, 3, 19 })));
    QCOMPARE(
        model.LineOfRow(1), "Rolling 3xd20 ignoring highest + lowest roll: 14, [3], [19] = 14");
    QCOMPARE(model.RequestOfRow(1).DiceSides, 20u);
    // A row past the end, the edit role and a tooltip on the time column all give an invalid
    // variant. Only the roll column has a tooltip, and it equals the column's text.
    QVERIFY(!model.data(model.index(2, 0)).isValid());
    QVERIFY(!model.data(model.index(0, 1), Qt::EditRole).isValid());
    QCOMPARE(model.data(model.index(0, 1), Qt::ToolTipRole).toString(), "Rolling d6+2: 4 = 6");
    QVERIFY(!model.data(model.index(0, 0), Qt::ToolTipRole).isValid());

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Clear signals a single model reset and leaves no rows.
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

    // The fields follow the header: time, sides, count, adjustment, and the ignore mode's words.
    // Then come the values, separated by spaces with left-out dice in brackets, the total, and an
    // expression field that stays empty for these rolls.
    QTest::newRow("one die") << 6u << Values { 4 } << 0 << 0u << "14:03:27,6,1,0,none,4,4,";
    QTest::newRow("highest + lowest") << 20u << Values { 14, 3, 19 } << 3 << 5u
                                      << "14:03:27,20,3,5,highest + lowest roll,14 [3] [19],19,";
    // Equal dice leave out only the first, so the total is 3 + 3 + 2 = 8.
    QTest::newRow("all equal leaves one out")
        << 4u << Values { 3, 3, 3 } << 3 << 2u << "14:03:27,4,3,2,highest + lowest roll,[3] 3 3,8,";
    QTest::newRow("lowest") << 12u << Values { 12, 1, 1 } << 1 << 0u
                            << "14:03:27,12,3,0,lowest roll,12 [1] 1,13,";
    QTest::newRow("highest") << 8u << Values { 8, 8 } << 2 << 7u
                             << "14:03:27,8,2,7,highest roll,[8] 8,15,";
    QTest::newRow("unlisted mode counts every die")
        << 10u << Values { 1, 10 } << -1 << 0u << "14:03:27,10,2,0,none,1 10,11,";
    QTest::newRow("no dice") << 6u << Values {} << 0 << 3u << "14:03:27,6,0,3,none,,3,";
    QTest::newRow("dice wider than a byte")
        << 1000u << Values { 1000, 256, 999, 1000, 256 } << 3 << 0u
        << "14:03:27,1000,5,0,highest + lowest roll,[1000] [256] 999 1000 256,2255,";
    // Here the highest, 300, comes before the lowest, 1, and each is bracketed where it stands: 7
    // + 1 = 8.
    QTest::newRow("highest drawn before lowest")
        << 300u << Values { 300, 7, 1 } << 3 << 1u
        << "14:03:27,300,3,1,highest + lowest roll,[300] 7 [1],8,";
    // The total is 32-bit and wraps: 1 + 2 + 4294967295 comes to 2.
    QTest::newRow("adjustment wraps as the total does")
        << 6u << Values { 1, 2 } << 0 << 4294967295u << "14:03:27,6,2,4294967295,none,1 2,2,";
    // Long rolls whose left-out dice lie late, on both sides of the 64th
    // die (a save marks the values of a byte sixty-four at a time), the
    // highest tied with the last die.
    for (const int count : { 20, 66, 70 }) {
        // Every die shows 4 except the third-last, 1, and the last two, both 6. The 6 at count − 2
        // is the highest and the last 6 is kept, so 20 dice total 4 × 17 + 6 = 74.
        Values values(std::size_t(count), 4);
        values[std::size_t(count - 3)] = 1;
        values[std::size_t(count - 2)] = 6;
        values[std::size_t(count - 1)] = 6;
        QStringList texts;
        for (int i = 0; i < count; ++i) {
            const QString value = QString::number(values[std::size_t(i)]);
            texts << (i == count - 3 || i == count - 2 ? '[' + value + ']' : value);
        }
        QTest::addRow("%d dice, left out late", count)
            << 6u << values << 3 << 0u
            << QStringLiteral("14:03:27,6,%1,0,highest + lowest roll,%2,%3,")
                   .arg(count)
                   .arg(texts.join(QLatin1Char(' ')))
                   .arg(4 * (count - 3) + 6);
    }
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
    QCOMPARE(RollCsvHeader(), "time,sides,count,adjustment,ignoring,values,total,expression");
    // The header names as many fields as every line has.
    QCOMPARE(line.count(QLatin1Char(',')), RollCsvHeader().count(QLatin1Char(',')));

    // A save scores the stored values as it writes them, without the
    // engine's result: its line is the same, after a line of other fields
    // whose set-up it must not take over.
    TRollRecordStore history;
    history.Add(At(14, 3, 27), Request(7, 1, 9, imLowest), { 5 });
    history.Add(At(14, 3, 27), request, values);
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("line.csv"));
    QString error;
    QVERIFY2(SaveRollHistory(history, fileName, &error), qPrintable(error));
    const QList<QByteArray> saved = ReadAll(fileName).split('\n');
    // The pieces are the header, the two rolls, and the empty piece after the final newline.
    QCOMPARE(saved.size(), 4);
    // The lone die is both the lowest and the highest and is left out, so the total is the
    // adjustment, 9.
    QCOMPARE(saved.at(1), "14:03:27,7,1,9,lowest roll,[5],9,");
    QCOMPARE(QString::fromUtf8(saved.at(2)), line);
}

void TestRollHistory::expressionCsvLine_data()
{
    // A field a spreadsheet could take for a formula or a number is quoted,
    // its text as it was; others are written bare.
    QTest::addColumn<QString>("text");
    QTest::addColumn<Draws>("draws");
    QTest::addColumn<QString>("line");
    // An expression line leaves the four request fields and the ignoring field empty. Its values
    // are the draws, and the expression's text comes last.
    QTest::newRow("dice first") << "2d6+1" << Draws { 3, 4 } << "14:03:27,,,,,3 4,8,2d6+1";
    // A draw of 3 minus 1 gives 2. The text starts with a minus sign, so it is quoted.
    QTest::newRow("minus first") << "-1+d4" << Draws { 3 } << "14:03:27,,,,,3,2,\"-1+d4\"";
    // Fate values carry their sign, +1 or −1, and a field that starts with one is quoted. Zero has
    // no sign and stays bare.
    QTest::newRow("Fate values, plus first")
        << "4dF" << Draws { 1, -1, -1, 1 } << "14:03:27,,,,,\"+1 -1 -1 +1\",0,4dF";
    QTest::newRow("Fate values, minus first")
        << "dF" << Draws { -1 } << "14:03:27,,,,,\"-1\",-1,dF";
    QTest::newRow("Fate value zero") << "dF" << Draws { 0 } << "14:03:27,,,,,0,0,dF";
}

void TestRollHistory::expressionCsvLine()
{
    QFETCH(QString, text);
    QFETCH(Draws, draws);
    QFETCH(QString, line);

    const TParsedExpression parsed = ParseDiceExpression(text);
    // Expression is read only after this check that the text parsed.
    QVERIFY(parsed.IsValid());
    const TDiceExpression &expression = *parsed.Expression;
    QCOMPARE(ExpressionCsvLine(
                 RollTimeText(At(14, 3, 27)), expression, ScoreExpression(expression, draws)),
        line);
}

void TestRollHistory::saveWritesEveryRollOldestFirst()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString fileName = folder.filePath(QStringLiteral("session.csv"));

    TRollRecordStore history;
    QString error;
    // An empty history still gives a file that holds just the header line.
    QVERIFY(SaveRollHistory(history, fileName, &error));
    QCOMPARE(ReadAll(fileName),
        QByteArray("time,sides,count,adjustment,ignoring,values,total,expression\n"));

    history.Add(At(20, 1, 2), Request(20, 3, 5, imHighestLowest), { 14, 3, 19 });
    history.Add(At(20, 1, 9), Request(6, 4, 0, imLowest), { 1, 6, 6, 2 });
    // Enough rolls to take several blocks of writing.
    for (int i = 0; i < 3000; ++i)
        history.Add(At(21, 0, 0), Request(100, 30, 0, imNone), Values(30, 100));
    QVERIFY(SaveRollHistory(history, fileName, &error));

    const QList<QByteArray> lines = ReadAll(fileName).split('\n');
    QCOMPARE(lines.size(), 1 + 3002 + 1);
    QCOMPARE(lines.at(0), "time,sides,count,adjustment,ignoring,values,total,expression");
    QCOMPARE(lines.at(1), "20:01:02,20,3,5,highest + lowest roll,14 [3] [19],19,");
    QCOMPARE(lines.at(2), "20:01:09,6,4,0,lowest roll,[1] 6 6 2,14,");
    QVERIFY(lines.at(3002).startsWith("21:00:00,100,30,0,none,100 100 "));
    QVERIFY(lines.at(3002).endsWith(" 100 100,3000,"));
    QCOMPARE(lines.last(), QByteArray());
    // Nothing but the file is left in the folder.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("session.csv") });
}

void TestRollHistory::savedTimesAreTheTablesTimes_data()
{
    // Zones whose clocks change in the hours saved, by an hour and by half
    // of one, and the zone this machine has.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("from");
    QTest::newRow("clocks go forward an hour")
        << QByteArray("Europe/Berlin") << QDateTime(QDate(2026, 3, 29), QTime(0, 0), Qt::UTC);
    QTest::newRow("clocks go back an hour")
        << QByteArray("Europe/Berlin") << QDateTime(QDate(2026, 10, 25), QTime(0, 0), Qt::UTC);
    QTest::newRow("clocks go back half an hour")
        << QByteArray("Australia/Lord_Howe") << QDateTime(QDate(2026, 4, 4), QTime(13, 0), Qt::UTC);
    QTest::newRow("this machine's zone over midnight")
        << qgetenv("TZ") << QDateTime(QDate(2026, 3, 1), QTime(22, 0));
}

void TestRollHistory::savedTimesAreTheTablesTimes()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, from);

    // The old TZ value and whether it was set are both kept, so the variable can be put back
    // exactly; tzset makes each change take effect.
    const QByteArray oldZone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    // An empty zone, which the last row gives where TZ is unset, leaves the machine's zone in
    // place.
    if (!zone.isEmpty())
        qputenv("TZ", zone);
    tzset();

    // Four hours of rolls at odd steps, some in the same second.
    TRollRecordStore history;
    const qint64 start = from.toMSecsSinceEpoch();
    // Each step of 433 seconds and 17 ms adds two rolls 300 ms apart, over four hours from the
    // row's start.
    for (qint64 at = start; at < start + 4 * 3600 * 1000; at += 433 * 1000 + 17) {
        history.Add(at, Request(6, 1, 0, imNone), { 1 });
        history.Add(at + 300, Request(6, 1, 0, imNone), { 2 });
    }
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("times.csv"));
    QString error;
    const bool saved = SaveRollHistory(history, fileName, &error);
    QStringList expected;
    // The expected texts are made while the zone is still in effect, the same zone the save used.
    for (std::size_t i = 0; i < history.Size(); ++i)
        expected.append(RollTimeText(history.Time(i)));

    // The zone is restored before any check, because a failing QVERIFY returns and would leave it
    // changed for later tests.
    if (hadZone)
        qputenv("TZ", oldZone);
    else
        qunsetenv("TZ");
    tzset();
    QVERIFY2(saved, qPrintable(error));
    QStringList times;
    QList<QByteArray> lines = ReadAll(fileName).split('\n');
    // Drops the header and the empty piece after the last newline. Each remaining line's first
    // field is its time.
    lines.removeFirst();
    lines.removeLast();
    for (const QByteArray &line : std::as_const(lines))
        times.append(QString::fromUtf8(line.left(line.indexOf(','))));
    QCOMPARE(times, expected);
    // The zone took effect: its times are not those of this machine.
    if (!zone.isEmpty())
        QVERIFY(expected.first() != RollTimeText(start));
}

void TestRollHistory::saveReplacesAnOldFileWhole()
{
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("rolls.csv"));
    {
        // The old file of 100,000 bytes is far longer than the new content, so any leftover tail
        // would show in the comparison.
        QFile old(fileName);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    TRollRecordStore history;
    history.Add(At(8, 0, 0), Request(6, 1, 0, imNone), { 3 });
    QString error;
    QVERIFY(SaveRollHistory(history, fileName, &error));
    QCOMPARE(ReadAll(fileName),
        QByteArray("time,sides,count,adjustment,ignoring,values,total,expression\n08:00:00,6,1,0,"
                   "none,3,3,\n"));
}

void TestRollHistory::saveFailureLeavesTheOldFile_data()
{
    QTest::addColumn<QString>("place");
    // The system's own words, never a stand-in such as "Unknown error"; empty
    // where they differ between users.
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such folder") << "missing"
                                    << "No such file or directory";
    // Permissions do not stop the superuser, so its expected reason is empty; that case checks
    // another path instead.
    QTest::newRow("folder that takes no new file")
        << "read-only" << (geteuid() == 0 ? QString() : QStringLiteral("Permission denied"));
    QTest::newRow("writing cut short") << "cut short"
                                       << "File too large";
    QTest::newRow("last flush cut short") << "commit cut short"
                                          << "File too large";
    QTest::newRow("file system full") << "full"
                                      << "No space left on device";
}

void TestRollHistory::saveFailureLeavesTheOldFile()
{
    QFETCH(QString, place);
    QFETCH(QString, reason);

    QTemporaryDir folder;
    TRollRecordStore history;
    history.Add(At(8, 0, 0), Request(6, 1, 0, imNone), { 3 });
    QString error;

    if (place == QLatin1String("missing")) {
        const QString fileName = folder.filePath(QStringLiteral("gone/rolls.csv"));
        // The save fails with the system's reason and makes no file.
        QVERIFY(!SaveRollHistory(history, fileName, &error));
        QCOMPARE(error, reason);
        QVERIFY(!QFile::exists(fileName));
        return;
    }

    if (place == QLatin1String("full")) {
        // A small file system of its own, mounted where only this process
        // sees it; that takes the superuser and a system that allows it.
        if (geteuid() != 0)
            QSKIP("mounting a small file system takes the superuser");
        // A mount namespace of this process's own, with every mount made private, keeps the tmpfs
        // mount from reaching other processes.
        if (unshare(CLONE_NEWNS) != 0
            || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            QSKIP("no mount namespace of its own for this process");
        const QByteArray path = QFile::encodeName(folder.path());
        // 64 kB of tmpfs is mounted over the temporary folder. The 2000 rolls of 30 dice added
        // next are expected to overflow it, as the check that the save failed shows.
        if (mount("tmpfs", path.constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("no small file system can be mounted here");
        const QString fileName = folder.filePath(QStringLiteral("rolls.csv"));
        WriteFile(fileName, "old rolls\n");
        AddRolls(history, 0, 2000);
        const bool written = SaveRollHistory(history, fileName, &error);
        // The file and the entries are read while the tmpfs is still mounted, because after the
        // detach the folder shows what lies beneath it.
        const QByteArray old = ReadAll(fileName);
        const QList<QByteArray> entries = Entries(folder.path());
        // MNT_DETACH unmounts even while something still uses the file system.
        umount2(path.constData(), MNT_DETACH);
        QVERIFY(!written);
        QCOMPARE(error, reason);
        QCOMPARE(old, QByteArray("old rolls\n"));
        QCOMPARE(entries, QList<QByteArray> { "rolls.csv" });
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
        // through the writing; twenty, about 2 kB, meet it only in the last
        // write, just before the file would take its place.
        const bool atCommit = place == QLatin1String("commit cut short");
        for (int i = 0; i < (atCommit ? 20 : 1000); ++i)
            history.Add(At(8, 0, 1), Request(100, 30, 0, imNone), Values(30, 55));
        rlimit saved {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = atCommit ? 512 : 4096;
        // SIGXFSZ is ignored so that going past the limit makes the write fail with "File too
        // large" instead of ending the process. The limit and the handler are put back before any
        // check can return.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool written = SaveRollHistory(history, fileName, &error);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!written);
        QCOMPARE(error, reason);
        QCOMPARE(ReadAll(fileName), QByteArray("old rolls\n"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("rolls.csv") });
        return;
    }

    // Permissions do not stop the superuser; the kernel's own folder does.
    if (geteuid() == 0) {
        // A file under /proc cannot be made even by the superuser. The test asks only that a real
        // reason comes back.
        QVERIFY(!SaveRollHistory(history, QStringLiteral("/proc/pipscast-rolls.csv"), &error));
        QVERIFY2(!error.isEmpty() && error != QLatin1String("Unknown error"), qPrintable(error));
        return;
    }
    // With read and search only, the folder takes no new file, though the old file stays writable.
    QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    const bool saved = SaveRollHistory(history, fileName, &error);
    // Restored before the checks, so that a failure still lets the temporary folder be removed.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!saved);
    QCOMPARE(error, reason);
    QCOMPARE(ReadAll(fileName), QByteArray("old rolls\n"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("rolls.csv") });
}

void TestRollHistory::copyKeepsTheRollsOfItsMoment_data()
{
    // Rolls of 30 one-byte values: the records and the values fill their
    // blocks at different rolls, so copies land on block ends of each.
    QTest::addColumn<int>("before");
    // 65536 / 32 = 2048 records fill a block. Values of one byte each, 30 per roll, take 65520
    // bytes after 2184 rolls, so the 2185th straddles two blocks. "Several blocks" is 3 × 2048 + 7
    // = 6151 rolls.
    const int recordsPerBlock = 65536 / 32;
    QTest::newRow("empty") << 0;
    QTest::newRow("one roll") << 1;
    QTest::newRow("records end a block") << recordsPerBlock;
    QTest::newRow("values straddle blocks") << 65536 / 30 + 1;
    QTest::newRow("several blocks") << 3 * recordsPerBlock + 7;
}

void TestRollHistory::copyKeepsTheRollsOfItsMoment()
{
    QFETCH(int, before);

    TRollRecordStore history;
    AddRolls(history, 0, before);
    // The copy is taken at the row's count, and afterwards each side adds rolls of its own.
    TRollRecordStore copy = history;
    // Both go on: neither sees the other's rolls.
    AddRolls(history, before, 3000);
    // The copy's rolls have adjustments from 100000 and 4 dice, unlike anything in the original,
    // so a block the two still shared would show in the checks.
    AddRolls(copy, 100000, 5, 4);
    QCOMPARE(copy.Size(), std::size_t(before + 5));
    QCOMPARE(history.Size(), std::size_t(before + 3000));
    for (int i = 0; i < before + 3000; ++i) {
        const TRollRequest &request = history.Request(std::size_t(i));
        QCOMPARE(request.TotalAdjust, std::uint32_t(i));
        QCOMPARE(history.Values(std::size_t(i)), Values(30, std::uint32_t(1 + i % 100)));
    }
    for (int i = 0; i < before + 5; ++i) {
        // Copied rolls keep their index as adjustment. The copy's own rolls start at 100000, whose
        // dice show 1 + 100000 % 100 = 1.
        const std::uint32_t expected
            = i < before ? std::uint32_t(i) : std::uint32_t(100000 + i - before);
        QCOMPARE(copy.Request(std::size_t(i)).TotalAdjust, expected);
        QCOMPARE(copy.Values(std::size_t(i)),
            Values(i < before ? 30 : 4, std::uint32_t(1 + int(expected) % 100)));
    }
    // A cleared history leaves its copies whole.
    history.Clear();
    QCOMPARE(copy.Size(), std::size_t(before + 5));
    // With no rolls copied, the copy's first roll is its own, with adjustment 100000.
    QCOMPARE(copy.Request(0).TotalAdjust, before > 0 ? 0u : 100000u);
}

void TestRollHistory::saveRefusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("behindLink");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << "folder" << false << "it is a folder";
    QTest::newRow("named pipe") << "pipe" << false
                                << "it is a named pipe (FIFO), not a regular file";
    QTest::newRow("named pipe behind a link")
        << "pipe" << true << "it is a named pipe (FIFO), not a regular file";
    QTest::newRow("device") << "device" << false << "it is a device, not a regular file";
    QTest::newRow("device behind a link")
        << "device" << true << "it is a device, not a regular file";
    QTest::newRow("socket") << "socket" << false << "it is a socket, not a regular file";
}

void TestRollHistory::saveRefusesWhatIsNoRegularFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, behindLink);
    QFETCH(QString, reason);

    QTemporaryDir folder;
    const QByteArray target = QFile::encodeName(folder.filePath(QStringLiteral("target")));
    std::unique_ptr<TBoundSocket> socket;
    int reader = -1;
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("target")));
    } else if (kind == QLatin1String("pipe")) {
        // The read end is opened non-blocking below, so the open does not wait for a writer.
        QCOMPARE(mkfifo(target.constData(), 0644), 0);
        // A reader, so that a save that opened the pipe would neither wait
        // nor go unseen: what it wrote would be there to read.
        reader = open(target.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
    } else if (kind == QLatin1String("device")) {
        if (geteuid() != 0)
            QSKIP("making a device node takes the superuser");
        // Made only as the superuser, and skipped where the system refuses the node.
        if (mknod(target.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("no device node can be made here");
    } else {
        socket = std::make_unique<TBoundSocket>(target);
        QVERIFY(socket->IsBound());
    }
    struct stat made
    {
    };
    // The node's type, inode and device number are taken now, to prove afterwards that the same
    // node is still there.
    QCOMPARE(lstat(target.constData(), &made), 0);

    QString fileName = QFile::decodeName(target);
    if (behindLink) {
        fileName = folder.filePath(QStringLiteral("link.csv"));
        // Through a link, the save must look at what the link names and refuse it just the same.
        QVERIFY(QFile::link(QFile::decodeName(target), fileName));
    }
    // Listed after the link exists, so the later comparison counts only what the save itself
    // leaves.
    const QList<QByteArray> entries = Entries(folder.path());

    TRollRecordStore history;
    AddRolls(history, 0, 10);
    QString error;
    QVERIFY(!SaveRollHistory(history, fileName, &error));
    QCOMPARE(error, reason);

    // Nothing was made, replaced or written.
    QCOMPARE(Entries(folder.path()), entries);
    struct stat after
    {
    };
    QCOMPARE(lstat(target.constData(), &after), 0);
    QCOMPARE(after.st_mode, made.st_mode);
    QCOMPARE(after.st_ino, made.st_ino);
    QCOMPARE(after.st_rdev, made.st_rdev);
    if (reader >= 0) {
        char byte = 0;
        const ssize_t got = read(reader, &byte, 1);
        close(reader);
        // Nothing in the pipe, and no writer ever opened it.
        QCOMPARE(got, ssize_t(0));
    }
}

void TestRollHistory::saveRefusesANameItCannotKeep_data()
{
    // A name whose bytes are not UTF-8 reaches the program with U+FFFD in
    // their place, as a file dialog that hands back a URL decodes it; saving
    // under that would make a file of another name.
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("existing file not UTF-8")
        << QByteArray("\xff.csv") << QStringLiteral("\uFFFD.csv");
    QTest::newRow("new name read from a folder not UTF-8")
        << QByteArray() << QStringLiteral("rolls \uFFFD\uFFFD.csv");
    QTest::newRow("lone surrogate")
        << QByteArray() << QString(QChar(0xD800)) + QStringLiteral(".csv");
}

void TestRollHistory::saveRefusesANameItCannotKeep()
{
    QFETCH(QByteArray, existing);
    QFETCH(QString, chosen);

    QTemporaryDir folder;
    // The folder as bytes, for calls that need a name Qt cannot build from text.
    const QByteArray folderBytes = QFile::encodeName(folder.path()) + '/';
    if (!existing.isEmpty()) {
        const int handle = open((folderBytes + existing).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(handle >= 0);
        QCOMPARE(write(handle, "old rolls\n", 10), ssize_t(10));
        close(handle);
        // The raw name decodes to the text the row hands the save, so the chosen name and the file
        // on disk differ in their bytes.
        QCOMPARE(QFile::decodeName(existing), chosen);
    }
    const QList<QByteArray> entries = Entries(folder.path());

    TRollRecordStore history;
    AddRolls(history, 0, 3);
    QString error;
    // The save must refuse before it touches anything: the folder's entries and the old file's
    // content stay as they were.
    QVERIFY(!SaveRollHistory(history, folder.filePath(chosen), &error));
    QCOMPARE(error,
        QStringLiteral("its name is not valid UTF-8 text, so it cannot be kept as it is; choose "
                       "another name"));
    QCOMPARE(Entries(folder.path()), entries);
    if (!existing.isEmpty()) {
        const int handle = open((folderBytes + existing).constData(), O_RDONLY);
        QVERIFY(handle >= 0);
        char bytes[32] = {};
        const ssize_t got = read(handle, bytes, sizeof(bytes));
        close(handle);
        // Qt cannot name it to remove it with the folder.
        unlink((folderBytes + existing).constData());
        QCOMPARE(QByteArray(bytes, int(got)), QByteArray("old rolls\n"));
    }
}

void TestRollHistory::saveKeepsTheOldModeAndLinks()
{
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("rolls.csv"));
    const QString link = folder.filePath(QStringLiteral("latest.csv"));
    WriteFile(fileName, "old rolls\n");
    // Owner read and write plus group read: a mode the save must carry over to the file that
    // replaces this one.
    QVERIFY(
        QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QFile::Permissions mode = QFile::permissions(fileName);
    // A relative link that names the file inside the same folder.
    QVERIFY(QFile::link(QStringLiteral("rolls.csv"), link));

    TRollRecordStore history;
    AddRolls(history, 0, 2);
    QString error;
    // Saved through the link's name, not the file's.
    QVERIFY2(SaveRollHistory(history, link, &error), qPrintable(error));

    // The file the link names is replaced; the link stays a link to it.
    QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(fileName).absoluteFilePath());
    QCOMPARE(SavedAdjustments(fileName), (QList<int> { 0, 1 }));
    QCOMPARE(QFile::permissions(fileName), mode);
    QCOMPARE(Entries(folder.path()), (QList<QByteArray> { "latest.csv", "rolls.csv" }));
}

void TestRollHistory::cancelledSaveLeavesTheOldFile()
{
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("rolls.csv"));
    WriteFile(fileName, "old rolls\n");
    // More than one block of writing, so that the stop is seen on the way.
    TRollRecordStore history;
    AddRolls(history, 0, 20000);

    TRollHistorySaveControl control;
    // Requested before the save starts. The error text is pre-filled so the next check can prove
    // that a cancelled save empties it instead of leaving it alone.
    control.CancelRequested = true;
    QString error = QStringLiteral("(untouched)");
    QVERIFY(!SaveRollHistory(history, fileName, &error, &control));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(ReadAll(fileName), QByteArray("old rolls\n"));
    QCOMPARE(Entries(folder.path()), QList<QByteArray> { "rolls.csv" });
}

void TestRollHistory::killedSaveLeavesNothingBehind()
{
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("rolls.csv"));
    WriteFile(fileName, "old rolls\n");
    TRollRecordStore history;
    AddRolls(history, 0, 20000); // several blocks of writing
    const QByteArray folderBytes = QFile::encodeName(folder.path());
    // Checks whether this folder's file system can make unnamed files with O_TMPFILE; the checks
    // after the kill differ on that.
    const int unnamed = open(folderBytes.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed >= 0)
        close(unnamed);

    // A process of its own saves and is held after its first block, killed
    // there as a crash or kill -9 would end it.
    int ready[2];
    QCOMPARE(pipe(ready), 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        close(ready[0]);
        TRollHistorySaveControl control;
        // Called with the amount written so far. The call at 0 returns at once; the next one
        // signals the parent through the pipe and then waits forever.
        control.BeforeWrite = [&ready](std::size_t written) {
            if (written == 0)
                return;
            if (write(ready[1], "h", 1) != 1)
                _exit(2);
            for (;;)
                pause();
        };
        QString error;
        SaveRollHistory(history, fileName, &error, &control);
        _exit(1);
    }
    close(ready[1]);
    pollfd readable { ready[0], POLLIN, 0 };
    char byte = 0;
    // Waits up to 60 seconds for the child's byte. The entries are then listed while the child is
    // held in the middle of its save.
    const bool held = poll(&readable, 1, 60000) == 1 && read(ready[0], &byte, 1) == 1;
    const QList<QByteArray> whileHeld = Entries(folder.path());
    // SIGKILL leaves the save no chance to clean up, just as a crash would not.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    QVERIFY(held);
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    QCOMPARE(ReadAll(fileName), QByteArray("old rolls\n"));
    const QList<QByteArray> afterKill = Entries(folder.path());
    if (unnamed >= 0) {
        // The file being written had no name to leave.
        QCOMPARE(whileHeld, QList<QByteArray> { "rolls.csv" });
        QCOMPARE(afterKill, QList<QByteArray> { "rolls.csv" });
    } else {
        // Without unnamed files, the killed save leaves its named temporary beside the file.
        QCOMPARE(afterKill.size(), 2);
    }
    // The next save of the file leaves it alone in its folder either way.
    QString error;
    // The next save removes that temporary, the case saveRemovesItsOwnStaleTemporaries checks by
    // name.
    QVERIFY2(SaveRollHistory(history, fileName, &error), qPrintable(error));
    QCOMPARE(Entries(folder.path()), QList<QByteArray> { "rolls.csv" });
    QCOMPARE(SavedAdjustments(fileName).size(), 20000);
}

void TestRollHistory::saveRemovesItsOwnStaleTemporaries()
{
    // What saves cut off on a file system without unnamed files leave, beside
    // other names that are not theirs to remove.
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("rolls.csv"));
    const QByteArray prefix = TFileReplacement::TemporaryPrefix("rolls.csv");
    // The prefix is a hidden name built from the target's name and a fixed tag.
    QCOMPARE(prefix, QByteArray(".rolls.csv.pipscast-"));
    // As these names show, a six-character suffix after this file's prefix marks a stale
    // temporary. "toolong" has seven characters, and the other file's prefix is not this file's,
    // so both stay.
    const QList<QByteArray> stale { prefix + "a1B2c3", prefix + "zzzzzz" };
    const QList<QByteArray> kept { prefix + "live00", prefix + "toolong",
        ".other.csv.pipscast-a1B2c3", "rolls.csv", "notes.txt" };
    for (const QByteArray &name : stale + kept)
        WriteFile(folder.filePath(QFile::decodeName(name)), "left\n");
    // A save of another process, still running: its temporary is locked.
    const int live
        = open(QFile::encodeName(folder.filePath(QFile::decodeName(prefix + "live00"))).constData(),
            O_RDONLY | O_CLOEXEC);
    QVERIFY(live >= 0);
    // The exclusive flock held here marks "live00" as in use, and the save is expected to leave
    // it.
    QCOMPARE(flock(live, LOCK_EX | LOCK_NB), 0);

    TRollRecordStore history;
    AddRolls(history, 0, 3);
    QString error;
    const bool saved = SaveRollHistory(history, fileName, &error);
    // Closing releases the lock.
    close(live);
    QVERIFY2(saved, qPrintable(error));
    QList<QByteArray> expected = kept;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(Entries(folder.path()), expected);
    QCOMPARE(SavedAdjustments(fileName), (QList<int> { 0, 1, 2 }));
}

void TestRollHistory::backgroundSaveWritesTheHistoryOfItsStart()
{
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("rolls.csv"));
    TRollRecordStore history;
    const int atStart = 40000;
    AddRolls(history, 0, atStart);

    TRollHistorySave save;
    QSignalSpy finished(&save, &TRollHistorySave::Finished);
    // Start takes the history as it is at that moment: RollsToWrite is fixed at 40000, though
    // rolls are added while the thread runs.
    QVERIFY(save.Start(history, fileName));
    QVERIFY(save.IsRunning());
    QCOMPARE(save.RollsToWrite(), std::size_t(atStart));
    // One save at a time.
    QVERIFY(!save.Start(history, folder.filePath(QStringLiteral("other.csv"))));
    // Rolls added while the thread reads: into the blocks it shares too.
    AddRolls(history, atStart, 5000);
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.size(), 1);
    // Finished carries the outcome first and, on failure, the reason second.
    QCOMPARE(finished.first().at(0).value<TRollHistorySave::TOutcome>(), TRollHistorySave::Saved);
    QVERIFY(!save.IsRunning());
    QCOMPARE(save.RollsWritten(), std::size_t(atStart));

    const QList<int> saved = SavedAdjustments(fileName);
    QCOMPARE(saved.size(), atStart);
    QCOMPARE(saved.first(), 0);
    // The file ends with roll 39999, the last one added before the start.
    QCOMPARE(saved.last(), atStart - 1);
    QCOMPARE(history.Size(), std::size_t(atStart + 5000));

    // A refused target ends the same way, with its reason.
    QVERIFY(save.Start(history, folder.path()));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(1).at(0).value<TRollHistorySave::TOutcome>(), TRollHistorySave::Failed);
    QCOMPARE(finished.at(1).at(1).toString(), "it is a folder");
}

void TestRollHistory::keepsExpressionRollsAmongTheOthers()
{
    // Fate dice below zero, dice too large for a byte and explosions, stored
    // and scored again as rolled, between set-up rolls.
    const QStringList texts { QStringLiteral("4dF+2"), QStringLiteral("2d1000kh1-3"),
        QStringLiteral("d6!") };
    // The draws for each expression in turn; the lines checked below show how each is scored.
    const std::vector<std::vector<std::int32_t>> draws { { -1, 0, 1, -1 }, { 999, 1000 },
        { 6, 6, 2 } };
    TRollRecordStore history;
    history.Add(At(9, 0, 0), Request(6, 1, 0, imNone), { 3 });
    for (int i = 0; i < texts.size(); ++i) {
        const TDiceExpression expression = *ParseDiceExpression(texts.at(i)).Expression;
        history.AddExpression(
            At(9, 0, i + 1), expression, ScoreExpression(expression, draws[std::size_t(i)]));
    }
    history.Add(At(9, 1, 0), Request(20, 2, 0, imLowest), { 5, 17 });

    QCOMPARE(history.Size(), std::size_t(5));
    QVERIFY(!history.IsExpression(0));
    QVERIFY(history.IsExpression(2));
    // The totals work out as −1 + 0 + 1 − 1 + 2 = 1; 1000 − 3 = 997, with 999 left out; and 6 + 6
    // + 2 = 14.
    QCOMPARE(history.Line(1), QStringLiteral("4dF+2: -1, 0, +1, -1 = 1"));
    QCOMPARE(history.Line(2), QStringLiteral("2d1000kh1-3: [999], 1000 = 997"));
    QCOMPARE(history.Line(3), QStringLiteral("d6!: 6!, 6!, 2 = 14"));
    QCOMPARE(history.Line(4), QStringLiteral("Rolling 2xd20 ignoring lowest roll: [5], 17 = 17"));
    QCOMPARE(history.ExpressionResult(1).Draws(), draws[0]);

    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("mixed.csv"));
    QString error;
    QVERIFY(SaveRollHistory(history, fileName, &error));
    // Expression lines leave the request fields empty and end with their text. The Fate values
    // start with a minus sign, so they are quoted.
    QCOMPARE(ReadAll(fileName),
        QByteArray("time,sides,count,adjustment,ignoring,values,total,expression\n"
                   "09:00:00,6,1,0,none,3,3,\n"
                   "09:00:01,,,,,\"-1 0 +1 -1\",1,4dF+2\n"
                   "09:00:02,,,,,[999] 1000,997,2d1000kh1-3\n"
                   "09:00:03,,,,,6! 6! 2,14,d6!\n"
                   "09:01:00,20,2,0,lowest roll,[5] 17,17,\n"));
}

// QSignalSpy::wait needs an event loop, so this test runs with a core application object.
QTEST_GUILESS_MAIN(TestRollHistory)
#include "tst_rollhistory.moc"
