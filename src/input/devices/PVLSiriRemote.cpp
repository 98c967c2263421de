/*
 * Turns a touch remote's button values and surface frames into triggers or pointer actions. Button
 * values arrive through the HID manager's callbacks, surface frames through siriRemoteCallback on
 * another thread; the two meet in the atomic touch position and clicked flag, which let a surface
 * click choose its zone and a held click scroll. Frames with one contact follow the finger, and
 * the first empty frame after a touch decides whether it was a tap. In trackpad mode the same
 * input moves, clicks, drags and scrolls instead of firing triggers. Surface frames have an effect
 * beyond the live view only after startHIDNotification has set the enabled flag.
 */
#include "input/devices/PVLSiriRemote.h"

#include "app/PVLLog.h"
#include "input/trackpad/PVLContactPipeline.h"
#include "input/trackpad/PVLGestureObserver.h"
#include "input/trackpad/PVLTouchSettings.h"

#include <algorithm>
#include <cmath>

namespace {

// Both the delay before a hold trigger and the press length beyond which a release no longer fires
// the click trigger; the two must stay equal, or a press could fire both or neither.
constexpr double kHoldTime = 0.8;
constexpr quint32 kConsumerPage = 12;
constexpr quint32 kGenericDesktopPage = 1;
constexpr quint32 kSurfaceClick = 128;
constexpr quint32 kPower = 48;
// A value of lastTap. A frame that finds it leaves the multi-finger flags and tap values alone,
// then sets lastTap to 1.
constexpr int kScrollMark = -2;
// The trackpad input's mark of a touch it keeps for itself.
constexpr int kKeptMark = -4;

// The plain buttons: usage, click trigger, hold trigger and the name logged.
struct Button
{
    quint32 usage;
    qint64 click, hold;
    const char* name;
};
// Matched by usage alone; siriRemoteInput has already limited the page to 12 or 1. Usage 233, for
// example, fires 320 when released early and 332 when held.
constexpr Button kButtons[] = {
    {233, 320, 332, "volume up"},  {234, 321, 333, "volume down"},   {4, 322, 334, "siri"},
    {205, 323, 335, "play pause"}, {96, 324, 336, "data on screen"}, {134, 325, 337, " menu"},
};

// Surface clicks, taps and holds by zone: left, right, top, bottom; the centre id is
// also the fallback of the edge ids.
struct ZoneIds
{
    qint64 centre, left, right, top, bottom;
    // kTapIds.of(Top) is 345. When that trigger does not run, the callers try the centre id, 331,
    // as well.
    qint64 of(PVLSiriRemote::Zone z) const
    {
        switch (z) {
        case PVLSiriRemote::Zone::Left:
            return left;
        case PVLSiriRemote::Zone::Right:
            return right;
        case PVLSiriRemote::Zone::Top:
            return top;
        case PVLSiriRemote::Zone::Bottom:
            return bottom;
        case PVLSiriRemote::Zone::Centre:
            break;
        }
        return centre;
    }
};
constexpr ZoneIds kClickIds{326, 339, 340, 341, 342};
constexpr ZoneIds kHoldIds{338, 347, 348, 349, 350};
constexpr ZoneIds kTapIds{331, 343, 344, 345, 346};

// The program's clock, used for button and gesture times. Frame timestamps are a separate measure
// here and are compared only with values taken from other frames.
double now()
{
    return pvl::clock().now();
}

} // namespace

// The comparisons are strict, so exactly 0.2 or 0.8 still counts as centre, and y grows towards
// the top. (0.9, 0.9) is Right, not Top.
PVLSiriRemote::Zone PVLSiriRemote::zoneOf(double x, double y)
{
    if (x < 0.2)
        return Zone::Left;
    if (x > 0.8)
        return Zone::Right;
    if (y < 0.2)
        return Zone::Bottom;
    if (y > 0.8)
        return Zone::Top;
    return Zone::Centre;
}

// The four references are kept, so their objects must outlive this one. A null manager is replaced
// by the unavailable one, so m_ioHIDManager can be used without a check.
PVLSiriRemote::PVLSiriRemote(PVLMouseTouchEnvironment& environment, PVLContactPipeline& pipeline,
                             PVLGestureObserver& observer, PVLMouseTouchShared& shared,
                             std::unique_ptr<PVLSiriRemoteHIDManager> manager)
    : m_env(environment),
      m_pipeline(pipeline),
      m_observer(observer),
      m_shared(shared),
      m_ioHIDManager(manager ? std::move(manager) : std::make_unique<PVLUnavailableSiriRemoteHIDManager>())
{ }

