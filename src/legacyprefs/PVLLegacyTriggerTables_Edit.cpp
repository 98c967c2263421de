/*
 * Adds, deletes and changes the trigger rows shown in the window's tabs, and offers these steps by
 * name to an action table. A top-level row is made on one path: it is inserted into the object
 * context, filled, placed in its tab's tree controller and saved, and then the switch observer is
 * told. Changes to an existing row start from the window's selected object and touch no row when
 * nothing is selected. Rows live in the context and are shown through the controllers, so adding
 * and deleting must deal with both.
 */
#include "legacyprefs/PVLLegacyTriggerTables.h"

#include "app/PVLActionTarget.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLInputEngines.h"
#include "app/startup/PVLTouchBarEngine.h"
#include "dispatch/PVLSwitchObserver.h"
#include "dispatch/context/PVLContextNeighbours.h"
#include "input/keyboard/PVLKeyboardInput.h"
#include "input/mouse/PVLDrawingNeighbours.h"
#include "input/mouse/PVLMouseGestureRecorder.h"
#include "legacyprefs/PVLLegacyTabs.h"
#include "legacyprefs/PVLPreferencesAppsController.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "legacyprefs/WindowController.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/Preset.h"
#include "platform/core/Clock.h"
#include "platform/store/ObjectContext.h"
#include "preferences/PVLPreferencesEnvironment.h"

#include <QGuiApplication>
#include <QTreeView>

namespace {

constexpr int kKeyboardClass = 9;
constexpr int kTouchBarClass = 12;
constexpr qint64 kTouchBarButtonType = 629;
constexpr qint64 kTouchBarGroupType = 630;
constexpr qint64 kSendShortcutToAppAction = 128;
// The action that makes a row send its own shortcut; setAction() and setActionWithTag() clear the
// shortcut for any other action.
constexpr qint64 kKeyboardShortcutAction = -1;
// A tab index, not a trigger class like the first two constants.
constexpr int kRemoteTab = 5;
constexpr double kChangedAppDelay = 0.3;

// The tab that shows a trigger class.
int tabForClass(int triggerClass)
{
    // The first matching tab in table order wins, and tabs without a controller are skipped even
    // if they list the class.
    for (const PVLLegacyTab& tab : PVLLegacyTabs::all())
        if (tab.controller && tab.classes.contains(triggerClass))
            return tab.index;
    return -1;
}

} // namespace

// ---- what the window tells the rest of the program

void PVLLegacyTriggerTables::save()
{
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        d->saveAction();
}

void PVLLegacyTriggerTables::changedApp(int reason)
{
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        if (PVLSwitchObserver* tracker = d->switchObserver())
            tracker->changedApp(PVLAppChange::withReason(reason));
}

void PVLLegacyTriggerTables::resetTouchBar()
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    if (PVLTouchBarEngine* touchBar = d ? d->touchBarCenter() : nullptr) {
        // The reset comes first, so that the forced update builds on a cleared Touch Bar.
        touchBar->resetTouchBar();
        touchBar->showTouchbarForCurrentAppForceUpdate(true);
    }
}

void PVLLegacyTriggerTables::sendRemoteDictionary()
{
    // The sender is an optional callback; while none is set, nothing is sent.
    if (const auto& send = PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary)
        send();
}

void PVLLegacyTriggerTables::reloadVisibleView()
{
    // Only schedules a repaint of the rows the view already has; it does not add or remove rows.
    if (QTreeView* table = m_window.currentlyVisibleTableView())
        table->viewport()->update();
}

void PVLLegacyTriggerTables::reloadAllViews()
{
    for (int tab = 0; tab < PVLLegacyTabs::kCount; ++tab)
        if (QTreeView* table = m_window.tableView(tab))
            table->viewport()->update();
}

// ---- adding

Gesture* PVLLegacyTriggerTables::addNewGestureForTouchpad(int triggerClass)
{
    Gesture* row = nullptr;
    // The block writes the result through a reference to a local, so it must have run by the time
    // this call returns.
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&] { row = addNewGestureForTouchpadMT(triggerClass); });
    return row;
}

