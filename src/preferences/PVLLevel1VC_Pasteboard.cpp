// The level-one list's exchange with the pasteboard and with drags: copy, cut, paste,
// reordering and dropping rows, taking items out of the open group, and undo and redo.

#include "preferences/PVLLevel1VC.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "model/Gesture.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/store/ObjectContext.h"
#include "preferences/PVLLevel2VC.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/PVLStoreUndo.h"
#include "preferences/PVLTableDrops.h"
#include "preferences/PVLTriggerListModel.h"
#include "preferences/PVLTriggerListSupport.h"
#include "preferences/PVLTriggerPasteboard.h"
#include "preferences/PVLWindowFormService.h"

#include <QMimeData>

namespace {

namespace TP = PVLTriggerPasteboard;

} // namespace

// ---- writing

void PVLLevel1VC::writeRowIndexes(const QList<int>& rows, pvl::Pasteboard& pasteboard)
{
    // While the placeholder row is shown, table rows don't stand for triggers, so nothing is
    // written and the pasteboard keeps its content.
    if (m_level1Triggers.isEmpty() || m_showNoTriggerCell)
        return;
    // Sorting a copy puts the triggers on the pasteboard in list order, whatever order the caller
    // gives: rows 5 and 2 of a four-row list become 2, 5, and 5 is then skipped.
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QList<Gesture*> triggers;
    for (int row : sorted)
        if (row >= 0 && row < m_level1Triggers.size())
            triggers << m_level1Triggers[row];
    TP::writeRows(pasteboard, triggers);
}

QMimeData* PVLLevel1VC::dragDataForRows(const QList<int>& rows)
{
    // Unlike writeRowIndexes, the rows are taken in the order given. A null result means that no
    // row stood for a trigger, so there is nothing to drag.
    QList<Gesture*> triggers;
    for (int row : rows)
        if (!m_showNoTriggerCell && row >= 0 && row < m_level1Triggers.size())
            triggers << m_level1Triggers[row];
    return triggers.isEmpty() ? nullptr : TP::mimeDataForRows(triggers);
}

void PVLLevel1VC::copy()
{
    PVLLog("NEWUI", "Copy in level1");
    writeRowIndexes(selectedRows(), pvl::generalPasteboard());
}

void PVLLevel1VC::cut()
{
    PVLLog("NEWUI", "Cut in level1");
    // The triggers have to be written while they are still in the list and selected, so this comes
    // before the deletion.
    writeRowIndexes(selectedRows(), pvl::generalPasteboard());
    deleteSelection();
}

void PVLLevel1VC::paste()
{
    PVLLog("NEWUI", "Paste in level1");
    // Without a text to paste, the method ends before it touches the list.
    const std::optional<QByteArray> text = TP::triggerTextToPaste();
    if (!text)
        return;
    pasteStringData(*text);
    PVLTriggerListSupport::keepListChange(rootWC());
}

// ---- drops

Qt::DropAction PVLLevel1VC::validateDrop(const PVLDropInfo& drop)
{
    if (PVLDropSources::isActionTable(rootWC(), drop.source) || PVLDropSources::isAppListTable(rootWC(), drop.source))
        return Qt::IgnoreAction;
    // The placeholder counts as no rows, so an empty list accepts a drop only above row 0. With
    // three triggers, Above takes rows 0 to 3, where 3 is the end of the list, and On takes 0 to
    // 2.
    const int n = m_showNoTriggerCell ? 0 : int(m_level1Triggers.size());
    if (drop.operation == PVLDropOperation::Above && drop.row >= 0 && drop.row <= n)
        return drop.source == m_table ? Qt::MoveAction : Qt::CopyAction;
    if (drop.operation == PVLDropOperation::On && drop.row >= 0 && drop.row < n &&
        m_level1Triggers[drop.row]->gestureType() == PVLTriggerCellView::kGroupType) {
        // Groups never nest and never hold themselves: only plain triggers of this
        // window's lists go onto a group.
        const Gesture* group = m_level1Triggers[drop.row];
        // Only the archive carries identifiers, so a drag with just text can't be dropped onto a
        // group.
        const QStringList ids = TP::identifiersFromArchive(TP::archiveOf(drop.data));
        if (ids.isEmpty())
            return Qt::IgnoreAction;
        // One unknown identifier, one group or the target itself refuses the whole drag, even if
        // the other items would fit.
        for (const QString& id : ids) {
            const Gesture* g = findGestureWithUUID(id);
            if (!g || g == group || g->gestureType() == PVLTriggerCellView::kGroupType)
                return Qt::IgnoreAction;
        }
        return Qt::MoveAction;
    }
    return Qt::IgnoreAction;
}

