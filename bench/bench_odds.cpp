// Figures for the exact odds, not a test: the time to work out the odds of
// the program's largest roll, 30 d100, under every ignoring mode, against a
// yardstick of fixed work (1,000 rolls of 30 d100 through the engine), runs
// interleaved, with the median of the pairwise ratios.
#include "RandomSource.h"
#include "RollEngine.h"
#include "RollOdds.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Milliseconds(TClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

volatile std::uint32_t Sink = 0;

double Yardstick()
{
    const TClock::time_point start = TClock::now();
    const TRollRequest request { 100, 30, 0, imHighestLowest };
    for (int i = 0; i < 1000; ++i)
        Sink = Sink + MakeRoll(request).Total;
    return Milliseconds(start);
}

} // namespace

int main()
{
    const char *runsText = std::getenv("RUNS");
    const int runs = runsText ? std::max(1, std::atoi(runsText)) : 21;
    RandomState = 45907189u;

    const char *names[] = { "none", "lowest roll", "highest roll", "highest + lowest roll" };
    std::printf("exact odds of 30 d100 (%d runs each, interleaved with the yardstick)\n", runs);
    for (int mode = imNone; mode <= imHighestLowest; ++mode) {
        const TRollRequest request { 100, 30, 0, TIgnoreMode(mode) };
        std::vector<double> odds, yardstick, ratios;
        for (int run = 0; run < runs; ++run) {
            const TClock::time_point start = TClock::now();
            const TRollOdds result = ComputeRollOdds(request);
            odds.push_back(Milliseconds(start));
            Sink = Sink + std::uint32_t(result.Probabilities.size());
            yardstick.push_back(Yardstick());
            ratios.push_back(odds.back() / yardstick.back());
        }
        std::printf("  %-22s median %7.2f ms  (min %6.2f, max %6.2f)  yardstick %6.2f ms  "
                    "ratio %.2f\n",
            names[mode], Median(odds), *std::min_element(odds.begin(), odds.end()),
            *std::max_element(odds.begin(), odds.end()), Median(yardstick), Median(ratios));
    }
    std::printf("  goal: highest + lowest roll under 50 ms\n");
    return 0;
}