Gesture* PVLLegacyTriggerTables::addNewGestureForTouchpadMT(int triggerClass)
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    pvl::ObjectContext* context = d ? d->managedObjectContext() : nullptr;
    // A class that no tab shows gives -1 here, and the add then depends on the controller lookup
    // yielding null.
    const int tab = tabForClass(triggerClass);
    OTTreeController* controller = m_window.treeController(tab);
    if (!context || !controller)
        return nullptr;
    // The checks for context and controller come before the insert, so a failed add leaves no
    // stray row in the context.
    auto* row = context->insert<Gesture>();
    row->setShortcut(QStringLiteral(""));
    row->setBelongsToPreset(d->masterPreset());
    row->setIsTouchpad(triggerClass);
    row->setOrder(d->nextGestureID(*context));
    // Switched on: the Touch Bar shows only rows switched on, and the current window's
    // switch would show an unset value as off although the row fires.
    pvl::PVLData::setEnabledStateForGesture(row, true);
    if (triggerClass == kTouchBarClass)
        row->setGestureType(kTouchBarButtonType);
    APP* app = m_window.pvlAppController()->selectedApp();
    row->setGestures(app ? QList<APP*>{app} : QList<APP*>{});
    row->setParent(nullptr);
    // A path of one number is a top-level place. The count is read before the insertion, so with 4
    // rows the path is {4} and the new row becomes the fifth.
    const OTTreeController::IndexPath path{controller->rowCount()};
    controller->insertObject(QVariant::fromValue<const pvl::KeyValueObject*>(row), path);
    if (triggerClass == kTouchBarClass) {
        if (QTreeView* table = m_window.tableView(tab))
            table->scrollToBottom();
    } else {
        // The new row is selected (and so scrolled into view).
        selectPath(tab, path);
    }
    if (tab == kRemoteTab)
        sendRemoteDictionary();
    save();
    // The observer looks at the triggers again only after the row is filled, placed and saved.
    if (PVLSwitchObserver* tracker = d->switchObserver())
        tracker->checkActivatedGesturesForCurrentApp();
    return row;
}

Gesture* PVLLegacyTriggerTables::addNewShortcut()
{
    Gesture* row = addNewGestureForTouchpad(kKeyboardClass);
    if (row) {
        row->setTriggerOnDown(1);
        // The add has already saved once, before the trigger-on-down value was set, so that value
        // needs a save of its own.
        save();
    }
    return row;
}

Gesture* PVLLegacyTriggerTables::addNewGesture()
{
    const PVLLegacyTab* tab = PVLLegacyTabs::at(m_window.currentlyVisibleController() ? m_window.selectedIndex() : -1);
    if (!tab || !tab->controller)
        return nullptr;
    // The first class listed for the tab decides what is added, so a tab with a controller must
    // list at least one. Further classes of a tab are not reached from here.
    if (tab->classes.first() == kKeyboardClass)
        return addNewShortcut();
    // This 8 is a tab index; the 8 that registerOperations() passes to addTriggerOfClass() is a
    // trigger class.
    if (tab->index == 8)
        return addDrawingGesture();
    return addTriggerOfClass(int(tab->classes.first()));
}

Gesture* PVLLegacyTriggerTables::addTriggerOfClass(int triggerClass)
{
    Gesture* row = addNewGestureForTouchpad(triggerClass);
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    // The multitouch input learns that its trigger families are in use.
    if (auto* touch = dynamic_cast<PVLTouchContextInput*>(d ? d->touchObserver() : nullptr); touch && row) {
        // The flags are only ever switched on here, and only once a row was really made. Classes
        // other than 0 and 1 leave both as they are.
        if (triggerClass == 0)
            touch->setMagicMouseUsed(true);
        if (triggerClass == 1)
            touch->setTouchpadUsed(true);
    }
    return row;
}

Gesture* PVLLegacyTriggerTables::addDrawingGesture()
{
    // The drawing row is made first, so that the recorder records into it.
    Gesture* row = addNewGestureForTouchpad(1000);
    // Without a loaded window there is nothing to attach the recorder to, so the row is returned
    // with no drawing recorded.
    if (!row || !m_window.isWindowLoaded())
        return row;
    auto* recorder = new PVLMouseGestureRecorder(PVLStoreDrawingNeighbours::shared(), row, m_window.window());
    // Closing must destroy the recorder, because its destroyed signal is what switches the
    // window's undo manager back on.
    recorder->setAttribute(Qt::WA_DeleteOnClose);
    recorder->setWindowModality(Qt::WindowModal);
    m_window.setEnableWCUndoManager(false);
    connect(recorder, &QObject::destroyed, this, [this] { m_window.setEnableWCUndoManager(true); });
    recorder->showWindow();
    return row;
}

