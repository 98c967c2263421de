/*
 * Maps the store's trigger tree onto Qt's item-model interface. Only the root list and a row
 * lookup for it are stored; child rows are worked out again from the live triggers on request, so
 * a row number holds only until the tree changes. Indexes carry a pointer to a cached node, which
 * leads back to the trigger and is what the text provider gets. Resets and removals announce
 * themselves first, then change the data, finish the announcement and only then drop nodes,
 * because indexes the view still holds may point at them.
 */
#include "preferences/PVLOutlineModel.h"

#include "model/Gesture.h"
#include "platform/store/ObjectContext.h"

#include <QMap>

#include <algorithm>

namespace PVLOutlineKinds {

bool isGroup(const Gesture* g)
{
    return g && g->gestureType() == kGroupType;
}

bool isSeparator(const Gesture* g)
{
    return g && g->gestureType() == kSeparatorType;
}

bool isDrawing(const Gesture* g)
{
    // isTouchpad() yields a number here, the trigger class, not a yes or no.
    return g && g->isTouchpad() == kDrawingClass;
}

bool isAttachedAction(const Gesture* g)
{
    // A root has no parent, so it is neither an attached action nor a trigger in a group.
    const Gesture* parent = g ? g->parent() : nullptr;
    return parent && !isGroup(parent);
}

bool isTriggerInGroup(const Gesture* g)
{
    return g && isGroup(g->parent());
}

bool isSelfOrAncestor(const Gesture* ancestor, const Gesture* g)
{
    // The tree is at most three levels deep; the bound only guards a broken store.
    for (int depth = 0; g && depth < 64; ++depth, g = g->parent())
        if (g == ancestor)
            return true;
    return false;
}

QList<Gesture*> sortedChildren(const Gesture* g)
{
    QList<Gesture*> out;
    if (!g)
        return out;
    for (Gesture* c : g->children())
        if (c && !c->isDeleted())
            out << c;
    // Two children of order 5 with identifiers B and A come out as A, B, whatever sequence
    // children() delivers.
    std::stable_sort(out.begin(), out.end(), [](const Gesture* a, const Gesture* b) {
        if (a->order() != b->order())
            return a->order() < b->order();
        return a->uniqueIdentifier() < b->uniqueIdentifier();
    });
    return out;
}

} // namespace PVLOutlineKinds

namespace {

using namespace PVLOutlineKinds;

// A trigger without an identifier is still one node for as long as it lives.
QString nodeKey(const Gesture* g)
{
    const QString uuid = g->uniqueIdentifier();
    return uuid.isEmpty() ? QStringLiteral("@%1").arg(quintptr(g), 0, 16) : uuid;
}

} // namespace

QString PVLOutlineModel::columnIdentifier(int column)
{
    switch (column) {
    case TriggerNameColumn:
        return QStringLiteral("TriggerNameColumn");
    case ActionColumn:
        return QStringLiteral("ActionColumn");
    case VisibilityColumn:
        return QStringLiteral("VisibilityColumn");
    default:
        return QStringLiteral("OutlineColumn");
    }
}

PVLOutlineModel::PVLOutlineModel(QObject* parent) : QAbstractItemModel(parent) { }

PVLOutlineModel::~PVLOutlineModel() = default;

void PVLOutlineModel::resetRootTriggers(const QList<Gesture*>& roots)
{
    beginResetModel();
    m_rootTriggers.clear();
    m_rootRows.clear();
    for (Gesture* g : roots)
        if (g && !g->isDeleted()) {
            // The size before the append is the row the trigger is about to get.
            m_rootRows.insert(g, int(m_rootTriggers.size()));
            m_rootTriggers << g;
        }
    endResetModel();
    dropNodesOfDeletedTriggers();
}

PVLOutlineHelperItem* PVLOutlineModel::nodeFor(Gesture* g, bool isRoot) const
{
    // The subscript inserts an empty slot for a new key, and the reference lets the node go
    // straight into it. A known key gets its old node back, so the address that indexes carry
    // stays the same even when the hash grows.
    std::shared_ptr<PVLOutlineHelperItem>& node = m_nodes[nodeKey(g)];
    if (!node)
        node = std::make_shared<PVLOutlineHelperItem>();
    // Found by identifier, the node always serves the trigger that has it now.
    node->trigger = g;
    // A root trigger gives true and a root group false; a child gives true under a trigger and
    // false inside a group.
    node->actionItem = isRoot ? !isGroup(g) : !isGroup(g->parent());
    return node.get();
}

