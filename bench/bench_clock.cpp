#include "platform/core/Clock.h"

#include <benchmark/benchmark.h>

// Scheduling and running delayed closures on the virtual clock: the cost of the
// debouncing that input paths use.
static void BM_VirtualClockScheduleAndRun(benchmark::State& state)
{
    pvl::VirtualClock clock;
    int runs = 0;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i)
            clock.callAfter(i * 0.001, [&] { ++runs; });
        clock.advance(1);
    }
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_VirtualClockScheduleAndRun);

BENCHMARK_MAIN();
