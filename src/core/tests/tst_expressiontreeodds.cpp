/*
 * Checks the odds computed over an expression's tree against figures found another way. Most cases
 * compare against the enumerated outcomes of the same expression. A floored quotient is checked by
 * folding the sum's own odds, a keep or drop group by walking every combination of its parts'
 * totals, and the higher of two exploding dice by multiplying their cumulative chances.
 * CheckAgainst is the shared check: it compares the chance of each total and the mean, with a
 * relative tolerance of 1e-12. Further cases cover the explosion cap, refusals and their reasons,
 * the work estimate's bounds, and cancellation through TOddsControl.
 */
#include "DiceExpression.h"
#include "EnumeratedOdds.h"
#include "ExpressionOdds.h"
#include "OddsControl.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>

// The odds of products, quotients, parentheses and groups, against every
// outcome scored by the roller itself and against figures worked out here
// another way.

namespace {

// The tolerance is relative to the expected value, so an expected 0 passes only on an exact 0.
bool Close(long double actual, long double expected)
{
    return std::fabs(actual - expected) <= 1e-12L * std::fabs(expected);
}

// Odds against chances by total, every total of both checked.
void CheckAgainst(const TExpressionOdds &odds, const std::map<std::int64_t, long double> &expected)
{
    // A refused computation fails here with its own reason, before any chance is compared.
    QVERIFY2(odds.Available, qPrintable(odds.Reason));
    // An empty text means every total agreed within 1e-12; otherwise the text is shown as the
    // failure.
    const QString mismatch = OddsMismatch(odds.Odds, expected, 1e-12L);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // The expected mean is the chance-weighted sum of the expected totals; e.g. 0.5 on 1 and 0.5
    // on 3 give 2.
    long double mean = 0;
    for (const auto &[total, chance] : expected)
        mean += chance * (long double)total;
    // The bound is at least 1e-12 absolute, so a mean of 0 does not demand an exact match.
    QVERIFY2(std::fabs(odds.Odds.Mean - mean) <= 1e-12L * std::max<long double>(1, std::fabs(mean)),
        qPrintable(QStringLiteral("mean %1, expected %2")
                       .arg(double(odds.Odds.Mean), 0, 'g', 17)
                       .arg(double(mean), 0, 'g', 17)));
}

// The chances of one term alone, by its plain odds.
std::map<std::int64_t, long double> ChancesOf(const QString &text)
{
    // A part that cannot be computed stops the run with qFatal, because the expected figures would
    // be built on nothing.
    const TExpressionOdds odds = ComputeExpressionOdds(Parsed(text));
    if (!odds.Available)
        qFatal("no odds of %s", qPrintable(text));
    std::map<std::int64_t, long double> chances;
    // Only totals with a positive chance are stored, so the map holds just the reachable totals,
    // in ascending order from MinTotal to MaxTotal inclusive.
    for (std::int64_t total = odds.Odds.MinTotal; total <= odds.Odds.MaxTotal(); ++total)
        if (odds.Odds.Exactly(total) > 0)
            chances[total] = odds.Odds.Exactly(total);
    return chances;
}

} // namespace

// Each _data slot feeds its rows to the slot of the same name, which fetches one row per run.
class TestExpressionTreeOdds : public QObject
{
    Q_OBJECT

private slots:
    void matchesEveryOutcome_data();
    void matchesEveryOutcome();
    void quotientOfASumFromTheSum_data();
    void quotientOfASumFromTheSum();
    void groupsFromTheirPartsOdds_data();
    void groupsFromTheirPartsOdds();
    void wildDieAsTheHigherOfTwo();
    void explodingPartsCountTheCap();
    void partsBeyondTheBounds_data();
    void partsBeyondTheBounds();
    void estimateMatchesTheOdds_data();
    void estimateMatchesTheOdds();
    void cancelStopsAtTheNextPoll_data();
    void cancelStopsAtTheNextPoll();
};

