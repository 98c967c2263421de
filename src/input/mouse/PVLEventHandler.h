#pragma once

#include "app/startup/PVLInputEngines.h"
#include "dispatch/context/PVLContextNeighbours.h"
#include "input/mouse/PVLDrawViewDelegate.h"
#include "input/mouse/PVLEventHandlerEnvironment.h"
#include "input/mouse/PVLEventHandlerSettings.h"
#include "input/mouse/PVLMouseState.h"
#include "input/mouse/PVLWindowMoveState.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/events/EventTapChain.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

// The one owner of the program's event taps: mouse buttons, the scroll wheel, the
// system's gesture events, pointer moves and drags, modifier changes, and the key tap
// that captures keys while the user records a keyboard shortcut. Other parts switch the
// taps through its operations; the contact-frame thread of the trackpad input calls the
// switches directly, which therefore only touch atomic states and flags.
//
// Construction is the start: it loads the settings and creates the taps on the chain.
class PVLEventHandler : public PVLEventHandlerEngine, public PVLEventHandlerContextInput
{
public:
    // The taps, in the order they are created.
    enum TapId
    {
        FlagsChangedTap, // flagschangedTap
        GesturesTap, // eventTapGestures
        SessionClickTap, // eventTapSpotify
        ClickAndMoveTap, // eventTapChrome
        HIDClickTap, // eventTapWithoutGestures
        MouseMovedTap, // eventTapMouseMoved
        ScrollTap, // eventTapScroll
        NormalMiceTap, // eventTapNormalMice
        DragInterceptingTap, // eventTapDragIntercepting
        DragNonInterceptingTap, // eventTapDragNonIntercepting
        ShortcutFetchTap, // eventTap2, made on the first shortcut recording
        kTapCount
    };
    static constexpr int kStartTapCount = ShortcutFetchTap;

    explicit PVLEventHandler(PVLEventHandlerEnvironment& environment, pvl::EventTapChain& chain = pvl::eventTapChain());
    ~PVLEventHandler() override;
    PVLEventHandler(const PVLEventHandler&) = delete;
    PVLEventHandler& operator=(const PVLEventHandler&) = delete;

    QString description() const override { return QStringLiteral("PVLEventHandler"); }

    // The program's handler while its mouse engine runs (main thread; tests make their own).
    static PVLEventHandler* sharedInstance();
    static void setSharedInstance(PVLEventHandler* handler);

    // The tap, or null when it was never made (or could not be).
    const std::shared_ptr<pvl::InputTap>& tap(TapId id) const { return m_taps[id]; }
    // The tap exists, is valid and is on.
    bool tapOn(TapId id) const;

    // ---- switches (any thread)
    void enableEventTapWithoutGestures();
    void disableEventTapWithoutGestures();
    void enableEventTapWithGestures() override;
    void disableEventTapWithGestures();
    void enableEventTapScroll();
    void disableEventTapScroll();
    void enableEventTapMouseMoved();
    void disableEventTapMouseMoved();
    void enableEventTapMouseDragged();
    void enabeEventTapDragIntercept() override;
    void disableEventTapDragIntercept() override;
    void adjustEventTapsForProblematicApps() override;
    void enableMouseClickFetch() { m_mouseClickFetch = true; }
    void disableMouseClickFetch() { m_mouseClickFetch = false; }
    void reenableScrolling() { }

    // ---- life cycle (main thread)
    void disable(bool disabled) override;
    void sleepNow() override { disableEventTapWithoutGestures(); }
    void resetAfterSleep() override;
    // A session notification: the session resigned active (SessionNotifications) or any
    // other one, taken as the session becoming active.
    void userSessionSwitched(const QString& notificationName);
    void userDefaultsChanged();
    void enableShortcutFetch(int attempt = 0);
    void disableShortcutFetch() override;
    // Where the shortcut fetch hands each key press it captures (virtual key code,
    // modifier flags and the press's time stamp in nanoseconds, 0 when the source gives
    // none), on the main queue after the delivery: the recorder that records. Without one
    // the keys go to the program's windows as the environment hands them.
    using ShortcutFetchReceiver = std::function<void(qint64 keyCode, quint64 flags, quint64 timestamp)>;
    static void setShortcutFetchReceiver(ShortcutFetchReceiver receiver);

