#pragma once

#include <QHash>
#include <QRectF>
#include <QString>

#include <memory>
#include <mutex>

namespace pvl {
class UserDefaults;
}

// The window manager's settings cache: one immutable set read from user defaults as a
// whole. The window manager replaces the published set on the main thread whenever
// defaults change; readers on any thread take the current set and see one consistent
// state (VXWindowSettingsStore).
//
// A stored value of the wrong kind (presets carry settings, so anything can arrive)
// reads as the key's registered default, and as NO, 0 or nothing without one.
struct VXWindowSettings
{
    bool enableEnhancementCheck = false;
    bool brokenAPICheckEnabled = false;
    double brokenAPICheckDelay = 0;
    double moveTreshold = 0;
    bool allowWordSnap = false;
    QRectF currentCursorReference{9, 9, 20, 20}; // hot spot (x, y), image size (w, h)
    bool leaveGapAboveDock = false;
    double gapAboveDock = 0;
    bool leaveFourPixelsFreeIfDockIsHiddenOnLeftSide = false;
    bool duplicateMenubarPreferences = false;
    int globalRecognitionArea = 0;
    bool increaseSnappingArea = false;
    bool delayEnabled = false;
    double delayTime = 0;
    bool dontOverlap = false;
    bool titlebarRestore = false;
    // Which entries the overview menu shows, by key ("max_m", "left_m", ...).
    QHash<QString, bool> menuEntries;
    bool noPaddingForMaximize = false;
    double borderWidthP = 0;
    double animationDuration = 0;
    double padding = 0;
    double cornerArea = 0;
    double originalCornerArea = 0;
    bool hasRoundCorners = false;
    bool maximizedDontRestore = false;
    bool altDontRestore = false;
    bool dragMaxRight = false;
    bool dragMaxLeft = false;
    bool dragMaxTop = false;
    bool stopWhenKeyReleased = true;
    bool snapBack = false;
    bool animatePreviewWindow = false;
    bool windowActionOnMouseMonitor = false;
    bool cornerSnap = false;
    bool cornerSnapTopLeft = false;
    bool cornerSnapTopRight = false;
    bool cornerSnapBottomLeft = false;
    bool cornerSnapBottomRight = false;
    bool cornerSnapViaGesture = false;
    bool bringToFront = false;
    bool maxLeft = false;
    bool maxRight = false;
    bool maxTop = false;
    int windowGrabY = 10;
    int windowGrabX = 67;
    int menubarHeight = 22;
    // The menu bar's height: 22 points, 0 when it hides itself (the default
    // "_HIHideMenuBar") or the desktop has none.
    static int menuBarHeight(bool hiddenByDefault);
    // Read for the reload itself: keep the cache of earlier preview windows.
    bool highPerformanceMode = false;

    // The keys of the overview menu's entries.
    static const QStringList& menuEntryKeys();
    // Reads every key of the cache from the defaults.
    static VXWindowSettings load(const pvl::UserDefaults& defaults);
};

// The published settings: set on the main thread, read anywhere.
class VXWindowSettingsStore
{
public:
    VXWindowSettingsStore() : m_current(std::make_shared<const VXWindowSettings>()) { }
    std::shared_ptr<const VXWindowSettings> current() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_current;
    }
    void replace(VXWindowSettings s)
    {
        auto next = std::make_shared<const VXWindowSettings>(std::move(s));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_current = std::move(next);
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const VXWindowSettings> m_current;
};
