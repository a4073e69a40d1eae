/*
 * Checks ComputeExpressionOdds, which gives the chance of each total of a parsed dice expression,
 * against references worked out here another way: full enumeration, the plain convolutions and
 * die-by-die models of the anonymous namespace, and exact counts in wide integers built with
 * WideCount. The die-by-die models form one chain: StandingByDraws settles re-rolls, DieByRolls
 * and KeptByRolls follow explosions roll by roll, TermByDice turns one term into a map of totals,
 * and ExpressionByDice convolves the terms. Other slots check published figures, far tails, the
 * cap on explosions, refusals of too-large or overflowing work, cancellation and progress through
 * TOddsControl, the table and probability text, and seeded rolls. Two slots keep their odds in a
 * function-local static, so rows sharing one expression compute it once.
 */
#include "DiceExpression.h"
#include "EnumeratedOdds.h"
#include "ExpressionOdds.h"
#include "RandomSource.h"
#include "WideCount.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Relative closeness: |actual - expected| must not exceed relative times |expected|. For example
// Close(1.0000000001, 1, 1e-9) holds, since 1e-10 <= 1e-9. With an expected 0 only an exact 0
// passes, because the allowed gap is then 0.
bool Close(long double actual, long double expected, long double relative)
{
    return std::fabs(actual - expected) <= relative * std::fabs(expected);
}

// Failure messages print 17 digits, so two chances that differ only far past the twelfth digit
// still read differently.
QString Describe(long double value)
{
    return ProbabilityText(value, 17);
}

// C(n, k) by the multiplicative form: after step i, c is C(n - k + i, i). For Binomial(5, 2): 1 *
// 4 / 1 = 4, then 4 * 5 / 2 = 10. k = 0 gives 1. It is only used here with n = 20, where long
// double keeps it exact.
long double Binomial(int n, int k)
{
    long double c = 1;
    for (int i = 1; i <= k; ++i)
        c = c * (n - k + i) / i;
    return c;
}

// The chances of a term's total, one die at a time, by a plain convolution
// of the die's own chances: every term positive, so each total keeps its
// digits to far more than 12 places, the far tails too. Entry i is the
// chance of the term's smallest total + i.
std::vector<long double> ConvolvedChances(const TExpressionTerm &term)
{
    // Maps each value one die can add to its chance. Equal values from different ways are merged
    // by the +=.
    std::map<std::int64_t, long double> die;
    // A way may hold several draws, and its value is their sum. For a pool the sum then shrinks to
    // 1 if it meets the target and 0 if not.
    for (const TDieWay &way : WaysOfOneDie(term)) {
        std::int64_t value = 0;
        for (std::int32_t draw : way.Draws)
            value += draw;
        if (term.Modifier == tmSuccesses)
            value = term.Meets(value) ? 1 : 0;
        die[value] += way.Chance;
    }
    // The map is ordered, so begin() holds the smallest value and rbegin() the largest.
    const std::int64_t low = die.begin()->first;
    // Dense chances, indexed by value - low. A Fate die with values -1 to 1 gives low = -1 and
    // three entries.
    std::vector<long double> one(std::size_t(die.rbegin()->first - low + 1), 0.0L);
    for (const auto &[value, chance] : die)
        one[std::size_t(value - low)] = chance;
    // The sum of no dice is 0 for certain. After d dice, entry i is the chance of d * low + i.
    std::vector<long double> sum { 1.0L };
    for (std::uint32_t d = 0; d < term.Count; ++d) {
        // Each die widens the table by one.size() - 1 entries. For 3d6 the sizes run 1, 6, 11, 16,
        // and entry 0 stands for a total of 3.
        std::vector<long double> next(sum.size() + one.size() - 1, 0.0L);
        for (std::size_t i = 0; i < sum.size(); ++i)
            for (std::size_t j = 0; j < one.size(); ++j)
                next[i + j] += sum[i] * one[j];
        // Swapping avoids a copy. The old table is dropped with next at the end of the pass.
        sum.swap(next);
    }
    return sum;
}

// Exact counts in the test's own wide integers, apart from the engine's ways.
using TWide = std::vector<WideCount::TLimb>;

// Limb 0 is the lowest, so the value goes there and every higher limb is 0. Width must be at least
// 1. The widths in this file are worked out at 64 bits a limb.
TWide WideOf(std::uint64_t value, std::size_t width)
{
    TWide wide(width, 0);
    wide[0] = value;
    return wide;
}

// base^exponent by exponent multiplications in place, so width must already hold the result.
// 10^1000 needs about 3,322 bits, which is 52 limbs, so the pool test's 60 limbs are enough.
TWide Power(std::uint64_t base, std::uint32_t exponent, std::size_t width)
{
    TWide power = WideOf(1, width);
    for (std::uint32_t i = 0; i < exponent; ++i)
        WideCount::MultiplyBy(power.data(), base, width);
    return power;
}

// Exact C(n, k) by the same recurrence as Binomial. Multiplying before dividing keeps every
// division exact, because after step i the value is the whole number C(n - k + i, i). k = 0 leaves
// 1.
TWide Choose(std::uint64_t n, std::uint64_t k, std::size_t width)
{
    TWide choose = WideOf(1, width);
    for (std::uint64_t i = 1; i <= k; ++i) {
        WideCount::MultiplyBy(choose.data(), n - k + i, width);
        WideCount::DivideBy(choose.data(), i, width);
    }
    return choose;
}

// Adds a times b into a zeroed number of a's width, so that width has to be large enough for the
// whole product already.
TWide Product(const TWide &a, const TWide &b)
{
    TWide product(a.size(), 0);
    WideCount::AddProduct(product.data(), a.data(), b.data(), a.size());
    return product;
}

// part over whole as a long double. Each count first goes through WideCount::Scale, and the two
// scaled forms are divided by WideCount::Ratio.
long double Ratio(const TWide &part, const TWide &whole)
{
    return WideCount::Ratio(
        WideCount::Scale(part.data(), part.size()), WideCount::Scale(whole.data(), whole.size()));
}

// The ways N dice of S sides sum to N + t, by inclusion and exclusion:
// the sum over i of (-1)^i C(N, i) C(t - i S + N - 1, N - 1).
TWide PlainSumCount(std::uint32_t n, std::uint32_t sides, std::uint64_t t, std::size_t width)
{
    // Terms of even i are added into plus and terms of odd i into minus. The single subtraction at
    // the end then takes the smaller sum from the larger, and no partial sum ever has to go below
    // zero.
    TWide plus(width, 0);
    TWide minus(width, 0);
    // Stops once i dice over their faces would pass t: the second binomial has no ways left. For
    // 2d6 summing to 12 (t = 10): i = 0 adds C(11, 1) = 11, i = 1 subtracts C(2, 1) C(5, 1) = 10,
    // and i = 2 stops the loop, leaving 1 way.
    for (std::uint64_t i = 0; i <= n && i * sides <= t; ++i) {
        const TWide term
            = Product(Choose(n, i, width), Choose(t - i * sides + n - 1, n - 1, width));
        WideCount::AddTo((i % 2 ? minus : plus).data(), term.data(), width);
    }
    WideCount::SubtractFrom(plus.data(), minus.data(), width);
    return plus;
}

// What one counted value of a pool adds: +1 a success, -1 a failure.
std::int64_t PoolScore(const TExpressionTerm &term, std::int64_t value)
{
    // A value that both meets and fails scores 0. With >=5f1 on a d6, a 6 scores 1, a 1 scores -1
    // and a 3 scores 0.
    return (term.Meets(value) ? 1 : 0) - (term.FailsOn(value) ? 1 : 0);
}

