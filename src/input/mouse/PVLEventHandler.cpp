/*
 * Creates the program's event taps, decides which of them are on, and routes what they deliver.
 * Construction loads the settings, makes the taps and joins them to the run loop; if a tap cannot
 * be made, the program schedules its own restart. Callbacks first deal with the notices that a tap
 * was disabled, then check m_currentlyActive, and then pass the event to the click, move or drag
 * handling. Settings changes that arrive while the desktop is idle are held back until a callback
 * sees input. The key tap for shortcut recording stands apart: it is made on demand and holds a
 * keyboard grab while it is on.
 */
#include "input/mouse/PVLEventHandler.h"

#include "app/PVLLog.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/SessionNotifications.h"
#include "platform/events/EventFlags.h"
#include "platform/events/EventMarkers.h"
#include "platform/events/SystemInformation.h"

#include <QCoreApplication>

#include <tuple>

using pvl::EventTapLocation;
using pvl::EventTapOptions;
using pvl::EventTapPlacement;
using pvl::TapEvent;
using pvl::TapEventType;

namespace {

// Selects the member function that makeTap binds to a tap. Generic and Moved both lead to allCB
// and differ in its moved argument.
enum class Callback
{
    Generic,
    Moved,
    NormalMice,
    NonInterceptingDrag,
    ShortcutFetch
};

// The fixed recipe of one tap. Rows are looked up by TapId, so the table and that enum must keep
// the same order.
struct TapSpec
{
    EventTapLocation location;
    EventTapPlacement placement;
    EventTapOptions options;
    // The bits select which events the tap receives. For example, 0x800007E is 0x800005E with 0x20
    // added, and 0x20 is the whole mask of the pointer-move tap: that is how ClickAndMoveTap
    // differs from SessionClickTap.
    pvl::TapEventMask mask;
    Callback callback;
};

constexpr auto HID = EventTapLocation::HID;
constexpr auto Session = EventTapLocation::Session;
constexpr auto Head = EventTapPlacement::HeadInsert;
constexpr auto Tail = EventTapPlacement::TailAppend;
constexpr auto Active = EventTapOptions::Default;
constexpr auto Listen = EventTapOptions::ListenOnly;

// The taps by PVLEventHandler::TapId. The non-intercepting drag tap turns active when
// "PVLThreeFingerDragCompatibilityMode" is 1 at creation.
constexpr std::array<TapSpec, PVLEventHandler::kTapCount> kTaps = {{
    {HID, Head, Listen, 0x1000, Callback::Generic}, // flagschangedTap
    {HID, Head, Active, 0x60040000, Callback::Generic}, // eventTapGestures
    {Session, Tail, Active, 0x800005E, Callback::Generic}, // eventTapSpotify
    {Session, Tail, Active, 0x800007E, Callback::Generic}, // eventTapChrome
    {HID, Head, Active, 0x800005E, Callback::Generic}, // eventTapWithoutGestures
    {Session, Head, Active, 0x20, Callback::Moved}, // eventTapMouseMoved
    {HID, Tail, Active, 0x400000, Callback::Generic}, // eventTapScroll
    {HID, Tail, Active, 0x6000000, Callback::NormalMice}, // eventTapNormalMice
    {HID, Tail, Active, 0x8000040, Callback::Generic}, // eventTapDragIntercepting
    {HID, Tail, Listen, 0x8000040, Callback::NonInterceptingDrag}, // eventTapDragNonIntercepting
    {HID, Head, Active, 0x400, Callback::ShortcutFetch}, // eventTap2
}};

// The order in which the run-loop sources of the ten start taps are added.
constexpr std::array<PVLEventHandler::TapId, PVLEventHandler::kStartTapCount> kSourceOrder = {
    PVLEventHandler::GesturesTap,     PVLEventHandler::HIDClickTap,         PVLEventHandler::MouseMovedTap,
    PVLEventHandler::ScrollTap,       PVLEventHandler::DragInterceptingTap, PVLEventHandler::DragNonInterceptingTap,
    PVLEventHandler::NormalMiceTap,   PVLEventHandler::SessionClickTap,     PVLEventHandler::FlagsChangedTap,
    PVLEventHandler::ClickAndMoveTap,
};

// Alternatives for the same clicks: spotifiedTapEnable switches on at most one of them, so that a
// click is not handled twice.
constexpr std::array<PVLEventHandler::TapId, 3> kClickTaps = {
    PVLEventHandler::HIDClickTap, PVLEventHandler::SessionClickTap, PVLEventHandler::ClickAndMoveTap};

// The settings reload waits for the user when the desktop has been idle this long.
constexpr double kIdleSecondsForDefaults = 20;
constexpr double kRestartDelay = 2.0;
constexpr double kResetPinchDelay = 0.5;
constexpr double kShortcutFetchRetry = 0.01;
// Compared with the attempt that has just failed: attempts 0, 1 and 2 schedule another, so attempt
// 3 is the last, about 0.03 seconds after the first.
constexpr int kShortcutFetchMaxRetry = 2;
constexpr qint64 kStopRecordingDrawing = 161;
constexpr double kReplayedRightClickDelay = 0.02;

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

} // namespace

