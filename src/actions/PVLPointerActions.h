#pragma once

#include "actions/PVLActions.h"
#include "actions/PVLPointerNeighbours.h"
#include "platform/core/NotificationCenter.h"
#include "platform/events/SyntheticEvent.h"

#include <QPointF>
#include <QRectF>
#include <QStringList>

#include <array>
#include <memory>
#include <mutex>
#include <optional>

class PVLActionTopicRouter;

// The pointer, scroll, modifier-key, click and drag primitives of the action engine and
// the small HID-level and system actions beside them. They post through the program's
// event poster, reach the input system and displays through pvl::pointerSystem() and
// the accessibility service through pvl::desktop().
//
// Threads: actions call them on the main thread, the phone remote on its own. The
// synthetic modifier state, the last left click, the double-click state, the cursor's
// state, the scroll remainder and the held drag are one state under one lock.
class PVLPointerActions
{
public:
    PVLPointerActions(PVLActions& actions, const PVLActionsNeighbours& neighbours, PVLPointerNeighbours& pointer);
    ~PVLPointerActions();
    PVLPointerActions(const PVLPointerActions&) = delete;
    PVLPointerActions& operator=(const PVLPointerActions&) = delete;

    // Answers the operations named in the action table and those the shortcut sender
    // sends: the pointer topic's and the system topic's.
    void addOperationsTo(PVLActionTopicRouter& pointer, PVLActionTopicRouter& system);

    // ---- HID-level posts and small system actions (PVLPointerActions_System.cpp)
    void postNormalKeyCode(int keyCode, bool down, quint64 flags = 0);
    void postKeyCodeEvent(int keyCode, bool isKeyDown, bool isRepeat);
    void postMouseButtonEvent(bool down);
    void postMouseButtonEvent(bool down, pvl::SyntheticEvent::Type downType, pvl::SyntheticEvent::Type upType);
    void moveMouseALittle();
    void postKeyCodeXTimes(int keyCode);
    // The system process's events (sleep, log-out and the like): recorded and logged,
    // as this system has no such process. Answers a non-zero status.
    int sendAppleEventToSystemProcess(quint32 eventId);
    QList<quint32> systemProcessEvents() const;
    void saveCurrentMousePosition();
    void restoreSavedMousePosition();
    void startRecordingMouseGestureImmediatelyHighlight(bool highlight);
    void stopRecordingMouseGesture();
    bool triggerIfMenuAppeared(const QString& path, bool tryLeftSide = false);
    void triggerContextMenuAction(const QString& path);
    void toggleCapsLock();
    void toggleNightShift();
    void toggleDisplayMirroring();
    void restoreLayout(const QString& json);

    // ---- moves, scrolls, the cursor and modifiers (PVLPointerActions_Moves.cpp)
    void moveMouseWithAccelerationAndWithDeltaX(double dx, double dy);
    void moveMouseRelativeX(double dx, double dy);
    void tabletMoveToX(double fx, double fy);
    static QPointF validPointFromRequestedMousePosition(const QPointF& requested, const QPointF& previous,
                                                        const QList<QRectF>& displays);
    void postScrollWheelEventWithOffset(const QPointF& offset);
    void endScroll();
    void hideCursor();
    void showCursor();
    void toggleMouseCursorHidden();
    bool cursorHidden() const;
    // The five modifiers: cmd, shift, ctrl, opt, fn.
    enum class Modifier
    {
        Cmd,
        Shift,
        Control,
        Opt,
        Function
    };
    // Holds (down) or lets go of a synthetic modifier; `flags` are the event's flags.
    void setModifierState(Modifier modifier, bool down, quint64 flags);
    // The same with the modifier's own flag (letting go keeps the other held ones).
    void setModifierState(Modifier modifier, bool down);
    // The legacy variant: compares with the keys held in the session.
    void setModifierStateOld(Modifier modifier, bool down);
    void disableFlags(quint64 mask);
    quint64 currFlagState() const;
    void postModifierKeyCodeEvent(int keyCode);
    void postModifierKeyCodeEvent(int keyCode, quint64 flags);
    void sendIOHIDShortcutComplete(quint64 flags, int keyCode);
    void esc();