// The value one draw of a die stands on after its re-rolls, followed draw
// after draw: the chance still re-rolling is carried to the next draw.
std::map<std::int64_t, long double> StandingByDraws(const TExpressionTerm &term)
{
    // The number of re-rolls allowed after the first draw: the full cap when re-rolling until
    // missed, one when re-rolling once, and none otherwise.
    const std::uint32_t most = term.Reroll == rrUntilMissed ? MaxRerolls
        : term.Reroll == rrOnce                             ? 1
                                                            : 0;
    std::map<std::int64_t, long double> stands;
    long double carried = 1;
    // Each draw spreads the chance still carried evenly over the Sides faces. A face that re-rolls
    // passes its share on while draws remain, and on the last allowed draw every face stands. For
    // d6r1 once, a 1 stands with 1/36 and a 2 with 1/6 + 1/36 = 7/36, and the six add to 1.
    for (std::uint32_t draw = 0; draw <= most; ++draw) {
        long double next = 0;
        for (std::int64_t v = term.LowestValue(); v <= term.HighestValue(); ++v) {
            const long double chance = carried / term.Sides;
            if (draw < most && term.RerollsOn(v))
                next += chance;
            else
                stands[v] += chance;
        }
        carried = next;
    }
    return stands;
}

// One die with its explosions, followed roll after roll from the first:
// what it adds (its counted values, or with Scores their pool scores) by
// chance. The chance still exploding is carried by the sum so far.
std::map<std::int64_t, long double> DieByRolls(const TExpressionTerm &term, bool scores)
{
    const std::map<std::int64_t, long double> stands = StandingByDraws(term);
    // Without explosions a single roll is followed. Otherwise the die is followed up to
    // MaxExplosions + 1 rolls, and whatever still explodes after that ends anyway.
    const std::uint32_t most = term.Explosion == exNone ? 0 : MaxExplosions;
    std::map<std::int64_t, long double> ended;
    // going holds the chance that the die is still exploding, keyed by what it has added so far.
    // ended collects dice that have stopped.
    std::map<std::int64_t, long double> going { { 0, 1.0L } };
    for (std::uint32_t roll = 0; roll <= most; ++roll) {
        std::map<std::int64_t, long double> next;
        for (const auto &[sum, chance] : going) {
            for (const auto &[value, stand] : stands) {
                // Penetrating explosions count one less on every roll after the first. For d4!p
                // showing 4 then 3, the die adds 4 + 2 = 6. ExplodesOn still looks at the face
                // shown, not at the counted value.
                const std::int64_t counted
                    = value - (roll > 0 && term.Explosion == exPenetrate ? 1 : 0);
                // With scores each roll is scored as a die of its own, so an exploding pool scores
                // every extra roll.
                const std::int64_t add = scores ? PoolScore(term, counted) : counted;
                // On the last roll an exploding face ends as it stands. That is the cap, and it
                // gives d6! its top total of 606 in the test below.
                if (roll < most && term.ExplodesOn(value))
                    next[sum + add] += chance * stand;
                else
                    ended[sum + add] += chance * stand;
            }
        }
        going = std::move(next);
    }
    return ended;
}

// A keep or drop among dice whose extra rolls stand as dice of their own,
// followed value by value as the dice roll: the state is the values held
// (the Amount highest-ranked for a keep, the Amount lowest for a drop) and
// the sum of what the drop let through. A value's rank is its counted
// value, turned around for the lowest kept or the highest dropped.
std::map<std::int64_t, long double> KeptByRolls(const TExpressionTerm &term)
{
    using TState = std::pair<std::vector<std::int64_t>, std::int64_t>;
    const std::map<std::int64_t, long double> stands = StandingByDraws(term);
    const bool keeps = term.Keep == tmKeepHighest || term.Keep == tmKeepLowest;
    // turn flips the ranks so that larger rank always means the end being held. For keep lowest
    // and drop highest a smaller value ranks higher.
    const std::int64_t turn = term.Keep == tmKeepLowest || term.Keep == tmDropHighest ? -1 : 1;
    const auto adds
        = [&](std::int64_t counted) { return term.Successes ? PoolScore(term, counted) : counted; };
    // Inserts a rank into the ascending held list, which never grows past Amount. For a keep, the
    // lowest rank falls out for good. For a drop, held lists the values to be dropped, so the
    // highest rank among them escapes the drop and its value, turned back by turn, goes into the
    // running sum at once.
    const auto with = [&](TState state, std::int64_t rank) {
        std::vector<std::int64_t> &held = state.first;
        held.insert(std::upper_bound(held.begin(), held.end(), rank), rank);
        if (held.size() > term.Amount) {
            if (keeps) {
                held.erase(held.begin());
            } else {
                state.second += adds(held.back() * turn);
                held.pop_back();
            }
        }
        return state;
    };
    // One state to start with: nothing held and nothing let through, with chance 1. Equal states
    // reached by different rolls merge in the map, which keeps the number of states small.
    std::map<TState, long double> states { { TState {}, 1.0L } };
    for (std::uint32_t d = 0; d < term.Count; ++d) {
        std::map<TState, long double> ended;
        std::map<TState, long double> going = std::move(states);
        // Each extra roll of an exploding die is inserted as a value of its own. No check of
        // Explosion is needed because TermByDice only calls this for exploding or penetrating
        // terms.
        for (std::uint32_t roll = 0; roll <= MaxExplosions; ++roll) {
            std::map<TState, long double> next;
            for (const auto &[state, chance] : going) {
                for (const auto &[value, stand] : stands) {
                    const std::int64_t counted
                        = value - (roll > 0 && term.Explosion == exPenetrate ? 1 : 0);
                    const TState after = with(state, counted * turn);
                    if (roll < MaxExplosions && term.ExplodesOn(value))
                        next[after] += chance * stand;
                    else
                        ended[after] += chance * stand;
                }
            }
            going = std::move(next);
        }
        states = std::move(ended);
    }
    std::map<std::int64_t, long double> totals;
    // A keep totals the values it holds. A drop totals what it let through, since what it still
    // holds is the dropped dice.
    for (const auto &[state, chance] : states) {
        std::int64_t sum = state.second;
        if (keeps)
            for (const std::int64_t rank : state.first)
                sum += adds(rank * turn);
        totals[sum] += chance;
    }
    return totals;
}