void TestExpressionTreeOdds::matchesEveryOutcome_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("dice times dice") << "1d6*1d4";
    QTest::newRow("dice times a number") << "2d6*2";
    QTest::newRow("halved") << "4d6/2";
    QTest::newRow("a sum in parentheses, doubled") << "(1d6+2)*2";
    QTest::newRow("dice over dice") << "1d20/1d4";
    QTest::newRow("negated product") << "-(1d4+1)*1d3";
    QTest::newRow("products summed, a sign each") << "1d6-1d4*1d3+2*1d2";
    QTest::newRow("leading minus on a product") << "-1d6*2+3";
    // Rounding down means that a difference of -1 halves to -1, not to the 0 that C++ truncation
    // gives.
    QTest::newRow("negative quotients round down") << "(1d4-1d6)/2";
    QTest::newRow("over a negative divisor") << "1d8/(0-1d3)";
    QTest::newRow("left to right") << "1d12/1d3*1d2";
    QTest::newRow("Fate dice multiplied") << "4dF*3";
    QTest::newRow("nested parentheses") << "((1d4+1)*(1d3-2))-1";
    QTest::newRow("keep the two highest of three") << "{2d4,2d4,1d6}kh2";
    QTest::newRow("keep the lowest") << "{1d4,1d6}kl1";
    QTest::newRow("drop the highest") << "{2d4,1d6}dh1";
    QTest::newRow("drop the lowest") << "{1d4,1d6,1d8}dl1";
    QTest::newRow("keep the two lowest") << "{1d6,1d6,1d4}kl2";
    QTest::newRow("a group without a keep") << "{1d4,1d6}";
    QTest::newRow("a number in a group") << "{1d6,3}kh1";
    QTest::newRow("a group in a product") << "2*{1d4,1d4}kh1*1d3";
    QTest::newRow("groups within a group") << "{{1d4,1d4}kl1,1d3*2}kh1-1";
    QTest::newRow("negative parts") << "{0-1d6,1d4-3}kh1";
    QTest::newRow("a pool multiplied") << "(3d6>=5)*1d4";
    QTest::newRow("a kept term divided") << "3d6kh2/1d3";
    QTest::newRow("exploding die doubled") << "1d4!*2";
    QTest::newRow("exploding die in a group") << "{1d4!,1d3}kh1";
}

void TestExpressionTreeOdds::matchesEveryOutcome()
{
    QFETCH(QString, text);

    const TDiceExpression expression = Parsed(text);
    // Enumerate of the same parsed expression supplies the outcome-by-outcome reference.
    CheckAgainst(ComputeExpressionOdds(expression), Enumerate(expression));
}

void TestExpressionTreeOdds::quotientOfASumFromTheSum_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<int>("divisor");

    QTest::newRow("eight dice halved") << "8d6/2"
                                       << "8d6" << 2;
    QTest::newRow("a negative sum in thirds") << "(0-8d6)/3"
                                              << "-8d6" << 3;
    // 40d10 spans 40..400, so the sum runs from -160 to 200 and gives quotients of both signs.
    QTest::newRow("many dice over seven") << "(40d10-200)/7"
                                          << "40d10-200" << 7;
}

// q = floor(s / d) takes in the sums d q .. d q + d - 1.
void TestExpressionTreeOdds::quotientOfASumFromTheSum()
{
    QFETCH(QString, text);
    QFETCH(QString, sum);
    QFETCH(int, divisor);

    std::map<std::int64_t, long double> expected;
    for (const auto &[total, chance] : ChancesOf(sum)) {
        // C++ division truncates toward zero, so negative sums are floored by hand: -7 over 3
        // gives -((7 + 2) / 3) = -3, and -9 <= -7 < -6.
        const std::int64_t q = total >= 0 ? total / divisor : -((-total + divisor - 1) / divisor);
        // Several sums fall into one quotient, so their chances are added.
        expected[q] += chance;
    }
    CheckAgainst(ComputeExpressionOdds(Parsed(text)), expected);
}

void TestExpressionTreeOdds::groupsFromTheirPartsOdds_data()
{
    QTest::addColumn<QString>("parts"); // apart by ','
    QTest::addColumn<int>("keep");
    // A drop is written as the keep it equals: dh1 of three is the lowest two, and dl1 of four is
    // the highest three.
    QTest::addColumn<bool>("highest");
    QTest::addColumn<QString>("text");

    QTest::newRow("the best two of three 3d6") << "3d6,3d6,3d6" << 2 << true << "{3d6,3d6,3d6}kh2";
    QTest::newRow("unlike parts, the lowest two")
        << "4d6,2d10,3d8" << 2 << false << "{4d6,2d10,3d8}kl2";
    QTest::newRow("drop the highest of sums")
        << "2d20,3d12,1d20+5" << 2 << false << "{2d20,3d12,1d20+5}dh1";
    QTest::newRow("drop the lowest of four")
        << "2d6,2d6,1d12,5" << 3 << true << "{2d6,2d6,1d12,5}dl1";
}

