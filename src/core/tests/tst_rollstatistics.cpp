#include "DiceExpression.h"
#include "OddsCache.h"
#include "OddsJob.h"
#include "RandomSource.h"
#include "RollEngine.h"
#include "RollOdds.h"
#include "RollRecordStore.h"
#include "RollStatistics.h"
#include "RunStatistics.h"
#include "TestRequest.h"

#include <QtTest>

#include <cmath>
#include <map>
#include <optional>

namespace {

// One roll of Request with the values given, as the history records it.
void AddValues(
    TRunStatistics &statistics, const TRollRequest &request, std::vector<std::uint32_t> values)
{
    statistics.Add(request, values, ScoreRoll(request, values).Total);
}

// Four Fate dice: totals -4 .. 4 in 1, 4, 10, 16, 19, 16, 10, 4, 1 of 81.
TTotalOdds FourFateDiceOdds()
{
    TTotalOdds odds;
    odds.MinTotal = -4;
    for (int ways : { 1, 4, 10, 16, 19, 16, 10, 4, 1 })
        odds.Probabilities.push_back(ways / 81.0);
    return odds;
}

} // namespace

class TestRollStatistics : public QObject
{
    Q_OBJECT

private slots:
    void chiSquaredPValue_data();
    void chiSquaredPValue();
    void midPercentile_data();
    void midPercentile();
    void midPercentileMeanAndVariance_data();
    void midPercentileMeanAndVariance();
    void luckOfTwoSixes();
    void luckTestSizeUnderFairDice();
    void luckTestWaitsForEnoughRolls();
    void loadedDieFlagged_data();
    void loadedDieFlagged();
    void everyDrawnDieCounts();
    void tooFewDice_data();
    void tooFewDice();
    void oddsWorkedOutOncePerSetUp();
    void luckiestAndUnluckiest();
    void catchingUpInStepsEqualsAtOnce();
    void figuresKeptRollByRollEqualFromScratch_data();
    void figuresKeptRollByRollEqualFromScratch();
    void expressionRollsCountTheirDice();
    void oddsThatComeLateCountEveryRollOnce();
    void oddsDroppedFromTheCacheAreWorkedOutAgain_data();
    void oddsDroppedFromTheCacheAreWorkedOutAgain();
    void oddsTooSlowAreGivenUpOnce();
    void words_data();
    void words();
    void numberText_data();
    void numberText();
    void copiedText();
};

void TestRollStatistics::chiSquaredPValue_data()
{
    QTest::addColumn<double>("chiSquared");
    QTest::addColumn<int>("freedom");
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("tolerance");

    // Critical values from a published table of the chi-squared
    // distribution, given there to three or four digits.
    QTest::newRow("11.07, 5 df") << 11.07 << 5 << 0.05 << 2e-4;
    QTest::newRow("3.841, 1 df") << 3.841 << 1 << 0.05 << 2e-4;
    QTest::newRow("6.635, 1 df") << 6.635 << 1 << 0.01 << 2e-5;
    QTest::newRow("16.919, 9 df") << 16.919 << 9 << 0.05 << 2e-4;
    QTest::newRow("21.666, 9 df") << 21.666 << 9 << 0.01 << 2e-5;
    QTest::newRow("30.144, 19 df") << 30.144 << 19 << 0.05 << 2e-4;
    QTest::newRow("123.225, 99 df") << 123.225 << 99 << 0.05 << 2e-4;
    QTest::newRow("0.554, 5 df") << 0.554 << 5 << 0.99 << 2e-4;
    // With two degrees of freedom the tail is exp(-x / 2) exactly.
    QTest::newRow("2 ln 2, 2 df") << 2 * std::log(2.0) << 2 << 0.5 << 1e-12;
    QTest::newRow("20, 2 df") << 20.0 << 2 << std::exp(-10.0) << 1e-15;
    QTest::newRow("nothing off") << 0.0 << 5 << 1.0 << 0.0;
}

void TestRollStatistics::chiSquaredPValue()
{
    QFETCH(double, chiSquared);
    QFETCH(int, freedom);
    QFETCH(double, p);
    QFETCH(double, tolerance);

    const double actual = ChiSquaredPValue(chiSquared, freedom);
    QVERIFY2(std::fabs(actual - p) <= tolerance,
        qPrintable(QStringLiteral("p = %1").arg(actual, 0, 'g', 10)));
}

