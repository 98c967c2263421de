/*
 * Times three things a user does in the preferences window: opening it, moving the selection and
 * switching to outline mode. One Fixture builds the store and is shared by all benchmarks, while
 * each benchmark opens windows of its own through openWindow. Delays in the window pass only when
 * the code moves the virtual clock, and Qt's queued events are then handled by hand. Each
 * benchmark checks the outcome of its steps and reports an error if the expected rows or selection
 * are not there.
 */
#include "PvlBenchMain.h"

#include "app/PivolanAppDelegate.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/Preset.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "preferences/PVLLevel1VC.h"
#include "preferences/PVLMainUIStructureVC.h"
#include "preferences/PVLOutlineModeVC.h"
#include "preferences/PVLPreferencesInstall.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/PVLTriggerListModel.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

// The level-one list of the preferences window over a heavy user's store: 10,000
// triggers over 50 apps, of which the global pseudo-app holds 1,000 keyboard shortcuts
// (the class the window opens with). Measured offscreen, on the virtual clock so that
// no delay of the window's set-up waits on the wall clock:
// - opening a window until level one shows the app's 1,000 rows (drawn once);
// - one selection step (a click on the next row applied to the window's selection);
//   the window has no form service here, so the form load is left out;
// - switching an open window to outline mode until the outline shows the app's 1,000
//   root triggers (drawn once); budget 100 ms (median).

namespace {

constexpr int kTriggers = 10000;
constexpr int kApps = 50;
// Both the data set and the checks rely on this number: rows 0 to 999 go to the global app, and
// the lists must show exactly that many.
constexpr int kGlobalRows = 1000;

struct Fixture
{
    // Members are destroyed in reverse order, so the delegate goes first, while the clock and the
    // directory still exist.
    QTemporaryDir home;
    pvl::VirtualClock clock;
    std::unique_ptr<PivolanAppDelegate> delegate;

    Fixture()
    {
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        pvl::setClock(&clock);
        delegate = std::make_unique<PivolanAppDelegate>();
        pvl::ObjectContext& c = *delegate->managedObjectContext();
        auto* preset = c.insert<Preset>();
        preset->setName(QStringLiteral("Heavy"));
        preset->setActivated(2);
        QList<APP*> apps;
        for (int a = 0; a < kApps; ++a) {
            auto* app = c.insert<APP>();
            app->setBundleIdentifier(a == 0 ? QStringLiteral("PV.G") : QStringLiteral("com.example.app%1").arg(a));
            app->setName(a == 0 ? QStringLiteral("Global") : QStringLiteral("App %1").arg(a));
            app->addBelongsToPresetsObject(preset);
            apps << app;
        }
        for (int i = 0; i < kTriggers; ++i) {
            auto* g = c.insert<Gesture>();
            const bool global = i < kGlobalRows;
            // Global rows all share class 9, so one list holds all of them. Of the others every
            // third row has class 9 and the rest class 2: row 1000 leaves remainder 1 and gets
            // class 2 with type 1001.
            g->setIsTouchpad(global || i % 3 == 0 ? 9 : 2);
            g->setGestureType(global || i % 3 == 0 ? 0 : 1001);
            g->setKeycode(i % 100);
            g->setModifierKeys(0x100000);
            g->setAction(100 + i % 150);
            g->setNotes(QStringLiteral("Shortcut %1").arg(i));
            g->setOrder(i);
            // Every seventh row is disabled, 143 of the global ones, and the checks still expect
            // these in the lists.
            g->setIsEnabled(i % 7 != 0);
            g->setBelongsToPreset(preset);
            // The remaining 9,000 rows go round apps 1 to 49, never the global one: row 1000 gives
            // 1 + 1000 % 49 = 21. Each of these apps ends up with 183 or 184 rows.
            g->addGesturesObject(global ? apps[0] : apps[1 + i % (kApps - 1)]);
        }
        delegate->setMasterPreset(preset);
        c.save();
        // Has to match the class of the global rows and be set before a window opens, or level one
        // would not start on them.
        pvl::UserDefaults::standard().setInteger(QStringLiteral("PVLLastSelectedTriggerType"), 9);
        PVLRegisterPreferencesInterfaces();
    }
    ~Fixture() { pvl::setClock(nullptr); }

