#pragma once

#include "platform/predicate/KeyValueObject.h"
#include "platform/store/AttributeValues.h"
#include "platform/store/EntityDescription.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pvl {

class ObjectContext;

// Unique within one store (and never reused there): the number in an object's URI.
using ObjectID = qint64;

// One object of the graph: a record of attribute values (an invalid QVariant is nil)
// and relationships whose inverses are kept on both sides by the context. Objects are
// made and owned by an ObjectContext; entity classes derive from this one and add typed
// accessors. All use is on the context's thread.
class ManagedObject : public KeyValueObject
{
public:
    ManagedObject();
    ~ManagedObject() override;
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const EntityDescription& entity() const { return *m_entity; }
    ObjectContext* managedObjectContext() const { return m_context; }
    ObjectID objectID() const { return m_id; }
    // The object's URI: fetch it back with ObjectContext::objectWithURI.
    QUrl objectURI() const;

    // Inserted since the last save (and not deleted again).
    bool isInserted() const { return m_live && !m_persisted; }
    // Saved before and changed since.
    bool isUpdated() const { return m_live && m_persisted && m_snapshot; }
    // Deleted: no longer part of the graph (its deletion may still be unsaved).
    bool isDeleted() const { return !m_live; }

    // Attributes (nil = invalid QVariant), to-one relationships (a const KeyValueObject*
    // or nil) and to-many relationships (QVariantList of const KeyValueObject*).
    QVariant valueForKey(const QString& key) const override;
    // A dotted path through to-one relationships; a to-many step gives the list of the
    // values of the rest of the path.
    QVariant valueForKeyPath(const QString& keyPath) const;
    // Sets an attribute (the value is converted to the attribute's type) or a to-one
    // relationship (a ManagedObject* or const KeyValueObject* of this context, or nil).
    // False, and nothing changes, for an unknown key, a to-many key or a value that does
    // not convert.
    bool setValueForKey(const QString& key, const QVariant& value);

    // Access by index (see EntityDescription); the typed accessors use these. A large
    // stored value that is not held in memory is read from the store here.
    const QVariant& attributeValue(int index) const
    {
        const QVariant& v = m_values.at(size_t(index));
        if (m_mayHaveDeferred && isDeferred(v)) [[unlikely]]
            return loadDeferred(index);
        return v;
    }
    bool setAttributeValue(int index, const QVariant& value);
    // False while a large saved value is left in the file, to be read when asked for.
    bool holdsValue(int index) const { return !isDeferred(m_values.at(size_t(index))); }
    ManagedObject* toOne(int relationship) const { return m_relations[size_t(relationship)].one(); }
    void setToOne(int relationship, ManagedObject* target);
    // Unordered relationships list their objects in insertion order (by object id).
    const QList<ManagedObject*>& toMany(int relationship) const { return m_relations[size_t(relationship)].many(); }
    // Appends (an ordered relationship) or adds; an object already present keeps its place.
    void addToMany(int relationship, ManagedObject* target);
    // Ordered relationships: inserts at index (clamped); an object already present moves.
    void insertToMany(int relationship, ManagedObject* target, int index);
    void removeFromToMany(int relationship, ManagedObject* target);
    // Makes the relationship hold exactly targets (in that order when ordered).
    void setToMany(int relationship, const QList<ManagedObject*>& targets);

protected:
    // Runs once when the object was inserted into its context.
    virtual void awakeFromInsert() { }
    // Runs when the object is being deleted, before its relationships are cleared and
    // the delete rules run.
    virtual void prepareForDeletion() { }
    // Runs after a save that wrote the object (inserted, updated or deleted; isDeleted()
    // tells the last).
    virtual void didSave() { }

    // Typed reads and writes for the accessors of entity classes.
    qint64 intValue(int index) const;
    std::optional<qint64> optionalInt(int index) const;
    void setOptionalInt(int index, std::optional<qint64> value);
    bool boolValue(int index) const;
    std::optional<bool> optionalBool(int index) const;
    void setOptionalBool(int index, std::optional<bool> value);
    double doubleValue(int index) const;
    std::optional<double> optionalDouble(int index) const;
    void setOptionalDouble(int index, std::optional<double> value);
    // nil reads as a null QString / QByteArray; an empty one is not nil. Writing a null
    // one stores nil.
    QString stringValue(int index) const;
    void setStringValue(int index, const QString& value);
    QByteArray dataValue(int index) const;
    void setDataValue(int index, const QByteArray& value);
    QDateTime dateValue(int index) const;
    void setDateValue(int index, const QDateTime& value);

private:
    friend class ObjectContext;
    friend class PersistentStore;

