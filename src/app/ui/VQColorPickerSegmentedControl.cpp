#include "app/ui/VQColorPickerSegmentedControl.h"

#include "app/PVLColor.h"
#include "app/ui/PVLColorPanel.h"
#include "app/ui/PVLTransparencyView.h"
#include "model/PVLData.h"

#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The segments sit inside the rounded frame: 3 points of frame before the swatch, one
// point of divider between the segments.
constexpr qreal kSegmentTop = 3;
constexpr qreal kSegmentHeight = 16;
constexpr qreal kSwatchX = 3;
constexpr qreal kPanelX = kSwatchX + VQColorPickerSegmentedControl::kSwatchWidth + 1;

// From the path's current point to the top of the rectangle's left side, along that
// side with both corners rounded (radius 3), and closed.
void closeAlongRoundedSide(QPainterPath& path, const QRectF& r)
{
    const qreal x = r.x(), y = r.y(), h = r.height();
    path.lineTo(x + 3, y);
    path.arcTo(QRectF(x, y, 6, 6), 90, 90);
    path.lineTo(x, y + h - 3);
    path.arcTo(QRectF(x, y + h - 6, 6, 6), 180, 90);
    path.closeSubpath();
}

// The swatch outline on the enlarged rectangle r: square corners on the far side, the two
// corners at r's left edge rounded.
QPainterPath swatchOutline(const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.x() + 3, r.bottom());
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.right(), r.y());
    closeAlongRoundedSide(path, r);
    return path;
}

// The rounded half of the swatch: from the bottom end of the diagonal to its top end,
// then along the rounded side back.
QPainterPath roundedHalf(const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.x() + 3, r.bottom());
    path.lineTo(r.right(), r.y());
    closeAlongRoundedSide(path, r);
    return path;
}

// The colour-panel symbol, 16 x 16: a colour wheel.
const QImage& panelIcon()
{
    static const QImage icon = [] {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF wheel(1, 1, 14, 14);
        QConicalGradient hues(wheel.center(), 0);
        for (int i = 0; i <= 6; ++i)
            hues.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
        p.setPen(Qt::NoPen);
        p.setBrush(hues);
        p.drawEllipse(wheel);
        return image;
    }();
    return icon;
}

} // namespace

VQColorPickerSegmentedControl::VQColorPickerSegmentedControl(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kWidth, kHeight);
    setMouseTracking(true);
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
    return point.x() < kPanelX ? 0 : 1;
}

QRectF VQColorPickerSegmentedControl::segmentFrame(int segment)
{
    return segment == 0 ? QRectF(kSwatchX, kSegmentTop, kSwatchWidth, kSegmentHeight)
                        : QRectF(kPanelX, kSegmentTop, kPanelWidth, kSegmentHeight);
}

void VQColorPickerSegmentedControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The panel lets go of whichever picker it served; the picker takes it back when its
    // panel segment turns on.
    PVLColorPanel& panel = PVLColorPanel::sharedColorPanel();
    panel.clearTarget();
    panel.setColor(m_selectedColor);
    m_selectedSegment = segmentAt(event->position());
    emit action(this);
}

void VQColorPickerSegmentedControl::mouseMoveEvent(QMouseEvent* event)
{
    setMouseInside(segmentFrame(0).contains(event->position()));
    QWidget::mouseMoveEvent(event);
}

void VQColorPickerSegmentedControl::leaveEvent(QEvent* event)
{
    setMouseInside(false);
    QWidget::leaveEvent(event);
}

void VQColorPickerSegmentedControl::setMouseInside(bool inside)
{
    if (inside == m_mouseInside)
        return;
    m_mouseInside = inside;
    update();
}

void VQColorPickerSegmentedControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (size() != QSize(kWidth, kHeight))
        resize(kWidth, kHeight);
}

void VQColorPickerSegmentedControl::drawSwatch(QPainter& p, const QRectF& frame)
{
    p.save();
    const QRectF r(frame.x() - 1, frame.y() - 2, frame.width() + 2, frame.height() + 5);
    const QPainterPath outline = swatchOutline(r);
    const QPen stroke(pvl::PVLData::isDarkMode(&palette()) ? QColor(Qt::darkGray) : QColor(Qt::white), 1);
    p.strokePath(outline, stroke);
    p.fillPath(outline, m_selectedColor);
    const qreal alpha = m_selectedColor.alphaF();
    if (alpha != 1.0) {
        const double f = 1.0 - alpha;
        p.fillPath(roundedHalf(r), PVLTransparencyView::blended(m_selectedColor, Qt::black, f));
        QPainterPath triangle;
        triangle.moveTo(r.x() + 3, r.bottom());
        triangle.lineTo(r.right(), r.bottom());
        triangle.lineTo(r.right(), r.y());
        triangle.closeSubpath();
        p.fillPath(triangle, PVLTransparencyView::blended(m_selectedColor, Qt::white, f));
    }
    p.strokePath(outline, stroke);
    p.restore();

    if (m_mouseInside) {
        QPainterPath disc;
        disc.addRoundedRect(QRectF(9, 5, 13, 13), 6.5, 6.5);
        p.fillPath(disc, PVLColor::colorWithHex(0x77777777));
        p.setPen(QPen(Qt::white, 1));
        p.drawPolyline(QPolygonF({QPointF(12, 10), QPointF(15, 13.5), QPointF(18, 10)}));
    }
}

void VQColorPickerSegmentedControl::drawPanelIcon(QPainter& p)
{
    p.drawImage(QRectF(32, 4, 16, 16), panelIcon());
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
        p.setClipRect(QRectF(kPanelX, 0, kWidth, kHeight));
        p.fillPath(outline, palette().color(QPalette::Dark));
        p.restore();
    }
    p.setPen(border);
    p.drawPath(outline);
    p.drawLine(QPointF(kPanelX, 3), QPointF(kPanelX, kHeight - 3));

    drawSwatch(p, segmentFrame(0));
    drawPanelIcon(p);
}
