#include "RollEngine.h"

#include "RandomSource.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::uint32_t RollDie(std::uint32_t Sides)
{
    return RandomBelow(Sides) + 1u;
}

TRollResult ScoreRoll(const TRollRequest &Request, std::vector<std::uint32_t> Values)
{
    TRollResult result;
    result.Values = std::move(Values);
    ScoreRollValues(Request, result);
    return result;
}

namespace {

// The first die of the smallest value and of the largest, and the sum of
// all, wrapping as the unsigned total does.
struct TExtremes
{
    std::size_t Lowest = 0;
    std::size_t Highest = 0;
    std::uint32_t Sum = 0;
};

template<typename TValue> TExtremes FindExtremes(const TValue *values, std::size_t count)
{
    TExtremes found;
    if (count == 0)
        return found;
    // The smallest and largest values first, then the first die of each: a
    // loop the compiler runs several values at a time, where looking for the
    // places directly would wait on each value in turn.
    TValue low = values[0];
    TValue high = values[0];
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += values[i];
        low = std::min(low, values[i]);
        high = std::max(high, values[i]);
    }
    // From the last die back, with no branch to guess wrong: the first of
    // each is found wherever it lies.
    for (std::size_t i = count; i-- > 0;) {
        found.Lowest = values[i] == low ? i : found.Lowest;
        found.Highest = values[i] == high ? i : found.Highest;
    }
    found.Sum = sum;
    return found;
}

#if defined(__SSE2__)
// Values of a byte, sixteen at a time. The last sixteen end at the last
// die and so may cover some already seen: the smallest and the largest do
// not mind, the sum leaves those out. Up to 32 dice the first of each value
// is found with no branch, whose way out would differ from roll to roll.
__m128i LoadBytes(const std::uint8_t *at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

// Each byte the smallest, or the largest, of all sixteen.
template<typename TPick> __m128i AcrossBytes(__m128i bytes, TPick pick)
{
    bytes = pick(bytes, _mm_shuffle_epi32(bytes, _MM_SHUFFLE(1, 0, 3, 2)));
    bytes = pick(bytes, _mm_shuffle_epi32(bytes, _MM_SHUFFLE(2, 3, 0, 1)));
    bytes = pick(bytes,
        _mm_shufflelo_epi16(
            _mm_shufflehi_epi16(bytes, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1)));
    return pick(bytes, _mm_or_si128(_mm_slli_epi16(bytes, 8), _mm_srli_epi16(bytes, 8)));
}

// The dice from At on, sixteen of them, that show Wanted: a bit each.
std::uint64_t Matches(const std::uint8_t *at, __m128i wanted)
{
    return std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(LoadBytes(at), wanted)));
}

// The first die showing the value in every byte of Wanted, which the roll
// holds.
std::size_t FirstByteOf(const std::uint8_t *values, std::size_t count, __m128i wanted)
{
    if (count <= 32) {
        // The last sixteen's bits moved to their dice; where they overlap
        // the first sixteen they agree.
        const std::uint64_t bits
            = Matches(values, wanted) | Matches(values + count - 16, wanted) << (count - 16);
        return std::size_t(__builtin_ctzll(bits));
    }
    for (std::size_t i = 0;; i += 16) {
        // Past an overlap no earlier die matches, so the first bit is the
        // first die.
        const std::size_t at = i + 16 <= count ? i : count - 16;
        const std::uint64_t bits = Matches(values + at, wanted);
        if (bits != 0)
            return at + std::size_t(__builtin_ctzll(bits));
    }
}

