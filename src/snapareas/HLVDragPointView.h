#pragma once

#include "platform/core/Clock.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

class HLVDragPoint;
class HLVDragPointWindowController;
class HLVPreviewPictoView;
class QPainter;

// The translucent copy of an area that grows into the area's preview frame while the
// pointer is over the area (or shows it on another display).
class HLVDragPointViewDouble : public QWidget
{
public:
    explicit HLVDragPointViewDouble(const QRect& frame, QWidget* parent = nullptr);
    ~HLVDragPointViewDouble() override { m_animation.cancel(); }

    QColor backgroundColor() const { return m_backgroundColor; }
    QColor borderColor() const { return m_borderColor; }
    int borderWidth() const { return m_borderWidth; }
    int cornerRadius() const { return m_cornerRadius; }
    bool dashedBorder() const { return false; }
    // Each colour setter repaints only when the colour changes.
    void setBackgroundColor(const QColor& c);
    void setBorderColor(const QColor& c);
    void setBorderWidth(int w);
    void setCornerRadius(int r);
    // Dashed borders belong to the editing rectangle: no effect here.
    void setDashedBorder(bool) { }
    // Moves to the frame (content coordinates of the window) at once, or over the time.
    void animateTo(const QRect& frame, double seconds);
    bool animating() const { return m_animation.isValid(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_backgroundColor;
    QColor m_borderColor;
    int m_borderWidth = 0;
    int m_cornerRadius = 10;
    pvl::Timer m_animation;
};

// One snap area on the snap-area window of its display: draws the area with its label,
// notices the pointer entering and leaving it (through the tracking-area poller, since
// the window ignores the mouse during a drag), previews where a dragged window will go,
// snaps the window when the drag ends inside, and writes its look and frames back to
// the store.
class HLVDragPointView : public QWidget
{
public:
    // frame: local to the display (origin bottom left, y up); rounded to whole points.
    HLVDragPointView(const QRectF& frame, HLVDragPointWindowController& controller, QWidget* parent);
    ~HLVDragPointView() override;

    // Each coordinate to the nearest whole point, halves away from zero.
    static QRectF roundedFrame(const QRectF& r);

    // ---- frames (local to a display)
    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame);
    QRectF originalFrame() const { return m_originalFrame; }
    void setOriginalFrame(const QRectF& r) { m_originalFrame = r; }
    QRectF snappingPreviewFrame() const { return m_snappingPreviewFrame; }
    void setSnappingPreviewFrame(const QRectF& r) { m_snappingPreviewFrame = r; }
    QRectF snappingFrame() const { return m_snappingFrame; }

    // ---- look
    QColor backgroundColor() const { return m_backgroundColor; }
    QColor highlightedColor() const { return m_highlightedColor; }
    QColor borderColor() const { return m_borderColor; }
    void setBackgroundColor(const QColor& c);
    void setHighlightedColor(const QColor& c) { m_highlightedColor = c; }
    void setBorderColor(const QColor& c);
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int w);
    int cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(int r);
    bool dashedBorder() const { return m_dashedBorder; }
    void setDashedBorder(bool on);
    bool invisible() const { return m_invisible; }
    void setInvisible(bool on) { m_invisible = on; }
    double animationDuration() const { return m_animationDuration; }
    void setAnimationDuration(double s) { m_animationDuration = s; }
    bool textShadow() const { return m_textShadow; }
    void setTextShadow(bool on) { m_textShadow = on; }
    QString label() const { return m_label; }
    void setLabel(const QString& text)
    {
        m_label = text;
        update();
    }
    bool showPictogram() const { return m_showPictogram; }
    void setShowPictogram(bool on) { m_showPictogram = on; }
    double pictogramSize() const { return m_pictogramSize; }
    void setPictogramSize(double v) { m_pictogramSize = v; }
    double pictogramDistanceFromLeft() const { return m_pictogramDistanceFromLeft; }
    void setPictogramDistanceFromLeft(double v) { m_pictogramDistanceFromLeft = v; }
    double pictogramDistanceFromBottom() const { return m_pictogramDistanceFromBottom; }
    void setPictogramDistanceFromBottom(double v) { m_pictogramDistanceFromBottom = v; }
    // The fill drawn now: clear for an invisible area, else the hover or idle colour.
    QColor currentFill() const { return m_currentFill; }

    HLVDragPoint* representedDragPoint() const { return m_area; }
    void setRepresentedDragPoint(HLVDragPoint* area) { m_area = area; }
    bool isCurrentlyBeingAdded() const { return m_isCurrentlyBeingAdded; }
    void setIsCurrentlyBeingAdded(bool on) { m_isCurrentlyBeingAdded = on; }
    bool inside() const { return m_inside; }
    HLVDragPointViewDouble* doubleView() const { return m_doubleView; }
    quint64 trackingArea() const { return m_trackingArea; }

    // ---- pointer tracking and hover
    // Registers (or updates) the area's rectangle, grown by one point, with the poller.
    void resetCursorRects();
    void removeTrackingArea();
    void mouseEntered();
    void mouseExited();
    void removeDoubleView();
    // The release: when the pointer is inside, the area takes the dragged window.
    // Answers whether the pointer is still inside (never after a snap).
    bool checkInside();

    // The miniature of the area's target inside the view (null without an area), and
    // that miniature added when the area shows one.
    HLVPreviewPictoView* generatePictoView();
    void addPictoView();

    // Writes the frames and the look into the stored area and saves the store.
    void saveToCoreData();
    // The label inside the bounds less the border, white, with a shadow when asked.
    static void drawLabel(QPainter& p, const QRectF& bounds, int borderWidth, const QString& label, bool shadow);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void applyFill(const QColor& c);
    void placeDouble(const QRectF& local, double seconds);

    HLVDragPointWindowController& m_controller;
    QRectF m_frame;
    QRectF m_originalFrame;
    QRectF m_snappingPreviewFrame;
    QRectF m_snappingFrame;
    QColor m_backgroundColor;
    QColor m_highlightedColor;
    QColor m_borderColor;
    QColor m_currentFill;
    int m_borderWidth = 0;
    int m_cornerRadius = 0;
    bool m_dashedBorder = false;
    bool m_invisible = false;
    double m_animationDuration = 0;
    bool m_textShadow = false;
    QString m_label;
    bool m_showPictogram = false;
    double m_pictogramSize = 0;
    double m_pictogramDistanceFromLeft = 0;
    double m_pictogramDistanceFromBottom = 0;
    HLVDragPoint* m_area = nullptr;
    bool m_isCurrentlyBeingAdded = false;
    bool m_inside = false;
    QPointer<HLVDragPointViewDouble> m_doubleView;
    quint64 m_trackingArea = 0;
    pvl::Timer m_removeDouble;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
