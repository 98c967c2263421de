/*
 * Draws the text of list cells by hand so that its vertical place can be chosen. paint() lets the
 * style draw all but the text, then asks two virtual methods, titleRectForBounds() and
 * whitensText(), for the text's rectangle and colour, so a subclass can change either without its
 * own paint().
 */
#include "app/ui/PVLVerticalAlignTextCell.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

QRectF PVLVerticalAlignTextCell::titleRectForBounds(const QRectF& bounds, qreal textHeight) const
{
    // A 20 point row at y 0 with 15 point text gives -0.5 + 2.5 = 2. Text taller than the row gets
    // a negative offset and starts above it.
    return QRectF(bounds.x(), bounds.y() - 0.5 + (bounds.height() - textHeight) / 2, bounds.width(), textHeight);
}

QRectF PVLVerticalAlignTextFieldCell::titleRectForBounds(const QRectF& bounds, qreal textHeight) const
{
    return QRectF(bounds.x(), bounds.y() + (bounds.height() - textHeight) / 2, bounds.width(), textHeight);
}

bool PVLVerticalAlignTextCell::whitensText(const QStyleOptionViewItem& option) const
{
    const bool dark = option.palette.color(QPalette::Window).lightness() < 128;
    return (option.state & QStyle::State_Selected) || dark;
}

void PVLVerticalAlignTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // Were the text left in, the style would draw it too, beneath the text drawn below.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRectF textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const QFontMetricsF metrics(opt.font);
    const QRectF rect = titleRectForBounds(textArea, metrics.height());
    painter->save();
    painter->setFont(opt.font);
    QColor colour = opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
    if (!text.isEmpty() && whitensText(opt))
        colour = Qt::white;
    painter->setPen(colour);
    // The rectangle is already centred, so only the horizontal part of the cell's alignment is
    // kept.
    painter->drawText(rect, int(opt.displayAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine,
                      metrics.elidedText(text, opt.textElideMode, rect.width()));
    painter->restore();
}
