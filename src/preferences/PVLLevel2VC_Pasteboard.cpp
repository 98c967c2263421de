// The group list's exchange with the pasteboard and with drags: copy, cut, paste,
// reordering and dropping items into the open group, and undo and redo.

#include "preferences/PVLLevel2VC.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "model/Gesture.h"
#include "platform/pasteboard/Pasteboard.h"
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

QList<Gesture*> PVLLevel2VC::triggersAtRows(const QList<int>& rows) const
{
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QList<Gesture*> triggers;
    for (int row : sorted) {
        // One bad row voids the whole batch: rows 0 and 9 in a list of three give an empty result,
        // not row 0 alone. While the placeholder row is shown no row has a trigger behind it, so
        // each row given fails here.
        if (row < 0 || row >= m_level2Triggers.size() || m_showNoItemCell) {
            PVLLog("NEWUI", "Dragging error 1");
            return {};
        }
        triggers << m_level2Triggers[row];
    }
    return triggers;
}

void PVLLevel2VC::writeRowIndexes(const QList<int>& rows, pvl::Pasteboard& pasteboard)
{
    // An empty group returns before the pasteboard is touched, so its former content stays. An
    // empty selection in a filled list gets past this test and clears the pasteboard below.
    if (m_level2Triggers.isEmpty() || m_showNoItemCell)
        return;
    const QList<Gesture*> triggers = triggersAtRows(rows);
    if (triggers.isEmpty()) {
        pasteboard.clearContents();
        return;
    }
    TP::writeRows(pasteboard, triggers);
}

QMimeData* PVLLevel2VC::dragDataForRows(const QList<int>& rows)
{
    const QList<Gesture*> triggers = triggersAtRows(rows);
    return triggers.isEmpty() ? nullptr : TP::mimeDataForRows(triggers);
}

void PVLLevel2VC::copy()
{
    PVLLog("NEWUI", "Copy in level2");
    writeRowIndexes(selectedRows(), pvl::generalPasteboard());
}

void PVLLevel2VC::cut()
{
    PVLLog("NEWUI", "Cut in level2");
    // The write has to come first, because it reads the triggers from the list that
    // deleteSelection then takes them out of.
    writeRowIndexes(selectedRows(), pvl::generalPasteboard());
    deleteSelection();
}

void PVLLevel2VC::paste()
{
    PVLLog("NEWUI", "Paste in level2");
    const std::optional<QByteArray> text = TP::triggerTextToPaste();
    if (!text)
        return;
    pasteStringData(*text);
    PVLTriggerListSupport::keepListChange(rootWC());
}

// ---- drops

Qt::DropAction PVLLevel2VC::validateDrop(const PVLDropInfo& drop)
{
    if (PVLDropSources::isActionTable(rootWC(), drop.source) || PVLDropSources::isAppListTable(rootWC(), drop.source) ||
        drop.operation != PVLDropOperation::Above || !m_currentParent)
        return Qt::IgnoreAction;
    // The placeholder is a visible row but no item, so it counts as zero and only row 0 is
    // accepted then. With three items the rows 0 to 3 pass, 3 being the place below the last one.
    const int n = m_showNoItemCell ? 0 : int(m_level2Triggers.size());
    if (drop.row < 0 || drop.row > n)
        return Qt::IgnoreAction;
    // Only rows that come from this very table are moved; for any other source the action is a
    // copy.
    return drop.source == m_table ? Qt::MoveAction : Qt::CopyAction;
}

bool PVLLevel2VC::acceptDrop(const PVLDropInfo& drop)
{
    if (PVLDropSources::isAppListTable(rootWC(), drop.source))
        return false;
    m_lastDropTime = pvl::clock().absoluteTime();
    const int row = m_showNoItemCell ? 0 : drop.row;
    QList<Gesture*> placed;
    const QByteArray archive = TP::archiveOf(drop.data);
    if (!archive.isEmpty() && drop.source == m_table) {
        QStringList ids = TP::identifiersFromArchive(archive);
        const QList<int> selection = selectedRows();
        // All ids go to the same target row, so the order of the calls decides the order of the
        // result. For rows dragged upwards the ids are reversed: rows 4 and 5 dropped at row 1 are
        // moved as 5, then 4, and the later call puts 4 above 5.
        if (selection.isEmpty() || selection.first() >= row)
            std::reverse(ids.begin(), ids.end());
        for (const QString& id : std::as_const(ids))
            if (Gesture* g = moveGestureWithUUID(id, row))
                placed << g;
    } else if (const QByteArray text = TP::textOf(drop.data); !text.isEmpty()) {
        placed = insertData(text, row);
    }
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->saveAction();
    // The rows are looked up when this runs, not at the drop, since the list may have been
    // refetched by then. The captured pointers are only compared with the list, and a trigger that
    // is no longer in it is skipped.
    after(0, [placed](PVLLevel2VC& self) {
        QList<int> rows;
        for (Gesture* g : placed)
            if (const qsizetype r = self.m_level2Triggers.indexOf(g); r >= 0)
                rows << int(r);
        self.selectRows(rows);
        if (PVLLevel1VC* l = self.level1())
            l->updateSelectedCellWithoutNotification();
    });
    return true;
}

void PVLLevel2VC::draggingSessionEnded(Qt::DropAction)
{
    m_lastDropTime = pvl::clock().absoluteTime();
    // A list closed while its drag went on (the back button) goes once the drag is over.
    if (m_removeAfterDrag)
        deleteLater();
}

// ---- undo

void PVLLevel2VC::afterUndoOrRedo(bool tellActions)
{
    reloadTableViewKeepingSelection();
    if (PVLLevel1VC* l = level1())
        l->simpleReload();
    if (tellActions)
        tellActionList();
    // The form is loaded in a deferred step, so that it is built for the selection as it stands
    // after both lists have reloaded.
    after(0, [](PVLLevel2VC& self) {
        if (PVLRootPreferencesWC* r = self.rootWC())
            if (PVLWindowFormService* forms = r->windowFormService())
                forms->loadConfigurationForCurrentSelection();
    });
}

void PVLLevel2VC::undo()
{
    PVLStoreUndo::undo();
    afterUndoOrRedo(true);
}

void PVLLevel2VC::redo()
{
    PVLStoreUndo::redo();
    afterUndoOrRedo(false);
}
