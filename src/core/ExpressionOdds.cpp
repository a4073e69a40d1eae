#include "ExpressionOdds.h"

#include "OddsSupport.h"
#include "WideCount.h"

#include <algorithm>
#include <climits>
#include <cmath>

// How the outcomes are counted. Every term's dice are counted as ordered
// outcomes, S^N of them for N dice of S sides (S^(101 N) with explosions,
// every die taken as its 101 possible rolls), by the term's value; the terms
// are then multiplied together as polynomials in the total. All counts are
// integers, as wide as the product of the outcomes needs, so that nothing is
// lost in a far tail; the probabilities come from the last division.
//
// Plain sums grow die by die through a sliding window over the faces.
// Success pools grow die by die too: S - c ways to fail, c to succeed.
// Keeping the highest K of N goes through the faces from the highest down,
// holding for every j < K dice placed so far (all of them kept) and every sum
// of their faces how many ordered ways lead there. At face v, m more dice
// show v, in C(n, m) ways among the n still free; once j + m reaches K the
// kept sum is settled at s + (K - j) v, and the rest of the dice, at least
// K - j of them v and the others below it, are counted in one go:
//   Phi(n, K - j, v) = sum over m >= K - j of C(n, m) (v - 1)^(n - m).
// Keeping the lowest is the mirror image (v -> S + 1 - v), and a drop is a
// keep of the others. Which of equal dice is dropped does not change a total.
// An exploding die shows k maxima and then one other value (k <= 100), in
// S^(100 - k) of the S^101 ways, or 101 maxima in one way; adding a die is a
// Horner sum over k.

namespace {

using WideCount::AddProduct;
using WideCount::AddTo;
using WideCount::DivideBy;
using WideCount::IsZero;
using WideCount::MultiplyBy;
using WideCount::Scale;
using WideCount::SubtractFrom;
using WideCount::TLimb;
using WideCount::TScaled;
using WideCount::Used;

// Counts by value: entry i holds the count of the value Min + i.
struct TCounts
{
    TCounts() = default;
    TCounts(std::int64_t min, std::size_t length, std::size_t width)
        : Min(min)
        , Width(width)
        , Length(length)
        , Limbs(length * width, 0)
    {
    }

    TLimb *At(std::size_t i) { return Limbs.data() + i * Width; }
    const TLimb *At(std::size_t i) const { return Limbs.data() + i * Width; }
    const TLimb *AtValue(std::int64_t value) const
    {
        return value >= Min && value < Min + std::int64_t(Length) ? At(std::size_t(value - Min))
                                                                  : nullptr;
    }

