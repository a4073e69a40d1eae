#include "OddsMath.h"

#include "OddsControl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gmp.h>
#include <limits>
#include <new>
#include <sys/mman.h>

namespace OddsMath {

using WideCount::AddProduct;
using WideCount::AddTo;
using WideCount::DivideBy;
using WideCount::IsZero;
using WideCount::MultiplyBy;
using WideCount::SubtractFrom;
using WideCount::Used;

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;
constexpr std::size_t LargeBlock = std::size_t(1) << 20;

} // namespace

void *AllocateBlock(std::size_t Bytes)
{
    if (Bytes < LargeBlock)
        return ::operator new(Bytes);
    const std::size_t rounded = (Bytes + HugePage - 1) / HugePage * HugePage;
    void *block = nullptr;
    if (posix_memalign(&block, HugePage, rounded) != 0)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Only a hint: without huge pages the block works the same.
    madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return block;
}

void FreeBlock(void *Block, std::size_t Bytes)
{
    if (Bytes < LargeBlock)
        ::operator delete(Block);
    else
        std::free(Block); // NOLINT(cppcoreguidelines-no-malloc): from posix_memalign
}

TCounts::TCounts(std::int64_t min, std::size_t length, std::size_t width, TProgress *progress)
    : Min(min)
    , Width(width)
    , Length(length)
{
    Limbs.resize(length * width); // made, not yet written
    constexpr std::size_t part = std::size_t(1) << 18;
    for (std::size_t at = 0; at < Limbs.size(); at += part) {
        const std::size_t count = std::min(part, Limbs.size() - at);
        std::fill_n(Limbs.begin() + std::ptrdiff_t(at), count, 0);
        if (progress)
            progress->Add(double(count) / 8);
    }
}

std::size_t WidthForBits(double Bits)
{
    // Room for the products and quotients on the way to a count.
    return std::size_t((std::max(Bits, 0.0) + 40) / 64) + 1;
}

TProgress::TProgress(TOddsControl *Control, double Total, std::function<void(double)> Step)
    : FControl(Control)
    , FStep(std::move(Step))
    , FTotal(std::max(Total, 1.0))
{
}

void TProgress::Add(double Units)
{
    if (!FControl && !FStep)
        return;
    if (FControl && FControl->Cancelled())
        throw TCancelled();
    FDone += Units;
    // The estimate is rough: the last hundredth is left for the end.
    const double fraction = std::min(0.99, FDone / FTotal);
    if (fraction > FReported) {
        FReported = fraction;
        if (FControl)
            FControl->SetDone(fraction);
    }
    if (FStep)
        FStep(FReported);
}

