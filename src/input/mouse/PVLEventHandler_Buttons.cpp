// Mouse-button and wheel triggers: button N fires trigger 1000 + N on its press or, for
// "Trigger on Mouse Up" rows, on its release; a held button repeats its row; the wheel
// fires 996 to 999. Also every release, which ends what the presses started, and the
// grabs that let the program take configured buttons and wheels from the desktop.

#include "input/mouse/PVLEventHandler.h"

#include "app/PVLLog.h"
#include "input/trackpad/PVLTouchQueries.h"
#include "platform/events/EventFlags.h"
#include "platform/events/EventMarkers.h"

#include <algorithm>

using pvl::TapEvent;
using pvl::TapEventType;
namespace F = pvl::TapEventField;
namespace Flags = pvl::EventFlags;

namespace {

constexpr qint64 kButtonTriggerBase = 1000;
constexpr qint64 kStopRecordingDrawing = 161;
constexpr double kImmediateRepeatDelay = 0.01;
// The wheel directions: their triggers and the slots of their last firing.
constexpr qint64 kWheelDown = 996, kWheelUp = 997, kWheelLeft = 998, kWheelRight = 999;
constexpr double kWheelThreshold = 0.001;
// Buttons the grabs follow (event numbering): left, right, middle and the side buttons.
constexpr int kGrabbedButtonCount = 32;
// Click emulation takes the left button while a touch device may turn clicks into others.
constexpr int kClickEmulationButton = 0;

// The left and right buttons fire button triggers only with a modifier held: command,
// shift, control, option or fn, or exactly the lone flag some devices send (0x20000000).
bool buttonModifierHeld(quint64 flags)
{
    return (flags & Flags::kCommand) || flags == 0x20000000 || (flags & 0x8E0000);
}

int buttonOf(const TapEvent& e)
{
    return int(e.integerValueField(F::MouseEventButtonNumber));
}

qint64 eventNumber(const TapEvent& e)
{
    return e.integerValueField(F::MouseEventNumber);
}

} // namespace

// ---- left and right presses with modifiers --------------------------------------------

bool PVLEventHandler::modifiedButtonPress(TapEvent& event, TapEventType type)
{
    if (!buttonModifierHeld(event.flags()))
        return false;
    const bool right = type == TapEventType::RightMouseDown;
    const qint64 trigger = kButtonTriggerBase + (right ? 1 : 0);
    const bool upRows = !m_env.findMouseRows(trigger, true).isEmpty();
    // A press replaces the release flags of the presses before it: a flag left over from
    // a press released without its modifiers would otherwise swallow this press although
    // it runs nothing.
    m_buttons.triggerOnLeftMouseUp = !right && upRows;
    m_buttons.triggerOnRightMouseUp = right && upRows;
    m_buttons.triggerOnOtherMouseUp = false;

    QList<PVLMouseTriggerRow> rows = m_env.findMouseRows(trigger, false);
    rows.removeIf([](const PVLMouseTriggerRow& r) { return !r.isEnabled; });
    bool ran = false;
    if (rows.size() >= 2) {
        if (m_env.performMouseTrigger(trigger))
            return true;
    } else if (rows.size() == 1 && rows.first().modifierKeys > 0 && rows.first().hasAction) {
        setUpRepetition(rows.first());
        ran = m_env.performMouseRow(rows.first());
    }
    return ran || m_buttons.triggerOnLeftMouseUp || m_buttons.triggerOnRightMouseUp;
}

// ---- other buttons ---------------------------------------------------------------------

TapEvent* PVLEventHandler::swallowToProgram(TapEvent& event, bool press)
{
    m_buttons.noMouseUpForNormalMouse = press;
    m_env.sendEventToApplication(event);
    return nullptr;
}