// Chooses by the drag's source: rows of this table are reordered or put into a group, rows of the
// open group become root triggers, and anything else is imported from its text. Saving happens at
// once, while selection and the other columns follow in finishDrop.
bool PVLLevel1VC::acceptDrop(const PVLDropInfo& drop)
{
    if (PVLDropSources::isAppListTable(rootWC(), drop.source))
        return false;
    const QByteArray archive = TP::archiveOf(drop.data);
    // Read before anything moves, because the rows' old position relative to the drop row decides
    // the walking order below.
    const QList<int> selection = selectedRows();
    QList<Gesture*> placed;
    if (!archive.isEmpty() && drop.source == m_table) {
        // Each item goes to the same drop row, so in an upward move a later one pushes the earlier
        // ones down. Dragging C and D of A B C D to row 0 places D first, then C, which gives C D
        // A B.
        QStringList ids = TP::identifiersFromArchive(archive);
        // Walked so that the dragged rows keep their order at the drop row.
        if (selection.isEmpty() || selection.first() >= drop.row)
            std::reverse(ids.begin(), ids.end());
        if (drop.operation == PVLDropOperation::Above) {
            for (const QString& id : std::as_const(ids))
                if (Gesture* g = moveGestureWithUUID(id, drop.row))
                    placed << g;
        } else if (drop.row >= 0 && drop.row < m_level1Triggers.size()) {
            Gesture* group = m_level1Triggers[drop.row];
            for (const QString& id : std::as_const(ids)) {
                Gesture* g = findGestureWithUUID(id);
                // The same test as in validateDrop, but here an unsuitable item is skipped and the
                // rest still go into the group.
                if (!g || g == group || g->gestureType() == PVLTriggerCellView::kGroupType)
                    continue;
                // The order is read before the item joins: in a group of two children the first
                // item gets 2 and the next 3.
                g->setOrder(group->children().size());
                group->addChildrenObject(g);
            }
        }
    } else if (!archive.isEmpty() && drop.source && drop.source->property("tag").toInt() == PVLLevel2TableView::kTag) {
        // Items dragged out of the open group become root triggers at the drop row, the
        // same rows with their identifiers and actions.
        const QStringList ids = TP::identifiersFromArchive(archive);
        // The target row grows with each successful move: two items dropped at row 1 land at 1 and
        // 2. An item that can't be moved leaves no gap.
        for (const QString& id : ids)
            if (Gesture* g = moveGestureWithUUID(id, drop.row + int(placed.size())))
                placed << g;
        // The list is refreshed now so that finishDrop finds the new root triggers in it; the
        // table's reload waits for the next turn.
        updateCurrentTriggersWithoutReload();
        after(0, [](PVLLevel1VC& self) { self.reloadTableViewKeepingSelection(); });
    } else if (const QByteArray text = TP::textOf(drop.data); !text.isEmpty()) {
        placed = insertData(text, drop.row);
    }
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->saveAction();
    // The drop is only a reference to the caller's data, so the deferred call gets a copy of the
    // one value it needs.
    const PVLDropOperation operation = drop.operation;
    after(0, [placed, operation](PVLLevel1VC& self) { self.finishDrop(placed, operation); });
    return true;
}

void PVLLevel1VC::finishDrop(const QList<Gesture*>& placed, PVLDropOperation operation)
{
    // Items dropped onto a group have left the root list, so it is reloaded before rows are looked
    // up in it.
    if (operation == PVLDropOperation::On)
        reloadTableViewKeepingSelection();
    // Triggers missing from the current list are skipped. A drop onto a group passes no placed
    // triggers, so the row list is then empty.
    QList<int> rows;
    for (Gesture* g : placed)
        if (const qsizetype row = m_level1Triggers.indexOf(g); row >= 0)
            rows << int(row);
    selectRows(rows);
    PVLRootPreferencesWC* root = rootWC();
    if (auto* groups =
            root ? dynamic_cast<PVLGroupListOpening*>(root->columnController(QStringLiteral("PVLLevel2VC"))) : nullptr)
        groups->firstLevelDataChanged(false, m_selectedFirstLevelTrigger);
    // Without a window or a top menu there is no trigger type to pass, and -1 stands for that.
    PVLTriggerListSupport::refreshTouchBarOrPhones(root && root->topMenu() ? root->topMenu()->selectedTriggerType()
                                                                           : -1);
}

// ---- undo

void PVLLevel1VC::reloadFormSoon()
{
    // The window and its form service are looked up when the callback runs, as either may be
    // missing by then.
    after(0, [](PVLLevel1VC& self) {
        if (PVLRootPreferencesWC* r = self.rootWC())
            if (PVLWindowFormService* forms = r->windowFormService())
                forms->loadConfigurationForCurrentSelectionForceReload(true);
    });
}

void PVLLevel1VC::afterUndoOrRedo()
{
    // The list is reloaded first, so the group list is given the selected trigger as it stands
    // after the reload.
    reloadTableViewKeepingSelection();
    PVLRootPreferencesWC* root = rootWC();
    if (auto* groups =
            root ? dynamic_cast<PVLGroupListOpening*>(root->columnController(QStringLiteral("PVLLevel2VC"))) : nullptr)
        groups->firstLevelDataChanged(false, m_selectedFirstLevelTrigger);
    reloadFormSoon();
}

void PVLLevel1VC::undo()
{
    PVLStoreUndo::undo();
    afterUndoOrRedo();
}

void PVLLevel1VC::redo()
{
    // The lists are refreshed only if something was redone; otherwise just the form is reloaded.
    // Undo makes no such distinction.
    if (PVLStoreUndo::redo()) {
        afterUndoOrRedo();
        return;
    }
    PVLLog("NEWUI", "Can not redo");
    reloadFormSoon();
}