// The order matters: settings are loaded before the taps are made, because startMonitoring reads
// them to choose which taps start on.
PVLEventHandler::PVLEventHandler(PVLEventHandlerEnvironment& environment, pvl::EventTapChain& chain)
    : m_env(environment), m_chain(chain), m_ownPid(QCoreApplication::applicationPid())
{
    const double now = pvl::clock().now();
    m_wheelTriggerTimes.fill(now);
    auto& center = pvl::NotificationCenter::defaultCenter();
    auto observe = [&](const char* name, auto handler) {
        // Kept in m_observers so that the destructor can drop the registrations, whose handlers
        // hold this.
        m_observers.emplace_back(center, center.addObserver(QString::fromLatin1(name), nullptr, handler));
    };
    observe(pvl::SessionNotifications::sessionDidBecomeActive,
            [this](const pvl::Notification& n) { userSessionSwitched(n.name); });
    observe(pvl::SessionNotifications::sessionDidResignActive,
            [this](const pvl::Notification& n) { userSessionSwitched(n.name); });
    m_cmdScrollTime = now;
    observe(pvl::UserDefaults::didChangeNotification, [this](const pvl::Notification&) { userDefaultsChanged(); });
    // This first load cannot be postponed by the idle test, since m_eventHandlerInitedUD is still
    // false. No tap exists yet, so the load changes settings and flags but switches no tap.
    userDefaultsChanged();
    m_mouseClickFetch = true;
    startMonitoring();
    // The program ended while the slow mouse was on: the saved accelerations come back.
    restoreSlowMouse();
    // The settings load above already ran this once, but before the taps existed.
    updateMouseGrabs();
}

// Notifications and timers hold this, so they end first; the grabs go next and the taps they
// belong to go last.
PVLEventHandler::~PVLEventHandler()
{
    m_observers.clear();
    for (auto& t : m_timers)
        t.cancel();
    // At quit the pointer gets its own acceleration back.
    if (m_corners.didEnableSlowMouse)
        toggleSlowMouse();
    m_buttons.drawingTimer.cancel();
    m_buttons.mouseRepeatTimer.cancel();
    m_corners.cornerMoveTimer.cancel();
    for (auto id : m_mouseGrabs)
        m_chain.removeGrab(id);
    // Zero means that no keyboard grab is held.
    if (m_keyboardGrab)
        m_chain.removeGrab(m_keyboardGrab);
    for (auto& tap : m_taps)
        m_chain.removeTap(tap);
}

// ---- taps ----------------------------------------------------------------------------

bool PVLEventHandler::tapOn(TapId id) const
{
    return tapValid(id) && m_taps[id]->isEnabled();
}

// Switches one tap, and does nothing for a tap that is missing or invalid, so callers need not
// check. For the key tap it also keeps the keyboard grab in step with the switch.
void PVLEventHandler::setTap(TapId id, bool on)
{
    if (tapValid(id))
        m_taps[id]->setEnabled(on);
    if (id == ShortcutFetchTap && tapValid(id)) {
        // On a desktop that delivers input to its windows before the taps see it, the
        // keys reach the program alone only while it holds the keyboard.
        if (on && !m_keyboardGrab)
            m_keyboardGrab = m_chain.addGrab(pvl::EventGrab{pvl::EventGrab::Kind::Keyboard}, m_taps[id]);
        else if (!on && m_keyboardGrab) {
            // Resetting the ID to zero lets the next switch-on take a new grab; while it is not
            // zero, a repeated switch-on adds none.
            m_chain.removeGrab(m_keyboardGrab);
            m_keyboardGrab = 0;
        }
    }
}

