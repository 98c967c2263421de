#include "platform/core/Clock.h"

#include <QCoreApplication>

#include "PvlBenchMain.h"

#include <benchmark/benchmark.h>

// The time of day as the program reads it: log lines, usage records and the recognisers'
// time stamps all ask the installed clock, which is the real one outside tests.
static void BM_RealClockNow(benchmark::State& state)
{
    pvl::setClock(nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(pvl::clock().now());
}
BENCHMARK(BM_RealClockNow);

// Scheduling closures on the real clock for the next turn of the main loop and running
// them there: what the program's deferred work costs (each closure gets a timer).
static void BM_RealClockScheduleAndRun(benchmark::State& state)
{
    pvl::setClock(nullptr);
    int runs = 0;
    for (auto _ : state) {
        const int target = runs + 64;
        for (int i = 0; i < 64; ++i)
            pvl::clock().callAfter(0, [&] { ++runs; });
        while (runs < target)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_RealClockScheduleAndRun)->Unit(benchmark::kMicrosecond);

// Scheduling and running delayed closures on the virtual clock that tests install: the
// cost of the debouncing that input paths use, as tests see it.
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

PVL_QT_BENCHMARK_MAIN()
