#pragma once

#include "app/startup/PVLEngine.h"
#include "input/mouse/PVLWindowMovingNeighbours.h"
#include "model/HLVDisplay.h"
#include "model/lifecycle/PVLStoreEngines.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "presets/PVLSnapAreaImporter.h"
#include "windows/VXSnapAreaSelection.h"
#include "windows/VXSnapAreaTrigger.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>

class HighlightWindowController;
class HLVCDisplay;
class HLVDragPoint;
class HLVDragPointView;
class HLVDragPointWindowController;
class Preset;
class ThinButtonBar;
namespace pvl {
class ObjectContext;
class TrackingAreaPoller;
} // namespace pvl

// What the snap areas ask of the rest of the program. Empty slots do nothing (or answer
// nothing); the running program fills them with the store, the context tracker, the
// window manager and the dispatcher.
struct HLVDragPointNeighbours
{
    // ---- store
    std::function<pvl::ObjectContext*()> context;
    // The presets in force (activated above 0).
    std::function<QSet<Preset*>()> enabledPresetObjects;
    std::function<void()> saveAction;
    // The master preset (activated 2), which new snap areas belong to.
    std::function<Preset*()> masterPreset;
    // ---- context tracker
    // The frontmost application's bundle path and process id.
    std::function<QString()> frontmostAppPath;
    std::function<qint64()> frontmostPid;
    // ---- window manager
    // The title of the window the user drags; empty when unknown.
    std::function<QString()> movingWindowTitle;
    // Closes the edge-snap preview.
    std::function<void()> closeHighlightWindow;
    // Gives a window a built-in position (point in bottom-left coordinates naming the
    // screen); the active window or, with useActiveWindow false, the moved one.
    std::function<void(const QPointF& point, qint64 positionId, bool smooth, bool useActiveWindow, bool mouseSnapped)>
        moveWindowAtPosition;
    // Gives a window exactly the rectangle (top-left coordinates) on the screen (frame in
    // bottom-left coordinates); the active window or, with useActiveWindow false, the
    // moved one.
    std::function<void(const QRectF& rect, const QRectF& screenFrame, bool useActiveWindow)> setSpecificRect;
    // The focused window's frame (top-left coordinates) of the process; zero when none.
    std::function<QRectF(qint64 pid)> focusedWindowRect;
    // ---- dispatcher
    // Runs the named trigger; the reply gets no value when none exists.
    std::function<void(const QString& name, std::function<void(const QVariant&)> reply)> triggerNamedTrigger;
    // ---- workspace
    // Brings this program to the front; brings another process's front window to the front.
    std::function<void()> activateApplication;
    std::function<void(qint64 pid)> activateProcess;
    // ---- hot-key table
    // Removes the hot key (modifiers: the table's normalised mask).
    std::function<void(qint64 keyCode, quint64 modifiers, qint64 keyboardType)> unregisterHotKey;
    // Shows a modal alert (title, text).
    std::function<void(const QString& title, const QString& text)> showAlert;
};