    // One relationship of the object in one pointer: a to-one relationship's target, or
    // a to-many one's members, made with its first member (most relationships of a large
    // store are empty). A relationship is either kind for good, so the pointer's lowest
    // bit tells which it holds.
    class Relation
    {
    public:
        struct Many
        {
            QList<ManagedObject*> list;
            // `list` as valueForKey gives it, made on first use; predicates read to-many
            // relationships of many rows on every lookup.
            std::unique_ptr<QVariantList> values;
        };

        Relation() = default;
        ~Relation() { delete members(); }
        // Copies (a snapshot) leave the cache behind.
        Relation(const Relation& other) : m_bits(copyOf(other)) { }
        Relation& operator=(const Relation& other)
        {
            if (this != &other) {
                delete members();
                m_bits = copyOf(other);
            }
            return *this;
        }
        Relation(Relation&& other) noexcept : m_bits(std::exchange(other.m_bits, 0)) { }
        Relation& operator=(Relation&& other) noexcept
        {
            if (this != &other) {
                delete members();
                m_bits = std::exchange(other.m_bits, 0);
            }
            return *this;
        }

        ManagedObject* one() const { return m_bits & kMany ? nullptr : reinterpret_cast<ManagedObject*>(m_bits); }
        void setOne(ManagedObject* target) { m_bits = reinterpret_cast<quintptr>(target); }
        Many* members() const { return m_bits & kMany ? reinterpret_cast<Many*>(m_bits & ~kMany) : nullptr; }
        const QList<ManagedObject*>& many() const
        {
            const Many* m = members();
            return m ? m->list : s_noMembers;
        }
        // The list to change; the cache of it goes.
        QList<ManagedObject*>& manyToChange()
        {
            Many* m = members();
            if (!m) {
                m = new Many;
                m_bits = reinterpret_cast<quintptr>(m) | kMany;
            }
            m->values.reset();
            return m->list;
        }

    private:
        static constexpr quintptr kMany = 1;
        static_assert(alignof(Many) > 1); // objects, with their virtual table, are too

        static quintptr copyOf(const Relation& other)
        {
            const Many* from = other.members();
            if (!from)
                return other.m_bits;
            if (from->list.isEmpty())
                return 0;
            auto* copy = new Many;
            copy->list = from->list;
            return reinterpret_cast<quintptr>(copy) | kMany;
        }
        static inline const QList<ManagedObject*> s_noMembers;

        quintptr m_bits = 0;
    };
    // The state at the last save (or load), taken before the first change after it.
    struct Snapshot
    {
        AttributeValues values;
        std::vector<Relation> relations;
    };

    void initialize(const EntityDescription* entity, ObjectContext* context, ObjectID id);

    // Large text and data values of saved objects can stay in the store file until they
    // are asked for: a configuration of many large triggers keeps in memory only what is
    // used. Their slot holds a null pointer, which no attribute value is; every read goes
    // through attributeValue, which reads the value then.
    static QVariant deferredMarker() { return QVariant::fromValue(nullptr); }
    static bool isDeferred(const QVariant& v) { return v.typeId() == QMetaType::Nullptr; }
    // Whether an attribute's value of this size may stay in the store file.
    static bool mayDefer(const AttributeDescription& a, qint64 bytes);
    const QVariant& loadDeferred(int index) const;
    // Lets go of the large values this object holds that the store has as they are.
    void deferLargeValues();

    const EntityDescription* m_entity = nullptr;
    ObjectContext* m_context = nullptr;
    ObjectID m_id = 0;
    bool m_live = false; // part of the graph now
    bool m_persisted = false; // in the file as of the last save
    bool m_pendingChange = false; // listed among the context's changed objects
    bool m_mayHaveDeferred = false; // some value may be left in the file
    // Filled in place when a deferred value is read.
    mutable AttributeValues m_values;
    std::vector<Relation> m_relations;
    std::unique_ptr<Snapshot> m_snapshot;
};

// Casts a list of store objects to an entity class (the caller knows the entity).
template <class T> QList<T*> objectsAs(const QList<ManagedObject*>& objects)
{
    QList<T*> out;
    out.reserve(objects.size());
    for (ManagedObject* o : objects)
        out.append(static_cast<T*>(o));
    return out;
}

template <class T> QList<ManagedObject*> asManagedObjects(const QList<T*>& objects)
{
    QList<ManagedObject*> out;
    out.reserve(objects.size());
    for (T* o : objects)
        out.append(o);
    return out;
}

// Converts value to the attribute type (numbers from numbers or numeric text, text from
// text, and so on); nil stays nil, a null string or byte array becomes nil. False when
// the value does not convert.
bool coerceAttributeValue(AttributeType type, const QVariant& value, QVariant* out);

} // namespace pvl
