/*
 * Turns pointer steps during a window move into a translucent preview of the zone the window would
 * take. A check may wait for the snap delay, then brings up the snap areas, asks the rules for the
 * zone under the pointer, and posts a preview's creation to the main thread or closes one the
 * pointer has left. The shown preview is recorded here as a window pointer and in the window
 * manager as a target frame with its zone, and both records must change together.
 * m_currentlyCreating links a request to its posted creation; clearing it cancels that creation.
 */
#include "snapareas/HLVEdgeSnapPreviews.h"

#include "app/ui/DBOverlayWindowBkgrnd.h"
#include "app/ui/HLVRectString.h"
#include "platform/core/MainThread.h"
#include "platform/desktop/Desktop.h"
#include "snapareas/HLVEdgeSnapRules.h"
#include "windows/VXApiAccess.h"
#include "windows/VXMacWinHandler.h"

namespace R = HLVEdgeSnapRules;

namespace {

// The side of the square a preview grows from at the pointer.
constexpr double kStartSquare = 4;

// Calling an empty std::function throws, so an unset slot is answered with false here.
bool ask(const std::function<bool()>& f)
{
    return f && f();
}

// The pointer in bottom-left coordinates.
QPointF pointer(const VXScreenGeometry& g)
{
    return g.cocoaPointFrom(pvl::desktop().pointerLocation());
}

} // namespace

HLVEdgeSnapPreviews::HLVEdgeSnapPreviews(VXMacWinHandler& windowManager, HLVEdgeSnapNeighbours neighbours)
    : m_wm(windowManager), m_n(std::move(neighbours))
{
    m_wm.setSnapPreviews(this);
}

HLVEdgeSnapPreviews::~HLVEdgeSnapPreviews()
{
    *m_alive = false;
    m_delayTimer.cancel();
    // Another object may have registered since, and its registration must stay.
    if (m_wm.snapPreviews() == this)
        m_wm.setSnapPreviews(nullptr);
    if (m_highlightWindow) {
        m_wm.setHighlightWindow(std::nullopt);
        m_wm.setPosition(0);
    }
}

bool HLVEdgeSnapPreviews::highPerformance() const
{
    return m_wm.settings()->highPerformanceMode;
}

void HLVEdgeSnapPreviews::checkMousePositionAndCreateHighlightWindowIfNecessary()
{
    // The mutex is recursive because the check called below locks it again on the same thread.
    std::lock_guard lock(m_lock);
    const auto s = m_wm.settings();
    // A shown preview skips the delay, so replacing and closing follow the pointer at once.
    if (!s->delayEnabled || m_highlightWindow) {
        checkMousePositionAndCreateHighlightWindowIfNecessary2();
        return;
    }
    // The running timer is not restarted: the delay counts from the first check, and steady
    // pointer movement cannot put it off.
    if (m_delayTimer.isValid())
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_delayTimer = pvl::clock().callAfter(s->delayTime, [this, alive] {
        if (alive.lock())
            calledByTimer();
    });
}

