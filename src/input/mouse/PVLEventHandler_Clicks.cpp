// What the event handler does with presses, scroll-wheel events and the system's rotate,
// pinch and look-up gestures: the own-event filter, the Touch Bar band, the start of
// right-button drawings, click emulation with forced middle clicks, modifier scrolling,
// wheel reversal and the touch-surface scroll blocks.

#include "input/mouse/PVLEventHandler.h"

#include "platform/desktop/AppIdentities.h"

#include "app/PVLLog.h"
#include "input/trackpad/PVLTouchQueries.h"
#include "platform/events/EventFlags.h"
#include "platform/events/EventMarkers.h"
#include "platform/events/PointerSystem.h"
#include "platform/events/PointerTrail.h"
#include "platform/events/SystemInformation.h"

#include <tuple>

using pvl::TapEvent;
using pvl::TapEventType;
namespace F = pvl::TapEventField;
namespace Flags = pvl::EventFlags;

namespace {

// Event types the taps' enumeration leaves unnamed.
constexpr quint32 kBeginGesture = 19;
constexpr quint32 kEndGesture = 20;
// Fields of the system's gesture events: the specific gesture a generic gesture event
// carries (rotate, begin, end, magnify, swipe), its rotation and its magnification, and
// the two further values a neutralised gesture has zeroed.
constexpr int kGestureType = F::GestureEventType;
constexpr int kGestureMagnification = F::GestureMagnification;
constexpr int kGestureRotation = F::GestureRotation;
constexpr int kGestureValue116 = 116;
constexpr int kGestureValue118 = 118;
constexpr qint64 kLookupSubtype = 24;
constexpr double kDrawingTick = 0.005;
// Modifier keys that make a scroll a modifier scroll: shift, control, option, command, fn.
constexpr quint64 kScrollModifiers = 0x9E0000;

// A trigger whose configured action equals this value is carried out here by pressing the middle
// button, not by performMouseTrigger.
constexpr qint64 kMiddleClickAction = 1;

// Event timestamps count nanoseconds, so 2,500,000,000 becomes 2.5. The rotate and pinch intervals
// use this event time while modifier scrolling uses pvl::clock(); keep the two time bases apart.
double seconds(const TapEvent& e)
{
    return double(e.timestamp()) / 1e9;
}

} // namespace

// The modifier match rule of the combinations.
constexpr auto modifiersMatch = PVLModifierCombinationHeld;

// Empties the scroll but keeps the event, so its phase fields still travel on with zero movement.
// All three forms of the deltas (fixed-point, point and line) must go, since a reader may use any
// one of them. Returning the same reference lets callers write return &unscrollEvent(event).
TapEvent& PVLEventHandler::unscrollEvent(TapEvent& e)
{
    for (int field : {F::ScrollWheelEventFixedPtDeltaAxis1, F::ScrollWheelEventFixedPtDeltaAxis2,
                      F::ScrollWheelEventPointDeltaAxis1, F::ScrollWheelEventPointDeltaAxis2,
                      F::ScrollWheelEventDeltaAxis1, F::ScrollWheelEventDeltaAxis2, F::ScrollWheelEventDeltaAxis3})
        e.setDoubleValueField(field, 0);
    return e;
}

// Axis 2 is the horizontal one. Axis 1 is left alone, so a diagonal scroll of 5 down and 3 across
// keeps its 5.
TapEvent& PVLEventHandler::unscrollEventHorizontal(TapEvent& e)
{
    for (int field :
         {F::ScrollWheelEventFixedPtDeltaAxis2, F::ScrollWheelEventPointDeltaAxis2, F::ScrollWheelEventDeltaAxis2})
        e.setDoubleValueField(field, 0);
    return e;
}

