#pragma once

#include <QList>

#include <array>

// The trigger tabs of the legacy window, one per trigger family, by index (the tab's
// identifier): the tab button, the trigger classes (isTouchpad values), the tree
// controller and table that show the tab's rows, the table's double-click operation, the
// class test of the tab's fetch and the command that adds a row. Tabs 4 (infrared
// remote) and 6 (Leap) have no button; the Leap tab has nothing else either.
struct PVLLegacyTab
{
    int index;
    const char* family;
    const char* button; // null: none
    QList<int> classes;
    const char* controller; // null: none
    const char* table; // null: none
    const char* doubleClick;
    const char* classTest; // null: no fetch
    const char* addCommand;
};

namespace PVLLegacyTabs {

constexpr int kCount = 11;
const std::array<PVLLegacyTab, kCount>& all();
// The tab at the index; null outside 0 to 10.
const PVLLegacyTab* at(qint64 index);
// The order in which a selected app fills the tabs.
const QList<int>& fetchOrder();
// The tabs whose button updateSelectedIndex re-selects.
const QList<int>& buttonTabs();

} // namespace PVLLegacyTabs
