#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// The arithmetic of the snap-area editing rectangle, free of widgets. Every rectangle and
// point is in the rubber band's own coordinates: origin at the bottom-left corner of the
// view, y growing upwards; bounds are the view's size.
namespace RubberBandGeometry {

// Knobs: 0 bottom-left, 1 bottom-middle, 2 bottom-right, 3 left-middle, 4 right-middle,
// 5 top-left, 6 top-middle, 7 top-right.
constexpr int kKnobCount = 8;
constexpr double kKnobSize = 10;
// The grid of Command-resizing.
constexpr double kResizeUnit = 5;
// A resize that leaves this size or less in either direction is not taken.
constexpr double kMinimumSize = 5;

// How a pointer movement (dx, dy) changes the rectangle with a knob:
// x + fx·dx, y + fy·dy, width + fw·dx, height + fh·dy.
struct KnobFactors
{
    double fx, fy, fw, fh;
};
KnobFactors knobFactors(int knob);
bool isCornerKnob(int knob);
// The centre of the knob on the rectangle.
QPointF knobCentre(const QRectF& rect, int knob);
// The first knob in number order whose square contains the point, or -1.
int knobAtPoint(const QRectF& rect, const QPointF& point);

// A negative width moves x left by it and is negated; the same for the height.
QRectF normalizeRect(const QRectF& rect);

// One pointer event of a resize.
struct ResizeStep
{
    QRectF rect; // the rectangle after the event (the previous one when refused)
    QPointF reference; // where the next event's movement is measured from
};
// The rectangle after the pointer moved to q with the knob, measured from the
// reference point: Command moves on a 5-point grid (what is left of a step counts
// towards the next), Shift keeps a corner knob on the rectangle's diagonal, the
// rectangle stays within the bounds and is refused at 5 points or less.
ResizeStep resize(int knob, const QRectF& rect, const QPointF& reference, const QPointF& q, bool command, bool shift,
                  const QSizeF& bounds);

// The rectangle moved so that its origin is q + offset, kept within the bounds.
QRectF move(const QRectF& rect, const QPointF& q, const QPointF& offset, const QSizeF& bounds);

// Where the button bar of the given size goes for the rectangle (its origin, before the
// bar rounds it down): centred below the rectangle, above it where below is off the
// view, inside its top-right corner, or pushed back into the view.
QPointF buttonBarOrigin(const QRectF& rect, const QSizeF& bar, const QSizeF& bounds);

} // namespace RubberBandGeometry