// ---- attaching

Gesture* PVLLegacyTriggerTables::addAdditionalAction()
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    pvl::ObjectContext* context = d ? d->managedObjectContext() : nullptr;
    Gesture* selected = m_window.currentlySelectedObject();
    OTTreeController* controller = m_window.currentlyVisibleController();
    const int tab = int(m_window.selectedIndex());
    // Kept from before the insertion, because the new row's place is worked out from it.
    const OTTreeController::IndexPath selectedRowPath = selectedPath(tab);
    if (!context || !selected || !controller || selectedRowPath.isEmpty())
        return nullptr;
    auto* row = context->insert<Gesture>();
    APP* app = m_window.pvlAppController()->selectedApp();
    row->setGestures(app ? QList<APP*>{app} : QList<APP*>{});
    row->setBelongsToPreset(d->masterPreset());
    row->setShortcut(QStringLiteral(""));
    // The action takes the trigger class of the selected row, so that it belongs to the same kind
    // of trigger as its parent.
    row->setIsTouchpad(selected->isTouchpad());
    row->setOrder(d->nextGestureID(*context));
    // Actions attach to a trigger or a button of a group; an action selected gets a sibling.
    const bool ownsActions = !selected->parent() || selected->parent()->gestureType() == kTouchBarGroupType;
    // With trigger {2} selected, the action goes below {2}. With its action {2,0} selected, the
    // last number is cut off and the action again goes below {2}. A button {2,0} whose parent is a
    // group keeps its own path and becomes the parent itself.
    Gesture* parent = ownsActions ? selected : selected->parent();
    const OTTreeController::IndexPath parentPath =
        ownsActions ? selectedRowPath : selectedRowPath.mid(0, selectedRowPath.size() - 1);
    row->setParent(parent);
    // The child count of the parent is the next free place: a parent {2} with 3 children gives
    // {2,3}.
    const OTTreeController::IndexPath path =
        parentPath + OTTreeController::IndexPath{controller->rowCount(controller->indexForIndexPath(parentPath))};
    controller->insertObject(QVariant::fromValue<const pvl::KeyValueObject*>(row), path);
    // The controller's index belongs to the source model while the view shows the model on top of
    // it, so the index is mapped first. The parent is opened before the new row is selected, so
    // that the selection is visible.
    if (QTreeView* table = m_window.tableView(tab); table && model(tab))
        table->expand(model(tab)->mapFromSource(controller->indexForIndexPath(parentPath)));
    selectPath(tab, path);
    save();
    return row;
}

// ---- deleting

void PVLLegacyTriggerTables::deleteSelectedAndItsChildren()
{
    Gesture* row = m_window.currentlySelectedObject();
    OTTreeController* controller = m_window.currentlyVisibleController();
    const int tab = int(m_window.selectedIndex());
    // Read before anything is removed, since it names both the row to take out and the place where
    // the selection goes next.
    const OTTreeController::IndexPath path = selectedPath(tab);
    pvl::ObjectContext* context = row ? row->managedObjectContext() : nullptr;
    if (!row || !controller || !context || path.isEmpty())
        return;
    // The whole subtree goes: attached actions and whatever hangs below them.
    std::function<void(Gesture*)> deleteBelow = [&](Gesture* g) {
        for (Gesture* child : g->children()) {
            // Depth first: what hangs below a child is deleted while the child still exists to
            // list it.
            deleteBelow(child);
            context->deleteObject(child);
        }
    };
    deleteBelow(row);
    // The hot key is taken back while the row still exists, because the registrator is handed the
    // row itself.
    if (row->isTouchpad() == kKeyboardClass)
        if (PVLKeyboardInput* keyboard = PVLKeyboardInput::shared())
            keyboard->registrator.deleteHotKey(row);
    // The controller lets go of the row before the context deletes it, so the view is not left
    // showing a deleted object.
    controller->removeObjectAtArrangedObjectIndexPath(path);
    context->deleteObject(row);
    // A neighbour takes the selection: the row now at the place, else the one before.
    const QModelIndex parentIndex = controller->indexForIndexPath(path.mid(0, path.size() - 1));
    const int count = controller->rowCount(parentIndex);
    if (count > 0) {
        // Deleting {4} of five rows leaves a count of 4, so min(4, 3) selects {3}. Deleting {1}
        // selects {1} again, which is now the row that followed.
        OTTreeController::IndexPath next = path;
        next.last() = std::min(path.last(), count - 1);
        selectPath(tab, next);
    } else if (path.size() > 1) {
        // The last child is gone, so the parent is selected: {2,0} gives {2}. With the last
        // top-level row gone, nothing is selected here.
        selectPath(tab, path.mid(0, path.size() - 1));
    }
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        if (PVLSwitchObserver* tracker = d->switchObserver())
            tracker->checkActivatedGesturesForCurrentApp();
    resetTouchBar();
}

