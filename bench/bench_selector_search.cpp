// One keystroke in the selector popover's search field over the whole action tree (the
// predefined actions of a trackpad trigger, every category offered): the flat list of
// matching entries for queries of 1 to 12 characters that match many, few and no
// entries, number words included. Budget: 2 ms (median).

#include "actions/PVLPredefinedAction.h"
#include "preferences/forms/PVLSelectorSearch.h"

#include "PvlBenchMain.h"

#include <benchmark/benchmark.h>

namespace {

const QList<PVLSelectorItem>& actionTree()
{
    static const QList<PVLSelectorItem> tree = PVLPredefinedAction::configuredArray(0, 1, true, {});
    return tree;
}

const char* const kQueries[] = {"s", "wi", "maxi", "two finger", "open url", "send keyboard shortcut", "zzqx", "delay"};

void BM_SelectorSearchKeystroke(benchmark::State& state)
{
    const QString query = QString::fromLatin1(kQueries[state.range(0)]);
    const qsizetype found = PVLSelectorSearch::matchingEntries(actionTree(), query).size();
    for (auto _ : state) {
        QList<PVLSelectorItem> result = PVLSelectorSearch::matchingEntries(actionTree(), query);
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel(query.toStdString() + " -> " + std::to_string(found) + " entries");
}
BENCHMARK(BM_SelectorSearchKeystroke)->DenseRange(0, int(std::size(kQueries)) - 1)->Unit(benchmark::kMicrosecond);

} // namespace

PVL_QT_BENCHMARK_MAIN()
