/*
 * Keeps a tree of nodes, each holding one represented object and owning its children, and serves
 * it to Qt item views. Model indexes carry a raw Node pointer, so a node must keep its address
 * while an index to it is in use; a move therefore hands over the same node instead of building a
 * new one. Content arrives through a fetch, which ends in setContent, or through insertions.
 * Insertions, removals and moves are built from attach and detach, which announce the rows to the
 * views, and then renumber the whole tree. The reader behind fetches is shared by all controllers.
 */
#include "app/ui/OTTreeController.h"

#include "app/PivolanAppDelegate.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"

#include <algorithm>
#include <vector>

// Children are owned here, while parent is a plain back pointer. The root node holds no object and
// is never shown.
struct OTTreeController::Node
{
    QVariant object;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    // Searches the parent's children instead of storing a row, which would go stale when a sibling
    // is inserted or removed. The cost grows with the number of siblings.
    int row() const
    {
        if (!parent)
            return 0;
        for (size_t i = 0; i < parent->children.size(); ++i) {
            if (parent->children[i].get() == this)
                return int(i);
        }
        return 0;
    }
};

namespace {

// Reads from the application delegate's main context.
std::optional<QVariantList> fetchFromMainContext(const OTTreeController::FetchRequest& request, QString* error)
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    pvl::ObjectContext* context = delegate ? delegate->managedObjectContext() : nullptr;
    if (!context) {
        if (error)
            *error = QStringLiteral("no store is open");
        return std::nullopt;
    }
    QString fetchError;
    const QList<pvl::ManagedObject*> objects = context->executeFetchRequest(
        pvl::FetchRequest(request.entityName, request.predicate.value_or(pvl::Predicate())), &fetchError);
    // An empty list is a valid result, so failure is recognised by the error text alone.
    if (!fetchError.isEmpty()) {
        if (error)
            *error = fetchError;
        return std::nullopt;
    }
    // The cast fixes the type stored in the variant: the default order setter accepts exactly
    // `const pvl::KeyValueObject*` and would pass over a variant holding another pointer type.
    QVariantList out;
    for (const pvl::ManagedObject* o : objects)
        out.append(QVariant::fromValue(static_cast<const pvl::KeyValueObject*>(o)));
    return out;
}

OTTreeController::Fetcher& mainContextFetcher()
{
    // One reader for the whole program, created at the first call; replacing it changes the
    // fetches of every controller.
    static OTTreeController::Fetcher fetcher = fetchFromMainContext;
    return fetcher;
}

// Children nested deeper than this are not read.
constexpr int kMaxDepth = 64;

} // namespace

OTTreeController::OTTreeController(QObject* parent) : QAbstractItemModel(parent), m_root(std::make_unique<Node>())
{
    // Store objects take their position in their `order` attribute.
    m_setOrder = [](const QVariant& object, qint64 order) {
        // Variants of another type, such as strings, are skipped, and so are key-value objects
        // that are not store objects, for which the cast below gives null.
        if (object.metaType() != QMetaType::fromType<const pvl::KeyValueObject*>())
            return;
        const auto* managed = dynamic_cast<const pvl::ManagedObject*>(object.value<const pvl::KeyValueObject*>());
        if (managed)
            const_cast<pvl::ManagedObject*>(managed)->setValueForKey(QStringLiteral("order"), order);
    };
}

// Defined here because destroying m_root needs the complete Node type, which the header only
// declares.
OTTreeController::~OTTreeController()
{
    m_currentFetchPredicate.reset();
}

// An empty function is swapped for the default reader, so fetchWithRequest can call the stored one
// without testing it.
void OTTreeController::setMainContextFetcher(Fetcher fetcher)
{
    mainContextFetcher() = fetcher ? std::move(fetcher) : Fetcher(fetchFromMainContext);
}

// Builds the node and, by recursion, its subtree, without touching the model; the result becomes
// visible only through attach or setContent. The ancestors chain exists for the cycle test: with A
// holding B and B holding A, the inner A is dropped and B ends up without children.
std::unique_ptr<OTTreeController::Node> OTTreeController::makeNode(const QVariant& object, int depth,
                                                                   const Node* ancestors)
{
    auto node = std::make_unique<Node>();
    node->object = object;
    node->parent = const_cast<Node*>(ancestors); // for the cycle test only; set again on attach
    // A top-level object has depth 0, so a node at depth 64 is still created but its children are
    // not asked for.
    if (m_children && depth < kMaxDepth) {
        for (const QVariant& child : m_children(object)) {
            // A child that is one of its own ancestors (a cycle in the relationship) is left out.
            bool cycle = child == object;
            for (const Node* a = ancestors; a && !cycle; a = a->parent)
                cycle = a->object == child;
            if (cycle)
                continue;
            auto c = makeNode(child, depth + 1, node.get());
            c->parent = node.get();
            node->children.push_back(std::move(c));
        }
    }
    return node;
}

