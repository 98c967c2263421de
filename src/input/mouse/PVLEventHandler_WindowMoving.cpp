// Window moving and resizing by pointer: modifier combinations that move or resize the
// window under the pointer, the action engine's moves, resizes and synthetic drags, real
// title-bar drags that lead into the edge previews and snap areas, the guard that keeps a
// dragged window from setting off the desktop's top-edge action, and the re-grab of a
// snapped window that gets its old size back.

#include "app/PVLLog.h"
#include "input/mouse/PVLEventHandler.h"
#include "input/trackpad/PVLTouchQueries.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/EventFlags.h"

using pvl::TapEvent;
using pvl::TapEventType;
namespace F = pvl::TapEventField;
namespace Flags = pvl::EventFlags;

namespace {

constexpr qint64 kStartDragAction = 65;
constexpr qint64 kStopRecordingDrawingAction = 161;
// The modifiers that count as held for the Touch Bar's visibility.
constexpr quint64 kAnyModifier = 0x9E0000;
constexpr double kReleaseDelay = 0.03;
constexpr double kCheckAgainDelay = 0.1;
constexpr double kCheckAfterGrabDelay = 0.1;
constexpr int kCenterButton = 2;
// The synthetic drag asks for the old size at these moves, until one restores it.
constexpr int kRestoreMoves[] = {3, 6, 16};
// The title-bar drag asks for the old size at these drag events.
constexpr int kRestoreDragEvents[] = {3, 10};

// The top-edge guard: the drag variant and the synthetic one.
struct GuardRules
{
    double margin; // from 10.12 on
    double olderMargin;
    int counterLimit; // two per activation
    double timeLimit; // seconds since the run started
    double resetDepth; // below the top edge, the run starts anew
};
constexpr GuardRules kDragGuard{7, 3, 20, 0.3, 10};
constexpr GuardRules kSynthGuard{20, 3, 50, 0.6, 8};
// Where the drag variant holds the pointer, below the screen's top; how far up the
// synthetic variant moves it back.
constexpr double kDragHold = 8;
constexpr double kSynthBack = 10;
constexpr int kWarpsPerActivation = 6;
// The screen's left and right strips where the guard does nothing.
constexpr double kSideStrip = 0.07;
// Without a visible menu bar the drag variant's margin shrinks by this much.
constexpr double kHiddenMenuBarHeight = 5;
constexpr double kHiddenMenuBarMargin = 4;

constexpr auto combinationHeld = PVLModifierCombinationHeld;

bool readFlag(const char* key)
{
    return pvl::UserDefaults::standard().boolForKey(QLatin1String(key));
}

PVLEventHandler* g_sharedHandler = nullptr;

} // namespace

PVLEventHandler* PVLEventHandler::sharedInstance()
{
    return g_sharedHandler;
}
void PVLEventHandler::setSharedInstance(PVLEventHandler* handler)
{
    g_sharedHandler = handler;
}

void PVLEventHandler::afterDelay(double seconds, std::function<void()> fn)
{
    auto& timers = m_moving.timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [](const pvl::Timer& t) { return !t.isValid(); }),
                 timers.end());
    timers.push_back(pvl::clock().callAfter(seconds, std::move(fn)));
}

bool PVLEventHandler::isStopDraggingActive() const
{
    return m_settings.windowMovingEnabled() || m_moving.stopDragging || m_synthDrag;
}

// ---- modifier changes ------------------------------------------------------------------