TapEvent* PVLEventHandler::normalMiceCallback(TapEventType type, TapEvent& event)
{
    if (type == TapEventType::TapDisabledByUserInput)
        return &event;
    if (type == TapEventType::TapDisabledByTimeout) {
        // The desktop does not wait for a busy program: the press went on to the window.
        PVLLog("EVENTTAP", "a button press went on unanswered: the program was busy");
        reenableAll();
        return &event;
    }
    noteInput();
    if (!m_currentlyActive || isOwnEvent(event))
        return &event;
    if (!m_mouseClickFetch) {
        m_buttons.noMouseUpForNormalMouse = false;
        return &event;
    }
    const qint64 trigger = kButtonTriggerBase + buttonOf(event);
    if (type == TapEventType::OtherMouseDown) {
        using FF = PVLFamilyFlag;
        const bool otherButtonsUsed = m_env.mouseFamilyUsed(FF::otherGreenButtonUsed) ||
            m_env.mouseFamilyUsed(FF::otherFullScreenUsed) || m_env.mouseFamilyUsed(FF::otherOrangeButtonUsed) ||
            m_env.mouseFamilyUsed(FF::otherRedButtonUsed);
        if (otherButtonsUsed && executeWindowButtonAction(event, 25))
            return swallowPress(event);
        m_buttons.triggerOnOtherMouseUp = !m_env.findMouseRows(trigger, true).isEmpty();
        // This press replaces the left and right release flags of earlier presses.
        m_buttons.triggerOnLeftMouseUp = m_buttons.triggerOnRightMouseUp = false;
        const QList<PVLMouseTriggerRow> rows = m_env.findMouseRows(trigger, false);
        if (rows.size() >= 2) {
            if (m_env.performMouseTrigger(trigger))
                return swallowToProgram(event, true);
        } else if (rows.size() == 1 && rows.first().hasAction) {
            setUpRepetition(rows.first());
            const bool ran = m_env.performMouseRow(rows.first());
            PVLLog("EVENTTAP", "button %1 press ran its trigger: %2", buttonOf(event), ran ? "yes" : "no");
            if (ran)
                return swallowToProgram(event, true);
        }
        if (m_buttons.triggerOnOtherMouseUp)
            return swallowToProgram(event, true);
    } else if (type == TapEventType::OtherMouseUp) {
        m_buttons.mouseRepeatTimer.cancel();
        m_buttons.mouseRepeatCancelled = true;
        if (m_buttons.triggerOnOtherMouseUp) {
            const QList<PVLMouseTriggerRow> rows = m_env.findMouseRows(trigger, true);
            if (!rows.isEmpty() && rows.first().triggerOnDown == 1) {
                m_buttons.triggerOnOtherMouseUp = false;
                if (rows.first().hasAction && m_env.performMouseRow(rows.first())) {
                    m_buttons.noMouseUpForNormalMouse = false;
                    return swallowPress(event);
                }
            }
        }
    }
    if (m_buttons.noMouseUpForNormalMouse) {
        PVLTouchQueries* t = touch();
        if (hasDrawView() && (type == TapEventType::OtherMouseUp || !t || t->getLastTap() < 1))
            m_env.performMouseAction(kStopRecordingDrawing);
        return swallowToProgram(event, false);
    }
    return &event;
}

// ---- releases --------------------------------------------------------------------------

TapEvent* PVLEventHandler::mouseUpCallback(TapEventType type, TapEvent& event)
{
    Q_UNUSED(type);
    if (m_buttons.didTouchBarLeftClick) {
        m_buttons.didTouchBarLeftClick = false;
        m_env.touchBarMouseUp();
    }
    m_mouseWasDown = false;
    m_buttons.rightMouseWasDown = false;
    if (systemAtLeast(10, 11) && event.integerValueField(F::EventSourceUserData) == pvl::EventMarkers::kRestoreRelease)
        return &event;
    PVLTouchQueries* t = touch();
    if (hasDrawView() && (!t || t->getLastTap() < 1))
        m_env.performMouseAction(kStopRecordingDrawing);
    if (isOwnEvent(event))
        return &event;
    TapEvent* result = EventFuncMOUSEUP(event);
    if (result)
        m_env.clicked();
    return result;
}

