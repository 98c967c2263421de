#pragma once

#include <QColor>
#include <QModelIndex>
#include <QString>

class QAbstractButton;
class QAbstractItemView;
class QTreeView;

// Small additions to platform controls: revealing and selecting rows of outline lists,
// and the title colour of buttons.
namespace PVLControlHelpers {

// Expands every collapsed ancestor of item (nothing for an invalid index).
void expandParentsOfItem(QTreeView& view, const QModelIndex& item);
// Reveals item (expanding its ancestors) and makes its row the only selected one.
// Nothing for an invalid index.
void selectItem(QTreeView& view, const QModelIndex& item);
// Makes index's row the current and only selected one, whatever keys are held: a view's
// own setCurrentIndex reads the held modifiers and toggles or extends the selection while
// Control or Shift is down (as it is when a Control shortcut adds a row). Nothing for an
// invalid index.
void selectOnly(QAbstractItemView& view, const QModelIndex& index);

// The colour of the button's title.
QColor textColor(const QAbstractButton& button);
void setTextColor(QAbstractButton& button, const QColor& color);

// The slot an action names: "copy:" is copy(); "delete:", a word of the language, is
// delete_().
QByteArray slotSignatureFor(const QString& action);
// Whether the focused control or one of its parents has the action's slot.
bool focusedControlAnswers(const QString& action);
// Sends an action to the focused control and up its parents, to the first that has a
// slot of that name. Returns whether one took it.
bool sendToFocusedControl(const QString& action);

} // namespace PVLControlHelpers