// ---- access and button input

void PVLSiriRemote::deviceAccessGranted(quint64 access, const std::function<void(int)>& completion)
{
    int answer = 0;
    if (access == 1)
        stopHIDNotification();
    else if (access == 2 || access == 3)
        startHIDNotification();
    else
        answer = 1;
    if (completion)
        completion(answer);
}

static QVariantMap remoteMatching()
{
    return {
        {QStringLiteral("DeviceUsagePage"), 12}, {QStringLiteral("DeviceUsage"), 1}, {QStringLiteral("VendorID"), 76}};
}

void PVLSiriRemote::startHIDNotification()
{
    m_siriRemoteEnabled = true;
    m_ioHIDManager->setDeviceMatching(remoteMatching());
    // The callbacks hold a bare this, so the object must stay alive until stopHIDNotification
    // replaces them with empty ones. They are registered before the manager is scheduled and
    // opened, so that they are in place when devices are reported.
    m_ioHIDManager->registerCallbacks({[this](const PVLSiriRemoteHIDDevice& d) { siriRemoteAdded(d); },
                                       [this](const PVLSiriRemoteHIDDevice& d) { siriRemoteRemoved(d); },
                                       [this](const PVLSiriRemoteHIDValue& v) { siriRemoteInput(v); }});
    m_ioHIDManager->scheduleWithMainRunLoop();
    // Every supported system here counts as the later one: the device is seized.
    m_ioHIDManager->open(true);
}

void PVLSiriRemote::stopHIDNotification()
{
    m_siriRemoteEnabled = false;
    m_ioHIDManager->setDeviceMatching(remoteMatching());
    m_ioHIDManager->registerCallbacks({});
    m_ioHIDManager->unscheduleFromMainRunLoop();
    m_ioHIDManager->close();
    // A device that arrived less than 0.3 s ago must not start its follow-up once input has
    // stopped.
    m_addedTimer.cancel();
}

// Gives 0 for a missing key, a value that is no number, and any string, even one such as "76" that
// would convert.
qint32 PVLSiriRemote::get_int_property(const PVLSiriRemoteHIDDevice& device, const QString& key)
{
    const QVariant v = device.properties.value(key);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok && (v.typeId() != QMetaType::QString) ? qint32(n) : 0;
}

void PVLSiriRemote::siriRemoteAdded(const PVLSiriRemoteHIDDevice& device)
{
    m_env.setSiriRemoteConnected(true);
    const qint32 product = get_int_property(device, QStringLiteral("ProductID"));
    const qint32 vendor = get_int_property(device, QStringLiteral("VendorID"));
    // Each arrival restarts the wait, so several within 0.3 s lead to one follow-up. The follow-up
    // is read when the timer fires, so it may be set after the device arrived.
    m_addedTimer.cancel();
    m_addedTimer = pvl::clock().callAfter(0.3, [this] {
        m_env.stopDelayTimer();
        if (m_addedFollowUp)
            m_addedFollowUp();
    });
    PVLLog("SiriRemote", "added %1 %2", product, vendor);
}

void PVLSiriRemote::siriRemoteRemoved(const PVLSiriRemoteHIDDevice& device)
{
    m_env.setSiriRemoteConnected(false);
    PVLLog("SiriRemote", "removed %1 %2", get_int_property(device, QStringLiteral("ProductID")),
           get_int_property(device, QStringLiteral("VendorID")));
}

