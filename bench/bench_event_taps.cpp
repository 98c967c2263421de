/*
 * Times synthetic mouse events through an event tap chain with a mouse event handler attached. The
 * stream is built once, before the timed loop, and each iteration delivers all of it. Chain,
 * source, environment and handler are locals, so every run of the benchmark starts with fresh
 * ones.
 */
#include "../tests/input/mouse/QuietEventHandlerEnvironment.h"
#include "PvlBenchMain.h"

#include "app/PVLRegisteredDefaults.h"
#include "input/mouse/PVLEventHandler.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/events/SimEventTapSource.h"

#include <QTemporaryDir>

#include <vector>

namespace {

class TrustedEnvironment : public QuietEventHandlerEnvironment
{
public:
    bool processTrusted() const override { return true; }
    double secondsSinceLastInputEvent() const override { return 0; }
};

// A stream of 10,000 clicks, drags and pointer moves that match no trigger.
std::vector<pvl::TapEvent> clickAndMoveStream()
{
    using T = pvl::TapEventType;
    // Eight steps, so 10,000 events make 1,250 full rounds, and each button pressed in a round is
    // released within it.
    const T pattern[] = {T::MouseMoved,  T::MouseMoved, T::LeftMouseDown,  T::LeftMouseDragged,
                         T::LeftMouseUp, T::MouseMoved, T::RightMouseDown, T::RightMouseUp};
    std::vector<pvl::TapEvent> events;
    for (int i = 0; i < 10000; ++i) {
        pvl::TapEvent e(pattern[i % std::size(pattern)]);
        // Both coordinates step by one and wrap separately: event 1500 lands at (60, 600).
        e.setLocation({double(i % 1440), double(i % 900)});
        e.setTimestamp(quint64(i) * 1000000);
        e.setIntegerValueField(pvl::TapEventField::MouseEventNumber, i);
        events.push_back(e);
    }
    return events;
}

} // namespace

// Every event passes the whole tap chain of a started handler, including its click,
// drag and pointer-move taps (the click-and-move tap selected, as for an app that needs
// pointer moves), and the shared callback. Reported per event.
static void BM_ClickOrMoveThroughTheTapChain(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    pvl::NotificationCenter center;
    pvl::NotificationCenter::setDefaultCenter(&center);
    pvl::UserDefaults defaults;
    pvl::UserDefaults::setStandard(&defaults);
    defaults.registerDefaults(PVLRegisteredDefaults::registrationDictionary(true));

    pvl::EventTapChain chain;
    pvl::SimEventTapSource source(chain);
    TrustedEnvironment env;
    PVLEventHandler handler(env, chain);
    handler.enableEventTapMouseMoved();
    handler.enabeEventTapDragIntercept();
    const auto stream = clickAndMoveStream();

    size_t passed = 0;
    for (auto _ : state) {
        for (const pvl::TapEvent& e : stream) {
            // Each delivery gets its own copy, so a change made on the way cannot reach the next
            // iteration's stream. The copying counts towards the measured time.
            pvl::TapEvent copy = e;
            passed += chain.deliver(copy);
        }
    }
    benchmark::DoNotOptimize(passed);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    // An inverted rate is time divided by count, in seconds: 10,000 events in 5 ms give 0.0000005,
    // printed as 500n.
    state.counters["ns_per_event"] = benchmark::Counter(double(state.iterations()) * double(stream.size()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Both globals point at locals of this function and would dangle after it returns.
    pvl::UserDefaults::setStandard(nullptr);
    pvl::NotificationCenter::setDefaultCenter(nullptr);
}
BENCHMARK(BM_ClickOrMoveThroughTheTapChain)->Repetitions(5)->ReportAggregatesOnly(true);

PVL_QT_BENCHMARK_MAIN();
