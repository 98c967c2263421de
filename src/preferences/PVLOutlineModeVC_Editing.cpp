// Outline mode's edits: adding triggers, groups and actions, deleting, the pasteboard,
// placing rows, drags and drops, undo and redo.

#include "preferences/PVLOutlineModeVC.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "platform/pasteboard/Pasteboard.h"
#include "preferences/PVLConfigurationVC.h"
#include "preferences/PVLLevel1VC.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/PVLStoreUndo.h"
#include "preferences/PVLTriggerListSupport.h"
#include "preferences/PVLTriggerPasteboard.h"
#include "preferences/PVLWindowFormService.h"
#include "presets/PVLJSONImporter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>

namespace {

namespace TP = PVLTriggerPasteboard;
using namespace PVLOutlineKinds;

bool isGroupRecord(const QJsonObject& record)
{
    // A record whose type is missing or not a whole number reads as -1, so it does not count as a
    // group.
    return record.value(QLatin1String("PVLTriggerType")).toInteger(-1) == kGroupType;
}

// Groups live at the root only: never in a group, never among a trigger's actions.
bool mayPlaceUnder(const QJsonObject& record, const Gesture* parent)
{
    // A null parent stands for the root, which takes any record. Under a parent only the record's
    // own kind matters: a group is refused whether the parent is a group or a plain trigger.
    return !parent || !isGroupRecord(record);
}

// Inserts g into the sequence at the position (clamped), without it where it was, and
// numbers the sequence's order 0, 1, 2, ...
void placeInSequence(QList<Gesture*>& sequence, Gesture* g, int position)
{
    // The position counts the sequence without g, because g is taken out before the clamp reads
    // the size. Moving A to position 3 in A, B, C leaves B, C, clamps 3 to 2 and gives B, C, A.
    sequence.removeAll(g);
    sequence.insert(std::clamp<qsizetype>(position, 0, sequence.size()), g);
    // Every member is renumbered, not just g, so a gap or a tie left by earlier orders cannot
    // survive a placement.
    for (qsizetype i = 0; i < sequence.size(); ++i)
        sequence[i]->setOrder(i);
}

} // namespace

// ---- adding

void PVLOutlineModeVC::addNewRootTrigger(QObject*)
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    m_outlineView->setFocus(Qt::OtherFocusReason);
    // Set before the data is placed, because pasteStringData already asks for the form to be
    // reloaded.
    if (PVLConfigurationVC* configuration = root->configurationVC())
        configuration->setTriggerDoubleClickActionAfterLoading(true);
    const qint64 triggerClass = root->topMenu() ? root->topMenu()->selectedTriggerType() : 0;
    const QList<Gesture*> selected = selectedTriggers();
    Gesture* g = selected.value(0);
    Gesture* explicitParent = nullptr;
    // insertData reads this flag when it calls expandTrigger for the row that was selected before
    // the insertion; true asks it not to expand that row.
    m_doNotExpandAdd = true;
    if (isGroup(g)) {
        const QModelIndex i = m_model->indexForTrigger(g);
        // An open or empty group takes the new trigger as its last child and is expanded to show
        // it. A closed group with children is treated like a plain row: the new trigger becomes
        // its sibling, directly after it.
        if (m_outlineView->isExpanded(i) || sortedChildren(g).isEmpty()) {
            explicitParent = g;
            m_doNotExpandAdd = false;
        }
    }
    pasteStringData(root->jsonDataForNewTriggerOfTriggerClass(triggerClass, 0), explicitParent);
    root->finishAddNewTrigger(triggerClass);
    reloadFormConfigIfNecessary(false);
}

void PVLOutlineModeVC::addNewRootGroup(QObject*)
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    m_doNotExpandAdd = true;
    m_outlineView->setFocus(Qt::OtherFocusReason);
    if (PVLConfigurationVC* configuration = root->configurationVC())
        configuration->setTriggerDoubleClickActionAfterLoading(false);
    const qint64 triggerClass = root->topMenu() ? root->topMenu()->selectedTriggerType() : 0;
    // The group type goes into the new record itself, and insertData checks it there against the
    // parent. With no explicit parent the place follows from the selected row.
    pasteStringData(root->jsonDataForNewTriggerOfTriggerClass(triggerClass, kGroupType), nullptr);
    root->finishAddNewTrigger(triggerClass);
    reloadFormConfigIfNecessary(false);
}