void TestRollStatistics::midPercentile_data()
{
    QTest::addColumn<TRollRequest>("request");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("mid");

    // By hand: P(total < t) + P(total = t) / 2.
    // Highest of 2d20 is 10: below with (9/20)^2, exactly with 19/400.
    QTest::newRow("2d20+5 keeping the highest, 15")
        << Request(20, 2, 5, imLowest) << qint64(15) << (81 + 19 / 2.0) / 400;
    QTest::newRow("2d6, 7") << Request(6, 2, 0, imNone) << qint64(7) << (15 + 6 / 2.0) / 36;
    QTest::newRow("2d6, 2") << Request(6, 2, 0, imNone) << qint64(2) << 1 / 72.0;
    QTest::newRow("1d20, 15") << Request(20, 1, 0, imNone) << qint64(15) << 14.5 / 20;
    // 3d6: 81 of 216 ways lie below 10 and 27 give it.
    QTest::newRow("3d6, 10") << Request(6, 3, 0, imNone) << qint64(10) << (81 + 27 / 2.0) / 216;
    // Three sixes kept out of four dice: 1 + 4 x 5 of 1296 ways.
    QTest::newRow("4d6 leaving out the lowest, 18")
        << Request(6, 4, 0, imLowest) << qint64(18) << 1 - 21 / 2.0 / 1296;
    // Leaving out both of 3d4 keeps the middle die, except that three equal
    // dice lose one only: a middle 1 comes in 9 of 64 ways (two 1s and a
    // higher die); a total of 2 in 21 ways with a middle 2 that is not all
    // three, and from 1 1 1.
    QTest::newRow("3d4 leaving out both, 2")
        << Request(4, 3, 0, imHighestLowest) << qint64(2) << (9 + 22 / 2.0) / 64;
}

void TestRollStatistics::midPercentile()
{
    QFETCH(TRollRequest, request);
    QFETCH(qint64, total);
    QFETCH(double, mid);

    const TSetUpInfo info = DescribeRequest(request);
    QVERIFY(info.Odds);
    const TLuckScale scale(*info.Odds);
    QVERIFY2(std::fabs(scale.MidPercentile(total) - mid) < 1e-12,
        qPrintable(QString::number(scale.MidPercentile(total), 'g', 15)));
    // A total the set-up cannot give has no place.
    QVERIFY(std::isnan(scale.MidPercentile(scale.MinTotal - 1)));
    QVERIFY(std::isnan(
        scale.MidPercentile(scale.MinTotal + std::int64_t(scale.MidPercentiles.size()))));
}

void TestRollStatistics::midPercentileMeanAndVariance_data()
{
    QTest::addColumn<TRollRequest>("request");

    QTest::newRow("1d6") << Request(6, 1, 0, imNone);
    QTest::newRow("3d6") << Request(6, 3, 0, imNone);
    QTest::newRow("4d6 leaving out the lowest") << Request(6, 4, 0, imLowest);
    QTest::newRow("5d20+3 leaving out both") << Request(20, 5, 3, imHighestLowest);
    QTest::newRow("30d100 leaving out the highest") << Request(100, 30, 0, imHighest);
}

void TestRollStatistics::midPercentileMeanAndVariance()
{
    QFETCH(TRollRequest, request);

    // Worked out from the distribution itself, term by term: the scale's
    // closed form must agree, and the mean must be one half.
    const TSetUpInfo info = DescribeRequest(request);
    const TLuckScale scale(*info.Odds);
    const std::vector<double> &p = info.Odds->Probabilities;
    long double mean = 0;
    for (std::size_t i = 0; i < p.size(); ++i)
        mean += p[i] * scale.MidPercentiles[i];
    long double variance = 0;
    for (std::size_t i = 0; i < p.size(); ++i)
        variance += p[i] * (scale.MidPercentiles[i] - mean) * (scale.MidPercentiles[i] - mean);
    QVERIFY(std::fabs(double(mean) - 0.5) < 1e-12);
    QVERIFY2(std::fabs(double(variance) - scale.Variance) < 1e-12,
        qPrintable(QStringLiteral("%1 against %2").arg(double(variance)).arg(scale.Variance)));
}

void TestRollStatistics::luckOfTwoSixes()
{
    // Two sixes of 1d6: each at 11/12, each with variance (1 - 6/216) / 12,
    // so z = (11/6 - 1) / sqrt(2 x 35/432).
    TRunStatistics statistics;
    AddValues(statistics, Request(6, 1, 0, imNone), { 6 });
    AddValues(statistics, Request(6, 1, 0, imNone), { 6 });
    const TLuckTest luck = statistics.Luck();
    QVERIFY(luck.Possible);
    QCOMPARE(luck.Rolls, std::size_t(2));
    QVERIFY(std::fabs(luck.Mean - 11 / 12.0) < 1e-12);
    const double z = (5 / 6.0) / std::sqrt(70 / 432.0);
    QVERIFY(std::fabs(luck.Z - z) < 1e-12);
    // Two-sided: twice the upper tail of the standard normal at 2.0702.
    QVERIFY2(std::fabs(luck.P - 0.03843) < 1e-4, qPrintable(QString::number(luck.P)));
}