namespace {

void Report(TProgress *progress, double units)
{
    if (progress)
        progress->Add(units);
}

bool IsOne(const TLimb *value, std::size_t width)
{
    return value[0] == 1 && Used(value, width) == 1;
}

// Whether every count is the same number below 2^64, as a fair die's are:
// then a sum with it is a sliding window.
bool IsRun(const TCounts &counts)
{
    if (counts.Length == 0)
        return false;
    const TLimb first = counts.At(0)[0];
    for (std::size_t i = 0; i < counts.Length; ++i)
        if (counts.At(i)[0] != first || Used(counts.At(i), counts.Width) > 1)
            return false;
    return first != 0;
}

// a plus a run of b.Length values, each counted `count` times.
TCounts SumWithRun(const TCounts &a, const TCounts &run, TProgress *progress)
{
    const std::size_t width = a.Width;
    const TLimb count = run.At(0)[0];
    TCounts sum(a.Min + run.Min, a.Length + run.Length - 1, width, progress);
    std::vector<TLimb> window(width, 0);
    for (std::size_t t = 0; t < sum.Length; ++t) {
        if (t < a.Length)
            AddTo(window.data(), a.At(t), width);
        if (t >= run.Length)
            SubtractFrom(window.data(), a.At(t - run.Length), width);
        std::copy(window.begin(), window.end(), sum.At(t));
        if (count != 1)
            MultiplyBy(sum.At(t), count, width);
        if (t % 256 == 255)
            Report(progress, double(width) * 256 * 3);
    }
    return sum;
}

// The sum of two tables as the product of two long numbers. A table's
// limbs, read as one number, hold its counts in slots of the width; the
// product of two such numbers holds the counts of the sum in slots of the
// same width, as long as each of them fits its slot, and GMP multiplies
// long numbers in far fewer steps than count by count. The tables are
// multiplied a block of each at a time, the blocks' products added into
// their place, so that the work is polled between them. Progress counts
// what count by count would take in limbs of Units each.
TCounts LongProduct(const TCounts &a, const TCounts &b, double units, TProgress *progress)
{
    const std::size_t width = a.Width;
    // A megabyte a block: long enough for GMP's fast products, short enough
    // that a block's product takes a few tens of milliseconds at the most.
    constexpr std::size_t blockLimbs = std::size_t(1) << 17;
    const std::size_t block = std::max<std::size_t>(1, blockLimbs / width);
    // A block's product reaches one slot past the sum's last.
    TCounts sum(a.Min + b.Min, a.Length + b.Length, width, progress);
    // Written whole by each product: left as the memory comes.
    std::vector<TLimb, TLargeBlocks<TLimb>> part(
        (std::min(block, a.Length) + std::min(block, b.Length)) * width);
    const std::size_t total = sum.Limbs.size();
    for (std::size_t i = 0; i < a.Length; i += block) {
        const std::size_t aLimbs = std::min(block, a.Length - i) * width;
        for (std::size_t j = 0; j < b.Length; j += block) {
            const std::size_t bLimbs = std::min(block, b.Length - j) * width;
            const bool aLonger = aLimbs >= bLimbs;
            const auto *longer = reinterpret_cast<const mp_limb_t *>(aLonger ? a.At(i) : b.At(j));
            const auto *shorter = reinterpret_cast<const mp_limb_t *>(aLonger ? b.At(j) : a.At(i));
            auto *product = reinterpret_cast<mp_limb_t *>(part.data());
            mpn_mul(product, longer, mp_size_t(std::max(aLimbs, bLimbs)), shorter,
                mp_size_t(std::min(aLimbs, bLimbs)));
            auto *place = reinterpret_cast<mp_limb_t *>(sum.At(i + j));
            const std::size_t rest = total - (i + j) * width;
            mpn_add(place, place, mp_size_t(rest), product, mp_size_t(aLimbs + bLimbs));
            const std::size_t pairs = (aLimbs / width) * (bLimbs / width);
            Report(progress, double(pairs) * units);
        }
    }
    sum.Length -= 1;
    sum.Limbs.resize(sum.Length * width);
    return sum;
}

// The most limbs a count of the table takes.
std::size_t MostUsed(const TCounts &counts)
{
    std::size_t most = 0;
    for (std::size_t i = 0; i < counts.Length; ++i)
        most = std::max(most, Used(counts.At(i), counts.Width));
    return most;
}

// The same counts in slots of Width limbs; each fits.
TCounts Reslotted(const TCounts &counts, std::size_t width)
{
    TCounts to(counts.Min, counts.Length, width);
    const std::size_t kept = std::min(width, counts.Width);
    for (std::size_t i = 0; i < counts.Length; ++i)
        std::copy_n(counts.At(i), kept, to.At(i));
    return to;
}

// Tables of counts far narrower than the width, as the dice's own counts
// are on the way to a wide sum, are multiplied in narrower slots: a count
// of the sum adds fewer than 2^64 products, each no wider than the two
// widest counts together, so one limb more holds it.
TCounts SumByLongProduct(const TCounts &a, const TCounts &b, TProgress *progress)
{
    const std::size_t width = a.Width;
    const std::size_t slot = std::min(width, MostUsed(a) + MostUsed(b) + 1);
    if (slot == width)
        return LongProduct(a, b, double(width), progress);
    return Reslotted(
        LongProduct(Reslotted(a, slot), Reslotted(b, slot), double(width), progress), width);
}

// target *= factor, through scratch when the factor is wide.
void MultiplyWide(TLimb *target, const TLimb *factor, TLimb *scratch, std::size_t width)
{
    if (Used(factor, width) <= 1) {
        MultiplyBy(target, factor[0], width);
        return;
    }
    std::copy_n(target, width, scratch);
    std::fill_n(target, width, 0);
    AddProduct(target, scratch, factor, width);
}

} // namespace

void Accumulate(TCounts &Target, const TCounts &Source, std::int64_t Shift, const TLimb *Factor)
{
    if (Source.Length == 0)
        return;
    const std::size_t width = Source.Width;
    const std::int64_t min = Source.Min + Shift;
    const std::int64_t max = Source.Max() + Shift;
    if (Target.Length == 0) {
        Target = TCounts(min, Source.Length, width);
    } else if (min < Target.Min || max > Target.Max()) {
        const std::int64_t lowest = std::min(min, Target.Min);
        TCounts grown(lowest, std::size_t(std::max(max, Target.Max()) - lowest + 1), width);
        std::copy(Target.Limbs.begin(), Target.Limbs.end(),
            grown.Limbs.begin() + std::ptrdiff_t((Target.Min - lowest) * std::int64_t(width)));
        Target = std::move(grown);
    }
    for (std::size_t i = 0; i < Source.Length; ++i) {
        TLimb *to = Target.At(std::size_t(min - Target.Min) + i);
        if (Factor)
            AddProduct(to, Source.At(i), Factor, width);
        else
            AddTo(to, Source.At(i), width);
    }
}

