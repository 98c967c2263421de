#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QPainterPath;

// A borderless window attached to a point of another window: it holds one view and points
// with an arrow at the point, lying beside it on the given side with the arrow's tip
// `distance` points away from its edge. It is a top-level tool window of its own, kept
// above and transient for its window (so it can take the keyboard focus and tell when it
// loses it), placed and shaped in that window's coordinates and moved along when the
// window moves.
class PVLAttachedWindow : public QWidget
{
    Q_OBJECT
public:
    // Where the panel lies from the point.
    enum Side
    {
        Left = 0,
        Right = 2
    };
    static constexpr int kArrowBase = 30;
    static constexpr int kCornerRadius = 8;
    static constexpr int kBorderWidth = 2;

    PVLAttachedWindow(QWidget* view, const QPoint& point, QWidget* window, Side side, int distance);
    ~PVLAttachedWindow() override;

    QWidget* view() const { return m_view; }
    // The window it is attached to, and the point in that window's coordinates.
    QWidget* attachedTo() const { return m_window; }
    QPoint point() const { return m_point; }
    Side side() const { return m_side; }
    int distance() const { return m_distance; }
    // Its frame in the attached-to window's coordinates.
    QRect frameInWindow() const { return m_frame; }

    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return m_background; }
    void setBorderColor(const QColor& color);
    QColor borderColor() const { return m_border; }

    // Shows it above its window and gives it the keyboard focus.
    void makeKeyAndOrderFront();

    // The panel's frame in its window for a view of that size: vertically centred on the
    // point, moved inside the window where it would stick out.
    static QRect frameFor(const QSize& viewSize, const QPoint& point, const QSize& windowSize, Side side, int distance);

    // Gives the view back to its former parent (hidden) before the panel goes.
    void releaseView();

signals:
    // It was the active window and another window (or none of the program's) took over.
    void didResignKey();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The body beside the arrow's room, and the body (inside its border) with the arrow.
    QRectF body() const;
    QPainterPath outline() const;
    // Frame, screen position and shape from the window's current place.
    void place();
    // Watches the widget and the widgets below it, and those added later, for the frames
    // they render.
    void watchTextureChildren(QWidget* widget);

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_viewParent;
    QPointer<QWidget> m_window;
    QPoint m_point;
    Side m_side;
    int m_distance;
    QRect m_frame;
    QColor m_background = QColor(0, 0, 0, 217);
    QColor m_border = QColor(255, 255, 255, 255);
};