    // ---- clicks and drags (PVLPointerActions_Clicks.cpp)
    void leftclick();
    void rightclick();
    void leftclickRemote();
    void cmdClickDouble(bool twice);
    void altClick();
    void shiftClick();
    void ctrlClick();
    void cmdShiftClick();
    void rightMouseDown();
    void rightMouseUp();
    // The custom click of a row: its launch path and its phase text.
    void performCustomClick(const QString& launchPath, const QString& phase);
    void startDrag();
    void stopDrag();
    // Lets go of a drag still held (the program is disabled, sleeps or quits).
    void releaseHeldDrag();
    bool doubleclicked() const;

    // ---- pointer moves, element rectangles and clicks (PVLPointerActions_Elements.cpp)
    QRectF getDefaultButtonRect() const;
    QRectF getCancelButtonRect() const;
    QRectF getCurrentlyFocusedElementRect() const;
    QRectF getCurrentlySelectedTextRangeRect() const;
    void moveMouseToPosition(const QPointF& offset, qint64 mode);
    void middleclick();
    void doubleClick();
    void checkAndActivateDockItem();
    void setMoving(bool moving, bool toggle = false);
    bool windowMoving() const;

private:
    struct ClickRecord
    {
        QPointF location;
        double time = 0;
    };
    enum class TapOrder
    {
        WithGesturesFirst,
        WithoutGesturesFirst
    };
    // `lastPerformedAction` when no special action's mode is open.
    static constexpr qint64 kNoLastAction = -1;

    void post(const pvl::SyntheticEvent& event);
    void pauseTaps(TapOrder order);
    void resumeTaps(TapOrder order);
    // The slow-app pause between a button's press and its release.
    void slowAppPause();
    void setLastPerformedAction(qint64 value);
    static QPointF pointerLocation();
    // A mouse event at the point, made from the shared source (pointer marker).
    static pvl::SyntheticEvent mouseEvent(pvl::SyntheticEvent::Type type, const QPointF& at, int button,
                                          int clickState = 0, pvl::EventTap tap = pvl::EventTap::Session);
    // An event posted without the shared source and without a marker (the HID system's
    // posts, the legacy key events).
    static pvl::SyntheticEvent plainEvent(pvl::SyntheticEvent::Type type, pvl::EventTap tap, int keyCode = 0,
                                          quint64 flags = 0);
    void postRelativeMotion(double dx, double dy);
    void postFlagsChanged(int keyCode, quint64 flags);
    void postLegacyKey(int keyCode, bool down);
    void modifierClick(TapOrder order, quint64 flags, int clicks);
    // The element rectangle of an attribute path from the focused application; zero
    // when a step fails.
    QRectF focusedApplicationRect(const QStringList& path) const;
    void setLastLeftClick(const QPointF& location);
    void startDragLocked();

    PVLActions& m_actions;
    PVLActionsNeighbours m_n;
    PVLPointerNeighbours& m_pointer;

    // The one state lock (recursive: primitives call each other).
    mutable std::recursive_mutex m_mutex;
    std::array<quint64, 5> m_modifierState{};
    bool m_cursorHidden = false;
    ClickRecord m_lastLeftClick;
    bool m_doubleclicked = false;
    QPointF m_scrollRemainder;
    // The release of a button a drag or a press-only custom click holds down, and
    // whether the drag paused the click tap.
    std::optional<pvl::SyntheticEvent> m_heldRelease;
    bool m_dragTapPaused = false;
    bool m_mouseDown = false;
    bool m_windowMovingA = false;
    bool m_nightShiftOn = false;
    QList<quint32> m_systemEvents;

    pvl::ScopedObserver m_sleepObserver;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