TCounts Unit(std::size_t Width)
{
    TCounts one(0, 1, Width);
    one.At(0)[0] = 1;
    return one;
}

TCounts UniformDie(std::int64_t Low, std::uint32_t Faces, std::size_t Width)
{
    TCounts die(Low, Faces, Width);
    for (std::size_t i = 0; i < die.Length; ++i)
        die.At(i)[0] = 1;
    return die;
}

TCounts Negated(TCounts Counts)
{
    const std::int64_t max = Counts.Max();
    for (std::size_t i = 0, j = Counts.Length; i + 1 < j; ++i, --j)
        std::swap_ranges(Counts.At(i), Counts.At(i) + Counts.Width, Counts.At(j - 1));
    Counts.Min = -max;
    return Counts;
}

std::vector<TLimb> Whole(const TCounts &Counts)
{
    std::vector<TLimb> whole(Counts.Width, 0);
    for (std::size_t i = 0; i < Counts.Length; ++i)
        AddTo(whole.data(), Counts.At(i), Counts.Width);
    return whole;
}

TCounts Trimmed(TCounts Counts)
{
    std::size_t begin = 0;
    std::size_t end = Counts.Length;
    while (begin < end && IsZero(Counts.At(begin), Counts.Width))
        ++begin;
    while (end > begin && IsZero(Counts.At(end - 1), Counts.Width))
        --end;
    if (begin == 0 && end == Counts.Length)
        return Counts;
    TCounts trimmed(Counts.Min + std::int64_t(begin), end - begin, Counts.Width);
    std::copy_n(Counts.At(begin), trimmed.Limbs.size(), trimmed.Limbs.begin());
    return trimmed;
}

TCounts SumOfTwo(const TCounts &A, const TCounts &B, TProgress *Progress)
{
    if (A.Length == 0 || B.Length == 0)
        return {};
    const std::size_t width = A.Width;
    // Plus one way of a constant: the other moved.
    if (A.Length == 1 && IsOne(A.At(0), width)) {
        TCounts sum = B;
        sum.Min += A.Min;
        return sum;
    }
    if (B.Length == 1 && IsOne(B.At(0), width))
        return SumOfTwo(B, A, Progress);
    if (IsRun(B))
        return SumWithRun(A, B, Progress);
    if (IsRun(A))
        return SumWithRun(B, A, Progress);
    // Where GMP's limbs are ours, long tables go as long numbers; a short
    // one is as quick count by count, and it skips the counts that are 0.
    if constexpr (sizeof(mp_limb_t) == sizeof(TLimb))
        if (std::min(A.Length, B.Length) * width >= 256)
            return SumByLongProduct(A, B, Progress);
    TCounts sum(A.Min + B.Min, A.Length + B.Length - 1, width, Progress);
    const std::size_t every = std::clamp<std::size_t>(65536 / (width * width), 1, 256);
    for (std::size_t i = 0; i < A.Length; ++i) {
        if (IsZero(A.At(i), width))
            continue;
        // A row of wide products can take long: polled every 256 of them,
        // or fewer of the widest, whose product takes about width^2.
        for (std::size_t j = 0; j < B.Length; ++j) {
            AddProduct(sum.At(i + j), A.At(i), B.At(j), width);
            if (j % every == every - 1)
                Report(Progress, double(every) * double(width));
        }
        Report(Progress, double(B.Length % every) * double(width));
    }
    return sum;
}

TCounts SumOf(const TCounts &Die, std::uint32_t N, TProgress *Progress)
{
    return RepeatedlySquared(Unit(Die.Width), Die, N,
        [&](const TCounts &a, const TCounts &b) { return SumOfTwo(a, b, Progress); });
}

