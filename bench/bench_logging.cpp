#include "app/PVLLog.h"
#include "app/PVLLogger.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

// The caller's cost of one log call: recognisers and event taps log on their hot paths,
// so the call must only capture the message and queue it. Writing happens on the
// logging thread; each run ends by waiting for it, outside the timing.
namespace {

struct InstalledLogger
{
    QTemporaryDir dir;
    std::shared_ptr<PVLLogger> logger = std::make_shared<PVLLogger>(dir.path() + "/Logs");
    InstalledLogger() { PVLLogAddLogger(logger); }
    ~InstalledLogger() { PVLLogRemoveLogger(logger); }
};

} // namespace

static void BM_PVLLogPlainMessage(benchmark::State& state)
{
    InstalledLogger installed;
    for (auto _ : state)
        PVLLog("WAKE", "DIDWAKE");
    PVLLogFlush();
}
BENCHMARK(BM_PVLLogPlainMessage);

static void BM_PVLLogWithArguments(benchmark::State& state)
{
    InstalledLogger installed;
    int i = 0;
    for (auto _ : state)
        PVLLog("MOUSE", "button %1 at %2, %3", ++i, 120.5, QStringLiteral("screen 1"));
    PVLLogFlush();
}
BENCHMARK(BM_PVLLogWithArguments);

static void BM_PVLLogFromFourThreads(benchmark::State& state)
{
    static InstalledLogger* installed = nullptr;
    if (state.thread_index() == 0)
        installed = new InstalledLogger;
    for (auto _ : state)
        PVLLog("TRACKPAD", "frame");
    if (state.thread_index() == 0) {
        PVLLogFlush();
        delete installed;
    }
}
BENCHMARK(BM_PVLLogFromFourThreads)->Threads(4)->UseRealTime();

static void BM_PVLLogWithoutLogger(benchmark::State& state)
{
    for (auto _ : state)
        PVLLog("xw", "nobody listens");
}
BENCHMARK(BM_PVLLogWithoutLogger);

// The writer's side: format and write one line (to an unrolled file).
static void BM_PVLLoggerWriteLine(benchmark::State& state)
{
    QTemporaryDir dir;
    PVLLogger logger(dir.path() + "/Logs");
    PVLLogMessage m;
    m.timestamp = 1798761600.5;
    m.tag = QStringLiteral("WAKE");
    m.message = QStringLiteral("DIDWAKE after 12 seconds of sleep");
    for (auto _ : state)
        logger.logMessage(m);
    logger.flush();
}
BENCHMARK(BM_PVLLoggerWriteLine);

// Percentiles of single calls, in nanoseconds.
static void reportPercentiles(benchmark::State& state, std::vector<double>& nanoseconds)
{
    if (nanoseconds.empty())
        return;
    std::sort(nanoseconds.begin(), nanoseconds.end());
    auto at = [&](double q) {
        return nanoseconds[std::min(nanoseconds.size() - 1, size_t(q * double(nanoseconds.size())))];
    };
    state.counters["p50_ns"] = at(0.50);
    state.counters["p90_ns"] = at(0.90);
    state.counters["p99_ns"] = at(0.99);
}

// A single call while the logging thread sleeps: the usual case outside log bursts, as
// when a recogniser or the dispatcher logs one line on its hot path. Each call is timed
// alone; between two calls the line is written and the writer has gone back to sleep.
// The counters give the percentiles of the single calls of one repetition.
static void sporadicCalls(benchmark::State& state, const std::function<void(int)>& call)
{
    InstalledLogger installed;
    std::vector<double> nanoseconds;
    nanoseconds.reserve(size_t(state.max_iterations));
    int i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        call(++i);
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        nanoseconds.push_back(seconds * 1e9);
        PVLLogFlush();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    reportPercentiles(state, nanoseconds);
}

static void BM_PVLLogSporadic(benchmark::State& state)
{
    sporadicCalls(state, [](int) { PVLLog("WAKE", "DIDWAKE"); });
}
BENCHMARK(BM_PVLLogSporadic)
    ->Iterations(4000)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same with arguments to format.
static void BM_PVLLogSporadicWithArguments(benchmark::State& state)
{
    sporadicCalls(state, [](int i) { PVLLog("MOUSE", "button %1 at %2, %3", i, 120.5, QStringLiteral("screen 1")); });
}
BENCHMARK(BM_PVLLogSporadicWithArguments)
    ->Iterations(4000)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// What timing one call alone adds to the figure above (two clock reads).
static void BM_TimingOverhead(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_TimingOverhead)->UseManualTime()->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