// Every index and node pointer taken earlier is invalid afterwards, which the model reset tells
// the views. Positions are not written to the objects here.
void OTTreeController::setContent(const QVariantList& roots)
{
    beginResetModel();
    m_root = std::make_unique<Node>();
    for (const QVariant& object : roots) {
        auto node = makeNode(object, 0, nullptr);
        node->parent = m_root.get();
        m_root->children.push_back(std::move(node));
    }
    endResetModel();
}

// Walks down from the root one row at a time: [2, 0] is the first child of the third top-level
// node. An empty path gives null, not the root.
OTTreeController::Node* OTTreeController::nodeAt(const IndexPath& path) const
{
    if (path.isEmpty())
        return nullptr;
    Node* node = m_root.get();
    for (int i : path) {
        if (i < 0 || size_t(i) >= node->children.size())
            return nullptr;
        node = node->children[size_t(i)].get();
    }
    return node;
}

// Looks only at the part before the last row, so the last row may lie past the end, as it does
// when appending. A path of one row has the root as its parent.
OTTreeController::Node* OTTreeController::parentNodeFor(const IndexPath& path) const
{
    if (path.isEmpty())
        return nullptr;
    if (path.size() == 1)
        return m_root.get();
    return nodeAt(path.mid(0, path.size() - 1));
}

QVariant OTTreeController::objectAtArrangedObjectIndexPath(const IndexPath& path) const
{
    const Node* node = nodeAt(path);
    return node ? node->object : QVariant();
}

// Climbs from the node to the root and puts each row in front. An invalid index gives an empty
// path.
OTTreeController::IndexPath OTTreeController::indexPathForIndex(const QModelIndex& index) const
{
    IndexPath path;
    for (const Node* n = static_cast<const Node*>(index.internalPointer()); index.isValid() && n && n != m_root.get();
         n = n->parent)
        path.prepend(n->row());
    return path;
}

QModelIndex OTTreeController::indexForIndexPath(const IndexPath& path) const
{
    return indexOfNode(nodeAt(path));
}

// The root maps to the invalid index, which is how Qt names the parent of top-level rows.
QModelIndex OTTreeController::indexOfNode(const Node* node) const
{
    if (!node || node == m_root.get())
        return {};
    return createIndex(node->row(), 0, const_cast<Node*>(node));
}

// Takes the node out with its subtree and passes ownership to the caller; null when the path leads
// nowhere. The removal must be announced before the children change, and the parent's index is
// taken while the tree is still intact.
std::unique_ptr<OTTreeController::Node> OTTreeController::detach(const IndexPath& path)
{
    Node* node = nodeAt(path);
    if (!node)
        return nullptr;
    Node* parent = node->parent;
    const int row = path.last();
    beginRemoveRows(indexOfNode(parent), row, row);
    std::unique_ptr<Node> owned = std::move(parent->children[size_t(row)]);
    parent->children.erase(parent->children.begin() + row);
    owned->parent = nullptr;
    endRemoveRows();
    return owned;
}

bool OTTreeController::attach(std::unique_ptr<Node> node, const IndexPath& path)
{
    Node* parent = parentNodeFor(path);
    if (!parent || !node)
        return false;
    const int row = path.last();
    // A row equal to the number of children appends. This test stands before beginInsertRows
    // because a started insertion has to be finished.
    if (row < 0 || size_t(row) > parent->children.size())
        return false;
    beginInsertRows(indexOfNode(parent), row, row);
    node->parent = parent;
    parent->children.insert(parent->children.begin() + row, std::move(node));
    endInsertRows();
    return true;
}

void OTTreeController::insertObject(const QVariant& object, const IndexPath& path)
{
    insertObjects({object}, {path});
}

// Pairs objects and paths by position and ignores the surplus of the longer list. Each path counts
// the objects inserted before it in the same call.
void OTTreeController::insertObjects(const QVariantList& objects, const QList<IndexPath>& paths)
{
    for (qsizetype i = 0; i < objects.size() && i < paths.size(); ++i)
        attach(makeNode(objects.at(i), 0, nullptr), paths.at(i));
    updateSortOrderOfModelObjects();
}

void OTTreeController::removeObjectAtArrangedObjectIndexPath(const IndexPath& path)
{
    removeObjectsAtArrangedObjectIndexPaths({path});
}

void OTTreeController::removeObjectsAtArrangedObjectIndexPaths(const QList<IndexPath>& paths)
{
    // Later paths first, so that removing one does not shift the others.
    QList<IndexPath> sorted = paths;
    std::sort(sorted.begin(), sorted.end(), [](const IndexPath& a, const IndexPath& b) { return b < a; });
    for (const IndexPath& path : sorted)
        detach(path);
    updateSortOrderOfModelObjects();
}

