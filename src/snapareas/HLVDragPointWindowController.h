#pragma once

#include "model/HLVDisplay.h"
#include "snapareas/RubberBandView.h"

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
class HLVDragPointViewController;
class HLVDragPointViewDouble;
class HLVDragPointWindow;
class HLVMainDragPointView;
class QColor;
class QWidget;
class ThinButtonBar;

// The snap-area window of one display: while another application's window is dragged
// it covers the display above ordinary windows and shows the snap areas of that display
// that apply to the current application, window title and modifier keys; hovering an
// area previews where the window will go, and on release the area under the pointer
// takes the window and the window hides again.
//
// Frames: an area's `dragPointFrame` and `previewFrame` are local to a display (origin
// at its bottom-left corner, y up); rectangles of other applications' windows are
// global top-left (origin at the top left of the main display, y down).
//
// The same window is where the user adds, edits, selects and deletes snap areas: the
// area being defined or edited is shown in the editing rectangle, whose buttons open the
// editor panels beside the pointer.
class HLVDragPointWindowController : public RubberBandDelegate
{
public:
    HLVDragPointWindowController(const HLVDisplay& display, HLVDragPointCenter& centre);
    ~HLVDragPointWindowController() override;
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
    // ---- modes
    void enableAdding();
    void enableEditing();
    void enableSelecting();
    void disableAddingAndEditing();
    void editSnappingPoints();
    void selectSnappingPoints();

    // ---- defining a new area
    // g: the frontmost window's frame, global top-left.
    void createDragPointFromCurrentlyActiveWindow(const QRectF& g);
    void startDefiningNewDragPoint();
    void continueDefiningNewDragPoint(HLVDragPointAddView* addView);
    void closeAddorOnNonAddingScreens();
    void killTemporaryDragPoint();
    void stopDefiningNewDragPoint();
    void finishAdding();

    // ---- editing
    void showEditorForView(HLVDragPointView* view);
    void finishEditingCurrentDragPoint();
    void finishEditing();
    void forceEndEditing();
    void closeEditor();
    void closeAddor();
    // A button of a bar (the bar's window tells the display) was clicked.
    void clickedAtButton(ThinButtonBar* bar, quint32 tag);

    // ---- editor panels
    void toggleAppearanceEditor();
    void toggleSettingsEditor();
    void toggleLabelEditor();
    void toggleDelete();
    // For a mouse press in the window (null: outside the program's windows).
    bool shouldAttachedWindowBeClosedAfterEvent(const QWidget* eventWindow) const;
    void closeAttachedWindow();
    QWidget* attachedWindow() const;
    HLVDragPointViewController* attachedViewController() const { return m_panelController.get(); }
    // The shared monitor of the open panel, while one is open.
    static QObject* panelMonitor();

    // ---- colours, pictogram and the look
    // tag: 1 background, 2 border.
    void showColorPicker(int tag);
    void changeColorWhenActive(const QColor& color);
    int lastPressedColorButtonTag() const { return m_lastPressedColorButtonTag; }
    void setLastPressedColorButtonTag(int tag) { m_lastPressedColorButtonTag = tag; }
    void insertPictogram();
    void removePictogram();
    void showPictogram(bool on);
    void shadowCheckboxChanged(bool on);
    void changedPictogramPixelsFromLeft() { insertPictogram(); }
    void changedPictogramPixelsFromRight() { insertPictogram(); }
    void changedPictogramSize() { insertPictogram(); }
    void changedBorderWidth();
    void changedLabel();
    void changedDash();
    void changedCornerRadius();

    // ---- deleting and shortcuts
    void deleteCurrentSnapArea();
    // The recorded key combination of the edited area (key code -1: none; modifiers in
    // the event-flag layout).
    void setHotkey(qint64 keyCode, quint64 modifiers);
    // Around an alert: the windows step down so that the alert is seen, and back.
    void willShowAlert();
    void didShowAlert();

    // ---- the editing rectangle's calls
    void changedFrame() override;
    void changedFrame(const QRectF& rect) override;
    void rubberBandClickedOutside() override;
    void rubberBandEndsEditing() override;
    void rubberBandButtonClicked(ThinButtonBar* bar, quint32 tag) override;

    // ---- geometry of this display's window
    // The display's frame in desktop (top-left) coordinates.
    QRectF displayFrameTopLeft() const;
    // A local rectangle as a child rectangle of the window's content.
    QRect contentRectForLocal(const QRectF& local) const;
    // A local rectangle in desktop (top-left) coordinates.
    QRectF desktopRectForLocal(const QRectF& local) const;

    // ---- state
    HLVDragPointWindow* window() const;
    HLVMainDragPointView* mainDragpointView() const;
    RubberBandView* rubberBand() const;
    HLVDragPointView* lastCreatedDragpointView() const;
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
    void openPanel(const QString& layout);
    // Drops the area view from the list and the window (it is deleted later).
    void discardView(HLVDragPointView* view);
    void saveEditedView(HLVDragPointView* view);
    void takeKeys();

    HLVDragPointCenter& m_centre;
    HLVDisplay m_display;
    HLVCDisplay* m_coreDataDisplay = nullptr;
    std::unique_ptr<HLVDragPointWindow> m_window;
    QPointer<HLVMainDragPointView> m_mainView;
    QPointer<RubberBandView> m_rubberBand;
    QPointer<HLVDragPointView> m_lastCreated;
    QPointer<QWidget> m_attachedWindow;
    std::unique_ptr<HLVDragPointViewController> m_panelController;
    int m_lastPressedColorButtonTag = 0;
    quint64 m_colorListener = 0;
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
