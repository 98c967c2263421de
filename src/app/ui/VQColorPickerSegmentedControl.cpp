#include "app/ui/VQColorPickerSegmentedControl.h"

#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

VQColorPickerSegmentedControl::VQColorPickerSegmentedControl(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kWidth, kHeight);
}

void VQColorPickerSegmentedControl::setSelectedColor(const QColor& color)
{
    m_selectedColor = color;
    update();
}

void VQColorPickerSegmentedControl::setSelected(bool selected, int forSegment)
{
    if (forSegment == 1)
        m_panelSegmentOn = selected;
    update();
}

int VQColorPickerSegmentedControl::segmentAt(const QPointF& point)
{
    return point.x() < kSwatchWidth + 2 ? 0 : 1;
}

void VQColorPickerSegmentedControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_selectedSegment = segmentAt(event->position());
    emit action(this);
}

void VQColorPickerSegmentedControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (size() != QSize(kWidth, kHeight))
        resize(kWidth, kHeight);
}

void VQColorPickerSegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0.5, 0.5, kWidth - 1, kHeight - 1);
    const QColor border = palette().color(QPalette::Mid);

    // The frame of both segments, with the panel segment pressed in when it is on.
    QPainterPath outline;
    outline.addRoundedRect(frame, 4, 4);
    p.fillPath(outline, palette().color(QPalette::Button));
    if (m_panelSegmentOn) {
        p.save();
        p.setClipRect(QRectF(kSwatchWidth + 4, 0, kWidth, kHeight));
        p.fillPath(outline, palette().color(QPalette::Dark));
        p.restore();
    }
    p.setPen(border);
    p.drawPath(outline);
    p.drawLine(QPointF(kSwatchWidth + 4, 3), QPointF(kSwatchWidth + 4, kHeight - 3));

    // Swatch: a transparent colour shows over a black and a white half.
    const QRectF swatch(4, 4, kSwatchWidth - 2, kHeight - 8);
    QPainterPath swatchPath;
    swatchPath.addRoundedRect(swatch, 2, 2);
    if (m_selectedColor.alphaF() < 1) {
        QPainterPath lower;
        lower.moveTo(swatch.bottomLeft());
        lower.lineTo(swatch.topRight());
        lower.lineTo(swatch.bottomRight());
        lower.closeSubpath();
        p.fillPath(swatchPath, Qt::black);
        p.fillPath(swatchPath.intersected(lower), Qt::white);
    }
    p.fillPath(swatchPath, m_selectedColor);
    p.setPen(border);
    p.drawPath(swatchPath);

    // The colour-panel symbol: a small colour wheel.
    const QRectF wheel(kSwatchWidth + 10, 5, 14, 14);
    QConicalGradient hues(wheel.center(), 0);
    for (int i = 0; i <= 6; ++i)
        hues.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
    p.setPen(Qt::NoPen);
    p.setBrush(hues);
    p.drawEllipse(wheel);
}