void TestRollStatistics::luckTestWaitsForEnoughRolls()
{
    // Below the minimum the copied figures give no verdict on the luck.
    TRunStatistics statistics;
    for (std::size_t i = 1; i < MinLuckRolls; ++i)
        AddValues(statistics, Request(6, 1, 0, imNone), { 3 });
    QVERIFY(statistics.Luck().TooFew);
    QVERIFY(StatisticsText(statistics)
                .contains(QStringLiteral("\nluck\ttoo few rolls for the test\n")));
    AddValues(statistics, Request(6, 1, 0, imNone), { 4 });
    QVERIFY(!statistics.Luck().TooFew);
    QVERIFY(StatisticsText(statistics).contains(QStringLiteral("\nluck\tmean percentile\t")));
}

void TestRollStatistics::luckTestSizeUnderFairDice()
{
    // Fair dice must be called unusual at p < 0.05 about one run in twenty:
    // 2,000 runs of 50 rolls from the program's own generator and a fixed
    // seed, over a mix of set-ups from a single die to leaving out both.
    const std::vector<TRollRequest> setUps { Request(6, 1, 0, imNone), Request(20, 1, 0, imNone),
        Request(6, 3, 0, imNone), Request(6, 4, 0, imLowest), Request(20, 2, 5, imLowest),
        Request(4, 1, 0, imNone), Request(20, 3, 0, imHighestLowest), Request(100, 1, 0, imNone),
        Request(10, 5, 0, imNone), Request(8, 2, 0, imHighest) };
    RandomState = 45907189u;
    constexpr int Runs = 2000;
    int flagged = 0;
    for (int run = 0; run < Runs; ++run) {
        TRunStatistics statistics;
        for (int roll = 0; roll < 50; ++roll) {
            const TRollRequest &request = setUps[std::size_t(roll) % setUps.size()];
            const TRollResult result = MakeRoll(request);
            statistics.Add(request, result.Values, result.Total);
        }
        flagged += statistics.Luck().P < 0.05;
    }
    const double share = double(flagged) / Runs;
    qInfo("%d of %d runs of fair dice flagged at p < 0.05 (%.2f %%)", flagged, Runs, share * 100);
    QVERIFY2(share >= 0.035 && share <= 0.065, qPrintable(QString::number(share)));
}

void TestRollStatistics::loadedDieFlagged_data()
{
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<bool>("unusual");

    // 600 d6 where the six weighs twice as much as each other face: 1/7 of
    // them on each of the faces 1 to 5, 2/7 on the six.
    QTest::newRow("loaded six") << QList<int> { 86, 86, 86, 86, 85, 171 } << true;
    // 600 d6 off by a few here and there, as fair dice are.
    QTest::newRow("fair") << QList<int> { 95, 104, 98, 103, 99, 101 } << false;
}

void TestRollStatistics::loadedDieFlagged()
{
    QFETCH(QList<int>, counts);
    QFETCH(bool, unusual);

    TRunStatistics statistics;
    for (int face = 1; face <= 6; ++face)
        for (int i = 0; i < counts[face - 1]; ++i)
            AddValues(statistics, Request(6, 1, 0, imNone), { std::uint32_t(face) });

    const TFaceTable *table = statistics.FaceTable(6);
    QVERIFY(table);
    QCOMPARE(table->Dice, std::uint64_t(600));
    const TFairnessTest test = table->Test();
    QVERIFY(!test.TooFew);
    QCOMPARE(test.DegreesOfFreedom, 5);
    QCOMPARE(test.P < UnusualBelow, unusual);
    QCOMPARE(FairnessWords(test.P).startsWith(QStringLiteral("Unusual: ")), unusual);
    // High sixes are luck too.
    const TLuckTest luck = statistics.Luck();
    QCOMPARE(luck.P < UnusualBelow, unusual);
    if (unusual)
        QVERIFY(luck.Z > 0);
}

void TestRollStatistics::everyDrawnDieCounts()
{
    TRunStatistics statistics;
    // The left-out dice count as faces too.
    AddValues(statistics, Request(20, 3, 0, imHighestLowest), { 14, 3, 19 });
    AddValues(statistics, Request(6, 2, 1, imLowest), { 6, 6 });
    // Dice of an expression: Fate dice and a die too large for a face table.
    TSetUpKey key;
    key.Expression = QStringLiteral("4dF+1d1000");
    statistics.Add(key, 500,
        { { FateDie, -1 }, { FateDie, 0 }, { FateDie, 1 }, { FateDie, 1 }, { 1000, 499 } }, [] {
            return TSetUpInfo { QStringLiteral("4dF+1d1000"), std::nullopt };
        });

    const std::vector<const TFaceTable *> tables = statistics.FaceTables();
    QCOMPARE(int(tables.size()), 3);
    QCOMPARE(tables[0]->Kind, FateDie);
    QCOMPARE(tables[1]->Kind, 6);
    QCOMPARE(tables[2]->Kind, 20);
    QCOMPARE(tables[0]->FirstFace, -1);
    QCOMPARE(tables[0]->Counts, (std::vector<std::uint64_t> { 1, 1, 2 }));
    QCOMPARE(tables[1]->Counts, (std::vector<std::uint64_t> { 0, 0, 0, 0, 0, 2 }));
    QCOMPARE(tables[2]->Dice, std::uint64_t(3));
    QCOMPARE(
        tables[2]->Counts[2] + tables[2]->Counts[13] + tables[2]->Counts[18], std::uint64_t(3));
    QCOMPARE(statistics.FaceTable(1000), nullptr);
    // The roll without exact odds stays out of the luck.
    QCOMPARE(statistics.Size(), std::size_t(3));
    QCOMPARE(statistics.Luck().Rolls, std::size_t(2));
    QVERIFY(std::isnan(statistics.Rolls()[2].Percentile));
}