// A term of any modifiers by the dice's own chances: one die's by
// DieByRolls, then every outcome of the dice for a keep or drop (the kept
// values summed as the roller keeps them), or die after die for a sum.
std::map<std::int64_t, long double> TermByDice(const TExpressionTerm &term)
{
    // Exploding and penetrating rolls stand as separate values for keeps and pools. Compounding is
    // not split: its rolls add up into one value per die.
    const bool split = term.Explosion == exExplode || term.Explosion == exPenetrate;
    // With a keep or drop, separate extra rolls change which values are kept, so this case goes
    // through KeptByRolls' states and not through one die's table.
    if (split && term.Keep != tmNone) {
        std::map<std::int64_t, long double> totals;
        for (const auto &[sum, chance] : KeptByRolls(term))
            totals[term.Negative ? -sum : sum] = chance;
        return totals;
    }
    // Only split pools are scored roll by roll here. For every other term a die's value is its
    // summed rolls, and pools without a keep are scored just below.
    std::map<std::int64_t, long double> die = DieByRolls(term, term.Successes && split);
    // A pool that keeps scores the kept values below.
    if (term.Successes && !split && term.Keep == tmNone) {
        std::map<std::int64_t, long double> scores;
        for (const auto &[value, chance] : die)
            scores[PoolScore(term, value)] += chance;
        die = scores;
    }
    const std::vector<std::pair<std::int64_t, long double>> ways(die.begin(), die.end());
    std::map<std::int64_t, long double> totals;
    // Without a keep or drop, the die's table is convolved with itself Count times.
    if (term.Keep == tmNone) {
        totals[0] = 1;
        for (std::uint32_t d = 0; d < term.Count; ++d) {
            std::map<std::int64_t, long double> next;
            for (const auto &[sum, chance] : totals)
                for (const auto &[value, one] : ways)
                    next[sum + value] += chance * one;
            totals = std::move(next);
        }
    } else {
        const bool high = term.Keep == tmKeepHighest || term.Keep == tmDropLowest;
        // An odometer over every outcome of the dice, one digit per die indexing into ways. This
        // means ways.size()^Count outcomes, for example 6^4 = 1,296 for 4d6kh3.
        std::vector<std::size_t> choice(term.Count, 0);
        for (;;) {
            std::vector<std::int64_t> values;
            long double chance = 1;
            for (const std::size_t c : choice) {
                values.push_back(ways[c].first);
                chance *= ways[c].second;
            }
            // Sorted ascending, then reversed when the high end is kept, so the first KeptCount
            // values are always the ones that count.
            std::sort(values.begin(), values.end());
            if (high)
                std::reverse(values.begin(), values.end());
            std::int64_t sum = 0;
            for (std::uint32_t k = 0; k < term.KeptCount(); ++k)
                sum += term.Successes ? PoolScore(term, values[k]) : values[k];
            totals[sum] += chance;
            // Moves the odometer on: each digit that wraps goes back to 0 and carries into the
            // next. When every digit has wrapped, all outcomes are done. With no dice the single
            // empty outcome is counted once and the loop ends.
            std::size_t d = 0;
            while (d < choice.size() && ++choice[d] == ways.size())
                choice[d++] = 0;
            if (d == choice.size())
                break;
        }
    }
    // A subtracted term flips the sign of each total; the chances do not change.
    if (!term.Negative)
        return totals;
    std::map<std::int64_t, long double> negated;
    for (const auto &[sum, chance] : totals)
        negated[-sum] = chance;
    return negated;
}

// A sum of terms, each by TermByDice.
std::map<std::int64_t, long double> ExpressionByDice(const TDiceExpression &expression)
{
    // The empty sum is 0 for certain. A constant term is one certain value, and each term is
    // convolved into the running table.
    std::map<std::int64_t, long double> totals { { 0, 1.0L } };
    for (const TExpressionTerm &term : expression.Terms) {
        std::map<std::int64_t, long double> part;
        if (term.IsDice)
            part = TermByDice(term);
        else
            part[term.Negative ? -term.Constant : term.Constant] = 1;
        std::map<std::int64_t, long double> next;
        for (const auto &[sum, chance] : totals)
            for (const auto &[value, one] : part)
                next[sum + value] += chance * one;
        totals = std::move(next);
    }
    return totals;
}

} // namespace

// QtTest runs each private slot as a test. A slot with a _data partner runs once per row that
// partner adds, and reads the row's columns by QFETCH.
class TestExpressionOdds : public QObject
{
    Q_OBJECT

private slots:
    void matchesEveryOutcome_data();
    void matchesEveryOutcome();
    void publishedFigures_data();
    void publishedFigures();
    void farTails();
    void manyDiceOnEveryTotal_data();
    void manyDiceOnEveryTotal();
    void sameDiceHoweverWritten_data();
    void sameDiceHoweverWritten();
    void explosionsCountTheCap();
    void plainSumsAgainstExactCounts_data();
    void plainSumsAgainstExactCounts();
    void keptExtremesAgainstExactCounts_data();
    void keptExtremesAgainstExactCounts();
    void poolsAgainstExactCounts_data();
    void poolsAgainstExactCounts();
    void farTailPowers_data();
    void farTailPowers();
    void tooLarge_data();
    void tooLarge();
    void totalsBeyond32Bits();
    void totalsBeyond64Bits();
    void cancelledBeforeTheStart();
    void cancelStopsAtTheNextPoll_data();
    void cancelStopsAtTheNextPoll();
    void progressOnlyGrows_data();
    void progressOnlyGrows();
    void tableTextOfNegativeTotals();
    void probabilitiesBelowADouble();
    void meansFromTheCounts_data();
    void meansFromTheCounts();
    void capInThreeDigits();
    void perDieFormsMatchTheirDice_data();
    void perDieFormsMatchTheirDice();
    void rerolledKeepAgainstFairFiveFaces();
    void capOfExplosionsOnATarget();
    void seededRollsLandOnTotalsWithOdds_data();
    void seededRollsLandOnTotalsWithOdds();
};

// Expressions small enough to list every outcome, covering sums, keeps, drops, pools, Fate dice,
// explosions, subtraction and constants alone.
void TestExpressionOdds::matchesEveryOutcome_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("plain") << "3d6";
    QTest::newRow("keep highest") << "4d6kh3";
    QTest::newRow("keep lowest") << "4d6kl2";
    QTest::newRow("drop highest") << "5d4dh2";
    QTest::newRow("drop lowest") << "5d4dl1";
    QTest::newRow("keep highest of many ties") << "6d2kh3";
    QTest::newRow("advantage") << "2d20kh1+5";
    QTest::newRow("mixed terms") << "1d8+2d6+3";
    QTest::newRow("subtracted terms") << "2d6-1d8-2";
    // Few dice after a long table go one die at a time.
    QTest::newRow("dice added to a long table") << "d100+2d8";
    QTest::newRow("dice taken from a long table") << "d100-2d8+1";
    QTest::newRow("subtracted keep") << "10-3d4kl2";
    QTest::newRow("Fate") << "4dF";
    QTest::newRow("Fate keep") << "4dFkh2";
    QTest::newRow("Fate drop lowest") << "3dFdl1+1";
    QTest::newRow("Fate pool") << "4dF>=0";
    QTest::newRow("pool at least") << "5d6>=5";
    QTest::newRow("pool below") << "4d8<3";
    QTest::newRow("pool equal") << "3d6=6";
    QTest::newRow("pool above, nothing meets") << "3d6>6";
    QTest::newRow("pool at most, everything meets") << "3d6<=6";
    QTest::newRow("pool subtracted") << "2d6-3d10>7";
    QTest::newRow("one side") << "3d1+2d1kh1";
    QTest::newRow("explode") << "d3!";
    QTest::newRow("explode two dice") << "2d2!";
    QTest::newRow("explode Fate") << "dF!+1";
    QTest::newRow("explode subtracted") << "d4-d2!";
    QTest::newRow("percentile") << "d%-d%";
    QTest::newRow("constants only") << "7-2";
}

void TestExpressionOdds::matchesEveryOutcome()
{
    QFETCH(QString, text);

    const TDiceExpression expression = Parsed(text);
    const TExpressionOdds odds = ComputeExpressionOdds(expression);
    QVERIFY2(odds.Available, qPrintable(odds.Reason));
    // OddsMismatch is read as empty when the two tables agree to 1e-15, and as a message
    // describing the difference otherwise.
    const QString mismatch = OddsMismatch(odds.Odds, Enumerate(expression), 1e-15L);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

// Figures checked by hand. Advantage on 20 is 1 - (19/20)^2 = 39/400. 4d6 dropping the lowest
// reaches 18 in 1 + 4 * 5 = 21 of 1,296 ways: four sixes, or exactly three sixes with any other
// face in one of four places. 10d10>=8 gets four successes with C(10, 4) = 210 ways times 0.3^4
// times 0.7^6. d6! reaches 7 only as a 6 followed by a 1.
void TestExpressionOdds::publishedFigures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("chance");

    QTest::newRow("4d6 drop lowest, 18") << "4d6dl1" << qint64(18) << 21.0 / 1296;
    QTest::newRow("4d6 keep highest 3, 18") << "4d6kh3" << qint64(18) << 21.0 / 1296;
    QTest::newRow("4d6 drop lowest, 3") << "4d6dl" << qint64(3) << 1.0 / 1296;
    QTest::newRow("advantage, 20") << "2d20kh1" << qint64(20) << 39.0 / 400;
    QTest::newRow("disadvantage, 1") << "2d20kl1" << qint64(1) << 39.0 / 400;
    QTest::newRow("3d6, 10") << "3d6" << qint64(10) << 27.0 / 216;
    QTest::newRow("4dF, 0") << "4dF" << qint64(0) << 19.0 / 81;
    QTest::newRow("10d10>=8, 4") << "10d10>=8" << qint64(4)
                                 << 210 * std::pow(0.3, 4) * std::pow(0.7, 6);
    QTest::newRow("d6!, 7") << "d6!" << qint64(7) << 1.0 / 36;
    // A six always rolls again, so an exploding d6 never ends on exactly 6.
    QTest::newRow("d6!, 6 cannot come up") << "d6!" << qint64(6) << 0.0;
}

