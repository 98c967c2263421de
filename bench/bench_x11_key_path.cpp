// The X11 input path on a private Xvfb display, put together as the program wires it:
// the shared connection with its raw input listener (XInput 2), the grab source with
// its passive grabs on a connection and thread of their own, and the keyboard input
// with a command-K row (Control+k on X) of the global pseudo-app in its store.
//
// Key press to first action: another client presses k through XTest while Control is
// held; measured from the request to the moment the row is handed to the action
// engine, which includes the server's passive grab, the grab thread's hand-over of the
// press to the main thread, the taps' decision and its answer to the server, and the
// hot key's run on the next turn of the main loop. One iteration is one press (1,000 a
// run, five runs, each on a display of its own: a loaded machine's figures vary from run
// to run, and the budgets read the median of the five);
// p50 and p99 are reported as counters (microseconds).
//
// Raw pointer events: XTest moves the pointer; measured are the main thread's time in
// the raw input listener for one motion event (from the connection's hand-over to the
// publication on the raw input stream), and the time from the request to the
// publication, with the position the event carries checked against the one moved to.
//
// The server's own share of the key path, for comparison: a bare client holding the same
// passive grab on a display of its own receives each XTest press, with and without a
// second connection that listens to raw key events on a thread (as the program's raw
// input does). The program's figure cannot be lower than this one on the same machine.
//
// Needs Xvfb; skips when it cannot start one.

#include "../tests/input/keyboard/QuietKeyboardEnvironment.h"
#include "PvlBenchMain.h"
#include "PvlXDisplayFixture.h"
#include "StoreRows.h"

#include "input/keyboard/PVLKeyboardEnvironment.h"
#include "input/keyboard/PVLKeyboardInput.h"
#include "model/PivolanDataModel.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/events/EventTapChain.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11GrabSource.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/X11InputMask.h"
#include "platform/x11/X11KeyCodes.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr qint64 kKeyboardShortcutClass = 9;
constexpr qint64 kVirtualK = 40;
constexpr quint64 kCommandFlag = 0x100000;
constexpr qint64 kSomeAction = 1;
// X key code of Control_L in the server's default keymap.
constexpr uint8_t kXControlL = 37;
constexpr int kWaitMs = 10000;

double microseconds(SteadyClock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// p50 and p99 of the samples (microseconds) as the benchmark's counters.
void reportPercentiles(benchmark::State& state, std::vector<double> samples, const char* prefix = "")
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[std::min(samples.size() - 1, std::size_t(q * samples.size()))]; };
    state.counters[std::string(prefix) + "p50_us"] = at(0.50);
    state.counters[std::string(prefix) + "p99_us"] = at(0.99);
}