// Each part's own odds, every way the parts' totals can fall together,
// the kept ones summed.
void TestExpressionTreeOdds::groupsFromTheirPartsOdds()
{
    QFETCH(QString, parts);
    QFETCH(int, keep);
    QFETCH(bool, highest);
    QFETCH(QString, text);

    // Each part's reachable totals become (total, chance) pairs in a vector so that they can be
    // picked by index.
    std::vector<std::vector<std::pair<std::int64_t, long double>>> chances;
    for (const QString &part : parts.split(QLatin1Char(','))) {
        const std::map<std::int64_t, long double> each = ChancesOf(part);
        chances.emplace_back(each.begin(), each.end());
    }
    std::map<std::int64_t, long double> expected;
    // choice works as an odometer, with one index per part, and it starts at every part's lowest
    // total.
    std::vector<std::size_t> choice(chances.size(), 0);
    for (;;) {
        std::vector<std::int64_t> totals;
        long double chance = 1;
        // The parts are rolled independently, so the chance of this combination is the product of
        // their chances.
        for (std::size_t p = 0; p < chances.size(); ++p) {
            totals.push_back(chances[p][choice[p]].first);
            chance *= chances[p][choice[p]].second;
        }
        // Totals are sorted ascending, then reversed for highest, so the first keep entries are
        // the kept ones; e.g. 12, 7, 15 under kh2 become 15, 12, 7 and keep 27.
        std::sort(totals.begin(), totals.end());
        if (highest)
            std::reverse(totals.begin(), totals.end());
        std::int64_t kept = 0;
        for (int k = 0; k < keep; ++k)
            kept += totals[std::size_t(k)];
        expected[kept] += chance;
        // Each part that passes its last total wraps to 0 and carries into the next; a carry out
        // of the last part means every combination has been counted.
        std::size_t p = 0;
        while (p < chances.size() && ++choice[p] == chances[p].size())
            choice[p++] = 0;
        if (p == chances.size())
            break;
    }
    CheckAgainst(ComputeExpressionOdds(Parsed(text)), expected);
}

// The higher of two exploding dice: P(max <= t) = P(A <= t) P(B <= t).
void TestExpressionTreeOdds::wildDieAsTheHigherOfTwo()
{
    const std::map<std::int64_t, long double> a = ChancesOf(QStringLiteral("1d8!"));
    const std::map<std::int64_t, long double> b = ChancesOf(QStringLiteral("1d6!"));
    // The map is ascending, so the loop can stop at the first total above t.
    const auto atMost = [](const std::map<std::int64_t, long double> &chances, std::int64_t t) {
        long double sum = 0;
        for (auto it = chances.begin(); it != chances.end() && it->first <= t; ++it)
            sum += it->second;
        return sum;
    };
    std::map<std::int64_t, long double> expected;
    const std::int64_t highest = std::max(a.rbegin()->first, b.rbegin()->first);
    long double below = 0;
    // The chance that the higher die shows exactly t is P(max <= t) minus P(max <= t - 1). Only
    // positive differences are stored, which matches ChancesOf.
    for (std::int64_t t = 1; t <= highest; ++t) {
        const long double upTo = atMost(a, t) * atMost(b, t);
        if (upTo - below > 0)
            expected[t] = upTo - below;
        below = upTo;
    }
    // The products of sums lose digits in the far tail, where the chances are
    // far below a long double's epsilon of 1: compare the totals they keep.
    const TExpressionOdds odds = ComputeExpressionOdds(Parsed(QStringLiteral("{1d8!,1d6!}kh1")));
    QVERIFY2(odds.Available, qPrintable(odds.Reason));
    // 808 is 8 times 101, the same 101 used for the d8 in the cap chance of
    // explodingPartsCountTheCap.
    QCOMPARE(odds.Odds.MinTotal, 1);
    QCOMPARE(odds.Odds.MaxTotal(), 808);
    for (std::int64_t t = 1; t <= 60; ++t) {
        // Exact in the tail too: the chance of exactly t, t past 8 k, has the
        // chance of k eights as a factor.
        const long double want = expected.count(t) ? expected[t] : 0;
        QVERIFY2(Close(odds.Odds.Exactly(t), want),
            qPrintable(QStringLiteral("total %1: %2, expected %3")
                           .arg(t)
                           .arg(double(odds.Odds.Exactly(t)), 0, 'g', 17)
                           .arg(double(want), 0, 'g', 17)));
    }
    // The top total: both dice at their cap, the d8 the higher.
    const long double top = std::pow(8.0L, -(long double)(MaxExplosions + 1));
    QVERIFY(Close(odds.Odds.Exactly(808), top));
}

void TestExpressionTreeOdds::explodingPartsCountTheCap()
{
    const TExpressionOdds odds = ComputeExpressionOdds(Parsed(QStringLiteral("{1d8!,1d6!}kh1")));
    QVERIFY(odds.Available);
    // This is 1 - (1 - 8^-101)(1 - 6^-101), the chance that either die reaches its cap. It is
    // worked through log1p and expm1 because 1 minus such a number rounds to 1 in long double,
    // which would leave 0.
    const long double expected
        = -std::expm1(std::log1p(-std::pow(8.0L, -101.0L)) + std::log1p(-std::pow(6.0L, -101.0L)));
    QVERIFY(Close(odds.ChanceOfCap, expected));
    QVERIFY(odds.ChanceOfCap > 0);
}