void PVLSiriRemote::siriRemoteInput(const PVLSiriRemoteHIDValue& value)
{
    if (value.usagePage != kConsumerPage && value.usagePage != kGenericDesktopPage)
        return;
    const bool pressed = value.value != 0;
    if (pressed) {
        m_srButtonPressTime = now();
    } else {
        // Cleared ahead of the early returns below, so that a long press or a touch that is not
        // active cannot leave the surface marked as clicked.
        m_siriRemoteTouchpadClicked = false;
        // The hold trigger has had its turn.
        if (now() - m_srButtonPressTime > kHoldTime)
            return;
    }
    if (!m_pipeline.shared().currentlyActiveTouch)
        return;

    const auto button =
        std::find_if(std::begin(kButtons), std::end(kButtons), [&](const Button& b) { return b.usage == value.usage; });
    if (button != std::end(kButtons)) {
        if (pressed) {
            // Only scheduled here. A release within 0.8 s stops the timer and fires the click
            // trigger instead: volume up let go after 0.3 s gives 320, not 332.
            m_env.performShortcutOrActionForGestureIDDelayedBy(button->hold, kHoldTime);
        } else {
            m_env.stopDelayTimer();
            fire(button->click);
        }
        PVLLog("SIRIRemote", "%1", QString::fromLatin1(button->name));
        return;
    }
    if (value.usage == kSurfaceClick) {
        // In trackpad mode a surface click fires no trigger; the flag alone makes the following
        // frames scroll.
        if (m_pipeline.gestureState().siriTouchpadMode) {
            m_siriRemoteTouchpadClicked = pressed;
        } else if (pressed) {
            // A button value carries no position, so the zone comes from the last surface frame. A
            // press at (0.1, 0.5) schedules hold 347, and if that is refused, the centre's 338.
            const Zone zone = lastTouchZone();
            if (!m_env.performShortcutOrActionForGestureIDDelayedBy(kHoldIds.of(zone), kHoldTime) &&
                zone != Zone::Centre)
                m_env.performShortcutOrActionForGestureIDDelayedBy(kHoldIds.centre, kHoldTime);
            m_siriRemoteTouchpadClicked = true;
        } else {
            m_env.stopDelayTimer();
            // The zone is read again, so a finger that slid during the press clicks where it
            // ended.
            const Zone zone = lastTouchZone();
            if (!fire(kClickIds.of(zone)) && zone != Zone::Centre)
                fire(kClickIds.centre);
            m_siriRemoteTouchpadClicked = false;
        }
        PVLLog("SIRIRemote", "selection");
        return;
    }
    if (value.usage == kPower)
        PVLLog("SIRIRemote", "power");
}

// ---- surface frames

int PVLSiriRemote::siriRemoteCallback(pvl::MultitouchDevice*, const MultitouchContact* contacts, int count,
                                      double timestamp, int, void* context)
{
    // The context is the object that frameCallback put beside this function.
    return static_cast<PVLSiriRemote*>(context)->siriRemoteCallback(contacts, count, timestamp);
}

int PVLSiriRemote::siriRemoteCallback(const MultitouchContact* contacts, int count, double timestamp)
{
    // A null contact array counts as an empty frame, whatever the count says.
    count = contacts ? std::max(count, 0) : 0;
    if (m_env.liveViewActive())
        m_env.liveViewPoints(contacts, std::min(count, PVLContactPipeline::kMaxContacts), 1.0);
    PVLTrackpadSharedState& sh = m_pipeline.shared();
    if (!sh.currentlyActiveTouch || !m_siriRemoteEnabled)
        return 0;
    // Kept for frames of any count, so lifting two or more fingers also reaches the lift handling.
    // Only the first empty frame passes; those after it are dropped, so one lift is handled once.
    m_lastNum = m_currentNum;
    m_currentNum = count;
    if (count == 0 && m_lastNum == 0)
        return 0;
    sh.noMouseTouchedSinceTrackpad = false;
    sh.magicMouse = false;
    sh.touchpad = false;
    sh.magicTrackpadInUse = false;
    if (count == 1) {
        MultitouchContact c = contacts[0];
        // A position off the surface is brought onto it; one without a position is no touch.
        if (!std::isfinite(c.x) || !std::isfinite(c.y))
            return 0;
        c.x = std::clamp(c.x, 0.0f, 1.0f);
        c.y = std::clamp(c.y, 0.0f, 1.0f);
        sr_1fingers(c, timestamp);
    } else if (count == 0) {
        sr_0fingers(timestamp);
    }
    return 0;
}

// A handled tap returns early and keeps lastTap and the touch's start time. Otherwise both are
// cleared, and the cleared lastTap tells the next touch's first frame that it has no earlier point
// to move from.
bool PVLSiriRemote::sr_0fingers(double timestamp)
{
    sr_0Fingers_General_Setup();
    if (sr_0Fingers_PerformSingleFingerTapsIfNecessary(timestamp))
        return true;
    TrackpadGestureState& s = m_pipeline.gestureState();
    s.taplock = false;
    s.lastTap = 0;
    s.singleFingerTouchTimestamp = 0;
    return false;
}