void PVLOutlineModeVC::attachAdditionalAction(QObject*)
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    // Cleared so that insertData expands the selected trigger and the action added under it comes
    // into view.
    m_doNotExpandAdd = false;
    m_outlineView->setFocus(Qt::OtherFocusReason);
    Gesture* g = selectedTriggers().value(0);
    // With an action selected, the new one goes to the trigger that owns it, so actions end up
    // side by side and not nested. Groups take no actions, and without a selection there is
    // nothing to attach to.
    Gesture* target = isAttachedAction(g) ? g->parent() : g;
    if (!target || isGroup(target))
        return;
    if (PVLConfigurationVC* configuration = root->configurationVC())
        configuration->setTriggerDoubleClickActionAfterLoading(true);
    const qint64 triggerClass = root->topMenu() ? root->topMenu()->selectedTriggerType() : 0;
    pasteStringData(root->jsonDataForNewTriggerOfTriggerClass(triggerClass, 0), target);
    root->finishAddNewTrigger(triggerClass);
}

// ---- placing data

void PVLOutlineModeVC::pasteStringData(const QByteArray& data, Gesture* explicitParent)
{
    if (explicitParent) {
        // The number of children is the index just past the last one, so the data is appended.
        insertData(data, int(sortedChildren(explicitParent).size()), explicitParent);
    } else {
        // Only the first selected trigger decides the place, and the new rows become its siblings.
        // If it is the third child of its parent, its index is 2 and the data goes in at 3. With
        // no selection the parent is null and the index 0, the top of the root.
        Gesture* selected = selectedTriggers().value(0);
        Gesture* parent = selected ? selected->parent() : nullptr;
        const int index = selected ? int(m_model->childrenOf(parent).indexOf(selected)) + 1 : 0;
        insertData(data, index, parent);
    }
    reloadFormConfigIfNecessary(false);
}

QList<Gesture*> PVLOutlineModeVC::insertData(const QByteArray& data, int atIndex, Gesture* parent)
{
    QList<Gesture*> inserted;
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    PVLRootPreferencesWC* root = rootWC();
    APP* app = root && root->appList() ? root->appList()->selectedApp() : nullptr;
    Preset* master = delegate ? delegate->masterPreset() : nullptr;
    if (data.isEmpty() || !app || !master)
        return inserted;
    // The text is checked as trigger records before anything is imported.
    const QJsonArray records = TP::recordsFromText(data).value_or(QJsonArray());
    // Read before the import and the reload, since the selection is replaced further down and this
    // trigger still has to be expanded or not.
    Gesture* previouslySelected = selectedTriggers().value(0);
    PVLJSONImporter importer;
    // Runs from the last record to the first because each one is inserted at the same index and
    // pushes the earlier ones down. Records A, B at index 1 of X, Y give X, B, Y and then X, A, B,
    // Y. Prepending keeps the returned list in the same A, B order.
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        const QJsonObject record = records.at(i).toObject();
        // A group record that may not go under the parent is skipped alone; the other records are
        // still imported.
        if (!mayPlaceUnder(record, parent))
            continue;
        if (Gesture* g = importer.importTriggerAndApp(record, master, app)) {
            moveGesture(g, atIndex, parent);
            inserted.prepend(g);
        }
    }
    // When nothing was imported, the tree, the expansion and the selection stay as they were.
    if (inserted.isEmpty())
        return inserted;
    // The reload comes first so that the outline has rows for the new triggers before they are
    // selected. The selection comes last, after the earlier row's expansion has been settled.
    reloadKeepingState(inserted);
    if (previouslySelected && !previouslySelected->isDeleted())
        expandTrigger(previouslySelected, !m_doNotExpandAdd);
    selectTriggers(inserted);
    return inserted;
}

