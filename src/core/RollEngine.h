#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Which die a roll leaves out. The number is the position of the entry in
// the main window's ignoring selector; any other number (the selector
// reports -1 when nothing is selected) leaves nothing out.
enum TIgnoreMode : std::int32_t {
    imNone = 0,
    imLowest = 1,
    imHighest = 2,
    imHighestLowest = 3,
};

struct TRollRequest
{
    std::uint32_t DiceSides = 6;
    std::uint32_t DiceCount = 1;
    std::uint32_t TotalAdjust = 0;
    TIgnoreMode IgnoreMode = imNone;
};

struct TRollResult
{
    std::vector<std::uint32_t> Values; // in draw order, each 1 .. DiceSides
    std::vector<bool> LeftOut; // true for a die that does not count
    std::size_t LowestIndex = 0; // first die holding the smallest value
    std::size_t HighestIndex = 0; // first die holding the largest value
    std::uint32_t Total = 0; // kept values plus TotalAdjust
};

// One die: exactly one draw from the random source.
std::uint32_t RollDie(std::uint32_t Sides);

// Marks and total for values already drawn; draws nothing.
TRollResult ScoreRoll(const TRollRequest &Request, std::vector<std::uint32_t> Values);
// The same for the values already in Result.Values, reusing Result's
// storage: for scoring many stored rolls one after another.
void ScoreRollValues(const TRollRequest &Request, TRollResult &Result);

// DiceCount draws, die 0 first, then ScoreRoll.
TRollResult MakeRoll(const TRollRequest &Request);