    // ---- the module's own steps, also run by the operations above
    void startMonitoring();
    void spotifiedTapEnable(bool on);
    void reenableAll();
    void createEventTap();

    // ---- callbacks of the taps
    pvl::TapEvent* allCB(pvl::TapEventType type, pvl::TapEvent& event, bool moved);
    pvl::TapEvent* normalMiceCallback(pvl::TapEventType type, pvl::TapEvent& event);
    pvl::TapEvent* nonInterceptingDragCallback(pvl::TapEventType type, pvl::TapEvent& event);
    pvl::TapEvent* myCGEventCallback2(pvl::TapEventType type, pvl::TapEvent& event);

    // ---- state
    bool currentlyActive() const { return m_currentlyActive; }
    bool spotified() const { return m_spotified; }
    bool chromified() const { return m_chromified; }
    bool createdEventTap() const { return m_createdEventTap; }
    bool eventHandlerInitedUD() const { return m_eventHandlerInitedUD; }
    bool mouseClickFetch() const { return m_mouseClickFetch; }
    const PVLEventHandlerSettings& settings() const { return m_settings; }
    double touchBarBandHeight() const { return m_touchBarBandHeight; }
    // The event is one the program posted itself (its pointer marker or its process).
    bool isOwnEvent(const pvl::TapEvent& event) const;

    // The drawing view of a drawing being recorded (set and cleared by the drawing
    // capture); the drawing timer feeds it the pointer positions.
    void setDrawViewDelegate(PVLDrawViewDelegate* view) { m_drawView = view; }
    PVLDrawViewDelegate* drawViewDelegate() const { return m_drawView.load(); }
    bool hasDrawView() const { return m_drawView.load() != nullptr; }
    // Window moving and resizing by pointer and the synthetic drag, as the pointer-move
    // handling sets them.
    void setWindowMovingE(bool on) { m_windowMovingE = on; }
    void setWindowResizingE(bool on) { m_windowResizingE = on; }
    void setSynthDrag(bool on) { m_synthDrag = on; }
    bool windowMovingE() const { return m_windowMovingE; }
    bool windowResizingE() const { return m_windowResizingE; }
    bool synthDrag() const { return m_synthDrag; }
    // The command-tab state a trackpad app-switcher gesture sets.
    void setCmdTabOn(bool on) { m_cmdTabOn = on; }
    bool cmdTabOn() const { return m_cmdTabOn; }

    // ---- clicks, scrolling and system gestures (PVLEventHandler_Clicks.cpp)
    pvl::TapEvent* handleEvent(pvl::TapEvent& event, pvl::TapEventType type);
    static pvl::TapEvent& unscrollEvent(pvl::TapEvent& event);
    static pvl::TapEvent& unscrollEventHorizontal(pvl::TapEvent& event);
    static pvl::TapEvent& reverseAll(pvl::TapEvent& event);
    void forceCADClickUP();
    bool threeFingerRightClicked() const { return m_buttons.threeFingerRightClicked; }
    void cmdTab() { m_cmdTabOn = true; }
    void noCmdTab() { m_cmdTabOn = false; }
    bool isCmdDown() { return m_cmdTabOn.exchange(false); }
    void resetZoomAndRotate()
    {
        m_rotateCounter = 0;
        m_zoomCounter = 0;
    }
    void disableMagicMouseBlock() { m_buttons.blockStartedByMagicMouse = false; }
    void updateMousePositionForDrawing();
    // One position of the pointer for a drawing: it starts the drawing's view once the
    // pointer has moved far enough from the press, and goes to the view.
    void followPointerForDrawing(QPointF position);
    // Sends the position to the drawing view (with the trail of the drawing's press
    // before it), or keeps it in the trail while no view has started.
    void sendDrawingPosition(QPointF position);
    // A drawing ended by a key while the right button is held: the pointer is followed
    // no longer, and the release neither stops a drawing nor replays the right click.
    void endDrawingRequest()
    {
        m_buttons.drawingTimer.cancel();
        m_buttons.shouldStartRightMouseDrawing = false;
        m_buttons.requestedRightMouseDrawing = false;
        m_buttons.drawingTrail.clear();
    }
    // The drawing view reports whether the pointer moved while drawing.
    void setDrawingHasMoved(bool moved) { m_buttons.drawingHasMoved = moved; }
    const PVLMouseButtonState& buttonState() const { return m_buttons; }
    bool noMouseUp() const { return m_noMouseUp; }
    // Ends the timer that closes a drawing (main thread).
    void invalidateDrawingTimer() { m_buttons.drawingTimer.cancel(); }