void TestRollStatistics::tooFewDice_data()
{
    QTest::addColumn<std::uint32_t>("sides");
    QTest::addColumn<int>("dice");
    QTest::addColumn<bool>("tooFew");

    QTest::newRow("29 d6") << 6u << 29 << true;
    QTest::newRow("30 d6") << 6u << 30 << false;
    QTest::newRow("99 d20") << 20u << 99 << true;
    QTest::newRow("100 d20") << 20u << 100 << false;
    QTest::newRow("499 d100") << 100u << 499 << true;
    QTest::newRow("500 d100") << 100u << 500 << false;
}

void TestRollStatistics::tooFewDice()
{
    QFETCH(std::uint32_t, sides);
    QFETCH(int, dice);
    QFETCH(bool, tooFew);

    TRunStatistics statistics;
    for (int i = 0; i < dice; ++i)
        AddValues(statistics, Request(sides, 1, 0, imNone), { std::uint32_t(i) % sides + 1 });
    QCOMPARE(statistics.FaceTable(std::int32_t(sides))->Test().TooFew, tooFew);
}

void TestRollStatistics::oddsWorkedOutOncePerSetUp()
{
    TRunStatistics statistics;
    QMap<QString, int> asked;
    for (int i = 0; i < 300; ++i) {
        TSetUpKey key;
        key.Expression = QStringLiteral("%1dF").arg(1 + i % 3);
        statistics.Add(key, 0, {}, [&asked, key] {
            ++asked[key.Expression];
            return TSetUpInfo { key.Expression, FourFateDiceOdds() };
        });
    }
    QCOMPARE(asked, (QMap<QString, int> { { "1dF", 1 }, { "2dF", 1 }, { "3dF", 1 } }));
    QCOMPARE(statistics.SetUpCount(), std::size_t(3));

    // Requests that differ only in an ignoring choice with no effect share
    // their odds; any other difference does not.
    AddValues(statistics, Request(6, 2, 0, imNone), { 1, 2 });
    AddValues(statistics, Request(6, 2, 0, TIgnoreMode(-1)), { 1, 2 });
    AddValues(statistics, Request(6, 2, 1, imNone), { 1, 2 });
    QCOMPARE(statistics.SetUpCount(), std::size_t(5));
}

void TestRollStatistics::luckiestAndUnluckiest()
{
    TRunStatistics statistics;
    QVERIFY(!statistics.Luckiest());
    const TRollRequest d6 = Request(6, 1, 0, imNone);
    AddValues(statistics, d6, { 3 });
    AddValues(statistics, d6, { 1 });
    AddValues(statistics, d6, { 6 });
    AddValues(statistics, d6, { 1 });
    AddValues(statistics, d6, { 6 });
    // The earliest of equal rolls.
    QCOMPARE(statistics.Luckiest(), std::optional<std::size_t>(2));
    QCOMPARE(statistics.Unluckiest(), std::optional<std::size_t>(1));
}

void TestRollStatistics::catchingUpInStepsEqualsAtOnce()
{
    TRollRecordStore history;
    RandomState = 12345u;
    const std::vector<TRollRequest> setUps { Request(6, 4, 0, imLowest), Request(20, 1, 0, imNone),
        Request(100, 30, 0, imHighestLowest) };
    TRunStatistics inSteps;
    for (int i = 0; i < 90; ++i) {
        const TRollRequest &request = setUps[std::size_t(i) % setUps.size()];
        history.Add(0, request, MakeRoll(request).Values);
        if (i % 7 == 0)
            inSteps.CatchUp(history);
    }
    inSteps.CatchUp(history);
    TRunStatistics atOnce;
    atOnce.CatchUp(history);
    QCOMPARE(inSteps.Size(), std::size_t(90));
    QCOMPARE(StatisticsText(inSteps), StatisticsText(atOnce));

    // An emptied history starts the figures again.
    history.Clear();
    history.Add(0, setUps[1], { 7 });
    inSteps.CatchUp(history);
    QCOMPARE(inSteps.Size(), std::size_t(1));
    QCOMPARE(inSteps.FaceTable(20)->Dice, std::uint64_t(1));
    QCOMPARE(inSteps.FaceTable(6), nullptr);
}