std::shared_ptr<pvl::InputTap> PVLEventHandler::makeTap(TapId id)
{
    const TapSpec& spec = kTaps[id];
    pvl::EventTapRequest request{spec.location, spec.placement, spec.options, spec.mask};
    // The setting is read here and nowhere later, so a change takes effect when the tap is next
    // made.
    if (id == DragNonInterceptingTap &&
        defaults().integerForKey(QStringLiteral("PVLThreeFingerDragCompatibilityMode")) == 1)
        request.options = EventTapOptions::Default;
    // The lambdas capture this, so the taps must be removed from the chain before the handler is
    // gone, as the destructor does.
    pvl::EventTapCallback callback;
    switch (spec.callback) {
    case Callback::Generic:
        callback = [this](pvl::InputTap&, TapEventType t, TapEvent& e) { return allCB(t, e, false); };
        break;
    case Callback::Moved:
        callback = [this](pvl::InputTap&, TapEventType t, TapEvent& e) { return allCB(t, e, true); };
        break;
    case Callback::NormalMice:
        callback = [this](pvl::InputTap&, TapEventType t, TapEvent& e) { return normalMiceCallback(t, e); };
        break;
    case Callback::NonInterceptingDrag:
        callback = [this](pvl::InputTap&, TapEventType t, TapEvent& e) { return nonInterceptingDragCallback(t, e); };
        break;
    case Callback::ShortcutFetch:
        callback = [this](pvl::InputTap&, TapEventType t, TapEvent& e) { return myCGEventCallback2(t, e); };
        break;
    }
    // The result may be null or invalid; startMonitoring and createEventTap test for both.
    return m_chain.createTap(request, std::move(callback));
}

bool PVLEventHandler::systemAtLeast(int major, int minor) const
{
    const auto v = pvl::systemInformation().version();
    // Compares the major number first and the minor one only on a tie: against 10.13, version
    // 10.15 passes because 15 is at least 13, and 11.0 passes on its major number alone.
    return std::tie(v.major, v.minor) >= std::tie(major, minor);
}

// Whether the gestures tap is wanted: pinching or rotating is in use, aggressive mode is set, or
// the system is older than 10.11. The contact-frame thread gets here through the switches, so it
// reads the atomic copy of the mode, not m_settings.
bool PVLEventHandler::gestureCondition() const
{
    return m_env.isTPPinchingOrRotatingUsed() || m_aggressiveMode || !systemAtLeast(10, 11);
}

// ---- start ---------------------------------------------------------------------------

void PVLEventHandler::startMonitoring()
{
    // Without trust no tap is made and m_currentlyActive is left as it was, false at construction.
    // The restart counter is not touched either, so this case never leads to a restart.
    if (!m_env.processTrusted()) {
        PVLLog("EVENTTAP", "not trusted");
        return;
    }
    PVLLog("EVENTTAP", "is trusted");

    // Stops before ShortcutFetchTap, whose index equals kStartTapCount.
    for (int id = 0; id < kStartTapCount; ++id)
        m_taps[id] = makeTap(TapId(id));

    setTap(FlagsChangedTap, true);
    setTap(NormalMiceTap, true);
    setTap(MouseMovedTap, false);
    setTap(ScrollTap, true);
    // Repeating the call is harmless because it makes the same choice again, and it changes
    // nothing unless all three taps are valid.
    for (TapId id : kClickTaps)
        if (tapValid(id))
            spotifiedTapEnable(true);
    setTap(DragNonInterceptingTap, m_settings.w7DragResize || hasDrawView());
    setTap(DragInterceptingTap, false);

    // A second try for this one tap before its absence counts as a failed start below.
    if (!m_taps[GesturesTap])
        m_taps[GesturesTap] = makeTap(GesturesTap);
    // Taps are made switched on; this one stays on only under the gesture condition.
    setTap(GesturesTap, gestureCondition());

    m_currentlyActive = true;

    const qint64 counter = defaults().integerForKey(QString::fromLatin1(kRestartCounterKey));
    const bool allExist =
        std::all_of(m_taps.begin(), m_taps.begin() + kStartTapCount, [](const auto& t) { return t != nullptr; });
    // A null tap leads to the restart path below, while a tap that exists but is invalid is only
    // reported. A complete set puts the counter back to -1, so that earlier failures do not count
    // towards the limit.
    if (allExist) {
        if (counter >= -1)
            defaults().setInteger(QString::fromLatin1(kRestartCounterKey), -1);
        const bool allValid =
            std::all_of(m_taps.begin(), m_taps.begin() + kStartTapCount, [](const auto& t) { return t->isValid(); });
        if (allValid) {
            // The run-loop order differs from the creation order, so keep the two lists apart when
            // adding a tap.
            for (TapId id : kSourceOrder)
                m_taps[id]->addToRunLoop();
        } else {
            PVLLog("EVENTTAP", "there was a problem generating the event taps");
            // The program sees no input now; the user is told once instead of only the log.
            if (!m_invalidTapReported) {
                m_invalidTapReported = true;
                m_env.deliverUserNotification(pvl::UserNotification{
                    QStringLiteral("Pivolan cannot see your input"),
                    QStringLiteral("The desktop refused the program's event taps. Mouse and modifier "
                                   "triggers do not work until Pivolan is restarted.")});
            }
        }
        return;
    }

    // Counts this failed start for the next process to read. Beginning at -1, starts that read -1
    // to 29 schedule a restart, and the one that reads 30 gives up.
    defaults().setInteger(QString::fromLatin1(kRestartCounterKey), counter + 1);
    if (counter >= kMaxRestarts) {
        // Giving up after so many restarts is a failure, and the status says so.
        PVLLog("EVENTTAP", "the event taps could not be created after %1 restarts; giving up", counter);
        defaults().synchronize();
        m_env.endProcess(EXIT_FAILURE);
        return;
    }
    // Written out before the restart is scheduled; a count that was lost would let the program
    // restart without end.
    defaults().synchronize();
    // The timer is kept so that the destructor can cancel it, because its lambda uses this.
    m_timers.push_back(pvl::clock().callAfter(kRestartDelay, [this] { m_env.restartApp(); }));
    PVLLog("EVENTTAP",
           "[PVL Logmessage:] Pivolan encountered an error and will now restart iself. Maybe the "
           "system wasn't initialized completely.");
}