void PVLLegacyTriggerTables::deleteRemoteAppAction()
{
    // Deleting comes first, so that the dictionary is sent without the deleted row. It is sent
    // even if nothing was selected.
    deleteSelectedAndItsChildren();
    sendRemoteDictionary();
}

// ---- changing the selected row

void PVLLegacyTriggerTables::setGestureWithTag(qint64 type)
{
    Gesture* row = m_window.currentlySelectedObject();
    if (!row)
        return;
    row->setGestureType(type);
    reloadVisibleView();
    save();
    changedApp(19);
    // The change is reported once at once and once more after the delay. The weak pointer and its
    // flag are checked first, so that a call arriving after this object is gone does not touch it.
    pvl::clock().callAfter(kChangedAppDelay, [alive = std::weak_ptr<bool>(m_alive), this] {
        if (const auto a = alive.lock(); a && *a)
            changedApp(19);
    });
}

void PVLLegacyTriggerTables::setActionWithTag(qint64 action)
{
    Gesture* row = m_window.currentlySelectedObject();
    if (!row)
        return;
    row->setAction(action);
    if (action != kKeyboardShortcutAction)
        row->setShortcut(QStringLiteral(""));
    reloadVisibleView();
    save();
    changedApp(20);
    // The null test keeps a missing visible table from matching a missing remote table.
    if (m_window.currentlyVisibleTableView() && m_window.currentlyVisibleTableView() == m_window.tableView(kRemoteTab))
        sendRemoteDictionary();
}

void PVLLegacyTriggerTables::setAction(qint64 tag)
{
    Gesture* row = m_window.currentlySelectedObject();
    if (!row)
        return;
    // Compared before the new action is stored. Choosing the same action again keeps its path and
    // strings; a different one starts without the old ones.
    if (row->action() != tag)
        resetActionForGesture(row);
    row->setAction(tag);
    if (tag != kKeyboardShortcutAction)
        row->setShortcut(QStringLiteral(""));
    reloadVisibleView();
    save();
    if (m_window.currentlyVisibleTableView() == m_window.tableView(kRemoteTab))
        sendRemoteDictionary();
}

// Clears only the values that go with an action; the action itself and the shortcut stay, and
// setAction() sets them afterwards.
void PVLLegacyTriggerTables::resetActionForGesture(Gesture* row)
{
    if (!row)
        return;
    row->setLaunchPath(QString());
    row->setAdditionalString(QString());
    row->setAdditionalActionString(QString());
    row->setAdditionalInteger(QString());
}

void PVLLegacyTriggerTables::resetGestureForGesture(Gesture* row)
{
    if (!row)
        return;
    // Unset is a state of its own here, distinct from a stored 0. The gesture type is left alone.
    row->setTriggerOnDown(std::nullopt);
    row->setGestureConfig(QString());
}

void PVLLegacyTriggerTables::setNormalMouseButtonGesture(qint64 type)
{
    if (Gesture* row = m_window.currentlySelectedObject()) {
        row->setGestureType(type);
        reloadVisibleView();
        save();
    }
}

void PVLLegacyTriggerTables::triggerSelected()
{
    // Each call schedules its own report; a later selection does not cancel an earlier one.
    pvl::clock().callAfter(kChangedAppDelay, [alive = std::weak_ptr<bool>(m_alive), this] {
        if (const auto a = alive.lock(); a && *a)
            changedApp(0);
    });
}

void PVLLegacyTriggerTables::resetShortcut()
{
    PVLLog("RESET", "RESETShortcut");
    // The selected index is refreshed first, because the row to clear is looked up right after it.
    // The row's action stays as it was.
    m_window.updateSelectedIndex();
    if (Gesture* row = m_window.currentlySelectedObject()) {
        row->setShortcut(QStringLiteral(""));
        reloadVisibleView();
        save();
    }
}

