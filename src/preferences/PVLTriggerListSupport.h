#pragma once

#include <QKeyEvent>
#include <QList>
#include <QString>

#include <functional>

class Gesture;
class PVLPreferencesTableView;
class PVLRootPreferencesWC;
class PVLTriggerListModel;
class QStyledItemDelegate;

// What the level-one and level-two lists share: the look and behaviour of their tables,
// the placeholder and add rows, the row selection and the reordering of their rows.
namespace PVLTriggerListSupport {

// Sets the table up for trigger rows: the model and cell delegate, no headers or grid,
// fixed row heights, row selection of several rows, the divider, and the list as the
// table's delegate object with doubleClickAction as its double action.
void configureTable(PVLPreferencesTableView* table, PVLTriggerListModel* model, QStyledItemDelegate* cellDelegate,
                    QObject* list);

// The cells of the placeholder row (alone in an empty list) and of the add row, made
// from the interface file "PVLBasicFormElements" once per row; their add buttons run
// the given actions. The placeholder's title label shows the title.
void installRowWidgets(PVLPreferencesTableView* table, PVLTriggerListModel* model, QObject* list,
                       const QString& placeholderIdentifier, const QString& placeholderTitle,
                       std::function<void()> placeholderAdd, std::function<void()> addToBottom);

// Moves the row with the identifier to the drop position of the list (before the row at
// the position; a row moved down lands one place earlier, since it leaves its own place)
// and numbers every row's order 0, 1, 2, ... A row not in the list comes from adopt and
// is put at the position. The moved row, none when there is none (nothing changes then);
// wasListed says whether it was in the list.
Gesture* moveInList(QList<Gesture*>& list, const QString& uuid, int position, const std::function<Gesture*()>& adopt,
                    bool* wasListed = nullptr);

// After rows were deleted or pasted: the context tracker looks at the app again, the
// store is saved at once (a later crash or kill loses nothing the list shows) and the
// top menu marks the classes in use.
void keepListChange(PVLRootPreferencesWC* root);

// After rows of the trigger class were dropped: the Touch Bar is rebuilt for a Touch Bar
// class, the phones are sent the new lists for the remote-app class.
void refreshTouchBarOrPhones(qint64 triggerClass);

// Delete, Backspace and Control+Backspace (the Edit menu's chord) delete the selected
// rows of a trigger list.
inline bool isDeleteKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Delete)
        return mods == Qt::NoModifier;
    return event->key() == Qt::Key_Backspace && (mods == Qt::NoModifier || mods == Qt::ControlModifier);
}

// The keys of a trigger list's table: the left and right arrows move between the
// columns, the delete keys delete the selected rows; YES when the key was one of them
// and the list took it.
template <class List> bool routeListKey(List* list, const QKeyEvent* event)
{
    if (!list)
        return false;
    if (isDeleteKey(event)) {
        list->deleteSelection();
        return true;
    }
    if (event->key() == Qt::Key_Right) {
        list->moveRight();
        return true;
    }
    if (event->key() == Qt::Key_Left) {
        list->moveLeft();
        return true;
    }
    return false;
}

} // namespace PVLTriggerListSupport
