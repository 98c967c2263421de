/*
 * Paints a stored path scaled and centred in the widget, with a dot at its start. Setting a path
 * also rereads the stroke colour from the user defaults. The fit is worked out anew on every paint
 * from the current size, so a resize needs no extra bookkeeping.
 */
#include "app/ui/PVLScalingBezierPathView.h"

#include "platform/archive/Archive.h"
#include "platform/core/UserDefaults.h"

#include <QPainter>

#include <cmath>

PVLScalingBezierPathView::PVLScalingBezierPathView(QWidget* parent) : QWidget(parent)
{
    updateStrokeColor();
}

void PVLScalingBezierPathView::setBezierPath(const QPainterPath& path)
{
    m_path = path;
    updateStrokeColor();
    update();
}

void PVLScalingBezierPathView::updateStrokeColor()
{
    const QByteArray data = pvl::UserDefaults::standard().dataForKey(QStringLiteral("PVLDrawingStrokeColor"));
    QColor color;
    if (!data.isEmpty()) {
        const QVariant stored = pvl::Archive::unarchiveObjectWithData(data);
        // The exact type is required, so a stored value that merely converts to a colour is not
        // taken.
        if (stored.metaType() == QMetaType::fromType<QColor>())
            color = stored.value<QColor>();
    }
    // A missing or unusable stored colour leaves the present one alone; red applies only while
    // none has been set.
    if (color.isValid())
        m_strokeColor = color;
    else if (!m_strokeColor.isValid())
        m_strokeColor = Qt::red;
}

PVLScalingBezierPathView::FitInfo PVLScalingBezierPathView::bezierPathInfoToFitRect(const QRectF& rect) const
{
    FitInfo info;
    // A negative x marks the start as not found yet, and the loop tests for it.
    info.start = QPointF(-1, -1);
    QRectF box;
    // Every point (end and control points) counts with a 1 x 1 square; the start is the
    // first point of the first element that does not lie left of the origin.
    for (int i = 0; i < m_path.elementCount(); ++i) {
        const QPainterPath::Element e = m_path.elementAt(i);
        // The square's size keeps the box from having zero width or height, so a single point or a
        // straight line can still be scaled.
        const QRectF square(e.x, e.y, 1, 1);
        box = info.empty ? square : box.united(square);
        info.empty = false;
        if (e.type != QPainterPath::CurveToDataElement && info.start.x() < 0)
            info.start = QPointF(e.x, e.y);
    }
    if (info.empty)
        return info;
    const float widthRatio = float(rect.width() / box.width());
    const float heightRatio = float(rect.height() / box.height());
    // The smaller ratio keeps the whole box inside. A 100 x 50 box at the origin in a 200 x 200
    // rectangle has ratios 2 and 4, so the scale is 2 and the offset (0, 25), leaving 50 pixels
    // above and below.
    info.scale = std::isnan(widthRatio) ? heightRatio : std::min(widthRatio, heightRatio);
    // The offset is in path units (it is applied after scaling), so the drawing is
    // centred on both axes.
    info.offset = QPointF((rect.width() / 2 - info.scale * box.width() / 2) / info.scale - box.x(),
                          (rect.height() / 2 - info.scale * box.height() / 2) / info.scale - box.y());
    return info;
}

void PVLScalingBezierPathView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_selected)
        p.fillRect(rect(), QColor::fromRgbF(0.529f, 0.654f, 0.696f, 1.0f));
    // The margin equals the dot's radius of 5 pixels, so a dot on the edge of the fitted box still
    // lies within the widget.
    const QRectF r = QRectF(rect()).adjusted(5, 5, -5, -5);
    if (r.width() < 0.1 || r.height() < 0.1)
        return;
    const FitInfo fit = bezierPathInfoToFitRect(r);
    // Written as a negation, the scale test also rejects NaN.
    if (fit.empty || !(fit.scale > 0) || std::isinf(fit.scale))
        return;
    p.setRenderHint(QPainter::Antialiasing);
    // The painter applies these to a point in reverse order: offset, then scale, then the corner
    // of the rectangle.
    p.translate(r.topLeft());
    p.scale(fit.scale, fit.scale);
    p.translate(fit.offset);
    p.setPen(QPen(m_strokeColor, 4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(m_path);
    // Dividing by the scale cancels the painter's scaling, so the dot keeps its size on screen
    // while the 4-unit pen scales with the path.
    const double d = 5.0 / fit.scale;
    if (d > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_strokeColor);
        p.drawEllipse(QRectF(fit.start.x() - d, fit.start.y() - d, 2 * d, 2 * d));
    }
}