// Flips the sign of both axes in each of the three forms, so that they go on agreeing about the
// direction. Phases are untouched.
TapEvent& PVLEventHandler::reverseAll(TapEvent& e)
{
    for (int field :
         {F::ScrollWheelEventDeltaAxis1, F::ScrollWheelEventDeltaAxis2, F::ScrollWheelEventFixedPtDeltaAxis1,
          F::ScrollWheelEventFixedPtDeltaAxis2, F::ScrollWheelEventPointDeltaAxis1, F::ScrollWheelEventPointDeltaAxis2})
        e.setDoubleValueField(field, -e.doubleValueField(field));
    return e;
}

// Returning null drops the press. The flag and the press's event number are stored first, so that
// the press can still be identified after it is gone. Handlers that withhold a press should end
// through here unless they mean to leave that record unset.
TapEvent* PVLEventHandler::swallowPress(const TapEvent& event)
{
    m_noMouseUp = true;
    m_buttons.blockNumber = event.integerValueField(F::MouseEventNumber);
    return nullptr;
}

void PVLEventHandler::releaseCmdTab()
{
    // The exchange reads and clears the flag in one step, so a second call returns early and the
    // command key is released once for each time the flag was set.
    if (!m_cmdTabOn.exchange(false))
        return;
    m_env.upThemAll(Flags::kCommand);
    m_env.setCmdTab(false);
}

// ---- dispatch --------------------------------------------------------------------------

TapEvent* PVLEventHandler::handleEvent(TapEvent& event, TapEventType type)
{
    // Events the program posted itself pass untouched, or they would be handled again as user
    // input. A press marked kRestoreDrag is let through the filter because handleLeftOrRightPress
    // has to pass it to regrabPress.
    const qint64 marker = event.integerValueField(F::EventSourceUserData);
    if (marker != pvl::EventMarkers::kRestoreDrag && isOwnEvent(event))
        return &event;
    const auto raw = quint32(type);
    if (type == TapEventType::FlagsChanged) {
        modifiersChangedForWindowMoving(event);
        return &event;
    }
    if (raw == kBeginGesture)
        return &event;
    if (raw == kEndGesture) {
        // Rotation and magnification add up over many small events. Clearing the sums when the
        // gesture ends keeps a half-finished turn or pinch from counting towards the next one.
        m_zoomCounter = 0;
        m_rotateCounter = 0;
        return &event;
    }
    TapEventType wrapped = type;
    if (type == TapEventType::Gesture) {
        if (event.integerValueField(F::EventSubtype) == kLookupSubtype) {
            // Look-up gestures come in pairs: the first runs look-up, both are swallowed.
            if (m_buttons.blockNextLookup)
                m_buttons.blockNextLookup = false;
            else {
                m_env.lookup();
                m_buttons.blockNextLookup = true;
            }
            return nullptr;
        }
        // A zero here means the event names no specific gesture; wrapped then stays Gesture and
        // the event passes through the default case.
        if (const qint64 specific = event.integerValueField(kGestureType))
            wrapped = TapEventType(quint32(specific));
    }
    switch (wrapped) {
    case TapEventType::LeftMouseDown:
    case TapEventType::RightMouseDown:
        return handleLeftOrRightPress(event, wrapped);
    case TapEventType::Rotate:
    case TapEventType::Magnify:
        return handleRotateOrMagnify(event, wrapped);
    case TapEventType::ScrollWheel:
        return handleScroll(event);
    default:
        return &event;
    }
}

// ---- presses ---------------------------------------------------------------------------