void PVLEventHandler::modifiersChangedForWindowMoving(TapEvent& event)
{
    const quint64 flags = event.flags();
    if (PVLKeySequenceFeed* feed = m_env.keySequenceFeed())
        feed->addKey(event);
    if (m_env.clipboardManagerUsed())
        m_env.checkForPasteboardChanges();
    if (PVLSnapAreaControl* snap = m_env.snapAreaControl())
        snap->flagsChanged();

    const bool disabledForApp = m_env.pvlDisabled();
    if (!disabledForApp) {
        const bool keepHidden = readFlag("PVLDontUnhideTouchbarOnModifierChange");
        if (!(flags & kAnyModifier) && !keepHidden && m_env.touchBarVisibilityStateChanged()) {
            m_env.restoreTouchBarVisibilityState();
        } else if (m_env.touchbarVisible()) {
            m_env.showTouchbarIfGesturesForCurrentAppForceUpdate(true);
        } else if (!keepHidden && m_env.touchBarAllModified()) {
            m_env.saveTouchBarVisibilityState(flags);
            m_env.makeTouchBarVisible(false);
        }
    }
    if (hasDrawView() && readFlag("PVLDrawingStopOnFlagsChanged"))
        m_env.performMouseAction(kStopRecordingDrawingAction);

    const PVLEventHandlerSettings& s = m_settings;
    if (s.disablingByModifiersUsed() && !disabledForApp) {
        if (combinationHeld(flags, s.ctrlDisables, s.optDisables, s.cmdDisables, s.shiftDisables, s.fnDisables))
            m_env.disableByModifier();
        else if (m_env.disabledByModifier())
            // Only the combination's own switch-off ends here: a program switched off
            // from the menu stays off.
            m_env.enableByModifier();
    }

    if (!m_currentlyActive || !(s.windowMovingEnabled() || s.windowResizingEnabled() || s.slowMouseUsed()))
        return;
    PVLWindowMover* mover = m_env.windowMover();
    if (s.windowMovingEnabled()) {
        if (combinationHeld(flags, s.controlMove, s.optMove, s.cmdMove, s.shiftMove, s.functionMove)) {
            if (mover)
                mover->startRelativeWindowMovingSynth(true);
            m_moving.firstMove = true;
            enableEventTapMouseMoved();
            m_moving.lastMousePosition = m_env.pointerLocation();
            m_windowMovingE = true;
            m_windowResizingE = false;
            m_moving.byModifiers = true;
        } else if (m_windowMovingE && m_moving.byModifiers) {
            if (mover)
                mover->stopRelativeWindowMoving();
            m_windowMovingE = false;
            disableEventTapMouseMoved();
        }
    }
    if (s.windowResizingEnabled()) {
        if (combinationHeld(flags, s.controlResize, s.optResize, s.cmdResize, s.shiftResize, s.functionResize)) {
            if (mover)
                mover->startRelativeWindowMovingSynth(true);
            enableEventTapMouseMoved();
            m_moving.lastMousePosition = m_env.pointerLocation();
            m_windowResizingE = true;
            m_windowMovingE = false;
            m_moving.byModifiers = true;
        } else if (m_windowResizingE && m_moving.byModifiers) {
            if (mover)
                mover->stopRelativeWindowMoving();
            m_windowResizingE = false;
            disableEventTapMouseMoved();
        }
    }
    if (s.slowMouseUsed()) {
        const bool match = combinationHeld(flags, s.controlSlow, s.optSlow, s.cmdSlow, s.shiftSlow, s.functionSlow);
        if (match && !m_corners.didEnableSlowMouse) {
            m_corners.toggledByModifiers = true;
            toggleSlowMouse();
        } else if (!match && m_corners.didEnableSlowMouse && m_corners.toggledByModifiers) {
            toggleSlowMouse();
            m_corners.toggledByModifiers = false;
        }
    }
}

// ---- pointer moves -----------------------------------------------------------------------

