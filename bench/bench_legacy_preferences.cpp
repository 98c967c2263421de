/*
 * Times how long the legacy preferences window takes to follow a new app selection. A single
 * Fixture fills a temporary store, opens the shared window and lets it settle before any timing
 * starts. The benchmark then steps through the app list of that one window, so each step begins
 * from the state the previous one left. main owns the fixture and lends it to the benchmark
 * through a global pointer.
 */
#include "PvlBenchMain.h"

#include "app/PivolanAppDelegate.h"
#include "app/ui/OTTreeController.h"
#include "legacyprefs/PVLPreferencesAppsController.h"
#include "legacyprefs/WindowController.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/Preset.h"
#include "platform/core/Clock.h"
#include "platform/store/ObjectContext.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

// Switching the app selected in the legacy window's app list: the ten tab fetches of the
// selected app's top-level rows over a heavy user's store (10,000 triggers over 50 apps,
// spread over the trigger classes of the tabs). Offscreen, on the virtual clock.

namespace {

constexpr int kTriggers = 10000;
constexpr int kApps = 50;
constexpr int kClasses[] = {0, 1, 9, 2, 3, 7, 8, 11, 1000, 12, 4, 5};

struct Fixture
{
    QTemporaryDir home;
    pvl::VirtualClock clock;
    std::unique_ptr<PivolanAppDelegate> delegate;
    std::shared_ptr<WindowController> wc;
    QList<APP*> apps;

    Fixture()
    {
        // Both paths must point into the temporary directory before the delegate is built, so that
        // its store and settings land there.
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        pvl::setClock(&clock);
        delegate = std::make_unique<PivolanAppDelegate>();
        pvl::ObjectContext& c = *delegate->managedObjectContext();
        auto* preset = c.insert<Preset>();
        preset->setName(QStringLiteral("Heavy"));
        preset->setActivated(2);
        for (int a = 0; a < kApps; ++a) {
            auto* app = c.insert<APP>();
            app->setBundleIdentifier(a == 0 ? QStringLiteral("PV.G") : QStringLiteral("com.example.app%1").arg(a));
            app->setName(a == 0 ? QStringLiteral("Global") : QStringLiteral("App %1").arg(a));
            if (a % 10 == 5)
                app->setProcessName(QStringLiteral("app%1").arg(a));
            app->addBelongsToPresetsObject(preset);
            apps << app;
        }
        for (int i = 0; i < kTriggers; ++i) {
            auto* g = c.insert<Gesture>();
            // The class cycles with period 12 and the app with period 50. Both are even, so an app
            // meets only six of the classes: app 0 gets rows 0, 50, 100, 150, 200 and 250, which
            // pick 0, 9, 3, 8, 1000 and 4.
            g->setIsTouchpad(kClasses[i % std::size(kClasses)]);
            g->setGestureType(100 + i % 50);
            g->setAction(100 + i % 150);
            g->setOrder(i);
            g->setBelongsToPreset(preset);
            g->addGesturesObject(apps[i % kApps]);
        }
        delegate->setMasterPreset(preset);
        c.save();
        wc = WindowController::sharedPrefsWindowController();
        wc->showWindow();
        // Four half-second steps give delayed set-up two virtual seconds, with Qt's queued events
        // handled after each.
        for (int i = 0; i < 4; ++i) {
            clock.advance(0.5);
            QCoreApplication::processEvents();
        }
    }
    ~Fixture()
    {
        wc.reset();
        pvl::setClock(nullptr);
    }
};

Fixture* fixture = nullptr;

void BM_SwitchSelectedApp(benchmark::State& state)
{
    PVLPreferencesAppsController* list = fixture->wc->pvlAppController();
    const qsizetype count = list->allApps().size();
    qsizetype row = 0;
    for (auto _ : state) {
        row = (row + 1) % count;
        list->selectAppAtIndex(row);
        fixture->wc->appSelectionChanged();
    }
    // 10,000 rows over 50 apps in 12 classes: each app's tabs hold its own 200 rows.
    int shown = 0;
    // Counts only the last selected app's rows, after timing, so that a window showing nothing
    // cannot pass as a fast one.
    for (int tab = 0; tab < PVLLegacyTabs::kCount; ++tab)
        if (OTTreeController* c = fixture->wc->treeController(tab))
            shown += c->rowCount();
    if (shown == 0)
        state.SkipWithError("the tabs show nothing");
}
BENCHMARK(BM_SwitchSelectedApp)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Fixture f;
    fixture = &f;
    const int status = pvlRunBenchmarks(argc, argv);
    fixture = nullptr;
    return status;
}