// ---- click-tap selection and re-enabling ---------------------------------------------

void PVLEventHandler::spotifiedTapEnable(bool on)
{
    // All three taps or nothing: with one of them missing, even a request to switch off changes
    // nothing.
    for (TapId id : kClickTaps)
        if (!tapValid(id))
            return;
    // The arguments stand for the HID, session and click-and-move taps, in that order.
    auto set = [this](bool hid, bool session, bool chrome) {
        setTap(HIDClickTap, hid);
        setTap(SessionClickTap, session);
        setTap(ClickAndMoveTap, chrome);
    };
    if (!on) {
        set(false, false, false);
        return;
    }
    // The choice depends on the frontmost app, so it has to be made again after an app switch;
    // adjustEventTapsForProblematicApps does that.
    const QString front = m_env.frontmostApp();
    if (systemAtLeast(10, 13) && front == QLatin1String("com.apple.dt.Xcode") &&
        defaults().boolForKey(QStringLiteral("PVLEnableXCodeCompatibilityMode"))) {
        set(false, false, false);
    } else if (m_env.monitorMouseMovementForApp(front)) {
        // Remembered so that the enable and disable switches know which of the three taps to look
        // at.
        m_chromified = true;
        set(false, false, true);
    } else {
        m_chromified = false;
        // Read once, so that the two arguments are opposites even if another thread changes the
        // flag in between: true gives the session tap, false the HID tap.
        const bool spotified = m_spotified;
        set(!spotified, spotified, false);
    }
}

// Brings back taps that went off, after a time-out or a sleep. Apart from the new choice among the
// click taps it only switches on, and the drag and move taps return only if something still needs
// them.
void PVLEventHandler::reenableAll()
{
    if (!tapValid(NormalMiceTap) || !tapValid(GesturesTap))
        return;
    spotifiedTapEnable(true);
    if (gestureCondition() && !tapOn(GesturesTap))
        setTap(GesturesTap, true);
    for (TapId id : {ScrollTap, NormalMiceTap, FlagsChangedTap})
        if (!tapOn(id))
            setTap(id, true);
    // Any one user of drags is enough: an edge resize, a drawing being recorded or the snap areas.
    if (!tapOn(DragNonInterceptingTap) && (m_w7Resizing || hasDrawView() || m_env.hasSnapAreaController()))
        setTap(DragNonInterceptingTap, true);
    if (!tapOn(MouseMovedTap) && (m_windowMovingE || m_windowResizingE || hasDrawView()))
        setTap(MouseMovedTap, true);
    m_env.keyboardReenableAll();
}

// ---- switches ------------------------------------------------------------------------