void PVLSiriRemote::sr_0Fingers_General_Setup()
{
    PVLMouseTouchLiftReset(m_env, m_observer, m_pipeline.gestureState(), m_pipeline.shared(), m_shared);
}

bool PVLSiriRemote::sr_0Fingers_PerformSingleFingerTapsIfNecessary(double timestamp)
{
    TrackpadGestureState& s = m_pipeline.gestureState();
    const auto set = m_pipeline.settings();
    const double t = now();
    // A tap is a touch under 0.18 s whose recorded tap time is recent enough, with no click in the
    // last 0.4 s and no swipe in the last 0.7 s. A touch of 0.2 s is thus no tap.
    if (!(timestamp - s.singleFingerTouchTimestamp < 0.18) ||
        std::abs(s.oneFingerTapTime - t) >= set->onetwoFingerRecognizeTime || std::abs(s.clickTime - t) <= 0.4 ||
        std::abs(s.singleFingerSwipeTime - t) <= 0.7)
        return false;
    bool handled = false;
    if (s.siriTouchpadMode) {
        if (m_lastTouchX > 0.85)
            m_env.rightclick();
        else
            m_env.leftclick();
    } else {
        const Zone zone = lastTouchZone();
        handled = fire(kTapIds.of(zone));
        if (!handled && zone != Zone::Centre)
            handled = fire(kTapIds.centre);
    }
    // Recorded for unhandled taps too. In trackpad mode handled stays false, yet the next touch
    // needs this timestamp to tell whether it starts a drag.
    const QPointF p = m_env.pointerPosition();
    m_shared.recordLeftclickLocation(p.x(), p.y());
    m_shared.singleFingerTapTimeStamp = timestamp;
    if (!handled)
        return false;
    PVLMouseTouchShared::tapHandled(s);
    return true;
}

bool PVLSiriRemote::sr_1fingers(const MultitouchContact& c, double timestamp)
{
    TrackpadGestureState& s = m_pipeline.gestureState();
    sr_1Finger_GeneralSetup(c, timestamp);
    bool handled = false;
    if (s.siriTouchpadMode) {
        sr_1Finger_EnableTouchPadModeIfNecessary(c);
        handled = sr_1Finger_EnableDraggingIfNecessary(timestamp);
    } else {
        handled = sr_1Finger_PerformSingleFingerSwipesIfNecessary(c);
    }
    if (handled)
        return true;
    if (s.lastTap != kScrollMark) {
        s.fourFingersDown = false;
        s.twoFingerDown = false;
        s.twoFingerSwipe = false;
        m_pipeline.shared().threeFingerDown = false;
        s.threeFingerSwipe = false;
        s.threeFingersUsedForSwipe = false;
        // Must come before lastTap becomes 1 below, since the recording skips frames whose lastTap
        // is 1 to 3; this is how an ordinary touch is recorded at its start.
        sr_1Finger_Record1FingerTapValues(c);
    }
    if (s.lastTap != kKeptMark)
        s.lastTap = 1;
    return false;
}

void PVLSiriRemote::sr_1Finger_GeneralSetup(const MultitouchContact& c, double timestamp)
{
    TrackpadGestureState& s = m_pipeline.gestureState();
    s.mmAllowTwoFingerClick = false;
    m_lastTouchX = c.x;
    m_lastTouchY = c.y;
    // Latches the first frame's time, from which the lift measures the length of the touch. Later
    // frames of the touch leave it alone.
    if (!s.oneFingerFirstTouch) {
        s.singleFingerTouchTimestamp = timestamp;
        s.oneFingerFirstTouch = true;
    }
    if (s.lastTap != 1) {
        m_srFirst1FingerTouchTime = now();
        s.twoFingerSwipe = false;
    }
}