// Odds worked out elsewhere come after some of their rolls: those count
// then, once, and the figures end as if the odds had been there at once.
void TestRollStatistics::oddsThatComeLateCountEveryRollOnce()
{
    TRollRecordStore history;
    RandomState = 424242u;
    const std::vector<TRollRequest> setUps { Request(6, 4, 0, imLowest), Request(20, 1, 0, imNone),
        Request(100, 30, 0, imHighestLowest) };
    const TDiceExpression fate = *ParseDiceExpression(QStringLiteral("4dF+2")).Expression;
    const auto rollSome = [&](int rolls) {
        for (int i = 0; i < rolls; ++i) {
            if (i % 4 == 3) {
                history.AddExpression(0, fate, RollExpression(fate));
                continue;
            }
            const TRollRequest &request = setUps[std::size_t(i) % setUps.size()];
            history.Add(0, request, MakeRoll(request).Values);
        }
    };

    TRunStatistics late;
    std::vector<std::pair<TSetUpKey, TSetUpOddsWork>> asked;
    late.SetOddsAsker(
        [&asked](const TSetUpKey &key, TSetUpOddsWork work) { asked.emplace_back(key, work); });
    rollSome(50);
    late.CatchUp(history);
    QCOMPARE(asked.size(), std::size_t(4));
    QCOMPARE(late.Luck().Rolls, std::size_t(0));
    QCOMPARE(late.WaitingRolls(), std::size_t(50));
    QVERIFY(!late.Luckiest());

    // Two set-ups' odds come, more rolls, then the rest.
    TOddsControl control;
    for (std::size_t i = 0; i < 2; ++i)
        late.ProvideOdds(asked[i].first, asked[i].second(control));
    const std::size_t waitingAfterTwo = late.WaitingRolls();
    QVERIFY(waitingAfterTwo > 0 && waitingAfterTwo < 50);
    QCOMPARE(late.Luck().Rolls, std::size_t(50) - waitingAfterTwo);
    rollSome(30);
    late.CatchUp(history);
    for (std::size_t i = 2; i < asked.size(); ++i)
        late.ProvideOdds(asked[i].first, asked[i].second(control));
    // Given twice, odds change nothing.
    late.ProvideOdds(asked[0].first, asked[0].second(control));
    QCOMPARE(asked.size(), std::size_t(4));
    QCOMPARE(late.WaitingRolls(), std::size_t(0));

    TRunStatistics atOnce;
    atOnce.CatchUp(history);
    QCOMPARE(late.Luck().Rolls, std::size_t(80));
    QCOMPARE(StatisticsText(late), StatisticsText(atOnce));
    QCOMPARE(late.Spans().size(), atOnce.Spans().size());
    for (std::size_t i = 0; i < late.Spans().size(); ++i) {
        QCOMPARE(late.Spans()[i].Counted, atOnce.Spans()[i].Counted);
        QCOMPARE(late.Spans()[i].Sum, atOnce.Spans()[i].Sum);
        QCOMPARE(late.Spans()[i].Low, atOnce.Spans()[i].Low);
    }
}

void TestRollStatistics::oddsDroppedFromTheCacheAreWorkedOutAgain_data()
{
    QTest::addColumn<std::size_t>("budget");
    QTest::addColumn<int>("described");
    QTest::newRow("kept") << std::size_t(1 << 20) << 1;
    // Larger than the whole budget: never kept, worked out for each roll.
    QTest::newRow("too large to keep") << std::size_t(16) << 3;
}

void TestRollStatistics::oddsDroppedFromTheCacheAreWorkedOutAgain()
{
    QFETCH(std::size_t, budget);
    QFETCH(int, described);
    TOddsCache cache(budget);
    TRunStatistics statistics(&cache);
    TSetUpKey key;
    key.Expression = QStringLiteral("4dF");
    int calls = 0;
    const auto describe = [&calls] {
        ++calls;
        return TSetUpInfo { QStringLiteral("4dF"), FourFateDiceOdds() };
    };
    for (std::int64_t total : { 0, 4, -4 })
        statistics.Add(key, total, {}, describe);
    QCOMPARE(calls, described);
    const TLuckScale scale(FourFateDiceOdds());
    QCOMPARE(statistics.Luck().Rolls, std::size_t(3));
    for (std::size_t i = 0; i < 3; ++i)
        QCOMPARE(
            statistics.Rolls()[i].Percentile, scale.MidPercentile(statistics.Rolls()[i].Total));
    QCOMPARE(statistics.SetUp(0).Caption, QStringLiteral("4dF"));
}

