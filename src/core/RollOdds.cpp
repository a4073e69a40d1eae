#include "RollOdds.h"

#include "RollLine.h"
#include "WideCount.h"

#include <algorithm>
#include <cmath>

// How the outcomes are counted. Write n for the count and S for the sides,
// and count the values of a die from 0 (value - 1 or value - m below).
//
// G_w(x) = (1 + x + ... + x^w)^n counts the ordered outcomes of n dice with
// values 0..w by their sum: the coefficient of x^U is how many sum to U.
// It is built die by die with a sliding window, exactly, in wide integers.
//
// Inclusion-exclusion on G gives the outcomes with a lowest or a highest
// value pinned down:
//   L_w = G_w - x^n G_{w-1}             values 0..w with at least one 0
//   H_w = G_w - (1 + x^n) G_{w-1} + x^n G_{w-2}
//                                       values 0..w with at least one 0 and
//                                       at least one w
// Integers make the subtractions exact: in floating point they would cancel
// most of the digits in the tails, where the chances are smallest.
//
// "lowest roll": with the lowest value m, the dice are m + (0..S-m) with at
// least one m, and the kept sum is (n-1) m + U, so
//   kept(x) = sum over m = 1..S of x^((n-1) m) L_{S-m}(x).
// "highest roll" is its mirror image: turning every value v into S + 1 - v
// swaps the lowest and the highest die, so the kept sum k of one becomes
// (n-1)(S+1) - k of the other.
// "highest + lowest roll": with lowest m and highest M = m + w, w >= 1, the
// kept sum is n m + U - m - M = (n-2) m + (U - w); when all values are
// equal (w = 0) only one die is left out and the kept sum is (n-1) m. With
// Q_j = sum over w = 1..j of x^(-w) H_w,
//   kept(x) = sum over m = 1..S-1 of x^((n-2) m) Q_{S-m}(x)
//             + sum over m = 1..S of x^((n-1) m),
// and Q grows by one H_w per width, so the whole costs about n^2 S^2 / 2
// additions, most of them in building the G_w.

