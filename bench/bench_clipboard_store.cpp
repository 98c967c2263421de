// Recording one copy in the clipboard history: from the items saved off the pasteboard
// (1 KiB of text and its HTML) to the committed rows in the history's file and the
// "PVLClipboardUpdated" notification, with 50,000 clips already stored. Budget: 1 ms
// (median).

#include "clipboard/PVLClipboardCoreData.h"
#include "platform/core/NotificationCenter.h"
#include "platform/sim/SimPasteboard.h"

#include "PvlBenchDesktop.h"
#include "PvlBenchMain.h"

#include <benchmark/benchmark.h>

namespace {

// Fills a history through the store's own interface, then times adding to it and listing from it.
// A copy travels from copiedText() to the simulated pasteboard, is saved off it as items and goes
// into the store, whose notification raises a counter. Both benchmarks share one History, built on
// first use, so the clips recorded by one remain for whatever runs later.
constexpr int kStoredClips = 50000;

pvl::PasteboardItems copiedText(int n)
{
    // The leading number makes the texts differ: copiedText(12) gives 1,027 bytes of plain text
    // and 1,060 of HTML.
    const QByteArray text = QByteArray::number(n) + ' ' + QByteArray(1024, 'x');
    return {pvl::PasteboardItem{{pvl::Pasteboard::kPlainText, text},
                                {pvl::Pasteboard::kHTML, "<html><body><p>" + text + "</p></body></html>"}}};
}

struct History : PvlBenchEnvironment
{
    std::unique_ptr<PVLClipboardCoreData> store;
    pvl::SimPasteboard pasteboard;
    int updates = 0;
    // Declared after the counter its callback raises, so it is destroyed first.
    pvl::ScopedObserver observer;

    History()
    {
        store = std::make_unique<PVLClipboardCoreData>();
        // Moves no time, but lets the virtual clock run work that is already due; only then is the
        // store asked whether it has loaded.
        clock.advance(0);
        if (!store->isStoreLoaded())
            qFatal("the history's file did not open");
        for (int i = 0; i < kStoredClips; ++i) {
            // Clips lie one second apart, oldest first: the first is dated 50,000 seconds before
            // now and the last one second before.
            const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64((clock.now() - kStoredClips + i) * 1000));
            store->addClippingWithDate(date, copiedText(i), i % 50 == 0, QStringLiteral("org.example.editor"), false);
        }
        // Observing starts after the filling, so the 50,000 initial clips do not raise the counter
        // and only later updates do.
        auto& center = pvl::NotificationCenter::defaultCenter();
        observer = pvl::ScopedObserver(center,
                                       center.addObserver(PVLClipboardCoreData::kUpdatedNotification, nullptr,
                                                          [this](const pvl::Notification&) { ++updates; }));
    }
};

History& history()
{
    static History h;
    return h;
}

void BM_RecordClip(benchmark::State& state)
{
    History& h = history();
    int n = 0;
    for (auto _ : state) {
        // Writing to the pasteboard is the copying application's part and stays untimed; saving
        // the items off it is timed.
        state.PauseTiming();
        h.pasteboard.writeObjects(copiedText(++n));
        state.ResumeTiming();
        const pvl::PasteboardItems saved = h.pasteboard.save();
        benchmark::DoNotOptimize(h.store->addClippingWithDate(h.clock.currentDateTime(), saved, false,
                                                              QStringLiteral("org.example.editor"), false));
    }
    if (h.updates == 0)
        state.SkipWithError("no update was posted");
}
BENCHMARK(BM_RecordClip)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The widget's two lists on the same history.
void BM_ListClips(benchmark::State& state)
{
    History& h = history();
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.store->lastClippings(10));
        // One stored clip in 50 was added as a favourite, which makes 1,000 of them; the clips
        // from BM_RecordClip add none.
        benchmark::DoNotOptimize(h.store->favoriteClippings(10));
    }
}
BENCHMARK(BM_ListClips)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

PVL_QT_BENCHMARK_MAIN()
