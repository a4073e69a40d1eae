#include "ExpressionOdds.h"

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

// N dice of F faces valued low .. low + F - 1, by their sum.
TCounts PlainSum(std::uint32_t n, std::uint32_t faces, std::int64_t low, std::size_t width)
{
    std::vector<TLimb> current(width, 0), next;
    current[0] = 1;
    std::vector<TLimb> window(width);
    std::size_t length = 1;
    for (std::uint32_t k = 1; k <= n; ++k) {
        const std::size_t nextLength = std::size_t(k) * (faces - 1) + 1;
        next.assign(nextLength * width, 0);
        // The counts read the same from both ends: half worked out, half copied.
        const std::size_t half = nextLength / 2;
        std::fill(window.begin(), window.end(), 0);
        for (std::size_t s = 0; s <= half; ++s) {
            if (s < length)
                AddTo(window.data(), current.data() + s * width, width);
            if (s >= faces)
                SubtractFrom(window.data(), current.data() + (s - faces) * width, width);
            std::copy(window.begin(), window.end(), next.begin() + std::ptrdiff_t(s * width));
        }
        for (std::size_t s = half + 1; s < nextLength; ++s)
            std::copy_n(next.begin() + std::ptrdiff_t((nextLength - 1 - s) * width), width,
                next.begin() + std::ptrdiff_t(s * width));
        current.swap(next);
        length = nextLength;
    }
    TCounts counts;
    counts.Min = std::int64_t(n) * low;
    counts.Width = width;
    counts.Length = length;
    counts.Limbs = std::move(current);
    return counts;
}

// N dice of which each succeeds in `hits` of its F faces, by the successes.
TCounts Successes(std::uint32_t n, std::uint32_t faces, std::uint32_t hits, std::size_t width)
{
    TCounts counts(0, std::size_t(n) + 1, width);
    counts.At(0)[0] = 1;
    std::vector<TLimb> part(width);
    for (std::uint32_t k = 1; k <= n; ++k) {
        for (std::size_t i = k; i-- > 0;) {
            // Entry i + 1 gains entry i's hits; entry i keeps its misses.
            std::copy_n(counts.At(i), width, part.begin());
            MultiplyBy(part.data(), hits, width);
            AddTo(counts.At(i + 1), part.data(), width);
            MultiplyBy(counts.At(i), faces - hits, width);
        }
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
    std::vector<TLimb> term(width), running(width);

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
                std::copy_n(count, width, running.begin());
                AddTo(at(next, j, s), running.data(), width);
                for (std::uint32_t m = 1; j + m < keep && m <= free; ++m) {
                    MultiplyBy(running.data(), free - m + 1, width);
                    DivideBy(running.data(), m, width);
                    AddTo(at(next, j + m, s + std::size_t(m) * v), running.data(), width);
                }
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
    for (std::uint32_t die = 0; die < n; ++die) {
        // The sums with the one value that ended the die's rolls: every
        // value but the highest, added through a sliding window.
        TCounts ended;
        if (faces > 1) {
            ended = TCounts(current.Min + low, current.Length + faces - 2, width);
            std::vector<TLimb> window(width, 0);
            for (std::size_t t = 0; t < ended.Length; ++t) {
                if (t < current.Length)
                    AddTo(window.data(), current.At(t), width);
                if (t >= faces - 1)
                    SubtractFrom(window.data(), current.At(t - (faces - 1)), width);
                std::copy(window.begin(), window.end(), ended.At(t));
            }
        }
        const std::int64_t min = current.Min + std::min(low, capped);
        const std::int64_t max = current.Min + std::int64_t(current.Length) - 1 + capped;
        TCounts next(min, std::size_t(max - min + 1), width);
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

TCounts Multiply(const TCounts &a, const TCounts &b)
{
    if (a.Length == 1 && Used(a.At(0), a.Width) == 1 && a.At(0)[0] == 1) {
        TCounts shifted = b;
        shifted.Min += a.Min;
        return shifted;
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
        shape.Operations = n * n * 2;
        shape.Words = (n + 1) * 2;
        break;
    case tmExplode: {
        const double rolls = MaxExplosions + 1;
        shape.OutcomeBits *= rolls;
        shape.Min = std::int64_t(term.Count) * std::min<std::int64_t>(shape.Low, high * 101);
        shape.Max = std::int64_t(term.Count) * high * std::int64_t(rolls);
        const double length = n * rolls * f;
        shape.Operations = n * length * rolls * 2 + n * length * 2;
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
            shape.Words = states * 2 + k * (f + 1);
            break;
        }
        [[fallthrough]];
    default:
        shape.Min = std::int64_t(term.Count) * shape.Low;
        shape.Max = std::int64_t(term.Count) * high;
        // Half of each step worked out, at an addition, a subtraction and a
        // copy a word.
        shape.Operations = n * n * (f - 1) * 1.5 + n;
        shape.Words = (n * (f - 1) + 1) * 2;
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

TPlan Plan(const TDiceExpression &expression)
{
    TPlan plan;
    double bits = 0;
    std::vector<TTermShape> shapes;
    std::int64_t min = 0;
    std::int64_t max = 0;
    for (const TExpressionTerm &term : expression.Terms) {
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
    return Plan(Expression).Work;
}

TExpressionOdds ComputeExpressionOdds(const TDiceExpression &Expression)
{
    TExpressionOdds result;
    const TPlan plan = Plan(Expression);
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
    if (plan.Work.Operations > MaxOddsOperations || plan.Work.Words > MaxOddsWords) {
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
    for (const TExpressionTerm &term : Expression.Terms) {
        if (!term.IsDice) {
            counts.Min += term.Negative ? -term.Constant : term.Constant;
            continue;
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
    result.Available = true;
    result.ChanceOfCap = -std::expm1(logNoCap);
    return result;
}
