/*
 * Strokes paths so that the line stays within their outline, and scales paths about a point.
 */
#include "app/ui/PVLBezierPathHelpers.h"

#include <QPainter>
#include <QTransform>

namespace PVLBezierPathHelpers {

void strokeInside(QPainter& painter, const QPainterPath& path)
{
    strokeInsideWithinRect(painter, path, QRectF());
}

void strokeInsideWithinRect(QPainter& painter, const QPainterPath& path, const QRectF& rect)
{
    QPen pen = painter.pen();
    if (path.elementCount() == 0 || pen.widthF() < 0.1)
        return;
    painter.save();
    // A stroke is centred on its path, so the clip cuts away the outer half: a pen of 3 is drawn
    // at 6 and leaves 3 inside.
    pen.setWidthF(pen.widthF() * 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.setClipPath(path, Qt::IntersectClip);
    if (rect.width() > 0 && rect.height() > 0)
        painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawPath(path);
    painter.restore();
}

QPainterPath scale(const QPainterPath& path, float factor, const QPointF& aboutPoint)
{
    // QTransform applies the last call first. With factor 2 about (10, 10), the point (12, 10)
    // becomes (2, 0), (4, 0), then (14, 10).
    QTransform t;
    t.translate(aboutPoint.x(), aboutPoint.y());
    t.scale(factor, factor);
    t.translate(-aboutPoint.x(), -aboutPoint.y());
    return t.map(path);
}

QPainterPath scale(const QPainterPath& path, float factor)
{
    return scale(path, factor, QPointF(0, 0));
}

} // namespace PVLBezierPathHelpers
