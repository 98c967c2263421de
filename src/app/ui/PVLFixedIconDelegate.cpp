/*
 * Gives each item that has a decoration the same decoration size.
 */
#include "app/ui/PVLFixedIconDelegate.h"

PVLFixedIconDelegate::PVLFixedIconDelegate(const QSize& size, QObject* parent)
    : QStyledItemDelegate(parent), m_size(size)
{ }

void PVLFixedIconDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The base call sets this flag, so it has to run first.
    if (option->features & QStyleOptionViewItem::HasDecoration)
        option->decorationSize = m_size;
}
