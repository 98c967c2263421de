/*
 * Draws a small outline of a display with a target rectangle in it, and fits the widget to that
 * outline. The display's frame has to be stored before the target, because storing the target is
 * what refits the view. The fit takes its scale from the view's own frame and writes the fitted
 * size back into it, so later scales start from the fitted frame until a new one is set.
 */
#include "snapareas/HLVPreviewPictoView.h"

#include "app/ui/PVLBezierPathHelpers.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QRectF rounded(const QRectF& r)
{
    return QRectF(std::round(r.x()), std::round(r.y()), std::round(r.width()), std::round(r.height()));
}

const QColor kDark = QColor::fromRgbF(0, 0, 0, 0.79f);

} // namespace

HLVPreviewPictoView::HLVPreviewPictoView(const QRectF& frame, QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFrame(frame);
}

void HLVPreviewPictoView::setFrame(const QRectF& frame)
{
    m_frame = rounded(frame);
    applyGeometry();
}

void HLVPreviewPictoView::applyGeometry()
{
    // The frame is bottom-left in the parent; widgets are placed from the top left.
    const double parentHeight = parentWidget() ? parentWidget()->height() : m_frame.bottom();
    // Without a parent the height used is the frame's own far edge, which puts the widget at y 0.
    setGeometry(
        QRectF(m_frame.x(), parentHeight - m_frame.y() - m_frame.height(), m_frame.width(), m_frame.height()).toRect());
}

void HLVPreviewPictoView::setSnappingFrame(const QRectF& r)
{
    m_snappingFrame = r;
    updatePictoFrame();
}

double HLVPreviewPictoView::getScaleFactor() const
{
    // The display's longer side sets the scale: 1920 by 1080 in a frame 96 wide gives 20, and so a
    // miniature of 96 by 54.
    if (m_screenFrame.width() > m_screenFrame.height())
        return m_frame.width() > 0 ? m_screenFrame.width() / m_frame.width() : 1;
    return m_frame.height() > 0 ? m_screenFrame.height() / m_frame.height() : 1;
}

QRectF HLVPreviewPictoView::calculatePictoRect() const
{
    const double s = getScaleFactor();
    return QRectF(0, 0, std::round(m_screenFrame.width() / s), std::round(m_screenFrame.height() / s));
}

QRectF HLVPreviewPictoView::calculateSnappingPictoRect() const
{
    const double s = getScaleFactor();
    return rounded(QRectF(m_snappingFrame.x() / s, m_snappingFrame.y() / s, m_snappingFrame.width() / s,
                          m_snappingFrame.height() / s));
}

void HLVPreviewPictoView::updatePictoFrame()
{
    const QRectF picto = calculatePictoRect();
    QSizeF size = picto.size();
    // A miniature of 96 by 54 in a frame 40 high is cut to 40, and its width to 96 * 40 / 54,
    // rounded to 71, which keeps the proportions.
    if (size.height() > m_frame.height() && picto.height() > 0) {
        size.setHeight(std::round(m_frame.height()));
        size.setWidth(std::round(picto.width() * m_frame.height() / picto.height()));
    }
    m_frame = QRectF(m_frame.topLeft(), size);
    applyGeometry();
    update();
}

void HLVPreviewPictoView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Old pixels are erased first, since the dark colour is translucent and would blend with them.
    // In Clear mode later drawing would erase too, hence the switch back.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(event->rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing);
    const auto flipped = [this](const QRectF& r) {
        return QRectF(r.x(), height() - r.y() - r.height(), r.width(), r.height());
    };
    QPainterPath display;
    display.addRect(flipped(calculatePictoRect()));
    p.setPen(QPen(kDark, 1));
    PVLBezierPathHelpers::strokeInside(p, display);
    QPainterPath target;
    target.addRect(flipped(calculateSnappingPictoRect()));
    p.fillPath(target, m_snapOnOtherMonitor ? QColor(Qt::white) : kDark);
    if (m_snapOnOtherMonitor)
        PVLBezierPathHelpers::strokeInside(p, target);
}
