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
    const std::size_t count = result.Values.size();

    // Strict comparisons: on a tie the first die keeps the mark.
    for (std::size_t i = 0; i < count; ++i) {
        if (result.Values[i] < result.Values[result.LowestIndex])
            result.LowestIndex = i;
        if (result.Values[i] > result.Values[result.HighestIndex])
            result.HighestIndex = i;
    }

    const bool dropLowest = Request.IgnoreMode == imLowest || Request.IgnoreMode == imHighestLowest;
    const bool dropHighest
        = Request.IgnoreMode == imHighest || Request.IgnoreMode == imHighestLowest;

    result.LeftOut.assign(count, false);
    result.Total = Request.TotalAdjust;
    for (std::size_t i = 0; i < count; ++i) {
        result.LeftOut[i]
            = (i == result.LowestIndex && dropLowest) || (i == result.HighestIndex && dropHighest);
        if (!result.LeftOut[i])
            result.Total += result.Values[i];
    }
    return result;
}

TRollResult MakeRoll(const TRollRequest &Request)
{
    std::vector<std::uint32_t> values;
    values.reserve(Request.DiceCount);
    for (std::uint32_t i = 0; i < Request.DiceCount; ++i)
        values.push_back(RollDie(Request.DiceSides));
    return ScoreRoll(Request, std::move(values));
}