const PVLOutlineHelperItem* PVLOutlineModel::cachedNode(const QString& identifier) const
{
    const auto it = m_nodes.constFind(identifier);
    return it == m_nodes.constEnd() ? nullptr : it->get();
}

PVLOutlineHelperItem* PVLOutlineModel::itemForIndex(const QModelIndex& index) const
{
    // The internal pointer is a node only if this model made the index, so an index of another
    // model yields null instead of being cast.
    return index.isValid() && index.model() == this ? static_cast<PVLOutlineHelperItem*>(index.internalPointer())
                                                    : nullptr;
}

Gesture* PVLOutlineModel::triggerForIndex(const QModelIndex& index) const
{
    const PVLOutlineHelperItem* item = itemForIndex(index);
    return item ? item->trigger : nullptr;
}

QList<Gesture*> PVLOutlineModel::childrenOf(const Gesture* parent) const
{
    return parent ? sortedChildren(parent) : m_rootTriggers;
}

bool PVLOutlineModel::containsTrigger(const Gesture* g) const
{
    if (!g || g->isDeleted())
        return false;
    // Climbs to the topmost ancestor and looks that up among the roots, so a trigger under a root
    // that is not shown now is not in the tree.
    const Gesture* top = g;
    for (int depth = 0; top->parent() && depth < 64; ++depth)
        top = top->parent();
    return m_rootRows.contains(top);
}

int PVLOutlineModel::rowOf(const Gesture* g) const
{
    // Roots are looked up in the hash; for a child the siblings are sorted again on each call. A
    // trigger that is not among the live rows gives -1.
    if (!g->parent())
        return m_rootRows.value(g, -1);
    return int(sortedChildren(g->parent()).indexOf(g));
}

QModelIndex PVLOutlineModel::indexForTrigger(const Gesture* g) const
{
    if (!containsTrigger(g))
        return {};
    const int row = rowOf(g);
    if (row < 0)
        return {};
    // The root flag must be worked out as index() does it, because both write into the one node
    // the trigger has.
    return createIndex(row, 0, nodeFor(const_cast<Gesture*>(g), !g->parent()));
}

QModelIndex PVLOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    if (!parent.isValid()) {
        if (row >= m_rootTriggers.size())
            return {};
        return createIndex(row, column, nodeFor(m_rootTriggers[row], true));
    }
    // A parent index of another model has no trigger here, which gives an empty list and so an
    // invalid index.
    const QList<Gesture*> children = sortedChildren(triggerForIndex(parent));
    if (row >= children.size())
        return {};
    return createIndex(row, column, nodeFor(children[row], false));
}

QModelIndex PVLOutlineModel::parent(const QModelIndex& child) const
{
    const Gesture* g = triggerForIndex(child);
    Gesture* parent = g ? g->parent() : nullptr;
    if (!parent)
        return {};
    const int row = rowOf(parent);
    if (row < 0)
        return {};
    // Parents are handed out in column 0, the only column for which rowCount() and hasChildren()
    // report children.
    return createIndex(row, 0, nodeFor(parent, !parent->parent()));
}

int PVLOutlineModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_rootTriggers.size());
    if (parent.column() > 0)
        return 0;
    return int(sortedChildren(triggerForIndex(parent)).size());
}

int PVLOutlineModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

bool PVLOutlineModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !m_rootTriggers.isEmpty();
    if (parent.column() > 0)
        return false;
    const Gesture* g = triggerForIndex(parent);
    if (!g)
        return false;
    // Stops at the first live child and so needs no sorting. The filter must match
    // sortedChildren(), or a row could offer to expand with nothing below it.
    for (const Gesture* c : g->children())
        if (c && !c->isDeleted())
            return true;
    return false;
}

