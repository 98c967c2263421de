#pragma once

#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/Desktop.h"
#include "windows/APIWindow.h"
#include "windows/VXPositionRules.h"
#include "windows/VXScreenGeometry.h"
#include "windows/VXWindowSettings.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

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
};

// The window manager: finds other applications' windows through the accessibility
// service and the window server, places them by position id, keeps the settings cache
// every window-management part reads, and the snapped-window memory.
//
// Main thread only, except settings() which any thread may call.
class VXMacWinHandler
{
public:
    explicit VXMacWinHandler(VXWindowNeighbours neighbours = {});
    ~VXMacWinHandler();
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
    };
    MoveState& moveState() { return m_move; }

    // ---- snapped-window memory
    QList<APIWindow>& windowList() { return m_windowList; }
    APIWindow getApiWindowWithID(qint64 windowNumber) const;
    void addWindowToList(const APIWindow& w);
    void removeClosedWindowsFromList();
    // Archives the list under "savedWindowInformation" (written at quit, never read).
    void saveWindowList();
    void snapWithDraggingArea(const QVariant&) {}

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
                                                        bool isSmooth, const QPointF& mousePosition,
                                                        int cycle = 0);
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
    double m_dockStatusCheckTime = -1;
    QVariantMap m_dockStatusLabels;
    QVariantList m_dockApps;
    QVariantMap m_previousHighlightWindows;
    std::optional<pvl::AXElement> m_theMovingWindow;
    QList<APIWindow> m_windowList;
    pvl::Timer m_removeTimer;
    MoveState m_move;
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