TapEvent* PVLEventHandler::handleMouseMovedEvent(TapEvent& event, TapEventType type)
{
    if (type != TapEventType::MouseMoved)
        return &event;
    if (hasDrawView())
        updateMousePositionForDrawing();
    if (m_moving.startDraggingOnMouseMove) {
        disableEventTapMouseMoved();
        m_env.performMouseAction(kStartDragAction);
        m_moving.startDraggingOnMouseMove = false;
    }
    PVLWindowMover* mover = m_env.windowMover();
    if (!m_synthDrag) {
        const PVLMouseButtonState& b = m_buttons;
        if (b.lastClickThreeFinger || b.lastClickThreeFingerCAD || b.lastClickTwoFinger || b.lastClickSingleFinger) {
            // A forced middle click in progress: the move becomes a middle-button drag.
            event.setType(TapEventType::OtherMouseDragged);
            event.setIntegerValueField(F::MouseEventButtonNumber, kCenterButton);
            return &event;
        }
        if (m_windowMovingE || m_windowResizingE) {
            if (m_windowMovingE && m_moving.firstMove) {
                m_moving.firstMove = false;
                if (mover)
                    mover->resizeWindowUnderCursorToOldSizeIfNecessary();
            }
            // Bottom-left, dy is the stored y less the new one; in the desktop's top-left
            // coordinates that is the new y less the stored one.
            const QPointF p = m_env.pointerLocation();
            const double dx = p.x() - m_moving.lastMousePosition.x();
            const double dy = p.y() - m_moving.lastMousePosition.y();
            if (mover) {
                if (m_windowMovingE)
                    mover->changeWindowPositionRelativeToX(dx, dy);
                else
                    mover->changeWindowSizeRelativeToX(dx, dy);
            }
            m_moving.lastMousePosition = p;
        }
        return &event;
    }
    ++m_moving.draggi;
    if (!m_moving.synthDragRestored && mover &&
        std::find(std::begin(kRestoreMoves), std::end(kRestoreMoves), m_moving.draggi) != std::end(kRestoreMoves))
        m_moving.synthDragRestored = mover->resizeWindowToOldSizeIfNecessary();
    topEdgeGuard(event, true);
    if (mover)
        mover->checkMousePositionAndCreateHighlightWindowIfNecessary();
    event.setType(TapEventType(m_moving.synthDragType));
    return &event;
}

// ---- action-driven moves, resizes and synthetic drags -------------------------------------

// The action engine's move (or resize) mode: on, the pointer-move tap carries it from
// the pointer's current place; off, the tap stops and the other mode ends too.
static void setPointerMode(PVLEventHandler& h, bool on, bool moving)
{
    PVLLog("xw", "window %1 by the pointer %2", moving ? QStringLiteral("moving") : QStringLiteral("resizing"),
           on ? QStringLiteral("on") : QStringLiteral("off"));
    if (on) {
        moving ? h.setWindowMovingE(true) : h.setWindowResizingE(true);
        h.enableEventTapMouseMoved();
        return;
    }
    h.disableEventTapMouseMoved();
    moving ? h.setWindowResizingE(false) : h.setWindowMovingE(false);
}

void PVLEventHandler::setWindowMoving(bool on)
{
    // An action's mode is no modifier combination's: letting go of modifiers leaves it on.
    m_moving.byModifiers = false;
    setPointerMode(*this, on, true);
    if (on)
        m_moving.lastMousePosition = m_env.pointerLocation();
}

void PVLEventHandler::setWindowResizing(bool on)
{
    m_moving.byModifiers = false;
    setPointerMode(*this, on, false);
    if (on)
        m_moving.lastMousePosition = m_env.pointerLocation();
}

void PVLEventHandler::enableSynthDrag(int kind)
{
    m_moving.synthDragType = kind;
    if (tapOn(MouseMovedTap))
        return;
    m_synthDrag = true;
    PVLWindowMover* mover = m_env.windowMover();
    if (!m_buttons.checkedForWindow && mover && mover->fetchWindowUnderCursorStartedBySynthDrag()) {
        m_buttons.checkedForWindow = true;
        mover->startRelativeWindowMovingSynth(true);
    }
    enableEventTapMouseMoved();
}

void PVLEventHandler::disableSynthDrag()
{
    if (!tapOn(MouseMovedTap))
        return;
    disableEventTapMouseMoved();
    m_moving.draggi = 0;
    m_moving.synthDragRestored = false;
    m_synthDrag = false;
    m_buttons.checkedForWindow = false;
    afterDelay(kReleaseDelay, [this] {
        if (PVLWindowMover* mover = m_env.windowMover())
            mover->stopRelativeWindowMoving();
    });
}

// ---- title-bar drags -----------------------------------------------------------------------

