/*
 * Tests ComputeRollOdds, the exact chance of each total a request can give, against the engine
 * itself and against known figures. For small requests, Enumerate walks every ordered roll through
 * ScoreRoll and counts the totals. The odds must match that count in range, chance per total, mean
 * and spread under several modes. Other cases check known tables for 3d6 and 4d6, far tails of
 * thirty d100 and the AtLeast, AtMost and Exactly queries. They also cover one-total requests, the
 * limits in OddsAvailable, and the locale-free, tab-separated text of OddsTableText.
 */
#include "RollEngine.h"
#include "RollOdds.h"
#include "TestRequest.h"

#include <QtTest>

#include <clocale>
#include <cmath>
#include <map>

namespace {

// Every ordered outcome scored by the engine itself: how many give each total.
std::map<std::uint32_t, std::uint64_t> Enumerate(const TRollRequest &request)
{
    std::map<std::uint32_t, std::uint64_t> counts;
    // Starts at all ones and counts up like an odometer with the first die as the lowest digit:
    // for 2d6, 1,1 then 2,1 up to 6,1, then 1,2. It ends after the roll of all DiceSides, so
    // sides^count rolls are scored.
    std::vector<std::uint32_t> values(request.DiceCount, 1);
    for (;;) {
        ++counts[ScoreRoll(request, values).Total];
        std::size_t i = 0;
        // Dice at their top side roll back to 1 and carry into the next die; once every die has
        // carried, every roll has been seen. With no dice, the single empty roll is scored once
        // and the loop stops at once.
        while (i < values.size() && values[i] == request.DiceSides)
            values[i++] = 1;
        if (i == values.size())
            break;
        ++values[i];
    }
    return counts;
}

bool Close(long double actual, long double expected, long double relative)
{
    // The tolerance is relative to the expected value, so when expected is 0 only an exact 0
    // passes: totals that cannot come up must get no chance at all.
    return std::fabs(actual - expected) <= relative * std::fabs(expected);
}

QString Describe(long double value)
{
    // Uses 17 significant digits after narrowing to double, enough to tell any two doubles apart
    // in a failure message.
    return QString::number(double(value), 'g', 17);
}

} // namespace

class TestRollOdds : public QObject
{
    Q_OBJECT

private slots:
    void matchesEveryOutcome_data();
    void matchesEveryOutcome();
    void publishedFigures_data();
    void publishedFigures();
    void farTailsOfTheLargestRoll_data();
    void farTailsOfTheLargestRoll();
    void chancesOfAChosenTotal();
    void degenerateRequests_data();
    void degenerateRequests();
    void requestsBeyondTheLimits();
    void tableText();
    void tableTextIgnoresTheLocale();
};

void TestRollOdds::matchesEveryOutcome_data()
{
    QTest::addColumn<std::uint32_t>("sides");
    QTest::addColumn<std::uint32_t>("count");
    QTest::addColumn<std::uint32_t>("adjust");

    QTest::newRow("4d6") << 6u << 4u << 0u;
    QTest::newRow("3d20") << 20u << 3u << 0u;
    QTest::newRow("5d4+3") << 4u << 5u << 3u;
    QTest::newRow("2d100+7") << 100u << 2u << 7u;
    QTest::newRow("5d10") << 10u << 5u << 0u;
    QTest::newRow("7d3") << 3u << 7u << 1u;
    QTest::newRow("1d12+11") << 12u << 1u << 11u;
    QTest::newRow("2d1") << 1u << 2u << 0u;
}

void TestRollOdds::matchesEveryOutcome()
{
    QFETCH(std::uint32_t, sides);
    QFETCH(std::uint32_t, count);
    QFETCH(std::uint32_t, adjust);

    // Every ordered roll is equally likely, so a total's chance is its count over sides^count,
    // e.g. 6^4 = 1296 for 4d6.
    const long double outcomes = std::pow((long double)sides, (long double)count);
    // Besides the named modes 0 to 3, the values -1 and 7 have no mode named for them; the odds
    // must still match whatever the engine scores for them.
    for (int mode : { -1, 0, 1, 2, 3, 7 }) {
        const TRollRequest request = Request(sides, count, adjust, mode);
        const auto counts = Enumerate(request);
        const TRollOdds odds = ComputeRollOdds(request);
        const QByteArray where = QByteArray("mode ") + QByteArray::number(mode);

        QCOMPARE(odds.MinTotal, counts.begin()->first);
        QCOMPARE(odds.MaxTotal(), counts.rbegin()->first);
        long double sum = 0;
        // Walks every total in the range, not only the enumerated ones, so any gap inside the
        // range must read 0.
        for (std::uint32_t total = odds.MinTotal; total <= odds.MaxTotal(); ++total) {
            const auto found = counts.find(total);
            const long double expected
                = found == counts.end() ? 0.0L : (long double)found->second / outcomes;
            const long double actual = odds.Exactly(total);
            QVERIFY2(Close(actual, expected, 1e-15L),
                qPrintable(where + " total " + QByteArray::number(total) + ": "
                    + Describe(actual).toLatin1() + " against " + Describe(expected).toLatin1()));
            sum += actual;
        }
        QVERIFY2(Close(sum, 1.0L, 1e-15L), where.constData());

        long double mean = 0;
        for (const auto &[total, ways] : counts)
            mean += (long double)total * (long double)ways / outcomes;
        long double variance = 0;
        for (const auto &[total, ways] : counts)
            variance += ((long double)total - mean) * ((long double)total - mean)
                * (long double)ways / outcomes;
        QVERIFY2(Close(odds.Mean, mean, 1e-15L), where.constData());
        // An absolute bound rather than a relative one, since a deviation can be 0, as with 2d1,
        // whose every roll gives the same total.
        QVERIFY2(
            std::fabs(odds.StandardDeviation - std::sqrt(variance)) <= 1e-14L, where.constData());
    }
}