void TestExpressionOdds::publishedFigures()
{
    QFETCH(QString, text);
    QFETCH(qint64, total);
    QFETCH(double, chance);

    const TExpressionOdds odds = ComputeExpressionOdds(Parsed(text));
    QVERIFY2(odds.Available, qPrintable(odds.Reason));
    // The expected chances are doubles, so they are only held to 1e-13 here and not to long double
    // precision.
    QVERIFY2(Close(odds.Odds.Exactly(total), chance, 1e-13L),
        qPrintable(Describe(odds.Odds.Exactly(total))));
}

void TestExpressionOdds::farTails()
{
    // Counted in integers, the smallest chances keep their digits.
    const TExpressionOdds sum = ComputeExpressionOdds(Parsed(QStringLiteral("100d6")));
    QVERIFY(sum.Available);
    QCOMPARE(sum.Odds.MinTotal, 100);
    // 100 ones is the only way to the lowest total. The next total needs one die showing 2, which
    // can be any of 100 dice.
    QVERIFY(Close(sum.Odds.Exactly(100), std::pow(6.0L, -100), 1e-15L));
    QVERIFY(Close(sum.Odds.Exactly(101), 100 * std::pow(6.0L, -100), 1e-15L));
    QVERIFY(Close(sum.Odds.Mean, 350, 1e-15L));
    // One d6 has variance 35/12, so 100 dice have standard deviation sqrt(100 * 35 / 12).
    QVERIFY(Close(sum.Odds.StandardDeviation, std::sqrt(100 * 35.0L / 12), 1e-12L));

    // The highest total of 20d20 keep 10: at least ten twenties.
    const TExpressionOdds keep = ComputeExpressionOdds(Parsed(QStringLiteral("20d20kh10")));
    QVERIFY(keep.Available);
    long double top = 0;
    // m twenties, with m from 10 to 20, and each other die on one of the 19 other faces: C(20, m)
    // 19^(20 - m) ways.
    for (int m = 10; m <= 20; ++m)
        top += Binomial(20, m) * std::pow(19.0L, 20 - m);
    top /= std::pow(20.0L, 20);
    QVERIFY2(
        Close(keep.Odds.Exactly(200), top, 1e-15L), qPrintable(Describe(keep.Odds.Exactly(200))));
    // A kept total of 10 needs every one of the twenty dice to show 1.
    QVERIFY(Close(keep.Odds.Exactly(10), std::pow(20.0L, -20), 1e-15L));
    long double whole = 0;
    for (long double p : keep.Odds.Probabilities)
        whole += p;
    QVERIFY(Close(whole, 1, 1e-15L));
}

// Single-term expressions with many totals, each compared total by total with ConvolvedChances of
// that term.
void TestExpressionOdds::manyDiceOnEveryTotal_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("a thousand d6") << "1000d6";
    QTest::newRow("seven hundred d6") << "700d6";
    QTest::newRow("a hundred d20") << "100d20";
    QTest::newRow("a thousand d10 pool") << "1000d10>=8";
    QTest::newRow("eight exploding d6") << "8d6!";
    QTest::newRow("exploding Fate") << "5dF!";
}

void TestExpressionOdds::manyDiceOnEveryTotal()
{
    QFETCH(QString, text);

    const TDiceExpression expression = Parsed(text);
    const TExpressionOdds odds = ComputeExpressionOdds(expression);
    QVERIFY2(odds.Available, qPrintable(odds.Reason));
    const std::vector<long double> expected = ConvolvedChances(expression.Terms.front());
    // The table runs from the smallest to the largest total that can come
    // up; the convolution from the smallest sum of the smallest values.
    std::size_t first = 0;
    // The convolution starts at Count times a die's smallest value, which may not be reachable.
    // The zero entries at either end are trimmed before the sizes are matched.
    while (expected[first] == 0)
        ++first;
    std::size_t last = expected.size();
    while (expected[last - 1] == 0)
        --last;
    QCOMPARE(odds.Odds.Probabilities.size(), last - first);
    for (std::size_t i = 0; i < odds.Odds.Probabilities.size(); ++i) {
        const long double actual = odds.Odds.Probabilities[i];
        QVERIFY2(Close(actual, expected[first + i], 1e-12L),
            qPrintable(QStringLiteral("total %1: %2, not %3")
                           .arg(odds.Odds.MinTotal + qint64(i))
                           .arg(Describe(actual), Describe(expected[first + i]))));
    }
}

void TestExpressionOdds::sameDiceHoweverWritten_data()
{
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("other");

    // 300 separate d6 terms joined by '+' must give the same table as one 300d6 term.
    QTest::newRow("300 terms of d6") << "300d6" << QStringList(300, QStringLiteral("d6")).join('+');
    QTest::newRow("a thousand d2 in ten terms")
        << "1000d2" << QStringList(10, QStringLiteral("100d2")).join('+');
    QTest::newRow("exploding dice in two terms") << "6d6!"
                                                 << "3d6!+3d6!";
    QTest::newRow("like dice apart") << "3d6-d4+2"
                                     << "d6-d4+2d6+2";
}

void TestExpressionOdds::sameDiceHoweverWritten()
{
    QFETCH(QString, one);
    QFETCH(QString, other);

    const TExpressionOdds a = ComputeExpressionOdds(Parsed(one));
    const TExpressionOdds b = ComputeExpressionOdds(Parsed(other));
    QVERIFY2(a.Available && b.Available, qPrintable(a.Reason + b.Reason));
    QCOMPARE(a.Odds.MinTotal, b.Odds.MinTotal);
    // Compared exactly, not within a tolerance: the engine has to land on the same long doubles
    // however the dice are grouped into terms.
    QVERIFY(a.Odds.Probabilities == b.Odds.Probabilities);
}

void TestExpressionOdds::explosionsCountTheCap()
{
    // A one-sided die reaches the cap every time. The parser refuses it, so
    // it is made here: the odds still hold for any expression given.
    TDiceExpression certain = Parsed(QStringLiteral("2d1"));
    // The modifier is set directly, since the parser would not accept an exploding one-sided die.
    certain.Terms[0].Modifier = tmExplode;
    const TExpressionOdds always = ComputeExpressionOdds(certain);
    QVERIFY(always.Available);
    // Every roll of a one-sided die explodes, so each die stops only at the cap, after 101 rolls
    // of 1. Two dice total 202 for certain.
    QCOMPARE(always.Odds.MinTotal, 202);
    QCOMPARE(always.Odds.Probabilities.size(), std::size_t(1));
    QCOMPARE(double(always.ChanceOfCap), 1.0);

    // A d6 reaches it after 101 sixes: its chance shows, the highest total.
    const TExpressionOdds d6 = ComputeExpressionOdds(Parsed(QStringLiteral("d6!")));
    QVERIFY(d6.Available);
    QCOMPARE(d6.Odds.MaxTotal(), 606);
    QVERIFY(Close(d6.Odds.Exactly(606), std::pow(6.0L, -101), 1e-15L));
    QVERIFY(Close(d6.ChanceOfCap, std::pow(6.0L, -101), 1e-15L));
    // An uncapped d6! has mean 3.5 * 6/5 = 4.2. Capping after 101 rolls sums 3.5 * 6^-r over r
    // from 0 to 100, which comes to 3.5 * 6/5 * (1 - 6^-101).
    QVERIFY(Close(d6.Odds.Mean, 3.5L * 6 / 5 * (1 - std::pow(6.0L, -101)), 1e-15L));

    const TExpressionOdds none = ComputeExpressionOdds(Parsed(QStringLiteral("3d6")));
    // With no explosions the cap can never be reached, so its chance must be exactly 0.
    QCOMPARE(double(none.ChanceOfCap), 0.0);
}

