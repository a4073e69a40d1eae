#pragma once

#include "RollEngine.h"

#include <cstdint>

// A request written the way the tables think of it: sides, count, adjustment
// and the ignoring selector's index, which may be one no entry has.
inline TRollRequest Request(
    std::uint32_t sides, std::uint32_t count, std::uint32_t adjust, int mode)
{
    TRollRequest request;
    request.DiceSides = sides;
    request.DiceCount = count;
    request.TotalAdjust = adjust;
    request.IgnoreMode = static_cast<TIgnoreMode>(mode);
    return request;
}
