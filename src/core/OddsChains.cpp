#include "OddsChains.h"

#include <algorithm>
#include <limits>
#include <map>

// The kept values are read off a threshold, as for dice that roll once
// (KeepHighest in OddsMath.cpp), but the number of values is left to
// chance, so the dice are counted anew for each threshold.
//
// Take the ranks r_1 > r_2 > ... > r_V that a value can have, and let A_i
// be the values ranked r_i or above (A_0 none). To keep the K highest:
// r_i is the K-th highest rank shown when fewer than K values are in
// A_(i-1) but K or more are in A_i. The kept sum is then S_(i-1) +
// g_i (K - C_(i-1)), S the sum of what the values in A add, C how many they
// are and g_i what a value of rank r_i adds. Written through A_i alone, the
// outcomes with C_i < K have the sum S_i + g_i (K - C_i) as well, so
//   kept = sum over i of [T_(i-1) - T_i] at g_i, plus T_V at 0,
// where T_i holds the ways of C_i < K by S_i, and "at g" moves each count
// to S + g (K - C); T_V at 0 is every value kept, when there are fewer
// than K. Dropping the D lowest is the mirror image: T_i counts the values
// not in A_i (C_i < D), a value of rank r_i the D-th lowest when C_i < D
// but C_(i-1) >= D, and
//   kept = sum over i of [T_i - T_(i-1)] at g_i, plus T_0 at 0,
// "at g" now S - g (D - C), and T_0 at 0 every value dropped.
//
// Each T_i is one die's counts by (C, S), built roll by roll from the last
// extra roll back as the sums of exploding dice are, then taken to the
// N-th power with every C of K (or D) and more left out. The positive and
// negative parts are summed apart and subtracted at the end, so every
// count stays an exact whole number.