QVariant PVLOutlineModel::data(const QModelIndex& index, int role) const
{
    const PVLOutlineHelperItem* item = itemForIndex(index);
    if (!item || !item->trigger || item->trigger->isDeleted())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_textProvider ? m_textProvider(item, index.column()) : QString();
    return {};
}

QVariant PVLOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return columnIdentifier(section);
    return {};
}

Qt::ItemFlags PVLOutlineModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the root, so this permits drops outside the rows.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

void PVLOutlineModel::refreshTriggers(const QList<Gesture*>& triggers)
{
    for (const Gesture* g : triggers) {
        // A trigger outside the tree gives an invalid index and is passed over.
        const QModelIndex first = indexForTrigger(g);
        if (first.isValid())
            emit dataChanged(first, first.siblingAtColumn(ColumnCount - 1));
    }
}

void PVLOutlineModel::removeTriggers(const QList<Gesture*>& triggers)
{
    // Rows under another doomed row go with it; the rest are grouped by parent.
    QList<Gesture*> doomed;
    for (Gesture* g : triggers) {
        if (!g || g->isDeleted() || !containsTrigger(g) || doomed.contains(g))
            continue;
        // The test starts at the parent, so that g does not count as its own ancestor. With a
        // group and its child both listed, only the group is kept.
        bool underAnother = false;
        for (const Gesture* other : triggers)
            if (other != g && other && isSelfOrAncestor(other, g->parent()))
                underAnother = true;
        if (!underAnother)
            doomed << g;
    }
    QMap<const Gesture*, QList<int>> rowsByParent;
    QHash<const Gesture*, QList<Gesture*>> siblingsByParent;
    for (Gesture* g : std::as_const(doomed)) {
        const Gesture* parent = g->parent();
        // The sibling lists are taken before anything is deleted, so that the row numbers and
        // siblings[i] below refer to the same sequence.
        if (!siblingsByParent.contains(parent))
            siblingsByParent.insert(parent, childrenOf(parent));
        rowsByParent[parent] << int(siblingsByParent[parent].indexOf(g));
    }
    for (auto it = rowsByParent.begin(); it != rowsByParent.end(); ++it) {
        const Gesture* parent = it.key();
        const QList<Gesture*> siblings = siblingsByParent.value(parent);
        QList<int> rows = it.value();
        std::sort(rows.begin(), rows.end());
        // From the last run to the first, so that the rows before a run keep their numbers.
        int last = int(rows.size()) - 1;
        // Rows 1, 2 and 4 form two runs: 4 goes first, then 1 to 2. Had 1 to 2 gone first, row 4
        // would have become row 2.
        while (last >= 0) {
            int first = last;
            while (first > 0 && rows[first - 1] == rows[first] - 1)
                --first;
            const QPersistentModelIndex parentIndex =
                parent ? QPersistentModelIndex(indexForTrigger(parent)) : QPersistentModelIndex();
            // Has to precede the deletions, while the rows can still be looked up by the view.
            beginRemoveRows(parentIndex, rows[first], rows[last]);
            for (int i = rows[first]; i <= rows[last]; ++i) {
                Gesture* g = siblings[i];
                // Only the roots have a stored list to shorten; child rows are read from the
                // triggers again.
                if (!parent) {
                    m_rootTriggers.removeOne(g);
                }
                if (pvl::ObjectContext* context = g->managedObjectContext())
                    context->deleteObject(g);
            }
            if (!parent) {
                // Rebuilt before endRemoveRows(), since views may ask for rows and parents as soon
                // as they are told, and rowOf() answers for roots from this hash.
                m_rootRows.clear();
                for (int r = 0; r < m_rootTriggers.size(); ++r)
                    m_rootRows.insert(m_rootTriggers[r], r);
            }
            endRemoveRows();
            last = first - 1;
        }
    }
    dropNodesOfDeletedTriggers();
}

void PVLOutlineModel::dropNodesOfDeletedTriggers()
{
    // erase() returns the next entry, so the iterator is advanced by hand only when a node stays.
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        const Gesture* g = (*it)->trigger;
        if (!g || g->isDeleted())
            it = m_nodes.erase(it);
        else
            ++it;
    }
}
