#pragma once

#include <QObject>
#include <QRegion>

#include <functional>

class QPainterPath;
class QWidget;

// Overlays on a desktop without a compositing manager. A translucent window needs one:
// without it the window's transparent pixels show as black, so a full-screen overlay
// hides the whole screen. There the program makes its overlays shaped windows instead:
// only what must be seen (an outline, a stroke) belongs to the window, and the desktop
// shows through everywhere else.
namespace PVLOverlayShape {

// The width of the outline that stands for a translucent fill.
constexpr int kOutlineWidth = 4;

// Whether overlays must be shaped now (no compositor draws the screen).
bool needed();
// The band of `width` pixels along the inside of the rectangle (the whole rectangle
// when it is thinner than two bands).
QRegion outline(const QRect& rect, int width = kOutlineWidth);
// The pixels a path covers when stroked `width` wide with round ends.
QRegion strokeRegion(const QPainterPath& path, qreal width);
// Makes only `region` (window coordinates) of the window visible; an empty region leaves
// one pixel in the top-left corner, since an empty mask would show the whole window.
void setShape(QWidget* window, const QRegion& region);
// The outlines of the window's visible widgets below `root` (window coordinates); a
// widget as large as the window counts as none, since it is a canvas, not an item.
QRegion outlinesOfWidgets(const QWidget* window, const QWidget* root, int width = kOutlineWidth);
// Asks the window's keeper for its shape again: for a change inside a widget (a drawn
// item moved) that no widget's geometry shows. Nothing for a window without a keeper.
void refreshShapeOf(QWidget* window);

// Keeps an overlay window shaped while no compositor runs: the shape is asked anew once
// per turn of the event loop after any of the window's widgets was shown, hidden, moved
// or resized, and whenever the window is shown. With a compositor the window keeps no
// shape.
class Keeper : public QObject
{
public:
    Keeper(QWidget* window, std::function<QRegion()> shape);
    // Asks for the shape again on the next turn of the event loop.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);
    void apply();

    QWidget* m_window;
    std::function<QRegion()> m_shape;
    bool m_pending = false;
};

} // namespace PVLOverlayShape
