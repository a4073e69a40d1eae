#pragma once

// Shared pieces of the benchmarks: the median of a set of timings, and
// timings of a piece of work taken in turns with a yardstick of fixed work,
// so that a change of load on the machine meets both alike and the ratio of
// each pair stays fair.

#include "RollEngine.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Bench {

using TClock = std::chrono::steady_clock;

// The middle value; of an even count, the mean of the middle two.
inline double Median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

inline double Milliseconds(TClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// Milliseconds that Work took, each run followed by the yardstick.
struct TInterleaved
{
    std::vector<double> Work;
    std::vector<double> Yardstick;
    std::vector<double> Ratios; // Work / Yardstick, run by run

    double Min() const { return *std::min_element(Work.begin(), Work.end()); }
    double Max() const { return *std::max_element(Work.begin(), Work.end()); }
};

// Runs Work and then Yardstick, Runs times; both are timed here.
template<typename TWork, typename TYardstick>
TInterleaved Interleave(int Runs, TWork &&Work, TYardstick &&Yardstick)
{
    TInterleaved figures;
    for (int run = 0; run < Runs; ++run) {
        TClock::time_point start = TClock::now();
        Work();
        figures.Work.push_back(Milliseconds(start));
        start = TClock::now();
        Yardstick();
        figures.Yardstick.push_back(Milliseconds(start));
        figures.Ratios.push_back(figures.Work.back() / figures.Yardstick.back());
    }
    return figures;
}

// The fixed work the odds are measured against: 1,000 rolls of 30 d100,
// leaving out the highest and the lowest, through the engine.
inline void RollYardstick()
{
    static volatile std::uint32_t sink = 0;
    const TRollRequest request { 100, 30, 0, imHighestLowest };
    for (int i = 0; i < 1000; ++i)
        sink = sink + MakeRoll(request).Total;
}

} // namespace Bench