    // ---- buttons and wheels (PVLEventHandler_Buttons.cpp)
    pvl::TapEvent* mouseUpCallback(pvl::TapEventType type, pvl::TapEvent& event);
    pvl::TapEvent* EventFuncMOUSEUP(pvl::TapEvent& event);
    void startRepeatTimer(const PVLMouseTriggerRow& row);
    void repeatMouseAction(const PVLMouseTriggerRow& row);
    // The grabs through which configured buttons and wheels are taken from the desktop.
    void updateMouseGrabs();

    // ---- screen corners, edges, title-bar buttons, slow mouse (PVLEventHandler_Corners.cpp)
    void monitorCornerMouseMoves(bool on) override;
    void monitorMouseMoved();
    double insetForScreen(const pvl::Screen& screen, double screenWidth, double position) const;
    bool mouseIsOnTBBottom() const { return m_corners.onBottomOfScreen; }
    bool executeWindowButtonAction(const pvl::TapEvent& event, int clickType);
    void toggleSlowMouse();
    bool slowMouseOn() const { return m_corners.didEnableSlowMouse; }
    // Restores the accelerations the slow mouse saved (at quit, and at the next start
    // when the program ended while it was on).
    void restoreSlowMouse();
    static double menuScreenHeight();
    static QPointF carbonPointFrom(QPointF point);
    const PVLScreenCornerState& cornerState() const { return m_corners; }

    // ---- window moving and resizing by pointer (PVLEventHandler_WindowMoving.cpp)
    pvl::TapEvent* handleMouseMovedEvent(pvl::TapEvent& event, pvl::TapEventType type);
    pvl::TapEvent* handleEventDragNOIntercept(pvl::TapEvent& event, pvl::TapEventType type);
    void setWindowMoving(bool on);
    void setWindowResizing(bool on);
    void enableSynthDrag() { enableSynthDrag(6); }
    void enableSynthDrag(int kind);
    void disableSynthDrag();
    void startDraggingWhenMouseMoves() { m_moving.startDraggingOnMouseMove = true; }
    void resetCheckedForWindow() { m_buttons.checkedForWindow = false; }
    void checkAgain();
    void stopDragMoveStuff();
    bool isStopDraggingActive() const;
    const PVLWindowMoveState& moveState() const { return m_moving; }

    // Drawing shortcuts are not built here; the button grabs follow the frontmost app.
    void unregisterAllNotNeededForCurrentApp() override { updateMouseGrabs(); }

