/*
 * Paints a menu title in white on a vertical grey gradient and reports the size it needs; the size
 * hint and the painting share one font and one left inset, so the two have to change together.
 */
#include "app/ui/FullMenuItemView.h"

#include <QLinearGradient>
#include <QPainter>

namespace {
QFont titleFont()
{
    QFont f(QStringLiteral("Helvetica"));
    f.setPointSizeF(11);
    return f;
}
} // namespace

FullMenuItemView::FullMenuItemView(const QString& title, QWidget* parent) : QWidget(parent), m_title(title) { }

void FullMenuItemView::setTitle(const QString& title)
{
    m_title = title;
    update();
}

QSize FullMenuItemView::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    // The 25 on the left is the inset paintEvent gives the text, and 10 stay free on the right: a
    // title 80 wide asks for 115.
    return QSize(25 + metrics.horizontalAdvance(m_title) + 10, metrics.height() + 4);
}

void FullMenuItemView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setClipRect(rect());
    QLinearGradient gradient(QPointF(0, height()), QPointF(0, 0)); // from the bottom up
    gradient.setColorAt(0, QColor::fromRgbF(0.258f, 0.258f, 0.258f, 1.0f));
    gradient.setColorAt(1, QColor::fromRgbF(0.539f, 0.539f, 0.539f, 1.0f));
    p.fillRect(rect(), gradient);
    p.setFont(titleFont());
    p.setPen(Qt::white);
    // The text's box stands 2 points above the bottom, 25 points in.
    p.drawText(QRectF(25, 0, width() - 25, height() - 2), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
               m_title);
}
