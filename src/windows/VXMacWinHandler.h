#pragma once

#include "dispatch/PVLWindowInspector.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/Desktop.h"
#include "windows/APIWindow.h"
#include "windows/VXPositionRules.h"
#include "windows/VXScreenGeometry.h"
#include "windows/VXSnapPreviews.h"
#include "windows/VXWindowSettings.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class VXInputState;

// What the window manager calls in other subsystems. Each slot may stay empty: the call
// then does nothing (or answers the stated default).
struct VXWindowNeighbours
{
    // The usage log of the dispatcher (category, additional text).
    std::function<void(int, const QString&)> logUsage;
    // The per-app snapping sizes of the frontmost app (default: halves, no minimum).
    std::function<VXAppSnapSizes()> currentAppSnapSizes;
    // The context tracker's "uBar is running" and frontmost bundle identifier.
    std::function<bool()> checkUbar;
    std::function<QString()> frontmostApp;
    // The application delegate's accessibility-permission window.
    std::function<void()> showAccessibilityConfiguration;
    // Snapped-window restore, overview menu, split screen and spaces (window lists).
    std::function<void(const pvl::AXElement&, bool restoreOldPosition)> resizeWindowToOldSizeIfNecessary;
    std::function<void(const QPointF&)> showOverviewMenu;
    std::function<void(const pvl::AXElement&, bool left)> splitScreenForWindow;
    std::function<void(const pvl::AXElement&, qint64 id)> moveWindowToSpace;
    // System flags of the application delegate.
    bool runningOnCatalina = true;
    bool runningOnMavericks = true;

    // ---- window under the pointer, snapped-window restore, pointer-driven moves
    // The dispatcher: one predefined action without info (70 ends the trackpad move mode,
    // the space switches), and a trigger type fired (600: title-bar double click).
    std::function<void(int action)> performAction;
    std::function<bool(int type)> performShortcutOrActionForGestureID;
    // The context tracker: snapping switched off for the frontmost app; its bundle path;
    // the new-style shortcut sending held off around a space move's drag.
    std::function<bool()> windowSnappingDisabled;
    std::function<QString()> frontmostAppPath;
    std::function<void(bool)> setDisableUpping;
    // The snap areas' user areas on release (the edge previews are a VXSnapPreviews).
    std::function<void()> checkInsideView;
    // The trackpad input's move and resize modes; empty slots: no trackpad.
    struct TrackpadModes
    {
        std::function<bool()> isTrackpad;
        std::function<bool()> getMoving;
        std::function<void(bool)> setMoving;
        std::function<bool()> getResizing;
        std::function<void(bool)> setResizing;
        std::function<bool()> moveStartedByGesture;
        std::function<int()> getLastTap;
    } trackpad;
    // The event handler's taps, paused around the synthetic presses of split view and
    // space moves; the dispatcher's presses and modifier release.
    std::function<void()> pauseEventTaps;
    std::function<void()> resumeEventTaps;
    std::function<void()> leftMouseDownForSpaceSwitch;
    std::function<void()> leftMouseUp;
    std::function<void(quint64 flags)> upThemAll;
    std::function<void()> moveMouseALittle;
    // The custom move-and-resize operation with its parameter dictionary.
    std::function<void(const QVariantMap& parameters, const pvl::AXElement& window)> customMoveAndResize;
    // The system's "double click on a title bar minimises or zooms" setting; empty: the
    // system has none.
    std::function<bool()> minimizeOnDoubleClickSetting;
    // The legacy preferences window's frame (top-left coordinates); empty: none open.
    std::function<QRectF()> legacyPreferencesWindowFrame;
    bool runningOnSierra = true;
    bool runningOnElCapitan = false;
    bool runningOnYosemite = true;
    bool runningOnLion = true;
};

// The edge-snap preview window the snap areas show while a window is dragged.
struct VXPreviewWindow
{
    QRectF finalFrame; // where the preview animates to (bottom-left coordinates)
    QRectF frame;
    std::function<void()> close;
};