void OTTreeController::moveNode(const IndexPath& node, const IndexPath& toIndexPath)
{
    moveNodes({node}, toIndexPath);
}

void OTTreeController::moveNodes(const QList<IndexPath>& nodes, const IndexPath& toIndexPath)
{
    // A node cannot move into itself or its own descendants.
    for (const IndexPath& path : nodes) {
        // All paths are tested before the first one is detached, so a single bad path drops the
        // whole move and leaves the tree as it was. Moving [1] to [1, 0], or to [1] itself, ends
        // here.
        if (!nodeAt(path) || toIndexPath.mid(0, path.size()) == path)
            return;
    }
    QList<IndexPath> sorted = nodes;
    // Paths compare row by row, and a longer path follows its own beginning, so the order is [2],
    // [1, 0], [1]: a descendant is taken out before its ancestor.
    std::sort(sorted.begin(), sorted.end(), [](const IndexPath& a, const IndexPath& b) { return b < a; });
    std::vector<std::pair<IndexPath, std::unique_ptr<Node>>> detached;
    for (const IndexPath& path : sorted)
        detached.emplace_back(path, detach(path));
    // The target counts rows after all moved nodes have been taken out. Moving [0] and [2] of A,
    // B, C, D to [1] leaves B, D, then puts A at 1 and C at 2, giving B, A, C, D.
    IndexPath target = toIndexPath;
    for (const IndexPath& original : nodes) {
        auto it = std::find_if(detached.begin(), detached.end(), [&](const auto& d) { return d.first == original; });
        if (it == detached.end() || !it->second)
            continue;
        std::unique_ptr<Node> node = std::move(it->second);
        // A target beyond the end of its parent appends; a missing parent keeps the node
        // where it was.
        Node* parent = parentNodeFor(target);
        if (parent && size_t(target.last()) > parent->children.size())
            target.last() = int(parent->children.size());
        if (!parent || !attach(std::move(node), target)) {
            // The old row is capped because other moved nodes may still be out: with rows 1 and 3
            // of four siblings detached, old row 3 becomes 2.
            Node* home = parentNodeFor(original);
            IndexPath back = original;
            if (home && size_t(back.last()) > home->children.size())
                back.last() = int(home->children.size());
            attach(std::move(node), back);
            continue;
        }
        ++target.last();
    }
    updateSortOrderOfModelObjects();
}

// Visits the whole tree, not just the changed parent, so each arrangement change calls the setter
// once per node.
void OTTreeController::updateSortOrderOfModelObjects()
{
    if (!m_setOrder)
        return;
    std::function<void(const Node*)> visit = [&](const Node* parent) {
        for (size_t i = 0; i < parent->children.size(); ++i) {
            m_setOrder(parent->children[i]->object, qint64(i));
            visit(parent->children[i].get());
        }
    };
    visit(m_root.get());
}

bool OTTreeController::fetch(QString* error)
{
    return fetchWithRequest({m_entityName, m_fetchPredicate}, false, error);
}

bool OTTreeController::fetchWithRequest(const FetchRequest& request, bool merge, QString* error)
{
    Q_UNUSED(merge); // merging is always off
    // The request's predicate only decides whether a fetch takes place; the one passed to the
    // reader is m_currentFetchPredicate. The error text is not set on this path.
    if (!request.predicate)
        return false;
    const Fetcher& fetcher = mainContextFetcher();
    FetchRequest own = request;
    own.predicate = m_currentFetchPredicate;
    const std::optional<QVariantList> objects = fetcher(own, error);
    // A failed read leaves the present content in place.
    if (!objects)
        return false;
    setContent(*objects);
    return true;
}

QModelIndex OTTreeController::index(int row, int column, const QModelIndex& parent) const
{
    const Node* p = parent.isValid() ? static_cast<const Node*>(parent.internalPointer()) : m_root.get();
    if (column != 0 || row < 0 || size_t(row) >= p->children.size())
        return {};
    return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex OTTreeController::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexOfNode(static_cast<const Node*>(child.internalPointer())->parent);
}

int OTTreeController::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children. The invalid index has column -1 and goes on to the root.
    if (parent.column() > 0)
        return 0;
    const Node* p = parent.isValid() ? static_cast<const Node*>(parent.internalPointer()) : m_root.get();
    return int(p->children.size());
}

int OTTreeController::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant OTTreeController::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Node* node = static_cast<const Node*>(index.internalPointer());
    if (role == RepresentedObjectRole)
        return node->object;
    if (role == Qt::DisplayRole)
        return m_label ? m_label(node->object) : node->object.toString();
    return {};
}