TapEvent* PVLEventHandler::handleLeftOrRightPress(TapEvent& event, TapEventType type)
{
    // There may be no touch state at all, so each use of this pointer has to be guarded.
    PVLTouchQueries* t = touch();
    if (type == TapEventType::LeftMouseDown) {
        const PVLEventHandlerSettings& s = m_settings;
        // Tested before any press state is changed: a click in the band is swallowed without
        // touching m_mouseWasDown or the drag flags. In click-block mode the modifiers don't
        // matter; otherwise they have to match the configured combination.
        if (s.touchBarMouseControl && m_corners.onBottomOfScreen &&
            (s.touchBarMouseModeClickBlock ||
             modifiersMatch(event.flags(), s.tbMouseRequiresCtrl, s.tbMouseRequiresOpt, s.tbMouseRequiresCmd,
                            s.tbMouseRequiresShift, s.tbMouseRequiresFn))) {
            m_buttons.didTouchBarLeftClick = true;
            m_env.touchBarMouseDown();
            return swallowPress(event);
        }
        // A restored drag leaves before the lost-click test below, which would otherwise send a
        // button release into the drag being restored if m_mouseWasDown were still set.
        if (systemAtLeast(10, 11) && event.integerValueField(F::EventSourceUserData) == pvl::EventMarkers::kRestoreDrag)
            return regrabPress(event);
        if (t)
            t->disableMomentumScrollBlock();
        // enableTapAgain is set only if the gestures tap was on, so the flag records that this
        // press is what turned it off.
        if (tapOn(GesturesTap)) {
            m_buttons.enableTapAgain = true;
            disableEventTapWithGestures();
        }
        // If the flag is still set when a new left press arrives, the release in between was not
        // seen. Sending one first keeps presses and releases paired.
        if (m_mouseWasDown) {
            PVLLog("xw", "mouseclick lost, sending left mouse up event");
            m_env.leftMouseUp();
        }
        m_mouseWasDown = true;
        // Cleared before the later checks, because one of them may still swallow this press and
        // set the flag again through swallowPress.
        m_noMouseUp = false;
        pressForWindowMoving(event);
    }
    m_buttons.startDragging = true;
    m_buttons.checkedForWindow = false;
    // Forgets the previous click's fingers. clickEmulation sets one of these again if this press
    // turns into a middle click, and forceMiddleClickStopIfNecessary relies on them to know that a
    // release is owed.
    m_buttons.lastClickSingleFinger = m_buttons.lastClickTwoFinger = m_buttons.lastClickThreeFinger = false;

    if (type == TapEventType::RightMouseDown) {
        // The press is withheld and pointer tracking starts instead. The trail begins with the
        // press position and collects the way until a draw view exists, so the start of the stroke
        // isn't lost. Any earlier timer is cancelled before a new one takes its place.
        if (m_settings.drawingRightMouse && m_env.mouseFamilyUsed(PVLFamilyFlag::drawingsUsed)) {
            m_buttons.shouldStartRightMouseDrawing = true;
            m_buttons.requestedRightMouseDrawing = true;
            m_buttons.drawingHasMoved = false;
            m_buttons.drawingTrail = {event.location()};
            m_env.saveCurrentMousePosition();
            m_buttons.drawingTimer.cancel();
            m_buttons.drawingTimer =
                pvl::clock().callEvery(kDrawingTick, 0, [this] { updateMousePositionForDrawing(); });
            return swallowPress(event);
        }
        using FF = PVLFamilyFlag;
        const bool rightButtonsUsed = m_env.mouseFamilyUsed(FF::rightFullScreenUsed) ||
            m_env.mouseFamilyUsed(FF::rightGreenButtonUsed) || m_env.mouseFamilyUsed(FF::rightOrangeButtonUsed) ||
            m_env.mouseFamilyUsed(FF::rightRedButtonUsed);
        // The second argument tells the buttons apart: 3 here for the right button, 1 in
        // clickEmulation for the left.
        if (rightButtonsUsed && executeWindowButtonAction(event, 3))
            return swallowPress(event);
        if (t && !t->isRightClickAllowed())
            return swallowPress(event);
        if (t)
            t->isCurrentlyClicked2();
        if (m_buttons.rightMouseWasDown)
            m_env.leftMouseUp();
        m_buttons.rightMouseWasDown = true;
    }

    // A right press has already tried the window buttons, while a left press tries them later in
    // clickEmulation. So window buttons come before modified presses on the right button and after
    // them on the left.
    if (modifiedButtonPress(event, type))
        return swallowPress(event);
    TapEventType emulated = type;
    // Null covers both a swallowed press and one replaced by a middle click; either way the touch
    // state must not be told below that a click went through.
    if (clickEmulation(event, emulated) == nullptr)
        return nullptr;
    if (t)
        t->justClicked();
    return &event;
}

