/*
 * Draws a push button with a colour swatch inside it; setting the colour schedules the repaint
 * that shows it.
 */
#include "snapareas/HLVColorButton.h"

#include "app/ui/PVLBezierPathHelpers.h"

#include <QPainter>
#include <QPainterPath>

HLVColorButton::HLVColorButton(QWidget* parent) : QPushButton(parent)
{
    setMinimumSize(44, 28);
}

void HLVColorButton::setInnerBackgroundColor(const QColor& c)
{
    m_innerBackgroundColor = c;
    update();
}

void HLVColorButton::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so the swatch lies on top of the button.
    QPushButton::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath inner;
    inner.addRect(QRectF(rect()).adjusted(6, 6, -6, -6));
    p.fillPath(inner, m_innerBackgroundColor);
    p.setPen(QPen(Qt::black, 1));
    PVLBezierPathHelpers::strokeInside(p, inner);
}