// The counts p(s) of the sum N Low + s are the coefficients of P = Q^N,
// Q = 1 + x + ... + x^(F-1) = (1 - x^F) / (1 - x). From P'/P = N Q'/Q,
//   (1 - x)(1 - x^F) P' = N (1 - F x^(F-1) + (F-1) x^F) P,
// and the coefficient of x^s of both sides gives each count from three
// before it:
//   (s+1) p(s+1) = (s+N) p(s) - (NF+F-1-s) p(s-F+1) + (NF-N+F-s) p(s-F).
// So each total costs a few products with small factors and one exact
// division, whatever the number of dice; integers keep the subtraction
// exact.
void StreamSumOfUniform(std::uint32_t N, std::uint32_t Faces, std::size_t Width,
    const std::function<void(std::size_t, const TLimb *)> &Sink, TProgress *Progress)
{
    const std::size_t length = std::size_t(N) * (Faces - 1) + 1;
    // p(s + 1) needs p(s), p(s + 1 - F) and p(s - F): F + 2 of them held.
    const std::size_t slots = std::size_t(Faces) + 2;
    std::vector<TLimb> ring(slots * Width, 0);
    const auto at = [&](std::size_t s) { return ring.data() + (s % slots) * Width; };
    at(0)[0] = 1;
    Sink(0, at(0));
    const std::int64_t bigN = N;
    const std::int64_t bigF = Faces;
    std::vector<TLimb> part(Width);
    for (std::size_t s = 0; s + 1 <= length / 2; ++s) {
        const auto sum = std::int64_t(s);
        TLimb *target = at(s + 1);
        // The counts grow up to the middle: p(s) is the widest of the three,
        // and a product with a factor below 2^64 takes one limb more.
        const std::size_t used = std::min(Width, Used(at(s), Width) + 1);
        std::copy_n(at(s), used, target);
        std::fill(target + used, target + Width, 0);
        MultiplyBy(target, TLimb(sum + bigN), used);
        if (s >= Faces) {
            std::copy_n(at(s - Faces), used, part.begin());
            MultiplyBy(part.data(), TLimb(bigN * bigF - bigN + bigF - sum), used);
            AddTo(target, part.data(), used);
        }
        if (s + 1 >= Faces) {
            std::copy_n(at(s + 1 - Faces), used, part.begin());
            MultiplyBy(part.data(), TLimb(bigN * bigF + bigF - 1 - sum), used);
            SubtractFrom(target, part.data(), used);
        }
        DivideBy(target, TLimb(s + 1), used);
        Sink(s + 1, target);
        if (s % 64 == 63)
            Report(Progress, double(used) * 64 * 8);
    }
}

TCounts SumOfUniform(
    std::uint32_t N, std::uint32_t Faces, std::int64_t Low, std::size_t Width, TProgress *Progress)
{
    const std::size_t length = std::size_t(N) * (Faces - 1) + 1;
    TCounts counts(std::int64_t(N) * Low, length, Width, Progress);
    StreamSumOfUniform(
        N, Faces, Width,
        [&](std::size_t s, const TLimb *count) {
            std::copy_n(count, Width, counts.At(s));
            std::copy_n(count, Width, counts.At(length - 1 - s));
        },
        Progress);
    return counts;
}

// i successes come up in C(N, i) hits^i (F - hits)^(N - i) ways.
TCounts Successes(std::uint32_t N, std::uint32_t Faces, std::uint32_t Hits, std::size_t Width,
    TProgress *Progress)
{
    const TLimb misses = Faces - Hits;
    // misses^j for every j.
    std::vector<TLimb> powers((std::size_t(N) + 1) * Width, 0);
    powers[0] = 1;
    for (std::uint32_t j = 1; j <= N; ++j) {
        std::copy_n(powers.data() + (j - 1) * Width, Width, powers.data() + j * Width);
        MultiplyBy(powers.data() + j * Width, misses, Width);
    }
    TCounts counts(0, std::size_t(N) + 1, Width);
    std::vector<TLimb> chosen(Width, 0); // C(N, i) hits^i
    chosen[0] = 1;
    for (std::uint32_t i = 0; i <= N; ++i) {
        AddProduct(counts.At(i), chosen.data(), powers.data() + (N - i) * Width, Width);
        Report(Progress, double(Width) * double(Width));
        if (i == N)
            break;
        // C(N, i + 1) hits^(i + 1) = C(N, i) hits^i (N - i) hits / (i + 1),
        // and (i + 1) divides C(N, i) (N - i).
        MultiplyBy(chosen.data(), N - i, Width);
        DivideBy(chosen.data(), i + 1, Width);
        MultiplyBy(chosen.data(), Hits, Width);
    }
    return counts;
}