namespace {

// A count of a fixed width, on the shared wide-integer operations.
template<int N> struct TWide
{
    WideCount::TLimb Limb[N] = {};

    void Add(const TWide &other) { WideCount::AddTo(Limb, other.Limb, N); }
    // Never below zero in the sums of this file.
    void Subtract(const TWide &other) { WideCount::SubtractFrom(Limb, other.Limb, N); }
    void MultiplySmall(std::uint32_t factor) { WideCount::MultiplyBy(Limb, factor, N); }
    WideCount::TScaled Scaled() const { return WideCount::Scale(Limb, N); }
};

template<int N> class TOutcomeCounter
{
public:
    using TWideCount = TWide<N>;
    using TPoly = std::vector<TWideCount>;

    TOutcomeCounter(std::uint32_t Count, std::uint32_t Sides)
        : n(Count)
        , S(Sides)
    {
    }

    // Counts of the kept sum (without the adjustment), from the smallest
    // kept sum on; FirstKept is that sum.
    TPoly Count(TIgnoreMode Mode, std::uint32_t &FirstKept)
    {
        switch (Mode) {
        case imLowest:
            FirstKept = n - 1;
            return Lowest();
        case imHighest: {
            // The mirror image of "lowest roll".
            FirstKept = n - 1;
            TPoly counts = Lowest();
            std::reverse(counts.begin(), counts.end());
            return counts;
        }
        case imHighestLowest:
            FirstKept = n - 2;
            return HighestLowest();
        default:
            FirstKept = n;
            return Power(S - 1);
        }
    }

    TWideCount Outcomes() const
    {
        TWideCount all;
        all.Limb[0] = 1;
        for (std::uint32_t i = 0; i < n; ++i)
            all.MultiplySmall(S);
        return all;
    }

private:
    // G_w: n dice of values 0..w, by their sum 0..n w.
    TPoly Power(std::uint32_t w) const
    {
        TPoly current(1);
        current[0].Limb[0] = 1;
        TPoly next;
        for (std::uint32_t k = 1; k <= n; ++k) {
            const std::size_t length = std::size_t(k) * w + 1;
            next.resize(length);
            // The counts read the same from both ends (turn every value v
            // into w - v): the first half is worked out, the rest copied.
            const std::size_t half = length / 2;
            TWideCount window;
            for (std::size_t s = 0; s <= half; ++s) {
                if (s < current.size())
                    window.Add(current[s]);
                if (s >= std::size_t(w) + 1)
                    window.Subtract(current[s - w - 1]);
                next[s] = window;
            }
            for (std::size_t s = half + 1; s < length; ++s)
                next[s] = next[length - 1 - s];
            current.swap(next);
        }
        return current;
    }

    static const TWideCount *At(const TPoly &poly, std::int64_t index)
    {
        return index >= 0 && std::size_t(index) < poly.size() ? &poly[std::size_t(index)] : nullptr;
    }

    TPoly Lowest() const
    {
        // Kept sums (n-1) .. (n-1) S.
        TPoly kept(std::size_t(n - 1) * (S - 1) + 1);
        TPoly previous; // G_{w-1}
        for (std::uint32_t w = 0; w < S; ++w) {
            TPoly current = Power(w);
            const std::uint32_t m = S - w;
            const std::size_t offset = std::size_t(n - 1) * (m - 1);
            // L_w is 0 above (n-1) w: some die must be 0.
            for (std::size_t U = 0; U <= std::size_t(n - 1) * w; ++U) {
                TWideCount value = current[U];
                if (const TWideCount *p = At(previous, std::int64_t(U) - n))
                    value.Subtract(*p);
                kept[offset + U].Add(value);
            }
            previous.swap(current);
        }
        return kept;
    }

    TPoly HighestLowest() const
    {
        // Kept sums (n-2) .. (n-1) S.
        const std::size_t first = n - 2;
        TPoly kept(std::size_t(n - 1) * S - first + 1);
        // All values equal: one die left out.
        for (std::uint32_t m = 1; m <= S; ++m)
            kept[std::size_t(n - 1) * m - first].Limb[0] += 1;

        TPoly older; // G_{w-2}
        TPoly previous = Power(0); // G_{w-1}
        TPoly q; // Q_w, kept sums of the dice between the lowest and the highest
        for (std::uint32_t w = 1; w < S; ++w) {
            TPoly current = Power(w);
            q.resize(std::size_t(n - 2) * w + 1);
            // H_w is 0 outside w .. (n-1) w: one die is 0 and one is w.
            for (std::size_t U = w; U <= std::size_t(n - 1) * w; ++U) {
                TWideCount value = current[U];
                const std::int64_t shifted = std::int64_t(U) - n;
                if (const TWideCount *p = At(older, shifted))
                    value.Add(*p);
                if (const TWideCount *p = At(previous, std::int64_t(U)))
                    value.Subtract(*p);
                if (const TWideCount *p = At(previous, shifted))
                    value.Subtract(*p);
                q[U - w].Add(value);
            }
            const std::uint32_t m = S - w;
            const std::size_t offset = std::size_t(n - 2) * m - first;
            for (std::size_t i = 0; i < q.size(); ++i)
                kept[offset + i].Add(q[i]);
            older.swap(previous);
            previous.swap(current);
        }
        return kept;
    }

    std::uint32_t n;
    std::uint32_t S;
};

} // namespace

void SummariseOdds(TRollOdds &odds)
{
    long double mean = 0;
    for (std::size_t i = 0; i < odds.Probabilities.size(); ++i)
        mean += odds.Probabilities[i] * (long double)(odds.MinTotal + std::int64_t(i));
    long double variance = 0;
    for (std::size_t i = 0; i < odds.Probabilities.size(); ++i) {
        const long double deviation = (long double)(odds.MinTotal + std::int64_t(i)) - mean;
        variance += odds.Probabilities[i] * deviation * deviation;
    }
    odds.Mean = mean;
    odds.StandardDeviation = std::sqrt(variance);
}

namespace {

template<int N>
TRollOdds Compute(const TRollRequest &request, std::uint32_t sides, TIgnoreMode mode)
{
    TOutcomeCounter<N> counter(request.DiceCount, sides);
    std::uint32_t firstKept = 0;
    const auto counts = counter.Count(mode, firstKept);
    const WideCount::TScaled outcomes = counter.Outcomes().Scaled();

    // Trim the totals that cannot come up at either end.
    std::size_t begin = 0;
    std::size_t end = counts.size();
    const auto isZero = [](const TWide<N> &count) { return WideCount::IsZero(count.Limb, N); };
    while (begin < end && isZero(counts[begin]))
        ++begin;
    while (end > begin && isZero(counts[end - 1]))
        --end;

    TRollOdds odds;
    odds.MinTotal = std::int64_t(request.TotalAdjust) + firstKept + std::int64_t(begin);
    odds.Probabilities.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i)
        odds.Probabilities.push_back(WideCount::Ratio(counts[i].Scaled(), outcomes));
    SummariseOdds(odds);
    return odds;
}

} // namespace

std::int64_t TRollOdds::MaxTotal() const
{
    return Probabilities.empty() ? MinTotal : MinTotal + std::int64_t(Probabilities.size() - 1);
}