void TestExpressionOdds::plainSumsAgainstExactCounts_data()
{
    QTest::addColumn<uint>("count");
    QTest::addColumn<uint>("sides");
    QTest::addColumn<qint64>("total");

    // Both far tails and the middle, where a plain sum's counts are widest.
    QTest::newRow("1000d100, lowest") << 1000u << 100u << qint64(1000);
    QTest::newRow("1000d100, next to lowest") << 1000u << 100u << qint64(1001);
    QTest::newRow("1000d100, past one die's faces") << 1000u << 100u << qint64(1250);
    QTest::newRow("1000d100, low") << 1000u << 100u << qint64(6000);
    QTest::newRow("1000d100, high") << 1000u << 100u << qint64(99750);
    QTest::newRow("1000d100, next to highest") << 1000u << 100u << qint64(99999);
    QTest::newRow("1000d100, highest") << 1000u << 100u << qint64(100000);
    QTest::newRow("700d6, lowest") << 700u << 6u << qint64(700);
    QTest::newRow("700d6, low") << 700u << 6u << qint64(900);
    QTest::newRow("700d6, middle") << 700u << 6u << qint64(2450);
    QTest::newRow("700d6, high") << 700u << 6u << qint64(4100);
    QTest::newRow("700d6, highest") << 700u << 6u << qint64(4200);
    QTest::newRow("300d20, next to highest") << 300u << 20u << qint64(5999);
}

void TestExpressionOdds::plainSumsAgainstExactCounts()
{
    QFETCH(uint, count);
    QFETCH(uint, sides);
    QFETCH(qint64, total);

    // The same odds are asked for in several rows: worked out once.
    static std::map<QString, TExpressionOdds> known;
    // The text of the dice, for example "1000d100", is also the cache key.
    const QString text = QStringLiteral("%1d%2").arg(count).arg(sides);
    if (!known.count(text))
        known[text] = ComputeExpressionOdds(Parsed(text));
    const TExpressionOdds &odds = known[text];
    QVERIFY2(odds.Available, qPrintable(odds.Reason));
    // The sums read the same from both ends: the nearer end's terms are
    // fewer. They are each below 2^N C(t + N - 1, N - 1) < 2^(t + 2N).
    const auto span = std::uint64_t(count) * (sides - 1);
    // The distribution is symmetric, so t is taken from the nearer end. For 1000d100 at 99750:
    // total - count = 98750, span is 99000, and t = 250.
    const std::uint64_t t
        = std::min(std::uint64_t(total - count), span - std::uint64_t(total - count));
    // Bits needed: the larger of the t + 2N bound on each term and N log2(Sides) for Sides^N,
    // turned into limbs with 3 spare. For 1000d100 at t = 250 that is max(2250, 6644) bits, so 103
    // + 3 = 106 limbs.
    const std::size_t width
        = std::size_t(
              std::max<double>(double(t + 2 * count), count * std::log2(double(sides))) / 64)
        + 3;
    const long double exact
        = Ratio(PlainSumCount(count, sides, t, width), Power(sides, count, width));
    QVERIFY2(Close(odds.Odds.Exactly(total), exact, 1e-12L),
        qPrintable(Describe(odds.Odds.Exactly(total)) + QStringLiteral(" for ") + Describe(exact)));
}

void TestExpressionOdds::keptExtremesAgainstExactCounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("place"); // 0 lowest, 1 next to lowest, 2 next to highest, 3 highest

    QTest::newRow("100d6kh50, lowest") << "100d6kh50" << qint64(50) << 0;
    QTest::newRow("100d6kh50, next to lowest") << "100d6kh50" << qint64(51) << 1;
    QTest::newRow("100d6kh50, next to highest") << "100d6kh50" << qint64(299) << 2;
    QTest::newRow("100d6kh50, highest") << "100d6kh50" << qint64(300) << 3;
    QTest::newRow("100d20kh50, lowest") << "100d20kh50" << qint64(50) << 0;
    QTest::newRow("100d20kh50, next to highest") << "100d20kh50" << qint64(999) << 2;
    QTest::newRow("100d20kh50, highest") << "100d20kh50" << qint64(1000) << 3;
    QTest::newRow("200d20kh100, highest") << "200d20kh100" << qint64(2000) << 3;
    // Keeping the lowest: the mirror image, the places swapped.
    QTest::newRow("100d20kl50, lowest") << "100d20kl50" << qint64(50) << 3;
    QTest::newRow("100d20dh50, next to lowest") << "100d20dh50" << qint64(51) << 2;
    QTest::newRow("100d20kl50, highest") << "100d20kl50" << qint64(1000) << 0;
}

void TestExpressionOdds::keptExtremesAgainstExactCounts()
{
    QFETCH(QString, text);
    QFETCH(qint64, total);
    QFETCH(int, place);

    const TDiceExpression expression = Parsed(text);
    const TExpressionTerm &term = expression.Terms.front();
    const std::uint32_t n = term.Count;
    const std::uint32_t k = term.KeptCount();
    const std::uint32_t s = term.Sides;
    // Sides^n needs n log2(s) bits. For 200d20 that is about 864 bits, giving 13 + 3 = 16 limbs.
    const std::size_t width = std::size_t(n * std::log2(double(s)) / 64) + 3;
    TWide ways(width, 0);
    switch (place) {
    case 0: // every die its lowest
        ways = WideOf(1, width);
        break;
    case 1: // one die 2, every other 1
        ways = WideOf(n, width);
        break;
    // Exactly k - 1 dice show s, chosen C(n, k - 1) ways. The other n - k + 1 dice all show at
    // most s - 1 and at least one shows s - 1: (s - 1)^(n - k + 1) - (s - 2)^(n - k + 1) ways.
    case 2: { // k - 1 dice the highest, one or more next to it, the rest below
        const TWide some = Power(s - 1, n - k + 1, width);
        TWide none = Power(s - 2, n - k + 1, width);
        TWide difference = some;
        WideCount::SubtractFrom(difference.data(), none.data(), width);
        ways = Product(Choose(n, k - 1, width), difference);
        break;
    }
    default: // k or more dice the highest
        for (std::uint32_t m = k; m <= n; ++m) {
            // Exactly m dice show the highest face, and the remaining n - m show any of the other
            // s - 1 faces.
            const TWide term = Product(Choose(n, m, width), Power(s - 1, n - m, width));
            WideCount::AddTo(ways.data(), term.data(), width);
        }
        break;
    }
    // Mirrored rows use the same counts, because turning each face v into s + 1 - v swaps the
    // lowest and highest totals.
    const long double exact = Ratio(ways, Power(s, n, width));
    const TExpressionOdds odds = ComputeExpressionOdds(expression);
    QVERIFY2(odds.Available, qPrintable(odds.Reason));
    QVERIFY2(Close(odds.Odds.Exactly(total), exact, 1e-12L),
        qPrintable(Describe(odds.Odds.Exactly(total)) + QStringLiteral(" for ") + Describe(exact)));
}