void TestRollStatistics::figuresKeptRollByRollEqualFromScratch_data()
{
    QTest::addColumn<std::uint32_t>("seed");
    QTest::addColumn<int>("rolls");
    QTest::addColumn<bool>("expressions");

    QTest::newRow("one roll") << 7u << 1 << false;
    QTest::newRow("every span one roll") << 11u << int(TRunStatistics::MaxSpans) << false;
    QTest::newRow("one past, spans joined") << 13u << int(TRunStatistics::MaxSpans) + 1 << false;
    QTest::newRow("expressions, some without odds") << 17u << 3000 << true;
    QTest::newRow("joined three times, expressions") << 19u << 30001 << true;
}

// Every figure kept as the rolls came in, one at a time, against the same
// worked out afresh from the whole history: the face counts, the luck, the
// luckiest and unluckiest rolls and the spans a chart draws.
void TestRollStatistics::figuresKeptRollByRollEqualFromScratch()
{
    QFETCH(std::uint32_t, seed);
    QFETCH(int, rolls);
    QFETCH(bool, expressions);

    const std::vector<TRollRequest> requests { Request(6, 1, 0, imNone), Request(6, 4, 0, imLowest),
        Request(20, 2, 3, imHighest), Request(100, 3, 0, imNone), Request(4, 1, 0, imNone) };
    std::vector<TDiceExpression> parsed;
    // Exploding dice have no exact odds and count in the faces only.
    for (const char *text : { "4dF+2", "2d20kh1+5", "3d6!", "d8+d12" })
        parsed.push_back(*ParseDiceExpression(QLatin1String(text)).Expression);
    std::vector<TLuckScale> requestScales, expressionScales;
    for (const TRollRequest &request : requests)
        requestScales.emplace_back(*DescribeRequest(request).Odds);
    for (const TDiceExpression &expression : parsed) {
        const TSetUpInfo info = DescribeExpression(expression);
        expressionScales.emplace_back(info.Odds ? *info.Odds : TTotalOdds { 0, {} });
    }

    TRollRecordStore history;
    TRunStatistics kept;
    std::vector<double> percentiles;
    std::map<std::int32_t, std::vector<std::uint64_t>> faces;
    const auto count = [&faces](std::int32_t kind, std::int32_t value) {
        if (kind != FateDie && (kind < 2 || kind > MaxTabledSides))
            return;
        auto &counts = faces[kind];
        counts.resize(kind == FateDie ? 3 : std::size_t(kind));
        ++counts[std::size_t(value - (kind == FateDie ? -1 : 1))];
    };
    RandomState = seed;
    for (int i = 0; i < rolls; ++i) {
        if (expressions && RandomBelow(3) == 0) {
            const std::size_t which = RandomBelow(std::uint32_t(parsed.size()));
            const TExpressionRoll roll = RollExpression(parsed[which]);
            history.AddExpression(0, parsed[which], roll);
            percentiles.push_back(expressionScales[which].MidPercentile(roll.Total));
            for (const TExpressionDie &die : ExpressionDice(parsed[which], roll))
                count(
                    die.Kind == QLatin1String("dF") ? FateDie : die.Kind.mid(1).toInt(), die.Value);
        } else {
            const std::size_t which = RandomBelow(std::uint32_t(requests.size()));
            const std::vector<std::uint32_t> values = MakeRoll(requests[which]).Values;
            history.Add(0, requests[which], values);
            percentiles.push_back(
                requestScales[which].MidPercentile(ScoreRoll(requests[which], values).Total));
            for (std::uint32_t value : values)
                count(std::int32_t(requests[which].DiceSides), std::int32_t(value));
        }
        kept.CatchUp(history);
    }

    QCOMPARE(kept.Size(), std::size_t(rolls));
    for (const auto &[kind, counts] : faces) {
        const TFaceTable *table = kept.FaceTable(kind);
        QVERIFY(table);
        QCOMPARE(table->Counts, counts);
    }
    QCOMPARE(kept.FaceTables().size(), faces.size());

    double sum = 0;
    std::size_t counted = 0;
    std::optional<std::size_t> luckiest, unluckiest;
    for (std::size_t i = 0; i < percentiles.size(); ++i) {
        const double percentile = percentiles[i];
        QCOMPARE(std::isnan(kept.Rolls()[i].Percentile), std::isnan(percentile));
        if (std::isnan(percentile))
            continue;
        QCOMPARE(kept.Rolls()[i].Percentile, percentile);
        sum += percentile;
        ++counted;
        if (!luckiest || percentile > percentiles[*luckiest])
            luckiest = i;
        if (!unluckiest || percentile < percentiles[*unluckiest])
            unluckiest = i;
    }
    QCOMPARE(kept.Luck().Rolls, counted);
    QCOMPARE(kept.Luck().Mean, sum / double(counted));
    QVERIFY(kept.Luckiest() == luckiest);
    QVERIFY(kept.Unluckiest() == unluckiest);

    // The spans: as short as keeps them within bounds, each with the range
    // and the running mean of its own rolls.
    const std::size_t width = kept.SpanRolls();
    const std::vector<TRollSpan> &spans = kept.Spans();
    QCOMPARE(spans.size(), (std::size_t(rolls) + width - 1) / width);
    QVERIFY(spans.size() <= TRunStatistics::MaxSpans);
    QVERIFY(width == 1
        || (std::size_t(rolls) + width / 2 - 1) / (width / 2) > TRunStatistics::MaxSpans);
    sum = 0;
    counted = 0;
    for (std::size_t span = 0; span < spans.size(); ++span) {
        double low = 2, high = -1;
        for (std::size_t i = span * width; i < std::min(percentiles.size(), (span + 1) * width);
             ++i) {
            if (std::isnan(percentiles[i]))
                continue;
            low = std::min(low, percentiles[i]);
            high = std::max(high, percentiles[i]);
            sum += percentiles[i];
            ++counted;
        }
        QCOMPARE(spans[span].HasPercentiles(), high >= low);
        if (high >= low) {
            QCOMPARE(spans[span].Low, low);
            QCOMPARE(spans[span].High, high);
        }
        QCOMPARE(spans[span].Counted, std::uint64_t(counted));
        QCOMPARE(spans[span].Sum, sum);
    }
}