TapEvent* PVLEventHandler::handleEventDragNOIntercept(TapEvent& event, TapEventType type)
{
    topEdgeGuard(event, false);
    if (hasDrawView())
        updateMousePositionForDrawing();
    PVLWindowMover* mover = m_env.windowMover();
    if (titleBarDragsWatched()) {
        if (m_buttons.checkedForWindow) {
            if (m_moving.stopDragging) {
                if (std::find(std::begin(kRestoreDragEvents), std::end(kRestoreDragEvents), m_moving.dragCount) !=
                    std::end(kRestoreDragEvents)) {
                    mover->resizeWindowToOldSizeIfNecessary();
                    ++m_moving.dragCount;
                }
                ++m_moving.dragCount;
                mover->checkMousePositionAndCreateHighlightWindowIfNecessary();
            }
        } else if (m_buttons.startDragging) {
            m_buttons.checkedForWindow = true;
            if (mover->fetchWindowUnderCursorStartedByDrag()) {
                mover->startRelativeWindowMovingSynth(false);
                m_moving.stopDragging = true;
                m_moving.dragCount = 0;
                afterDelay(kCheckAfterGrabDelay, [this] {
                    if (PVLWindowMover* m = m_env.windowMover())
                        m->checkMousePositionAndCreateHighlightWindowIfNecessary();
                });
            } else {
                afterDelay(kCheckAgainDelay, [this] { checkAgain(); });
            }
        }
    }
    PVLTouchQueries* t = touch();
    if (type == TapEventType::LeftMouseDragged && m_buttons.threeFingerClickBlocked && t && t->getLastTap() > 2) {
        PVLLog("LMDrag", "dragged after three finger click block");
        m_noMouseUp = false;
        m_buttons.blockNumber = event.integerValueField(F::MouseEventNumber);
        m_env.leftMouseDown();
        m_buttons.threeFingerClickBlocked = false;
    }
    return &event;
}

void PVLEventHandler::checkAgain()
{
    if (!m_buttons.startDragging || m_moving.stopDragging)
        return;
    m_buttons.checkedForWindow = true;
    PVLWindowMover* mover = m_env.windowMover();
    if (!mover || !mover->fetchWindowUnderCursorStartedByDrag())
        return;
    mover->startRelativeWindowMovingSynth(false);
    m_moving.stopDragging = true;
    m_moving.dragCount = 0;
    m_moving.dragCounter = 0;
    m_moving.dragStartTime = pvl::clock().now();
    afterDelay(kReleaseDelay, [this] {
        if (PVLWindowMover* m = m_env.windowMover())
            m->checkMousePositionAndCreateHighlightWindowIfNecessary();
    });
}

void PVLEventHandler::stopDragMoveStuff()
{
    if (PVLWindowMover* mover = m_env.windowMover())
        mover->stopRelativeWindowMoving();
    m_moving.stopDragging = false;
}

bool PVLEventHandler::titleBarDragsWatched()
{
    PVLSnapAreaControl* snap = m_env.snapAreaControl();
    return m_env.windowMover() && (m_w7Resizing || (snap && snap->hasSnapAreas()));
}

void PVLEventHandler::pressForWindowMoving(const TapEvent& event)
{
    // The window manager may have moved the window far along by the time the first drag
    // event comes: the window is taken from where the press was.
    if (titleBarDragsWatched())
        m_env.windowMover()->setDragPress(event.location());
}

void PVLEventHandler::releaseForWindowMoving()
{
    if (PVLWindowMover* mover = m_env.windowMover())
        mover->setDragPress(std::nullopt);
    m_buttons.startDragging = false;
    if (!m_moving.stopDragging)
        return;
    afterDelay(kReleaseDelay, [this] { stopDragMoveStuff(); });
    if (PVLSnapAreaControl* snap = m_env.snapAreaControl(); snap && snap->hasSnapAreas())
        afterDelay(kReleaseDelay, [this] {
            if (PVLSnapAreaControl* s = m_env.snapAreaControl())
                s->checkInsideView();
        });
}

