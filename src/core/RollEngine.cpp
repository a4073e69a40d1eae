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
    Result.LowestIndex = 0;
    Result.HighestIndex = 0;

    // Strict comparisons: on a tie the first die keeps the mark.
    for (std::size_t i = 0; i < count; ++i) {
        if (Result.Values[i] < Result.Values[Result.LowestIndex])
            Result.LowestIndex = i;
        if (Result.Values[i] > Result.Values[Result.HighestIndex])
            Result.HighestIndex = i;
    }

    const bool dropLowest = Request.IgnoreMode == imLowest || Request.IgnoreMode == imHighestLowest;
    const bool dropHighest
        = Request.IgnoreMode == imHighest || Request.IgnoreMode == imHighestLowest;

    Result.LeftOut.assign(count, false);
    Result.Total = Request.TotalAdjust;
    for (std::size_t i = 0; i < count; ++i) {
        Result.LeftOut[i]
            = (i == Result.LowestIndex && dropLowest) || (i == Result.HighestIndex && dropHighest);
        if (!Result.LeftOut[i])
            Result.Total += Result.Values[i];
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