void TestRollStatistics::words_data()
{
    QTest::addColumn<double>("p");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("words");

    QTest::newRow("0.41") << 0.41 << "0.41"
                          << "Consistent with fair dice (p = 0.41)";
    QTest::newRow("0.0033") << 0.0033 << "0.0033"
                            << "Unusual: with fair dice, about 1 run in 303 looks like this "
                               "(p = 0.0033)";
    QTest::newRow("two digits kept") << 0.05 << "0.050"
                                     << "Consistent with fair dice (p = 0.050)";
    QTest::newRow("rounded up a digit") << 0.0996 << "0.10"
                                        << "Consistent with fair dice (p = 0.10)";
    QTest::newRow("certain") << 1.0 << "1.0"
                             << "Consistent with fair dice (p = 1.0)";
    QTest::newRow("0.999") << 0.999 << "1.0"
                           << "Consistent with fair dice (p = 1.0)";
    QTest::newRow("0.01") << 0.01 << "0.010"
                          << "Consistent with fair dice (p = 0.010)";
    QTest::newRow("just below 0.01") << 0.00994 << "0.0099"
                                     << "Unusual: with fair dice, about 1 run in 101 looks like "
                                        "this (p = 0.0099)";
    QTest::newRow("tiny") << 1.234e-7 << "1.2e-07"
                          << "Unusual: with fair dice, about 1 run in 8103728 looks like this "
                             "(p = 1.2e-07)";
    QTest::newRow("beyond counting") << 1e-20 << "1.0e-20"
                                     << "Unusual: with fair dice, fewer than 1 run in "
                                        "1000000000000000 looks like this (p = 1.0e-20)";
}

void TestRollStatistics::words()
{
    QFETCH(double, p);
    QFETCH(QString, text);
    QFETCH(QString, words);

    QCOMPARE(PValueText(p), text);
    QCOMPARE(FairnessWords(p), words);
    // Words that claim more than a test can show never appear.
    for (const char *word : { "cursed", "rigged", "proof" })
        QVERIFY(!FairnessWords(p).contains(QLatin1String(word), Qt::CaseInsensitive));
}

void TestRollStatistics::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("whole") << 100.0 << "100";
    QTest::newRow("half") << 2.5 << "2.5";
    QTest::newRow("three decimals") << 22.625 << "22.625";
    QTest::newRow("repeating") << 50 / 3.0 << "16.666667";
    QTest::newRow("negative") << -0.41 << "-0.41";
    QTest::newRow("a hair below zero") << -1e-9 << "0";
}

void TestRollStatistics::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);

    QCOMPARE(StatisticsNumberText(value), text);
}