// A die shows k highest values and then one other value (k <= Explosions),
// in F^(Explosions - k) of the F^(Explosions + 1) ways, or the highest
// every time in one way. Adding a die is a sum over k, worked out by a
// recurrence so that each total costs one product with F^Explosions.
TCounts ExplodingSum(std::uint32_t N, std::uint32_t Faces, std::int64_t Low,
    std::uint32_t Explosions, std::size_t Width, TProgress *Progress)
{
    const std::int64_t high = Low + std::int64_t(Faces) - 1;
    const std::int64_t capped = std::int64_t(Explosions + 1) * high;
    // The three tables are made once at their largest and used again die
    // after die: fresh memory is far slower to fill than memory in use.
    const std::int64_t span = capped - std::min(Low, capped);
    const std::size_t largest = std::size_t(N) * std::size_t(span) + Faces;
    const auto reshape = [&](TCounts &counts, std::int64_t min, std::size_t length) {
        if (counts.Limbs.size() < largest * Width)
            counts.Limbs.resize(largest * Width);
        counts.Min = min;
        counts.Length = length;
        counts.Width = Width;
        std::fill_n(counts.Limbs.begin(), length * Width, 0);
    };
    TCounts current;
    reshape(current, 0, 1);
    current.At(0)[0] = 1;
    TCounts ended;
    TCounts next;
    std::vector<TLimb> acc(Width);
    std::vector<TLimb> topPower(Width, 0); // F^Explosions
    topPower[0] = 1;
    for (std::uint32_t k = 0; k < Explosions; ++k)
        MultiplyBy(topPower.data(), Faces, Width);
    const std::size_t topUsed = Used(topPower.data(), Width);
    const double bitsPerDie = double(Explosions + 1) * std::log2(double(Faces));
    for (std::uint32_t die = 0; die < N; ++die) {
        // The counts of die + 1 dice stay below F^((Explosions + 1)(die + 1)):
        // the limbs above are 0 and need no work.
        const std::size_t used
            = std::min(Width, std::size_t(double(die + 1) * bitsPerDie / 64) + 2);
        // The sums with the one value that ended the die's rolls: every
        // value but the highest, added through a sliding window.
        reshape(ended, 0, 0);
        if (Faces > 1) {
            reshape(ended, current.Min + Low, current.Length + Faces - 2);
            std::vector<TLimb> window(Width, 0);
            for (std::size_t t = 0; t < ended.Length; ++t) {
                if (t < current.Length)
                    AddTo(window.data(), current.At(t), used);
                if (t >= Faces - 1)
                    SubtractFrom(window.data(), current.At(t - (Faces - 1)), used);
                std::copy_n(window.begin(), used, ended.At(t));
            }
        }
        const std::int64_t min = current.Min + std::min(Low, capped);
        const std::int64_t max = current.Max() + capped;
        reshape(next, min, std::size_t(max - min + 1));
        if (Faces > 1 && high > 0) {
            // A(t) = sum over k of F^(E - k) ended(t - k high) satisfies
            //   A(t) = F (A(t + high) - F^E ended(t + high)) + ended(t - E high).
            const auto step = std::size_t(high);
            std::vector<TLimb> scaled(Width);
            for (std::size_t t = next.Length; t-- > 0;) {
                const std::int64_t value = min + std::int64_t(t);
                TLimb *a = next.At(t);
                if (t + step < next.Length) {
                    // Still A alone: the capped dice are added after.
                    std::copy_n(next.At(t + step), used, a);
                    if (const TLimb *part = ended.AtValue(value + high)) {
                        std::fill_n(scaled.begin(), used, 0);
                        AddProduct(scaled.data(), topPower.data(), part,
                            std::min(used, Used(part, used) + topUsed));
                        SubtractFrom(a, scaled.data(), used);
                    }
                    MultiplyBy(a, Faces, used);
                }
                if (const TLimb *part = ended.AtValue(value - std::int64_t(Explosions) * high))
                    AddTo(a, part, used);
                if (t % 256 == 0)
                    Report(Progress, double(used) * 256 * (8 + double(topUsed)));
            }
            for (std::size_t t = next.Length; t-- > 0;)
                if (const TLimb *part = current.AtValue(min + std::int64_t(t) - capped))
                    AddTo(next.At(t), part, used);
            std::swap(current, next);
            continue;
        }
        for (std::size_t t = 0; t < next.Length; ++t) {
            const std::int64_t value = min + std::int64_t(t);
            std::fill(acc.begin(), acc.end(), 0);
            bool any = false;
            // Sum over k of F^(E - k) ended[value - k high], Horner's way.
            for (std::uint32_t k = 0; k <= Explosions && Faces > 1; ++k) {
                if (any)
                    MultiplyBy(acc.data(), Faces, Width);
                if (const TLimb *part = ended.AtValue(value - std::int64_t(k) * high)) {
                    AddTo(acc.data(), part, Width);
                    any = true;
                }
            }
            if (const TLimb *part = current.AtValue(value - capped))
                AddTo(acc.data(), part, Width);
            std::copy(acc.begin(), acc.end(), next.At(t));
            Report(Progress, double(Width) * (Explosions + 1) * 2);
        }
        std::swap(current, next);
    }
    current.Limbs.resize(current.Length * Width);
    return current;
}