void PVLEventHandler::updateMousePositionForDrawing()
{
    // Every position of the pointer's way since the last step where the platform keeps it
    // (while its grab of the right button holds), else where the pointer is now. (What is
    // left of another grab's way is no part of a drawing without the right button.)
    const std::optional<QList<QPointF>> way =
        m_buttons.drawingTimer.isValid() ? pvl::pointerTrail().take() : std::nullopt;
    // An empty list still counts as an answer: the pointer hasn't moved since the last step, and
    // there is nothing to draw. Only a missing list falls back to the current location.
    if (way) {
        for (const QPointF& p : *way)
            followPointerForDrawing(p);
        return;
    }
    followPointerForDrawing(pvl::desktop().pointerLocation());
}

// Takes one pointer position. The first one after the press only sets the origin; later ones are
// measured from it until the drawing starts. Each position is then passed on, whether or not a
// view exists yet.
void PVLEventHandler::followPointerForDrawing(QPointF p)
{
    if (!hasDrawView()) {
        const QPointF d = p - m_buttons.initialDrawingPosition;
        if (m_buttons.shouldStartRightMouseDrawing) {
            m_buttons.shouldStartRightMouseDrawing = false;
            m_buttons.initialDrawingPosition = p;
        } else if (std::abs(d.x()) + std::abs(d.y()) > m_settings.minDrawingMovement) {
            m_buttons.requestedRightMouseDrawing = false;
            // On the main thread the view starts at once and takes this position too.
            m_env.startRecordingMouseGesture();
        }
    }
    sendDrawingPosition(p);
}

void PVLEventHandler::sendDrawingPosition(QPointF position)
{
    PVLDrawViewDelegate* view = drawViewDelegate();
    if (!view) {
        // Kept for the view to come (a right-button drawing only: its press began the trail).
        if (!m_buttons.drawingTrail.isEmpty() && m_buttons.drawingTrail.last() != position)
            m_buttons.drawingTrail.append(position);
        return;
    }
    // The view now exists, so the request is settled. The exchange empties the trail as it is
    // replayed, so the earlier positions reach the view once, in order and ahead of the current
    // one. With the trail empty, nothing more is collected if the view goes away.
    m_buttons.requestedRightMouseDrawing = false;
    m_buttons.drawingHasMoved = view->hasMoved();
    for (const QPointF& earlier : std::exchange(m_buttons.drawingTrail, {}))
        view->mouseMovedToGlobalPosition(earlier);
    view->mouseMovedToGlobalPosition(position);
}

