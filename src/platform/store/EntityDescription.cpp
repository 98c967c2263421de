/*
 * Collects entity declarations and turns them into a checked, cross-linked schema whose keys are
 * looked up by hash. The add and set calls only store what they are given; finish then links
 * parents, merges inherited lists, builds the key tables, joins relationship pairs and marks
 * indexes. Each of these steps uses results of the ones before it, so their order matters. Links
 * between entities are plain pointers into objects the model owns. Lookups by name go through a
 * key table that exists only once finish has reached that entity.
 */
#include "platform/store/EntityDescription.h"

#include "platform/store/AttributeValues.h"

#include <QSet>

#include <cstring>

namespace pvl {

// Walks up the parent links starting with the entity itself, so an entity is a kind of itself. A
// null argument gives false.
bool EntityDescription::isKindOf(const EntityDescription* other) const
{
    for (const EntityDescription* e = this; e; e = e->m_parent)
        if (e == other)
            return true;
    return false;
}

namespace {

// Looks at the length and four characters only, so the cost does not grow with the name. Names
// that differ elsewhere get the same hash; keyIndex tells them apart by comparing the full text.
// For a one-character name all four picks are character 0.
size_t keyHash(QStringView key)
{
    const size_t n = size_t(key.size());
    if (n == 0)
        return 0;
    const char16_t* d = key.utf16();
    size_t h = n * 0x9E3779B97F4A7C15ull;
    h ^= size_t(d[0]) * 0xC2B2AE3D27D4EB4Full;
    h ^= size_t(d[n / 2]) * 0x165667B19E3779F9ull;
    h ^= size_t(d[n - 1]) * 0x27D4EB2F165667C5ull;
    h ^= size_t(d[(n * 3) / 4]) * 0x94D049BB133111EBull;
    return h ^ (h >> 29);
}

} // namespace

void EntityDescription::buildKeyTable()
{
    std::vector<std::pair<QString, int>> keys;
    for (size_t i = 0; i < m_attributes.size(); ++i)
        keys.emplace_back(m_attributes[i].name, int(i));
    // Relationship k is stored as -(k + 2): 0 becomes -2 and 3 becomes -5. That leaves -1 free to
    // mean an unknown key.
    for (size_t i = 0; i < m_relationships.size(); ++i)
        keys.emplace_back(m_relationships[i].name, -int(i) - 2);
    // The size stays a power of two so that a mask can replace the modulo. Five keys need at least
    // 20 slots and get 32.
    size_t size = 16;
    while (size < keys.size() * 4)
        size *= 2;
    m_keySlots.assign(size, KeySlot());
    for (const auto& [name, index] : keys) {
        size_t slot = keyHash(name) & (size - 1);
        // On a collision the key goes to the next free slot, wrapping at the end. The loop ends
        // because at least three quarters of the slots stay free.
        while (m_keySlots[slot].used)
            slot = (slot + 1) & (size - 1);
        m_keySlots[slot] = KeySlot{name, index, true};
    }
}

// Probes from the key's hash slot in the same steps buildKeyTable used, so an unused slot proves
// the key is absent. Both must keep the same hash and step.
int EntityDescription::keyIndex(QStringView key) const
{
    // Without a table the mask would wrap around to a huge value and the loop would read past the
    // empty vector.
    if (m_keySlots.empty())
        return -1;
    const size_t mask = m_keySlots.size() - 1;
    for (size_t slot = keyHash(key) & mask;; slot = (slot + 1) & mask) {
        const KeySlot& s = m_keySlots[slot];
        if (!s.used)
            return -1;
        if (s.name.size() == key.size() &&
            std::memcmp(s.name.utf16(), key.utf16(), size_t(key.size()) * sizeof(char16_t)) == 0)
            return s.index;
    }
}

// A name that belongs to a relationship gives -1 here, just as an unknown one does.
int EntityDescription::attributeIndex(const QString& name) const
{
    const int k = keyIndex(name);
    return k >= 0 ? k : -1;
}

int EntityDescription::relationshipIndex(const QString& name) const
{
    const int k = keyIndex(name);
    // Undoes the encoding of buildKeyTable: -5 gives relationship 3.
    return k <= -2 ? -k - 2 : -1;
}

ObjectModel::ObjectModel() = default;
ObjectModel::~ObjectModel() = default;

void ObjectModel::addEntity(const QString& name, const QString& parentName,
                            std::vector<AttributeDescription> attributes,
                            std::vector<RelationshipDescription> relationships, EntityDescription::Factory factory)
{
    Q_ASSERT(!m_finished);
    auto e = std::make_unique<EntityDescription>();
    e->m_name = name;
    // The ordinal is the entity's position in m_entities, so it follows the order of declaration.
    e->m_ordinal = int(m_entities.size());
    e->m_parentName = parentName;
    e->m_attributes = std::move(attributes);
    e->m_relationships = std::move(relationships);
    e->m_factory = std::move(factory);
    m_byName.insert(name, e.get());
    m_entities.push_back(std::move(e));
}

void ObjectModel::addRelationshipPair(const RelationshipEnd& left, const RelationshipEnd& right)
{
    Q_ASSERT(!m_finished);
    m_pairs.emplace_back(left, right);
}

void ObjectModel::setIndexed(const QString& entity, const QString& attribute)
{
    Q_ASSERT(!m_finished);
    m_indexedKeys.emplace_back(entity, attribute);
}

void ObjectModel::setIndexedByMember(const QString& entity, const QString& attribute, const QString& relationship)
{
    Q_ASSERT(!m_finished);
    // Queues the plain index too, so the attribute's type is checked by the index step of finish
    // before the member index is made.
    setIndexed(entity, attribute);
    m_memberIndexKeys.push_back({entity, attribute, relationship});
}

const EntityDescription* ObjectModel::entity(const QString& name) const
{
    return m_byName.value(name, nullptr);
}

// Stops at the first problem with its message in error, which may be null. Once it has succeeded,
// further calls return true and change nothing.
bool ObjectModel::finish(QString* error)
{
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (m_finished)
        return true;

    // Parents, then inheritance: the parent's attributes and relationships come first.
    for (auto& e : m_entities) {
        if (e->m_parentName.isEmpty())
            continue;
        // Parents are looked up only now, so an entity may be declared before its parent.
        e->m_parent = m_byName.value(e->m_parentName, nullptr);
        if (!e->m_parent)
            return fail(QStringLiteral("%1: unknown parent entity %2").arg(e->m_name, e->m_parentName));
    }
    QSet<const EntityDescription*> done;
    // Completes the parent first, then puts the parent's full list in front of the entity's own.
    // If A has [x] and its child B has [y], B ends with [x, y] and x is index 0 in both. The done
    // set keeps a parent with several children from being merged twice.
    std::function<bool(EntityDescription*, int)> inherit = [&](EntityDescription* e, int depth) {
        if (done.contains(e))
            return true;
        // Without a cycle, a chain among three entities reaches depth 2 at most, so a depth above
        // the entity count proves one.
        if (depth > int(m_entities.size()))
            return false; // a cycle of parents
        if (e->m_parent) {
            auto* parent = const_cast<EntityDescription*>(e->m_parent);
            if (!inherit(parent, depth + 1))
                return false;
            // Works on a copy, because the parent keeps its own list and other children need it
            // too.
            auto attributes = parent->m_attributes;
            attributes.insert(attributes.end(), e->m_attributes.begin(), e->m_attributes.end());
            e->m_attributes = std::move(attributes);
            auto relationships = parent->m_relationships;
            relationships.insert(relationships.end(), e->m_relationships.begin(), e->m_relationships.end());
            e->m_relationships = std::move(relationships);
        }
        done.insert(e);
        return true;
    };
    for (auto& e : m_entities)
        if (!inherit(e.get(), 0))
            return fail(QStringLiteral("%1: cycle of parent entities").arg(e->m_name));
    // Adds each entity to all its ancestors, not just its direct parent. This walk ends only
    // because the step above has ruled out cycles.
    for (auto& e : m_entities)
        for (const EntityDescription* p = e->m_parent; p; p = p->m_parent)
            const_cast<EntityDescription*>(p)->m_descendants.append(e.get());

    // Keys: attribute and relationship names share one name space per entity.
    for (auto& e : m_entities) {
        // The count includes inherited attributes. AttributeValues keeps its count and slot
        // numbers in single bytes, so more would not fit.
        if (e->m_attributes.size() > AttributeValues::kMaxAttributes)
            return fail(QStringLiteral("%1: more than %2 attributes").arg(e->m_name).arg(AttributeValues::kMaxAttributes));
        QSet<QString> keys;
        for (const AttributeDescription& a : e->m_attributes) {
            if (keys.contains(a.name))
                return fail(QStringLiteral("%1: duplicate key %2").arg(e->m_name, a.name));
            keys.insert(a.name);
        }
        for (RelationshipDescription& r : e->m_relationships) {
            if (keys.contains(r.name))
                return fail(QStringLiteral("%1: duplicate key %2").arg(e->m_name, r.name));
            keys.insert(r.name);
            // Done after merging, so inherited copies of a relationship get their destination as
            // well.
            r.destination = m_byName.value(r.destinationName, nullptr);
            if (!r.destination)
                return fail(QStringLiteral("%1.%2: unknown destination %3").arg(e->m_name, r.name, r.destinationName));
        }
        // Needs the merged lists, since the table holds final indexes. The pair and index steps
        // below look names up through it.
        e->buildKeyTable();
    }

    // Relationship pairs. A pair declared on a parent entity is resolved there and
    // copied to the sub-entities, whose relationship lists start with the parent's.
    auto resolve = [&](const RelationshipEnd& end, EntityDescription** entity, int* index) {
        *entity = m_byName.value(end.entity, nullptr);
        *index = *entity ? (*entity)->relationshipIndex(end.name) : -1;
        return *index >= 0;
    };
    for (const auto& [left, right] : m_pairs) {
        EntityDescription* le = nullptr;
        EntityDescription* re = nullptr;
        int li = -1;
        int ri = -1;
        if (!resolve(left, &le, &li) || !resolve(right, &re, &ri))
            return fail(QStringLiteral("unknown relationship in the pair %1.%2 / %3.%4")
                            .arg(left.entity, left.name, right.entity, right.name));
        RelationshipDescription& l = le->m_relationships[size_t(li)];
        RelationshipDescription& r = re->m_relationships[size_t(ri)];
        // An inverse index of -1 means not paired yet. Copies made for sub-entities by an earlier
        // pair count as paired too.
        if (l.inverseIndex >= 0 || r.inverseIndex >= 0)
            return fail(QStringLiteral("%1.%2 is in two pairs").arg(le->m_name, l.name));
        // The destinations must be exactly the two entities named in the pair; a parent or
        // sub-entity of one does not match.
        if (l.destination != re || r.destination != le)
            return fail(QStringLiteral("%1.%2 and %3.%4 do not point at each other")
                            .arg(le->m_name, l.name, re->m_name, r.name));
        l.inverseIndex = ri;
        r.inverseIndex = li;
        l.deleteRule = left.deleteRule;
        r.deleteRule = right.deleteRule;
        // The link is kept once. With one to-one side, that side gets the column. With two, the
        // left side gets it. With none, a join table named after the left side is used: left
        // A.items gives "A_items".
        if (!l.isToMany() && !r.isToMany()) {
            l.storedAsColumn = true; // one-to-one: the first side keeps it
        } else if (!l.isToMany()) {
            l.storedAsColumn = true;
        } else if (!r.isToMany()) {
            r.storedAsColumn = true;
        } else {
            l.joinTable = r.joinTable = le->m_name + QLatin1Char('_') + l.name;
            l.joinLeftSide = true;
        }
        // Sub-entities hold their own copies of the relationship, made before the pair was known,
        // so the finished one is written over them. Inherited entries come first, so the same
        // index fits.
        for (const EntityDescription* d : le->m_descendants)
            const_cast<EntityDescription*>(d)->m_relationships[size_t(li)] = l;
        for (const EntityDescription* d : re->m_descendants)
            const_cast<EntityDescription*>(d)->m_relationships[size_t(ri)] = r;
    }
    // Checked after all pairs, when inherited relationships have received their inverse through
    // the copies above.
    for (auto& e : m_entities)
        for (const RelationshipDescription& r : e->m_relationships)
            if (r.inverseIndex < 0)
                return fail(QStringLiteral("%1.%2 has no inverse").arg(e->m_name, r.name));

    // Indexes, inherited like the attributes they are on.
    for (const auto& [entityName, attribute] : m_indexedKeys) {
        EntityDescription* e = m_byName.value(entityName, nullptr);
        const int i = e ? e->attributeIndex(attribute) : -1;
        if (i < 0)
            return fail(QStringLiteral("index on unknown attribute %1.%2").arg(entityName, attribute));
        const AttributeType t = e->m_attributes[size_t(i)].type;
        if (t != AttributeType::Integer && t != AttributeType::Boolean && t != AttributeType::String)
            return fail(QStringLiteral("%1.%2: only integer, boolean and string attributes are indexed")
                            .arg(entityName, attribute));
        // A copy of the list, so that putting the entity itself in front leaves its descendants
        // unchanged.
        QList<const EntityDescription*> all = e->m_descendants;
        all.prepend(e);
        for (const EntityDescription* d : all) {
            auto* de = const_cast<EntityDescription*>(d);
            de->m_attributes[size_t(i)].indexed = true;
            de->m_indexed.push_back(i);
        }
    }

    // The indexes a and r are looked up once on the named entity and hold for all its descendants,
    // because inherited entries keep their positions.
    for (const MemberIndexKey& k : m_memberIndexKeys) {
        EntityDescription* e = m_byName.value(k.entity, nullptr);
        const int a = e ? e->attributeIndex(k.attribute) : -1;
        const int r = e ? e->relationshipIndex(k.relationship) : -1;
        if (a < 0 || r < 0 || !e->m_relationships[size_t(r)].isToMany())
            return fail(QStringLiteral("member index on unknown attribute or to-many relationship %1.%2/%3")
                            .arg(k.entity, k.attribute, k.relationship));
        QList<const EntityDescription*> all = e->m_descendants;
        all.prepend(e);
        for (const EntityDescription* d : all)
            const_cast<EntityDescription*>(d)->m_memberIndexes.push_back({a, r});
    }

    // Set only after every check has passed; from then on the asserts in the add and set calls
    // reject further changes.
    m_finished = true;
    return true;
}

} // namespace pvl