// The window manager: finds other applications' windows through the accessibility
// service and the window server, places them by position id, keeps the settings cache
// every window-management part reads, and the snapped-window memory.
//
// Main thread only, except settings() which any thread may call.
class VXMacWinHandler : public PVLWindowInspector
{
public:
    explicit VXMacWinHandler(VXWindowNeighbours neighbours = {});
    ~VXMacWinHandler() override;
    VXMacWinHandler(const VXMacWinHandler&) = delete;
    VXMacWinHandler& operator=(const VXMacWinHandler&) = delete;

    // The program's one instance, once installed (tests make their own).
    static VXMacWinHandler* sharedInstance();
    static void setSharedInstance(VXMacWinHandler* handler);

    VXWindowNeighbours& neighbours() { return m_n; }

    // ---- settings cache
    // The current set (any thread): one consistent snapshot.
    std::shared_ptr<const VXWindowSettings> settings() const { return m_settings.current(); }
    // Reads every key anew and replaces the set as a whole, on the main thread.
    void userDefaultsChanged();
    double menubarHeight() const { return m_menubarHeight; }
    bool multipleMenubarsOnMavericks() const;
    bool hasScreenRecordingPermissions() const;
    bool canRecordScreen() const { return m_canRecordScreen; }
    void setCanRecordScreen(bool v) { m_canRecordScreen = v; }
    // Screen rectangles (bottom-left); zero rectangles without screens.
    QRectF screenRectForMonitorThatContainsMouse() const;
    QRectF screenRectForMonitorThatContainsActiveWindow() const;
    QRectF screenRectForMainMonitor() const;
    void workspaceDidWake();
    // The menu-bar hiding changed.
    void testtest();

    // ---- properties
    QColor backgroundColorP() const { return m_backgroundColorP; }
    QColor borderColorP() const { return m_borderColorP; }
    QString movingWindowTitle() const { return m_movingWindowTitle; }
    void setMovingWindowTitle(const QString& t) { m_movingWindowTitle = t; }
    double dockStatusCheckTime() const { return m_dockStatusCheckTime; }
    void setDockStatusCheckTime(double t) { m_dockStatusCheckTime = t; }
    QVariantMap& dockStatusLabels() { return m_dockStatusLabels; }
    QVariantList& dockApps() { return m_dockApps; }
    QVariantMap& previousHighlightWindows() { return m_previousHighlightWindows; }
    std::optional<pvl::AXElement> theMovingWindow() const { return m_theMovingWindow; }
    void setTheMovingWindow(std::optional<pvl::AXElement> w) { m_theMovingWindow = w; }
    pvl::Timer removeTimer() const { return m_removeTimer; }
    // The move state of pointer-driven moves.
    struct MoveState
    {
        bool movingActive = false;
        bool getNewWindow = true;
        bool raised = false;
        bool getNewWindowForResizing = true;
        double lastQuitTime = 0;
        bool startedByDrag = false;
        bool startedBySynthDrag = false;
        // Pointer-driven moves and resizes.
        bool firstRealMove = false;
        bool allowSnap = false;
        bool reachedMoveTreshold = false;
        double accumulatedX = 0;
        double accumulatedY = 0;
        // The edge zone whose preview is shown (0 none, 1 left ... 7 top-right).
        int position = 0;
        // The window fetched for a move: its number and window-server frame then.
        QRectF initialPosition{};
        quint32 fetchedWindowID = 0;
        bool alreadyMovingSpace = false;
    };
    MoveState& moveState() { return m_move; }

    // ---- snapped-window memory (VXMacWinHandler_Restore.cpp). The list has one lock:
    // every read and change takes it, so records may be added from any thread.
    QList<APIWindow> windowList() const;
    APIWindow getApiWindowWithID(qint64 windowNumber) const;
    std::optional<APIWindow> getExistingApiWindowWithID(qint64 windowNumber) const;
    void addWindowToList(const APIWindow& w);
    void removeWindowFromList(const APIWindow& w);
    void removeClosedWindowsFromList();
    bool resizeWindowToOldSizeIfNecessary(const std::optional<pvl::AXElement>& window, bool restoreOldPosition);
    bool resizeWindowToOldSizeIfNecessary() { return resizeWindowToOldSizeIfNecessary(std::nullopt, false); }
    bool resizeWindowUnderCursorToOldSizeIfNecessary();
    // The input state the restore reads (idle time, left button, option key).
    VXInputState& inputState() { return *m_input; }