TExtremes FindByteExtremes(const std::uint8_t *values, std::size_t count)
{
    if (count < 16)
        return FindExtremes(values, count);
    // Sixteen zero bytes, then sixteen of all ones: from Skip on, a mask
    // that keeps the last 16 - Skip bytes.
    static const std::uint8_t tailMasks[32]
        = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
              0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff };
    const __m128i zero = _mm_setzero_si128();
    __m128i low = LoadBytes(values);
    __m128i high = low;
    __m128i sum = _mm_sad_epu8(low, zero);
    std::size_t i = 16;
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = LoadBytes(values + i);
        low = _mm_min_epu8(low, bytes);
        high = _mm_max_epu8(high, bytes);
        sum = _mm_add_epi64(sum, _mm_sad_epu8(bytes, zero));
    }
    if (i < count) {
        const __m128i bytes = LoadBytes(values + count - 16);
        low = _mm_min_epu8(low, bytes);
        high = _mm_max_epu8(high, bytes);
        const __m128i unseen = _mm_and_si128(bytes, LoadBytes(tailMasks + (count - i)));
        sum = _mm_add_epi64(sum, _mm_sad_epu8(unseen, zero));
    }
    TExtremes found;
    found.Sum = std::uint32_t(_mm_cvtsi128_si32(sum))
        + std::uint32_t(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sum, sum)));
    found.Lowest = FirstByteOf(
        values, count, AcrossBytes(low, [](__m128i a, __m128i b) { return _mm_min_epu8(a, b); }));
    found.Highest = FirstByteOf(
        values, count, AcrossBytes(high, [](__m128i a, __m128i b) { return _mm_max_epu8(a, b); }));
    return found;
}
#else
TExtremes FindByteExtremes(const std::uint8_t *values, std::size_t count)
{
    return FindExtremes(values, count);
}
#endif

template<typename TValue>
TRollScore ScoreFound(TIgnoreMode Mode, std::uint32_t TotalAdjust, const TValue *Values,
    std::size_t Count, const TExtremes &Found)
{
    TRollScore score;
    score.LowestIndex = Found.Lowest;
    score.HighestIndex = Found.Highest;
    score.FirstLeftOut = Count;
    score.SecondLeftOut = Count;
    // Every die counts but the one or two left out; the sum wraps as the
    // unsigned total does, so taking those back off gives the same.
    score.Total = TotalAdjust + Found.Sum;
    if (Count == 0)
        return score;
    const bool dropLowest = Mode == imLowest || Mode == imHighestLowest;
    const bool dropHighest = Mode == imHighest || Mode == imHighestLowest;
    std::size_t first = dropLowest ? Found.Lowest : Count;
    // All dice equal: the lowest die is the highest too, and one goes.
    std::size_t second
        = dropHighest && !(dropLowest && Found.Highest == Found.Lowest) ? Found.Highest : Count;
    if (first < Count)
        score.Total -= Values[first];
    if (second < Count)
        score.Total -= Values[second];
    if (second < first)
        std::swap(first, second);
    score.FirstLeftOut = first;
    score.SecondLeftOut = second;
    return score;
}

} // namespace

TRollScore ScoreValues(
    TIgnoreMode Mode, std::uint32_t TotalAdjust, const std::uint8_t *Values, std::size_t Count)
{
    return ScoreFound(Mode, TotalAdjust, Values, Count, FindByteExtremes(Values, Count));
}

TRollScore ScoreValues(
    TIgnoreMode Mode, std::uint32_t TotalAdjust, const std::uint32_t *Values, std::size_t Count)
{
    return ScoreFound(Mode, TotalAdjust, Values, Count, FindExtremes(Values, Count));
}

void ScoreRollValues(const TRollRequest &Request, TRollResult &Result)
{
    const std::size_t count = Result.Values.size();
    const TRollScore score
        = ScoreValues(Request.IgnoreMode, Request.TotalAdjust, Result.Values.data(), count);
    Result.LowestIndex = score.LowestIndex;
    Result.HighestIndex = score.HighestIndex;
    Result.Total = score.Total;
    Result.LeftOut.assign(count, false);
    for (const std::size_t leftOut : { score.FirstLeftOut, score.SecondLeftOut })
        if (leftOut < count)
            Result.LeftOut[leftOut] = true;
}

TRollResult MakeRoll(const TRollRequest &Request)
{
    std::vector<std::uint32_t> values;
    values.reserve(Request.DiceCount);
    for (std::uint32_t i = 0; i < Request.DiceCount; ++i)
        values.push_back(RollDie(Request.DiceSides));
    return ScoreRoll(Request, std::move(values));
}
