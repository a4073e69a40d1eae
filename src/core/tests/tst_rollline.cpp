/*
 * Checks the text a scored roll turns into. Each row gives the die size, the drawn values, an
 * ignore mode as a plain int and an adjustment. The test builds a TRollRequest, scores the values
 * with ScoreRoll and compares the line that RollLine or RollSpokenLine makes from the result. The
 * copied form brackets each left-out die and ends in "= total", while the spoken form says "left
 * out" and ends in ", total". A last case changes the default locale to show that numbers keep
 * plain digits with no grouping.
 */
#include "RollEngine.h"
#include "RollLine.h"

#include <QtTest>

using Values = std::vector<std::uint32_t>;
// Lets a std::vector of drawn values sit in a QTest data column and come back out through QFETCH.
Q_DECLARE_METATYPE(Values)

class TestRollLine : public QObject
{
    Q_OBJECT

private slots:
    void rollLine_data();
    void rollLine();
    void spokenLine_data();
    void spokenLine();
    void digitsIgnoreTheLocale();
};

void TestRollLine::rollLine_data()
{
    QTest::addColumn<std::uint32_t>("sides");
    QTest::addColumn<Values>("values");
    // Kept as an int so a row can hold -1, which no mode is named for; in these rows 0 leaves
    // nothing out, 1 the lowest, 2 the highest and 3 both.
    QTest::addColumn<int>("mode");
    QTest::addColumn<std::uint32_t>("adjust");
    QTest::addColumn<QString>("line");

    QTest::newRow("one die") << 6u << Values { 4 } << 0 << 0u << "Rolling d6: 4 = 4";
    QTest::newRow("one die with adjustment")
        << 8u << Values { 8 } << 0 << 7u << "Rolling d8+7: 8 = 15";
    QTest::newRow("highest + lowest")
        << 20u << Values { 14, 3, 19 } << 3 << 0u
        << "Rolling 3xd20 ignoring highest + lowest roll: 14, [3], [19] = 14";
    QTest::newRow("lowest with adjustment") << 20u << Values { 7, 12 } << 1 << 5u
                                            << "Rolling 2xd20+5 ignoring lowest roll: [7], 12 = 17";
    // With ties, the first lowest and the first highest are bracketed: the 2 in place two and the
    // 6 in place three, so 5 + 2 + 6 = 13 is kept.
    QTest::newRow("ties mark the first die") << 6u << Values { 5, 2, 6, 2, 6 } << 3 << 0u
                                             << "Rolling 5xd6 ignoring highest + lowest roll: "
                                                "5, [2], [6], 2, 6 = 13";
    // Three equal dice lose only one: 3 + 3 kept, plus 2, gives 8.
    QTest::newRow("all equal leaves one out") << 4u << Values { 3, 3, 3 } << 3 << 2u
                                              << "Rolling 3xd4+2 ignoring highest + lowest roll: "
                                                 "[3], 3, 3 = 8";
    QTest::newRow("highest") << 12u << Values { 11, 12, 1 } << 2 << 0u
                             << "Rolling 3xd12 ignoring highest roll: 11, [12], 1 = 12";
    QTest::newRow("none names no mode")
        << 10u << Values { 1, 10 } << 0 << 3u << "Rolling 2xd10+3: 1, 10 = 14";
    QTest::newRow("unlisted mode leaves nothing out")
        << 10u << Values { 1, 10 } << -1 << 0u << "Rolling 2xd10: 1, 10 = 11";

    // Thirty dice from 100 down to 71, so only the last die is the lowest and only it is
    // bracketed.
    Values thirty;
    QString expected = QStringLiteral("Rolling 30xd100 ignoring lowest roll: ");
    for (std::uint32_t i = 0; i < 30; ++i) {
        thirty.push_back(100 - i);
        if (i > 0)
            expected += QStringLiteral(", ");
        expected += i == 29 ? QStringLiteral("[71]") : QString::number(100 - i);
    }
    // 100 + 99 + ... + 72: the 29 kept values.
    expected += QStringLiteral(" = 2494");
    QTest::newRow("30 dice") << 100u << thirty << 1 << 0u << expected;
}