// Click emulation. Returns null when the press was swallowed (or replaced by a forced
// middle click), the event otherwise.
TapEvent* PVLEventHandler::clickEmulation(TapEvent& event, TapEventType& type)
{
    PVLTouchQueries* t = touch();
    // Presses the middle button in place of the user's click. The flag passed in records which
    // kind of click it was, so the matching stop method can later send the release. markSwallowed
    // decides whether swallowPress also records the original press; the result is null in both
    // cases.
    const auto forcedMiddle = [&](bool& flag, bool markSwallowed, bool watchMoves) -> TapEvent* {
        if (t)
            t->noMiddleClick();
        flag = true;
        m_env.middleMouseDown();
        if (watchMoves)
            enableEventTapMouseMoved();
        if (markSwallowed)
            return swallowPress(event);
        return nullptr;
    };

    // Trigger 23 is handled ahead of the finger counts below. If its action is a middle click it
    // is carried out here; any other action is run, and the press goes on unchanged when
    // performMouseTrigger reports that nothing ran.
    if (t && t->getSingleFingerClickMiddle()) {
        if (m_env.actionForMouseTrigger(23) == kMiddleClickAction) {
            m_buttons.lastClickTwoFinger = true;
            t->noMiddleClick();
            if (t->touchpad())
                return swallowPress(event);
            m_buttons.lastClickSingleFinger = true;
            m_env.middleMouseDown();
            return swallowPress(event);
        }
        const bool ran = m_env.performMouseTrigger(23);
        t->noMiddleClick();
        return ran ? swallowPress(event) : &event;
    }
    m_buttons.lastClickSingleFinger = false;

    // For a two-finger click on a Magic Mouse, the touch state decides between left and right.
    // Both the event and the local type change, so the checks below follow the new button: a right
    // press turned into a left one also goes through the left-button block.
    if (t && m_settings.checkTwoFingerLeftRight && t->getLastTap() == 2 && t->magicMouse() && !t->touchpad()) {
        type = t->getLeftClickAuto() ? TapEventType::LeftMouseDown : TapEventType::RightMouseDown;
        event.setType(type);
    }

    if (type == TapEventType::LeftMouseDown) {
        // Of the events handleEvent lets through, only a press marked kRestoreDrag can still be
        // the program's own; the last condition keeps a refusal by the touch state from swallowing
        // it.
        if (t && !t->isClickAllowedWithEvent(nullptr) && !isOwnEvent(event))
            return swallowPress(event);
        using FF = PVLFamilyFlag;
        const bool leftButtonsUsed = m_env.mouseFamilyUsed(FF::leftGreenButtonUsed) ||
            m_env.mouseFamilyUsed(FF::leftFullScreenUsed) || m_env.mouseFamilyUsed(FF::leftOrangeButtonUsed) ||
            m_env.mouseFamilyUsed(FF::leftRedButtonUsed);
        if (leftButtonsUsed && executeWindowButtonAction(event, 1))
            return swallowPress(event);
    }

    // The rest deals with clicks of two or more fingers, so without touch data or with a single
    // finger the press is left as it is.
    if (!t || t->getLastTap() <= 1)
        return &event;

    const pvl::SystemVersion v = pvl::systemInformation().version();
    // Tuples compare from left to right: 10.13.1 fails, while 10.13.2, 10.14.0 and 11.0.0 pass.
    // Comparing the parts separately would wrongly reject 11.0.0 for its minor number.
    const bool modernClicks =
        std::tie(v.major, v.minor, v.bugFix) >= std::make_tuple(10, 13, 2) && !t->forceTouchInUse();
    const qint64 fingers = t->getLastTap();
    // A five-finger press never goes through: it becomes a middle click or is swallowed.
    if (fingers == 5) {
        if (modernClicks && m_env.actionForMouseTrigger(141) == kMiddleClickAction)
            return forcedMiddle(m_buttons.lastClickThreeFinger, false, false);
        t->noMiddleClick();
        return swallowPress(event);
    }
    if (t->fourFingerDown()) {
        if (modernClicks &&
            (m_env.actionForMouseTrigger(121) == kMiddleClickAction ||
             m_env.actionForMouseTrigger(25) == kMiddleClickAction))
            return forcedMiddle(m_buttons.lastClickThreeFinger, false, false);
        const bool trackpad = t->touchpad();
        // On a trackpad without modern clicks the trigger is not run from the press; the press is
        // just swallowed. Otherwise 121 serves the trackpad and 25 the mouse.
        if (trackpad && !modernClicks) {
            t->noMiddleClick();
            return swallowPress(event);
        }
        if (m_env.performMouseTrigger(trackpad ? 121 : 25)) {
            t->noMiddleClick();
            return swallowPress(event);
        }
        return &event;
    }
    if (t->getThreeFinger()) {
        const bool trackpad = t->touchpad();
        if (!trackpad && m_env.actionForMouseTrigger(21) == kMiddleClickAction)
            return forcedMiddle(m_buttons.lastClickThreeFinger, true, true);
        if (modernClicks && trackpad && m_env.actionForMouseTrigger(112) == kMiddleClickAction) {
            // This variant is kept under its own flag, which forceMiddleClickStopIfNecessary does
            // not test. Its release therefore has to come through forceCADClickUP.
            if (m_settings.useCADClick) {
                enableEventTapMouseMoved();
                return forcedMiddle(m_buttons.lastClickThreeFingerCAD, false, false);
            }
            return forcedMiddle(m_buttons.lastClickThreeFinger, false, false);
        }
        bool ran = false;
        // Here too the trackpad trigger is not run from the press. A right press passes and is
        // noted; a left press is swallowed and noted if a gesture that produces a click of its own
        // is in use. Otherwise ran stays false and the press passes.
        if (trackpad && !modernClicks) {
            if (type == TapEventType::RightMouseDown) {
                m_buttons.threeFingerRightClicked = true;
                t->justClicked();
                return &event;
            }
            if (t->threeFingerGesturesWhichProduceAClickEventUsed()) {
                m_buttons.threeFingerClickBlocked = true;
                return swallowPress(event);
            }
        } else {
            ran = m_env.performMouseTrigger(trackpad ? 112 : 21);
            if (ran)
                t->noMiddleClick();
        }
        releaseCmdTab();
        return ran ? swallowPress(event) : &event;
    }
    // Trigger 20 belongs to the mouse only. If neither a middle click nor an action results, the
    // press passes as an ordinary click.
    if (fingers == 2 && !t->touchpad() && t->getTwoFingerClick()) {
        releaseCmdTab();
        if (m_env.actionForMouseTrigger(20) == kMiddleClickAction)
            return forcedMiddle(m_buttons.lastClickTwoFinger, true, true);
        if (m_env.performMouseTrigger(20)) {
            t->noMiddleClick();
            return swallowPress(event);
        }
    }
    return &event;
}

