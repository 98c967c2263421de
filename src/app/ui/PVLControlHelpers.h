#pragma once

#include <QColor>
#include <QModelIndex>
#include <QString>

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

// Sends an action to the focused control and up its parents, to the first that has a
// slot of that name ("copy:" asks for copy()). Returns whether one took it.
bool sendToFocusedControl(const QString& action);

} // namespace PVLControlHelpers
