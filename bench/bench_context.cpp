// The context tracker on a configuration of 10,000 triggers over 50 apps and 3 presets:
// one whole app change (per-app settings, trigger-family flags, hot-key refresh), the
// caches and flags after the save of one edited row, and what a recogniser pays per
// event (one flag read, one usage test).

#include "PvlBenchDesktop.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "model/APP.h"
#include "model/AppSpecificSettings.h"
#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "model/Preset.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/sim/SimDesktop.h"
#include "platform/store/ObjectContext.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Sets up a store of presets, apps and triggers, fills the delegate's caches from it and connects
// a tracker to a simulated desktop with two running apps. The benchmarks share this one fixture,
// built on first use, and take the tracker through an app change, a saved edit and two kinds of
// read. State carries over between them: the app activated last stays frontmost, and edited rows
// keep their new actions.
struct Fixture : PvlBenchEnvironment
{
    PivolanAppDelegate delegate;
    pvl::ObjectContext store{PivolanDataModel::model(), nullptr};
    PVLShortcutter dispatcher;
    PvlQuietHost host;
    std::unique_ptr<PVLSwitchObserver> tracker;
    pvl::RunningApplication apps[2];

    Fixture()
    {
        delegate.setTrackpadConnected(true);
        delegate.setMagicMouseConnected(true);

        Preset* presets[3];
        for (int p = 0; p < 3; ++p) {
            presets[p] = store.insert<Preset>();
            // The first preset gets 2, the value of a master preset, and the other two get 1.
            presets[p]->setActivated(p == 0 ? 2 : 1);
        }
        QList<APP*> rows;
        for (int a = 0; a < 50; ++a) {
            APP* app = store.insert<APP>();
            app->setBundleIdentifier(a == 0 ? QStringLiteral("PV.G") : QStringLiteral("com.example.app%1").arg(a));
            app->setName(QStringLiteral("App %1").arg(a));
            app->addBelongsToPresetsObject(presets[a % 3]);
            AppSpecificSettings* s = store.insert<AppSpecificSettings>();
            s->setBelongsToApp(app);
            s->setBelongsToPreset(presets[a % 3]);
            rows.append(app);
        }
        // Each app receives 200 triggers. As 50 and 3 share no factor, these spread over all
        // presets: for app 0, rows 0, 50 and 100 go to presets 0, 2 and 1.
        for (int i = 0; i < 10000; ++i) {
            Gesture* g = store.insert<Gesture>();
            g->setGestureType(100 + i % 550);
            g->setIsTouchpad(i % 15);
            g->setAction(1 + i % 200);
            g->setModifierKeys(-1);
            g->setOrder(i);
            g->addGesturesObject(rows[i % 50]);
            g->setBelongsToPreset(presets[i % 3]);
        }
        delegate.updateActivatedGestures(store);
        for (int i = 0; i < 2; ++i) {
            // Gives apps 3 and 6. Both numbers are multiples of 3, so both apps belong to the
            // first preset.
            apps[i].bundleIdentifier = QStringLiteral("com.example.app%1").arg(i * 3 + 3);
            apps[i].name = QStringLiteral("App %1").arg(i * 3 + 3);
            apps[i].pid = 100 + i;
            desktop.launchApplication(apps[i]);
        }
        tracker = pvlBenchTracker(delegate, dispatcher, host, store);
        desktop.activateApplication(apps[0].pid);
    }
    // The tracker goes while the dispatcher, host, store and delegate it was wired to still exist;
    // the base class uninstalls the clock, defaults and desktop last.
    ~Fixture() { tracker.reset(); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_AppChange(benchmark::State& state)
{
    Fixture& f = fixture();
    int i = 0;
    for (auto _ : state) {
        // The desktop's frontmost app is set before the tracker is told of the change, so both
        // name the same app. Alternating the two apps makes each following pass a real change.
        f.desktop.activateApplication(f.apps[i].pid, false);
        f.tracker->changedApp(PVLAppChange::activation(f.apps[i]));
        i ^= 1;
    }
}
BENCHMARK(BM_AppChange)->Unit(benchmark::kMicrosecond);

void BM_FlagsAfterSave(benchmark::State& state)
{
    Fixture& f = fixture();
    // Fetched once, outside the timing; the loop edits rows but deletes none, so the pointers stay
    // usable. The stride 7919 shares no factor with 10,000, so the picks jump about (0, 7919,
    // 5838) and reach every row before one repeats.
    const QList<Gesture*> rows = f.store.fetch<Gesture>(Gesture::fetchRequest());
    int i = 0;
    for (auto _ : state) {
        // One edited row saved: the caches follow the save and the flags recompute on
        // their update signal.
        Gesture* g = rows[(i++ * 7919) % rows.size()];
        // Always yields a different action within 1 to 200, so there is a real change to save: 5
        // becomes 6 and 200 becomes 1.
        g->setAction(1 + g->action() % 200);
        f.store.save();
        f.delegate.updateActivatedGesturesAfterSave(f.store);
    }
}
BENCHMARK(BM_FlagsAfterSave)->Unit(benchmark::kMicrosecond);

void BM_RecogniserReadsAFlag(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.tracker->isLeftEdgeSwipeUsed());
}
BENCHMARK(BM_RecogniserReadsAFlag);

// Type 165 occurs at rows 65, 615, 1165 and so on. Because 550 is a multiple of 50, all of these
// belong to app 15, so neither app 3 nor app 6, the two that can be frontmost here, has a trigger
// of this type in its own row.
void BM_UsageTestInFrontmostApp(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.tracker->checkIfGestureIsUsedInFrontmostApp(165));
}
BENCHMARK(BM_UsageTestInFrontmostApp);

} // namespace

BENCHMARK_MAIN();
