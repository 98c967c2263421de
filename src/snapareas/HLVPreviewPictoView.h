#pragma once

#include <QRectF>
#include <QWidget>

// The miniature of a snap area's target: a small outline of the target display with the
// target rectangle filled in, shown inside an area. Its frame is kept in whole points.
// Rectangles of the target are display-local (origin bottom left, y up).
class HLVPreviewPictoView : public QWidget
{
public:
    explicit HLVPreviewPictoView(const QRectF& frame, QWidget* parent = nullptr);

    // The frame in the parent's coordinates, rounded to whole points.
    void setFrame(const QRectF& frame);
    QRectF frame() const { return m_frame; }

    QRectF screenFrame() const { return m_screenFrame; }
    void setScreenFrame(const QRectF& r) { m_screenFrame = r; }
    QRectF snappingFrame() const { return m_snappingFrame; }
    // Stores the target and fits the view to the miniature display.
    void setSnappingFrame(const QRectF& r);
    bool snapOnOtherMonitor() const { return m_snapOnOtherMonitor; }
    void setSnapOnOtherMonitor(bool on) { m_snapOnOtherMonitor = on; }

    // Screen points per miniature point.
    double getScaleFactor() const;
    // The miniature display and the miniature target (bottom-left, in the view).
    QRectF calculatePictoRect() const;
    QRectF calculateSnappingPictoRect() const;
    void updatePictoFrame();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyGeometry();

    QRectF m_frame;
    QRectF m_screenFrame;
    QRectF m_snappingFrame;
    bool m_snapOnOtherMonitor = false;
};
