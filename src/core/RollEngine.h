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

// What the rules make of a roll's values: the first die of the smallest
// value, the first of the largest, the dice left out and the total.
struct TRollScore
{
    std::size_t LowestIndex = 0;
    std::size_t HighestIndex = 0;
    // The dice left out in draw order, the first before the second; the
    // roll's count stands for none.
    std::size_t FirstLeftOut = 0;
    std::size_t SecondLeftOut = 0;
    std::uint32_t Total = 0; // kept values plus the adjustment, wrapping
};

// The one scoring rule, for the engine and for every reader of stored
// values: the lowest die is left out for imLowest and imHighestLowest, the
// highest for imHighest and imHighestLowest unless it is the die already
// left out (all dice equal); any other mode leaves nothing out. On a tie the
// first die keeps the mark. For values of one byte and of four (with a
// shortcut for the bytes: a save scores a million rolls this way).
TRollScore ScoreValues(
    TIgnoreMode Mode, std::uint32_t TotalAdjust, const std::uint8_t *Values, std::size_t Count);
TRollScore ScoreValues(
    TIgnoreMode Mode, std::uint32_t TotalAdjust, const std::uint32_t *Values, std::size_t Count);

// One die: exactly one draw from the random source.
std::uint32_t RollDie(std::uint32_t Sides);

// Marks and total for values already drawn; draws nothing.
TRollResult ScoreRoll(const TRollRequest &Request, std::vector<std::uint32_t> Values);
// The same for the values already in Result.Values, reusing Result's
// storage: for scoring many stored rolls one after another.
void ScoreRollValues(const TRollRequest &Request, TRollResult &Result);

// DiceCount draws, die 0 first, then ScoreRoll.
TRollResult MakeRoll(const TRollRequest &Request);
