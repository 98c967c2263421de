/*
 * Loads a named picture, scales it to two pixels per point and, for a template, paints its shape
 * in one colour.
 */
#include "app/statusmenu/PVLStatusMenuImages.h"

#include "app/ui/PVLImageHelpers.h"

#include <QPainter>
#include <QPixmap>

namespace PVLStatusMenuImages {

namespace {
constexpr qreal kPixelsPerPoint = 2.0;
constexpr int kSmallIconPoints = 16;
} // namespace

QImage image(const QString& name, const QSize& points, bool isTemplate, const QColor& templateColour)
{
    const QImage source = PVLImageHelpers::imageNamed(name);
    if (source.isNull())
        return {};
    const QSize size = points.isEmpty() ? QSize(kSmallIconPoints, kSmallIconPoints) : points;
    // The aspect ratio is kept, so a 100 x 50 picture asked for at 20 x 20 points becomes 40 x 20
    // pixels, shown as 20 x 10 points.
    QImage out = source.scaled(size * kPixelsPerPoint, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(kPixelsPerPoint);
    if (isTemplate) {
        QPainter painter(&out);
        // SourceIn keeps the picture's alpha and replaces its colour, which leaves only the shape.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), out.deviceIndependentSize()), templateColour);
    }
    return out;
}

QIcon icon(const QString& name, const QSize& points, bool isTemplate, const QColor& templateColour)
{
    const QImage picture = image(name, points, isTemplate, templateColour);
    return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

} // namespace PVLStatusMenuImages
