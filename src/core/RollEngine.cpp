#include "RollEngine.h"

#include "RandomSource.h"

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

void ScoreRollValues(const TRollRequest &Request, TRollResult &Result)
{
    const std::size_t count = Result.Values.size();
    const std::uint32_t *values = Result.Values.data();
    std::size_t lowest = 0;
    std::size_t highest = 0;

    // Strict comparisons: on a tie the first die keeps the mark.
    for (std::size_t i = 0; i < count; ++i) {
        if (values[i] < values[lowest])
            lowest = i;
        if (values[i] > values[highest])
            highest = i;
    }
    Result.LowestIndex = lowest;
    Result.HighestIndex = highest;

    const bool dropLowest = Request.IgnoreMode == imLowest || Request.IgnoreMode == imHighestLowest;
    const bool dropHighest
        = Request.IgnoreMode == imHighest || Request.IgnoreMode == imHighestLowest;

    // Every die counts but the one or two marked; the sum wraps as the
    // unsigned total does, so taking the marked ones back off gives the same.
    Result.LeftOut.assign(count, false);
    std::uint32_t total = Request.TotalAdjust;
    for (std::size_t i = 0; i < count; ++i)
        total += values[i];
    Result.Total = total;
    if (count == 0)
        return;
    if (dropLowest) {
        Result.LeftOut[Result.LowestIndex] = true;
        Result.Total -= Result.Values[Result.LowestIndex];
    }
    if (dropHighest && !Result.LeftOut[Result.HighestIndex]) {
        Result.LeftOut[Result.HighestIndex] = true;
        Result.Total -= Result.Values[Result.HighestIndex];
    }
}

TRollResult MakeRoll(const TRollRequest &Request)
{
    std::vector<std::uint32_t> values;
    values.reserve(Request.DiceCount);
    for (std::uint32_t i = 0; i < Request.DiceCount; ++i)
        values.push_back(RollDie(Request.DiceSides));
    return ScoreRoll(Request, std::move(values));
}