    std::int64_t Min = 0;
    std::size_t Width = 1;
    std::size_t Length = 0;
    std::vector<TLimb> Limbs;
};

TCounts One(std::size_t width)
{
    TCounts one(0, 1, width);
    one.At(0)[0] = 1;
    return one;
}

// N dice of F faces valued low .. low + F - 1, by their sum. The counts
// p(s) of the sum low N + s are the coefficients of P = Q^N, Q = 1 + x + ...
// + x^(F-1) = (1 - x^F) / (1 - x). From P'/P = N Q'/Q,
//   (1 - x)(1 - x^F) P' = N (1 - F x^(F-1) + (F-1) x^F) P,
// and the coefficient of x^s of both sides gives each count from three
// before it:
//   (s+1) p(s+1) = (s+N) p(s) - (NF+F-1-s) p(s-F+1) + (NF-N+F-s) p(s-F).
// So each total costs a few products with small factors and one exact
// division, whatever the number of dice.
TCounts PlainSum(std::uint32_t n, std::uint32_t faces, std::int64_t low, std::size_t width)
{
    const std::size_t length = std::size_t(n) * (faces - 1) + 1;
    TCounts counts(std::int64_t(n) * low, length, width);
    counts.At(0)[0] = 1;
    const std::int64_t bigN = n;
    const std::int64_t bigF = faces;
    std::vector<TLimb> part(width);
    // The counts read the same from both ends: half worked out, half copied.
    const std::size_t half = length / 2;
    for (std::size_t s = 0; s + 1 < length && s + 1 <= half; ++s) {
        const auto sum = std::int64_t(s);
        TLimb *target = counts.At(s + 1);
        // The counts grow up to the middle: p(s) is the widest of the three,
        // and a product with a factor below 2^64 takes one limb more.
        const std::size_t used = std::min(width, Used(counts.At(s), width) + 1);
        std::copy_n(counts.At(s), used, target);
        MultiplyBy(target, TLimb(sum + bigN), used);
        if (s >= faces) {
            std::copy_n(counts.At(s - faces), used, part.begin());
            MultiplyBy(part.data(), TLimb(bigN * bigF - bigN + bigF - sum), used);
            AddTo(target, part.data(), used);
        }
        if (s + 1 >= faces) {
            std::copy_n(counts.At(s + 1 - faces), used, part.begin());
            MultiplyBy(part.data(), TLimb(bigN * bigF + bigF - 1 - sum), used);
            SubtractFrom(target, part.data(), used);
        }
        DivideBy(target, TLimb(s + 1), used);
    }
    for (std::size_t s = half + 1; s < length; ++s)
        std::copy_n(counts.At(length - 1 - s), width, counts.At(s));
    return counts;
}

// N dice of which each succeeds in `hits` of its F faces, by the successes:
// i successes come up in C(N, i) hits^i (F - hits)^(N - i) ways.
TCounts Successes(std::uint32_t n, std::uint32_t faces, std::uint32_t hits, std::size_t width)
{
    const std::uint32_t misses = faces - hits;
    // misses^j for every j.
    std::vector<TLimb> missPowers((std::size_t(n) + 1) * width, 0);
    missPowers[0] = 1;
    for (std::uint32_t j = 1; j <= n; ++j) {
        std::copy_n(missPowers.data() + (j - 1) * std::size_t(width), width,
            missPowers.data() + j * std::size_t(width));
        MultiplyBy(missPowers.data() + j * std::size_t(width), misses, width);
    }
    TCounts counts(0, std::size_t(n) + 1, width);
    std::vector<TLimb> chosen(width, 0); // C(n, i) hits^i
    chosen[0] = 1;
    for (std::uint32_t i = 0; i <= n; ++i) {
        AddProduct(
            counts.At(i), chosen.data(), missPowers.data() + (n - i) * std::size_t(width), width);
        if (i == n)
            break;
        // C(n, i + 1) hits^(i + 1) = C(n, i) hits^i (n - i) hits / (i + 1),
        // and (i + 1) divides C(n, i) (n - i).
        MultiplyBy(chosen.data(), n - i, width);
        DivideBy(chosen.data(), i + 1, width);
        MultiplyBy(chosen.data(), hits, width);
    }
    return counts;
}

// The highest `keep` of N dice of F faces valued low .. low + F - 1, by
// their sum.
TCounts KeepHighest(
    std::uint32_t n, std::uint32_t keep, std::uint32_t faces, std::int64_t low, std::size_t width)
{
    // Face sums of the kept dice run keep .. keep F; entry i holds keep + i.
    TCounts kept(std::int64_t(keep) * low, std::size_t(keep) * (faces - 1) + 1, width);
    const std::size_t sums = std::size_t(keep - 1) * faces + 1;
    auto at = [&](std::vector<TLimb> &table, std::size_t j, std::size_t s) {
        return table.data() + (j * sums + s) * width;
    };
    std::vector<TLimb> current(std::size_t(keep) * sums * width, 0);
    std::vector<TLimb> next(current.size());
    current[0] = 1;
    std::vector<TLimb> phi(std::size_t(keep) * width);
    std::vector<TLimb> term(width);

    // C(n - j, m) for every j and m below keep: the ways m of the dice still
    // free show the face at hand, the same for every face and sum.
    std::vector<TLimb> binomial(std::size_t(keep) * keep * width, 0);
    for (std::uint32_t j = 0; j < keep; ++j) {
        TLimb *row = binomial.data() + std::size_t(j) * keep * width;
        row[0] = 1;
        for (std::uint32_t m = 1; m < keep && m <= n - j; ++m) {
            std::copy_n(row + std::size_t(m - 1) * width, width, row + std::size_t(m) * width);
            MultiplyBy(row + std::size_t(m) * width, n - j - m + 1, width);
            DivideBy(row + std::size_t(m) * width, m, width);
        }
    }

    for (std::uint32_t v = faces; v >= 1; --v) {
        // Phi for every j: n - j free dice, at least keep - j of them v.
        std::fill(phi.begin(), phi.end(), 0);
        for (std::uint32_t j = 0; j < keep; ++j) {
            const std::uint32_t free = n - j;
            const std::uint32_t least = keep - j;
            std::fill(term.begin(), term.end(), 0);
            term[0] = 1; // C(free, free) (v - 1)^0
            TLimb *sum = phi.data() + std::size_t(j) * width;
            AddTo(sum, term.data(), width);
            for (std::uint32_t m = free; m > least && v > 1; --m) {
                // From C(free, m) (v-1)^(free-m) to C(free, m-1) (v-1)^(free-m+1).
                MultiplyBy(term.data(), TLimb(v - 1) * m, width);
                DivideBy(term.data(), free - m + 1, width);
                AddTo(sum, term.data(), width);
            }
        }

        std::fill(next.begin(), next.end(), 0);
        for (std::uint32_t j = 0; j < keep; ++j) {
            const std::uint32_t free = n - j;
            const std::size_t highest = std::min<std::size_t>(std::size_t(j) * faces, sums - 1);
            for (std::size_t s = 0; s <= highest; ++s) {
                const TLimb *count = at(current, j, s);
                if (IsZero(count, width))
                    continue;
                AddProduct(kept.At(s + std::size_t(keep - j) * v - keep), count,
                    phi.data() + std::size_t(j) * width, width);
                if (v == 1)
                    continue;
                // m dice show v and stay below the kept number.
                AddTo(at(next, j, s), count, width);
                for (std::uint32_t m = 1; j + m < keep && m <= free; ++m)
                    AddProduct(at(next, j + m, s + std::size_t(m) * v), count,
                        binomial.data() + (std::size_t(j) * keep + m) * width, width);
            }
        }
        current.swap(next);
    }
    return kept;
}

TCounts Reversed(TCounts counts)
{
    for (std::size_t i = 0, j = counts.Length; i + 1 < j; ++i, --j)
        std::swap_ranges(counts.At(i), counts.At(i) + counts.Width, counts.At(j - 1));
    return counts;
}

// N dice that explode on their highest value, by their sum.
TCounts Exploding(std::uint32_t n, std::uint32_t faces, std::int64_t low, std::size_t width)
{
    const std::int64_t high = low + std::int64_t(faces) - 1;
    const std::int64_t capped = std::int64_t(MaxExplosions + 1) * high;
    TCounts current = One(width);
    std::vector<TLimb> acc(width);
    std::vector<TLimb> topPower(width, 0); // F^MaxExplosions
    topPower[0] = 1;
    for (std::uint32_t k = 0; k < MaxExplosions; ++k)
        MultiplyBy(topPower.data(), faces, width);
    const double bitsPerDie = double(MaxExplosions + 1) * std::log2(double(faces));
    for (std::uint32_t die = 0; die < n; ++die) {
        // The counts of die + 1 dice stay below F^(101 (die + 1)): the
        // limbs above are 0 and need no work.
        const std::size_t used
            = std::min(width, std::size_t(double(die + 1) * bitsPerDie / 64) + 2);
        // The sums with the one value that ended the die's rolls: every
        // value but the highest, added through a sliding window.
        TCounts ended;
        if (faces > 1) {
            ended = TCounts(current.Min + low, current.Length + faces - 2, width);
            std::vector<TLimb> window(width, 0);
            for (std::size_t t = 0; t < ended.Length; ++t) {
                if (t < current.Length)
                    AddTo(window.data(), current.At(t), used);
                if (t >= faces - 1)
                    SubtractFrom(window.data(), current.At(t - (faces - 1)), used);
                std::copy(window.begin(), window.end(), ended.At(t));
            }
        }
        const std::int64_t min = current.Min + std::min(low, capped);
        const std::int64_t max = current.Min + std::int64_t(current.Length) - 1 + capped;
        TCounts next(min, std::size_t(max - min + 1), width);
        if (faces > 1 && high > 0) {
            // A(t) = sum over k of F^(100 - k) ended(t - k high) satisfies
            //   A(t) = F (A(t + high) - F^100 ended(t + high)) + ended(t - 100 high),
            // so each total costs one product with F^100 instead of 101 steps.
            const auto step = std::size_t(high);
            std::vector<TLimb> scaled(width);
            for (std::size_t t = next.Length; t-- > 0;) {
                const std::int64_t value = min + std::int64_t(t);
                TLimb *a = next.At(t);
                if (t + step < next.Length) {
                    // Still A alone: the capped dice are added after.
                    std::copy_n(next.At(t + step), used, a);
                    if (const TLimb *part = ended.AtValue(value + high)) {
                        std::fill(scaled.begin(), scaled.end(), 0);
                        AddProduct(scaled.data(), part, topPower.data(), used);
                        SubtractFrom(a, scaled.data(), used);
                    }
                    MultiplyBy(a, faces, used);
                }
                if (const TLimb *part = ended.AtValue(value - std::int64_t(MaxExplosions) * high))
                    AddTo(a, part, used);
            }
            for (std::size_t t = next.Length; t-- > 0;)
                if (const TLimb *part = current.AtValue(min + std::int64_t(t) - capped))
                    AddTo(next.At(t), part, used);
            current = std::move(next);
            continue;
        }
        for (std::size_t t = 0; t < next.Length; ++t) {
            const std::int64_t value = min + std::int64_t(t);
            std::fill(acc.begin(), acc.end(), 0);
            bool any = false;
            // Sum over k of F^(100 - k) ended[value - k high], Horner's way.
            for (std::uint32_t k = 0; k <= MaxExplosions && faces > 1; ++k) {
                if (any)
                    MultiplyBy(acc.data(), faces, width);
                if (const TLimb *part = ended.AtValue(value - std::int64_t(k) * high)) {
                    AddTo(acc.data(), part, width);
                    any = true;
                }
            }
            if (const TLimb *part = current.AtValue(value - capped))
                AddTo(acc.data(), part, width);
            std::copy(acc.begin(), acc.end(), next.At(t));
        }
        current = std::move(next);
    }
    return current;
}

TCounts Multiply(const TCounts &a, TCounts b)
{
    // Times one: b itself, moved rather than copied, as it can be large.
    if (a.Length == 1 && Used(a.At(0), a.Width) == 1 && a.At(0)[0] == 1) {
        b.Min += a.Min;
        return b;
    }
    const std::size_t width = a.Width;
    TCounts product(a.Min + b.Min, a.Length + b.Length - 1, width);
    for (std::size_t i = 0; i < a.Length; ++i) {
        if (IsZero(a.At(i), width))
            continue;
        for (std::size_t j = 0; j < b.Length; ++j)
            AddProduct(product.At(i + j), a.At(i), b.At(j), width);
    }
    return product;
}

struct TTermShape
{
    std::uint32_t Faces = 1;
    std::int64_t Low = 0;
    std::int64_t Min = 0; // of the term's value, before its sign
    std::int64_t Max = 0;
    double OutcomeBits = 0;
    double Operations = 0; // in limbs, to be multiplied by the width
    double SquareOperations = 0; // in limbs squared
    double Words = 0; // in limbs, to be multiplied by the width
};

TTermShape ShapeOf(const TExpressionTerm &term)
{
    TTermShape shape;
    shape.Faces = term.Sides;
    shape.Low = term.LowestValue();
    const double n = term.Count;
    const double f = term.Sides;
    const std::int64_t high = term.HighestValue();
    shape.OutcomeBits = n * std::log2(f);
    switch (term.Modifier) {
    case tmSuccesses:
        shape.Min = 0;
        shape.Max = term.Count;
        shape.Operations = n * 6;
        shape.SquareOperations = n;
        shape.Words = (n + 1) * 2 + 2;
        break;
    case tmExplode: {
        const double rolls = MaxExplosions + 1;
        shape.OutcomeBits *= rolls;
        shape.Min = std::int64_t(term.Count) * std::min<std::int64_t>(shape.Low, high * 101);
        shape.Max = std::int64_t(term.Count) * high * std::int64_t(rolls);
        const double length = n * rolls * f;
        // Per die and total: a product with F^100, a few sums.
        shape.Operations = n * length * (rolls * std::log2(f) / 64 + 8);
        shape.Words = length * 3;
        break;
    }
    case tmKeepHighest:
    case tmKeepLowest:
    case tmDropHighest:
    case tmDropLowest:
        if (term.KeptCount() < term.Count) {
            const double k = term.KeptCount();
            shape.Min = std::int64_t(term.KeptCount()) * shape.Low;
            shape.Max = std::int64_t(term.KeptCount()) * high;
            const double states = k * (k * f + 1);
            shape.Operations = f * (states * k * 2 + k * (n - k) * 3);
            shape.SquareOperations = f * states;
            shape.Words = states * 2 + k * (f + 1) + k * k;
            break;
        }
        [[fallthrough]];
    default:
        shape.Min = std::int64_t(term.Count) * shape.Low;
        shape.Max = std::int64_t(term.Count) * high;
        // Half the totals worked out, at three products, two sums and a
        // division a word.
        shape.Operations = n * (f - 1) * 6 + 1;
        shape.Words = n * (f - 1) + 3;
        break;
    }
    return shape;
}

std::size_t WidthFor(double bits)
{
    // Room for the products and quotients on the way to a count.
    return std::size_t((bits + 40) / 64) + 1;
}

struct TPlan
{
    TOddsWork Work;
    std::size_t Width = 1;
};

// The terms with like dice put together: 3d6 + 2d6 counts as 5d6 in one
// pass instead of a product of two tables, and the same dice give the same
// odds however they are written.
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

TPlan Plan(const std::vector<TExpressionTerm> &terms)
{
    TPlan plan;
    double bits = 0;
    std::vector<TTermShape> shapes;
    std::int64_t min = 0;
    std::int64_t max = 0;
    for (const TExpressionTerm &term : terms) {
        if (!term.IsDice) {
            min += term.Negative ? -term.Constant : term.Constant;
            max += term.Negative ? -term.Constant : term.Constant;
            continue;
        }
        shapes.push_back(ShapeOf(term));
        const TTermShape &shape = shapes.back();
        bits += shape.OutcomeBits;
        min += term.Negative ? -shape.Max : shape.Min;
        max += term.Negative ? -shape.Min : shape.Max;
    }
    plan.Width = WidthFor(bits);
    const auto width = double(plan.Width);
    double operations = 0;
    double words = 0;
    double length = 1;
    for (const TTermShape &shape : shapes) {
        operations += shape.Operations * width + shape.SquareOperations * width * width;
        const double termLength = double(shape.Max - shape.Min) + 1;
        if (length > 1)
            operations += length * termLength * width * width;
        length += termLength - 1;
        words = std::max(words, (shape.Words + length * 2) * width);
    }
    plan.Work.MinTotal = min;
    plan.Work.MaxTotal = max;
    plan.Work.Operations = operations;
    plan.Work.Words = words;
    return plan;
}

TCounts TermCounts(const TExpressionTerm &term, std::size_t width)
{
    const std::int64_t low = term.LowestValue();
    TCounts counts;
    switch (term.Modifier) {
    case tmSuccesses: {
        std::uint32_t hits = 0;
        for (std::int64_t value = low; value <= term.HighestValue(); ++value)
            hits += term.Meets(value) ? 1 : 0;
        counts = Successes(term.Count, term.Sides, hits, width);
        break;
    }
    case tmExplode:
        counts = Exploding(term.Count, term.Sides, low, width);
        break;
    case tmKeepHighest:
    case tmDropLowest:
    case tmKeepLowest:
    case tmDropHighest: {
        const std::uint32_t kept = term.KeptCount();
        if (kept == term.Count) {
            counts = PlainSum(term.Count, term.Sides, low, width);
        } else {
            counts = KeepHighest(term.Count, kept, term.Sides, low, width);
            // Keeping the lowest is keeping the highest of the mirrored
            // faces, over the same range of sums.
            if (term.Modifier == tmKeepLowest || term.Modifier == tmDropHighest)
                counts = Reversed(std::move(counts));
        }
        break;
    }
    default:
        counts = PlainSum(term.Count, term.Sides, low, width);
        break;
    }
    if (term.Negative) {
        const std::int64_t max = counts.Min + std::int64_t(counts.Length) - 1;
        counts = Reversed(std::move(counts));
        counts.Min = -max;
    }
    return counts;
}

} // namespace