void PVLEventHandler::resetWindowMoving()
{
    m_moving = PVLWindowMoveState{};
    m_buttons.startDragging = false;
    m_buttons.checkedForWindow = false;
}

// ---- the re-grab ------------------------------------------------------------------------------

TapEvent* PVLEventHandler::regrabPress(TapEvent& event)
{
    // The window manager restored a snapped window's size under a held button: the press
    // grabs the window again at its grab point.
    PVLWindowMover* mover = m_env.windowMover();
    const QRectF window = mover ? mover->getWindowLiveRectForFocusedWindow() : QRectF();
    event.setLocation(window.topLeft() + QPointF(double(m_settings.windowGrabPosX), double(m_settings.windowGrabPosY)));
    m_buttons.startDragging = true;
    m_buttons.checkedForWindow = false;
    m_buttons.lastClickSingleFinger = m_buttons.lastClickTwoFinger = m_buttons.lastClickThreeFinger = false;
    return &event;
}

// ---- the top-edge guard ------------------------------------------------------------------------

void PVLEventHandler::topEdgeGuard(TapEvent& event, bool synthetic)
{
    const PVLEventHandlerSettings& s = m_settings;
    if (!s.w7DragResize || !s.dragMaxTop || !m_moving.stopDragging || m_moving.dragCounter < 0 ||
        !systemAtLeast(10, 11) || !s.preventTopMissionControl)
        return;
    // The screen that holds the pointer; without one there is nothing to measure against.
    // (A bottom-left frame holding the point with its lower edge in is, in the desktop's
    // top-left coordinates, one holding it with its lower edge in: y in (top, bottom].)
    const QPointF P = m_env.pointerLocation();
    const pvl::Screen* screen = nullptr;
    const QList<pvl::Screen> screens = pvl::desktop().screens();
    for (const pvl::Screen& candidate : screens) {
        const QRectF& f = candidate.frame;
        if (P.x() >= f.x() && P.x() < f.x() + f.width() && P.y() > f.y() && P.y() <= f.y() + f.height()) {
            screen = &candidate;
            break;
        }
    }
    if (!screen)
        return;
    const QRectF& S = screen->frame;
    const QPointF L = event.location();
    const double T = S.y();
    const GuardRules& rules = synthetic ? kSynthGuard : kDragGuard;
    double margin = systemAtLeast(10, 12) ? rules.margin : rules.olderMargin;
    if (!synthetic) {
        PVLWindowMover* mover = m_env.windowMover();
        if (mover && mover->menubarHeight() < kHiddenMenuBarHeight)
            margin -= kHiddenMenuBarMargin;
    }
    const double half = S.x() + 0.5 * S.width();
    const bool halfCondition = (s.leftHalfBlock && s.rightHalfBlock && L.y() != m_moving.previousPointerY) ||
        (s.leftHalfBlock && P.x() < half) || (s.rightHalfBlock && half < P.x() && P.x() < S.x() + S.width());
    if (P.x() > S.x() && L.x() > S.x() + kSideStrip * S.width() && L.x() < S.x() + S.width() - kSideStrip * S.width() &&
        halfCondition) {
        if (!synthetic && m_moving.dragCounter == 0)
            m_moving.dragStartTime = pvl::clock().now();
        const bool allowed =
            m_moving.dragCounter < rules.counterLimit || pvl::clock().now() - m_moving.dragStartTime < rules.timeLimit;
        if (allowed && L.y() < T + margin) {
            ++m_moving.dragCounter;
            if (synthetic) {
                event.setIntegerValueField(F::MouseEventDeltaY, 0);
                m_env.warpPointer(QPointF(L.x(), L.y() - kSynthBack));
            } else {
                for (int i = 0; i < kWarpsPerActivation; ++i)
                    m_env.warpPointer(QPointF(L.x(), T + kDragHold));
            }
            ++m_moving.dragCounter;
        } else if (L.y() > T + rules.resetDepth) {
            m_moving.dragCounter = 0;
        }
    }
    m_moving.previousPointerY = L.y();
}
