#include "ExpressionOdds.h"

#include "ExpressionTreeOdds.h"
#include "OddsChains.h"
#include "OddsMath.h"
#include "WideCount.h"

#include <algorithm>
#include <cmath>
#include <limits>

// How the outcomes are counted. Every term's dice are counted as ordered
// outcomes, S^N of them for N dice of S sides (S^(101 N) with explosions,
// every die taken as its 101 possible rolls), by the term's value; the terms
// are then summed as independent distributions. All counts are integers
// (OddsMath.h), as wide as the product of the outcomes needs, so that
// nothing is lost in a far tail; the probabilities come from the last
// division.

namespace {

using OddsMath::TCounts;
using OddsMath::TProgress;
using WideCount::AddTo;
using WideCount::MultiplyBy;
using WideCount::SubtractFrom;
using WideCount::TLimb;
using WideCount::TScaled;

// The compiler's own 128-bit integer, for totals that may pass 64 bits;
// __extension__ keeps -Wpedantic quiet.
__extension__ typedef __int128 TInt128; // NOLINT(modernize-use-using)

struct TTermShape
{
    TInt128 Min = 0; // of the term's value, before its sign
    TInt128 Max = 0;
    double OutcomeBits = 0;
    double Operations = 0; // in limbs, to be multiplied by the width
    double Limbs = 0; // counts held at once, each of the width
    bool Plain = false; // a plain sum of fair dice
    double Faces = 1;
    double Count = 0;
};

TTermShape ShapeOf(const TExpressionTerm &term)
{
    TTermShape shape;
    const std::int64_t low = term.LowestValue();
    const std::int64_t high = term.HighestValue();
    const double n = term.Count;
    const double f = term.Sides;
    shape.OutcomeBits = n * std::log2(f);
    shape.Faces = f;
    shape.Count = n;
    switch (term.Modifier) {
    case tmCombined: {
        // Re-rolls and explosions: one die's counts built level by level
        // (DieCounts), then the dice kept or summed.
        const double rerolls = term.Reroll == rrUntilMissed ? MaxRerolls
            : term.Reroll == rrOnce                         ? 1
                                                            : 0;
        const double levels = term.Explosion == exNone ? 0 : MaxExplosions;
        shape.OutcomeBits *= (rerolls + 1) * (levels + 1);
        shape.Min = term.LeastValue();
        shape.Max = term.MostValue();
        double perDie = term.Successes && term.Explosion != exCompound ? 2 * levels + 3
                                                                       : (levels + 1) * (f + 1);
        const double length = double(shape.Max - shape.Min) + 1;
        // One die's counts are as wide as its outcomes: a product of two
        // takes that many times more than one of a width's sum.
        const double dieLimbs = (rerolls + 1) * (levels + 1) * std::log2(f) / 64 + 1;
        // Each level: every exploding face times the level below.
        shape.Operations = (levels * f * perDie / 2 + f * rerolls * 2) * dieLimbs / n;
        const bool split = term.Explosion == exExplode || term.Explosion == exPenetrate;
        if (split && term.Keep != tmNone) {
            // For each rank a value can have (f + 1 with penetrating dice):
            // one die's levels, by the counted values and a sum, and the
            // n-th power of that. Keeping bounds the sum by the kept
            // values; dropping leaves it as long as the whole term's.
            const bool keeps = term.Keep == tmKeepHighest || term.Keep == tmKeepLowest;
            const double cap = std::min(double(term.Amount), n * (levels + 1)) + 1;
            const double gains = term.Successes ? 3 : f + 1;
            const double dieSpan = keeps ? cap * gains : (levels + 1) * gains;
            const double poolSpan = keeps ? cap * gains : length;
            const double thresholds = f + 2;
            shape.Operations = thresholds * dieLimbs
                * ((levels + 1) * f * cap * dieSpan
                    + std::log2(n + 1) * cap * cap * poolSpan * poolSpan / 4);
            // The die's table and the pool's on the way (its power, itself,
            // a product and what a sum grows through), and the kept sums'
            // two parts: a keep's C values add up to about C spans of a
            // value, a drop's to the whole term's span.
            shape.Limbs = keeps ? cap * cap * gains * 3 + length * 4
                                : cap * (dieSpan + poolSpan * 6) + length * 4;
        } else if (term.Keep != tmNone) {
            const double k = term.KeptCount();
            // A pool keeps by keys that also hold the scores.
            if (term.Successes)
                perDie = (levels + 1) * (f + 1) * (2 * k + 1);
            shape.Operations += (perDie * n * 8 + 0.75 * k * k * perDie * perDie) * dieLimbs;
            shape.Limbs = k * perDie * 3 + (n + 1) * 2 + perDie * 3;
        } else {
            // Repeated squaring: the last step multiplies two halves of the
            // table, counts of about half the width each, a sixteenth of
            // L^2 W^2 (the width multiplies this later).
            shape.Operations += length * length * n * dieLimbs / 16 + length * perDie * dieLimbs;
            shape.Limbs = length * 4 + perDie * 3;
        }
        break;
    }
    case tmSuccesses:
        shape.Min = 0;
        shape.Max = term.Count;
        shape.Operations = (n + 1) * 8;
        shape.Limbs = (n + 1) * 3;
        break;
    case tmExplode: {
        const double rolls = MaxExplosions + 1;
        shape.OutcomeBits *= rolls;
        shape.Min = TInt128(term.Count)
            * std::min<std::int64_t>(low, high * std::int64_t(MaxExplosions + 1));
        shape.Max = TInt128(term.Count) * high * std::int64_t(rolls);
        const double length = n * rolls * f;
        // Per die and total, on about half the width: a product with F^100
        // and a few sums.
        shape.Operations = n * length * (rolls * std::log2(f) / 64 + 8) / 2;
        shape.Limbs = length * 3;
        break;
    }
    case tmKeepHighest:
    case tmKeepLowest:
    case tmDropHighest:
    case tmDropLowest:
        if (term.KeptCount() < term.Count) {
            const double k = term.KeptCount();
            shape.Min = TInt128(term.KeptCount()) * low;
            shape.Max = TInt128(term.KeptCount()) * high;
            // For every face: the coefficients, then a sum per kept die.
            shape.Operations = f * n * 8 + 0.75 * k * k * f * f;
            shape.Limbs = k * f * 3 + (n + 1) * 2;
            break;
        }
        [[fallthrough]];
    default:
        shape.Min = TInt128(term.Count) * low;
        shape.Max = TInt128(term.Count) * high;
        shape.Operations = (n * (f - 1) + 1) * 2;
        shape.Limbs = n * (f - 1) + 3;
        shape.Plain = true;
        break;
    }
    return shape;
}

// Adding N fair dice of F faces to a table of Length totals one die at a
// time: a sliding window a die, in limbs of the width.
double DieByDieCost(double length, double n, double faces)
{
    return n * (length + n * (faces - 1) / 2) * 3;
}

// Whether that is cheaper than making their own table and summing the two.
bool DieByDie(double length, double n, double faces, double width)
{
    return DieByDieCost(length, n, faces) < length * n * (faces - 1) * width / 2;
}

struct TPlan
{
    TOddsWork Work;
    std::size_t Width = 1;
    // One plain sum of dice and constants: its counts are turned into
    // chances as they are worked out, and never held all at once.
    bool Streams = false;
};

// The terms with like dice put together: 3d6 + 2d6 counts as 5d6 in one
// pass instead of a sum of two tables, and the same dice give the same odds
// however they are written.
std::vector<TExpressionTerm> MergedTerms(const TDiceExpression &expression)
{
    std::vector<TExpressionTerm> terms;
    for (const TExpressionTerm &term : expression.Terms) {
        const bool mergeable
            = term.IsDice && (term.Modifier == tmNone || term.Modifier == tmExplode);
        const auto like = std::find_if(terms.begin(), terms.end(), [&](const TExpressionTerm &o) {
            return mergeable && o.IsDice && o.Modifier == term.Modifier
                && o.Negative == term.Negative && o.Sides == term.Sides && o.Fate == term.Fate;
        });
        if (like != terms.end())
            like->Count += term.Count;
        else
            terms.push_back(term);
    }
    return terms;
}

bool Fits(TInt128 value)
{
    return value >= std::numeric_limits<std::int64_t>::min()
        && value <= std::numeric_limits<std::int64_t>::max();
}

TPlan Plan(const std::vector<TExpressionTerm> &terms)
{
    TPlan plan;
    double bits = 0;
    std::vector<TTermShape> shapes;
    TInt128 min = 0;
    TInt128 max = 0;
    // A constant is at most 2^63 and there are fewer terms than 2^60, so the
    // sums stay inside 128 bits.
    for (const TExpressionTerm &term : terms) {
        if (!term.IsDice) {
            min += term.Negative ? -TInt128(term.Constant) : TInt128(term.Constant);
            max += term.Negative ? -TInt128(term.Constant) : TInt128(term.Constant);
            continue;
        }
        shapes.push_back(ShapeOf(term));
        const TTermShape &shape = shapes.back();
        bits += shape.OutcomeBits;
        min += term.Negative ? -shape.Max : shape.Min;
        max += term.Negative ? -shape.Min : shape.Max;
    }
    plan.Width = OddsMath::WidthForBits(bits);
    const auto width = double(plan.Width);
    double operations = 0;
    double limbs = 0;
    double length = 1;
    for (const TTermShape &shape : shapes) {
        operations += shape.Operations * width;
        const double termLength = double(shape.Max - shape.Min) + 1;
        double held = shape.Limbs + length;
        if (length > 1) {
            operations += std::min(length * termLength * width,
                shape.Plain ? DieByDieCost(length, shape.Count, shape.Faces) * width : 1e300);
            // Both tables and their sum.
            held = std::max(held, length * 2 + termLength * 2);
        }
        length += termLength - 1;
        limbs = std::max(limbs, held);
    }
    plan.Streams = shapes.size() == 1 && shapes.front().Plain;
    if (plan.Streams) {
        operations = shapes.front().Operations * width + length * width;
        limbs = shapes.front().Faces + 6;
    } else {
        // The chances and the mean, from the counts.
        operations += length * width * 4;
        limbs = std::max(limbs, length + 4);
    }
    plan.Work.TotalsFit = Fits(min) && Fits(max);
    plan.Work.MinTotal = std::int64_t(std::clamp<TInt128>(
        min, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()));
    plan.Work.MaxTotal = std::int64_t(std::clamp<TInt128>(
        max, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()));
    plan.Work.Operations = operations;
    plan.Work.Bytes = limbs * width * sizeof(TLimb) + length * sizeof(long double);
    return plan;
}

// What one counted value adds to a pool: +1 a success, -1 a failure.
std::int64_t ScoreOf(const TExpressionTerm &term, std::int64_t value)
{
    return (term.Meets(value) ? 1 : 0) - (term.FailsOn(value) ? 1 : 0);
}

// The rolls of re-rolls each value drawn needs at the most.
std::uint32_t MostRerolls(const TExpressionTerm &term)
{
    return term.Reroll == rrUntilMissed ? MaxRerolls : term.Reroll == rrOnce ? 1 : 0;
}

// The value a die stands on after its re-rolls, counted over F^(R + 1) ways
// for R re-rolls at the most: of the m faces that re-roll, each stands only
// when every roll before it re-rolled, in m^R ways; any other face stands
// after k re-rolls in m^k F^(R - k) ways, so in sum_k m^k F^(R - k).
TCounts StandingCounts(const TExpressionTerm &term, std::size_t width)
{
    const std::int64_t low = term.LowestValue();
    const std::uint32_t rerolls = MostRerolls(term);
    TLimb rerolled = 0;
    for (std::int64_t v = low; v <= term.HighestValue(); ++v)
        rerolled += term.RerollsOn(v) ? 1 : 0;
    std::vector<TLimb> power(width, 0); // m^R
    std::vector<TLimb> stands(width, 0); // sum_k m^k F^(R - k)
    power[0] = 1;
    stands[0] = 1;
    for (std::uint32_t k = 1; k <= rerolls; ++k) {
        MultiplyBy(power.data(), rerolled, width);
        MultiplyBy(stands.data(), term.Sides, width);
        AddTo(stands.data(), power.data(), width);
    }
    TCounts counts(low, term.Sides, width);
    for (std::size_t i = 0; i < counts.Length; ++i) {
        const std::vector<TLimb> &ways = term.RerollsOn(low + std::int64_t(i)) ? power : stands;
        std::copy(ways.begin(), ways.end(), counts.At(i));
    }
    return counts;
}

// One die of a term with re-rolls or explosions, by what it adds: the sum
// of its counted values, or with Scores the sum of their scores. Level j
// holds the counts of the rolls from the j-th extra roll on, over D^(E - j
// + 1) ways for D the ways of one standing value and E MaxExplosions: the
// last level stands whatever it shows, and each level before it either
// stands on a face that does not explode, its ways times D^(E - j) for the
// levels it never rolls, or explodes into the level after it.
TCounts DieCounts(const TExpressionTerm &term, bool scores, std::size_t width, TProgress &progress)
{
    const TCounts standing = StandingCounts(term, width);
    const std::uint32_t levels = term.Explosion == exNone ? 0 : MaxExplosions;
    const auto adds = [&](std::int64_t value, bool extra) {
        const std::int64_t counted = value - (extra && term.Explosion == exPenetrate ? 1 : 0);
        return scores ? ScoreOf(term, counted) : counted;
    };
    std::vector<TLimb> ways = OddsMath::Whole(standing); // D
    std::vector<TLimb> unrolled(width, 0); // D^(E - j)
    unrolled[0] = 1;
    std::vector<TLimb> scratch(width);
    const auto level = [&](const TCounts *after, bool extra) {
        std::int64_t min = std::numeric_limits<std::int64_t>::max();
        std::int64_t max = std::numeric_limits<std::int64_t>::min();
        for (std::size_t i = 0; i < standing.Length; ++i) {
            const std::int64_t value = standing.Min + std::int64_t(i);
            const std::int64_t add = adds(value, extra);
            const bool explodes = after && term.ExplodesOn(value);
            min = std::min(min, add + (explodes ? after->Min : 0));
            max = std::max(max, add + (explodes ? after->Max() : 0));
        }
        TCounts counts(min, std::size_t(max - min + 1), width, &progress);
        for (std::size_t i = 0; i < standing.Length; ++i) {
            const std::int64_t value = standing.Min + std::int64_t(i);
            const TLimb *face = standing.At(i);
            if (WideCount::IsZero(face, width))
                continue;
            const std::int64_t add = adds(value, extra);
            if (after && term.ExplodesOn(value)) {
                for (std::size_t j = 0; j < after->Length; ++j)
                    WideCount::AddProduct(counts.At(std::size_t(add + after->Min - min) + j), face,
                        after->At(j), width);
                progress.Add(double(after->Length) * double(width));
            } else {
                WideCount::AddProduct(
                    counts.At(std::size_t(add - min)), face, unrolled.data(), width);
            }
        }
        progress.Add(double(standing.Length) * double(width));
        return OddsMath::Trimmed(std::move(counts));
    };
    TCounts die = level(nullptr, levels > 0);
    for (std::uint32_t j = levels; j-- > 0;) {
        std::copy(unrolled.begin(), unrolled.end(), scratch.begin());
        std::fill(unrolled.begin(), unrolled.end(), 0);
        WideCount::AddProduct(unrolled.data(), scratch.data(), ways.data(), width);
        die = level(&die, j > 0);
    }
    return die;
}

// A pool that keeps or drops dice before it counts: the dice are kept by
// their values and scored by them. Each value v becomes the key
// (v - least) M + score + 1, M = 2 Kept + 1, which orders the dice as v
// does; the kept keys' sum then holds the kept scores, plus Kept, below M.
TCounts KeptPoolCounts(
    const TExpressionTerm &term, const TCounts &die, std::uint32_t kept, TProgress &progress)
{
    const std::size_t width = die.Width;
    const std::int64_t spread = 2 * std::int64_t(kept) + 1;
    TCounts keys(0, die.Length * std::size_t(spread), width);
    for (std::size_t i = 0; i < die.Length; ++i) {
        const std::int64_t score = ScoreOf(term, die.Min + std::int64_t(i));
        std::copy_n(die.At(i), width, keys.At(i * std::size_t(spread) + std::size_t(score + 1)));
    }
    keys = OddsMath::Trimmed(std::move(keys));
    const TCounts sums = term.Keep == tmKeepLowest || term.Keep == tmDropHighest
        ? OddsMath::KeepLowest(keys, term.Count, kept, &progress)
        : OddsMath::KeepHighest(keys, term.Count, kept, &progress);
    TCounts scores(-std::int64_t(kept), std::size_t(spread), width);
    for (std::size_t i = 0; i < sums.Length; ++i)
        AddTo(scores.At(std::size_t((sums.Min + std::int64_t(i)) % spread)), sums.At(i), width);
    progress.Add(double(sums.Length) * double(width));
    return OddsMath::Trimmed(std::move(scores));
}

// A keep or drop among dice whose extra rolls stand as dice of their own:
// each roll a value ranked by what it counts, adding that or its score.
TCounts SplitKeptCounts(const TExpressionTerm &term, std::size_t width, TProgress &progress)
{
    const TCounts standing = StandingCounts(term, width);
    OddsMath::TChainDie die;
    die.Extra = MaxExplosions;
    for (std::size_t i = 0; i < standing.Length; ++i) {
        const std::int64_t value = standing.Min + std::int64_t(i);
        const std::vector<TLimb> ways(standing.At(i), standing.At(i) + width);
        for (const bool extra : { false, true }) {
            OddsMath::TChainFace face;
            face.Rank = value - (extra && term.Explosion == exPenetrate ? 1 : 0);
            face.Adds = term.Successes ? ScoreOf(term, face.Rank) : face.Rank;
            face.RollsAgain = term.ExplodesOn(value);
            face.Ways = ways;
            (extra ? die.Later : die.First).push_back(std::move(face));
        }
    }
    const bool lowest = term.Keep == tmKeepLowest || term.Keep == tmDropHighest;
    if (lowest)
        die = OddsMath::Reversed(std::move(die));
    if (term.Keep == tmKeepHighest || term.Keep == tmKeepLowest)
        return OddsMath::KeepHighestOfChains(die, term.Count, term.Amount, &progress);
    return OddsMath::DropLowestOfChains(die, term.Count, term.Amount, &progress);
}

// A term with re-rolls, explosions on a target, compounding, penetrating
// dice or failures, or with several modifiers: its dice are alike and
// independent, so one die's counts make the term's.
TCounts CombinedCounts(const TExpressionTerm &term, std::size_t width, TProgress &progress)
{
    // Extra rolls that stand as dice of their own score one by one; a
    // compounded die scores its sum.
    const bool split = term.Explosion == exExplode || term.Explosion == exPenetrate;
    if (split && term.Keep != tmNone)
        return SplitKeptCounts(term, width, progress);
    TCounts die = DieCounts(term, term.Successes && split, width, progress);
    const std::uint32_t kept = term.KeptCount();
    if (term.Successes && term.Keep != tmNone && kept < term.Count)
        return KeptPoolCounts(term, die, kept, progress);
    if (term.Successes && !split) {
        TCounts scores(-1, 3, width);
        for (std::size_t i = 0; i < die.Length; ++i)
            AddTo(scores.At(std::size_t(ScoreOf(term, die.Min + std::int64_t(i)) + 1)), die.At(i),
                width);
        die = OddsMath::Trimmed(std::move(scores));
    }
    if (term.Keep == tmNone || kept >= term.Count)
        return OddsMath::SumOf(die, term.Count, &progress);
    if (term.Keep == tmKeepLowest || term.Keep == tmDropHighest)
        return OddsMath::KeepLowest(die, term.Count, kept, &progress);
    return OddsMath::KeepHighest(die, term.Count, kept, &progress);
}

// The chance that a die of the term reaches the cap of extra rolls: all
// its MaxExplosions + 1 rolls stand on a face that explodes.
long double ChanceOfDieCap(const TExpressionTerm &term)
{
    if (term.Explosion == exNone)
        return 0;
    const auto sides = (long double)term.Sides;
    long double rerolled = 0;
    long double explodes = 0;
    for (std::int64_t v = term.LowestValue(); v <= term.HighestValue(); ++v)
        rerolled += term.RerollsOn(v) ? 1 : 0;
    const long double share = rerolled / sides;
    const long double rerolls = MostRerolls(term);
    // A face that re-rolls stands in share^R / F, any other in
    // (1 - share^(R + 1)) / (1 - share) / F.
    const long double lastOnly = std::pow(share, rerolls) / sides;
    const long double other = (1 - std::pow(share, rerolls + 1)) / (1 - share) / sides;
    for (std::int64_t v = term.LowestValue(); v <= term.HighestValue(); ++v)
        if (term.ExplodesOn(v))
            explodes += term.RerollsOn(v) ? lastOnly : other;
    return std::pow(explodes, (long double)(MaxExplosions + 1));
}

TCounts TermCounts(const TExpressionTerm &term, std::size_t width, TProgress &progress)
{
    const std::int64_t low = term.LowestValue();
    TCounts counts;
    switch (term.Modifier) {
    case tmCombined:
        counts = CombinedCounts(term, width, progress);
        break;
    case tmSuccesses: {
        std::uint32_t hits = 0;
        for (std::int64_t value = low; value <= term.HighestValue(); ++value)
            hits += term.Meets(value) ? 1 : 0;
        counts = OddsMath::Successes(term.Count, term.Sides, hits, width, &progress);
        break;
    }
    case tmExplode:
        counts
            = OddsMath::ExplodingSum(term.Count, term.Sides, low, MaxExplosions, width, &progress);
        break;
    case tmKeepHighest:
    case tmDropLowest:
    case tmKeepLowest:
    case tmDropHighest: {
        const std::uint32_t kept = term.KeptCount();
        if (kept >= term.Count) {
            counts = OddsMath::SumOfUniform(term.Count, term.Sides, low, width, &progress);
            break;
        }
        const TCounts die = OddsMath::UniformDie(low, term.Sides, width);
        if (term.Modifier == tmKeepLowest || term.Modifier == tmDropHighest)
            counts = OddsMath::KeepLowest(die, term.Count, kept, &progress);
        else
            counts = OddsMath::KeepHighest(die, term.Count, kept, &progress);
        break;
    }
    default:
        counts = OddsMath::SumOfUniform(term.Count, term.Sides, low, width, &progress);
        break;
    }
    if (term.Negative)
        counts = OddsMath::Negated(std::move(counts));
    return counts;
}

// The mean from the counts: the sum of long double chances leaves a trace
// of rounding where the mean is 0, as for 4dF.
long double MeanOf(const TCounts &counts, const TScaled &whole, TProgress &progress)
{
    const std::size_t width = counts.Width;
    std::vector<TLimb> above(width + 1, 0);
    std::vector<TLimb> below(width + 1, 0);
    std::vector<TLimb> part(width + 1);
    for (std::size_t i = 0; i < counts.Length; ++i) {
        const std::int64_t total = counts.Min + std::int64_t(i);
        if (total != 0) {
            std::copy_n(counts.At(i), width, part.begin());
            part[width] = 0;
            // |total| < 2^63 fits a limb.
            MultiplyBy(part.data(), total < 0 ? TLimb(0) - TLimb(total) : TLimb(total), width + 1);
            AddTo((total < 0 ? below : above).data(), part.data(), width + 1);
        }
        if (i % 1024 == 1023)
            progress.Add(double(width) * 1024 * 2);
    }
    bool negative = false;
    for (std::size_t i = width + 1; i-- > 0;) {
        if (above[i] != below[i]) {
            negative = below[i] > above[i];
            break;
        }
    }
    if (negative)
        above.swap(below);
    SubtractFrom(above.data(), below.data(), width + 1);
    const long double mean = WideCount::Ratio(WideCount::Scale(above.data(), width + 1), whole);
    return negative ? -mean : mean;
}

// One plain sum of dice and constants: each count becomes a chance as soon
// as it is worked out, so only a few counts are held at once, and the sum
// reads the same from both ends, so its mean is the middle total.
TExpressionOdds Streamed(const std::vector<TExpressionTerm> &terms, std::size_t width,
    TProgress &progress, TOddsControl *control)
{
    TExpressionOdds result;
    std::int64_t constant = 0;
    const TExpressionTerm *dice = nullptr;
    for (const TExpressionTerm &term : terms) {
        if (term.IsDice)
            dice = &term;
        else
            constant += term.Negative ? -term.Constant : term.Constant;
    }
    std::vector<TLimb> whole(width, 0);
    whole[0] = 1;
    for (std::uint32_t i = 0; i < dice->Count; ++i)
        MultiplyBy(whole.data(), dice->Sides, width);
    const TScaled scaledWhole = WideCount::Scale(whole.data(), width);
    const std::size_t length = std::size_t(dice->Count) * (dice->Sides - 1) + 1;
    std::vector<long double> &chances = result.Odds.Probabilities;
    // Fresh memory is slow to fill here: a part at a time, between polls.
    chances.reserve(length);
    while (chances.size() < length) {
        chances.resize(std::min(length, chances.size() + 8192));
        progress.Add(8192.0 / 16);
    }
    OddsMath::StreamSumOfUniform(
        dice->Count, dice->Sides, width,
        [&](std::size_t s, const TLimb *count) {
            chances[s] = WideCount::Ratio(WideCount::Scale(count, width), scaledWhole);
            chances[length - 1 - s] = chances[s];
        },
        &progress);
    const std::int64_t low = std::int64_t(dice->Count) * dice->LowestValue();
    const std::int64_t high = std::int64_t(dice->Count) * dice->HighestValue();
    // The same chances for the dice subtracted: they read the same both ways.
    result.Odds.MinTotal = constant + (dice->Negative ? -high : low);
    result.Odds.Mean = (long double)(result.Odds.MinTotal) + (long double)(length - 1) / 2;
    result.Odds.StandardDeviation = StandardDeviationOf(result.Odds);
    progress.Add(0);
    result.Available = true;
    if (control)
        control->SetDone(1);
    return result;
}

TExpressionOdds Compute(const TDiceExpression &expression, TOddsControl *control,
    const std::function<void(double)> &step)
{
    TExpressionOdds result;
    // Products, quotients, parentheses and groups: ExpressionTreeOdds.cpp.
    if (HasStructure(expression))
        return ComputeTreeOdds(expression, control, step);
    const std::vector<TExpressionTerm> terms = MergedTerms(expression);
    const TPlan plan = Plan(terms);
    result.Reason = BeyondTheBounds(plan.Work);
    if (!result.Reason.isEmpty())
        return result;

    const std::size_t width = plan.Width;
    TProgress progress(control, plan.Work.Operations, step);
    try {
        progress.Add(0);
        if (plan.Streams)
            return Streamed(terms, width, progress, control);
        TCounts counts = OddsMath::Unit(width);
        // The chance that no exploding die reaches the cap, as its logarithm:
        // a die's chance of reaching it, S^-101, is far below a long double's
        // epsilon.
        long double logNoCap = 0;
        for (const TExpressionTerm &term : terms) {
            if (!term.IsDice) {
                counts.Min += term.Negative ? -term.Constant : term.Constant;
                continue;
            }
            const bool plain = term.Modifier == tmNone
                || ((term.Modifier == tmKeepHighest || term.Modifier == tmKeepLowest
                        || term.Modifier == tmDropHighest || term.Modifier == tmDropLowest)
                    && term.KeptCount() >= term.Count);
            if (plain && counts.Length > 1
                && DieByDie(double(counts.Length), term.Count, term.Sides, double(width))) {
                // Fair dice added to a table one by one, each a sliding window.
                const std::int64_t low
                    = term.Negative ? -std::int64_t(term.HighestValue()) : term.LowestValue();
                const TCounts die = OddsMath::UniformDie(low, term.Sides, width);
                for (std::uint32_t i = 0; i < term.Count; ++i)
                    counts = OddsMath::SumOfTwo(counts, die, &progress);
                continue;
            }
            TCounts termCounts = TermCounts(term, width, progress);
            if (counts.Length == 1 && counts.At(0)[0] == 1) {
                // The first dice: their counts moved, not copied, as they
                // can be large.
                termCounts.Min += counts.Min;
                counts = std::move(termCounts);
            } else {
                counts = OddsMath::SumOfTwo(counts, termCounts, &progress);
            }
            if (term.Modifier == tmExplode) {
                // A die reaches the cap when all its rolls show the highest value.
                const long double reaches
                    = std::pow((long double)term.Sides, -(long double)(MaxExplosions + 1));
                logNoCap += (long double)term.Count * std::log1p(-reaches);
            } else if (term.Modifier == tmCombined) {
                logNoCap += (long double)term.Count * std::log1p(-ChanceOfDieCap(term));
            }
        }
        result.Odds = OddsOfCounts(std::move(counts), progress);
        result.ChanceOfCap = -std::expm1(logNoCap);
        progress.Add(0);
    } catch (const OddsMath::TCancelled &) {
        TExpressionOdds cancelled;
        cancelled.Reason = QStringLiteral("cancelled");
        return cancelled;
    }
    result.Available = true;
    if (control)
        control->SetDone(1);
    return result;
}

} // namespace

