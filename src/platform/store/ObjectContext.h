#pragma once

#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace pvl {

class ObjectModel;
class PersistentStore;
class UndoManager;

// The objects a save wrote, in insertion order.
struct SaveChanges
{
    QList<ManagedObject*> inserted;
    QList<ManagedObject*> updated;
    QList<ManagedObject*> deleted;
};

// The object graph in memory: loads every object of its store when made, tracks
// inserted, changed and deleted objects, and writes exactly those in one transaction on
// save. Fetches run on the graph, so they see unsaved changes. Deleted objects stay in
// memory (flagged deleted) for as long as the context lives, so pointers held by undo
// actions or callers never dangle. A context belongs to one thread (the main thread for
// the configuration store).
class ObjectContext
{
public:
    // store may be null: a context of its own that keeps objects in memory only. When
    // the store cannot be read, error says why; the context then holds no objects and
    // refuses to save.
    ObjectContext(const ObjectModel& model, PersistentStore* store, QString* error = nullptr);
    ~ObjectContext();
    ObjectContext(const ObjectContext&) = delete;
    ObjectContext& operator=(const ObjectContext&) = delete;

    const ObjectModel& model() const { return m_model; }
    PersistentStore* persistentStore() const { return m_store; }

    // A new object of the entity (nullptr for an unknown entity name); its
    // awakeFromInsert has run.
    ManagedObject* insertNewObject(const QString& entityName);
    template <class T> T* insert() { return static_cast<T*>(insertNewObject(T::entityName())); }
    // Deletes object (prepareForDeletion, then the delete rules of its relationships).
    void deleteObject(ManagedObject* object);

    QList<ManagedObject*> executeFetchRequest(const FetchRequest& request, QString* error = nullptr) const;
    template <class T> QList<T*> fetch(const FetchRequest& request, QString* error = nullptr) const
    {
        return objectsAs<T>(executeFetchRequest(request, error));
    }

    // The live object with this id or URI, or nullptr (unknown, another store's, deleted).
    ManagedObject* objectWithID(ObjectID id) const;
    ManagedObject* objectWithURI(const QUrl& uri) const;
    ManagedObject* objectWithURI(const QString& uri) const { return objectWithURI(QUrl(uri)); }
    QUrl uriForObject(const ManagedObject* object) const;

    // A number that changes whenever an object of the entity (of this context's model)
    // or of one of its sub-entities is inserted, changed or deleted, or a rollback puts
    // it back. No number is ever given twice, by this context or another: whoever keeps
    // what it derived from those objects compares the number to know whether that still
    // holds.
    quint64 changeStamp(const EntityDescription& entity) const;

    bool hasChanges() const;
    QList<ManagedObject*> insertedObjects() const;
    QList<ManagedObject*> updatedObjects() const;
    QList<ManagedObject*> deletedObjects() const;

    // Writes the changes (and pending store metadata) in one transaction. On failure
    // nothing is written, the changes stay pending and error says why.
    bool save(QString* error = nullptr);
    // Drops every unsaved change: inserted objects leave the graph, deleted ones come
    // back, changed ones get their saved values. Clears the undo manager.
    void rollback();

    // The context's undo manager (none by default). The context registers every change
    // with it.
    UndoManager* undoManager() const { return m_undoManager.get(); }
    void setUndoManager(std::unique_ptr<UndoManager> manager);

    using SaveObserver = std::function<void(const SaveChanges&)>;
    // Called after each successful save that wrote objects, in registration order.
    int addSaveObserver(SaveObserver observer);
    void removeSaveObserver(int id);

private:
    friend class ManagedObject;
    struct EntityState;
    struct Index;
    struct MemberIndex;
    struct MemberFilter;

    bool loadFromStore(QString* error);
    ManagedObject* adopt(std::unique_ptr<ManagedObject> object);
    std::vector<std::unique_ptr<ManagedObject>>::const_iterator findObject(ObjectID id) const;
    EntityState& stateOf(const EntityDescription& entity) const;

    // Graph operations with inverse maintenance (called by ManagedObject).
    bool setAttribute(ManagedObject* o, int index, const QVariant& value);
    void setToOne(ManagedObject* o, int rel, ManagedObject* target);
    void addToMany(ManagedObject* o, int rel, ManagedObject* target, int index);
    void removeFromToMany(ManagedObject* o, int rel, ManagedObject* target);
    bool acceptsTarget(const ManagedObject* o, int rel, const ManagedObject* target) const;
    void unlink(ManagedObject* o, int rel, ManagedObject* target);

    // The primitive steps: each records its own reverse with the undo manager and marks
    // the objects it touches as changed. Undo and redo run only these.
    void primitiveSetAttribute(ManagedObject* o, int index, const QVariant& value);
    void primitiveSetToOne(ManagedObject* o, int rel, ManagedObject* target);
    void primitiveInsert(ManagedObject* o, int rel, ManagedObject* target, int index);
    void primitiveRemove(ManagedObject* o, int rel, ManagedObject* target);
    void primitiveSetLive(ManagedObject* o, bool live);

    void noteChange(ManagedObject* o);
    void registerUndo(std::function<void()> action);
    // False while undo registration is off, so edits skip building their undo steps.
    bool recordsUndo() const;
    void addToGraph(ManagedObject* o);
    void removeFromGraph(ManagedObject* o);
    void indexInsert(ManagedObject* o, int attribute);
    void indexRemove(ManagedObject* o, int attribute);
    // Keeps the member indexes on relationship rel in line after member joined or left o.
    void memberIndexUpdate(ManagedObject* o, int rel, const ManagedObject* member, bool added);
    // The candidates of a fetch that selects on a member-indexed attribute (indexedKey)
    // and on members of its relationship (one of filters): the member index's buckets
    // for each value and target, in id order. False when no member index applies.
    bool narrowByMembers(const EntityDescription& entity, const FetchRequest& request, const QString& indexedKey,
                         const std::vector<MemberFilter>& filters, std::vector<ManagedObject*>& out) const;
    // The objects a fetch must test: an index bucket (indexedKey names the attribute)
    // or every live object of the entity.
    const std::vector<ManagedObject*>* candidatesFor(const EntityDescription& entity, const FetchRequest& request,
                                                     std::vector<ManagedObject*>& scratch, QString* indexedKey) const;
    // Turns a part of a fetch's predicate that constrains related objects (see
    // Predicate::memberConstraints) into the related objects a row must reach, found
    // through their entity's indexes; false when an index cannot answer for it exactly.
    bool memberFilterFor(const EntityDescription& entity, const Predicate::MemberConstraints& constraints,
                         MemberFilter& filter) const;

    const ObjectModel& m_model;
    PersistentStore* m_store;
    QString m_storeIdentifier;
    QString m_loadError;
    // Every object, deleted ones too, by object id (ids only grow, so adding one appends).
    std::vector<std::unique_ptr<ManagedObject>> m_objects;
    std::vector<std::unique_ptr<EntityState>> m_entityStates; // by entity ordinal
    std::vector<ManagedObject*> m_changed; // objects touched since the last save
    QSet<ManagedObject*> m_deleting;
    ObjectID m_nextID = 1;
    std::unique_ptr<UndoManager> m_undoManager;
    std::vector<std::pair<int, SaveObserver>> m_saveObservers;
    int m_nextObserverId = 1;
};

} // namespace pvl
