#include "../tests/input/mouse/QuietEventHandlerEnvironment.h"
#include "PvlBenchMain.h"

#include "app/PVLRegisteredDefaults.h"
#include "input/mouse/PVLEventHandler.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/events/SimEventTapSource.h"

#include <QTemporaryDir>

namespace {

// No row is configured: every lookup answers none, as the dispatcher's index does for a
// type nobody uses.
class NoTriggersEnvironment : public QuietEventHandlerEnvironment
{
public:
    bool processTrusted() const override { return true; }
    double secondsSinceLastInputEvent() const override { return 0; }
};

struct Setup
{
    Setup()
    {
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        pvl::NotificationCenter::setDefaultCenter(&center);
        pvl::UserDefaults::setStandard(&defaults);
        defaults.registerDefaults(PVLRegisteredDefaults::registrationDictionary(true));
    }
    ~Setup()
    {
        pvl::UserDefaults::setStandard(nullptr);
        pvl::NotificationCenter::setDefaultCenter(nullptr);
    }
    QTemporaryDir home;
    pvl::NotificationCenter center;
    pvl::UserDefaults defaults;
};

} // namespace

// One plain wheel step through the scroll tap's callback (the whole scroll pipeline)
// when no wheel trigger, modifier scrolling or reversal is configured.
static void BM_WheelStepWithoutTriggers(benchmark::State& state)
{
    Setup setup;
    pvl::EventTapChain chain;
    NoTriggersEnvironment env;
    PVLEventHandler handler(env, chain);
    pvl::TapEvent wheel(pvl::TapEventType::ScrollWheel);
    wheel.setDoubleValueField(pvl::TapEventField::ScrollWheelEventDeltaAxis1, 1);
    wheel.setDoubleValueField(pvl::TapEventField::ScrollWheelEventPointDeltaAxis1, 1);
    for (auto _ : state) {
        pvl::TapEvent e = wheel;
        benchmark::DoNotOptimize(handler.allCB(pvl::TapEventType::ScrollWheel, e, false));
    }
}
BENCHMARK(BM_WheelStepWithoutTriggers)->Repetitions(5)->ReportAggregatesOnly(true);

// A middle press and its release through the other-button tap's callback when no button
// trigger is configured (each event is one measured item).
static void BM_OtherButtonPressAndReleaseWithoutTriggers(benchmark::State& state)
{
    Setup setup;
    pvl::EventTapChain chain;
    NoTriggersEnvironment env;
    PVLEventHandler handler(env, chain);
    pvl::TapEvent press(pvl::TapEventType::OtherMouseDown);
    press.setIntegerValueField(pvl::TapEventField::MouseEventButtonNumber, 2);
    pvl::TapEvent release(pvl::TapEventType::OtherMouseUp);
    release.setIntegerValueField(pvl::TapEventField::MouseEventButtonNumber, 2);
    for (auto _ : state) {
        pvl::TapEvent down = press;
        benchmark::DoNotOptimize(handler.normalMiceCallback(pvl::TapEventType::OtherMouseDown, down));
        pvl::TapEvent up = release;
        benchmark::DoNotOptimize(handler.normalMiceCallback(pvl::TapEventType::OtherMouseUp, up));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}
BENCHMARK(BM_OtherButtonPressAndReleaseWithoutTriggers)->Repetitions(5)->ReportAggregatesOnly(true);

// A left press and release through the click tap's callback (press handling, click
// emulation, release processing) without modifiers or triggers.
static void BM_LeftClickWithoutTriggers(benchmark::State& state)
{
    Setup setup;
    pvl::EventTapChain chain;
    NoTriggersEnvironment env;
    PVLEventHandler handler(env, chain);
    pvl::TapEvent press(pvl::TapEventType::LeftMouseDown);
    pvl::TapEvent release(pvl::TapEventType::LeftMouseUp);
    for (auto _ : state) {
        pvl::TapEvent down = press;
        benchmark::DoNotOptimize(handler.allCB(pvl::TapEventType::LeftMouseDown, down, false));
        pvl::TapEvent up = release;
        benchmark::DoNotOptimize(handler.allCB(pvl::TapEventType::LeftMouseUp, up, false));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}
BENCHMARK(BM_LeftClickWithoutTriggers)->Repetitions(5)->ReportAggregatesOnly(true);

PVL_QT_BENCHMARK_MAIN();