void TestRollStatistics::copiedText()
{
    TRunStatistics statistics;
    AddValues(statistics, Request(20, 2, 5, imLowest), { 7, 10 });
    AddValues(statistics, Request(4, 1, 0, imNone), { 3 });
    TSetUpKey fate;
    fate.Expression = QStringLiteral("4dF");
    statistics.Add(
        fate, 1, { { FateDie, 1 }, { FateDie, 1 }, { FateDie, 0 }, { FateDie, -1 } }, [] {
            return TSetUpInfo { QStringLiteral("4dF"), FourFateDiceOdds() };
        });
    TSetUpKey huge;
    huge.Expression = QStringLiteral("200d1000");
    statistics.Add(huge, 100000, {}, [] {
        return TSetUpInfo { QStringLiteral("200d1000"), std::nullopt };
    });

    const QStringList lines = StatisticsText(statistics).split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("die\tface\tcount\texpected"));
    QCOMPARE(lines.mid(1, 4),
        QStringList({ "dF\t-1\t1\t1.333333", "dF\t0\t1\t1.333333", "dF\t1\t2\t1.333333",
            "d4\t1\t0\t0.25" }));
    QCOMPARE(lines[7], QStringLiteral("d4\t4\t0\t0.25"));
    QCOMPARE(lines[8], QStringLiteral("d20\t1\t0\t0.1"));
    QCOMPARE(lines[14], QStringLiteral("d20\t7\t1\t0.1"));
    QCOMPARE(lines[27], QStringLiteral("d20\t20\t0\t0.1"));
    // The rolls, oldest first, their percentiles in percent: 2d20+5 keeping
    // 10 at 181/800, the d4's 3 at 5/8, the Fate dice's 1 at 58/81, and none
    // for a roll without exact odds.
    QCOMPARE(lines.mid(28, 5),
        QStringList({ "roll\ttotal\tpercentile", "Rolling 2xd20+5 ignoring lowest roll\t15\t22.625",
            "Rolling d4\t3\t62.5", "4dF\t1\t71.604938", "200d1000\t100000\t" }));
    // Then the summary, each line led by a word.
    const QStringList summary = lines.mid(33);
    QCOMPARE(summary.last(), QString());
    for (const QString &line : summary.mid(0, summary.size() - 1))
        QVERIFY2(line.at(0).isLetter(), qPrintable(line));
    QVERIFY(summary.contains(QStringLiteral("fairness\td20\ttoo few dice for the test")));
    QVERIFY(summary.contains(QStringLiteral("luckiest\t4dF\t1\t71.604938")));
    QVERIFY(summary.contains(
        QStringLiteral("unluckiest\tRolling 2xd20+5 ignoring lowest roll\t15\t22.625")));
}

void TestRollStatistics::expressionRollsCountTheirDice()
{
    // Fate dice under their own kind, a d6 term beside them, a die too large
    // for a table in the luck only, and dropped dice counted like the rest.
    TRollRecordStore history;
    const auto add = [&history](const char *text, const std::vector<std::int32_t> &draws) {
        const TDiceExpression expression = *ParseDiceExpression(QLatin1String(text)).Expression;
        history.AddExpression(0, expression, ScoreExpression(expression, draws));
    };
    add("4dF+2d6", { -1, 0, 1, 1, 6, 2 });
    add("2d6kh1", { 3, 5 });
    add("d1000", { 999 });
    history.Add(0, Request(6, 1, 0, imNone), { 4 });
    TRunStatistics statistics;
    statistics.CatchUp(history);

    QCOMPARE(statistics.Size(), std::size_t(4));
    const TFaceTable *fate = statistics.FaceTable(FateDie);
    QVERIFY(fate);
    QCOMPARE(fate->Counts, (std::vector<std::uint64_t> { 1, 1, 2 }));
    const TFaceTable *sixes = statistics.FaceTable(6);
    QVERIFY(sixes);
    QCOMPARE(sixes->Counts, (std::vector<std::uint64_t> { 0, 1, 1, 1, 1, 1 }));
    QCOMPARE(statistics.FaceTable(1000), nullptr);
    // Every roll has exact odds here, so every one is placed in them.
    QCOMPARE(statistics.Luck().Rolls, std::size_t(4));
}

void TestRollStatistics::oddsTooSlowAreGivenUpOnce()
{
    // The work is held until the test lets it go: it is still "running"
    // when the worker's limit of 20 ms passes, however fast the machine.
    TRunStatistics statistics;
    TStatisticsOddsWorker worker(statistics, std::chrono::milliseconds(20));
    RunOddsCache().Clear();
    TOddsJob::HoldAll();
    TRollRecordStore history;
    const TRollRequest d6x3 = Request(6, 3, 0, imNone);
    history.Add(0, d6x3, { 6, 6, 6 });
    statistics.CatchUp(history);
    QCOMPARE(worker.Running(), std::size_t(1));
    QCOMPARE(statistics.WaitingRolls(), std::size_t(1));

    QTRY_COMPARE(worker.Running(), std::size_t(0));
    QCOMPARE(statistics.WaitingRolls(), std::size_t(0));
    QCOMPARE(statistics.Luck().Rolls, std::size_t(0));
    // Given up once: the set-up's next roll asks for nothing more.
    history.Add(0, d6x3, { 1, 2, 3 });
    statistics.CatchUp(history);
    QCOMPARE(worker.Running(), std::size_t(0));
    QCOMPARE(statistics.Luck().Rolls, std::size_t(0));
    TOddsJob::ReleaseAll();
}

QTEST_GUILESS_MAIN(TestRollStatistics)
#include "tst_rollstatistics.moc"
