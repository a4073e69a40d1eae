// Draws per second of the random source and rolls per second of the
// largest roll the program can ask for.
#include "RandomSource.h"
#include "RollEngine.h"

#include <benchmark/benchmark.h>

static void BM_RandomBelow(benchmark::State &state)
{
    RandomState = 45907189u;
    for (auto _ : state)
        benchmark::DoNotOptimize(RandomBelow(100));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("draws");
}
BENCHMARK(BM_RandomBelow);

static void BM_MakeRoll_30d100_HighestLowest(benchmark::State &state)
{
    RandomState = 45907189u;
    const TRollRequest request { 100, 30, 0, imHighestLowest };
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeRoll(request));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("rolls");
}
BENCHMARK(BM_MakeRoll_30d100_HighestLowest);

BENCHMARK_MAIN();