void TestRollOdds::publishedFigures_data()
{
    QTest::addColumn<std::uint32_t>("sides");
    QTest::addColumn<std::uint32_t>("count");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<std::uint64_t>>("ways"); // from the smallest total on
    QTest::addColumn<std::uint32_t>("firstTotal");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("deviation");

    // Three six-sided dice: the classic bell of 3 to 18 out of 216.
    QTest::newRow("3d6") << 6u << 3u << 0
                         << QList<std::uint64_t> { 1, 3, 6, 10, 15, 21, 25, 27, 27, 25, 21, 15, 10,
                                6, 3, 1 }
                         << 3u << 10.5 << std::sqrt(35.0 / 4.0);
    // Four six-sided dice leaving out the lowest, out of 1296: the usual way
    // to roll a character's abilities, mean 15869 / 1296.
    QTest::newRow("4d6 leaving out the lowest") << 6u << 4u << 1
                                                << QList<std::uint64_t> { 1, 4, 10, 21, 38, 62, 91,
                                                       122, 148, 167, 172, 160, 131, 94, 54, 21 }
                                                << 3u << 15869.0 / 1296.0 << 2.8468444453115;
}

void TestRollOdds::publishedFigures()
{
    QFETCH(std::uint32_t, sides);
    QFETCH(std::uint32_t, count);
    QFETCH(int, mode);
    QFETCH(QList<std::uint64_t>, ways);
    QFETCH(std::uint32_t, firstTotal);
    QFETCH(double, mean);
    QFETCH(double, deviation);

    const TRollOdds odds = ComputeRollOdds(Request(sides, count, 0, mode));
    QCOMPARE(odds.MinTotal, firstTotal);
    // The table runs from MinTotal with one entry per total: 16 entries for both rows, totals 3 to
    // 18.
    QCOMPARE(odds.Probabilities.size(), std::size_t(ways.size()));
    const long double outcomes = std::pow((long double)sides, (long double)count);
    for (int i = 0; i < ways.size(); ++i)
        QVERIFY2(Close(odds.Probabilities[i], (long double)ways[i] / outcomes, 1e-15L),
            qPrintable(QString::number(firstTotal + i)));
    QVERIFY(Close(odds.Mean, mean, 1e-14L));
    QVERIFY(std::fabs(double(odds.StandardDeviation) - deviation) < 1e-9);
    // 18 comes up one way in 216 for 3d6, printed with 12 significant digits as 0.00462962962963,
    // and 21 ways in 1296 when the lowest of four is left out, printed as 0.0162037037037.
    QCOMPARE(ProbabilityText(odds.Exactly(18)),
        count == 4 ? QStringLiteral("0.0162037037037") : QStringLiteral("0.00462962962963"));
}

void TestRollOdds::farTailsOfTheLargestRoll_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<std::uint32_t>("total");
    QTest::addColumn<double>("ways"); // out of 100^30

    // Thirty ones, or twenty-nine and one more.
    QTest::newRow("none, smallest") << 0 << 30u << 1.0;
    QTest::newRow("none, next") << 0 << 31u << 30.0;
    QTest::newRow("none, third") << 0 << 32u << 465.0; // two extra pips: 30 + C(30, 2)
    QTest::newRow("none, largest") << 0 << 3000u << 1.0;
    QTest::newRow("lowest, smallest") << 1 << 29u << 1.0;
    // All thirty at 100, or one die below 100 in any of 30 places: 1 + 30 × 99 = 2971.
    QTest::newRow("lowest, largest") << 1 << 2900u << 2971.0;
    // Twenty-nine ones and one die of any value.
    QTest::newRow("highest, smallest") << 2 << 29u << 2971.0;
    QTest::newRow("highest, largest") << 2 << 2900u << 1.0;
    // Twenty-nine ones and a higher die: the first 1 and that die go.
    QTest::newRow("highest + lowest, smallest") << 3 << 28u << 2970.0;
    // Only thirty hundreds leave 29 hundreds: one die out.
    QTest::newRow("highest + lowest, largest") << 3 << 2900u << 1.0;
    // Nothing reaches between 2800 and 2900 but equal values: 29 x 99.
    QTest::newRow("highest + lowest, all 99") << 3 << 2871u << 1.0;
    QTest::newRow("highest + lowest, gap") << 3 << 2870u << 0.0;
}