TapEvent* PVLEventHandler::EventFuncMOUSEUP(TapEvent& event)
{
    m_buttons.mouseRepeatTimer.cancel();
    m_buttons.mouseRepeatCancelled = true;
    if (m_buttons.enableTapAgain) {
        m_buttons.enableTapAgain = false;
        enableEventTapWithGestures();
    }
    m_buttons.threeFingerRightClicked = false;
    releaseForWindowMoving();

    if (forceMiddleClickStopIfNecessary())
        return isOwnEvent(event) ? &event : nullptr;

    const TapEventType type = event.type();
    bool* upFlag = type == TapEventType::RightMouseUp ? &m_buttons.triggerOnRightMouseUp
        : type == TapEventType::LeftMouseUp           ? &m_buttons.triggerOnLeftMouseUp
                                                      : &m_buttons.triggerOnOtherMouseUp;
    if (buttonModifierHeld(event.flags()) && *upFlag) {
        const int button = type == TapEventType::RightMouseUp ? 1
            : type == TapEventType::LeftMouseUp               ? 0
                                                              : buttonOf(event);
        const QList<PVLMouseTriggerRow> rows = m_env.findMouseRows(kButtonTriggerBase + button, true);
        if (!rows.isEmpty() && (m_buttons.triggerOnOtherMouseUp || rows.first().modifierKeys > 0) &&
            rows.first().triggerOnDown == 1) {
            *upFlag = false;
            if (rows.first().hasAction && m_env.performMouseRow(rows.first())) {
                m_buttons.noMouseUpForNormalMouse = false;
                return swallowPress(event);
            }
        }
    }

    const qint64 clicks = event.integerValueField(F::MouseEventClickState);
    if (clicks == 2) {
        if (m_env.mouseFamilyUsed(PVLFamilyFlag::doubleMenubarUsed) && executeWindowButtonAction(event, 5)) {
            // The menu-bar trigger ran; the release goes on below.
        } else if (m_env.mouseFamilyUsed(PVLFamilyFlag::doubleWindowTitlebarUsed)) {
            m_env.checkTitlebarAndPerformAction(false);
        }
    } else if (clicks == 1 && type == TapEventType::LeftMouseUp &&
               m_env.mouseFamilyUsed(PVLFamilyFlag::doubleWindowTitlebarUsed)) {
        // Whether a first click hit a title bar is taken now: a window manager that acts
        // on the second press itself moves the window before that click's release.
        m_env.checkTitlebarAndPerformAction(true);
    }
    if (m_noMouseUp)
        return eventNumber(event) == m_buttons.blockNumber ? nullptr : &event;
    releaseCmdTab();
    return &event;
}

// ---- repetition ------------------------------------------------------------------------

void PVLEventHandler::setUpRepetition(const PVLMouseTriggerRow& row)
{
    if (row.repeatRate <= 0 || m_buttons.mouseRepeatTimer.isValid())
        return;
    m_buttons.mouseRepeatCancelled = false;
    if (row.repeatDelay > kImmediateRepeatDelay)
        m_timers.push_back(pvl::clock().callAfter(row.repeatDelay, [this, row] { startRepeatTimer(row); }));
    else
        startRepeatTimer(row);
}

void PVLEventHandler::startRepeatTimer(const PVLMouseTriggerRow& row)
{
    if (m_buttons.mouseRepeatCancelled || m_buttons.mouseRepeatTimer.isValid())
        return;
    m_buttons.mouseRepeatTimer = pvl::clock().callEvery(row.repeatRate, 0, [this, row] { repeatMouseAction(row); });
}

void PVLEventHandler::repeatMouseAction(const PVLMouseTriggerRow& row)
{
    m_env.performMouseRow(row);
}

// ---- wheels ----------------------------------------------------------------------------