void TestExpressionOdds::poolsAgainstExactCounts_data()
{
    QTest::addColumn<qint64>("successes");

    QTest::newRow("none") << qint64(0);
    QTest::newRow("one") << qint64(1);
    QTest::newRow("the most likely") << qint64(300);
    QTest::newRow("all but one") << qint64(999);
    QTest::newRow("all") << qint64(1000);
}

void TestExpressionOdds::poolsAgainstExactCounts()
{
    QFETCH(qint64, successes);

    // 1000d10>=8: C(1000, i) 3^i 7^(1000 - i) ways of i successes.
    static const TExpressionOdds odds = ComputeExpressionOdds(Parsed(QStringLiteral("1000d10>=8")));
    QVERIFY2(odds.Available, qPrintable(odds.Reason));
    // 60 limbs hold 10^1000, about 3,322 bits. Every count of successes is smaller than that.
    const std::size_t width = 60;
    const auto i = std::uint32_t(successes);
    const TWide ways
        = Product(Product(Choose(1000, i, width), Power(3, i, width)), Power(7, 1000 - i, width));
    const long double exact = Ratio(ways, Power(10, 1000, width));
    QVERIFY2(Close(odds.Odds.Exactly(successes), exact, 1e-12L),
        qPrintable(
            Describe(odds.Odds.Exactly(successes)) + QStringLiteral(" for ") + Describe(exact)));
}

void TestExpressionOdds::farTailPowers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("total");
    // Every row has one way, so the chance is simply base^-power, with power the number of dice,
    // or of rolls when explosions reach the cap.
    QTest::addColumn<double>("ways"); // the chance is ways base^-power
    QTest::addColumn<double>("base");
    QTest::addColumn<int>("power");

    QTest::newRow("1000d100, lowest") << "1000d100" << qint64(1000) << 1.0 << 100.0 << 1000;
    QTest::newRow("1000d100 and a constant, lowest")
        << "1000d100-7" << qint64(993) << 1.0 << 100.0 << 1000;
    QTest::newRow("1000d100 subtracted, highest")
        << "-1000d100" << qint64(-1000) << 1.0 << 100.0 << 1000;
    QTest::newRow("1000d6, lowest") << "1000d6" << qint64(1000) << 1.0 << 6.0 << 1000;
    QTest::newRow("8d6!, lowest") << "8d6!" << qint64(8) << 1.0 << 6.0 << 8;
    // Each of the eight dice reaches the cap with 101 sixes and adds 606, so the chance is 6^-(8 *
    // 101) = 6^-808.
    QTest::newRow("8d6!, every die capped") << "8d6!" << qint64(8 * 606) << 1.0 << 6.0 << 808;
    QTest::newRow("6d6! in two terms, every die capped")
        << "3d6!+3d6!" << qint64(6 * 606) << 1.0 << 6.0 << 606;
    QTest::newRow("100d6kh50, lowest") << "100d6kh50" << qint64(50) << 1.0 << 6.0 << 100;
    QTest::newRow("100d6kh50 and 100d6, lowest")
        << "100d6kh50+100d6" << qint64(150) << 1.0 << 6.0 << 200;
}

void TestExpressionOdds::farTailPowers()
{
    QFETCH(QString, text);
    QFETCH(qint64, total);
    QFETCH(double, ways);
    QFETCH(double, base);
    QFETCH(int, power);

    const TExpressionOdds odds = ComputeExpressionOdds(Parsed(text));
    QVERIFY2(odds.Available, qPrintable(odds.Reason));
    // The expected chance is worked out in long double, so a tail like 100^-1000 does not go
    // through a double.
    const long double exact = (long double)ways * std::pow((long double)base, -power);
    QVERIFY2(Close(odds.Odds.Exactly(total), exact, 1e-12L),
        qPrintable(Describe(odds.Odds.Exactly(total)) + QStringLiteral(" for ") + Describe(exact)));
}

void TestExpressionOdds::tooLarge_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");

    // 1000d1002 runs from 1000 to 1002000, which is 1,001,001 totals. 10d1000! runs from 10 to 10
    // * 101000, since a capped die adds 101 rolls of 1000, which is 1,009,991 totals.
    QTest::newRow("just over a million totals") << "1000d1002"
                                                << "1001001 totals can come up, more than 1000000";
    QTest::newRow("two large dice") << "d1000000+d1000000"
                                    << "1999999 totals can come up, more than 1000000";
    QTest::newRow("many totals by explosions") << "10d1000!"
                                               << "1009991 totals can come up, more than 1000000";
    // Summing two tables holds both and their sum.
    QTest::newRow("two wide tables") << "1000d100+1000d99"
                                     << "its counts would take more than 256 MB";
    QTest::newRow("a wide table and a die") << "1000d1000+d6"
                                            << "its counts would take more than 256 MB";
    QTest::newRow("many exploding dice") << "300d20!"
                                         << "its counts would take more than 256 MB";
}

void TestExpressionOdds::tooLarge()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);

    const TExpressionOdds odds = ComputeExpressionOdds(Parsed(text));
    // A refused expression gives an empty table, and its reason text is matched word for word.
    QVERIFY(!odds.Available);
    QVERIFY(odds.Odds.IsEmpty());
    QCOMPARE(odds.Reason, reason);
}

void TestExpressionOdds::totalsBeyond32Bits()
{
    const TExpressionOdds odds
        = ComputeExpressionOdds(Parsed(QStringLiteral("1000000000+1000000000+1000000000+d6")));
    QVERIFY2(odds.Available, qPrintable(odds.Reason));
    // Three constants of 1e9 already pass 32 bits. The d6 adds 1 to 6 on top of them.
    QCOMPARE(odds.Odds.MinTotal, Q_INT64_C(3000000001));
    QCOMPARE(odds.Odds.MaxTotal(), Q_INT64_C(3000000006));
    // A relative 1e-18 on about 3e9 leaves the mean only about 3e-9 of room.
    QVERIFY(Close(odds.Odds.Mean, 3000000003.5L, 1e-18L));
}

void TestExpressionOdds::totalsBeyond64Bits()
{
    // The parser keeps constants far smaller; the odds still refuse rather
    // than wrap around.
    TDiceExpression huge = Parsed(QStringLiteral("1+1+1+d6"));
    for (TExpressionTerm &term : huge.Terms)
        if (!term.IsDice)
            term.Constant = Q_INT64_C(4000000000000000000);
    const TExpressionOdds odds = ComputeExpressionOdds(huge);
    QVERIFY(!odds.Available);
    QCOMPARE(odds.Reason, QStringLiteral("its totals go beyond 64 bits"));
    // The estimate has to agree with the refusal and report that the totals do not fit.
    QVERIFY(!EstimateOddsWork(huge).TotalsFit);

    huge.Terms[0].Negative = true; // 4e18 - 4e18 + 4e18: inside again
    QVERIFY(ComputeExpressionOdds(huge).Available);
}

void TestExpressionOdds::cancelledBeforeTheStart()
{
    TOddsControl control;
    // Cancelling before the call means no work is done, and the reason is "cancelled".
    control.Cancel();
    const TExpressionOdds odds = ComputeExpressionOdds(Parsed(QStringLiteral("3d6")), &control);
    QVERIFY(!odds.Available);
    QVERIFY(odds.Odds.IsEmpty());
    QCOMPARE(odds.Reason, QStringLiteral("cancelled"));
}

