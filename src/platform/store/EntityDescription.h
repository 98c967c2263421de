#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <vector>

namespace pvl {

class ManagedObject;
class EntityDescription;

// The value kinds an attribute can hold. Every attribute may also be nil (an invalid
// QVariant), which is kept apart from 0, NO and the empty string or data.
enum class AttributeType
{
    Integer, // qint64
    Boolean, // bool
    Double, // double
    Number, // qint64 or double, kept as given
    String, // QString
    Data, // QByteArray
    Date, // QDateTime (UTC, millisecond precision)
};

struct AttributeDescription
{
    QString name;
    AttributeType type = AttributeType::String;
    // Kept in memory only: never written to the file (still change- and undo-tracked).
    bool transient = false;
    // Fetches that constrain this attribute with == or IN select through an in-memory
    // index instead of scanning the entity. Integer, Boolean and String only.
    bool indexed = false;
};

enum class RelationshipKind
{
    ToOne,
    ToMany,
    OrderedToMany
};

// What deleting the source object does to the objects at the other end.
enum class DeleteRule
{
    Nullify, // remove the deleted object from their inverse relationship
    Cascade, // delete them too
};

struct RelationshipDescription
{
    QString name;
    RelationshipKind kind = RelationshipKind::ToOne;
    QString destinationName;
    // Set by the model from the relationship pairs.
    DeleteRule deleteRule = DeleteRule::Nullify;
    const EntityDescription* destination = nullptr;
    int inverseIndex = -1; // index of the inverse among the destination's relationships
    // Set by the model: where the relationship is kept in the file.
    // A to-one stored as a column of its own entity's table (many-to-one, and the
    // first side of a one-to-one); for the others the inverse column or the join table
    // carries the link.
    bool storedAsColumn = false;
    // The join table of a many-to-many pair (both sides name it); empty otherwise.
    QString joinTable;
    bool joinLeftSide = false; // this side's ids are the join table's column "a"

    bool isToMany() const { return kind != RelationshipKind::ToOne; }
    bool isOrdered() const { return kind == RelationshipKind::OrderedToMany; }
};

// One entity of an object model: its name, attributes and relationships (inherited ones
// first, in the parent's order, so that an index valid for the parent is valid for every
// sub-entity) and the factory that makes its objects.
class EntityDescription
{
public:
    using Factory = std::function<ManagedObject*()>;

    const QString& name() const { return m_name; }
    int ordinal() const { return m_ordinal; }
    const EntityDescription* parent() const { return m_parent; }
    // Direct and indirect sub-entities.
    const QList<const EntityDescription*>& descendants() const { return m_descendants; }
    bool isKindOf(const EntityDescription* other) const;

    const std::vector<AttributeDescription>& attributes() const { return m_attributes; }
    const std::vector<RelationshipDescription>& relationships() const { return m_relationships; }
    const AttributeDescription& attribute(int index) const { return m_attributes[size_t(index)]; }
    const RelationshipDescription& relationship(int index) const { return m_relationships[size_t(index)]; }

    // -1 when the entity has no such attribute or relationship.
    int attributeIndex(const QString& name) const;
    int relationshipIndex(const QString& name) const;
    // One lookup for both: >= 0 an attribute index, <= -2 relationship index -(k + 2),
    // -1 unknown. Predicates read keys through this on every row they test, so it is a
    // small open-addressing table with a cheap hash instead of a general hash map.
    int keyIndex(QStringView key) const;

    // Indices of the indexed attributes.
    const std::vector<int>& indexedAttributes() const { return m_indexed; }
    // Indexes of an indexed attribute split by the members of a to-many relationship:
    // the objects with one value of the attribute that hold one given member.
    struct MemberIndex
    {
        int attribute = -1;
        int relationship = -1;
    };
    const std::vector<MemberIndex>& memberIndexes() const { return m_memberIndexes; }

    ManagedObject* createObject() const { return m_factory(); }

private:
    friend class ObjectModel;
    QString m_name;
    int m_ordinal = 0;
    QString m_parentName;
    const EntityDescription* m_parent = nullptr;
    QList<const EntityDescription*> m_descendants;
    std::vector<AttributeDescription> m_attributes;
    std::vector<RelationshipDescription> m_relationships;
    struct KeySlot
    {
        QString name;
        int index = -1;
        bool used = false;
    };
    void buildKeyTable();
    std::vector<KeySlot> m_keySlots; // size a power of two, at most a quarter full
    std::vector<int> m_indexed;
    std::vector<MemberIndex> m_memberIndexes;
    Factory m_factory;
};

// One side of a relationship pair, as a model lists it.
struct RelationshipEnd
{
    QString entity;
    QString name;
    DeleteRule deleteRule = DeleteRule::Nullify;
};

// A set of entities with their relationship pairs. Built once, then finished with
// finish(); after that it is immutable and may be shared by any number of stores and
// contexts (it must outlive them).
class ObjectModel
{
public:
    ObjectModel();
    ~ObjectModel();
    ObjectModel(const ObjectModel&) = delete;
    ObjectModel& operator=(const ObjectModel&) = delete;

    // Declares an entity. Its own attributes and relationships (name, kind and
    // destination name) come after those of parentName (empty for a root).
    void addEntity(const QString& name, const QString& parentName, std::vector<AttributeDescription> attributes,
                   std::vector<RelationshipDescription> relationships, EntityDescription::Factory factory);
    // Every relationship has an inverse; left is the side whose table or join table
    // keeps the link where the choice is free.
    void addRelationshipPair(const RelationshipEnd& left, const RelationshipEnd& right);
    void setIndexed(const QString& entity, const QString& attribute);
    // Indexes the attribute (as setIndexed does) and, besides, splits that index by the
    // members of the to-many relationship: a fetch that selects both on the attribute and
    // on the relationship's members then tests only the objects with both.
    void setIndexedByMember(const QString& entity, const QString& attribute, const QString& relationship);

    // Resolves parents, inheritance and inverses; returns false with a message when the
    // model does not hold together.
    bool finish(QString* error);

    const EntityDescription* entity(const QString& name) const;
    const std::vector<std::unique_ptr<EntityDescription>>& entities() const { return m_entities; }

private:
    std::vector<std::unique_ptr<EntityDescription>> m_entities;
    QHash<QString, EntityDescription*> m_byName;
    std::vector<std::pair<RelationshipEnd, RelationshipEnd>> m_pairs;
    std::vector<std::pair<QString, QString>> m_indexedKeys;
    struct MemberIndexKey
    {
        QString entity, attribute, relationship;
    };
    std::vector<MemberIndexKey> m_memberIndexKeys;
    bool m_finished = false;
};

} // namespace pvl
