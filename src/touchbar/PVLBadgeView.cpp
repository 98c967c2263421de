/*
 * Paints a short text in a red pill near the widget's top right corner: extraWidth turns the
 * text's length into added width, pillRect places the pill with it, and paintEvent draws nothing
 * for an empty text.
 */
#include "touchbar/PVLBadgeView.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

QFont badgeFont()
{
    QFont f;
    f.setPointSizeF(8);
    return f;
}

} // namespace

PVLBadgeView::PVLBadgeView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PVLBadgeView::setBadge(const QString& badge)
{
    m_badge = badge;
    update();
}

double PVLBadgeView::extraWidth(const QString& badge)
{
    const qsizetype n = badge.size();
    if (n <= 1)
        return 0;
    // Two characters add 5, four add 15. A longer text 32 points wide adds 26, which makes a pill
    // of 36 with 2 points to spare on each side.
    if (n <= 4)
        return 5.0 * double(n - 1);
    // Longer texts get a pill as wide as they need, never narrower than four characters'.
    return std::max(15.0, QFontMetricsF(badgeFont()).horizontalAdvance(badge) - 10 + 4);
}

QRectF PVLBadgeView::pillRect(const QString& badge, const QSizeF& size)
{
    const double e = extraWidth(badge);
    // The right edge stays 5 points from the view's: with three characters in a width of 40, the
    // pill runs from 15 to 35.
    return QRectF(size.width() - 15 - e, 0, e + 10, 10);
}

void PVLBadgeView::paintEvent(QPaintEvent*)
{
    if (m_badge.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = pillRect(m_badge, size());
    QPainterPath path;
    path.addRoundedRect(pill, 5, 5);
    p.fillPath(path, Qt::red);
    p.setPen(QColor::fromRgbF(0.648f, 0.143f, 0.098f, 1.0f));
    p.drawPath(path);
    p.setPen(Qt::white);
    p.setFont(badgeFont());
    // Plain text: a badge is never read as markup.
    p.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, m_badge);
}
