/*
 * Paints a flat button as a swatch that shows how translucent its colour is. Setting the colour
 * stores it and schedules a repaint, and the paint step derives both blends from the stored colour
 * alone.
 */
#include "app/ui/PVLTransparencyView.h"

#include <QPainter>
#include <QPainterPath>

PVLTransparencyView::PVLTransparencyView(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
}

void PVLTransparencyView::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

QColor PVLTransparencyView::blended(const QColor& color, const QColor& with, double fraction)
{
    // Only the colour channels are mixed and the result is opaque: red 1.0 blended with black by
    // 0.75 gives 0.25.
    const double keep = 1.0 - fraction;
    return QColor::fromRgbF(float(color.redF() * keep + with.redF() * fraction),
                            float(color.greenF() * keep + with.greenF() * fraction),
                            float(color.blueF() * keep + with.blueF() * fraction), 1.0f);
}

void PVLTransparencyView::paintEvent(QPaintEvent*)
{
    if (!m_backgroundColor.isValid())
        return;
    const double f = 1.0 - m_backgroundColor.alphaF();
    QPainter painter(this);
    const QRectF bounds = rect();
    // The white blend covers everything first; the triangle is then painted over half of it.
    painter.fillRect(bounds, blended(m_backgroundColor, Qt::white, f));
    if (f <= 0)
        return;
    // The triangle of the view's own corners: top-left, top-right, bottom-left.
    QPainterPath triangle;
    triangle.moveTo(bounds.topLeft());
    triangle.lineTo(bounds.left() + bounds.width(), bounds.top());
    triangle.lineTo(bounds.left(), bounds.top() + bounds.height());
    triangle.closeSubpath();
    painter.fillPath(triangle, blended(m_backgroundColor, Qt::black, f));
}