    // The defaults key of the restart counter.
    static constexpr const char* kRestartCounterKey = "didRestartAfterEventTapFault";
    static constexpr int kMaxRestarts = 30;

private:
    bool tapValid(TapId id) const { return m_taps[id] && m_taps[id]->isValid(); }
    static ShortcutFetchReceiver& shortcutFetchReceiver();
    void setTap(TapId id, bool on);
    std::shared_ptr<pvl::InputTap> makeTap(TapId id);
    bool gestureCondition() const;
    bool systemAtLeast(int major, int minor) const;

public:
    bool forceMiddleClickStopIfNecessary();

private:
    pvl::TapEvent* handleLeftOrRightPress(pvl::TapEvent& event, pvl::TapEventType type);
    pvl::TapEvent* clickEmulation(pvl::TapEvent& event, pvl::TapEventType& type);
    pvl::TapEvent* handleRotateOrMagnify(pvl::TapEvent& event, pvl::TapEventType type);
    pvl::TapEvent* handleScroll(pvl::TapEvent& event);
    // Button triggers of a modified left or right press; true when the press is swallowed.
    bool modifiedButtonPress(pvl::TapEvent& event, pvl::TapEventType type);
    // Wheel triggers; true when they claim the motion.
    bool wheelTriggers(double vertical, double horizontal);
    void setUpRepetition(const PVLMouseTriggerRow& row);
    pvl::TapEvent* swallowPress(const pvl::TapEvent& event);
    pvl::TapEvent* swallowToProgram(pvl::TapEvent& event, bool press);
    void releaseCmdTab();
    PVLTouchQueries* touch() const { return m_env.touchQueries(); }
    void cornerTick(bool repeat);
    // Window moving: the modifier change, the top-edge guard, the re-grab press, the
    // release and the reset after sleep.
    void modifiersChangedForWindowMoving(pvl::TapEvent& event);
    void topEdgeGuard(pvl::TapEvent& event, bool synthetic);
    pvl::TapEvent* regrabPress(pvl::TapEvent& event);
    // Title-bar drags lead into edge previews and snap areas (a mover is installed and
    // either is on).
    bool titleBarDragsWatched();
    void pressForWindowMoving(const pvl::TapEvent& event);
    // A left press while title-bar double clicks are in use (see PVLMouseButtonState).
    void titleBarDoubleClickPress(const pvl::TapEvent& event);
    void releaseForWindowMoving();
    void resetWindowMoving();
    void afterDelay(double seconds, std::function<void()> fn);
    // A callback that saw real input: runs a settings reload left for the user's return.
    void noteInput();
    void shortcutFetchRetry(int attempt);

    PVLEventHandlerEnvironment& m_env;
    pvl::EventTapChain& m_chain;
    std::array<std::shared_ptr<pvl::InputTap>, kTapCount> m_taps;
    pvl::EventTapChain::GrabId m_keyboardGrab = 0;
    qint64 m_ownPid = 0;

    std::atomic<bool> m_spotified{false};
    std::atomic<bool> m_chromified{false};
    std::atomic<bool> m_currentlyActive{false};
    std::atomic<bool> m_createdEventTap{false};
    std::atomic<bool> m_eventHandlerInitedUD{false};
    std::atomic<bool> m_mouseClickFetch{false};
    std::atomic<bool> m_aggressiveMode{false};
    std::atomic<bool> m_w7DragResize{false};
    std::atomic<bool> m_w7Resizing{false};
    std::atomic<PVLDrawViewDelegate*> m_drawView{nullptr};
    std::atomic<bool> m_windowMovingE{false};
    std::atomic<bool> m_windowResizingE{false};
    std::atomic<bool> m_synthDrag{false};
    std::atomic<bool> m_cmdTabOn{false};
    std::atomic<bool> m_defaultsChangePending{false};

    // Main-thread state.
    PVLEventHandlerSettings m_settings;
    double m_touchBarBandHeight = 0;
    bool m_reloading = false;
    bool m_invalidTapReported = false;
    bool m_fetchCreationPosted = false;
    // A recorder asked for the keys and has not ended yet: late retries and a tap
    // switched back on after a time-out must not take the keyboard once it ended.
    bool m_shortcutFetchWanted = false;
    bool m_mouseWasDown = false;
    bool m_noMouseUp = false;
    double m_rotateCounter = 0;
    double m_zoomCounter = 0;
    // The times the wheel and modifier-scroll triggers last fired (stamped at start).
    std::array<double, 4> m_wheelTriggerTimes{};
    double m_cmdScrollTime = 0;
    std::vector<pvl::ScopedObserver> m_observers;
    std::vector<pvl::Timer> m_timers;
    PVLMouseButtonState m_buttons;
    PVLScreenCornerState m_corners;
    PVLWindowMoveState m_moving;
    std::vector<pvl::EventTapChain::GrabId> m_mouseGrabs;
    QList<pvl::EventGrab> m_mouseGrabList;
};
