/*
 * Works out how the editing rectangle reacts to the pointer: which knob is hit, how a resize or
 * move changes it within the view, and where its button bar goes. Nothing is kept between calls,
 * so the caller passes the reference point returned by one resize into the next. A resize applies
 * the movement first, then the bounds, then the minimum size, and last the grid.
 */
#include "snapareas/RubberBandGeometry.h"

#include <algorithm>
#include <cmath>

namespace RubberBandGeometry {

namespace {

// Where a knob moves the origin, its size factor is -1, so the opposite edge stays put: knob 0
// dragged by dx 10 adds 10 to x and takes 10 off the width.
constexpr KnobFactors kFactors[kKnobCount] = {
    {1, 1, -1, -1}, {0, 1, 0, -1}, {0, 1, 1, -1}, {1, 0, -1, 0},
    {0, 0, 1, 0},   {1, 0, -1, 1}, {0, 0, 0, 1},  {0, 0, 1, 1},
};

// The part of a delta that is a whole number of grid steps (towards zero).
double onGrid(double delta)
{
    return std::trunc(delta / kResizeUnit) * kResizeUnit;
}

bool onTheGrid(double size)
{
    return std::fmod(size, kResizeUnit) == 0;
}

// Brings one axis to the grid by moving the edge the knob moves on it: a grown size
// rounds down, a shrunk one up. origin moves when the knob moves the low edge.
void snapAxis(double& origin, double& size, double oldSize, double originFactor, double sizeFactor)
{
    if (sizeFactor == 0 || onTheGrid(size))
        return;
    // Growing from 40 to 47 gives 45, shrinking to 33 gives 35. With a low-edge knob the
    // difference goes to the origin, so the far edge does not move.
    const double steps = size / kResizeUnit;
    const double target = (size > oldSize ? std::floor(steps) : std::ceil(steps)) * kResizeUnit;
    if (originFactor != 0)
        origin += size - target;
    size = target;
}

} // namespace

KnobFactors knobFactors(int knob)
{
    return kFactors[std::clamp(knob, 0, kKnobCount - 1)];
}

bool isCornerKnob(int knob)
{
    return knob == 0 || knob == 2 || knob == 5 || knob == 7;
}

QPointF knobCentre(const QRectF& r, int knob)
{
    const double xs[3] = {r.x(), r.x() + r.width() / 2, r.x() + r.width()};
    const double ys[3] = {r.y(), r.y() + r.height() / 2, r.y() + r.height()};
    static constexpr int column[kKnobCount] = {0, 1, 2, 0, 2, 0, 1, 2};
    static constexpr int row[kKnobCount] = {0, 0, 0, 1, 1, 2, 2, 2};
    return {xs[column[knob]], ys[row[knob]]};
}

int knobAtPoint(const QRectF& rect, const QPointF& point)
{
    for (int k = 0; k < kKnobCount; ++k) {
        const QPointF c = knobCentre(rect, k);
        if (std::abs(point.x() - c.x()) <= kKnobSize / 2 && std::abs(point.y() - c.y()) <= kKnobSize / 2)
            return k;
    }
    return -1;
}

QRectF normalizeRect(const QRectF& r)
{
    QRectF out = r;
    if (out.width() < 0) {
        // setX keeps the right edge and so changes the width, which is why the width is set
        // afterwards: x 50, width -20 becomes x 30, width 20.
        out.setX(r.x() + r.width());
        out.setWidth(-r.width());
    }
    if (out.height() < 0) {
        out.setY(r.y() + r.height());
        out.setHeight(-r.height());
    }
    return out;
}

ResizeStep resize(int knob, const QRectF& rect, const QPointF& reference, const QPointF& q, bool command, bool shift,
                  const QSizeF& bounds)
{
    double dx = q.x() - reference.x();
    double dy = q.y() - reference.y();
    QPointF next = q;
    if (command) {
        dx = onGrid(dx);
        dy = onGrid(dy);
        // A pointer 12 away from the reference moves the edge by 10, and the reference follows by
        // 10, leaving 2 for the next event.
        next = reference + QPointF(dx, dy);
    }
    if (shift && isCornerKnob(knob)) {
        double w = rect.width(), h = rect.height();
        if (command) {
            w = onGrid(w);
            h = onGrid(h);
        }
        // The movement's full length is laid along the diagonal: with knob 7 on a 40 by 30
        // rectangle, (30, 40) is 50 long and becomes (40, 30).
        const double length = std::hypot(dx, dy);
        const double theta = std::atan2(h, w);
        const double along = length * std::cos(theta), up = length * std::sin(theta);
        if (knob == 0 || knob == 7) {
            // Knobs 0 and 7 lie on the rising diagonal, where dx and dy share a sign; on the
            // falling one of knobs 2 and 5 the signs are opposite.
            const double s = dy > -dx ? 1 : -1;
            dx = s * along;
            dy = s * up;
        } else {
            const double a = dx < dy ? -1 : 1;
            dx = a * along;
            dy = -a * up;
        }
        if (command) {
            dx = onGrid(dx);
            dy = onGrid(dy);
        }
    }

    const KnobFactors f = knobFactors(knob);
    const double oldX = rect.x(), oldY = rect.y(), oldW = rect.width(), oldH = rect.height();
    double x = oldX + f.fx * dx, y = oldY + f.fy * dy, w = oldW + f.fw * dx, h = oldH + f.fh * dy;
    // The left edge stops at 0 and the old right edge is kept: x 10, width 40, dragged by -15,
    // becomes x 0, width 50.
    if (x < 0) {
        x = 0;
        w = oldW + oldX;
    } else {
        if (x + w > bounds.width())
            w = bounds.width() - x - 0.1;
        if (x + w < 0)
            w = -oldX;
    }
    if (y < 0) {
        y = 0.1;
        h = oldH + oldY;
    } else {
        if (y + h > bounds.height())
            h = bounds.height() - y;
        if (y + h < 0)
            h = 0.1 - oldY;
    }
    // A knob dragged past the opposite edge ends here too, so the rectangle does not flip over.
    // The reference still moves on although the rectangle stays as it was.
    if (w <= kMinimumSize || h <= kMinimumSize)
        return {rect, next};
    if (command) {
        // Done after the bounds, because they can leave a size such as 99.9, which a growing
        // rectangle takes down to 95.
        snapAxis(x, w, oldW, f.fx, f.fw);
        snapAxis(y, h, oldH, f.fy, f.fh);
    }
    return {QRectF(x, y, w, h), next};
}

QRectF move(const QRectF& rect, const QPointF& q, const QPointF& offset, const QSizeF& bounds)
{
    QRectF r = rect;
    r.moveTo(std::max(0.0, q.x() + offset.x()), std::max(0.1, q.y() + offset.y()));
    if (r.x() + r.width() > bounds.width())
        r.moveLeft(bounds.width() - r.width() - 0.1);
    if (r.y() + r.height() > bounds.height())
        r.moveTop(bounds.height() - r.height());
    return r;
}

QPointF buttonBarOrigin(const QRectF& r, const QSizeF& bar, const QSizeF& bounds)
{
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const double bw = bar.width(), bh = bar.height();
    const QRectF view(QPointF(0, 0), bounds);
    double bx = x + w / 2 - bw / 2;
    // A bar wider than the rectangle lines up with its right edge: x 100, width 60 and a bar of
    // 100 give 60 instead of 80.
    if (bx + bw > x + w)
        bx = x + w - bw;
    bx = std::max(bx, 0.0);
    double by = y - bh - 5;
    if (by < 0)
        by = y + h + 5;
    if (view.contains(QPointF(bx, by)))
        return {bx, by};

    // The bar sits 20 points in from the right and top edges, but on an axis with 20 or less to
    // spare it touches the edge.
    bx = x + w - bw;
    if (bw + 20 < w)
        bx -= 20;
    by = y + h - bh;
    if (bh + 20 < h)
        by -= 20;
    if (view.contains(QPointF(bx, by)))
        return {bx, by};

    if (bx < 0)
        bx = w;
    if (bx > bounds.width())
        bx = bounds.width() - bw - 20;
    if (by < 0)
        by = h;
    if (by > bounds.height())
        by = bounds.height() - bh - 20;
    return {bx, by};
}

} // namespace RubberBandGeometry
