/*
 * Holds the rows of a trigger table in m_rows and leads the view from one list of triggers to the
 * next. Both syncTo and resetTo get the wanted rows from rowsFor; syncTo then works out runs to
 * remove and insert, and falls back to resetTo when the rows that stay have changed places. The
 * view reads through data and cellAt, which fill m_cells on demand. Rows are compared by kind and
 * trigger pointer, so a change inside a trigger shows only once refreshRows or refreshAll has
 * dropped its cell.
 */
#include "preferences/PVLTriggerListModel.h"

#include "model/Gesture.h"

#include <QSet>

PVLTriggerListModel::PVLTriggerListModel(std::function<PVLTriggerCellContent(const Gesture*)> makeCell, QObject* parent)
    : QAbstractTableModel(parent), m_makeCell(std::move(makeCell))
{ }

int PVLTriggerListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PVLTriggerListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

PVLTriggerListModel::RowKind PVLTriggerListModel::kindAt(int row) const
{
    // A row out of range reads as Add, so flags leaves it unselectable.
    return row >= 0 && row < m_rows.size() ? m_rows[row].kind : RowKind::Add;
}

Gesture* PVLTriggerListModel::triggerAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].trigger : nullptr;
}

int PVLTriggerListModel::addRow() const
{
    for (int i = int(m_rows.size()) - 1; i >= 0; --i)
        if (m_rows[i].kind == RowKind::Add)
            return i;
    return -1;
}

const PVLTriggerCellContent* PVLTriggerListModel::cellAt(int row) const
{
    const Gesture* trigger = triggerAt(row);
    // A trigger deleted from the store (kept there, flagged) is drawn as nothing.
    if (!trigger || trigger->isDeleted())
        return nullptr;
    // slot refers into the hash, so makeCell must not lead back to cellAt for another row or to a
    // refresh before it returns: either could move or remove the entry.
    auto& slot = m_cells[trigger];
    if (!slot)
        slot = std::make_shared<PVLTriggerCellContent>(m_makeCell(trigger));
    // The cache owns the cell; the pointer holds only until the row is refreshed, removed or
    // reset.
    return slot.get();
}

QVariant PVLTriggerListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) {
        const PVLTriggerCellContent* cell = cellAt(index.row());
        if (!cell)
            return {};
        const QString title =
            cell->kind == PVLTriggerCellContent::Kind::Separator ? cell->detail.plainText() : cell->title.plainText();
        // With title "Tap" and detail "Open", display and accessibility get "Tap — Open" and the
        // tooltip gets "Tap".
        if (role == Qt::ToolTipRole || !cell->hasDetail() || cell->kind == PVLTriggerCellContent::Kind::Separator)
            return title;
        return title + QStringLiteral(" — ") + cell->detail.plainText();
    }
    if (role == Qt::SizeHintRole)
        return QSize(-1, PVLTriggerCellView::kRowHeight);
    return {};
}

Qt::ItemFlags PVLTriggerListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The add row and the placeholder can never be selected.
    if (kindAt(index.row()) != RowKind::Trigger)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QList<PVLTriggerListModel::Row> PVLTriggerListModel::rowsFor(const QList<Gesture*>& triggers, bool placeholder)
{
    QList<Row> rows;
    if (placeholder) {
        rows << Row{RowKind::Placeholder, nullptr};
        return rows;
    }
    rows.reserve(triggers.size() + 1);
    for (Gesture* g : triggers)
        rows << Row{RowKind::Trigger, g};
    rows << Row{RowKind::Add, nullptr};
    return rows;
}

void PVLTriggerListModel::resetTo(const QList<Gesture*>& triggers, bool placeholder)
{
    beginResetModel();
    m_rows = rowsFor(triggers, placeholder);
    m_cells.clear();
    endResetModel();
}

void PVLTriggerListModel::syncTo(const QList<Gesture*>& triggers, bool placeholder)
{
    const QList<Row> target = rowsFor(triggers, placeholder);
    if (target == m_rows)
        return;
    // The kind belongs in the key because the add row and the placeholder both have a null
    // trigger.
    const auto key = [](const Row& r) { return std::pair<int, const void*>(int(r.kind), r.trigger); };
    QSet<std::pair<int, const void*>> wanted;
    for (const Row& r : target)
        wanted.insert(key(r));
    // Removals, from the bottom up, one notification per run of rows.
    for (int i = int(m_rows.size()) - 1; i >= 0;) {
        if (wanted.contains(key(m_rows[i]))) {
            --i;
            continue;
        }
        // From A B C Add to A Add: Add is kept, the run that starts at C grows up to B, and rows 1
        // to 2 go in one notification.
        int first = i;
        while (first > 0 && !wanted.contains(key(m_rows[first - 1])))
            --first;
        beginRemoveRows({}, first, i);
        for (int k = i; k >= first; --k) {
            // The trigger serves only as a hash key here and is not dereferenced. The cell has to
            // go first, while m_rows[k] still names it.
            m_cells.remove(m_rows[k].trigger);
            m_rows.removeAt(k);
        }
        endRemoveRows();
        i = first - 1;
    }
    // What is left must keep its order; a reordering reloads the whole list.
    QSet<std::pair<int, const void*>> kept;
    for (const Row& r : m_rows)
        kept.insert(key(r));
    QList<Row> keptInTarget;
    for (const Row& r : target)
        if (kept.contains(key(r)))
            keptInTarget << r;
    // From A B Add to B A Add nothing is removed, but the kept rows now read B A Add, so the list
    // is reset. A kept trigger that the target holds twice ends here too.
    if (keptInTarget != m_rows) {
        resetTo(triggers, placeholder);
        return;
    }
    // Insertions, from the top down, one notification per run of rows.
    for (int i = 0; i < target.size();) {
        if (i < m_rows.size() && m_rows[i] == target[i]) {
            ++i;
            continue;
        }
        // As the kept rows agree in order, a mismatch means that target[i] is new. From A Add to A
        // B C Add: i is 1, last becomes 2, rows 1 to 2 are inserted, and Add matches at 3.
        int last = i;
        while (last + 1 < target.size() && !kept.contains(key(target[last + 1])))
            ++last;
        beginInsertRows({}, i, last);
        for (int k = i; k <= last; ++k)
            m_rows.insert(k, target[k]);
        endInsertRows();
        i = last + 1;
    }
}

void PVLTriggerListModel::refreshRows(const QList<int>& rows)
{
    for (int row : rows) {
        if (row < 0 || row >= m_rows.size())
            continue;
        // For the add row or the placeholder this removes nothing, since cellAt caches no cell for
        // a null trigger.
        m_cells.remove(m_rows[row].trigger);
        emit dataChanged(index(row, 0), index(row, 0));
    }
}

void PVLTriggerListModel::refreshAll()
{
    m_cells.clear();
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, 0));
}