void TestRollOdds::farTailsOfTheLargestRoll()
{
    QFETCH(int, mode);
    QFETCH(std::uint32_t, total);
    QFETCH(double, ways);

    const TRollOdds odds = ComputeRollOdds(Request(100, 30, 0, mode));
    // 100^30 = 10^60, so each expected chance is ways times 1e-60.
    const long double expected = (long double)ways * 1e-60L;
    QVERIFY2(Close(odds.Exactly(total), expected, 1e-13L),
        qPrintable(Describe(odds.Exactly(total)) + " against " + Describe(expected)));
    long double sum = 0;
    for (long double p : odds.Probabilities)
        sum += p;
    // Even with ends this small, the whole table must still sum to 1.
    QVERIFY(Close(sum, 1.0L, 1e-15L));
}

void TestRollOdds::chancesOfAChosenTotal()
{
    // 2d6: 7 comes up 6 ways out of 36, 8 or more 15 ways, 4 or less 6 ways.
    const TRollOdds odds = ComputeRollOdds(Request(6, 2, 0, imNone));
    QVERIFY(Close(odds.Exactly(7), 6.0L / 36, 1e-16L));
    QVERIFY(Close(odds.AtLeast(8), 15.0L / 36, 1e-16L));
    QVERIFY(Close(odds.AtMost(4), 6.0L / 36, 1e-16L));
    // Every total is certain, exactly.
    QCOMPARE(odds.AtLeast(2), 1.0L);
    QCOMPARE(odds.AtMost(12), 1.0L);
    QCOMPARE(odds.AtLeast(13), 0.0L);
    QCOMPARE(odds.AtMost(1), 0.0L);
    QCOMPARE(odds.Exactly(1), 0.0L);
    // Queries past either end of the range 2 to 12 still answer: every roll is at least 0 and at
    // most 400.
    QCOMPARE(odds.AtLeast(0), 1.0L);
    QCOMPARE(odds.AtMost(400), 1.0L);
    // 7 has the largest chance, 6 in 36.
    QCOMPARE(odds.MostLikely(), 7u);
    QVERIFY(odds.Contains(2) && odds.Contains(12) && !odds.Contains(13));
}

void TestRollOdds::degenerateRequests_data()
{
    QTest::addColumn<std::uint32_t>("sides");
    QTest::addColumn<std::uint32_t>("count");
    QTest::addColumn<std::uint32_t>("adjust");
    QTest::addColumn<int>("mode");
    QTest::addColumn<std::uint32_t>("total"); // the one total that can come up

    // The engine leaves the single die out, whatever its value.
    QTest::newRow("one die, lowest") << 6u << 1u << 4u << 1 << 4u;
    QTest::newRow("one die, highest + lowest") << 20u << 1u << 0u << 3 << 0u;
    QTest::newRow("no dice") << 6u << 0u << 5u << 0 << 5u;
    QTest::newRow("no dice, lowest") << 6u << 0u << 2u << 1 << 2u;
    // A die of no sides draws 0 and shows 1.
    QTest::newRow("no sides") << 0u << 3u << 0u << 0 << 3u;
    QTest::newRow("no sides, highest + lowest") << 0u << 3u << 1u << 3 << 3u;
}

void TestRollOdds::degenerateRequests()
{
    QFETCH(std::uint32_t, sides);
    QFETCH(std::uint32_t, count);
    QFETCH(std::uint32_t, adjust);
    QFETCH(int, mode);
    QFETCH(std::uint32_t, total);

    const TRollRequest request = Request(sides, count, adjust, mode);
    // The engine agrees on what a roll of this request gives.
    QCOMPARE(ScoreRoll(request, std::vector<std::uint32_t>(count, 1)).Total, total);
    const TRollOdds odds = ComputeRollOdds(request);
    QCOMPARE(odds.MinTotal, total);
    QCOMPARE(odds.MaxTotal(), total);
    QCOMPARE(odds.Exactly(total), 1.0L);
    QCOMPARE(odds.Mean, (long double)total);
    QCOMPARE(odds.StandardDeviation, 0.0L);
}