// Sends the release owed for a forced middle click and reports whether there was one. The flags
// are cleared before the release goes out, so calling it again returns false and sends nothing.
bool PVLEventHandler::forceMiddleClickStopIfNecessary()
{
    PVLMouseButtonState& b = m_buttons;
    if (!b.lastClickSingleFinger && !b.lastClickTwoFinger && !b.lastClickThreeFinger)
        return false;
    disableEventTapMouseMoved();
    b.lastClickSingleFinger = b.lastClickTwoFinger = b.lastClickThreeFinger = b.lastClickThreeFingerCAD = false;
    if (PVLTouchQueries* t = touch())
        t->noMiddleClick();
    m_env.middleMouseUp();
    return true;
}

void PVLEventHandler::forceCADClickUP()
{
    if (!m_buttons.lastClickThreeFingerCAD)
        return;
    // Hands the click over to the ordinary three-finger flag, because the shared stop method would
    // not act on the CAD flag alone.
    m_buttons.lastClickThreeFingerCAD = false;
    m_buttons.lastClickThreeFinger = true;
    forceMiddleClickStopIfNecessary();
}

// ---- rotate and pinch ------------------------------------------------------------------

TapEvent* PVLEventHandler::handleRotateOrMagnify(TapEvent& event, TapEventType type)
{
    // Zeroes the gesture's values and also returns null, so the event is withheld as well as
    // emptied.
    const auto neutralise = [&]() -> TapEvent* {
        for (int field : {kGestureMagnification, kGestureRotation, kGestureValue118, kGestureValue116})
            event.setDoubleValueField(field, 0);
        return nullptr;
    };
    const double now = seconds(event);
    if (type == TapEventType::Rotate) {
        const double rotation = event.doubleValueField(kGestureRotation);
        // The sum must pass the threshold and the current step must point the same way. With a
        // sensitivity of 10, steps of 4, 4 and 4 reach 12 and choose trigger 117; a step of -1
        // can't fire on a positive sum left over from before.
        m_rotateCounter += rotation;
        if (!m_env.mouseFamilyUsed(PVLFamilyFlag::isTPRotateUsed) ||
            !(m_env.checkMouseTrigger(117) || m_env.checkMouseTrigger(118)))
            return &event;
        qint64 trigger = 0;
        if (rotation > 0 && m_rotateCounter > double(m_settings.rotateSensitivity))
            trigger = 117;
        else if (rotation < 0 && m_rotateCounter < -double(m_settings.rotateSensitivity))
            trigger = 118;
        // Reset even if the interval below hasn't passed yet, so a trigger held back by time needs
        // a full new turn rather than firing on the next small step.
        if (trigger)
            m_rotateCounter = 0;
        // rotateTime moves only when an action ran. If none did, the event passes and the next
        // trigger isn't delayed.
        if (trigger && now >= m_buttons.rotateTime + m_settings.rotateSensitivityTP) {
            if (!m_env.performMouseTrigger(trigger))
                return &event;
            m_buttons.rotateTime = now;
            return neutralise();
        }
        // The browser that zooms with rotation keeps its own.
        if (pvl::AppIdentities::belongs(pvl::AppIdentities::Family::WebKitBrowser, m_env.frontmostApp()))
            return &event;
        return neutralise();
    }
    // Unlike rotation, magnification is summed only after this test, so pinches with no trigger
    // set up pass without adding to the counter.
    if (!m_env.mouseFamilyUsed(PVLFamilyFlag::isTPPinchingUsed) ||
        !(m_env.checkMouseTrigger(115) || m_env.checkMouseTrigger(116)))
        return &event;
    const double magnification = event.doubleValueField(kGestureMagnification);
    m_zoomCounter += magnification;
    qint64 trigger = 0;
    if (magnification > 0 && m_zoomCounter > m_settings.zoomSensitivity)
        trigger = 116;
    else if (magnification < 0 && m_zoomCounter < -m_settings.zoomSensitivity)
        trigger = 115;
    if (trigger)
        m_zoomCounter = 0;
    // While pinch triggers are in use, steps below the threshold are withheld too; otherwise the
    // application would zoom while the sum was still building up.
    if (!trigger) {
        PVLLog("xw", "block21");
        return neutralise();
    }
    if (now >= m_buttons.zoomTime + m_settings.zoomSensitivityTP) {
        if (!m_env.performMouseTrigger(trigger))
            return &event;
        PVLLog("xw", "block31");
        m_buttons.zoomTime = now;
        return neutralise();
    }
    if (trigger == 115)
        PVLLog("xw", "block210");
    return neutralise();
}

