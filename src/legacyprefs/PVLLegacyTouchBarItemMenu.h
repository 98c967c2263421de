#pragma once

#include <QList>

class PVLActionTarget;
class QMenu;
class QTreeView;
class QWidget;

// The context menu of the Touch Bar trigger list: the item operations of the window
// (its own icon taken away, the icons saved as files, the bar shown or hidden), each
// run by its selector name on the window's operations. The row operations need a
// selected row.
namespace PVLLegacyTouchBarItemMenu {

struct Entry
{
    const char* title;
    const char* selector;
    bool needsRow;
};

const QList<Entry>& entries();

// The menu for the list's current state (not shown); the caller owns it.
QMenu* makeMenu(bool rowSelected, PVLActionTarget& operations, QWidget* parent);

// Opens the menu where the list asks for its context menu (right button or menu key).
void install(QTreeView* table, PVLActionTarget& operations);

} // namespace PVLLegacyTouchBarItemMenu