void TestExpressionOdds::cancelStopsAtTheNextPoll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("at"); // the poll that cancels

    // at is the poll whose callback cancels; the engine must then stop without polling again.
    QTest::newRow("a plain sum of a thousand d100") << "1000d100" << 20;
    QTest::newRow("keep half") << "100d20kh50" << 10;
    QTest::newRow("exploding dice") << "8d6!" << 10;
    QTest::newRow("a pool") << "1000d10>=8" << 3;
    QTest::newRow("two tables summed") << "300d6+200d8" << 5;
    QTest::newRow("at the end") << "3d6+d4" << 0;
    QTest::newRow("one die's levels") << "d6r1!" << 10;
    QTest::newRow("wide dice summed") << "10d10>=8!f1" << 40;
    QTest::newRow("re-rolled dice kept") << "20d6r1kh10" << 5;
    QTest::newRow("at the end of a compounding term") << "2d6!!" << 0;
    QTest::newRow("exploding dice kept") << "5d10!kh3" << 10;
    QTest::newRow("exploding dice dropped, at the end") << "3d4!dl1" << 0;
}

void TestExpressionOdds::cancelStopsAtTheNextPoll()
{
    QFETCH(QString, text);
    QFETCH(int, at);

    const TDiceExpression expression = Parsed(text);
    TOddsControl control;
    int polls = 0;
    int pollsAfter = 0;
    // Count the polls of the whole work, then cancel at one of them: the
    // next poll ends the work. 0 cancels at the last poll but one: even
    // the last stretch of the work is polled.
    if (at == 0) {
        // A first full run counts the polls. SetDone(0) then resets the progress that run left on
        // the control before the second run.
        ComputeExpressionOdds(expression, &control, [&](double) { ++polls; });
        at = polls - 1;
        polls = 0;
        control.SetDone(0);
    }
    // pollsAfter counts callbacks entered after cancelling. The cancelling callback checks before
    // it cancels, so it is not counted.
    const TExpressionOdds odds = ComputeExpressionOdds(expression, &control, [&](double) {
        if (control.Cancelled())
            ++pollsAfter;
        if (++polls == at)
            control.Cancel();
    });
    QVERIFY(!odds.Available);
    QVERIFY(odds.Odds.IsEmpty());
    QCOMPARE(odds.Reason, QStringLiteral("cancelled"));
    // Both checks together mean the cancelling poll was the last one.
    QCOMPARE(polls, at);
    QCOMPARE(pollsAfter, 0);
}

void TestExpressionOdds::progressOnlyGrows_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("plain") << "700d6";
    QTest::newRow("keep half") << "100d20kh50";
    QTest::newRow("exploding") << "4d6!";
    QTest::newRow("pool and dice") << "500d10>=8+20d6kl10-3";
    QTest::newRow("re-rolls and explosions") << "d6r1!+3d6!p";
    QTest::newRow("exploding dice kept and dropped") << "3d6!kh2+3d4!pdl1";
}

void TestExpressionOdds::progressOnlyGrows()
{
    QFETCH(QString, text);

    TOddsControl control;
    std::vector<double> seen;
    const TExpressionOdds odds = ComputeExpressionOdds(Parsed(text), &control, [&](double done) {
        seen.push_back(done);
        // The progress handed to the callback is always the same as what the control reports at
        // that moment.
        QCOMPARE(control.Done(), done);
    });
    QVERIFY(odds.Available);
    // Polled often, the fraction between 0 and 1, never going back.
    QVERIFY2(seen.size() >= 5, qPrintable(QString::number(seen.size())));
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    // Progress stays below 1 while polling; the control reads exactly 1.0 only once the work has
    // finished.
    QVERIFY(seen.front() >= 0 && seen.back() < 1);
    QCOMPARE(control.Done(), 1.0);
}

void TestExpressionOdds::tableTextOfNegativeTotals()
{
    const TExpressionOdds odds = ComputeExpressionOdds(Parsed(QStringLiteral("1d2-4")));
    // Tab-separated, a header line first, totals ascending, each chance in its short form.
    QCOMPARE(OddsTableText(odds.Odds), QStringLiteral("total\tprobability\n-3\t0.5\n-2\t0.5\n"));
}

void TestExpressionOdds::probabilitiesBelowADouble()
{
    QCOMPARE(ProbabilityText(1.25e-400L), QStringLiteral("1.25e-400"));
    // The default form gives twelve significant digits, and 0.5 prints without trailing zeros.
    QCOMPARE(ProbabilityText(std::pow(6.0L, -400)), QStringLiteral("5.48908361651e-312"));
    QCOMPARE(ProbabilityText(0.5L), QStringLiteral("0.5"));
}

void TestExpressionOdds::meansFromTheCounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("mean");
    // Means of 0 come out as 0, not as what a sum of rounded chances leaves.
    QTest::newRow("Fate dice") << "4dF" << 0.0;
    QTest::newRow("a die less itself") << "d6-d6" << 0.0;
    QTest::newRow("centred by a constant") << "2d6-7" << 0.0;
    QTest::newRow("below zero") << "d4-5" << -2.5;
    // Highest of 2d20 is v with chance (2v - 1)/400. The sum of v(2v - 1) is 2 * 2870 - 210 =
    // 5530, and 5530/400 = 13.825.
    QTest::newRow("keep") << "2d20kh1" << 13.825;
    // The ways of 4d6kh3 sum to 15869 over 1296.
    QTest::newRow("four keep three") << "4d6kh3" << 15869.0 / 1296;
}

void TestExpressionOdds::meansFromTheCounts()
{
    QFETCH(QString, text);
    QFETCH(double, mean);
    const TExpressionOdds odds = ComputeExpressionOdds(Parsed(text));
    QVERIFY(odds.Available);
    QCOMPARE(double(odds.Odds.Mean), mean);
}

// The chance that the cap of explosions cuts a die short, in the words of
// the odds window: 6^-101 for d6!, 2.55e-79 to three digits.
void TestExpressionOdds::capInThreeDigits()
{
    const TExpressionOdds d6 = ComputeExpressionOdds(Parsed(QStringLiteral("d6!")));
    QCOMPARE(ProbabilityText(d6.ChanceOfCap, 3), QStringLiteral("2.55e-79"));
    const TExpressionOdds wide = ComputeExpressionOdds(Parsed(QStringLiteral("d100!")));
    // 100^-101 is exactly 1e-202, so the three-digit form shows no digits after the point.
    QCOMPARE(ProbabilityText(wide.ChanceOfCap, 3), QStringLiteral("1e-202"));
}

