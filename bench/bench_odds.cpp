// Figures for the exact odds, not a test: the time to work out the odds of
// the program's largest roll, 30 d100, under every ignoring mode, against a
// yardstick of fixed work (1,000 rolls of 30 d100 through the engine), runs
// interleaved, with the median of the pairwise ratios.
#include "BenchSupport.h"
#include "RandomSource.h"
#include "RollEngine.h"
#include "RollOdds.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using Bench::Median;

int main()
{
    const char *runsText = std::getenv("RUNS");
    const int runs = runsText ? std::max(1, std::atoi(runsText)) : 21;
    RandomState = 45907189u;

    const char *names[] = { "none", "lowest roll", "highest roll", "highest + lowest roll" };
    std::printf("exact odds of 30 d100 (%d runs each, interleaved with the yardstick)\n", runs);
    for (int mode = imNone; mode <= imHighestLowest; ++mode) {
        const TRollRequest request { 100, 30, 0, TIgnoreMode(mode) };
        std::size_t totals = 0;
        const Bench::TInterleaved figures = Bench::Interleave(
            runs, [&] { totals += ComputeRollOdds(request).Probabilities.size(); },
            Bench::RollYardstick);
        std::printf("  %-22s median %7.2f ms  (min %6.2f, max %6.2f)  yardstick %6.2f ms  "
                    "ratio %.2f\n",
            names[mode], Median(figures.Work), figures.Min(), figures.Max(),
            Median(figures.Yardstick), Median(figures.Ratios));
    }
    std::printf("  goal: highest + lowest roll under 50 ms\n");
    return 0;
}
