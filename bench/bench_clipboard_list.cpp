// The clipboard window's clip list over a history of 50,000 clips whose previews are
// mostly short (1 % of 100 KiB), as sqlite3 or a long use leaves it:
// - RecordCopy: one recorded copy (1 KiB of text and its HTML) while the list is open
//   and fully read: the store's insertion and the list's new row, all on the main
//   thread. Budget: 5 ms (median).
// - FirstOpen: the list made for the window's first opening, until its first rows can
//   be drawn (the rest is read by its thread and not waited for). Budget: 200 ms.
// - Search: one keystroke of the search on the fully read list: the term folded, the
//   rows filtered and the list reset. Budget: 50 ms (median).

#include "clipboard/PVLClipListModel.h"
#include "clipboard/PVLClipboardCoreData.h"
#include "platform/core/NotificationCenter.h"
#include "platform/sim/SimPasteboard.h"
#include "platform/store/SqliteDatabase.h"

#include "PvlBenchClipPreviews.h"
#include "PvlBenchDesktop.h"
#include "PvlBenchMain.h"

#include <QDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kClips = 50000;

pvl::PasteboardItems copiedText(int n)
{
    const QByteArray text = QByteArray::number(n) + ' ' + QByteArray(1024, 'x');
    return {pvl::PasteboardItem{{pvl::Pasteboard::kPlainText, text},
                                {pvl::Pasteboard::kHTML, "<html><body><p>" + text + "</p></body></html>"}}};
}

struct History : PvlBenchEnvironment
{
    std::unique_ptr<PVLClipboardCoreData> store;
    pvl::SimPasteboard pasteboard;

    History()
    {
        // The file with its tables, then 50,000 clips written in one transaction.
        const QString folder = home.path() + "/history";
        QDir().mkpath(folder);
        store = std::make_unique<PVLClipboardCoreData>(nullptr, folder);
        clock.advance(0);
        const QString path = store->storePath();
        store.reset();
        pvl::SqliteDatabase db;
        QString error;
        if (!db.open(path, &error) || !db.exec("BEGIN", &error))
            qFatal("%s", qPrintable(error));
        auto insert = db.prepare("INSERT INTO PVLClip (uuid, date, copiedFrom, favorite, modified, previewText)"
                                 " VALUES (?, ?, 'org.example.editor', ?, 0, ?)",
                                 &error);
        std::mt19937 random(7);
        for (int i = 0; i < kClips; ++i) {
            insert->reset();
            insert->bindText(1, QStringLiteral("UUID-%1").arg(i));
            insert->bindDouble(2, clock.now() - kClips + i);
            insert->bindInt(3, i % 50 == 0);
            insert->bindText(4, pvlBenchClipPreview(random, i));
            insert->step();
        }
        insert.reset();
        if (!db.exec("COMMIT", &error))
            qFatal("%s", qPrintable(error));
        store = std::make_unique<PVLClipboardCoreData>(nullptr, folder);
        clock.advance(0);
        if (!store->isStoreLoaded())
            qFatal("the history's file did not open");
    }

    static void readAll(PVLClipListModel& list)
    {
        while (!list.isComplete())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
};

History& history()
{
    static History h;
    return h;
}

void BM_RecordCopy(benchmark::State& state)
{
    History& h = history();
    PVLClipListModel list(*h.store);
    History::readAll(list);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        h.pasteboard.writeObjects(copiedText(++n));
        state.ResumeTiming();
        const pvl::PasteboardItems saved = h.pasteboard.save();
        h.store->addClippingWithDate(h.clock.currentDateTime(), saved, false, QStringLiteral("org.example.editor"),
                                     false);
    }
    if (list.rowCount() < kClips + n)
        state.SkipWithError("the list did not take the new clips");
    state.counters["rows"] = list.rowCount();
}
BENCHMARK(BM_RecordCopy)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FirstOpen(benchmark::State& state)
{
    History& h = history();
    for (auto _ : state) {
        auto list = std::make_unique<PVLClipListModel>(*h.store);
        // What the window draws of its first rows.
        for (int row = 0; row < 12; ++row) {
            benchmark::DoNotOptimize(list->data(list->index(row), Qt::DisplayRole));
            benchmark::DoNotOptimize(list->data(list->index(row), PVLClipListModel::DateTextRole));
        }
        state.PauseTiming();
        if (list->rowCount() == 0)
            state.SkipWithError("no rows");
        list.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstOpen)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Search(benchmark::State& state, const char* term)
{
    History& h = history();
    static PVLClipListModel* list = [&] {
        auto* l = new PVLClipListModel(*h.store);
        History::readAll(*l);
        return l;
    }();
    const QString typed = QString::fromUtf8(term).left(state.range(0));
    for (auto _ : state) {
        list->setFilter(typed, false);
        state.PauseTiming();
        list->setFilter(QString(), false);
        state.ResumeTiming();
    }
    list->setFilter(typed, false);
    state.counters["rows"] = list->rowCount();
}
BENCHMARK_CAPTURE(BM_Search, common, "the error")->DenseRange(1, 8, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, accented, "CAFE DEJA")->DenseRange(1, 8, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, never, "qzqzqzqz")->DenseRange(1, 8, 3)->Unit(benchmark::kMillisecond);

} // namespace

PVL_QT_BENCHMARK_MAIN()
