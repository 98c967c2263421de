#pragma once

#include "platform/core/Clock.h"
#include "windows/VXSnapPreviews.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class DBOverlayWindowBkgrnd;
class VXMacWinHandler;

// What the previews ask of the event handler and of the snap-area centre. Empty slots
// answer NO (or do nothing): without a centre there are no snap areas.
struct HLVEdgeSnapNeighbours
{
    // The event handler: a window drag (or modifier move) is in progress.
    std::function<bool()> isStopDraggingActive;
    // The snap-area centre.
    std::function<bool()> hasSnapAreas;
    std::function<bool()> currentlyShowingDragpoints;
    std::function<bool()> currentlyEditing;
    std::function<bool()> currentlyAdding;
    // Shows the snap areas for a move: windows ignore clicks, adding, editing and
    // selecting end, the areas appear.
    std::function<void()> showDragpointWindowForMove;
    // Whether the point (bottom-left coordinates) lies inside a snap area.
    std::function<bool(const QPointF&)> justCheckInside;
};

// The edge and corner previews of a window move: while a window moves, each pointer step
// looks at the screen edge under the pointer and shows a translucent preview of the place
// the window will take; the window manager's release snaps the window to the preview's
// zone. The window manager holds it as its VXSnapPreviews. Checks arrive on the main
// thread; preview windows are always made on the main queue, so a check never waits for
// one.
class HLVEdgeSnapPreviews : public VXSnapPreviews
{
public:
    HLVEdgeSnapPreviews(VXMacWinHandler& windowManager, HLVEdgeSnapNeighbours neighbours = {});
    ~HLVEdgeSnapPreviews() override;
    HLVEdgeSnapPreviews(const HLVEdgeSnapPreviews&) = delete;
    HLVEdgeSnapPreviews& operator=(const HLVEdgeSnapPreviews&) = delete;

    HLVEdgeSnapNeighbours& neighbours() { return m_n; }

    // Runs the check now, or once the snap delay has passed when that is on and no
    // preview is shown yet (further calls while the delay runs change nothing).
    void checkMousePositionAndCreateHighlightWindowIfNecessary() override;
    // The check itself.
    void checkMousePositionAndCreateHighlightWindowIfNecessary2();
    void calledByTimer() { checkMousePositionAndCreateHighlightWindowIfNecessary2(); }
    // Asks for the zone's preview on the screen (index into the screen list).
    void createHighlightWindowAtPosition(int zone, int screen);
    // Makes the preview (main thread); null when none is made.
    DBOverlayWindowBkgrnd* createHighlightWindowForUIElementAtPosition(int zone, int screen);
    void closeHighlightWindow() override;
    DBOverlayWindowBkgrnd* windowForScreenFrame(const QString&) const { return nullptr; }

    // ---- state
    DBOverlayWindowBkgrnd* highlightWindow() const { return m_highlightWindow; }
    bool currentlyCreating() const { return m_currentlyCreating; }
    bool delayRunning() const { return m_delayTimer.isValid(); }
    double cornerArea() const { return m_cornerArea; }
    int cachedWindowCount() const { return int(m_previousHighlightWindows.size()); }

private:
    // Closes the shown preview and forgets it; empties the cache unless high-performance
    // mode is on; cancels a pending creation. The window manager's state stays.
    void dropWindow();
    bool highPerformance() const;

    VXMacWinHandler& m_wm;
    HLVEdgeSnapNeighbours m_n;
    std::recursive_mutex m_lock;
    pvl::Timer m_delayTimer;
    bool m_currentlyCreating = false;
    double m_cornerArea = 0;
    DBOverlayWindowBkgrnd* m_highlightWindow = nullptr;
    // Preview windows by the text of their screen's frame.
    std::map<QString, std::unique_ptr<DBOverlayWindowBkgrnd>> m_previousHighlightWindows;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
