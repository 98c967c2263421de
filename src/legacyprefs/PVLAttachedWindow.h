#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

// A borderless panel inside a window that holds one view and points with an arrow at a
// point of the window: beside the point on the given side, the arrow's tip `distance`
// points away from the panel's edge. It is a child widget, so it moves and closes with
// its window and is never a window of its own.
class PVLAttachedWindow : public QWidget
{
    Q_OBJECT
public:
    // Where the panel lies from the point.
    enum Side { Left = 0, Right = 2 };
    static constexpr int kArrowBase = 30;
    static constexpr int kCornerRadius = 8;
    static constexpr int kBorderWidth = 2;

    PVLAttachedWindow(QWidget* view, const QPoint& point, QWidget* window, Side side, int distance);
    ~PVLAttachedWindow() override;

    QWidget* view() const { return m_view; }
    QPoint point() const { return m_point; }
    Side side() const { return m_side; }
    int distance() const { return m_distance; }

    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return m_background; }
    void setBorderColor(const QColor& color);
    QColor borderColor() const { return m_border; }

    // The panel's frame in its window for a view of that size: vertically centred on the
    // point, moved inside the window where it would stick out.
    static QRect frameFor(const QSize& viewSize, const QPoint& point, const QSize& windowSize, Side side, int distance);

    // Gives the view back to its former parent (hidden) before the panel goes.
    void releaseView();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_viewParent;
    QPoint m_point;
    Side m_side;
    int m_distance;
    QColor m_background = QColor(0, 0, 0, 217);
    QColor m_border = QColor(255, 255, 255, 255);
};