Gesture* PVLOutlineModeVC::moveGesture(Gesture* g, int toPosition, Gesture* inParent)
{
    if (!g)
        return nullptr;
    // A working copy of the siblings. The move itself lives in the order written to each trigger
    // and in g's parent, so callers reload the outline afterwards.
    QList<Gesture*> sequence;
    if (inParent) {
        sequence = sortedChildren(inParent);
    } else if (PVLRootPreferencesWC* root = rootWC()) {
        sequence = root->fetchCurrentRootTriggers();
        // Deleted triggers that the fetch still returns must not take a position, or the index the
        // caller counted from the visible rows would be off.
        sequence.removeIf([](const Gesture* r) { return r->isDeleted(); });
    }
    placeInSequence(sequence, g, toPosition);
    g->setParent(inParent);
    return g;
}

// ---- deleting

bool PVLOutlineModeVC::deleteSelection()
{
    PVLRootPreferencesWC* root = rootWC();
    const QList<int> rows = m_outlineView->selectedRowNumbers();
    const QList<Gesture*> doomed = selectedTriggers();
    // The row that takes the selection: the nearest row above the last deleted one that
    // stays, or else the first row left.
    Gesture* next = nullptr;
    // Chosen before the removal, while the row numbers still match the selection. With rows 2 and
    // 4 selected the scan starts at 3 and stops there if that row is not inside a deleted one.
    // With rows 0 and 1 selected it finds nothing, and the first row left is used below.
    for (int row = rows.isEmpty() ? -1 : rows.last() - 1; row >= 0 && !next; --row) {
        Gesture* candidate = itemAtRow(row) ? itemAtRow(row)->trigger : nullptr;
        // A child row of a deleted trigger goes with it even when it is not selected itself, so
        // the ancestors are compared as well.
        const bool goes = std::any_of(doomed.begin(), doomed.end(),
                                      [candidate](const Gesture* d) { return isSelfOrAncestor(d, candidate); });
        if (candidate && !goes)
            next = candidate;
    }
    if (!doomed.isEmpty()) {
        {
            // Keeps the selection model from announcing passing selections while rows are being
            // removed. The block ends with this scope, so the selection made below is announced.
            const QSignalBlocker block(m_outlineView->selectionModel());
            m_model->removeTriggers(doomed);
        }
        if (root) {
            // The window must not go on holding a deleted trigger as its selected one. The
            // pointers are only compared here, not followed.
            if (doomed.contains(root->selectedOverallTrigger()))
                root->setSelectedOverallTrigger(nullptr);
            root->setMultiSelectedOverallTriggers({});
        }
        // The roots are read again: the outline shows exactly the store's rows.
        const QList<Gesture*> fetched = root ? root->fetchCurrentRootTriggers() : QList<Gesture*>();
        // The lists are compared by content and order, so the full reload is spared when the model
        // already agrees with the store.
        if (fetched != m_model->rootTriggers())
            reloadKeepingState({});
        m_outlineView->selectionModel()->clearSelection();
        // The row was picked before the removal, so its deleted state is checked again before it
        // is selected.
        if (next && !next->isDeleted())
            selectTriggers({next});
        else if (!m_model->rootTriggers().isEmpty())
            m_outlineView->selectRowNumbers({0});
        updateButtons();
    }
    reloadFormConfigIfNecessary(false);
    PVLTriggerListSupport::keepListChange(root);
    return !doomed.isEmpty();
}

void PVLOutlineModeVC::delete_()
{
    deleteSelection();
}

// ---- pasteboard

bool PVLOutlineModeVC::writeItemsToPasteboard(const QList<Gesture*>& triggers, pvl::Pasteboard& pasteboard) const
{
    TP::writeRows(pasteboard, triggers);
    return true;
}

void PVLOutlineModeVC::copy()
{
    PVLLog("NEWUI", "Copy in outline");
    writeItemsToPasteboard(selectedTriggers(), pvl::generalPasteboard());
}

void PVLOutlineModeVC::cut()
{
    // The copy has to come first: deleting replaces the selection that copy reads.
    copy();
    deleteSelection();
}

void PVLOutlineModeVC::paste()
{
    PVLLog("NEWUI", "Paste in outline");
    const std::optional<QByteArray> text = TP::triggerTextToPaste();
    if (!text)
        return;
    // Without an explicit parent the pasted rows land after the first selected row, or at the top
    // of the root when nothing is selected.
    pasteStringData(*text, nullptr);
    PVLTriggerListSupport::keepListChange(rootWC());
}

// ---- drags and drops

