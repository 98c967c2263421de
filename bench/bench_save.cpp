// A configuration edit as the program saves it: the application delegate's save
// operation writes the one changed trigger row to the store file, brings the trigger
// usage caches in line and lets the context tracker recompute its per-app flags. The
// store holds 10,000 or 100,000 triggers over 50 apps and the global pseudo-app, 250
// trigger types and 3 presets.

#include "app/PivolanAppDelegate.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/Preset.h"

#include "PvlBenchDesktop.h"
#include "PvlBenchMain.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

struct Installation : PvlBenchEnvironment
{
    std::unique_ptr<PivolanAppDelegate> delegate;
    PVLShortcutter dispatcher;
    PvlQuietHost host;
    std::unique_ptr<PVLSwitchObserver> tracker;
    QList<Gesture*> rows;

    explicit Installation(int triggers)
    {
        delegate = std::make_unique<PivolanAppDelegate>();
        pvl::ObjectContext& store = *delegate->managedObjectContext();

        Preset* presets[3];
        for (int p = 0; p < 3; ++p) {
            presets[p] = store.insert<Preset>();
            presets[p]->setActivated(2 - p); // master, enabled in addition, switched off
        }
        QList<APP*> apps;
        for (int a = 0; a <= 50; ++a) {
            APP* app = store.insert<APP>();
            app->setBundleIdentifier(a == 50 ? QStringLiteral("PV.G") : QStringLiteral("org.example.app%1").arg(a));
            app->setName(QStringLiteral("App %1").arg(a));
            apps.append(app);
        }
        std::mt19937 random(54);
        for (int i = 0; i < triggers; ++i) {
            Gesture* g = store.insert<Gesture>();
            g->setGestureType(100 + int(random() % 250));
            g->setIsTouchpad(int(random() % 10));
            g->setAction(1 + int(random() % 200));
            g->setOrder(i);
            g->addGesturesObject(apps[int(random() % unsigned(apps.size()))]);
            g->setBelongsToPreset(presets[random() % 3]);
            rows.append(g);
        }
        tracker = pvlBenchTracker(*delegate, dispatcher, host, store);
        pvl::RunningApplication front;
        front.bundleIdentifier = QStringLiteral("org.example.app3");
        front.name = QStringLiteral("App 3");
        front.pid = 100;
        desktop.launchApplication(front);
        desktop.activateApplication(front.pid);
        // The first save writes the whole configuration and computes the caches whole,
        // as at start; the opening's own delayed save runs too.
        delegate->saveAction();
        clock.advance(1);
    }
    ~Installation()
    {
        tracker.reset();
        delegate.reset();
    }
};

// One installation at a time: the delegate is the process's one. main() takes the last
// one down before the process exits: its tracker and delegate leave the notification
// centres they joined, and those are statics that static destruction would end first.
std::unique_ptr<Installation> g_installation;
int g_installationSize = 0;

Installation& installation(int triggers)
{
    if (!g_installation || g_installationSize != triggers) {
        g_installation.reset();
        g_installation = std::make_unique<Installation>(triggers);
        g_installationSize = triggers;
    }
    return *g_installation;
}

// One trigger's action changed in an editor, then saved as every edit is saved.
void BM_SaveActionOneEditedTrigger(benchmark::State& state)
{
    Installation& install = installation(int(state.range(0)));
    std::mt19937 random(7);
    qint64 edits = 0;
    for (auto _ : state) {
        Gesture* g = install.rows[int(random() % unsigned(install.rows.size()))];
        g->setAction(1 + (g->action() + 1) % 200);
        install.delegate->saveAction();
        ++edits;
    }
    if (install.delegate->managedObjectContext()->hasChanges())
        state.SkipWithError("the edit was not saved");
    state.counters["edits"] = double(edits);
}
BENCHMARK(BM_SaveActionOneEditedTrigger)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The whole computation that imports and store changes still ask for, for comparison.
void BM_FullCacheRebuild(benchmark::State& state)
{
    Installation& install = installation(int(state.range(0)));
    for (auto _ : state)
        install.delegate->updateActivatedGestures();
}
BENCHMARK(BM_FullCacheRebuild)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The summary alone, without the bookkeeping that lets later saves follow it, and
// without the flags: what the full computation would cost without that bookkeeping.
void BM_SummaryAlone(benchmark::State& state)
{
    Installation& install = installation(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TriggerUsageCaches::fromStore(*install.delegate->managedObjectContext()));
}
BENCHMARK(BM_SummaryAlone)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int status = pvlRunBenchmarks(argc, argv);
    g_installation.reset();
    return status;
}
