#include "model/PVLData.h"
#include "platform/core/UserDefaults.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// Naming trigger types and actions: the trigger lists name every row they show, so a
// list of 10,000 triggers costs 10,000 of these calls.

namespace {
// Keeps the user defaults of the benchmark in a folder of its own.
struct Environment
{
    Environment()
    {
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
        defaults = std::make_unique<pvl::UserDefaults>();
        pvl::UserDefaults::setStandard(defaults.get());
    }
    QTemporaryDir dir;
    std::unique_ptr<pvl::UserDefaults> defaults;
};

Environment& environment()
{
    static Environment env;
    return env;
}
} // namespace

// Types with a table entry (-3..668): the common case of the lists.
static void BM_TriggerNameFromTable(benchmark::State& state)
{
    environment();
    qint64 type = -3;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pvl::PVLData::getGestureNameForID(type, true));
        type = type >= 668 ? -3 : type + 1;
    }
}
BENCHMARK(BM_TriggerNameFromTable);

// Wheel, button and not-found types read the natural-scrolling switch each time.
static void BM_TriggerNameFallback(benchmark::State& state)
{
    environment();
    static const qint64 types[] = {996, 1003, 2001, 5000};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pvl::PVLData::getGestureNameForID(types[i], false));
        i = (i + 1) % 4;
    }
}
BENCHMARK(BM_TriggerNameFallback);

static void BM_ActionName(benchmark::State& state)
{
    environment();
    qint64 action = -1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pvl::PVLData::getActionNameForID(action));
        action = action >= 272 ? -1 : action + 1;
    }
}
BENCHMARK(BM_ActionName);

static void BM_TruncateSummary(benchmark::State& state)
{
    const QString text = QString("Paste this text into the focused field, please. ").repeated(4);
    for (auto _ : state)
        benchmark::DoNotOptimize(pvl::PVLData::truncateString(text, 40));
}
BENCHMARK(BM_TruncateSummary);

BENCHMARK_MAIN();