    // ---- window under the pointer (VXMacWinHandler_UnderPointer.cpp)
    bool fetchWindowUnderCursorStartedBySynthDrag();
    bool fetchWindowUnderCursorStartedByDrag();
    bool fetchWindowUnderCursorNOTStartedByDrag();
    bool fetchWindowUnderCursor();
    // The left press a title-bar drag may start from (top-left), none once the button is
    // up: a drag takes the window that was under it and measures its move from its frame
    // at the press.
    void setDragPress(const std::optional<QPointF>& at);
    void checkIfMoved();
    void allowSnapNow() { m_move.allowSnap = true; }
    void deleteMovingWindow() { m_theMovingWindow.reset(); }
    std::optional<pvl::AXElement> theResizingWindow() const { return m_theResizingWindow; }
    void setTheResizingWindow(std::optional<pvl::AXElement> w) { m_theResizingWindow = w; }
    QRectF getWindowLiveRectForFocusedWindow() const;
    std::optional<pvl::AXElement> getCurrentlyFocusedWindowForApp(const std::optional<pvl::AXElement>& app) const;
    std::optional<pvl::AXElement> getCurrentlyFocusedUIElementForApp(const pvl::AXElement& app) const;
    QRectF getWindowRectForCurrentlyFocusedWindowWithProcessID(qint64 pid) const;
    QRectF getWindowRectForCurrentlyFocusedWindow() const
    {
        return getWindowRectForCurrentlyFocusedWindowWithProcessID(-1);
    }
    QRectF windowRectForCurrentlyActiveWindowViaCGS();
    QString getAttributeNameAtMousePosition() override;
    void bringToFrontWindowUnderCursor();
    void zoomWindowUnderCursor();
    void minimizeWindowUnderCursor();
    void closeWindowUnderCursor();
    void quitAppUnderCursor();
    void closeWindow(const std::optional<pvl::AXElement>& window);
    void minimizeWindow(const std::optional<pvl::AXElement>& window);
    void makeFullScreen();
    QList<pvl::AXElement> getAllVisibleWindows() const;
    void hideAllApplications();
    void moveAllWindowsToMouseMonitor();
    static const QVariantMap& moveAllWindowsParameters();
    void splitScreenForWindow(const pvl::AXElement& window, bool left);
    void moveWindowToSpace(const pvl::AXElement& window, qint64 id);
    // The space action of a position id (0: none).
    static int spaceActionForId(qint64 id);

    // ---- pointer-driven moving and resizing; title bar (VXMacWinHandler_Relative.cpp)
    void startRelativeWindowMoving() { startRelativeWindowMovingSynth(false); }
    void startRelativeWindowMovingSynth(bool synth);
    void changeWindowPositionRelativeToX(double dx, double dy);
    void changeWindowSizeRelativeToX(double dx, double dy);
    void stopRelativeWindowMoving();
    void stopRelativeWindowResizing();
    bool checkTitlebarAndPerformAction(qint64 positionId = 0);
    // The first click of what may become a double click: whether it hit a title bar is
    // taken now. A window manager that acts on the second press itself (maximising the
    // window at once) has moved the title bar away by the release that decides.
    void noteTitlebarClick();
    bool titlebarAtPosition(const QPointF& p);
    bool draggableAtPosition(const QPointF& p, double distanceFromTop);
    bool isThisAStandardWindow(const std::optional<pvl::AXElement>& window);
    bool getMinimizeOnDoubleclick();
    void showMinimizeOnDoubleClickWarningMT();
    // The edge and corner previews (none: no previews), and the check of one move step.
    void setSnapPreviews(VXSnapPreviews* previews) { m_snapPreviews = previews; }
    VXSnapPreviews* snapPreviews() const { return m_snapPreviews; }
    void checkMousePositionAndCreateHighlightWindowIfNecessary();
    // The edge-snap preview shown by the snap areas, and its zone.
    const std::optional<VXPreviewWindow>& highlightWindow() const { return m_highlightWindow; }
    void setHighlightWindow(std::optional<VXPreviewWindow> w) { m_highlightWindow = std::move(w); }
    void setPosition(int zone) { m_move.position = zone; }
    // Closes the shown preview, forgets it and clears the zone.
    void closeHighlightWindow();
    // The position id a drag released over an edge zone snaps to (-1: none).
    static qint64 positionIdForZone(int zone);
    // Archives the list under "savedWindowInformation" (written at quit, never read).
    void saveWindowList();
    void snapWithDraggingArea(const QVariant&) { }