// ---- scrolling -------------------------------------------------------------------------

TapEvent* PVLEventHandler::handleScroll(TapEvent& event)
{
    PVLTouchQueries* t = touch();
    const qint64 subtype = event.integerValueField(F::EventSubtype);
    const qint64 momentum = event.integerValueField(F::ScrollWheelEventMomentumPhase);
    // While the left button is held, scrolls with a non-zero subtype are dropped outright, not
    // just emptied. Subtype 0 takes the wheel path below and isn't affected.
    if (m_settings.blockMagicMouseScrollWhenClicked && subtype != 0 &&
        (pvl::pointerSystem().pressedMouseButtons() & pvl::PointerSystem::kLeftButtonMask))
        return nullptr;
    // Momentum follows the fate of the finger scroll that came before it: type 0 empties both
    // axes, type 1 only the horizontal one. Without this, a blocked scroll would coast on after
    // the finger lifts.
    if (momentum == 2 && m_buttons.blockStartedByMagicMouse) {
        if (m_buttons.startedScrollBlockType == 0)
            unscrollEvent(event);
        else if (m_buttons.startedScrollBlockType == 1)
            unscrollEventHorizontal(event);
        if (t)
            t->resetLastTap();
        return &event;
    }
    // Phase 3 clears both flags, so the next scroll inherits neither the block nor the permission
    // to coast.
    if (momentum == 3) {
        m_buttons.didSeeZeroScrollPhase = false;
        m_buttons.blockStartedByMagicMouse = false;
        if (t && t->blockScrolling())
            unscrollEvent(event);
        if (t)
            t->resetLastTap();
        return &event;
    }
    if (subtype == 0) {
        // Read before any reversal: the wheel triggers see the user's direction.
        const double vertical = event.doubleValueField(F::ScrollWheelEventPointDeltaAxis1);
        const double horizontal = event.doubleValueField(F::ScrollWheelEventPointDeltaAxis2);
        // A non-zero source process means that a program posted the scroll; with the setting on,
        // such events keep their direction.
        if (m_settings.reverseScrollingOnNormalMice &&
            !(m_settings.dontReverseSyntheticScrollEvents && event.integerValueField(F::EventSourceUnixProcessID) != 0))
            reverseAll(event);
        if (momentum == 0 && wheelTriggers(vertical, horizontal))
            return &unscrollEvent(event);
    }
    if ((event.flags() & kScrollModifiers) &&
        (m_env.mouseFamilyUsed(PVLFamilyFlag::isMMScrollingUsed) ||
         m_env.mouseFamilyUsed(PVLFamilyFlag::isTPScrollingUsed))) {
        // After a trigger has run, further modifier scrolls are emptied until the interval is
        // over, so one sweep doesn't fire repeatedly. With an interval of 0.3 and a trigger at
        // 10.0, a scroll at 10.2 is emptied and one at 10.4 can fire again.
        const double now = pvl::clock().now();
        if (now - m_cmdScrollTime < m_settings.cmdScrollSensitivity)
            return &unscrollEvent(event);
        // Read after any reversal above, so on a reversed wheel these triggers follow the reversed
        // direction, unlike wheelTriggers.
        const double vertical = event.doubleValueField(F::ScrollWheelEventPointDeltaAxis1);
        if (momentum == 0 && vertical != 0) {
            // A negative delta gives 19, any other 18; the trackpad's counterparts lie 101 higher,
            // at 120 and 119.
            qint64 trigger = vertical < 0 ? 19 : 18;
            if (t && t->touchpad())
                trigger += 101;
            if (m_env.performMouseTrigger(trigger)) {
                m_cmdScrollTime = now;
                return &unscrollEvent(event);
            }
        }
    }
    const qint64 lastTap = t ? t->getLastTap() : 0;
    // Without touch state lastTap is 0, so every scroll outside momentum that gets this far leaves
    // here. Setting didSeeZeroScrollPhase lets the momentum that follows pass the last test of
    // this method.
    if (momentum == 0 && lastTap == 0) {
        if (t)
            t->disableBlockScroll();
        m_buttons.didSeeZeroScrollPhase = true;
        return &event;
    }
    const bool oneFinger = t && t->oneFingerDown();
    // Holding fn lifts the horizontal block. The type stored here is what the momentum branch near
    // the top reads to go on blocking the same axis.
    if (oneFinger && m_env.singleFingerHorizontalScrollingDisabled() && !(event.flags() & Flags::kFn)) {
        unscrollEventHorizontal(event);
        m_buttons.blockStartedByMagicMouse = true;
        m_buttons.startedScrollBlockType = 1;
        return &event;
    }
    if (oneFinger && m_env.isSingleFingerScrollingDisabled()) {
        unscrollEvent(event);
        m_buttons.blockStartedByMagicMouse = true;
        m_buttons.startedScrollBlockType = 0;
        return &event;
    }
    if (t && t->blockScrolling()) {
        unscrollEvent(event);
        // Cleared so that later momentum isn't handled by the early branch but comes back here,
        // where blockScrolling is asked afresh.
        m_buttons.blockStartedByMagicMouse = false;
        return &event;
    }
    if (t)
        t->lastTapScroll();
    // Momentum passes only if an ordinary scroll was seen since the last phase 3, or if the touch
    // state says the mouse was used since the trackpad. Momentum with no such beginning is
    // emptied.
    if (momentum == 0 || m_buttons.didSeeZeroScrollPhase || (t && !t->noMouseSinceTrackpad())) {
        m_buttons.didSeeZeroScrollPhase = true;
        return &event;
    }
    return &unscrollEvent(event);
}