// Per-die forms (re-rolls, explosions, compounding, penetration, failures) alone and together with
// keeps, drops and pools, each compared with the die-by-die model of ExpressionByDice.
void TestExpressionOdds::perDieFormsMatchTheirDice_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("re-roll until missed") << "2d4r1";
    QTest::newRow("re-roll below, once") << "3d4ro<2";
    QTest::newRow("re-roll at most") << "2d6r<=2";
    QTest::newRow("re-roll above") << "d6r>4+2";
    QTest::newRow("re-roll Fate") << "3dFr<0";
    QTest::newRow("explode at least") << "2d6!>=5";
    QTest::newRow("explode above") << "2d4!>3";
    QTest::newRow("explode on a low face") << "d4!=1";
    QTest::newRow("compound") << "2d4!!";
    QTest::newRow("compound on a target") << "2d4!!>=3";
    QTest::newRow("compound Fate") << "2dF!!";
    QTest::newRow("penetrate") << "2d4!p";
    QTest::newRow("penetrate on a target") << "d6!p>4";
    QTest::newRow("penetrate subtracted") << "10-2d4!p";
    QTest::newRow("failures") << "4d6>=5f1";
    QTest::newRow("failures below") << "5d10>=8f<3";
    QTest::newRow("failures only meet") << "3d6>=7f6";
    QTest::newRow("re-roll and keep") << "4d6r1kh3";
    QTest::newRow("re-roll once and drop") << "3d6ro1dl1";
    QTest::newRow("re-roll and keep lowest") << "4d4r<2kl2";
    QTest::newRow("compound and keep") << "2d4!!kh1";
    QTest::newRow("compound and drop highest") << "2d3!!dh1";
    QTest::newRow("exploding pool") << "6d10>=8!";
    QTest::newRow("exploding pool with failures") << "4d6>=5!f1";
    QTest::newRow("penetrating pool") << "3d6>=5!p";
    QTest::newRow("compounding pool") << "3d6!!>=8";
    QTest::newRow("re-rolled pool") << "4d6r1>=5f2";
    QTest::newRow("re-roll and explode") << "d6r<3!";
    QTest::newRow("re-roll and compound") << "d6r1!!";
    QTest::newRow("pool that keeps") << "4d6kh3>=5";
    QTest::newRow("pool that drops, with failures") << "5d6>=5f<3dl2";
    QTest::newRow("re-rolled pool that keeps lowest") << "4d6r1kl2>=4";
    QTest::newRow("compounding pool that keeps") << "2d4!!kh1>=5";
    QTest::newRow("Fate pool that drops highest") << "4dFdh1>=1f=-1";
    QTest::newRow("re-roll once and penetrate") << "2d6ro<3!p";
    QTest::newRow("re-roll the exploding face") << "2d4ro4!";
    QTest::newRow("explode and keep") << "5d10!kh3";
    QTest::newRow("explode and keep lowest") << "3d4!kl2";
    QTest::newRow("explode and drop lowest") << "3d4!dl1";
    QTest::newRow("explode and drop highest, subtracted") << "10-3d4!dh2";
    QTest::newRow("explode and drop three") << "4d3!dl3";
    QTest::newRow("keep as many as the dice") << "2d4!kh2";
    QTest::newRow("explode on a target and keep") << "3d6!>=5kh1";
    QTest::newRow("penetrate and keep") << "3d4!pkh2";
    QTest::newRow("penetrate Fate and drop") << "3dF!pdl1";
    QTest::newRow("re-roll, explode and keep") << "3d6r1!kh2";
    QTest::newRow("exploding pool that keeps") << "4d6>=5!kh2";
    QTest::newRow("exploding pool that drops, with failures") << "3d6>=5f1!pdh1";
    QTest::newRow("several terms") << "d6r1-2d4!p+3+2d4!!";
    QTest::newRow("beside plain forms") << "2d6r1+d6!+3d6kh2+4d6>=5";
}

void TestExpressionOdds::perDieFormsMatchTheirDice()
{
    QFETCH(QString, text);

    const TDiceExpression expression = Parsed(text);
    std::map<std::int64_t, long double> expected;
    // Totals the model gives no chance are left out, so only reachable totals are compared.
    for (const auto &[total, chance] : ExpressionByDice(expression))
        if (chance > 0)
            expected[total] = chance;
    const TExpressionOdds odds = ComputeExpressionOdds(expression);
    QVERIFY2(odds.Available, qPrintable(odds.Reason));
    const QString mismatch = OddsMismatch(odds.Odds, expected, 1e-12L);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // The estimate's range of totals must contain the real one, and it must count some work and
    // some memory.
    const TOddsWork work = EstimateOddsWork(expression);
    QVERIFY(work.MinTotal <= odds.Odds.MinTotal);
    QVERIFY(work.MaxTotal >= odds.Odds.MaxTotal());
    QVERIFY(work.Operations > 0);
    QVERIFY(work.Bytes > 0);
}

// Re-rolling 1s a hundred times at the most leaves a 1 standing in 6^-101
// of the rolls, far below 12 digits: the kept three of 4d6r1 are, to them,
// the kept three of four dice of 2 to 6, counted here outcome by outcome.
void TestExpressionOdds::rerolledKeepAgainstFairFiveFaces()
{
    std::map<std::int64_t, long double> fair;
    // All 5^4 = 625 rolls of four dice with faces 2 to 6, each dropping its lowest die.
    for (int a = 2; a <= 6; ++a)
        for (int b = 2; b <= 6; ++b)
            for (int c = 2; c <= 6; ++c)
                for (int d = 2; d <= 6; ++d)
                    fair[a + b + c + d - std::min({ a, b, c, d })] += 1.0L / 625;
    const TExpressionOdds odds = ComputeExpressionOdds(Parsed(QStringLiteral("4d6r1kh3")));
    QVERIFY2(odds.Available, qPrintable(odds.Reason));

    // Three 1s standing after their re-rolls: possible, and next to nothing.
    QCOMPARE(odds.Odds.MinTotal, 3);
    QVERIFY(odds.Odds.Exactly(3) > 0 && odds.Odds.Exactly(3) < 1e-200L);
    long double mean = 0;
    for (const auto &[total, chance] : fair) {
        QVERIFY2(
            Close(odds.Odds.Exactly(total), chance, 1e-12L), qPrintable(QString::number(total)));
        mean += (long double)total * chance;
    }
    QVERIFY(Close(odds.Odds.Mean, mean, 1e-12L));
    // 8,396 / 625 of the fair dice, to their 12 digits.
    QVERIFY(Close(mean, 8396.0L / 625, 1e-15L));
}

// Each die of 2d6!>=5 reaches the cap when its 101 rolls all show 5 or 6.
void TestExpressionOdds::capOfExplosionsOnATarget()
{
    const TExpressionOdds odds = ComputeExpressionOdds(Parsed(QStringLiteral("2d6!>=5")));
    QVERIFY2(odds.Available, qPrintable(odds.Reason));
    // One die shows 5 or 6 in 1 of 3 rolls, so all 101 capped rolls do so with chance 3^-101.
    const long double die = std::pow(3.0L, -101.0L);
    // At least one of two dice reaches the cap: 2p - p^2, by inclusion and exclusion.
    QVERIFY(Close(odds.ChanceOfCap, 2 * die - die * die, 1e-12L));
    const TExpressionOdds rerolled = ComputeExpressionOdds(Parsed(QStringLiteral("d6r<3!")));
    // A face of 3 to 6 stands in 1/4 of the rolls, so 6 in 1 of 4.
    QVERIFY(Close(rerolled.ChanceOfCap, std::pow(0.25L, 101.0L), 1e-9L));
    // Re-rolls reaching their own limit are not counted as the cap; with no explosions the chance
    // of the cap stays exactly 0.
    QCOMPARE(ComputeExpressionOdds(Parsed(QStringLiteral("4d6r1kh3"))).ChanceOfCap, 0.0L);
}

void TestExpressionOdds::seededRollsLandOnTotalsWithOdds_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("re-roll and keep") << "4d6r1kh3";
    QTest::newRow("exploding pool with failures") << "6d10>=8!f1";
    QTest::newRow("compound on a target") << "3d4!!>=3";
    QTest::newRow("penetrate") << "2d6!p+1";
    QTest::newRow("re-roll once and explode") << "2d4ro<3!>3";
    QTest::newRow("exploding dice kept") << "5d10!kh3+3d6!pdl1";
}

void TestExpressionOdds::seededRollsLandOnTotalsWithOdds()
{
    QFETCH(QString, text);

    const TDiceExpression expression = Parsed(text);
    const TExpressionOdds odds = ComputeExpressionOdds(expression);
    QVERIFY2(odds.Available, qPrintable(odds.Reason));
    // Seeded from fixed inputs. Each of the 20,000 rolls must land on a total the odds give a
    // chance above zero, so no total that can be rolled is missing from the table.
    SeedFromClock(TSeedInputs { 12, 34, 56, 789, 4321, 98765 });
    for (int roll = 0; roll < 20000; ++roll) {
        const std::int64_t total = RollExpression(expression).Total;
        QVERIFY2(odds.Odds.Exactly(total) > 0,
            qPrintable(QStringLiteral("roll %1 totals %2").arg(roll).arg(total)));
    }
}

// Runs the slots in a main with no GUI application object.
QTEST_GUILESS_MAIN(TestExpressionOdds)
#include "tst_expressionodds.moc"