// With the K-th highest value v (the threshold), a dice (a < K) show more
// than v, at least K - a of the others show v and the rest less, and the
// kept sum is K v plus the excess of the a dice over v. So for each value
// the die can show, once:
//   kept(x) += x^(K v) sum over a < K of C(N, a) Phi(N - a, K - a) B(x)^a,
// where B holds the die's values above v less v, and Phi(n, r) counts n
// dice with at least r of them v and the others below:
//   Phi(n, r) = sum over j <= n - r of C(n, j) below^j c^(n - j),
// c and below the die's counts at v and under it. The sum over a is taken
// Horner's way, one sum with B a step, with no product of two wide numbers
// per total.
TCounts KeepHighest(const TCounts &Die, std::uint32_t N, std::uint32_t Keep, TProgress *Progress)
{
    const TCounts die = Trimmed(Die);
    if (die.Length == 0)
        return {};
    const std::size_t width = die.Width;
    if (Keep == 0) {
        // Nothing kept: the sum 0, in as many ways as the dice fall.
        TCounts none = Unit(width);
        const TCounts all = SumOf(die, N, Progress);
        const std::vector<TLimb> whole = Whole(all);
        std::copy(whole.begin(), whole.end(), none.Limbs.begin());
        return none;
    }
    if (Keep >= N)
        return SumOf(die, N, Progress);

    TCounts kept(std::int64_t(Keep) * die.Min, std::size_t(Keep) * (die.Length - 1) + 1, width);
    // C(N, a) for a < Keep.
    std::vector<TLimb> chooseN(std::size_t(Keep) * width, 0);
    chooseN[0] = 1;
    for (std::uint32_t a = 1; a < Keep; ++a) {
        TLimb *row = chooseN.data() + std::size_t(a) * width;
        std::copy_n(row - width, width, row);
        MultiplyBy(row, N - a + 1, width);
        DivideBy(row, a, width);
    }
    const std::uint32_t lowMost = N - Keep; // dice below v at most, J
    std::vector<TLimb> below(width, 0);
    std::vector<TLimb> both(width);
    std::vector<TLimb> phi(width);
    std::vector<TLimb> last(width);
    std::vector<TLimb> coefficients(std::size_t(Keep) * width);
    std::vector<TLimb> scratch(width);
    for (std::size_t i = 0; i < die.Length; ++i) {
        const TLimb *c = die.At(i);
        if (IsZero(c, width))
            continue;
        const std::int64_t v = die.Min + std::int64_t(i);
        const std::uint32_t aMost = i + 1 < die.Length ? Keep - 1 : 0;
        // Phi(n, n - J) for n = J .. N: by Pascal's rule,
        //   Phi_n = (below + c) Phi_(n-1) - D_(n-1),
        //   D_n = C(n, J) below^(J+1) c^(n-J) = D_(n-1) n c / (n - J),
        // from Phi_J = (below + c)^J and D_J = below^(J+1); each step exact.
        std::copy(below.begin(), below.end(), both.begin());
        AddTo(both.data(), c, width);
        std::fill(phi.begin(), phi.end(), 0);
        phi[0] = 1;
        std::fill(last.begin(), last.end(), 0);
        last[0] = 1;
        for (std::uint32_t k = 0; k < lowMost; ++k)
            MultiplyWide(phi.data(), both.data(), scratch.data(), width);
        for (std::uint32_t k = 0; k <= lowMost; ++k)
            MultiplyWide(last.data(), below.data(), scratch.data(), width);
        for (std::uint32_t n = lowMost; n <= N; ++n) {
            if (n > lowMost) {
                MultiplyWide(phi.data(), both.data(), scratch.data(), width);
                SubtractFrom(phi.data(), last.data(), width);
                MultiplyBy(last.data(), n, width);
                DivideBy(last.data(), n - lowMost, width);
                MultiplyWide(last.data(), c, scratch.data(), width);
            }
            const std::uint32_t a = N - n;
            if (a <= aMost) {
                TLimb *coefficient = coefficients.data() + std::size_t(a) * width;
                std::fill_n(coefficient, width, 0);
                AddProduct(coefficient, chooseN.data() + std::size_t(a) * width, phi.data(), width);
            }
        }
        Report(Progress, double(N + lowMost) * double(width) * 4);
        // The excess of a die above v: B, values 1 .. .
        TCounts excess(1, die.Length - 1 - i, width);
        std::copy_n(die.At(i + 1), excess.Limbs.size(), excess.Limbs.begin());
        TCounts q(0, 1, width);
        std::copy_n(coefficients.data() + std::size_t(aMost) * width, width, q.At(0));
        if (aMost > 0 && IsRun(excess)) {
            // A fair die: each step a sliding window in place, from the top
            // down, so that no table is made or copied a step.
            const std::size_t run = excess.Length;
            const TLimb count = excess.At(0)[0];
            q = TCounts(0, std::size_t(aMost) * run + 1, width);
            std::copy_n(coefficients.data() + std::size_t(aMost) * width, width, q.At(0));
            std::vector<TLimb> window(width);
            for (std::uint32_t a = aMost, length = 1; a-- > 0; length += std::uint32_t(run)) {
                const std::size_t top = length + run - 1;
                std::fill(window.begin(), window.end(), 0);
                for (std::size_t k = top - std::min(top, run); k < length; ++k)
                    AddTo(window.data(), q.At(k), width);
                for (std::size_t t = top + 1; t-- > 1;) {
                    // window holds q(t - run) .. q(t - 1) of the step before.
                    TLimb *slot = q.At(t);
                    std::copy_n(window.begin(), width, slot);
                    if (count != 1)
                        MultiplyBy(slot, count, width);
                    SubtractFrom(window.data(), q.At(t - 1), width);
                    if (t >= run + 1)
                        AddTo(window.data(), q.At(t - 1 - run), width);
                    if (t % 1024 == 0)
                        Report(Progress, 1024 * double(width) * 3);
                }
                std::copy_n(coefficients.data() + std::size_t(a) * width, width, q.At(0));
                Report(Progress, double(top % 1024) * double(width) * 3);
            }
        } else {
            for (std::uint32_t a = aMost; a-- > 0;) {
                const TCounts times = SumOfTwo(q, excess, Progress);
                q = TCounts(0, times.Length + 1, width);
                std::copy(times.Limbs.begin(), times.Limbs.end(),
                    q.Limbs.begin() + std::ptrdiff_t(width));
                std::copy_n(coefficients.data() + std::size_t(a) * width, width, q.At(0));
            }
        }
        Accumulate(kept, q, std::int64_t(Keep) * v);
        AddTo(below.data(), c, width);
    }
    return kept;
}