void PVLEventHandler::enableEventTapWithoutGestures()
{
    // The same precedence as in spotifiedTapEnable: the click-and-move tap wins over the session
    // tap, and the HID tap is what remains.
    const TapId selected = m_chromified ? ClickAndMoveTap : m_spotified ? SessionClickTap : HIDClickTap;
    // The tap is tested first to spare a new choice while it is already on. The call below asks
    // for the frontmost app again, so a different tap may come on.
    if (m_currentlyActive && !tapOn(selected))
        spotifiedTapEnable(true);
}

void PVLEventHandler::disableEventTapWithoutGestures()
{
    const TapId selected = m_chromified ? ClickAndMoveTap : m_spotified ? SessionClickTap : HIDClickTap;
    if (m_currentlyActive && tapOn(selected))
        spotifiedTapEnable(false);
}

void PVLEventHandler::enableEventTapWithGestures()
{
    if (gestureCondition() && tapValid(GesturesTap) && !tapOn(GesturesTap) && m_currentlyActive)
        setTap(GesturesTap, true);
}

void PVLEventHandler::disableEventTapWithGestures()
{
    // Aggressive mode needs the gestures tap all the time, so the request is ignored then.
    if (tapOn(GesturesTap) && m_currentlyActive && !m_aggressiveMode)
        setTap(GesturesTap, false);
}

void PVLEventHandler::enableEventTapScroll()
{
    if (tapValid(ScrollTap) && !tapOn(ScrollTap) && m_currentlyActive)
        setTap(ScrollTap, true);
}

void PVLEventHandler::disableEventTapScroll()
{
    if (tapOn(ScrollTap) && m_currentlyActive)
        setTap(ScrollTap, false);
}

void PVLEventHandler::enableEventTapMouseMoved()
{
    // Unlike the scroll switch, this does not ask whether the program is active.
    if (tapValid(MouseMovedTap) && !tapOn(MouseMovedTap))
        setTap(MouseMovedTap, true);
}

void PVLEventHandler::disableEventTapMouseMoved()
{
    if (!tapOn(MouseMovedTap))
        return;
    // These flags go down with the tap; if the moving or resizing flag stayed set, the next
    // reenableAll would switch the tap on again.
    m_windowMovingE = false;
    m_windowResizingE = false;
    m_synthDrag = false;
    setTap(MouseMovedTap, false);
}

void PVLEventHandler::enableEventTapMouseDragged()
{
    if (tapValid(DragNonInterceptingTap) && !tapOn(DragNonInterceptingTap))
        setTap(DragNonInterceptingTap, true);
}

void PVLEventHandler::enabeEventTapDragIntercept()
{
    if (tapValid(DragInterceptingTap) && !tapOn(DragInterceptingTap))
        setTap(DragInterceptingTap, true);
}

void PVLEventHandler::disableEventTapDragIntercept()
{
    if (tapOn(DragInterceptingTap))
        setTap(DragInterceptingTap, false);
}

// Makes the click-tap choice again for the app now in front. If all three taps were off they stay
// off, so an app switch does not undo an earlier switch-off.
void PVLEventHandler::adjustEventTapsForProblematicApps()
{
    if (!m_taps[ClickAndMoveTap] || !m_taps[HIDClickTap])
        return;
    const bool anyOn = tapOn(HIDClickTap) || tapOn(SessionClickTap) || tapOn(ClickAndMoveTap);
    spotifiedTapEnable(m_currentlyActive && anyOn);
}

// ---- life cycle ----------------------------------------------------------------------

void PVLEventHandler::disable(bool disabled)
{
    if (!tapValid(GesturesTap) || !tapValid(DragInterceptingTap))
        return;
    if (disabled) {
        // Cleared before the taps go off, so events still arriving through allCB are already
        // passed on untouched.
        m_currentlyActive = false;
        spotifiedTapEnable(false);
        // The modifier tap stays on: releasing the combination that disabled the
        // program must be seen to enable it again.
        for (TapId id :
             {MouseMovedTap, ScrollTap, DragInterceptingTap, DragNonInterceptingTap, GesturesTap, NormalMiceTap})
            setTap(id, false);
    } else {
        m_currentlyActive = true;
        spotifiedTapEnable(true);
        setTap(NormalMiceTap, true);
        // The intercepting drag tap is forced off only when nothing follows drags; otherwise it
        // keeps its state.
        const bool dragTracking = m_settings.w7DragResize || hasDrawView();
        if (!dragTracking)
            setTap(DragInterceptingTap, false);
        setTap(DragNonInterceptingTap, dragTracking);
        setTap(FlagsChangedTap, true);
        setTap(MouseMovedTap, false);
        setTap(ScrollTap, true);
        for (TapId id : kClickTaps)
            if (m_taps[id])
                spotifiedTapEnable(true);
        if (gestureCondition())
            setTap(GesturesTap, true);
        m_currentlyActive = true;
    }
    m_env.keyboardDisable(disabled);
    updateMouseGrabs();
}

