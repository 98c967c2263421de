/*
 * Times three sync costs on a store in a temporary directory: saving one changed row with and
 * without sync, merging another computer's change set, and leeching. A shared fixture fills the
 * store with one preset, one app and the trigger rows, and creates the sync ensemble only when
 * leech() is called, so leech() must come before any merge. The ensemble reports through
 * completions, which run() turns into blocking calls by turning the event loop.
 */
#include "PvlBenchMain.h"

#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "model/Preset.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"
#include "presets/sync/ZODChangeSet.h"
#include "presets/sync/ZODFolderSyncEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>

// Sync through a folder over a store of 10,000 trigger rows: what a save costs while
// the store is leeched (the change set of the save is worked out and written), against
// the same save without sync; a merge of another computer's change set of one row; and
// leeching (the baseline of the whole store, once per computer).

namespace {

constexpr int kRows = 10000;

// Members are destroyed in reverse order of declaration: the context goes before the store whose
// pointer it was given, and the temporary directory is removed last.
struct Store
{
    QTemporaryDir dir;
    std::unique_ptr<pvl::PersistentStore> store;
    std::unique_ptr<pvl::ObjectContext> context;
    std::shared_ptr<ZODPersistentStoreEnsemble> ensemble;
    ZODFolderSyncEngine engine;
    QList<Gesture*> rows;

    QString path() const { return dir.path() + "/store/pvl_data_store.bench"; }
    QString shared() const { return dir.path() + "/shared"; }

    Store()
    {
        QDir().mkpath(dir.path() + "/store");
        QString error;
        store = pvl::PersistentStore::open(path(), PivolanDataModel::model(), &error);
        if (!store) {
            std::fprintf(stderr, "cannot create the store: %s\n", qPrintable(error));
            std::abort();
        }
        context = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), store.get());
        auto* preset = context->insert<Preset>();
        preset->setName("Default");
        preset->setActivated(2);
        auto* app = context->insert<APP>();
        app->setBundleIdentifier("PV.G");
        preset->addPresetAppsObject(app);
        // Types cycle through 100 to 349 and actions through 0 to 299, so the rows are not all
        // alike: row 300 has type 150 and action 0. Each row also carries 200 bytes of icon data.
        for (int n = 0; n < kRows; ++n) {
            auto* g = context->insert<Gesture>();
            g->setGestureType(100 + n % 250);
            g->setAction(n % 300);
            g->setDesc(QStringLiteral("Trigger %1").arg(n));
            g->setIcondata(QByteArray(200, char(n)));
            g->addGesturesObject(app);
            g->setBelongsToPreset(preset);
            rows << g;
        }
        // Saves the rows during setup, so that a timed save has a single changed row to deal with
        // and not the whole fill.
        context->save();
    }
    // Op must call its completion, at once or from a later event, because the wait has no time
    // limit. The completion refers to the local flag, so this method may not return before it has
    // been called. An error is printed and also ends the wait.
    void run(const std::function<void(ZODErrorCompletion)>& op)
    {
        bool done = false;
        op([&](const ZODSyncError& e) {
            if (e)
                std::fprintf(stderr, "sync failed: %s\n", qPrintable(e->localizedDescription));
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    void leech()
    {
        ensemble = engine.makeEnsemble("MainStore.v2", path(), context.get(), engine.makeFolderFileSystem(shared()));
        run([&](auto c) { ensemble->leechPersistentStore(c); });
    }
};

void BM_SaveOneRow(benchmark::State& state, bool leeched)
{
    Store s;
    if (leeched)
        s.leech();
    qint64 n = 0;
    for (auto _ : state) {
        // The value grows with n and lies above the fixture's 0 to 299, so each save has a real
        // change even after the rows wrap round: row 0 gets 1000 at first and 11000 at n = 10000.
        s.rows[int(n % kRows)]->setAction(1000 + n);
        ++n;
        s.context->save();
    }
}
BENCHMARK_CAPTURE(BM_SaveOneRow, without_sync, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SaveOneRow, leeched, true)->Unit(benchmark::kMicrosecond);

void BM_MergeOneRowFromAnotherComputer(benchmark::State& state)
{
    Store s;
    s.leech();
    const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The folder lies under the same shared directory and ensemble name that leech() uses, with
    // the made-up installation's identifier as its last part.
    const QString folder = s.shared() + "/MainStore.v2/" + other;
    QDir().mkpath(folder);
    qint64 sequence = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ZODChangeSet set;
        set.installation = other;
        set.sequence = sequence;
        set.time = 4102444800000 + sequence; // later than every local change
        Gesture* g = s.rows[int(sequence % kRows)];
        // The change names its row by unique identifier and carries just the action. Sequence
        // 10001 comes back to row 1 with the value 12001, so no merge repeats an earlier value.
        set.changes << ZODObjectChange{ZODObjectChange::Kind::Update, "Gesture", g->uniqueIdentifier(),
                                       QJsonObject{{"action", double(2000 + sequence)}}};
        ++sequence;
        QFile f(folder + "/" + set.fileName());
        f.open(QIODevice::WriteOnly);
        f.write(set.toJson());
        // Closing flushes the buffered bytes, so the merge finds the whole change set on disk.
        f.close();
        state.ResumeTiming();
        s.run([&](auto c) { s.ensemble->merge(c); });
    }
}
BENCHMARK(BM_MergeOneRowFromAnotherComputer)->Unit(benchmark::kMillisecond);

void BM_Leech(benchmark::State& state)
{
    for (auto _ : state) {
        // Each iteration needs a store that has not been leeched yet. Filling it and tearing it
        // down are kept off the clock.
        state.PauseTiming();
        auto s = std::make_unique<Store>();
        state.ResumeTiming();
        s->leech();
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}
// The fixed count stops the library from adding iterations to fill its minimum time, as each one
// would build another whole store off the clock.
BENCHMARK(BM_Leech)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

PVL_QT_BENCHMARK_MAIN()