TOddsWork EstimateOddsWork(const TDiceExpression &Expression)
{
    if (!OddsWorkedOut(Expression, nullptr))
        return UnworkedOddsWork(Expression);
    return Plan(MergedTerms(Expression)).Work;
}

TExpressionOdds ComputeExpressionOdds(const TDiceExpression &Expression, TOddsControl *Control)
{
    TExpressionOdds result;
    if (!OddsWorkedOut(Expression, &result.Reason))
        return result;
    const std::vector<TExpressionTerm> terms = MergedTerms(Expression);
    const TPlan plan = Plan(terms);
    const std::int64_t totals = plan.Work.MaxTotal - plan.Work.MinTotal + 1;
    if (totals > MaxOddsTotals) {
        result.Reason
            = QStringLiteral("%1 totals can come up, more than %2").arg(totals).arg(MaxOddsTotals);
        return result;
    }
    if (plan.Work.MinTotal < INT_MIN || plan.Work.MaxTotal > INT_MAX) {
        result.Reason = QStringLiteral("its totals go beyond %1").arg(INT_MAX);
        return result;
    }
    // More than 256 MB of counts is put the same way as too much work.
    if (plan.Work.Words > MaxOddsWords || plan.Work.Operations > MaxOddsOperations) {
        result.Reason = QStringLiteral("counting its outcomes would take too long");
        return result;
    }

    const std::size_t width = plan.Width;
    TCounts counts = One(width);
    TCounts outcomes = One(width);
    // The chance that no exploding die reaches the cap, as its logarithm:
    // a die's chance of reaching it, S^-101, is far below a long double's
    // epsilon.
    long double logNoCap = 0;
    for (const TExpressionTerm &term : terms) {
        if (!term.IsDice) {
            counts.Min += term.Negative ? -term.Constant : term.Constant;
            continue;
        }
        if (Control && Control->Cancelled()) {
            result.Reason = QStringLiteral("cancelled");
            return result;
        }
        counts = Multiply(counts, TermCounts(term, width));
        const std::uint64_t rolls
            = std::uint64_t(term.Count) * (term.Modifier == tmExplode ? MaxExplosions + 1 : 1);
        for (std::uint64_t i = 0; i < rolls; ++i)
            MultiplyBy(outcomes.At(0), term.Sides, width);
        if (term.Modifier == tmExplode) {
            // A die reaches the cap when all its rolls show the highest value.
            const long double reaches
                = std::pow((long double)term.Sides, -(long double)(MaxExplosions + 1));
            logNoCap += (long double)term.Count * std::log1p(-reaches);
        }
    }

    const TScaled whole = Scale(outcomes.At(0), width);
    std::size_t begin = 0;
    std::size_t end = counts.Length;
    while (begin < end && IsZero(counts.At(begin), width))
        ++begin;
    while (end > begin && IsZero(counts.At(end - 1), width))
        --end;
    result.Odds.MinTotal = counts.Min + std::int64_t(begin);
    result.Odds.Probabilities.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        const TScaled part = Scale(counts.At(i), width);
        result.Odds.Probabilities.push_back(WideCount::Ratio(part, whole));
    }
    SummariseOdds(result.Odds);
    // The mean again, from the counts: the sum of long double chances
    // leaves a trace of rounding where the mean is 0, as for 4dF.
    std::vector<TLimb> above(width + 1, 0), below(width + 1, 0), part(width + 1);
    for (std::size_t i = begin; i < end; ++i) {
        const std::int64_t total = counts.Min + std::int64_t(i);
        if (total == 0)
            continue;
        std::copy_n(counts.At(i), width, part.begin());
        part[width] = 0;
        MultiplyBy(part.data(), TLimb(total < 0 ? -total : total), width + 1);
        AddTo((total < 0 ? below : above).data(), part.data(), width + 1);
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
    const TScaled sum = Scale(above.data(), width + 1);
    const long double mean = sum.Mantissa == 0
        ? 0
        : std::ldexp(sum.Mantissa / whole.Mantissa, int(64 * (sum.Exponent - whole.Exponent)));
    result.Odds.Mean = negative ? -mean : mean;
    long double variance = 0;
    for (std::size_t i = 0; i < result.Odds.Probabilities.size(); ++i) {
        const long double deviation
            = (long double)(result.Odds.MinTotal + std::int64_t(i)) - result.Odds.Mean;
        variance += result.Odds.Probabilities[i] * deviation * deviation;
    }
    result.Odds.StandardDeviation = std::sqrt(variance);
    result.Available = true;
    if (Control)
        Control->SetDone(1);
    result.ChanceOfCap = -std::expm1(logNoCap);
    return result;
}