// Handles events until the condition holds, asleep between them as the program's main
// loop is: a main thread that spins through the events keeps a core busy, and on a
// loaded machine its time slices, not the program's path, would make the figures.
bool waitAsTheProgram(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The store and the application delegate as the keyboard input sees them; the row's
// hand-over to the action engine is noted.
class BenchKeyboardEnvironment : public QuietKeyboardEnvironment
{
public:
    explicit BenchKeyboardEnvironment(pvl::ObjectContext& store) : m_store(store) { }
    pvl::ObjectContext* store() const override { return &m_store; }
    QString frontmostApp() const override { return QStringLiteral("org.example.front"); }
    QString frontmostAppName() const override { return QStringLiteral("Front"); }
    bool processTrusted() const override { return true; }
    bool performActionForGesture(Gesture*) override
    {
        ran = SteadyClock::now();
        return true;
    }
    std::optional<SteadyClock::time_point> ran;

private:
    pvl::ObjectContext& m_store;
};

// A second client that types and moves the pointer through XTest, as a tool would.
class XTestClient
{
public:
    explicit XTestClient(const QString& display)
        : m_c(xcb_connect(display.toLatin1().constData(), nullptr)),
          m_root(xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root)
    { }
    ~XTestClient() { xcb_disconnect(m_c); }
    void key(uint8_t type, uint8_t code)
    {
        xcb_test_fake_input(m_c, type, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_flush(m_c);
    }
    void moveTo(int x, int y)
    {
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(x), int16_t(y), 0);
        xcb_flush(m_c);
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root;
};

// The display and the program's X11 input on it.
struct X11Bench
{
    X11Bench()
    {
        if (!display.start({.windowManager = false})) {
            error = display.error();
            return;
        }
        qputenv("DISPLAY", display.name().toLatin1());
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        pvl::NotificationCenter::setDefaultCenter(&center);
        defaults = std::make_unique<pvl::UserDefaults>();
        pvl::UserDefaults::setStandard(defaults.get());

        connection = std::make_unique<pvl::X11Connection>(display.name());
        if (!connection->isConnected()) {
            error = QStringLiteral("no connection to %1").arg(display.name());
            return;
        }
        // Subscribed before the raw input listener: the connection's hand-over of each
        // event, for the listener's time on the main thread.
        connection->subscribe([this](const xcb_generic_event_t*) { handedOver = SteadyClock::now(); });
        input = std::make_unique<pvl::X11Input>(*connection);
        grabs = std::make_unique<pvl::X11GrabSource>(chain, display.name());
        grabs->setOwnEventTable(&input->ownEvents());
        input->poster().setGrabHooks([g = grabs.get()] { g->endSwallowedKey(); },
                                     [g = grabs.get()](pvl::OwnEventTable::Kind kind, int detail, qint64 marker) {
                                         g->expectOwnPress(kind, detail, marker);
                                     });
        subscription = pvl::rawInputEvents().subscribe([this](const pvl::RawInputEvent& e) {
            published = SteadyClock::now();
            last = e;
            ++seen;
        });
        xtest = std::make_unique<XTestClient>(display.name());
    }
    ~X11Bench()
    {
        keyboard.reset();
        if (subscription)
            pvl::rawInputEvents().unsubscribe(subscription);
        if (input)
            input->poster().setGrabHooks({}, {});
        grabs.reset();
        input.reset();
        connection.reset();
        xtest.reset();
        pvl::UserDefaults::setStandard(nullptr);
        pvl::NotificationCenter::setDefaultCenter(nullptr);
        display.stop();
    }

    // The keyboard input with the command-K row, its tap up and its grab set.
    bool startKeyboard()
    {
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        Preset* master = PvlRows::addPreset(*store, QStringLiteral("Default"), 2);
        APP* global = PvlRows::addApp(*store, QStringLiteral("PV.G"), {master}, QStringLiteral("Global"));
        Gesture* row = PvlRows::addTrigger(*store, global, master, 0, kKeyboardShortcutClass, kSomeAction);
        row->setKeycode(kVirtualK);
        row->setModifierKeys(qint64(kCommandFlag));
        row->setTriggerOnDown(1);
        row->setIsEnabled(true);
        environment = std::make_unique<BenchKeyboardEnvironment>(*store);
        keyboard = std::make_unique<PVLKeyboardInput>(*environment, chain);
        keyboard->handler.setShortcutsUsed(true);
        keyboard->registrator.registerAllHotKeys();
        // Control stays held; k fires once the tap and its grab are up.
        xtest->key(XCB_KEY_PRESS, kXControlL);
        for (int attempt = 0; attempt < 50; ++attempt)
            if (press() && release())
                return true;
        return false;
    }

    // Presses k; true once the row ran.
    bool press()
    {
        environment->ran.reset();
        xtest->key(XCB_KEY_PRESS, xK());
        return waitAsTheProgram([&] { return environment->ran.has_value(); }, 200);
    }
    // Lets k go; true once the raw stream saw the release.
    bool release()
    {
        const int before = seen;
        xtest->key(XCB_KEY_RELEASE, xK());
        return waitAsTheProgram(
            [&] {
                return seen > before && last.type == pvl::RawInputEvent::Type::KeyUp && last.keyCode == int(kVirtualK);
            },
            kWaitMs);
    }
    static uint8_t xK() { return uint8_t(pvl::X11KeyCodes::xKeyCodeForVirtual(int(kVirtualK))); }

    PvlXDisplay display;
    QString error;
    QTemporaryDir home;
    pvl::NotificationCenter center;
    std::unique_ptr<pvl::UserDefaults> defaults;
    pvl::EventTapChain chain;
    std::unique_ptr<pvl::X11Connection> connection;
    std::unique_ptr<pvl::X11Input> input;
    std::unique_ptr<pvl::X11GrabSource> grabs;
    std::unique_ptr<XTestClient> xtest;
    std::unique_ptr<pvl::ObjectContext> store;
    std::unique_ptr<BenchKeyboardEnvironment> environment;
    std::unique_ptr<PVLKeyboardInput> keyboard;
    pvl::RawInputEventStream::SubscriptionId subscription = 0;
    SteadyClock::time_point handedOver;
    SteadyClock::time_point published;
    pvl::RawInputEvent last;
    int seen = 0;
};

} // namespace

static void BM_X11KeyPressToFirstAction(benchmark::State& state)
{
    X11Bench b;
    if (!b.error.isEmpty()) {
        state.SkipWithError(qPrintable(b.error));
        return;
    }
    if (!b.startKeyboard()) {
        state.SkipWithError("the command-K row never ran");
        return;
    }
    std::vector<double> samples;
    samples.reserve(std::size_t(state.max_iterations));
    for (auto _ : state) {
        b.environment->ran.reset();
        const auto start = SteadyClock::now();
        b.xtest->key(XCB_KEY_PRESS, X11Bench::xK());
        if (!waitAsTheProgram([&] { return b.environment->ran.has_value(); }, kWaitMs)) {
            state.SkipWithError("a press did not run the row");
            break;
        }
        const double us = microseconds(*b.environment->ran - start);
        state.SetIterationTime(us / 1e6);
        samples.push_back(us);
        if (!b.release()) {
            state.SkipWithError("a release never came");
            break;
        }
    }
    b.xtest->key(XCB_KEY_RELEASE, kXControlL);
    reportPercentiles(state, samples);
}
BENCHMARK(BM_X11KeyPressToFirstAction)
    ->Iterations(1000)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

static void BM_X11PointerMotionToRawStream(benchmark::State& state)
{
    X11Bench b;
    if (!b.error.isEmpty()) {
        state.SkipWithError(qPrintable(b.error));
        return;
    }
    std::vector<double> onMainThread;
    std::vector<double> toStream;
    onMainThread.reserve(std::size_t(state.max_iterations));
    toStream.reserve(std::size_t(state.max_iterations));
    int i = 0;
    int wrong = 0;
    for (auto _ : state) {
        const int x = 100 + (i % 2) * 300;
        const int y = 100 + (i % 3) * 200;
        ++i;
        const int before = b.seen;
        const auto start = SteadyClock::now();
        b.xtest->moveTo(x, y);
        if (!waitAsTheProgram([&] { return b.seen > before && b.last.type == pvl::RawInputEvent::Type::Motion; },
                          kWaitMs)) {
            state.SkipWithError("a motion never reached the raw stream");
            break;
        }
        const double us = microseconds(b.published - start);
        state.SetIterationTime(us / 1e6);
        toStream.push_back(us);
        onMainThread.push_back(microseconds(b.published - b.handedOver));
        if (b.last.location != QPointF(x, y))
            ++wrong;
    }
    reportPercentiles(state, toStream);
    reportPercentiles(state, onMainThread, "main_thread_");
    state.counters["wrong_position"] = wrong;
}
BENCHMARK(BM_X11PointerMotionToRawStream)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

static void BM_X11ServerShareOfAGrabbedPress(benchmark::State& state)
{
    const bool rawListener = state.range(0) != 0;
    PvlXDisplay display;
    if (!display.start({.windowManager = false})) {
        state.SkipWithError(qPrintable(display.error()));
        return;
    }
    const QByteArray name = display.name().toLatin1();
    xcb_connection_t* grab = xcb_connect(name.constData(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(grab)).data->root;
    const uint8_t k = X11Bench::xK();
    xcb_grab_key(grab, 1, root, XCB_MOD_MASK_CONTROL, k, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
    free(xcb_get_input_focus_reply(grab, xcb_get_input_focus(grab), nullptr));
    // The raw listener: raw key events on the root, read on a thread of their own until
    // a message to its own window ends the wait.
    xcb_connection_t* raw = nullptr;
    xcb_window_t rawWindow = 0;
    std::thread rawReader;
    if (rawListener) {
        raw = xcb_connect(name.constData(), nullptr);
        free(xcb_input_xi_query_version_reply(raw, xcb_input_xi_query_version(raw, 2, 2), nullptr));
        const uint32_t rawKeys = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
        pvl::X11InputMask mask = pvl::x11InputMask(XCB_INPUT_DEVICE_ALL_MASTER, rawKeys);
        xcb_input_xi_select_events(raw, root, 1, &mask.head);
        rawWindow = xcb_generate_id(raw);
        xcb_create_window(raw, XCB_COPY_FROM_PARENT, rawWindow, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        free(xcb_get_input_focus_reply(raw, xcb_get_input_focus(raw), nullptr));
        rawReader = std::thread([raw] {
            while (xcb_generic_event_t* e = xcb_wait_for_event(raw)) {
                const bool end = (e->response_type & 0x7f) == XCB_CLIENT_MESSAGE;
                free(e);
                if (end)
                    break;
            }
        });
    }
    const auto waitFor = [grab](uint8_t type) {
        while (xcb_generic_event_t* e = xcb_wait_for_event(grab)) {
            const bool found = (e->response_type & 0x7f) == type;
            free(e);
            if (found)
                return true;
        }
        return false;
    };
    XTestClient xtest(display.name());
    xtest.key(XCB_KEY_PRESS, kXControlL);
    std::vector<double> samples;
    samples.reserve(std::size_t(state.max_iterations));
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        xtest.key(XCB_KEY_PRESS, k);
        if (!waitFor(XCB_KEY_PRESS)) {
            state.SkipWithError("the connection to the display ended");
            break;
        }
        const double us = microseconds(SteadyClock::now() - start);
        state.SetIterationTime(us / 1e6);
        samples.push_back(us);
        xcb_allow_events(grab, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
        xcb_flush(grab);
        xtest.key(XCB_KEY_RELEASE, k);
        if (!waitFor(XCB_KEY_RELEASE)) {
            state.SkipWithError("the connection to the display ended");
            break;
        }
    }
    xtest.key(XCB_KEY_RELEASE, kXControlL);
    if (raw) {
        pvl::sendWakeMessage(raw, rawWindow);
        rawReader.join();
        xcb_disconnect(raw);
    }
    xcb_disconnect(grab);
    display.stop();
    reportPercentiles(state, samples);
}
BENCHMARK(BM_X11ServerShareOfAGrabbedPress)
    ->ArgName("raw_listener")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1000)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

PVL_QT_BENCHMARK_MAIN();
