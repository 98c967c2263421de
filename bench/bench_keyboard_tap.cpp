#include "../tests/input/keyboard/QuietKeyboardEnvironment.h"
#include "PvlBenchMain.h"

#include "input/keyboard/PVLKeyboardEnvironment.h"
#include "input/keyboard/PVLKeyboardInput.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/events/SimEventTapSource.h"

#include <QTemporaryDir>

namespace {

class TrustedKeyboardEnvironment : public QuietKeyboardEnvironment
{
public:
    bool processTrusted() const override { return true; }
};

// The keyboard input with 2,000 hot keys (key codes 0-99 with twenty modifier
// combinations), its tap up on a chain of its own, on a virtual clock.
struct KeyboardBench
{
    KeyboardBench()
    {
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        pvl::NotificationCenter::setDefaultCenter(&center);
        pvl::UserDefaults::setStandard(&defaults);
        pvl::setClock(&clock);
        input.handler.setShortcutsUsed(true);
        clock.advance(1);
        static constexpr quint64 kMasks[] = {0x100000, 0x80000, 0x40000, 0x20000, 0x800000};
        for (int key = 0; key < 100; ++key)
            for (int m = 0; m < 20; ++m)
                input.registrator.addHotKeyWithCode(
                    key, kMasks[m % 5] | (m >= 5 ? kMasks[(m + 1) % 5] : 0) | (m >= 10 ? kMasks[(m + 2) % 5] : 0), true,
                    0, 0, false, m >= 15, 0);
    }
    ~KeyboardBench()
    {
        pvl::setClock(nullptr);
        pvl::UserDefaults::setStandard(nullptr);
        pvl::NotificationCenter::setDefaultCenter(nullptr);
    }

    static pvl::TapEvent key(pvl::TapEventType type, int code, quint64 flags)
    {
        pvl::TapEvent e(type);
        e.setFlags(flags);
        e.setIntegerValueField(pvl::TapEventField::KeyboardEventKeycode, code);
        e.setIntegerValueField(pvl::TapEventField::KeyboardEventKeyboardType, 40);
        return e;
    }

    QTemporaryDir home;
    pvl::NotificationCenter center;
    pvl::UserDefaults defaults;
    pvl::VirtualClock clock;
    pvl::EventTapChain chain;
    pvl::SimEventTapSource source{chain};
    TrustedKeyboardEnvironment env;
    PVLKeyboardInput input{env, chain};
};

} // namespace

// Ordinary typing (keys without a hot key) through the tap's callback to its decision.
static void BM_UnmatchedKeyToDecisionWith2000HotKeys(benchmark::State& state)
{
    KeyboardBench b;
    pvl::TapEvent events[] = {KeyboardBench::key(pvl::TapEventType::KeyDown, 120, 0x20000),
                              KeyboardBench::key(pvl::TapEventType::KeyUp, 120, 0x20000)};
    std::size_t i = 0;
    for (auto _ : state) {
        pvl::TapEvent& e = events[i++ & 1];
        benchmark::DoNotOptimize(b.input.handler.keyboardListeningCallback(e.type(), e));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnmatchedKeyToDecisionWith2000HotKeys)->Repetitions(10)->ReportAggregatesOnly(true);

// A hot key's press and release through the callback to the decision (swallowed), with
// the invocations it leaves for the main queue run every 1,000 keys.
static void BM_HotKeyToDecisionWith2000HotKeys(benchmark::State& state)
{
    KeyboardBench b;
    pvl::TapEvent events[] = {KeyboardBench::key(pvl::TapEventType::KeyDown, 40, 0x100000),
                              KeyboardBench::key(pvl::TapEventType::KeyUp, 40, 0x100000)};
    std::size_t i = 0;
    for (auto _ : state) {
        pvl::TapEvent& e = events[i & 1];
        benchmark::DoNotOptimize(b.input.handler.keyboardListeningCallback(e.type(), e));
        if (++i % 1000 == 0) {
            state.PauseTiming();
            b.clock.runDue();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HotKeyToDecisionWith2000HotKeys)->Repetitions(10)->ReportAggregatesOnly(true);

// An unmatched key through the whole tap chain, as the desktop's source hands it in.
static void BM_UnmatchedKeyThroughTheChain(benchmark::State& state)
{
    KeyboardBench b;
    const pvl::TapEvent down = KeyboardBench::key(pvl::TapEventType::KeyDown, 120, 0);
    for (auto _ : state) {
        pvl::TapEvent e = down;
        benchmark::DoNotOptimize(b.chain.deliver(e));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnmatchedKeyThroughTheChain)->Repetitions(10)->ReportAggregatesOnly(true);

PVL_QT_BENCHMARK_MAIN();
