/*
 * Makes status items without a QObject parent and keeps them in a list that owns them, so removal
 * or the bar's destructor must delete them.
 */
#include "app/statusmenu/PVLStatusBar.h"

#include "app/statusmenu/PVLStatusItem.h"

PVLStatusBar::PVLStatusBar(QObject* parent) : QObject(parent) { }

PVLStatusBar::~PVLStatusBar()
{
    qDeleteAll(m_items);
}

PVLStatusItem* PVLStatusBar::statusItemWithLength(double length)
{
    auto* item = new PVLStatusItem(length, nullptr);
    m_items.append(item);
    return item;
}

void PVLStatusBar::removeStatusItem(PVLStatusItem* item)
{
    if (!item || !m_items.removeOne(item))
        return;
    delete item;
}
