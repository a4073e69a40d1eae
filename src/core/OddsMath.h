#pragma once

// Exact distributions of dice, held as counts of outcomes by value in wide
// integers (WideCount.h), and the ways to combine them that the odds of
// dice expressions are built from. Every count is exact: a probability is a
// count over the whole number of outcomes, divided only at the very end, so
// no total, however far in a tail, loses its digits.
//
// All counts of one computation share one width in limbs, chosen by the
// caller to hold the largest count of the result with room to spare
// (WidthForBits); the functions here never need more than that.

#include "WideCount.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class TOddsControl;

namespace OddsMath {

using WideCount::TLimb;

// Thrown out of the functions below when the work is cancelled.
struct TCancelled
{
};

// Where long work reports how far it has come and learns whether to stop.
// Units are the caller's measure of work (about one limb operation each);
// Total is the whole work's, estimated beforehand. Every Add polls the
// control: the functions below call it after every bounded step.
class TProgress
{
public:
    TProgress() = default;
    TProgress(TOddsControl *Control, double Total, std::function<void(double)> Step = {});

    // Throws TCancelled when the control has been cancelled.
    void Add(double Units);
    // The fraction reported so far, which only grows.
    double Done() const { return FReported; }

private:
    TOddsControl *FControl = nullptr;
    std::function<void(double)> FStep;
    double FTotal = 1;
    double FDone = 0;
    double FReported = 0;
};

// The memory of TLargeBlocks below.
void *AllocateBlock(std::size_t Bytes);
void FreeBlock(void *Block, std::size_t Bytes);

// Blocks of a megabyte and more come as huge pages where the system lends
// them: filling fresh memory page by page costs more than counting into it.
template<typename T> struct TLargeBlocks
{
    using value_type = T;
    TLargeBlocks() = default;
    template<typename U> explicit TLargeBlocks(const TLargeBlocks<U> & /*other*/) { }

    T *allocate(std::size_t n) { return static_cast<T *>(AllocateBlock(n * sizeof(T))); }
    void deallocate(T *p, std::size_t n) { FreeBlock(p, n * sizeof(T)); }

    // Made without a value, a limb is left as it is: a large table is
    // then filled a part at a time between polls of the work.
    template<typename U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
    template<typename U, typename... TArgs> void construct(U *p, TArgs &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<TArgs>(args)...);
    }

    friend bool operator==(const TLargeBlocks &, const TLargeBlocks &) { return true; }
    friend bool operator!=(const TLargeBlocks &, const TLargeBlocks &) { return false; }
};

// Counts by value: entry i holds the count of outcomes whose value is
// Min + i. Length 0 is the empty distribution.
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
    // The same, its zeros written a part at a time, Progress polled after each.
    TCounts(std::int64_t min, std::size_t length, std::size_t width, TProgress *progress);

    TLimb *At(std::size_t i) { return Limbs.data() + i * Width; }
    const TLimb *At(std::size_t i) const { return Limbs.data() + i * Width; }
    // Null outside the range.
    const TLimb *AtValue(std::int64_t value) const
    {
        return value >= Min && value < Min + std::int64_t(Length) ? At(std::size_t(value - Min))
                                                                  : nullptr;
    }
    std::int64_t Max() const { return Min + std::int64_t(Length) - 1; }

    std::int64_t Min = 0;
    std::size_t Width = 1;
    std::size_t Length = 0;
    std::vector<TLimb, TLargeBlocks<TLimb>> Limbs;
};

// The limbs that hold a count of Bits bits, with room for the products
// and quotients on the way to it.
std::size_t WidthForBits(double Bits);

// One way to total 0: the sum of nothing.
TCounts Unit(std::size_t Width);
// A die of Faces equally likely values Low .. Low + Faces - 1, one way each.
TCounts UniformDie(std::int64_t Low, std::uint32_t Faces, std::size_t Width);
// The counts of -X.
TCounts Negated(TCounts Counts);
// The sum of all counts: the number of outcomes.
std::vector<TLimb> Whole(const TCounts &Counts);
// Without the values at either end that cannot come up.
TCounts Trimmed(TCounts Counts);

// Target plus Source's counts times Factor (null: 1), their values moved
// by Shift; Target grows to hold them.
void Accumulate(
    TCounts &Target, const TCounts &Source, std::int64_t Shift, const TLimb *Factor = nullptr);
// Base combined with itself N times by Combine, from One, by repeated
// squaring: log N steps.
template<typename T, typename TCombine>
T RepeatedlySquared(T One, T Base, std::uint32_t N, const TCombine &Combine)
{
    while (N > 0) {
        if (N & 1)
            One = Combine(One, Base);
        N >>= 1;
        if (N > 0)
            Base = Combine(Base, Base);
    }
    return One;
}

// The sum of two independent distributions.
TCounts SumOfTwo(const TCounts &A, const TCounts &B, TProgress *Progress = nullptr);
// The sum of N dice that each follow Die, by repeated squaring.
TCounts SumOf(const TCounts &Die, std::uint32_t N, TProgress *Progress = nullptr);
// The sum of N uniform dice (UniformDie) in one pass whatever N is.
TCounts SumOfUniform(std::uint32_t N, std::uint32_t Faces, std::int64_t Low, std::size_t Width,
    TProgress *Progress = nullptr);
// The same counts (of the sums N Low + s) handed to Sink(s, count) from
// s = 0 up to the middle, the rest being their mirror image, holding only
// Faces + 2 counts at once.
void StreamSumOfUniform(std::uint32_t N, std::uint32_t Faces, std::size_t Width,
    const std::function<void(std::size_t, const TLimb *)> &Sink, TProgress *Progress = nullptr);
// How many of N dice of Faces faces succeed, when Hits of the faces do.
TCounts Successes(std::uint32_t N, std::uint32_t Faces, std::uint32_t Hits, std::size_t Width,
    TProgress *Progress = nullptr);
// The sum of N dice of Faces faces, Low .. High, each rolled again on High
// up to Explosions extra times: Faces^(Explosions + 1) ways a die.
TCounts ExplodingSum(std::uint32_t N, std::uint32_t Faces, std::int64_t Low,
    std::uint32_t Explosions, std::size_t Width, TProgress *Progress = nullptr);

// The sum of the Keep highest (lowest) of N dice that each follow Die.
// Which of equal dice is left out does not change a sum. Keep <= N.
TCounts KeepHighest(
    const TCounts &Die, std::uint32_t N, std::uint32_t Keep, TProgress *Progress = nullptr);
TCounts KeepLowest(
    const TCounts &Die, std::uint32_t N, std::uint32_t Keep, TProgress *Progress = nullptr);

// The sum of the Keep highest (lowest) of independent distributions that
// need not be alike, such as the sub-totals of a group. Keep <= their number.
TCounts KeepHighestOfUnlike(
    const std::vector<TCounts> &Parts, std::uint32_t Keep, TProgress *Progress = nullptr);
TCounts KeepLowestOfUnlike(
    const std::vector<TCounts> &Parts, std::uint32_t Keep, TProgress *Progress = nullptr);

// The product, and the quotient rounded down, of two independent
// distributions. The divisor's count at 0 must be 0.
TCounts ProductOf(const TCounts &A, const TCounts &B, TProgress *Progress = nullptr);
TCounts FloorQuotientOf(const TCounts &A, const TCounts &B, TProgress *Progress = nullptr);

// Every value's chance: its count over Whole, Min first.
std::vector<long double> Chances(
    const TCounts &Counts, const std::vector<TLimb> &Whole, TProgress *Progress = nullptr);

} // namespace OddsMath
