/*
 * Paints a day label along the top and, for a non-empty badge, a red capsule with the badge text
 * along the bottom. The badge's length alone sets the capsule's width; capsuleWidening() feeds
 * capsuleRect(), and painting uses both.
 */
#include "widgets/PVLTouchBarCalendarBadgeView.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

QFont smallFont()
{
    QFont f;
    f.setPointSizeF(8);
    return f;
}

// One line of text centred across the rectangle, its baseline on the rectangle's bottom
// edge.
void drawCentred(QPainter& p, const QRectF& rect, const QString& text, const QColor& color)
{
    const QFont font = smallFont();
    p.setFont(font);
    p.setPen(color);
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    p.drawText(QPointF(rect.left() + (rect.width() - width) / 2, rect.bottom()), text);
}

} // namespace

PVLTouchBarCalendarBadgeView::PVLTouchBarCalendarBadgeView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PVLTouchBarCalendarBadgeView::setBadge(const QString& badge)
{
    m_badge = badge;
    update();
}

double PVLTouchBarCalendarBadgeView::capsuleWidening(const QString& badge)
{
    switch (badge.size()) {
    case 2:
        return 5;
    case 3:
        return 10;
    case 4:
        return 15;
    default:
        return 0;
    }
}

// Half the widening goes to each side, which keeps the capsule centred: in a 40 by 30 view the
// badge "12" widens by 5, giving left 13.5, top 22, width 13 and height 8, with its middle at 20.
QRectF PVLTouchBarCalendarBadgeView::capsuleRect(const QString& badge, const QSizeF& size)
{
    const double w = capsuleWidening(badge);
    return QRectF(size.width() / 2 - 4 - w / 2, size.height() - 8, w + 8, 8);
}

void PVLTouchBarCalendarBadgeView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width();
    const double H = height();
    drawCentred(p, QRectF(0, 0, W, 8), m_day, m_textColor.isValid() ? m_textColor : QColor(Qt::white));
    if (m_badge.isEmpty())
        return;
    const QRectF capsule = capsuleRect(m_badge, size());
    // A radius of 3 stays below half the height of 8, so wider capsules keep a short straight
    // piece at each end.
    const double radius = capsuleWidening(m_badge) == 0 ? 10 : 3;
    QPainterPath path;
    // A radius beyond half the side rounds fully: the capsule of one character is a circle.
    path.addRoundedRect(capsule, std::min(radius, capsule.width() / 2), std::min(radius, capsule.height() / 2));
    p.fillPath(path, QColor(255, 59, 48));
    p.setPen(QColor::fromRgbF(0.648f, 0.143f, 0.098f, 1.0f));
    p.drawPath(path);
    // The rectangle ends at H - 1, which puts the baseline one unit above the view's bottom edge.
    drawCentred(p, QRectF(0, H - 11, W, 10), m_badge, Qt::white);
}
