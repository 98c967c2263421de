#include "../tests/input/keyboard/QuietKeyboardEnvironment.h"
#include "PvlBenchMain.h"
#include "StoreRows.h"

#include "input/keyboard/PVLKeyboardEnvironment.h"
#include "input/keyboard/PVLKeyboardInput.h"
#include "model/PivolanDataModel.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/events/SimEventTapSource.h"

#include <QTemporaryDir>

#include <string>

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

// A hot key's run on the main thread, from the hot key to the row handed to the action
// engine: the rows it runs are looked up in a store of 2,000 keyboard rows (100 keys by
// twenty masks, spread over the global pseudo-app and twenty apps), for a frontmost app
// without a row of its own for the key, so both the app's and the global lookup run.
static void BM_HotKeyRunWith2000StoreRows(benchmark::State& state)
{
    class StoreEnvironment : public TrustedKeyboardEnvironment
    {
    public:
        pvl::ObjectContext* store() const override { return m_store; }
        QString frontmostApp() const override { return QStringLiteral("org.example.app7"); }
        QString frontmostAppName() const override { return QStringLiteral("App 7"); }
        bool performActionForGesture(Gesture*) override
        {
            ++runs;
            return true;
        }
        pvl::ObjectContext* m_store = nullptr;
        qint64 runs = 0;
    };

    KeyboardBench b;
    pvl::ObjectContext store(PivolanDataModel::model(), nullptr);
    Preset* preset = PvlRows::addPreset(store, QStringLiteral("Active"), 1);
    QList<APP*> owners{PvlRows::addApp(store, QStringLiteral("PV.G"), {preset})};
    for (int i = 0; i < 20; ++i)
        owners << PvlRows::addApp(store, QStringLiteral("org.example.app%1").arg(i), {preset});
    static constexpr quint64 kMasks[] = {0x100000, 0x80000, 0x40000, 0x20000, 0x800000};
    for (int key = 0; key < 100; ++key)
        for (int m = 0; m < 20; ++m) {
            // Key 40 with the first mask belongs to the global pseudo-app alone.
            const int owner = key == 40 && m == 0 ? 0 : (key * 20 + m) % 21;
            Gesture* row = PvlRows::addTrigger(store, owners[owner], preset, 0, 9, 1);
            row->setKeycode(key);
            row->setModifierKeys(
                qint64(kMasks[m % 5] | (m >= 5 ? kMasks[(m + 1) % 5] : 0) | (m >= 10 ? kMasks[(m + 2) % 5] : 0)));
            row->setTriggerOnDown(1);
            row->setIsEnabled(true);
        }
    StoreEnvironment env;
    env.m_store = &store;
    KestrixCenter center(env);
    auto hotKey =
        std::make_shared<Kestrix>(center, QStringLiteral("PVLKey"), PVLKeyCombo{40, 0x100000}, true, 0, 0, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(hotKey->invokePVLActionMTDown(true));
    if (env.runs != state.iterations())
        state.SkipWithError(("the hot key did not run its row on every press: " + std::to_string(env.runs) + " of " +
                             std::to_string(state.iterations()))
                                .c_str());
}
BENCHMARK(BM_HotKeyRunWith2000StoreRows)->Repetitions(5)->ReportAggregatesOnly(true);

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
