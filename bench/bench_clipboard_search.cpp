// One search of the clip list as the user types: 50,000 clips whose previews are mostly
// short (1 % of 100 KiB), folded once when the list loads; each keystroke folds the term
// and makes the filtered list of rows. Terms of 1 to 8 characters, found often, rarely
// and never, and one that makes the search read every long text to its end. Budget:
// 50 ms (median).

#include "clipboard/PVLClipSearch.h"

#include "PvlBenchClipPreviews.h"
#include "PvlBenchMain.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kClips = 50000;

const PVLClipSearch& list()
{
    static const PVLClipSearch search = [] {
        std::mt19937 random(7);
        PVLClipSearch s;
        s.reserve(kClips);
        for (int i = 0; i < kClips; ++i)
            s.append(pvlBenchClipPreview(random, i), i % 17 == 0);
        return s;
    }();
    return search;
}

// One keystroke: the term typed so far (its first range(0) characters) filters the list.
void BM_Keystroke(benchmark::State& state, const char* term)
{
    const PVLClipSearch& search = list();
    const QString typed = QString::fromUtf8(term).left(state.range(0));
    qsizetype found = 0;
    for (auto _ : state) {
        found = search.filter(typed, false).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["rows"] = double(found);
}

BENCHMARK_CAPTURE(BM_Keystroke, common, "the error")->DenseRange(1, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, accented, "CAFE DEJA")->DenseRange(1, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, never, "qzqzqzqz")->DenseRange(1, 8)->Unit(benchmark::kMillisecond);
// A term found nowhere whose every short sequence is in each long text: each of those
// is read to its end.
BENCHMARK_CAPTURE(BM_Keystroke, throughout, "and and and and and and and and")->Arg(31)->Unit(benchmark::kMillisecond);

} // namespace

PVL_QT_BENCHMARK_MAIN()
