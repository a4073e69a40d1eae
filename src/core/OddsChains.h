#pragma once

// Keeping and dropping among dice whose extra rolls stand as values of
// their own: a die that explodes into a die of its own adds a value to the
// pool with every extra roll, so how many values there are to keep from is
// itself left to chance. Counts as in OddsMath.h.

#include "OddsMath.h"

#include <cstdint>
#include <vector>

namespace OddsMath {

// One face a roll of a chain can show.
struct TChainFace
{
    std::int64_t Rank = 0; // orders the values for the keep or the drop
    std::int64_t Adds = 0; // what the value adds when it is kept
    bool RollsAgain = false; // an extra roll follows it
    std::vector<TLimb> Ways; // the ways it comes up, of the width
};

// A die that rolls First, then rolls Later again after every face that
// RollsAgain, up to Extra more rolls: the last stands whatever it shows.
// Every roll has the same ways in all, and values of one Rank add alike.
struct TChainDie
{
    std::vector<TChainFace> First;
    std::vector<TChainFace> Later;
    std::uint32_t Extra = 0;
};

// The sum of what the Keep highest-ranked values add, among every value N
// such dice show: all of them when they show Keep or fewer. Which of equal
// values is left out does not change a sum. Counted over D^(Extra + 1) ways
// a die, D the ways of one roll.
TCounts KeepHighestOfChains(
    const TChainDie &Die, std::uint32_t N, std::uint32_t Keep, TProgress *Progress = nullptr);

// The sum of what every value but the Drop lowest-ranked adds: nothing when
// the dice show Drop values or fewer.
TCounts DropLowestOfChains(
    const TChainDie &Die, std::uint32_t N, std::uint32_t Drop, TProgress *Progress = nullptr);

// Ranks turned around: the lowest kept or the highest dropped.
TChainDie Reversed(TChainDie Die);

} // namespace OddsMath
