#pragma once

#include "platform/predicate/Predicate.h"

#include <QAbstractItemModel>
#include <QList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

// The tree behind the outline lists whose rows carry their attached actions as children.
// Every change of the arrangement writes each object's position among its siblings into
// the object's `order` attribute, so the order the user arranges is stored; and the
// controller fills itself only by explicit fetches from the program's main store
// context, with the predicate its owner sets.
//
// Represented objects are QVariants (store objects as `const pvl::KeyValueObject*`).
// An index path is the list of rows from the top level down.
class OTTreeController : public QAbstractItemModel
{
    Q_OBJECT
public:
    using IndexPath = QList<int>;
    static constexpr int RepresentedObjectRole = Qt::UserRole + 1;

    struct FetchRequest
    {
        QString entityName;
        std::optional<pvl::Predicate> predicate; // nothing: no predicate
    };
    // Reads the objects of a request from the main store context; nothing (and an error)
    // on failure.
    using Fetcher = std::function<std::optional<QVariantList>(const FetchRequest&, QString* error)>;
    // Writes an object's `order` attribute (by default: the attribute of a store object).
    using OrderSetter = std::function<void(const QVariant& object, qint64 order)>;
    // The child objects of an object (the children relationship), in order.
    using ChildrenGetter = std::function<QVariantList(const QVariant& object)>;
    using LabelGetter = std::function<QString(const QVariant& object)>;

    explicit OTTreeController(QObject* parent = nullptr);
    ~OTTreeController() override;

    // Fetches read the application delegate's main context; a reader set here takes its
    // place (null puts the main context back).
    static void setMainContextFetcher(Fetcher fetcher);

    void setOrderSetter(OrderSetter setter) { m_setOrder = std::move(setter); }
    void setChildrenGetter(ChildrenGetter getter) { m_children = std::move(getter); }
    void setLabelGetter(LabelGetter getter) { m_label = std::move(getter); }

    // What fetches read: the entity, the base class's fetch predicate (a fetch needs one)
    // and the predicate every fetch really uses.
    QString entityName() const { return m_entityName; }
    void setEntityName(const QString& name) { m_entityName = name; }
    std::optional<pvl::Predicate> fetchPredicate() const { return m_fetchPredicate; }
    void setFetchPredicate(const std::optional<pvl::Predicate>& p) { m_fetchPredicate = p; }
    std::optional<pvl::Predicate> currentFetchPredicate() const { return m_currentFetchPredicate; }
    void setCurrentFetchPredicate(const std::optional<pvl::Predicate>& p) { m_currentFetchPredicate = p; }

    // Replaces the content with these top-level objects and their children.
    void setContent(const QVariantList& roots);
    QVariant objectAtArrangedObjectIndexPath(const IndexPath& path) const;
    IndexPath indexPathForIndex(const QModelIndex& index) const;
    QModelIndex indexForIndexPath(const IndexPath& path) const;

    // Arrangement changes; each renumbers afterwards. Insertions and moves take the
    // index path the (first) object has afterwards; several moved nodes end up one after
    // the other in the order given. Paths that lead nowhere change nothing.
    void insertObject(const QVariant& object, const IndexPath& atArrangedObjectIndexPath);
    void insertObjects(const QVariantList& objects, const QList<IndexPath>& atArrangedObjectIndexPaths);
    void removeObjectAtArrangedObjectIndexPath(const IndexPath& path);
    void removeObjectsAtArrangedObjectIndexPaths(const QList<IndexPath>& paths);
    void moveNode(const IndexPath& node, const IndexPath& toIndexPath);
    void moveNodes(const QList<IndexPath>& nodes, const IndexPath& toIndexPath);

    // Sets every object's `order` to its position among its siblings, counted from 0.
    void updateSortOrderOfModelObjects();

    // Nothing: the controller is filled only by explicit fetches.
    void prepareContent() { }
    // Fetches with the entity and fetch predicate.
    bool fetch(QString* error = nullptr);
    // No predicate in the request: fetches nothing and fails. Otherwise reads the
    // objects of currentFetchPredicate (none: every object of the entity) from the main
    // context and replaces the content with them (merging is never done).
    bool fetchWithRequest(const FetchRequest& request, bool merge, QString* error = nullptr);

    // ---- QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Node;
    Node* nodeAt(const IndexPath& path) const;
    Node* parentNodeFor(const IndexPath& path) const;
    QModelIndex indexOfNode(const Node* node) const;
    std::unique_ptr<Node> detach(const IndexPath& path);
    bool attach(std::unique_ptr<Node> node, const IndexPath& path);
    std::unique_ptr<Node> makeNode(const QVariant& object, int depth, const Node* ancestors);

    std::unique_ptr<Node> m_root;
    QString m_entityName;
    std::optional<pvl::Predicate> m_fetchPredicate;
    std::optional<pvl::Predicate> m_currentFetchPredicate;
    OrderSetter m_setOrder;
    ChildrenGetter m_children;
    LabelGetter m_label;
};