    // ---- accessibility window access
    bool isAPIActivated();
    bool isAPIActivatedWithout() { return isAPIActivated(); }
    void enableAccessibility();
    void setPositionForWindow(const QPointF& p, const std::optional<pvl::AXElement>& window);
    QString windowNameForElement(const pvl::AXElement& element) const;
    std::optional<pvl::AXElement> getWindowAtPosition(const QPointF& p);
    std::optional<pvl::AXElement> getCurrentlyFocusedWindow() const;
    qint64 getWindowNumberForAXUIElementRef(const std::optional<pvl::AXElement>& element) const;
    qint64 getWindowNumber() { return getWindowNumberUbar(false); }
    qint64 getWindowNumberUbar(bool scanForUbar);
    QRectF getPositionForWindowID(quint32 windowNumber) const;
    QRectF getWindowPosition() const;
    bool isWindowStillOpen(qint64 windowNumber) const;
    QList<qint64> getProcessIdentifiersForApplicationsThatContainWindowsWithTitle(const QString& pattern) const;
    QList<pvl::AXElement> getAllWindowsWithTitle(const QString& pattern) const;
    // The dock replacement bar at the bottom of the first screen.
    bool uBarUsed() const { return m_uBarUsed; }
    double uBarSize() const { return m_uBarSize; }
    double ubarHiddenTime() const { return m_ubarHiddenTime; }

    // ---- position engine
    void changeWindowSize(qint64 id);
    void changeWindowSizeForWindow(qint64 id, const std::optional<pvl::AXElement>& window);
    void changeWindowSizeForWindowIsSmoothMousePosition(qint64 id, const std::optional<pvl::AXElement>& window,
                                                        bool isSmooth, const QPointF& mousePosition, int cycle = 0);
    void moveWindowAtPositionToPosition(const QPointF& p, qint64 id, bool smooth, bool useActiveWindow,
                                        bool mouseSnapped);
    void moveWindowAtPositionToPosition(const QPointF& p, qint64 id);
    void movingWindowTo(qint64 id);
    void moveWindow(qint64 id);
    std::optional<pvl::AXElement> activeWindow() const { return getCurrentlyFocusedWindow(); }
    void setSizeForWindowAtScreenRect(const QSizeF& size, const std::optional<pvl::AXElement>& window,
                                      const QRectF& screenRect, const QPointF& position, int dockPosition,
                                      qint64 parameter = -1);
    qint64 careForDrawerPosition(const std::optional<pvl::AXElement>& window, const QPointF& p = {}) const;
    QRectF getReallyVisibleFrameForScreen(int screenIndex) const;
    bool prepareSnapForWindow(const pvl::AXElement& window);
    void cleanUpAfterSnapRestoreEnhancements(const pvl::AXElement& window, bool restore);
    void showMoveToNextMonitorWarningMT();
    // The frame-rule inputs of the current settings and state.
    VXFrameSettings frameSettings() const;

