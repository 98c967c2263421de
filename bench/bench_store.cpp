#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "model/Preset.h"
#include "model/Trait.h"

#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>

// The configuration store at the size of a heavy user: 10,000 trigger rows over 50 apps
// (and the global pseudo-app) and 3 presets, their trigger types spread over 250 of the
// vocabulary's types. Measured: opening the store (reading the whole graph) and the
// store's own part of saving one changed row (the program's whole save, with the work
// after it, is in bench_save; the dispatcher's lookup is in bench_dispatch).

namespace {

constexpr int kRows = 10000;
constexpr int kApps = 50;
constexpr int kTypes = 250; // distinct trigger types of the usual store

QString bundleOf(int app)
{
    return QStringLiteral("com.example.app%1").arg(app);
}

struct Fixture
{
    QTemporaryDir dir;
    QString path;

    explicit Fixture(int types)
    {
        path = dir.path() + "/pvl_data_store.bench";
        QString error;
        auto store = pvl::PersistentStore::open(path, PivolanDataModel::model(), &error);
        if (!store) {
            std::fprintf(stderr, "cannot create the store: %s\n", qPrintable(error));
            std::abort();
        }
        pvl::ObjectContext c(PivolanDataModel::model(), store.get());
        QList<Preset*> presets;
        for (int p = 0; p < 3; ++p) {
            auto* preset = c.insert<Preset>();
            preset->setName(QStringLiteral("Preset %1").arg(p));
            preset->setActivated(2 - p); // master, enabled, switched off
            preset->setOrder(p);
            presets << preset;
        }
        QList<APP*> apps;
        for (int a = 0; a <= kApps; ++a) {
            auto* app = c.insert<APP>();
            app->setBundleIdentifier(a == kApps ? QStringLiteral("PV.G") : bundleOf(a));
            app->setName(a == kApps ? QStringLiteral("Global") : QStringLiteral("App %1").arg(a));
            app->setCustomValue("0");
            for (Preset* p : presets)
                p->addPresetAppsObject(app);
            apps << app;
        }
        // Rows drawn from a fixed-seed generator, so that the columns do not line up
        // with each other and every run builds the same store.
        std::mt19937 random(20240601);
        auto pick = [&random](int n) { return int(random() % unsigned(n)); };
        const int classes[] = {1, 5, 4, 2, 9, 11, 12, 0, 5, 1};
        QList<Gesture*> rows;
        for (int n = 0; n < kRows; ++n) {
            auto* g = c.insert<Gesture>();
            g->setGestureType(100 + pick(types));
            g->setIsTouchpad(classes[pick(10)]);
            g->setAction(pick(250));
            const int modifiers = pick(10);
            if (modifiers < 7)
                g->setModifierKeys(modifiers < 4 ? std::optional<qint64>() : std::optional<qint64>(0));
            else
                g->setModifierKeys(modifiers < 9 ? 0x100000 : 0x80000);
            g->setModifierMode(pick(20) == 0 ? 3 : 0);
            g->setEnabledNew(pick(12) != 0);
            g->setTriggerOnDown(pick(2));
            g->setOrder(n);
            g->setShortcut(QStringLiteral("55,%1").arg(pick(120)));
            g->setLaunchPath(QStringLiteral("/Applications/Tool %1.app").arg(pick(300)));
            g->setNotes(QStringLiteral("notes of row %1").arg(n));
            g->setRepeatRate(0.0);
            g->setBelongsToPreset(presets[pick(3)]);
            g->addGesturesObject(apps[pick(kApps + 1)]);
            if (!rows.isEmpty() && pick(5) == 0) // an action row of an earlier trigger
                g->setParent(rows[pick(int(rows.size()))]);
            if (pick(10) == 0) {
                auto* trait = c.insert<Trait>();
                trait->setNamed_trigger("none");
                g->setTrait(trait);
            }
            rows << g;
        }
        if (!c.save(&error)) {
            std::fprintf(stderr, "cannot save the store: %s\n", qPrintable(error));
            std::abort();
        }
    }
};

Fixture& fixture(int types = kTypes)
{
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[types];
    if (!f)
        f = std::make_unique<Fixture>(types);
    return *f;
}

struct OpenStore
{
    std::unique_ptr<pvl::PersistentStore> store;
    std::unique_ptr<pvl::ObjectContext> context;

    explicit OpenStore(int types = kTypes)
    {
        store = pvl::PersistentStore::open(fixture(types).path, PivolanDataModel::model());
        context = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), store.get());
    }
};

void BM_StoreOpen(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        OpenStore s;
        benchmark::DoNotOptimize(s.context.get());
    }
}
BENCHMARK(BM_StoreOpen)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The store's part of a save: one changed row written in one transaction.
void BM_StoreSaveOneChangedRow(benchmark::State& state)
{
    OpenStore s;
    const QList<Gesture*> rows = s.context->fetch<Gesture>(Gesture::fetchRequest());
    qint64 n = 0;
    for (auto _ : state) {
        Gesture* g = rows[int(n % rows.size())];
        g->setNotes(QStringLiteral("edited %1").arg(n++));
        if (!s.context->save())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_StoreSaveOneChangedRow)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
