#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

// Path drawing and conversion shared by the snap-area drawings and the drawing previews.
namespace PVLBezierPathHelpers {

// strokeInsideWithinRect() without a rectangle.
void strokeInside(QPainter& painter, const QPainterPath& path);
// Strokes the path with the painter's pen so that the whole line lies inside the path:
// twice the pen width, clipped to the path (and to rect when it has a positive width and
// height). Nothing for an empty path or a pen narrower than 0.1. The painter's state is
// unchanged afterwards.
void strokeInsideWithinRect(QPainter& painter, const QPainterPath& path, const QRectF& rect);

// A copy of the path scaled by factor (single precision) about the point.
QPainterPath scale(const QPainterPath& path, float factor, const QPointF& aboutPoint);
QPainterPath scale(const QPainterPath& path, float factor);

} // namespace PVLBezierPathHelpers