void TestRollLine::rollLine()
{
    QFETCH(std::uint32_t, sides);
    QFETCH(Values, values);
    QFETCH(int, mode);
    QFETCH(std::uint32_t, adjust);
    QFETCH(QString, line);

    TRollRequest request;
    request.DiceSides = sides;
    // The die count comes from the number of values, so ScoreRoll sees a request that matches the
    // values it is given.
    request.DiceCount = static_cast<std::uint32_t>(values.size());
    request.TotalAdjust = adjust;
    request.IgnoreMode = static_cast<TIgnoreMode>(mode);
    QCOMPARE(RollLine(request, ScoreRoll(request, values)), line);
}

void TestRollLine::spokenLine_data()
{
    QTest::addColumn<std::uint32_t>("sides");
    QTest::addColumn<Values>("values");
    QTest::addColumn<int>("mode");
    QTest::addColumn<std::uint32_t>("adjust");
    QTest::addColumn<QString>("line");

    QTest::newRow("one die") << 6u << Values { 4 } << 0 << 0u << "Rolling d6: 4, total 4";
    QTest::newRow("highest + lowest")
        << 20u << Values { 14, 3, 19 } << 3 << 0u
        << "Rolling 3xd20 ignoring highest + lowest roll: 14, 3 left out, 19 left out, total 14";
    QTest::newRow("all equal leaves one out")
        << 4u << Values { 3, 3, 3 } << 3 << 2u
        << "Rolling 3xd4+2 ignoring highest + lowest roll: 3 left out, 3, 3, total 8";
    QTest::newRow("lowest with adjustment")
        << 20u << Values { 7, 12 } << 1 << 5u
        << "Rolling 2xd20+5 ignoring lowest roll: 7 left out, 12, total 17";
    QTest::newRow("none leaves nothing out")
        << 10u << Values { 1, 10 } << 0 << 3u << "Rolling 2xd10+3: 1, 10, total 14";
}

// Where the copied line marks a left-out die by brackets, which speech
// skips, the spoken one says it.
void TestRollLine::spokenLine()
{
    QFETCH(std::uint32_t, sides);
    QFETCH(Values, values);
    QFETCH(int, mode);
    QFETCH(std::uint32_t, adjust);
    QFETCH(QString, line);

    // Fields in order: sides, count, adjustment, mode.
    const TRollRequest request { sides, std::uint32_t(values.size()), adjust, TIgnoreMode(mode) };
    const TRollResult result = ScoreRoll(request, values);
    QCOMPARE(RollSpokenLine(request, result), line);
    // The value list on its own must carry no bracket either, since it can reach speech without
    // the rest of the line.
    QVERIFY(!RollSpokenValues(result).contains(QLatin1Char('[')));
}

void TestRollLine::digitsIgnoreTheLocale()
{
    // A total of 3000 would read "3,000" or in Arabic-Indic digits if the
    // locale were asked.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    TRollRequest request;
    request.DiceSides = 100;
    request.DiceCount = 30;
    // Thirty hundreds total 3000, which has enough digits for a group separator to appear.
    const QString line = RollLine(request, ScoreRoll(request, Values(30, 100)));
    // Restored before the checks, so a failed check, which returns at once, cannot leave the
    // default changed for later tests.
    QLocale::setDefault(saved);
    QVERIFY2(line.startsWith(QStringLiteral("Rolling 30xd100: 100, 100, ")), qPrintable(line));
    QVERIFY2(line.endsWith(QStringLiteral(", 100 = 3000")), qPrintable(line));
}

QTEST_GUILESS_MAIN(TestRollLine)
#include "tst_rollline.moc"