// Drops the state of clicks, window moves and command-tab that was under way, then reloads the
// settings and brings the taps back.
void PVLEventHandler::resetAfterSleep()
{
    PVLLog("WAKE", "EVENTHANDLER RESET");
    // Makes the reload below count as a first load, so it is not postponed although the last input
    // may lie far back.
    m_eventHandlerInitedUD = false;
    m_env.leftMouseUp();
    forceMiddleClickStopIfNecessary();
    m_w7Resizing = false;
    resetWindowMoving();
    m_windowMovingE = false;
    m_windowResizingE = false;
    m_synthDrag = false;
    m_noMouseUp = false;
    m_buttons.lastClickSingleFinger = m_buttons.lastClickTwoFinger = m_buttons.lastClickThreeFinger = false;
    m_buttons.lastClickThreeFingerCAD = false;
    m_cmdTabOn = false;
    m_rotateCounter = 0;
    m_zoomCounter = 0;
    m_settings.clearWakeReloaded();
    m_createdEventTap = false;
    m_currentlyActive = true;
    // Has to come before reenableAll, which uses the freshly loaded aggressive mode when it
    // decides on the gestures tap.
    userDefaultsChanged();
    reenableAll();
}

void PVLEventHandler::userSessionSwitched(const QString& notificationName)
{
    const bool resigned = notificationName == QLatin1String(pvl::SessionNotifications::sessionDidResignActive);
    // Compared with the current state, so a repeated notification does not switch the taps again.
    if (resigned && m_currentlyActive) {
        // Only the gestures and click taps are switched off here. For the taps of allCB that stay
        // on, this flag makes it return ordinary events unchanged, modifier changes excepted.
        m_currentlyActive = false;
        setTap(GesturesTap, false);
        spotifiedTapEnable(false);
    } else if (!resigned && !m_currentlyActive) {
        m_currentlyActive = true;
        if (gestureCondition() && tapValid(GesturesTap) && !tapOn(GesturesTap))
            setTap(GesturesTap, true);
        spotifiedTapEnable(true);
    }
    updateMouseGrabs();
}

// Reloads the settings and brings the flags, the drag tap and the grabs into line with them. It
// runs at start, on each defaults notification, after sleep and when a postponed reload comes due.
void PVLEventHandler::userDefaultsChanged()
{
    // Writing a repaired value back notifies again; that load adds nothing.
    if (m_reloading)
        return;
    // After a first load, a change that arrives when the desktop has been idle for 25 seconds is
    // only marked as pending; after 5 seconds it is loaded at once.
    if (m_eventHandlerInitedUD && m_env.secondsSinceLastInputEvent() > kIdleSecondsForDefaults) {
        // Left for the user's return: the next input event the taps see runs it.
        m_defaultsChangePending = true;
        return;
    }
    m_reloading = true;
    // A load that runs for any reason also settles a postponed one.
    m_defaultsChangePending = false;
    m_eventHandlerInitedUD = true;
    m_touchBarBandHeight = 2.0;
    m_spotified = true;
    m_settings.load(defaults());
    // Copied to an atomic because the tap switches read it from the contact-frame thread, while
    // m_settings belongs to the main thread.
    m_aggressiveMode = m_settings.aggressiveMode;
    m_w7DragResize = m_settings.w7DragResize;
    m_w7Resizing = m_settings.w7Resizing();
    if (tapValid(DragNonInterceptingTap) && tapOn(DragNonInterceptingTap) != m_settings.w7DragResize)
        setTap(DragNonInterceptingTap, m_settings.w7DragResize);
    m_reloading = false;
    updateMouseGrabs();
}

void PVLEventHandler::noteInput()
{
    // The exchange tests and clears the flag in one step, so a burst of events queues one reload.
    // The zero delay moves the load out of the tap callback.
    if (m_defaultsChangePending.exchange(false))
        m_timers.push_back(pvl::clock().callAfter(0, [this] { userDefaultsChanged(); }));
}

// ---- shortcut fetch ------------------------------------------------------------------