void PVLSiriRemote::sr_1Finger_EnableTouchPadModeIfNecessary(const MultitouchContact& c)
{
    const double px = m_shared.lastOneFingerPointX, py = m_shared.lastOneFingerPointY;
    m_shared.lastOneFingerPointX = c.x;
    m_shared.lastOneFingerPointY = c.y;
    // On the first frame of a touch the previous point belongs to the touch before, and moving by
    // the difference would make the pointer jump. The new point is already stored for the next
    // frame.
    if (m_pipeline.gestureState().lastTap == 0)
        return;
    if (m_siriRemoteTouchpadClicked) {
        const double x = c.x, y = c.y;
        // Scrolls away from the middle, faster towards the edges: x = 0.9 gives -9, x = 0.1 gives
        // 9, and the size never falls below 5.
        const double ox = x > 0.5 ? -10 * x : 10 * (1 - x);
        const double oy = y > 0.5 ? 10 * y : -10 * (1 - y);
        m_env.siriRemotepostScrollWheelEventWithOffset(QPointF(ox, oy));
        return;
    }
    const double dx = px - c.x, dy = py - c.y;
    // Movement starts only once both axes change by more than 0.0007 within one frame; after that,
    // smaller changes count too.
    if (!m_shared.movedBefore) {
        if (!(std::abs(dx) > 0.0007 && std::abs(dy) > 0.0007))
            return;
        m_shared.movedBefore = true;
    }
    if (c.size <= 0.3f)
        return;
    // The first 0.1 s is held back, so that a light tap does not shift the pointer; a contact
    // larger than 1.0 moves at once. A finger going from x 0.50 to 0.60 has dx = -0.10 and moves
    // the pointer by 0.04.
    if (now() - m_srFirst1FingerTouchTime > 0.1 || c.size > 1.0f)
        m_env.moveTabletToXAndY(-0.4 * dx, dy);
}

bool PVLSiriRemote::sr_1Finger_EnableDraggingIfNecessary(double timestamp)
{
    TrackpadGestureState& s = m_pipeline.gestureState();
    // A touch that begins within 0.25 s of the last tap's lift drags. The flag keeps later frames
    // from starting the drag again.
    if (!(timestamp - m_shared.singleFingerTapTimeStamp < 0.25) || s.currentlyDragging)
        return false;
    m_env.enableEventTapMouseMoved();
    m_env.startDraggingWhenMouseMoves();
    s.currentlyDragging = true;
    return true;
}

bool PVLSiriRemote::sr_1Finger_PerformSingleFingerSwipesIfNecessary(const MultitouchContact& c)
{
    TrackpadGestureState& s = m_pipeline.gestureState();
    // The first frame of a swipe, or the one after a swipe that ran, only sets the starting point;
    // distance is measured from there.
    if (!m_shared.singleFingerSwipe || m_shared.swipeLock) {
        m_shared.swipeLock = false;
        m_shared.singleFingerSwipe = true;
        m_shared.singleFingerSwipeXStart = c.x;
        m_shared.singleFingerSwipeYStart = c.y;
        return false;
    }
    if (now() - s.singleFingerSwipeTime <= 0.28 || now() - s.twoFingerSwipeTime <= 0.5)
        return false;
    static constexpr PVLSwipeTypes kSwipes{329, 330, 328, 327};
    const qint64 type = m_shared.singleFingerSwipeType(c, 0.3, 0.35, kSwipes);
    if (!type)
        return false;
    // Set before firing, so a swipe without a working trigger also blocks further swipes for 0.28
    // s and keeps the lift from counting as a tap for 0.7 s.
    s.singleFingerSwipeTime = now();
    const bool ran = fire(type);
    m_shared.singleFingerSwipe = false;
    if (!ran)
        return false;
    m_shared.swipeLock = true;
    m_shared.singleFingerSwipeXStart = c.x;
    m_shared.singleFingerSwipeYStart = c.y;
    if (s.lastAction != 9)
        s.lastAction = 327;
    // sr_1fingers returns early after a handled swipe and would not set this itself.
    s.lastTap = 1;
    return true;
}

void PVLSiriRemote::sr_1Finger_Record1FingerTapValues(const MultitouchContact& c)
{
    TrackpadGestureState& s = m_pipeline.gestureState();
    const int lastTap = s.lastTap;
    if ((lastTap >= 1 && lastTap <= 3) || now() - s.twoFingerTapTime <= 0.15)
        return;
    m_shared.mmSingleFingerTapPositionX = c.x;
    m_shared.mmSingleFingerTapPositionY = c.y;
    s.tpSingleFingerTapTime = now();
    // Only a contact above the pressure setting gets the time that the lift's tap test reads, so a
    // lighter brush does not renew it. A time 0.1 s old or less is kept.
    if (c.size > m_pipeline.settings()->tapPressure12 && lastTap != 1) {
        m_shared.singleFingerTapPosition = c.x;
        if (now() - s.oneFingerTapTime > 0.1)
            s.oneFingerTapTime = double(s.tpSingleFingerTapTime);
    }
}
