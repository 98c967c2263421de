#pragma once

#include <QColor>
#include <QModelIndex>

class QAbstractButton;
class QTreeView;

// Small additions to platform controls: revealing and selecting rows of outline lists,
// and the title colour of buttons.
namespace PVLControlHelpers {

// Expands every collapsed ancestor of item (nothing for an invalid index).
void expandParentsOfItem(QTreeView& view, const QModelIndex& item);
// Reveals item (expanding its ancestors) and makes its row the only selected one.
// Nothing for an invalid index.
void selectItem(QTreeView& view, const QModelIndex& item);

// The colour of the button's title.
QColor textColor(const QAbstractButton& button);
void setTextColor(QAbstractButton& button, const QColor& color);

} // namespace PVLControlHelpers