TCounts KeepLowest(const TCounts &Die, std::uint32_t N, std::uint32_t Keep, TProgress *Progress)
{
    return Negated(KeepHighest(Negated(Die), N, Keep, Progress));
}

// With the Keep-th highest value t across the parts, a parts (a < Keep)
// show more than t and a + e >= Keep counting the e that show t; the kept
// sum is the sum of the a plus (Keep - a) t. For every t that some part
// can show, the parts are taken one by one, holding for every a and e
// (e counted up to Keep) the counts by the sum of those above t.
TCounts KeepHighestOfUnlike(
    const std::vector<TCounts> &Parts, std::uint32_t Keep, TProgress *Progress)
{
    if (Parts.empty())
        return {};
    const std::size_t width = Parts.front().Width;
    TCounts kept;
    if (Keep >= Parts.size()) {
        kept = Unit(width);
        for (const TCounts &part : Parts)
            kept = SumOfTwo(kept, part, Progress);
        return kept;
    }
    std::vector<std::int64_t> thresholds;
    for (const TCounts &part : Parts)
        for (std::size_t i = 0; i < part.Length; ++i)
            if (!IsZero(part.At(i), width))
                thresholds.push_back(part.Min + std::int64_t(i));
    std::sort(thresholds.begin(), thresholds.end());
    thresholds.erase(std::unique(thresholds.begin(), thresholds.end()), thresholds.end());
    if (Keep == 0) {
        kept = Unit(width);
        for (const TCounts &part : Parts) {
            const std::vector<TLimb> whole = Whole(part);
            std::vector<TLimb> product(width, 0);
            AddProduct(product.data(), kept.At(0), whole.data(), width);
            std::copy(product.begin(), product.end(), kept.Limbs.begin());
        }
        return kept;
    }

    const std::size_t states = std::size_t(Keep) * (Keep + 1);
    for (const std::int64_t t : thresholds) {
        // state[a * (Keep + 1) + e]: counts by the sum of the a above t.
        std::vector<TCounts> state(states);
        state[0] = Unit(width);
        for (const TCounts &part : Parts) {
            TCounts above;
            std::vector<TLimb> equal(width, 0);
            std::vector<TLimb> under(width, 0);
            for (std::size_t i = 0; i < part.Length; ++i) {
                const std::int64_t value = part.Min + std::int64_t(i);
                if (value < t)
                    AddTo(under.data(), part.At(i), width);
                else if (value == t)
                    AddTo(equal.data(), part.At(i), width);
            }
            if (part.Max() > t) {
                const std::int64_t first = std::max(t + 1, part.Min);
                above = TCounts(first, std::size_t(part.Max() - first + 1), width);
                std::copy_n(part.At(std::size_t(first - part.Min)), above.Limbs.size(),
                    above.Limbs.begin());
            }
            std::vector<TCounts> next(states);
            // What the step touches, for the progress: the part read twice
            // and every state carried on.
            double touched = double(part.Length) * 2 + double(states);
            for (std::uint32_t a = 0; a < Keep; ++a) {
                for (std::uint32_t e = 0; e <= Keep; ++e) {
                    const TCounts &from = state[a * (Keep + 1) + e];
                    if (from.Length == 0)
                        continue;
                    touched += double(from.Length) * 3;
                    if (a + 1 < Keep && above.Length > 0)
                        Accumulate(
                            next[(a + 1) * (Keep + 1) + e], SumOfTwo(from, above, Progress), 0);
                    if (!IsZero(equal.data(), width))
                        Accumulate(
                            next[a * (Keep + 1) + std::min(e + 1, Keep)], from, 0, equal.data());
                    if (!IsZero(under.data(), width))
                        Accumulate(next[a * (Keep + 1) + e], from, 0, under.data());
                }
            }
            state.swap(next);
            Report(Progress, touched * double(width));
        }
        for (std::uint32_t a = 0; a < Keep; ++a)
            for (std::uint32_t e = Keep - a; e <= Keep; ++e)
                Accumulate(kept, state[a * (Keep + 1) + e], std::int64_t(Keep - a) * t);
    }
    return kept;
}