TOddsWork EstimateOddsWork(const TDiceExpression &Expression)
{
    if (HasStructure(Expression))
        return EstimateTreeOddsWork(Expression);
    return Plan(MergedTerms(Expression)).Work;
}

TExpressionOdds ComputeExpressionOdds(const TDiceExpression &Expression, TOddsControl *Control)
{
    return Compute(Expression, Control, {});
}

TExpressionOdds ComputeExpressionOdds(const TDiceExpression &Expression, TOddsControl *Control,
    const std::function<void(double)> &Step)
{
    return Compute(Expression, Control, Step);
}

// What ExpressionTreeOdds.cpp takes from the per-term engine.

TLeafShape DiceTermShape(const TExpressionTerm &Term)
{
    const TTermShape shape = ShapeOf(Term);
    TLeafShape leaf;
    leaf.Min = std::int64_t(std::clamp<TInt128>(shape.Min, -(TInt128(1) << 62), TInt128(1) << 62));
    leaf.Max = std::int64_t(std::clamp<TInt128>(shape.Max, -(TInt128(1) << 62), TInt128(1) << 62));
    leaf.OutcomeBits = shape.OutcomeBits;
    leaf.Operations = shape.Operations;
    leaf.Limbs = shape.Limbs;
    return leaf;
}