QMimeData* PVLOutlineModeVC::dragDataForRows(const QList<int>& rows)
{
    QList<Gesture*> triggers;
    // Rows without an item or a trigger are left out; if none remain, the null result means there
    // is nothing to drag.
    for (int row : rows)
        if (const PVLOutlineHelperItem* item = itemAtRow(row); item && item->trigger)
            triggers << item->trigger;
    if (triggers.isEmpty())
        return nullptr;
    // The press became a drag: its release is no click.
    m_outlineView->setClickCancelled(true);
    return TP::mimeDataForRows(triggers);
}

PVLOutlineModeVC::DropTarget PVLOutlineModeVC::proposalFor(const PVLDropInfo& drop) const
{
    const PVLOutlineHelperItem* item = itemAtRow(drop.row);
    if (drop.operation == PVLDropOperation::On && item)
        return {item->trigger, -1};
    // A drop that hits no row, such as below the last one, is appended to the root.
    if (!item)
        return {nullptr, int(m_model->rootTriggers().size())};
    // Between rows, the drop takes the index of the row it names among that row's siblings, so it
    // lands before it. Above the second child of a group this gives the group and index 1.
    Gesture* parent = item->trigger->parent();
    return {parent, int(m_model->childrenOf(parent).indexOf(item->trigger))};
}

std::pair<PVLOutlineModeVC::DropTarget, Qt::DropAction> PVLOutlineModeVC::validateProposal(const QMimeData* data,
                                                                                           const QObject* source,
                                                                                           DropTarget proposal) const
{
    const std::pair<DropTarget, Qt::DropAction> refused{proposal, Qt::IgnoreAction};
    if (PVLDropSources::isAppListTable(rootWC(), source))
        return refused;
    // The archive of dragged rows takes precedence; plain text is looked at only when there is no
    // archive.
    const QList<QVariantMap> archived = TP::archivedRecords(TP::archiveOf(data));
    Qt::DropAction operation = Qt::MoveAction;
    bool carriesGroup = false;
    if (archived.isEmpty()) {
        // Text of another program: copies, when it reads as trigger records.
        const std::optional<QJsonArray> records = TP::recordsFromText(TP::textOf(data));
        if (!records)
            return refused;
        operation = Qt::CopyAction;
        for (const QJsonValue& r : *records)
            carriesGroup = carriesGroup || isGroupRecord(r.toObject());
    }
    for (const QVariantMap& record : archived) {
        carriesGroup = carriesGroup || record.value(QStringLiteral("PVLTriggerType")).toLongLong() == kGroupType;
        const Gesture* g = PVLLevel1VC::findGestureWithUUID(record.value(QStringLiteral("PVLUUID")).toString());
        // One record that this outline does not show turns the whole drop into a copy. The test
        // against dropping a row into itself is needed only for rows that are shown here, as only
        // those are moved.
        if (!m_model->containsTrigger(g)) {
            operation = Qt::CopyAction;
            continue;
        }
        // A row never goes into itself or under itself.
        if (proposal.item && isSelfOrAncestor(g, proposal.item))
            return refused;
    }
    // A group takes the proposal unchanged, onto it or at a child index, as long as the data holds
    // no other group.
    Gesture* item = proposal.item;
    if (isGroup(item))
        return carriesGroup ? refused : std::pair{proposal, operation};
    // A row with a parent is not at the root, so a group may not be dropped on or under it.
    if (carriesGroup && item && (isGroup(item->parent()) || item->parent()))
        return refused;
    DropTarget target = proposal;
    const QModelIndex index = m_model->indexForTrigger(item);
    const bool expanded = index.isValid() && m_outlineView->isExpanded(index);
    if (item && item->parent() && !expanded) {
        // Onto an action or a trigger of a group: the root, below the row.
        const int row = m_outlineView->rowForIndex(index);
        target = {nullptr, std::min(row + 1, int(m_model->rootTriggers().size()))};
    } else if (item && expanded) {
        // An open trigger takes the drop among its actions. An index of -1 is kept here and
        // becomes 0 in acceptDropAt.
        target = {item, proposal.childIndex};
    } else if (item) {
        // A closed root trigger is not entered: the drop goes after it. Onto the third root row,
        // index 2, the target is root index 3.
        target = {nullptr, int(m_model->rootTriggers().indexOf(item)) + 1};
    }
    // Checked again because the target may now be an open trigger, which cannot hold a group.
    if (carriesGroup && target.item)
        return refused;
    return {target, operation};
}