void TestExpressionTreeOdds::partsBeyondTheBounds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");

    // Reasons are compared word for word, so any change to their wording breaks these rows.
    QTest::newRow("a product of too many totals")
        << "1d1000*1d1000*1d1000"
        << "1000000000 totals can come up, more than 1000000";
    // The quotient alone would be small, but the product under it already exceeds the bound, so
    // the refusal names a part.
    QTest::newRow("a part on the way too long")
        << "(1d1000*1d1000*1d1000)/1000000"
        << "a part of it can come to 1000000000 totals, more than 1000000";
    // 1000d1000 has 999001 totals, just under the 1000000 bound, so it is the memory for the
    // counts that is refused.
    QTest::newRow("a group whose counts are too large") << "{1000d1000,1d6}kh1"
                                                        << "its counts would take more than 256 MB";
}

void TestExpressionTreeOdds::partsBeyondTheBounds()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);

    const TExpressionOdds odds = ComputeExpressionOdds(Parsed(text));
    QVERIFY(!odds.Available);
    QCOMPARE(odds.Reason, reason);
}

void TestExpressionTreeOdds::estimateMatchesTheOdds_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("product") << "1d6*1d4";
    QTest::newRow("quotient of a negative") << "-(3d6+2)/1d4";
    QTest::newRow("group") << "{3d6,3d6,3d6}kh2";
    QTest::newRow("wild die") << "{1d8!,1d6!}kh1";
    QTest::newRow("drop the highest") << "{2d4,1d6}dh1*2";
}

// The estimate's range holds the odds' range, and its work is not nothing.
void TestExpressionTreeOdds::estimateMatchesTheOdds()
{
    QFETCH(QString, text);

    const TDiceExpression expression = Parsed(text);
    const TOddsWork work = EstimateOddsWork(expression);
    const TExpressionOdds odds = ComputeExpressionOdds(expression);
    QVERIFY(odds.Available);
    // The estimate may be wider than the true range but never narrower, and its bytes must stay
    // within MaxOddsBytes.
    QVERIFY(work.TotalsFit);
    QVERIFY(work.MinTotal <= odds.Odds.MinTotal);
    QVERIFY(work.MaxTotal >= odds.Odds.MaxTotal());
    QVERIFY(work.Operations > 0);
    QVERIFY(work.Bytes > 0 && work.Bytes <= MaxOddsBytes);
}

void TestExpressionTreeOdds::cancelStopsAtTheNextPoll_data()
{
    QTest::addColumn<QString>("text");

    // The rows are large enough that a full run polls at least three times.
    QTest::newRow("product") << "20d6*10d6";
    QTest::newRow("quotient") << "200d6/1d20";
    QTest::newRow("group") << "{30d6,30d6,30d6}kh2";
}

// Cancelled at each poll in turn, the work stops at the next one, and the
// progress it reports only grows.
void TestExpressionTreeOdds::cancelStopsAtTheNextPoll()
{
    QFETCH(QString, text);

    const TDiceExpression expression = Parsed(text);
    TOddsControl whole;
    std::vector<double> seen;
    // A first run without cancelling counts the polls and checks that progress never goes back and
    // ends at 1.
    QVERIFY(ComputeExpressionOdds(expression, &whole, [&](double done) {
        seen.push_back(done);
    }).Available);
    QVERIFY2(seen.size() >= 3, qPrintable(QString::number(seen.size())));
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QCOMPARE(whole.Done(), 1.0);
    const int polls = int(seen.size());
    // The cancel points are the first poll, the middle one and the last but one; e.g. 10 polls
    // give 1, 5 and 9.
    for (const int at : { 1, polls / 2, polls - 1 }) {
        TOddsControl control;
        int count = 0;
        int after = 0;
        // Once Cancel is called, no further poll may arrive, so count must equal at and after must
        // stay 0.
        const TExpressionOdds odds = ComputeExpressionOdds(expression, &control, [&](double) {
            if (control.Cancelled())
                ++after;
            if (++count == at)
                control.Cancel();
        });
        QVERIFY(!odds.Available);
        QCOMPARE(odds.Reason, QStringLiteral("cancelled"));
        QCOMPARE(count, at);
        QCOMPARE(after, 0);
    }
}

QTEST_APPLESS_MAIN(TestExpressionTreeOdds)
#include "tst_expressiontreeodds.moc"