void PVLEventHandler::enableShortcutFetch(int attempt)
{
    // Attempt 0 is the recorder's own request; higher numbers are retries, which must not revive a
    // recording that has ended.
    if (attempt == 0)
        m_shortcutFetchWanted = true;
    else if (!m_shortcutFetchWanted)
        return; // the recording ended before this retry
    m_env.setCurrentlyRecordingShortcut(true);
    m_env.setLastShortcutRecordingTime(pvl::clock().absoluteTime());
    // One creation per recording: the retries wait for it instead of posting more (each
    // refused creation shows an alert).
    if (!m_createdEventTap && attempt == 0 && !m_fetchCreationPosted) {
        m_fetchCreationPosted = true;
        // The tap is created in a later turn of the clock, so this first attempt usually finds
        // none and depends on the retries below.
        m_timers.push_back(pvl::clock().callAfter(0, [this] {
            m_fetchCreationPosted = false;
            createEventTap();
        }));
    }
    // A tap left from an earlier recording is switched on at once and needs no retry.
    if (tapValid(ShortcutFetchTap) && !tapOn(ShortcutFetchTap)) {
        setTap(ShortcutFetchTap, true);
        return;
    }
    if (attempt <= kShortcutFetchMaxRetry)
        m_timers.push_back(
            pvl::clock().callAfter(kShortcutFetchRetry, [this, attempt] { enableShortcutFetch(attempt + 1); }));
}

void PVLEventHandler::createEventTap()
{
    if (tapValid(ShortcutFetchTap)) {
        PVLLog("EVENTTAP", "trying to create another  event tap");
        return;
    }
    // Either permission is enough; the alert appears only when both are missing.
    if (!m_env.accessibilityApiEnabled() && !m_env.processTrusted()) {
        m_env.runModalAlert(pvl::AlertRequest{
            QStringLiteral("Could not start global shortcut fetching."),
            QStringLiteral("Please enable accessibility for PVL in the Security and Privacy pane of your System "
                           "Preferences."),
            {QStringLiteral("OK")}});
        return;
    }
    m_createdEventTap = true;
    auto tap = makeTap(ShortcutFetchTap);
    if (tap && tap->isValid()) {
        tap->addToRunLoop();
        // The tap starts off, and a retry of enableShortcutFetch switches it on through setTap,
        // which also takes the keyboard grab.
        tap->setEnabled(false);
        m_taps[ShortcutFetchTap] = tap;
    } else {
        // m_taps is not filled in this case, so tapValid stays false and the retries run out
        // without effect.
        m_chain.removeTap(tap);
    }
}

void PVLEventHandler::disableShortcutFetch()
{
    // Cleared first, so that a retry still waiting returns without taking the keyboard.
    m_shortcutFetchWanted = false;
    m_env.setLastShortcutRecordingTime(pvl::clock().absoluteTime());
    m_env.setCurrentlyRecordingShortcut(false);
    // Going through setTap also gives back the keyboard grab.
    if (m_createdEventTap && tapOn(ShortcutFetchTap))
        setTap(ShortcutFetchTap, false);
}

// ---- callbacks -----------------------------------------------------------------------

bool PVLEventHandler::isOwnEvent(const TapEvent& event) const
{
    // Either mark is enough: the marker in the event's user data, or this process as its source.
    return event.integerValueField(pvl::TapEventField::EventSourceUserData) == pvl::EventMarkers::kPointer ||
        event.integerValueField(pvl::TapEventField::EventSourceUnixProcessID) == m_ownPid;
}