Qt::DropAction PVLOutlineModeVC::validateDrop(const PVLDropInfo& drop)
{
    return validateProposal(drop.data, drop.source, proposalFor(drop)).second;
}

bool PVLOutlineModeVC::acceptDrop(const PVLDropInfo& drop)
{
    // The proposal is validated once more because the drop must use the adjusted target, which
    // validateDrop does not hand on.
    const auto [target, operation] = validateProposal(drop.data, drop.source, proposalFor(drop));
    if (operation == Qt::IgnoreAction)
        return false;
    return acceptDropAt(drop.data, drop.source, target);
}

bool PVLOutlineModeVC::acceptDropAt(const QMimeData* data, const QObject* source, DropTarget target)
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root || PVLDropSources::isAppListTable(root, source))
        return false;
    const QList<QVariantMap> archived = TP::archivedRecords(TP::archiveOf(data));
    if (archived.isEmpty()) {
        // Another program's text is imported as a paste at the target.
        const int index =
            target.childIndex < 0 ? (target.item ? 0 : int(m_model->rootTriggers().size())) : target.childIndex;
        return !insertData(TP::textOf(data), index, target.item).isEmpty();
    }
    int index = target.childIndex;
    if (!target.item && index < 0)
        index = int(m_model->rootTriggers().size());
    if (target.item && index < 0)
        index = 0;
    // The model is not reloaded until the loop ends, so this copy carries the root order from one
    // record to the next. The children of a target are read afresh each time instead.
    QList<Gesture*> roots = m_model->rootTriggers();
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    APP* app = root->appList() ? root->appList()->selectedApp() : nullptr;
    Preset* master = delegate ? delegate->masterPreset() : nullptr;
    PVLJSONImporter importer;
    QList<Gesture*> placed;
    for (qsizetype i = archived.size() - 1; i >= 0; --i) {
        const QJsonObject record = QJsonObject::fromVariantMap(archived.at(i));
        Gesture* g = PVLLevel1VC::findGestureWithUUID(record.value(QLatin1String("PVLUUID")).toString());
        // The rules are tested again for each record, since this method can be called with a
        // target that did not pass through validateProposal.
        if (!g || !mayPlaceUnder(record, target.item) || (target.item && isSelfOrAncestor(g, target.item)))
            continue;
        if (!m_model->containsTrigger(g)) {
            // A row of another window or list: a copy comes here, the original stays.
            g = app && master ? importer.importTriggerAndApp(record, master, app) : nullptr;
            if (!g)
                continue;
        }
        QList<Gesture*> siblings = target.item ? sortedChildren(target.item) : roots;
        // A row that leaves a place before the target moves the target up by one.
        if (const qsizetype at = siblings.indexOf(g); at >= 0 && at < index)
            --index;
        placeInSequence(siblings, g, index);
        g->setParent(target.item);
        if (!target.item)
            roots = siblings;
        placed.prepend(g);
    }
    reloadKeepingState(placed);
    selectTriggers(placed);
    const qint64 triggerClass = root->topMenu() ? root->topMenu()->selectedTriggerType() : -1;
    PVLTriggerListSupport::refreshTouchBarOrPhones(triggerClass);
    return true;
}

// ---- undo

void PVLOutlineModeVC::afterUndoOrRedo()
{
    // The window and its form service are looked up when the call runs, not captured now, so
    // either one being absent then just means no load.
    after(0, [](PVLOutlineModeVC& self) {
        if (PVLRootPreferencesWC* r = self.rootWC())
            if (PVLWindowFormService* forms = r->windowFormService())
                forms->loadConfigurationForCurrentSelectionForceReload(true);
    });
}

void PVLOutlineModeVC::undo()
{
    PVLStoreUndo::undo();
    // The rows are refreshed before the form load is scheduled, because that load follows the
    // current selection.
    refreshRootTriggers();
    afterUndoOrRedo();
}

void PVLOutlineModeVC::redo()
{
    // The rows are read again only when something was redone; the form is reloaded in both cases.
    if (PVLStoreUndo::redo())
        refreshRootTriggers();
    else
        PVLLog("NEWUI", "Can not redo");
    afterUndoOrRedo();
}