void HLVEdgeSnapPreviews::checkMousePositionAndCreateHighlightWindowIfNecessary2()
{
    std::lock_guard lock(m_lock);
    // A direct call also ends a waiting delay; the empty timer lets a later check start a new one.
    m_delayTimer.cancel();
    m_delayTimer = {};
    auto& move = m_wm.moveState();

    // The snap areas appear once per move, when the window has left its place.
    if (ask(m_n.isStopDraggingActive) && ask(m_n.hasSnapAreas) && !ask(m_n.currentlyShowingDragpoints) &&
        move.movingActive) {
        // Cleared first, so that the test below sees the outcome of this checkIfMoved and not of
        // an earlier one.
        move.allowSnap = false;
        m_wm.checkIfMoved();
        if (move.allowSnap || move.startedBySynthDrag) {
            std::weak_ptr<bool> alive = m_alive;
            pvl::MainThread::post([this, alive] {
                // Editing or adding may have begun between the post and this run, so both are
                // asked again here.
                if (!alive.lock() || ask(m_n.currentlyEditing) || ask(m_n.currentlyAdding))
                    return;
                if (m_n.showDragpointWindowForMove)
                    m_n.showDragpointWindowForMove();
            });
        }
    }

    const auto s = m_wm.settings();
    if (!R::anyZoneEnabled(*s))
        return;
    const VXScreenGeometry g = VXScreenGeometry::current();
    const R::Inputs in{s.get(), g.screens(), move.startedByDrag, m_wm.multipleMenubarsOnMavericks()};
    // Kept for the cornerArea() getter; the rules work out their own value from the same settings.
    m_cornerArea = R::cornerArea(R::edgeBand(int(in.screens.size()), s->globalRecognitionArea, s->increaseSnappingArea),
                                 s->originalCornerArea);

    const R::Request request = R::zoneForPointer(in, pointer(g));
    if (request.zone != 0) {
        bool passes = true;
        // With a preview on screen the request must pass the replace rule; without it, each
        // pointer step inside one zone would close the preview and make it again.
        if (const auto& shown = m_wm.highlightWindow()) {
            const VXScreen screen{in.screens[request.screen].frame,
                                  m_wm.getReallyVisibleFrameForScreen(request.screen)};
            const auto sizes =
                m_wm.neighbours().currentAppSnapSizes ? m_wm.neighbours().currentAppSnapSizes() : VXAppSnapSizes{};
            passes = R::replacePasses(request, shown->finalFrame, screen, sizes.rightSnapSize);
        }
        if (passes)
            createHighlightWindowAtPosition(request.zone, request.screen);
    }

    // Closing also clears m_currentlyCreating, so a creation posted a few lines up is dropped and
    // a later check has to ask again.
    if (m_highlightWindow && R::leaveRule(in, move.position, pointer(g)) == R::Leave::Close)
        closeHighlightWindow();
}

void HLVEdgeSnapPreviews::createHighlightWindowAtPosition(int zone, int screen)
{
    if (!m_wm.theMovingWindow())
        m_wm.fetchWindowUnderCursor();
    const auto window = m_wm.theMovingWindow();
    // Windows whose size cannot be set get no preview.
    if (window && !VXApiAccess::accessibilityAttributeIsSettableForElement(QLatin1String(pvl::AX::size), window))
        return;
    auto& move = m_wm.moveState();
    m_wm.checkIfMoved();
    // checkIfMoved answers through allowSnap; an active move with startedBySynthDrag set may go on
    // without it.
    if (!move.allowSnap && !(move.movingActive && move.startedBySynthDrag))
        return;
    m_currentlyCreating = true;
    if (!window)
        return;
    // Corner zones pass this test because zoneForPointer has already checked their switches.
    if (move.startedByDrag && !R::dragEdgeAllowed(*m_wm.settings(), zone))
        return;
    std::weak_ptr<bool> alive = m_alive;
    pvl::MainThread::post([this, alive, zone, screen] {
        if (alive.lock())
            createHighlightWindowForUIElementAtPosition(zone, screen);
    });
}

