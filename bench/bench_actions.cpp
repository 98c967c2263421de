// Cost of a matched keyboard-shortcut row from the dispatcher's keyboard path to the
// event poster: the binding read, the modifier messages to the primitives, the key-down
// and key-up posts, the tap switches and the pointer nudges ("PVLNoShortcutDelay" set, so
// the pause after the shortcut is left out).

#include "actions/PVLActions.h"
#include "dispatch/PVLShortcutter.h"
#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "platform/core/UserDefaults.h"
#include "platform/events/EventPoster.h"
#include "platform/store/ObjectContext.h"

#include <QTemporaryDir>

#include "PvlBenchMain.h"

#include <benchmark/benchmark.h>

namespace {

// Drives one stored Gesture through PVLShortcutter into PVLActions and catches the results in
// stubs, so the timing covers the program's own work and no event is posted to the system. The
// poster sums key codes, the topic counts calls and the tap switches do nothing. The benchmark
// wires these together once, outside its timed loop, and then performs the same row again and
// again.
class CountingPoster : public pvl::EventPoster
{
public:
    void post(const pvl::SyntheticEvent& e) override { keyCodes += e.keyCode; }
    quint64 heldModifierFlags() const override { return 0; }
    qint64 keyCodes = 0;
};

class CountingTopic : public PVLActionTopic
{
public:
    QVariant perform(const PVLOperation& op) override
    {
        // The added one stands for the operation itself, so a call without arguments still counts;
        // one with two arguments adds 3.
        calls += op.arguments.size() + 1;
        return {};
    }
    qint64 calls = 0;
};

class NoTaps : public PVLEventTapSwitches
{
public:
    void disableEventTapWithGestures() override { }
    void disableEventTapWithoutGestures() override { }
    void enableEventTapWithGestures() override { }
    void enableEventTapWithoutGestures() override { }
    void toggleSlowMouse() override { }
};

void BM_ShortcutRowToPoster(benchmark::State& state)
{
    QTemporaryDir dir;
    pvl::UserDefaults defaults(dir.filePath("defaults.plist"), dir.filePath("global.plist"));
    pvl::UserDefaults::setStandard(&defaults);
    defaults.setBool("PVLNoShortcutDelay", true);
    CountingPoster poster;
    pvl::setEventPoster(&poster);

    pvl::ObjectContext store(PivolanDataModel::model(), nullptr);
    Gesture* row = store.insert<Gesture>();
    row->setAction(-1);
    row->setIsTouchpad(2);
    // Argument 0 stores two key codes and argument 1 six, so the two runs differ by the cost of
    // four more keys.
    row->setShortcut(QString::fromLatin1(state.range(0) ? "63,59,58,56,55,12" : "55,8"));

    CountingTopic topic;
    NoTaps taps;
    PVLActionsNeighbours neighbours;
    // The loop variable refers to the array's own pointers; without the reference the assignment
    // would leave them untouched.
    for (PVLActionTopic*& t : neighbours.topics)
        t = &topic;
    neighbours.taps = &taps;
    PVLShortcutter shortcutter;
    shortcutter.setManagedObjectContext(&store);
    shortcutter.setPerform(std::make_unique<PVLActions>(neighbours));

    for (auto _ : state)
        benchmark::DoNotOptimize(shortcutter.performActionForGesture(row));
    state.counters["events"] = benchmark::Counter(double(poster.keyCodes != 0));

    shortcutter.setPerform(nullptr);
    // The poster and the defaults are locals reached through global pointers, so both are
    // uninstalled before this function returns and can be entered again.
    pvl::setEventPoster(nullptr);
    pvl::UserDefaults::setStandard(nullptr);
}
BENCHMARK(BM_ShortcutRowToPoster)->Arg(0)->Arg(1)->ArgName("allModifiers");

} // namespace

PVL_QT_BENCHMARK_MAIN();