    // ---- custom move and resize; exact rectangles (VXMacWinHandler_Custom.cpp)
    // Places a window by a parameter dictionary (the keys of VXCustomMoveParameters):
    // the focused window, the one under the pointer, or every window whose title matches.
    void customMoveAndResize(const QVariantMap& parameters) { customMoveAndResize(parameters, std::nullopt); }
    void customMoveAndResize(const QVariantMap& parameters, const std::optional<pvl::AXElement>& window);
    // The screen (index into the current screens; -1 for none) a stepping in a direction
    // ends on; see VXCustomMove::findScreenForMovingDirection.
    int findScreenForMovingDirection(int direction, qint64 count, const QRectF& windowFrame, int originDisplay,
                                     const QRectF& matchingRect) const;
    // Moves and resizes a window to a rectangle (top-left coordinates). The window: the
    // given one; without one the active window when useActiveWindow, else the window a
    // pointer-driven move holds (each falling back on the other). screenFrame (bottom-left
    // coordinates; a zero rectangle for none) is the screen the rectangle was laid into,
    // screenIndex that screen's index (-1: the screen under the rectangle's top left).
    // Snap areas call these directly.
    void setSpecificRect(const QRectF& rect, const std::optional<pvl::AXElement>& window, const QRectF& screenFrame,
                         int screenIndex, bool useActiveWindow);
    void setSpecificRect(const QRectF& rect, const std::optional<pvl::AXElement>& window, const QRectF& screenFrame,
                         bool useActiveWindow)
    {
        setSpecificRect(rect, window, screenFrame, -1, useActiveWindow);
    }
    void setSpecificRect(const QRectF& rect, const std::optional<pvl::AXElement>& window)
    {
        setSpecificRect(rect, window, QRectF(), -1, false);
    }
    // The active window, when the program may use the accessibility service.
    void setSpecificRect(const QRectF& rect);

    // ---- window layouts (VXMacWinHandler_Layouts.cpp; keys in VXWindowLayouts.h)
    // One description per current window worth keeping, in the order of
    // getAllVisibleWindows; with includeReferences each carries its live element.
    QList<QVariantMap> generateAllWindowLayoutDescription(bool includeReferences);
    // Puts the windows of a stored layout (a list of descriptions) back: four passes from
    // strict to loose matching, each over what the earlier ones left. Main thread.
    void restoreLayout(const QVariant& layout);
    // One pass at the accuracy (1 to 4) and the passes after it; without a current list
    // the current windows are read.
    void restoreLayoutMatchingAccuracyNewCurrent(const QList<QVariantMap>& saved, int accuracy,
                                                 const std::optional<QList<QVariantMap>>& current);
    // Restores one saved window onto the first current one the accuracy's rule accepts:
    // the current list without the window used, or nothing when none was used.
    std::optional<QList<QVariantMap>> restoreWindowForLayoutMatchingAccuracy(const QVariantMap& saved,
                                                                             const QList<QVariantMap>& current,
                                                                             int accuracy);

    // ---- Dock items (VXMacWinHandler_Dock.cpp). The Dock is the running app with the
    // identifier "com.apple.dock"; where none runs, loads log that it is not available.
    // Creates the Dock data and loads it the first time; later only when reload is set.
    // A reload while polling runs restarts the one chain of loads.
    void startLoadDockItemBadges(bool reload);
    // One load of dockApps and dockStatusLabels; with a positive dockStatusCheckTime the
    // next one follows after that many seconds.
    void loadDockItemBadges();
    bool dockDataExists() const { return m_dockDataExists; }
    // "AXPress" or "AXShowExpose" on every Dock item whose URL is the given one.
    void pressDockItemWithURL(const QUrl& url);
    void showDockExposeForItemWithURL(const QUrl& url);

    qint64 lastPosition() const { return m_lastPosition; }
    bool lastSnapWithMouse() const { return m_lastSnapWithMouse; }
    double dockWidth() const { return m_dockWidth; }

private:
    VXAppSnapSizes appSnapSizes() const;
    // Id 100 opens the overview menu at the point instead of moving a window.
    bool openOverviewMenuIfAsked(qint64 id, const QPointF& p);
    bool titlePasses(const QString& name, const QString& title) const;
    bool titleTestsApply() const;
    void applyFrame(qint64 id, const pvl::AXElement& window, const QRectF& frame, const QRectF& targetFrame,
                    int dockPosition, bool brokenCheck);
    void readBackCorrections(qint64 id, const pvl::AXElement& window, const QRectF& requested,
                             const VXPositionRules::VXTargetFrame& t, const VXPositionRules::VXScreenChoice& choice,
                             APIWindow record);
    void applyColours(const pvl::UserDefaults& d);
    // Presses the window's button ("AXCloseButton", "AXMinimizeButton"): the attribute's
    // element, or every child with that subrole.
    void pressWindowButton(const pvl::AXElement& window, const char* button);
    std::optional<pvl::AXElement> windowUnderPointer(float timeout);
    bool trackpadModeEnds(bool resizing);
    // One pointer step added to the window's position or size; true when it changed.
    bool applyRelativeStep(const pvl::AXElement& window, const char* attribute, double dx, double dy);
    void raiseOnce(const pvl::AXElement& window);
    void applyRestore(const pvl::AXElement& window, const APIWindow& record, const QSizeF& size, const QPointF& at,
                      const QRectF& screenFrame, bool restoreOldPosition, const QPointF& pointer, const QRectF& R);