DBOverlayWindowBkgrnd* HLVEdgeSnapPreviews::createHighlightWindowForUIElementAtPosition(int zone, int screen)
{
    auto& move = m_wm.moveState();
    // Several checks can post a creation before the first one runs. The one that shows a preview
    // clears the flag, so the others stop here instead of closing that preview again below.
    if (!m_currentlyCreating || !move.movingActive)
        return nullptr;
    if (m_highlightWindow) {
        // A request of another kind: the shown preview goes now, the new one comes with
        // the next check.
        closeHighlightWindow();
        return nullptr;
    }
    const VXScreenGeometry g = VXScreenGeometry::current();
    // The index comes from an earlier check, and the screen list may have changed since.
    if (screen < 0 || screen >= g.screens().size())
        return nullptr;
    const auto s = m_wm.settings();
    const QRectF F = g.screens()[screen].frame;
    const QRectF E = R::usableArea(VXScreen{F, m_wm.getReallyVisibleFrameForScreen(screen)},
                                   s->leaveFourPixelsFreeIfDockIsHiddenOnLeftSide);
    const auto sizes =
        m_wm.neighbours().currentAppSnapSizes ? m_wm.neighbours().currentAppSnapSizes() : VXAppSnapSizes{};
    const std::optional<QRectF> target = R::targetForZone(*s, zone, E, sizes);
    if (!target) {
        m_wm.setPosition(0);
        m_currentlyCreating = false;
        return nullptr;
    }
    m_wm.setPosition(zone);
    const QPointF mouse = pointer(g);
    if (target->width() <= 0 || target->height() <= 0 || (m_n.justCheckInside && m_n.justCheckInside(mouse)))
        return nullptr;

    // Without animation the start equals the target, so the overlay has no distance to cover.
    const QRectF start = s->animatePreviewWindow ? QRectF(mouse.x(), mouse.y(), kStartSquare, kStartSquare) : *target;
    // The overlay window computes in desktop (top-left) coordinates.
    const QRectF startTL = g.flippedScreenBounds(start);
    const QRectF targetTL = g.flippedScreenBounds(*target);
    const QRectF screenTL = g.flippedScreenBounds(F);
    const QString key = HLVStringFromRect(F);
    DBOverlayWindowBkgrnd* window = nullptr;
    {
        std::lock_guard lock(m_lock);
        const auto cached = m_previousHighlightWindows.find(key);
        if (highPerformance() && cached != m_previousHighlightWindows.end()) {
            window = cached->second.get();
            window->reinitialize(m_wm.backgroundColorP(), m_wm.borderColorP(), startTL, s->borderWidthP, false,
                                 s->hasRoundCorners, targetTL, screenTL);
        } else {
            // Emptying the map destroys its windows. m_highlightWindow is null by now, so it
            // cannot be left pointing at one of them.
            if (!highPerformance())
                m_previousHighlightWindows.clear();
            auto made =
                std::make_unique<DBOverlayWindowBkgrnd>(m_wm.backgroundColorP(), m_wm.borderColorP(), startTL,
                                                        s->borderWidthP, false, s->hasRoundCorners, targetTL, screenTL);
            window = made.get();
            // The map owns the window; m_highlightWindow is a plain pointer to it.
            m_previousHighlightWindows[key] = std::move(made);
        }
    }
    window->setAlphaValue(1);
    window->show();
    window->raise();
    window->animateOverlayViewTo(targetTL, s->animationDuration);
    m_currentlyCreating = false;
    m_highlightWindow = window;
    std::weak_ptr<bool> alive = m_alive;
    // The window manager gets the target in bottom-left coordinates. The callback runs dropWindow
    // and not closeHighlightWindow, which would call setHighlightWindow on the window manager
    // again.
    m_wm.setHighlightWindow(VXPreviewWindow{*target, F, [this, alive] {
                                                if (alive.lock())
                                                    dropWindow();
                                            }});
    return window;
}

void HLVEdgeSnapPreviews::dropWindow()
{
    std::lock_guard lock(m_lock);
    // Closing comes before the cache is emptied, since that destroys the window this pointer
    // refers to.
    if (m_highlightWindow)
        m_highlightWindow->close();
    m_highlightWindow = nullptr;
    if (!highPerformance())
        m_previousHighlightWindows.clear();
    m_currentlyCreating = false;
}

void HLVEdgeSnapPreviews::closeHighlightWindow()
{
    std::lock_guard lock(m_lock);
    dropWindow();
    m_wm.setHighlightWindow(std::nullopt);
    // With position 0 leaveRule matches no zone, so it does not ask for another close.
    m_wm.setPosition(0);
}