// The snap-area centre: recognises the connected displays and keeps one snap-area window
// controller per display, matches every display to a stored display record so that snap
// areas stay with their display, shows the areas while a window is dragged and lets the
// area under the pointer take the window on release, snaps the active window to an area
// for the "Trigger Snap Area" action, converts an area's stored frame into the
// rectangle the window mover expects, and passes the editing modes on to every display.
//
// Main thread only; the display matching also takes a lock, since the importer calls it.
class HLVDragPointCenter : public PVLEngine,
                           public PVLSnapAreaRefresh,
                           public PVLSnapAreaControl,
                           public PVLSnapAreaDisplayMatching,
                           public VXSnapAreaTrigger,
                           public VXSnapAreaSelection
{
public:
    explicit HLVDragPointCenter(HLVDragPointNeighbours neighbours = {});
    ~HLVDragPointCenter() override;
    HLVDragPointCenter(const HLVDragPointCenter&) = delete;
    HLVDragPointCenter& operator=(const HLVDragPointCenter&) = delete;

    QString description() const override { return QStringLiteral("HLVDragPointCenter"); }
    HLVDragPointNeighbours& neighbours() { return m_n; }
    // The tracking-area poller the views register with (the program's by default).
    pvl::TrackingAreaPoller& poller() const { return *m_poller; }
    void setPoller(pvl::TrackingAreaPoller* poller);

    // ---- displays
    void recognizeDisplays();
    void applicationDidChangeScreenParameters();
    HLVCDisplay* findCoreDataDisplayForDisplay(const HLVDisplay& display) override
    {
        return findCoreDataDisplayForDisplay(display, 0);
    }
    // Mode 0 matches by serial number and resolution, 1 adds the model, 2 the frame
    // instead of the resolution; displays without a usable serial number are matched
    // by resolution, model and vendor near their old place, else by their frame.
    HLVCDisplay* findCoreDataDisplayForDisplay(const HLVDisplay& display, int exactMatch);
    // Keeps the first record: the others' snap areas move to it and they are deleted.
    HLVCDisplay* mergeDisplays(const QList<HLVCDisplay*>& displays);
    // Whether a stored display with frame g lay in the same row or column as the display
    // frame p and overlapped it by more than 5 points both ways (bottom-left frames).
    static bool positionFilterKeeps(const QRectF& stored, const QRectF& current);

    // ---- geometry
    // Between top-left and bottom-left coordinates (both ways), over the first screen.
    static QRectF flippedScreenBounds(const QRectF& r);
    // The frame (bottom-left) of the screen with the display number; the first screen's
    // when none has it.
    static QRectF getFrameForScreen(quint32 displayID);
    QRectF findMonitorWhichContainsRect(const QRectF& rect) const;
    HLVCDisplay* findCoreDataMonitorWhichContainsSnappingFrame(const QRectF& rect) const;
    QRectF getWindowDimensionsRelativeToContainingScreenForFrame(const QRectF& rect, HLVDragPoint* area);
    // The rectangle (top-left) a window snapped to the area gets; zero when the display
    // the area snaps to is not connected.
    QRectF generateAcessibilitySnappingRectFrom(HLVDragPoint* area) const;

    // ---- during a window drag
    void showDragpointWindow();
    void checkMouseMovedToOtherMonitor();
    bool justCheckInside() const;
    // The release (or a modifier change over an area): the area under the pointer takes
    // the dragged window; every window closes.
    void checkInsideView(HLVDragPointView* view);
    void tellWindowControllerToShowPreviewForView(HLVDragPointView* view);
    void removeExternalDoubleViewForDragPointView(HLVDragPointView* view);
    void makeWindowsIgnoreClicks();

    // ---- the event handler's interface
    void flagsChanged() override;
    bool hasSnapAreas() override { return m_hasSnapAreas; }
    void checkInsideView() override { checkInsideView(nullptr); }

    // ---- the "Trigger Snap Area" action
    void snapWithDraggingArea(HLVDragPoint* area);
    void snapWithDraggingArea(const QString& objectURI);
    void snapWithDraggingArea(pvl::ObjectID area) override;

    // ---- a snap area from the active window
    void createDragPointFromCurrentlyActiveWindow();
    void setHighlightFrame(const QRectF& rect, bool animate);
    void hideHighlightWindow();
    void setLastPSN(qint64 pid);
    void showErrorOnMainThread();

    // ---- bookkeeping
    void checkIfSnapAreasAreUsed() override;
    void finishAddingOrDeleting() override;

    // ---- editing modes, passed on to every display
    void editSnappingPoints();
    void selectSnapArea(std::function<void(HLVDragPoint*)> callback);
    void selectSnapArea(std::function<void(pvl::ManagedObject* area)> callback) override;
    void setCurrentlyEditing(bool on);
    void setCurrentlyAdding(bool on);
    void setCurrentlySelecting(bool on);
    bool currentlyEditing() const;
    bool currentlyAdding() const;
    bool currentlySelecting() const;
    bool currentlyEditingOrAdding() const { return currentlyEditing() || currentlyAdding(); }
    bool windowVisible() const;
    void closeAddor();
    void closeEditor();
    void forceEndEditing();
    void showEditorForView(HLVDragPointView* view);
    void finishEditingCurrentDragPoint();
    // A button of an editing rectangle's bar: every display hears it.
    void clickedAtButton(ThinButtonBar* bar, quint32 tag);
    // Every controller but the one given finishes its edit, drops its temporary area,
    // or closes its adding panel.
    void didBeginEditingDragPoint(HLVDragPointWindowController* controller);
    void killAllOtherTemporaryDragPoints(HLVDragPointWindowController* controller);
    void dragPointWCStartedDefining(HLVDragPointWindowController* controller);

    // ---- state
    const std::vector<std::unique_ptr<HLVDragPointWindowController>>& dragPointWCs() const { return m_dragPointWCs; }
    const QList<HLVCDisplay*>& currentlyConnectedDisplays() const { return m_currentlyConnectedDisplays; }
    bool currentlyShowingDragpoints() const { return m_currentlyShowingDragpoints; }
    void setCurrentlyShowingDragpoints(bool on) { m_currentlyShowingDragpoints = on; }
    bool continuedAdding() const { return m_continuedAdding; }
    void setContinuedAdding(bool on) { m_continuedAdding = on; }
    bool currentlyInside() const { return m_currentlyInside; }
    void setCurrentlyInside(bool on) { m_currentlyInside = on; }
    QRectF currentScreenFrame() const { return m_currentScreenFrame; }
    bool watchingMouseMovement() const { return m_watchMouseMovementTimer.isValid(); }
    HighlightWindowController* highlightWC() const { return m_highlightWC.get(); }
    const std::function<void(HLVDragPoint*)>& snapareaTriggerCallback() const { return m_snapareaTriggerCallback; }
    static bool previewVisible();
    static void setPreviewVisible(bool on);

    // The store's context (null without one).
    pvl::ObjectContext* context() const { return m_n.context ? m_n.context() : nullptr; }

private:
    QList<HLVCDisplay*> fetchDisplays(const QString& format, const QVariantList& args) const;
    HLVCDisplay* updateFromDisplay(HLVCDisplay* record, const HLVDisplay& display);
    HLVCDisplay* insertDisplay(const HLVDisplay& display);
    void saveContext();
    bool anyDragPoints() const;
    void recognizeFromScreens();
    // One log line: each display with its frame and its stored record.
    void logDisplays() const;
    // Every display's window takes clicks and enters the mode; an alert and false when
    // there is no snap area.
    bool enterModeOnEveryDisplay(const QString& alertTitle, const QString& alertText,
                                 void (HLVDragPointWindowController::*enter)());

    HLVDragPointNeighbours m_n;
    pvl::TrackingAreaPoller* m_poller;
    std::vector<std::unique_ptr<HLVDragPointWindowController>> m_dragPointWCs;
    QList<HLVCDisplay*> m_currentlyConnectedDisplays;
    std::unique_ptr<HighlightWindowController> m_highlightWC;
    bool m_currentlyShowingDragpoints = false;
    bool m_hasSnapAreas = false;
    bool m_continuedAdding = false;
    bool m_currentlyInside = false;
    std::function<void(HLVDragPoint*)> m_snapareaTriggerCallback;
    pvl::Timer m_watchMouseMovementTimer;
    QRectF m_currentScreenFrame;
    qint64 m_lastPSN = 0;
    std::recursive_mutex m_matchLock;
    pvl::ScopedObserver m_screenObserver;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
