/*
 * Keeps the single generator state, seeds it from time of day, process id and time since boot
 * through a swappable reader, and steps it once for each RandomBelow.
 */
#include "RandomSource.h"

#include <ctime>
#include <sys/time.h>
#include <unistd.h>

std::uint32_t RandomState = 0;

TSeedInputs (*SeedInputsReader)() = ReadSeedInputs;

std::uint32_t ClockSeed(const TSeedInputs &inputs)
{
    // 01:02:03.004 gives ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3723004.
    return ((inputs.Hour * 60u + inputs.Minute) * 60u + inputs.Second) * 1000u + inputs.Millisecond;
}

TSeedInputs ReadSeedInputs()
{
    TSeedInputs inputs;

    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // CLOCK_REALTIME counts from the epoch, so the seconds modulo 86400 are the UTC time of day.
    const std::uint64_t msOfDay = (static_cast<std::uint64_t>(now.tv_sec) % 86400u) * 1000u
        + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    inputs.Hour = static_cast<std::uint32_t>(msOfDay / 3600000u);
    inputs.Minute = static_cast<std::uint32_t>(msOfDay / 60000u % 60u);
    inputs.Second = static_cast<std::uint32_t>(msOfDay / 1000u % 60u);
    inputs.Millisecond = static_cast<std::uint32_t>(msOfDay % 1000u);

    inputs.ProcessId = static_cast<std::uint32_t>(getpid());

    // CLOCK_BOOTTIME keeps counting through suspend, as a tick count does.
    timespec boot {};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const std::uint64_t msSinceBoot = static_cast<std::uint64_t>(boot.tv_sec) * 1000u
        + static_cast<std::uint64_t>(boot.tv_nsec) / 1000000u;
    inputs.MillisecondsSinceBoot = static_cast<std::uint32_t>(msSinceBoot);

    return inputs;
}

void SeedFromClock()
{
    SeedFromClock(SeedInputsReader());
}

void SeedFromClock(const TSeedInputs &inputs)
{
    RandomState = ClockSeed(inputs);
}

void SeedRandomSource()
{
    SeedRandomSource(SeedInputsReader());
}

void SeedRandomSource(const TSeedInputs &inputs)
{
    SeedFromClock(inputs);
    RandomState |= inputs.ProcessId;
    RandomState ^= inputs.MillisecondsSinceBoot;
}

std::uint32_t RandomBelow(std::uint32_t n)
{
    // The arithmetic wraps modulo 2^32.
    RandomState = RandomState * RandomMultiplier + 1u;
    // Scales the state into 0 .. n-1: with n = 6 and a state of 2^31, the result is 3.
    return static_cast<std::uint32_t>(
        (static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(RandomState)) >> 32);
}