OddsMath::TCounts DiceTermCounts(
    const TExpressionTerm &Term, std::size_t Width, OddsMath::TProgress &Progress)
{
    TExpressionTerm term = Term;
    term.Negative = false;
    return TermCounts(term, Width, Progress);
}

TRollOdds OddsOfCounts(TCounts Counts, TProgress &Progress)
{
    const TCounts counts = OddsMath::Trimmed(std::move(Counts));
    const double limbs = double(counts.Length) * double(counts.Width);
    const std::vector<TLimb> whole = OddsMath::Whole(counts);
    Progress.Add(limbs);
    TRollOdds odds;
    odds.MinTotal = counts.Min;
    odds.Probabilities = OddsMath::Chances(counts, whole, &Progress);
    Progress.Add(limbs);
    odds.Mean = MeanOf(counts, WideCount::Scale(whole.data(), whole.size()), Progress);
    odds.StandardDeviation = StandardDeviationOf(odds);
    return odds;
}

QString BeyondTheBounds(const TOddsWork &Work, double LongestPart)
{
    if (!Work.TotalsFit)
        return QStringLiteral("its totals go beyond 64 bits");
    const auto totals = TInt128(Work.MaxTotal) - Work.MinTotal + 1;
    if (totals > MaxOddsTotals)
        return QStringLiteral("%1 totals can come up, more than %2")
            .arg(std::int64_t(totals))
            .arg(MaxOddsTotals);
    // Every part on the way is held as a table of all its totals.
    if (LongestPart > double(MaxOddsTotals))
        return QStringLiteral("a part of it can come to %1 totals, more than %2")
            .arg(std::int64_t(LongestPart))
            .arg(MaxOddsTotals);
    if (Work.Bytes > MaxOddsBytes)
        return QStringLiteral("its counts would take more than %1 MB")
            .arg(MaxOddsBytes / (1024 * 1024));
    return {};
}

long double StandardDeviationOf(const TRollOdds &Odds)
{
    long double variance = 0;
    for (std::size_t i = 0; i < Odds.Probabilities.size(); ++i) {
        const long double deviation = (long double)(Odds.MinTotal + std::int64_t(i)) - Odds.Mean;
        variance += Odds.Probabilities[i] * deviation * deviation;
    }
    return std::sqrt(variance);
}