namespace OddsMath {

namespace {

using WideCount::AddProduct;
using WideCount::AddTo;
using WideCount::DivideBy;
using WideCount::IsZero;
using WideCount::MultiplyBy;
using WideCount::SubtractFrom;

// Counts by S for each count C below the cap.
using TByCount = std::vector<TCounts>;

void Report(TProgress *progress, double units)
{
    if (progress)
        progress->Add(units);
}

// How the values of one die are measured against one threshold.
struct TMeasure
{
    std::int64_t Threshold = 0; // the values ranked here or above are summed
    bool CountSummed = true; // C counts the summed values, or the others
    std::uint32_t Cap = 1; // ways with as many values counted are left out
};

std::vector<TLimb> WaysOfARoll(const std::vector<TChainFace> &faces, std::size_t width)
{
    std::vector<TLimb> ways(width, 0);
    for (const TChainFace &face : faces)
        AddTo(ways.data(), face.Ways.data(), width);
    return ways;
}

// One die by (C, S), over D^(Extra + 1) ways: a roll that stands adds its
// own measure, its ways times D^(levels it never rolls); a roll that rolls
// again adds its measure to every count of the rolls after it.
TByCount DieByCount(
    const TChainDie &die, const TMeasure &measure, std::size_t width, TProgress *progress)
{
    const std::vector<TLimb> ways = WaysOfARoll(die.First, width);
    std::vector<TLimb> unrolled(width, 0);
    unrolled[0] = 1;
    std::vector<TLimb> scratch(width);
    const auto level = [&](const std::vector<TChainFace> &faces, const TByCount *after) {
        TByCount counts(measure.Cap);
        auto touched = double(faces.size());
        for (const TChainFace &face : faces) {
            if (IsZero(face.Ways.data(), width))
                continue;
            const bool summed = face.Rank >= measure.Threshold;
            const std::uint32_t counted = summed == measure.CountSummed ? 1 : 0;
            const std::int64_t adds = summed ? face.Adds : 0;
            if (after && face.RollsAgain) {
                for (std::uint32_t c = 0; c + counted < measure.Cap; ++c) {
                    Accumulate(counts[c + counted], (*after)[c], adds, face.Ways.data());
                    touched += double((*after)[c].Length);
                }
            } else if (counted < measure.Cap) {
                TCounts stands(adds, 1, width);
                AddProduct(stands.At(0), face.Ways.data(), unrolled.data(), width);
                Accumulate(counts[counted], stands, 0);
            }
        }
        Report(progress, touched * double(width));
        return counts;
    };
    TByCount counts = level(die.Extra > 0 ? die.Later : die.First, nullptr);
    for (std::uint32_t j = die.Extra; j-- > 0;) {
        std::copy(unrolled.begin(), unrolled.end(), scratch.begin());
        std::fill(unrolled.begin(), unrolled.end(), 0);
        AddProduct(unrolled.data(), scratch.data(), ways.data(), width);
        counts = level(j > 0 ? die.Later : die.First, &counts);
    }
    return counts;
}

// Two independent sets of dice together, C and S each summed.
TByCount Joined(const TByCount &a, const TByCount &b, TProgress *progress)
{
    const std::size_t cap = a.size();
    TByCount joined(cap);
    for (std::size_t i = 0; i < cap; ++i)
        for (std::size_t j = 0; i + j < cap; ++j)
            if (a[i].Length > 0 && b[j].Length > 0)
                Accumulate(joined[i + j], SumOfTwo(a[i], b[j], progress), 0);
    return joined;
}

// N dice, by repeated squaring.
TByCount PoolOf(const TByCount &die, std::uint32_t n, std::size_t width, TProgress *progress)
{
    TByCount none(die.size());
    none[0] = Unit(width);
    return RepeatedlySquared(std::move(none), die, n,
        [&](const TByCount &a, const TByCount &b) { return Joined(a, b, progress); });
}

// N dice when few may have C above 0 and the dice with C = 0 make long
// tables, as in a drop: with F0 those dice and R the rest, the pool is
//   (F0 + R)^N = sum over j < cap of C(N, j) F0^(N - j) R^j,
// each R^j holding only C of j and more. One power of F0 is squared up,
// the others a die at a time from it; repeated squaring of the whole would
// multiply every pair of rows of the long tables at every step.
TByCount PoolByPowersOfNone(
    const TByCount &die, std::uint32_t n, std::size_t width, TProgress *progress)
{
    const std::size_t cap = die.size();
    const std::uint32_t most = std::uint32_t(std::min<std::size_t>(cap - 1, n));
    TByCount rest = die;
    rest.front() = TCounts();
    // F0^(n - j) for j = most down to 0, and R^j for j up to most.
    std::vector<TCounts> none(most + 1);
    none[most] = SumOf(die.front(), n - most, progress);
    for (std::uint32_t j = most; j-- > 0;)
        none[j] = SumOfTwo(none[j + 1], die.front(), progress);
    TByCount pool(cap);
    pool.front() = std::move(none.front());
    TByCount restPower = rest;
    std::vector<TLimb> choose(width, 0); // C(n, j)
    choose[0] = 1;
    for (std::uint32_t j = 1; j <= most; ++j) {
        if (j > 1)
            restPower = Joined(restPower, rest, progress);
        MultiplyBy(choose.data(), n - j + 1, width);
        DivideBy(choose.data(), j, width);
        for (std::size_t c = j; c < cap; ++c)
            if (restPower[c].Length > 0 && none[j].Length > 0)
                Accumulate(pool[c], SumOfTwo(none[j], restPower[c], progress), 0, choose.data());
    }
    return pool;
}

// Every value of N dice kept: the sum of what they all add.
TCounts AllKept(const TChainDie &die, std::uint32_t n, std::size_t width, TProgress *progress)
{
    TMeasure all;
    all.Threshold = std::numeric_limits<std::int64_t>::min();
    all.CountSummed = false;
    return PoolOf(DieByCount(die, all, width, progress), n, width, progress).front();
}

TCounts Kept(
    const TChainDie &die, std::uint32_t n, std::uint32_t cap, bool keep, TProgress *progress)
{
    const std::size_t width = die.First.front().Ways.size();
    // Every roll a die can make, and so every value it can show, counted:
    // from that many on, everything is kept (or dropped).
    const std::uint64_t most = std::uint64_t(n) * (die.Extra + 1);
    if (keep ? cap >= most : cap == 0)
        return AllKept(die, n, width, progress);
    if (keep ? cap == 0 : cap >= most) {
        TCounts none = Unit(width);
        const std::vector<TLimb> whole = Whole(AllKept(die, n, width, progress));
        std::copy(whole.begin(), whole.end(), none.Limbs.begin());
        return none;
    }

    // The ranks, highest first, with what a value of each adds.
    std::map<std::int64_t, std::int64_t, std::greater<>> ranks;
    for (const std::vector<TChainFace> *faces : { &die.First, &die.Later })
        for (const TChainFace &face : *faces)
            if (!IsZero(face.Ways.data(), width))
                ranks.emplace(face.Rank, face.Adds);

    TCounts plus;
    TCounts minus;
    const auto add = [&](TCounts &to, const TByCount &table, std::int64_t adds) {
        for (std::uint32_t c = 0; c < cap; ++c) {
            const std::int64_t missing = std::int64_t(cap) - std::int64_t(c);
            Accumulate(to, table[c], keep ? adds * missing : -adds * missing);
        }
    };
    TMeasure measure;
    measure.CountSummed = keep;
    measure.Cap = cap;
    measure.Threshold = std::numeric_limits<std::int64_t>::max(); // A_0: none
    auto next = ranks.begin();
    for (;;) {
        const TByCount one = DieByCount(die, measure, width, progress);
        const TByCount table = !keep && cap > 1 && one.front().Length > 0
            ? PoolByPowersOfNone(one, n, width, progress)
            : PoolOf(one, n, width, progress);
        const bool first = next == ranks.begin();
        const bool last = next == ranks.end();
        // This table is T_i: at g_i for threshold i, at g_(i+1) for the
        // next, and at 0 for every value kept (or dropped).
        if (!first)
            add(keep ? minus : plus, table, std::prev(next)->second);
        if (!last)
            add(keep ? plus : minus, table, next->second);
        if (keep ? last : first)
            add(plus, table, 0);
        if (last)
            break;
        measure.Threshold = next->first;
        ++next;
    }

    // Where the negative part has ways, the positive part has as many or
    // more: they are ways of the same outcomes.
    minus = Trimmed(std::move(minus));
    for (std::size_t i = 0; i < minus.Length; ++i)
        SubtractFrom(plus.At(std::size_t(minus.Min - plus.Min) + i), minus.At(i), width);
    Report(progress, double(plus.Length + minus.Length) * double(width));
    return Trimmed(std::move(plus));
}

} // namespace

TCounts KeepHighestOfChains(
    const TChainDie &Die, std::uint32_t N, std::uint32_t Keep, TProgress *Progress)
{
    return Kept(Die, N, Keep, true, Progress);
}

TCounts DropLowestOfChains(
    const TChainDie &Die, std::uint32_t N, std::uint32_t Drop, TProgress *Progress)
{
    return Kept(Die, N, Drop, false, Progress);
}

TChainDie Reversed(TChainDie Die)
{
    for (std::vector<TChainFace> *faces : { &Die.First, &Die.Later })
        for (TChainFace &face : *faces)
            face.Rank = -face.Rank;
    return Die;
}

} // namespace OddsMath