    VXWindowNeighbours m_n;
    VXWindowSettingsStore m_settings;
    int m_menubarHeight = 22;
    // The height the menu-bar hiding notification last saw: the settings reload may have
    // taken the new height before the notification arrives.
    int m_hidingSeenHeight = 22;
    bool m_canRecordScreen = true;
    QColor m_backgroundColorP;
    QColor m_borderColorP;
    QString m_movingWindowTitle;
    // The window whose title bar the last first click hit, where and when.
    struct TitlebarClick
    {
        QPointF at;
        double time = 0;
        pvl::AXElement window;
        qint64 number = 0;
    };
    std::optional<TitlebarClick> m_titlebarClick;
    std::optional<std::pair<pvl::AXElement, qint64>> titlebarWindowAt(const QPointF& p);
    double m_dockStatusCheckTime = -1;
    QVariantMap m_dockStatusLabels;
    QVariantList m_dockApps;
    bool m_dockDataExists = false;
    bool m_dockMissingLogged = false;
    pvl::Timer m_dockTimer;
    // The Dock's items; nothing when no Dock runs.
    std::optional<QList<pvl::AXElement>> dockItems();
    void performOnDockItemsWithURL(const QUrl& url, const QString& action);
    QVariantMap m_previousHighlightWindows;
    std::optional<pvl::AXElement> m_theMovingWindow;
    std::optional<pvl::AXElement> m_theResizingWindow;
    std::optional<VXPreviewWindow> m_highlightWindow;
    VXSnapPreviews* m_snapPreviews = nullptr;
    pvl::Timer m_dragPointTimer;
    std::unique_ptr<VXInputState> m_input;
    // The fetch of the window under the pointer runs under this lock; the title-bar
    // checks under the recursive one; the snapped-window list under its own.
    std::mutex m_fetchMutex;
    std::recursive_mutex m_titlebarMutex;
    mutable std::mutex m_listMutex;
    QList<APIWindow> m_windowList;
    bool m_minimizeWarningShown = false;
    bool m_noDoubleClickSettingLogged = false;
    pvl::Timer m_removeTimer;
    MoveState m_move;
    // The window under the last left press while the button is held: where the press
    // was, the window's number and its frame then.
    struct DragPress
    {
        QPointF at;
        qint64 windowNumber = 0;
        QRectF frame;
    };
    std::optional<DragPress> m_dragPress;
    // A point of the screen as it was at the last press of a pointer button: the window
    // whose frame held it then, that frame, and where that spot of the window is now
    // (the window manager may have moved or maximised the window on the press).
    struct PressSpot
    {
        qint64 windowNumber = 0;
        QRectF frameAtPress;
        QPointF now;
    };
    std::optional<PressSpot> spotAtLastPress(const QPointF& p) const;
    pvl::ScopedObserver m_defaultsObserver;
    pvl::ScopedObserver m_wakeObserver;
    pvl::ObserverId m_menuBarObserver = 0;

    // Engine and lookup state.
    qint64 m_lastPosition = 0;
    bool m_lastSnapWithMouse = false;
    double m_dockWidth = 0;
    bool m_uBarUsed = false;
    double m_uBarSize = 0;
    double m_ubarHiddenTime = 0;
    bool m_warningShown = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