    // The caller owns the window. The clock moves two virtual seconds in four steps, so that work
    // queued by one delay is handled before the next step.
    std::unique_ptr<PVLRootPreferencesWC> openWindow()
    {
        auto root = std::make_unique<PVLRootPreferencesWC>();
        root->showWindow();
        for (int i = 0; i < 4; ++i) {
            clock.advance(0.5);
            QCoreApplication::processEvents();
        }
        return root;
    }
    // Gives null when the column is absent or is of another type, so callers test the result
    // before use.
    static PVLLevel1VC* level1(PVLRootPreferencesWC& root)
    {
        return qobject_cast<PVLLevel1VC*>(root.columnController(QStringLiteral("PVLLevel1VC")));
    }
};

Fixture* fixture = nullptr;

void BM_OpenWindowAndFillLevelOne(benchmark::State& state)
{
    for (auto _ : state) {
        auto root = fixture->openWindow();
        PVLLevel1VC* list = Fixture::level1(*root);
        // Drawn once, as the screen would show it.
        root->window()->grab();
        if (!list || list->level1Triggers().size() != kGlobalRows) {
            state.SkipWithError("level one does not show the global app's rows");
            break;
        }
        // Tearing the window down is left out of the figure, and its pending events are drained
        // here so that they do not count towards the next opening.
        state.PauseTiming();
        root.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenWindowAndFillLevelOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(5);

// Uses one window for the whole run, opened before timing. The row advances before it is used, so
// the first step selects row 1, and after row 999 it wraps to 0, which makes every step a real
// change of selection.
void BM_SelectionStep(benchmark::State& state)
{
    auto root = fixture->openWindow();
    PVLLevel1VC* list = Fixture::level1(*root);
    if (!list || list->level1Triggers().size() != kGlobalRows) {
        state.SkipWithError("level one does not show the global app's rows");
        return;
    }
    PVLPreferencesTableView* table = list->level1TableView();
    table->setFocus();
    int row = 0;
    for (auto _ : state) {
        row = (row + 1) % kGlobalRows;
        // The click time is read from the virtual clock, the same one the window's delays run on.
        table->setLastClickTime(fixture->clock.absoluteTime());
        table->selectRow(row);
        // Work due at this moment has to run before the check below, which expects the window's
        // selection to have followed already.
        fixture->clock.runDue();
        if (root->selectedOverallTrigger() != list->level1Triggers()[row]) {
            state.SkipWithError("the selection did not follow the row");
            break;
        }
    }
}
BENCHMARK(BM_SelectionStep)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

void BM_SwitchToOutlineMode(benchmark::State& state)
{
    auto root = fixture->openWindow();
    PVLMainUIStructureVC* structure = root->mainUIStructureVC();
    if (!structure) {
        state.SkipWithError("the window has no structure");
        return;
    }
    for (auto _ : state) {
        structure->enableOutlineView();
        // The switch completes only after this delay, so without the advance the outline would not
        // be there to check.
        fixture->clock.advance(PVLMainUIStructureVC::kModeSwitchDelay);
        QCoreApplication::processEvents();
        // Looked up after each switch, since the window goes back to columns between iterations.
        auto* outline = qobject_cast<PVLOutlineModeVC*>(root->columnController(QStringLiteral("PVLOutlineModeVC")));
        root->window()->grab();
        if (!outline || outline->rootTriggers().size() != kGlobalRows) {
            state.SkipWithError("the outline does not show the global app's rows");
            break;
        }
        state.PauseTiming();
        // Returns to columns with the timer paused, so that every iteration measures a full switch
        // from the same starting mode. The delay must pass here too, before timing resumes.
        structure->enableColumnView();
        fixture->clock.advance(PVLMainUIStructureVC::kModeSwitchDelay);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SwitchToOutlineMode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared after the application object, so the fixture is destroyed while Qt is still up.
    Fixture f;
    fixture = &f;
    const int status = pvlRunBenchmarks(argc, argv);
    fixture = nullptr;
    return status;
}
