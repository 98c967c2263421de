#pragma once

#include "model/HLVDisplay.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QRectF>

#include <memory>

class HLVCDisplay;
class HLVDragPoint;
class HLVDragPointAddView;
class HLVDragPointCenter;
class HLVDragPointView;
class HLVDragPointViewDouble;
class HLVDragPointWindow;
class QWidget;

// The snap-area window of one display: while another application's window is dragged
// it covers the display above ordinary windows and shows the snap areas of that display
// that apply to the current application, window title and modifier keys; hovering an
// area previews where the window will go, and on release the area under the pointer
// takes the window and the window hides again.
//
// Frames: an area's `dragPointFrame` and `previewFrame` are local to a display (origin
// at its bottom-left corner, y up); rectangles of other applications' windows are
// global top-left (origin at the top left of the main display, y down).
class HLVDragPointWindowController
{
public:
    HLVDragPointWindowController(const HLVDisplay& display, HLVDragPointCenter& centre);
    ~HLVDragPointWindowController();
    HLVDragPointWindowController(const HLVDragPointWindowController&) = delete;
    HLVDragPointWindowController& operator=(const HLVDragPointWindowController&) = delete;

    HLVDragPointCenter& centre() const { return m_centre; }
    void userDefaultsChanged();
    void createWindow();
    void showDragpointWindow() { showDragpointWindowTriggeredByFlagChange(false); }
    void showDragpointWindowTriggeredByFlagChange(bool byFlags);
    void loadDragPointViewsForCurrentApplication(bool onlyIfVisible = false);
    void changedFlags();
    void checkInsideView(HLVDragPointView* view = nullptr);
    bool justCheckInside() const;
    // The preview of an area of another display that snaps to this one.
    void showPreviewForDragPointView(HLVDragPointView* view);
    void removeExternalDoubleView();
    void removeTrackingAreas();
    void hideWindow();
    void windowClose();
    void reactivatePreviouslyActiveWindow();
    // Global top-left rectangle -> local rectangle of this display, and back.
    QRectF convertForScreen(const QRectF& global) const;
    QRectF convertBack(const QRectF& local) const;
    void makeWindowIgnoreMouseEvents(bool ignore);
    // The editing modes (the editors come with the snap-area editor).
    void editSnappingPoints();
    void selectSnappingPoints();
    void disableAddingAndEditing();

    // ---- geometry of this display's window
    // The display's frame in desktop (top-left) coordinates.
    QRectF displayFrameTopLeft() const;
    // A local rectangle as a child rectangle of the window's content.
    QRect contentRectForLocal(const QRectF& local) const;
    // A local rectangle in desktop (top-left) coordinates.
    QRectF desktopRectForLocal(const QRectF& local) const;

    // ---- state
    HLVDragPointWindow* window() const;
    QWidget* mainDragpointView() const;
    HLVDragPointAddView* addView() const;
    const QList<HLVDragPointView*>& dragPointViews() const { return m_dragPointViews; }
    HLVDragPointViewDouble* externalDoubleView() const;
    const HLVDisplay& correspondingDisplay() const { return m_display; }
    void setCorrespondingDisplay(const HLVDisplay& d) { m_display = d; }
    HLVCDisplay* coreDataDisplay() const { return m_coreDataDisplay; }
    void setCoreDataDisplay(HLVCDisplay* d) { m_coreDataDisplay = d; }
    bool currentlyEditing() const { return m_currentlyEditing; }
    bool currentlyAdding() const { return m_currentlyAdding; }
    bool currentlySelecting() const { return m_currentlySelecting; }
    void setCurrentlyEditing(bool on) { m_currentlyEditing = on; }
    void setCurrentlyAdding(bool on) { m_currentlyAdding = on; }
    void setCurrentlySelecting(bool on) { m_currentlySelecting = on; }
    qint64 lastActivePSN() const { return m_lastActivePSN; }
    void setLastActivePSN(qint64 pid) { m_lastActivePSN = pid; }
    bool memorySaver() const { return m_memorySaver; }
    bool refocusAfterDrag() const { return m_refocusAfterDrag; }
    bool windowVisible() const;

private:
    // The areas that sit on this display and pass the filters, in a stable order.
    QList<HLVDragPoint*> eligibleAreas() const;
    void clearViews();

    HLVDragPointCenter& m_centre;
    HLVDisplay m_display;
    HLVCDisplay* m_coreDataDisplay = nullptr;
    std::unique_ptr<HLVDragPointWindow> m_window;
    QPointer<QWidget> m_mainView;
    QPointer<HLVDragPointAddView> m_addView;
    QPointer<HLVDragPointViewDouble> m_externalDoubleView;
    QList<HLVDragPointView*> m_dragPointViews;
    bool m_currentlyEditing = false;
    bool m_currentlyAdding = false;
    bool m_currentlySelecting = false;
    qint64 m_lastActivePSN = 0;
    bool m_memorySaver = true;
    bool m_refocusAfterDrag = false;
};
