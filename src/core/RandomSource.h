#pragma once

#include <cstdint>

// The one random generator of the process: a 32-bit linear congruential
// generator, seeded once at start-up and stepped once for every die drawn.
// Rolls in every results window take consecutive stretches of its sequence.

extern std::uint32_t RandomState;

constexpr std::uint32_t RandomMultiplier = 134775813u; // 0x08088405; increment 1

// What the seeding depends on, so that it can be checked with given values.
struct TSeedInputs
{
    std::uint32_t Hour = 0; // UTC time of day
    std::uint32_t Minute = 0;
    std::uint32_t Second = 0;
    std::uint32_t Millisecond = 0;
    std::uint32_t ProcessId = 0;
    std::uint32_t MillisecondsSinceBoot = 0; // wraps after 2^32 ms, like a tick count
};

// Milliseconds since midnight; at most 86,399,999, so it fits in 27 bits.
std::uint32_t ClockSeed(const TSeedInputs &inputs);

// The current UTC time of day, getpid() and CLOCK_BOOTTIME cut to 32 bits.
TSeedInputs ReadSeedInputs();

// Where the seeding without arguments takes its inputs: ReadSeedInputs,
// unless a test puts inputs of its choosing in its place.
extern TSeedInputs (*SeedInputsReader)();

void SeedFromClock();
void SeedFromClock(const TSeedInputs &inputs);

// Clock, then OR the process id, then XOR the time since boot: the order
// matters because the XOR can clear bits that the process id set.
void SeedRandomSource();
void SeedRandomSource(const TSeedInputs &inputs);

// Steps the state, then takes the high 32 bits of n * state: a value in
// 0 .. n-1, and 0 when n is 0 (the state is stepped all the same).
std::uint32_t RandomBelow(std::uint32_t n);