// Common callback of the generic and move taps. Returning the event lets it travel on, and
// returning null swallows it. The moved argument tells whether the dedicated move tap called.
TapEvent* PVLEventHandler::allCB(TapEventType type, TapEvent& event, bool moved)
{
    if (type == TapEventType::TapDisabledByUserInput)
        return &event;
    if (type == TapEventType::TapDisabledByTimeout) {
        if (m_cmdTabOn) {
            m_cmdTabOn = false;
            m_env.setCmdTab(false);
            return &event;
        }
        // Releases may have been missed while the tap was off, so the button state is dropped and
        // the taps are brought back.
        m_mouseWasDown = false;
        reenableAll();
        forceMiddleClickStopIfNecessary();
        m_noMouseUp = false;
        m_timers.push_back(pvl::clock().callAfter(kResetPinchDelay, [this] { m_env.resetPinch(); }));
        return nullptr;
    }
    // Notices about disabled taps have returned above, so only real input can trigger a postponed
    // reload.
    noteInput();
    if (!m_currentlyActive && type != TapEventType::FlagsChanged)
        return &event;
    switch (type) {
    case TapEventType::LeftMouseUp:
        // With control held a left release is the secondary button's.
        if (!(event.flags() & pvl::EventFlags::kControl))
            return mouseUpCallback(type, event);
        [[fallthrough]];
    case TapEventType::RightMouseUp:
        // A running timer means that the press is still being followed for a drawing.
        // endDrawingRequest cancels it, and the release then skips this block.
        if (m_buttons.drawingTimer.isValid()) {
            // The way the pointer went since the last tick, and the release's position, end
            // the stroke (the ticks may have missed all of it).
            updateMousePositionForDrawing();
            // The timer ends before the final position is sent, so no tick can add a point after
            // the release.
            m_buttons.drawingTimer.cancel();
            if (hasDrawView())
                sendDrawingPosition(event.location());
            m_buttons.drawingTrail.clear();
            // Comes after the last position has been sent, so that the view has the whole stroke
            // when recording stops.
            m_env.performMouseAction(kStopRecordingDrawing);
            // A press that drew nothing was swallowed: the right click comes now.
            if (!m_buttons.drawingHasMoved || m_buttons.requestedRightMouseDrawing)
                m_timers.push_back(pvl::clock().callAfter(kReplayedRightClickDelay, [this] { m_env.rightClick(); }));
        }
        return mouseUpCallback(type, event);
    case TapEventType::OtherMouseUp:
        return mouseUpCallback(type, event);
    case TapEventType::Magnify:
        return &event;
    case TapEventType::MouseMoved:
        // The click-and-move tap can also deliver moves. They pass unchanged there, so that a move
        // is not handled once by it and again by the move tap.
        if (!moved)
            return &event;
        break;
    default:
        break;
    }
    // The flag decides the route, not the event type, so whatever the move tap delivers past the
    // switch goes to the move handling.
    if (moved)
        return handleMouseMovedEvent(event, type);
    return handleEvent(event, type);
}

TapEvent* PVLEventHandler::nonInterceptingDragCallback(TapEventType type, TapEvent& event)
{
    // Disabled-tap notices go to allCB, so this tap shares its recovery instead of repeating it.
    if (pvl::isTapPseudoEvent(type))
        return allCB(type, event, false);
    noteInput();
    if ((!m_currentlyActive && type != TapEventType::FlagsChanged) || type == TapEventType::Magnify)
        return &event;
    return handleEventDragNOIntercept(event, type);
}

// Callback of the key tap. Apart from the notice that the tap was disabled by user input, it
// returns null, so captured keys do not travel on to other programs.
TapEvent* PVLEventHandler::myCGEventCallback2(TapEventType type, TapEvent& event)
{
    if (type == TapEventType::TapDisabledByUserInput)
        return &event;
    if (type == TapEventType::TapDisabledByTimeout) {
        // Comes back on only while a recorder still wants keys; otherwise this call switches the
        // tap off and releases the keyboard.
        setTap(ShortcutFetchTap, m_shortcutFetchWanted);
        return nullptr;
    }
    // Every key goes to the recorder alone; keys are never logged here. The recorder
    // hears of it once the delivery is over, since what it does with a key (a save, the
    // hot keys registered again) changes the taps.
    if (type == TapEventType::KeyDown && shortcutFetchReceiver()) {
        // Copied now because the event is only borrowed for the length of this callback.
        const qint64 keyCode = event.integerValueField(pvl::TapEventField::KeyboardEventKeycode);
        const quint64 flags = event.flags();
        const quint64 timestamp = event.timestamp();
        pvl::clock().callAfter(0, [keyCode, flags, timestamp] {
            // Looked up again when it runs: a recorder removed in the meantime gets nothing, and
            // one that replaced it gets the key.
            if (const ShortcutFetchReceiver& receiver = shortcutFetchReceiver())
                receiver(keyCode, flags, timestamp);
        });
        return nullptr;
    }
    // Reached for a key press without a recorder and for any other event type; the program's own
    // windows get the event instead.
    m_env.sendEventToApplication(event);
    return nullptr;
}

PVLEventHandler::ShortcutFetchReceiver& PVLEventHandler::shortcutFetchReceiver()
{
    // A local static is built on first use and shared by all handlers, so a recorder can register
    // before any handler exists.
    static ShortcutFetchReceiver receiver;
    return receiver;
}

void PVLEventHandler::setShortcutFetchReceiver(ShortcutFetchReceiver receiver)
{
    // Replaces the previous recorder. An empty function removes it, and keys then go to the
    // program's windows.
    shortcutFetchReceiver() = std::move(receiver);
}