bool PVLEventHandler::wheelTriggers(double vertical, double horizontal)
{
    const bool tilt = m_env.mouseFamilyUsed(PVLFamilyFlag::isTiltWheelUsed);
    const bool upDown = m_env.mouseFamilyUsed(PVLFamilyFlag::isUpDownWheelUsed);
    qint64 trigger = 0;
    if (horizontal > kWheelThreshold && tilt)
        trigger = kWheelLeft;
    else if (horizontal < -kWheelThreshold && tilt)
        trigger = kWheelRight;
    else if (vertical > kWheelThreshold && upDown)
        trigger = kWheelUp;
    else if (vertical < -kWheelThreshold && upDown)
        trigger = kWheelDown;
    if (!trigger)
        return false;
    const QList<PVLMouseTriggerRow> rows = m_env.findMouseRows(trigger, false);
    double& last = m_wheelTriggerTimes[size_t(trigger - kWheelDown)];
    const double now = pvl::clock().now();
    if (now - last > m_settings.tiltWheelDelay && !rows.isEmpty()) {
        last = now;
        m_env.performMouseRows(rows);
    }
    return std::any_of(rows.begin(), rows.end(),
                       [this](const PVLMouseTriggerRow& r) { return m_env.shouldMouseRowTrigger(r); });
}

// ---- grabs -----------------------------------------------------------------------------

void PVLEventHandler::updateMouseGrabs()
{
    QList<pvl::EventGrab> wanted;
    const auto want = [&](const pvl::EventGrab& g) {
        if (!wanted.contains(g))
            wanted.append(g);
    };
    if (m_currentlyActive) {
        constexpr quint64 kGrabModifiers = Flags::kShift | Flags::kControl | Flags::kOption | Flags::kCommand;
        for (const PVLMouseButtonUse& use : m_env.configuredMouseButtons()) {
            if (use.button < 0 || use.button >= kGrabbedButtonCount)
                continue;
            const quint64 mods = quint64(std::max<qint64>(use.modifierKeys, 0)) & kGrabModifiers;
            // Left and right fire only with a modifier: a plain click is never taken.
            if (use.button <= 1 && mods == 0)
                continue;
            want(pvl::EventGrab{pvl::EventGrab::Kind::Button, use.button, 0, mods});
        }
        if (m_settings.drawingRightMouse && m_env.mouseFamilyUsed(PVLFamilyFlag::drawingsUsed))
            want(pvl::EventGrab{pvl::EventGrab::Kind::Button, 1, 0, 0});
        if (m_env.mouseFamilyUsed(PVLFamilyFlag::isTiltWheelUsed) ||
            m_env.mouseFamilyUsed(PVLFamilyFlag::isUpDownWheelUsed) || m_settings.reverseScrollingOnNormalMice ||
            m_env.mouseFamilyUsed(PVLFamilyFlag::isMMScrollingUsed) ||
            m_env.mouseFamilyUsed(PVLFamilyFlag::isTPScrollingUsed))
            want(pvl::EventGrab{pvl::EventGrab::Kind::Wheel, 0, 0, 0});
        PVLTouchQueries* t = touch();
        if (t && (t->magicMouse() || t->touchpad()))
            want(pvl::EventGrab{pvl::EventGrab::Kind::Button, kClickEmulationButton, 0, 0});
    }
    // The chain's grab list is shared with the keyboard: only the mouse's own change.
    if (m_mouseGrabList == wanted)
        return;
    for (pvl::EventTapChain::GrabId id : m_mouseGrabs)
        m_chain.removeGrab(id);
    m_mouseGrabs.clear();
    for (const pvl::EventGrab& g : wanted) {
        const TapId tap = g.kind == pvl::EventGrab::Kind::Wheel ? ScrollTap
            : g.button <= 1                                     ? SessionClickTap
                                                                : NormalMiceTap;
        m_mouseGrabs.push_back(m_chain.addGrab(g, m_taps[tap]));
    }
    m_mouseGrabList = wanted;
    QStringList names;
    for (const pvl::EventGrab& g : wanted)
        names << (g.kind == pvl::EventGrab::Kind::Wheel
                      ? QStringLiteral("wheel")
                      : QStringLiteral("button %1 flags 0x%2").arg(g.button).arg(g.modifiers, 0, 16));
    PVLLog("EVENTTAP", "mouse grabs: %1", names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", ")));
    m_env.mouseGrabsChanged();
}