TCounts KeepLowestOfUnlike(
    const std::vector<TCounts> &Parts, std::uint32_t Keep, TProgress *Progress)
{
    std::vector<TCounts> mirrored;
    mirrored.reserve(Parts.size());
    for (const TCounts &part : Parts)
        mirrored.push_back(Negated(part));
    return Negated(KeepHighestOfUnlike(mirrored, Keep, Progress));
}

namespace {

// The counts of f(x, y) over every pair of values that can come up, f
// called on the pairs where both counts are not zero.
template<typename TCombine>
TCounts Combined(const TCounts &a, const TCounts &b, TCombine combine, TProgress *progress)
{
    const std::size_t width = a.Width;
    std::int64_t min = std::numeric_limits<std::int64_t>::max();
    std::int64_t max = std::numeric_limits<std::int64_t>::min();
    for (std::size_t i = 0; i < a.Length; ++i) {
        if (IsZero(a.At(i), width))
            continue;
        for (std::size_t j = 0; j < b.Length; ++j) {
            if (IsZero(b.At(j), width))
                continue;
            const std::int64_t value = combine(a.Min + std::int64_t(i), b.Min + std::int64_t(j));
            min = std::min(min, value);
            max = std::max(max, value);
        }
        // Long rows of pairs: the range alone can take a while.
        Report(progress, double(b.Length));
    }
    if (min > max)
        return {};
    TCounts counts(min, std::size_t(max - min + 1), width, progress);
    for (std::size_t i = 0; i < a.Length; ++i) {
        if (IsZero(a.At(i), width))
            continue;
        for (std::size_t j = 0; j < b.Length; ++j) {
            const std::int64_t value = combine(a.Min + std::int64_t(i), b.Min + std::int64_t(j));
            if (!IsZero(b.At(j), width))
                AddProduct(counts.At(std::size_t(value - min)), a.At(i), b.At(j), width);
            if (j % 256 == 255)
                Report(progress, 256 * double(width));
        }
        Report(progress, double(b.Length % 256) * double(width));
    }
    return counts;
}

} // namespace

TCounts ProductOf(const TCounts &A, const TCounts &B, TProgress *Progress)
{
    return Combined(
        A, B, [](std::int64_t x, std::int64_t y) { return x * y; }, Progress);
}

TCounts FloorQuotientOf(const TCounts &A, const TCounts &B, TProgress *Progress)
{
    return Combined(
        A, B,
        [](std::int64_t x, std::int64_t y) {
            if (y == 0)
                return std::int64_t(0); // not counted: the divisor never shows 0
            std::int64_t quotient = x / y;
            if (x % y != 0 && ((x < 0) != (y < 0)))
                --quotient;
            return quotient;
        },
        Progress);
}

std::vector<long double> Chances(
    const TCounts &Counts, const std::vector<TLimb> &Whole, TProgress *Progress)
{
    const WideCount::TScaled whole = WideCount::Scale(Whole.data(), Whole.size());
    std::vector<long double> chances;
    chances.reserve(Counts.Length);
    for (std::size_t i = 0; i < Counts.Length; ++i) {
        chances.push_back(WideCount::Ratio(WideCount::Scale(Counts.At(i), Counts.Width), whole));
        if (i % 4096 == 4095)
            Report(Progress, 4096 * 8);
    }
    return chances;
}

} // namespace OddsMath