bool TRollOdds::Contains(std::int64_t Total) const
{
    return !Probabilities.empty() && Total >= MinTotal && Total <= MaxTotal();
}

long double TRollOdds::Exactly(std::int64_t Total) const
{
    return Contains(Total) ? Probabilities[std::size_t(Total - MinTotal)] : 0.0L;
}

long double TRollOdds::AtLeast(std::int64_t Total) const
{
    if (Probabilities.empty() || Total > MaxTotal())
        return 0;
    // Every total: certain, not a sum a hair below 1.
    if (Total <= MinTotal)
        return 1;
    long double sum = 0;
    // Smallest first, so that the small tail terms are not lost.
    for (std::size_t i = Probabilities.size(); i-- > 0 && MinTotal + std::int64_t(i) >= Total;)
        sum += Probabilities[i];
    return sum;
}

long double TRollOdds::AtMost(std::int64_t Total) const
{
    if (Probabilities.empty() || Total < MinTotal)
        return 0;
    if (Total >= MaxTotal())
        return 1;
    long double sum = 0;
    for (std::size_t i = 0; i < Probabilities.size() && MinTotal + std::int64_t(i) <= Total; ++i)
        sum += Probabilities[i];
    return sum;
}

std::int64_t TRollOdds::MostLikely() const
{
    const auto best = std::max_element(Probabilities.begin(), Probabilities.end());
    return best == Probabilities.end() ? MinTotal
                                       : MinTotal + std::int64_t(best - Probabilities.begin());
}

bool OddsAvailable(const TRollRequest &Request)
{
    return Request.DiceCount <= MaxOddsCount
        && std::uint64_t(Request.DiceCount) * Request.DiceSides <= MaxOddsCountTimesSides;
}

TRollOdds ComputeRollOdds(const TRollRequest &Request)
{
    if (!OddsAvailable(Request))
        return {};

    // A die of no sides draws 0 and shows 1, like a die of one side.
    const std::uint32_t sides = std::max<std::uint32_t>(Request.DiceSides, 1);
    TIgnoreMode mode = Request.IgnoreMode;
    if (!LeavesDiceOut(mode))
        mode = imNone;

    // No dice, or one die that is left out: the adjustment alone.
    if (Request.DiceCount == 0 || (Request.DiceCount == 1 && mode != imNone)) {
        TRollOdds odds;
        odds.MinTotal = Request.TotalAdjust;
        odds.Probabilities.assign(1, 1.0L);
        SummariseOdds(odds);
        return odds;
    }

    // Every count and sum of counts stays below 2 sides^count, and with the
    // limits above this takes at most 8 limbs.
    const double bits = double(Request.DiceCount) * std::log2(double(sides)) + 2;
    switch (int(std::ceil(bits / 64.0))) {
    case 0:
    case 1:
        return Compute<1>(Request, sides, mode);
    case 2:
        return Compute<2>(Request, sides, mode);
    case 3:
        return Compute<3>(Request, sides, mode);
    case 4:
        return Compute<4>(Request, sides, mode);
    case 5:
        return Compute<5>(Request, sides, mode);
    case 6:
        return Compute<6>(Request, sides, mode);
    case 7:
        return Compute<7>(Request, sides, mode);
    default:
        return Compute<8>(Request, sides, mode);
    }
}

QString ProbabilityText(long double Probability, int Digits)
{
    // QString::number never asks the locale; a double holds the 12 digits
    // and every probability of a request the odds are worked out for.
    if (Probability <= 0 || Probability >= 1e-300L)
        return QString::number(double(Probability), 'g', Digits);
    // Beyond a double's range: the digits of the scaled value, then the
    // power of ten, in the same shape as QString::number writes it.
    int exponent = int(std::floor(std::log10(Probability)));
    long double mantissa = Probability / std::pow(10.0L, exponent);
    QString digits = QString::number(double(mantissa), 'g', Digits);
    if (digits.startsWith(QLatin1String("10"))) { // rounded up to the next power
        ++exponent;
        digits = QString::number(double(mantissa / 10), 'g', Digits);
    }
    return digits + QStringLiteral("e-") + QString::number(-exponent);
}

QString OddsTableText(const TRollOdds &Odds)
{
    QString text = QStringLiteral("total\tprobability\n");
    for (std::size_t i = 0; i < Odds.Probabilities.size(); ++i) {
        if (Odds.Probabilities[i] <= 0)
            continue;
        text += QString::number(Odds.MinTotal + std::int64_t(i)) + QLatin1Char('\t')
            + ProbabilityText(Odds.Probabilities[i]) + QLatin1Char('\n');
    }
    return text;
}