void PVLLegacyTriggerTables::fakeChangeValue(const QString& text)
{
    // The text is not stored in the row; it only decides whether the action switches to sending a
    // shortcut. Storing is done by setRecordedShortcut().
    takeShortcutAsAction(m_window.currentlySelectedObject(), text);
    reloadAllViews();
}

// An empty shortcut or a null row changes nothing. A row with action 128 keeps it; one with action
// 5 gets -1.
void PVLLegacyTriggerTables::takeShortcutAsAction(Gesture* row, const QString& shortcut)
{
    // A row that sends its shortcut to one app keeps that action; any other row now sends
    // the shortcut.
    if (row && !shortcut.isEmpty() && row->action() != kSendShortcutToAppAction)
        row->setAction(kKeyboardShortcutAction);
}

void PVLLegacyTriggerTables::setRecordedShortcut(const QString& binding)
{
    Gesture* row = m_window.currentlySelectedObject();
    if (!row)
        return;
    // An empty binding clears the shortcut but leaves the action as it is, since
    // takeShortcutAsAction() passes over empty text.
    row->setShortcut(binding);
    takeShortcutAsAction(row, binding);
    reloadAllViews();
    save();
    changedApp(20);
}

void PVLLegacyTriggerTables::setStringForAction(const QString& text, qint64 action)
{
    if (Gesture* row = m_window.currentlySelectedObject()) {
        // The text goes into the launch path whatever the action is; the other action strings are
        // not cleared.
        row->setLaunchPath(text);
        row->setAction(action);
        reloadVisibleView();
        save();
    }
}

void PVLLegacyTriggerTables::remoteActionKindSelected(const QString& tabLabel)
{
    if (Gesture* row = m_window.currentlySelectedObject()) {
        // The label is compared with the untranslated word, so callers must pass it untranslated.
        // Any other label lifts a type below 1 to 0 and keeps a positive one: -1 becomes 0, 3
        // stays 3.
        if (tabLabel == QLatin1String("Normal"))
            row->setGestureType(-1);
        else if (row->gestureType() < 1)
            row->setGestureType(0);
        if (QTreeView* table = m_window.tableView(kRemoteTab))
            table->viewport()->update();
        save();
        sendRemoteDictionary();
    }
    selectionDidChange(8);
}

void PVLLegacyTriggerTables::remoteActionNameChanged()
{
    sendRemoteDictionary();
    if (Gesture* row = m_window.currentlySelectedObject()) {
        row->setGestureType(-1);
        if (QTreeView* table = m_window.tableView(kRemoteTab))
            table->viewport()->update();
    }
}

// ---- the operation table

void PVLLegacyTriggerTables::registerOperations(PVLActionTable& table)
{
    // The trailing colon is part of each name and must match what callers ask for. The functions
    // hold this object's pointer, so the table must not run them after it is gone. The Shift key
    // for copying is read when the operation runs, not when it is registered.
    const std::pair<const char*, std::function<void()>> named[] = {
        {"addNewGesture:", [this] { addNewGesture(); }},
        {"addNewMouseGesture:", [this] { addTriggerOfClass(0); }},
        {"addNewTouchpadGesture:", [this] { addTriggerOfClass(1); }},
        {"addNewNormalMouseGesture:", [this] { addTriggerOfClass(2); }},
        {"addPluginGesture:", [this] { addTriggerOfClass(3); }},
        {"addPVLRemoteGesture:", [this] { addTriggerOfClass(7); }},
        {"addNewSiriRemoteGesture:", [this] { addTriggerOfClass(8); }},
        {"addNewShortcut:", [this] { addNewShortcut(); }},
        {"addOtherTrigger:", [this] { addTriggerOfClass(11); }},
        {"addDrawingGesture:", [this] { addDrawingGesture(); }},
        {"addAdditionalAction:", [this] { addAdditionalAction(); }},
        {"deleteSelectedAndItsChildren:", [this] { deleteSelectedAndItsChildren(); }},
        {"deleteRemoteAppAction:", [this] { deleteRemoteAppAction(); }},
        {"resetShortcut:", [this] { resetShortcut(); }},
        {"triggerSelected:", [this] { triggerSelected(); }},
        {"remoteActionNameChanged:", [this] { remoteActionNameChanged(); }},
        {"copyAppGestures:",
         [this] { copyAppGestures(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier); }},
    };
    for (const auto& [name, run] : named)
        table.setAction(QLatin1String(name), run);
}