void TestRollOdds::requestsBeyondTheLimits()
{
    // 30 dice of 100 sides, 100 of 30 and one of 3000 are allowed. 101 dice of one side are
    // refused although they have a single outcome, so the die count is limited on its own.
    QVERIFY(OddsAvailable(Request(100, 30, 0, imHighestLowest)));
    QVERIFY(OddsAvailable(Request(30, 100, 0, imNone)));
    QVERIFY(OddsAvailable(Request(3000, 1, 0, imNone)));
    QVERIFY(!OddsAvailable(Request(100, 31, 0, imNone)));
    QVERIFY(!OddsAvailable(Request(1, 101, 0, imNone)));
    QVERIFY(!OddsAvailable(Request(4294967295u, 2, 0, imNone)));
    // A refused request yields empty odds, and the table text of empty odds is only the header
    // line.
    QVERIFY(ComputeRollOdds(Request(100, 31, 0, imNone)).IsEmpty());
    QCOMPARE(OddsTableText(TRollOdds()), QStringLiteral("total\tprobability\n"));

    // The widest counts the limits allow: 100 dice of 30 sides.
    const TRollOdds odds = ComputeRollOdds(Request(30, 100, 0, imHighestLowest));
    long double sum = 0;
    for (long double p : odds.Probabilities)
        sum += p;
    QVERIFY(Close(sum, 1.0L, 1e-15L));
    // The least total is 98: ninety-nine ones and one die from 2 to 30 in any of 100 places, 100 ×
    // 29 ways. All ones keeps one more die and totals 99.
    QVERIFY(Close(odds.Exactly(98), 100.0L * 29 / std::pow(30.0L, 100.0L), 1e-13L));
}

void TestRollOdds::tableText()
{
    QCOMPARE(OddsTableText(ComputeRollOdds(Request(6, 1, 2, imNone))),
        QStringLiteral("total\tprobability\n"
                       "3\t0.166666666667\n4\t0.166666666667\n5\t0.166666666667\n"
                       "6\t0.166666666667\n7\t0.166666666667\n8\t0.166666666667\n"));

    // 3d6 under highest + lowest: the middle die, 1 to 6, or two equal dice
    // when all three are equal; 7, 9 and 11 cannot come up and get no line.
    const QStringList lines = OddsTableText(ComputeRollOdds(Request(6, 3, 0, imHighestLowest)))
                                  .split(QLatin1Char('\n'));
    QStringList totals;
    // Skips the header and the empty string left after the final newline.
    for (const QString &line : lines.mid(1, lines.size() - 2))
        totals << line.section(QLatin1Char('\t'), 0, 0);
    QCOMPARE(totals.join(QLatin1Char(' ')), QStringLiteral("1 2 3 4 5 6 8 10 12"));
    // The text ends in a newline, so splitting it leaves an empty last piece.
    QCOMPARE(lines.last(), QString());
    // Three 4s and nothing else.
    QCOMPARE(lines.at(7), QStringLiteral("8\t0.00462962962963"));

    // Tiny chances keep 12 significant digits in exponent form.
    const QString far = OddsTableText(ComputeRollOdds(Request(100, 30, 0, imHighestLowest)));
    // The lowest total, 28, has 2970 ways in 10^60, printed as 2.97e-57 with no trailing zeros.
    QVERIFY2(far.startsWith(QStringLiteral("total\tprobability\n28\t2.97e-57\n")),
        qPrintable(far.left(80)));
}

void TestRollOdds::tableTextIgnoresTheLocale()
{
    const QString expected = OddsTableText(ComputeRollOdds(Request(20, 3, 0, imLowest)));
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The string setlocale returns may be overwritten by the next call, so it is copied before the
    // switch; a null result falls back to "C".
    const char *cLocale = std::setlocale(LC_NUMERIC, nullptr);
    const std::string savedC = cLocale ? cLocale : "C";
    // If this locale is not installed, the call fails and the C side of the check runs under the
    // old locale, while Qt's default is still German.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const QString text = OddsTableText(ComputeRollOdds(Request(20, 3, 0, imLowest)));
    std::setlocale(LC_NUMERIC, savedC.c_str());
    QLocale::setDefault(saved);
    QCOMPARE(text, expected);
    // German writes 0,5 for 0.5, so a comma anywhere, or no "0." after a tab, would show that the
    // locale was used.
    QVERIFY(!text.contains(QLatin1Char(',')));
    QVERIFY(text.contains(QStringLiteral("\t0.")));
}

QTEST_GUILESS_MAIN(TestRollOdds)
#include "tst_rollodds.moc"
