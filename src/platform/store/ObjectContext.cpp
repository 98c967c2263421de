/*
 * Holds a graph of live objects in memory, changes it, answers fetches from it, and saves it to a
 * store or rolls it back. Public edits check their arguments and then go through small primitive
 * steps, which call noteChange before touching anything, keep the value and member indexes in
 * step, and register their own reverse for undo. noteChange takes the snapshot that rollback
 * restores and lists the object in m_changed, from which save works out what to write. A fetch
 * starts from an index bucket where it can, narrows the rows by the related objects they hold,
 * evaluates what is left of the predicate, then sorts and limits. Objects stay owned by the
 * context after deletion, so undo and rollback can bring them back.
 */
#include "platform/store/ObjectContext.h"

#include "platform/core/VariantTypes.h"

#include "platform/store/ObjectsDidChange.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/UndoManager.h"

#include <QDebug>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <span>

namespace pvl {

namespace {

// Must be lower case: QUrl stores schemes in lower case, and objectWithURI compares this text
// exactly.
const QString kUriScheme = QStringLiteral("x-pvl-store");

// The one order shared by the live lists, index buckets and unordered relationships. The binary
// searches below depend on it, so an object's id must not change while it is in any of them.
bool idLess(const ManagedObject* a, const ManagedObject* b)
{
    return a->objectID() < b->objectID();
}

// Needs c to be sorted by id already. With ids 2, 5, 9 in c, id 7 goes in front of 9; an object
// that is already there is left alone, so inserting twice does no harm.
template <class Container> void sortedInsert(Container& c, ManagedObject* o)
{
    auto it = std::lower_bound(c.begin(), c.end(), o, idLess);
    if (it == c.end() || *it != o)
        c.insert(it, o);
}

// Finds the position by id but confirms it by pointer, so another object with the same id does not
// count as a match. Gives -1 when o is absent, also for an empty container.
template <class Container> qsizetype sortedIndexOf(const Container& c, const ManagedObject* o)
{
    auto it = std::lower_bound(c.begin(), c.end(), o, idLess);
    return it != c.end() && *it == o ? qsizetype(it - c.begin()) : -1;
}

template <class Container> void sortedErase(Container& c, const ManagedObject* o)
{
    const qsizetype i = sortedIndexOf(c, o);
    if (i >= 0)
        c.erase(c.begin() + i);
}

// Decides whether a write is a change at all. The types are compared first because QVariant's ==
// converts between numeric types: without that test an int 1 and a qint64 1 would count as the
// same value.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    return a.typeId() == b.typeId() && a == b;
}

// A total order for sorting: nil first, then numbers, text, dates and data by value.
int compareValues(const QVariant& a, const QVariant& b)
{
    // A nil against a value gives 0 - 1 = -1, so nil sorts first; two nils give 0.
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    if (isNumericValue(a) && isNumericValue(b)) {
        // Two integers are compared as qint64, because a double cannot hold every integer above
        // 2^53: 9007199254740992 and 9007199254740993 would come out equal. As soon as one side is
        // floating point, both are compared as double.
        const bool integral = a.typeId() != QMetaType::Double && a.typeId() != QMetaType::Float &&
            b.typeId() != QMetaType::Double && b.typeId() != QMetaType::Float;
        if (integral) {
            const qint64 x = a.toLongLong();
            const qint64 y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Values of unlike types, such as text and a date, have no natural order. The type id gives
    // them a consistent one, so the sort still groups them by type.
    if (a.typeId() != b.typeId())
        return a.typeId() < b.typeId() ? -1 : 1;
    switch (a.typeId()) {
    case QMetaType::QString:
        return a.toString().compare(b.toString());
    case QMetaType::QDateTime: {
        // Dates compare as instants, so the same moment written in two time zones ties.
        const qint64 x = a.toDateTime().toMSecsSinceEpoch();
        const qint64 y = b.toDateTime().toMSecsSinceEpoch();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case QMetaType::QByteArray:
        return a.toByteArray().compare(b.toByteArray());
    default:
        return 0;
    }
}

// The key of an index bucket: nil, a number (integers and booleans) or text.
struct IndexKey
{
    // The kind keeps nil, the number 0 and an empty text in three separate buckets. The field a
    // kind does not use stays at its default, which is what lets operator== simply compare all the
    // fields.
    enum Kind : quint8
    {
        Nil,
        Int,
        Text
    } kind = Nil;
    qint64 number = 0;
    QString text;

    bool operator==(const IndexKey& o) const { return kind == o.kind && number == o.number && text == o.text; }
};

size_t qHash(const IndexKey& k, size_t seed = 0)
{
    // Mixing the kind into the hash separates nil from the number 0, whose number fields are
    // equal. Text keys hash by their text alone; a clash with another kind is still settled by
    // operator==.
    return k.kind == IndexKey::Text ? qHash(k.text, seed) : qHashMulti(seed, int(k.kind), k.number);
}

// The key of a member-index bucket: a value of the attribute and one member.
struct MemberKey
{
    IndexKey value;
    // Compared and hashed by address only; the member is not looked into, and the key does not own
    // it.
    const ManagedObject* member = nullptr;

    bool operator==(const MemberKey& o) const { return member == o.member && value == o.value; }
};

size_t qHash(const MemberKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.value, quintptr(k.member));
}

// Must agree with keyOfConstant, or a fetch would look in a bucket other than the one the object
// was filed under. Anything that is neither nil nor text is filed by its integer value, so true
// lands under 1.
IndexKey keyOfStoredValue(const QVariant& v)
{
    IndexKey k;
    if (!v.isValid())
        return k;
    if (v.typeId() == QMetaType::QString) {
        k.kind = IndexKey::Text;
        k.text = v.toString();
    } else {
        k.kind = IndexKey::Int;
        k.number = v.toLongLong();
    }
    return k;
}

// The bucket a constant of a predicate selects. Returns false when the index cannot
// answer for it exactly (the fetch then scans); *never is set for a constant that no
// stored value can equal.
bool keyOfConstant(AttributeType type, const QVariant& c, IndexKey* key, bool* never)
{
    *never = false;
    if (!c.isValid() || c.isNull()) {
        *key = IndexKey();
        return true;
    }
    // A text attribute is looked up by index only for a text constant. For any other constant the
    // caller is told to scan, which leaves the comparison rules to the predicate itself.
    if (type == AttributeType::String) {
        if (c.typeId() != QMetaType::QString)
            return false;
        key->kind = IndexKey::Text;
        key->text = c.toString();
        return true;
    }
    if (!isNumericValue(c))
        return false;
    const double d = c.toDouble();
    if (c.typeId() == QMetaType::Double || c.typeId() == QMetaType::Float) {
        // A floating constant can select an integer bucket only if it is whole: 3.0 survives the
        // round trip through qint64 and selects 3, while 2.5 becomes 2 and differs.
        if (d != double(qint64(d))) {
            *never = true;
            // The key is not filled in here, so callers have to test never before they use it.
            return true;
        }
    }
    key->kind = IndexKey::Int;
    key->number = c.toLongLong();
    return true;
}

// Lets candidatesFor return a pointer to an empty list that outlives the call.
const std::vector<ManagedObject*> kNoObjects;

// Splits nested ANDs into their separate conditions, in order: a AND (b AND c) gives a, b, c. Any
// other kind, an OR for instance, is kept whole as a single part.
void flattenAnd(const Predicate& p, std::vector<Predicate>& out)
{
    if (p.kind() == Predicate::Kind::And) {
        for (const Predicate& part : p.subpredicates())
            flattenAnd(part, out);
    } else {
        out.push_back(p);
    }
}

// Tests rows against the conjuncts of a fetch's predicate. The conjuncts that have
// rejected the most rows so far are tried first: rows of one fetch mostly fail on the
// same few tests, so most rows cost one test instead of all the tests before it. The
// order of an AND does not change its answer.
class ConjunctMatcher
{
public:
    void add(Predicate part) { m_parts.push_back({std::move(part), 0}); }

    // Also reorders the parts, so it is not a pure test. A row passes when no part rejects it, and
    // with no parts at all each row passes.
    bool matches(const KeyValueObject& object)
    {
        for (size_t i = 0; i < m_parts.size(); ++i) {
            if (m_parts[i].predicate.evaluate(object))
                continue;
            ++m_parts[i].rejections;
            // Moves the part that just rejected a row ahead of parts with fewer rejections, which
            // keeps the list in descending order of rejections. From A:0, B:0, a row that fails
            // only B makes it B:1, A:0, and the next row meets B first. Reusing i is fine because
            // the loop is left right after.
            for (; i > 0 && m_parts[i].rejections > m_parts[i - 1].rejections; --i)
                std::swap(m_parts[i], m_parts[i - 1]);
            return false;
        }
        return true;
    }

private:
    struct Part
    {
        Predicate predicate;
        int rejections;
    };
    std::vector<Part> m_parts;
};

} // namespace

struct ObjectContext::Index
{
    // The live objects of one value, sorted by object id. Most values of an index on an
    // identifier have one object: that one is kept in place, with no list of its own.
    class Bucket
    {
    public:
        Bucket() = default;
        // The list has to be copied by hand because a unique_ptr cannot be copied. QHash needs
        // values that can be copied, since it copies them when a shared hash detaches.
        Bucket(const Bucket& other)
            : m_one(other.m_one),
              m_many(other.m_many ? std::make_unique<std::vector<ManagedObject*>>(*other.m_many) : nullptr)
        {
        }
        Bucket& operator=(const Bucket& other)
        {
            // Builds the copy as a temporary and then move-assigns it, so this does not call
            // itself, and the old content stays in place if the copy throws.
            if (this != &other)
                *this = Bucket(other);
            return *this;
        }
        Bucket(Bucket&&) noexcept = default;
        Bucket& operator=(Bucket&&) noexcept = default;

        // A bucket is in one of three states: both pointers null, only m_one set, or only m_many
        // set with at least two objects. insert and erase keep it so, and this test relies on it.
        bool empty() const { return !m_one && !m_many; }
        // The list of two or more objects; none while there are fewer.
        const std::vector<ManagedObject*>* many() const { return m_many.get(); }
        // For a single object the span points into the bucket itself, so it holds only until the
        // bucket is changed or moved, for example by the hash growing.
        std::span<ManagedObject* const> objects() const
        {
            if (m_many)
                return {m_many->data(), m_many->size()};
            return m_one ? std::span<ManagedObject* const>(&m_one, 1) : std::span<ManagedObject* const>();
        }
        void insert(ManagedObject* o)
        {
            if (m_many) {
                sortedInsert(*m_many, o);
            } else if (!m_one) {
                m_one = o;
            } else if (m_one != o) {
                // The second object turns the bucket into a list. The two are placed in id order
                // here, since sortedInsert expects a sorted list from then on: 7 followed by 3
                // gives {3, 7}.
                m_many = std::make_unique<std::vector<ManagedObject*>>();
                *m_many = idLess(m_one, o) ? std::vector<ManagedObject*>{m_one, o}
                                            : std::vector<ManagedObject*>{o, m_one};
                m_one = nullptr;
            }
        }
        void erase(const ManagedObject* o)
        {
            if (!m_many) {
                if (m_one == o)
                    m_one = nullptr;
                return;
            }
            sortedErase(*m_many, o);
            // Back to the in-place form once a single object is left. Without this, a list could
            // later run empty while empty() still answered false, and the bucket would stay in the
            // hash.
            if (m_many->size() == 1) {
                m_one = m_many->front();
                m_many.reset();
            }
        }

    private:
        ManagedObject* m_one = nullptr; // the only object, while m_many is null
        std::unique_ptr<std::vector<ManagedObject*>> m_many;
    };

    int attribute = 0;
    QHash<IndexKey, Bucket> buckets;
};

// An attribute index split by the members of a to-many relationship: live objects by
// (value, member), each bucket sorted by object id.
struct ObjectContext::MemberIndex
{
    int attribute = 0;
    int relationship = 0;
    QHash<MemberKey, std::vector<ManagedObject*>> buckets;

    void insert(ManagedObject* o, const IndexKey& value, const ManagedObject* member)
    {
        // operator[] creates the bucket for the first object of this value and member; remove
        // takes the bucket away again with its last object.
        sortedInsert(buckets[MemberKey{value, member}], o);
    }
    void remove(ManagedObject* o, const IndexKey& value, const ManagedObject* member)
    {
        // find is used rather than operator[], which would add an empty bucket for a pair that was
        // not indexed.
        auto it = buckets.find(MemberKey{value, member});
        if (it == buckets.end())
            return;
        sortedErase(it.value(), o);
        if (it.value().empty())
            buckets.erase(it);
    }
};

// A conjunct narrowed through relationships: a row passes when, for one of the tests,
// its to-many relationship holds one of the targets.
struct ObjectContext::MemberFilter
{
    struct Test
    {
        int relationship = 0;
        std::vector<const ManagedObject*> targets; // sorted by address
    };
    std::vector<Test> tests;

    // One match is enough: the tests are alternatives, not conditions that must all hold. A row
    // whose relationships are empty fails. The search needs targets sorted by address, which
    // memberFilterFor sees to.
    bool passes(const ManagedObject& o) const
    {
        for (const Test& t : tests)
            for (const ManagedObject* member : o.toMany(t.relationship))
                if (std::binary_search(t.targets.begin(), t.targets.end(), member))
                    return true;
        return false;
    }
};

namespace {

std::atomic<quint64> g_lastChangeStamp{0};

// One counter serves the whole process, so no two changes share a stamp, even across contexts, and
// a later call gives a larger number. Relaxed order is enough because the counter guards no other
// data. The first stamp is 1.
quint64 nextChangeStamp()
{
    return g_lastChangeStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

struct ObjectContext::EntityState
{
    const EntityDescription* entity = nullptr;
    // Starts with a fresh stamp instead of 0, so a new context does not repeat a stamp that
    // someone remembers from an earlier one.
    quint64 changeStamp = nextChangeStamp();
    std::vector<ManagedObject*> live; // sorted by object id (insertion order)
    std::vector<Index> indexes;
    std::vector<MemberIndex> memberIndexes;
};

ObjectContext::ObjectContext(const ObjectModel& model, PersistentStore* store, QString* error)
    : m_model(model), m_store(store)
{
    // stateOf finds a state by the entity's ordinal, so the states must be pushed in the order of
    // the ordinals.
    for (const auto& e : model.entities()) {
        auto state = std::make_unique<EntityState>();
        state->entity = e.get();
        for (int a : e->indexedAttributes())
            state->indexes.push_back(Index{a, {}});
        for (const EntityDescription::MemberIndex& m : e->memberIndexes())
            state->memberIndexes.push_back(MemberIndex{m.attribute, m.relationship, {}});
        m_entityStates.push_back(std::move(state));
    }
    // A context without a store gets a random identifier. Object URIs carry it, so a URI made by
    // one memory-only context does not resolve in another.
    if (!store) {
        m_storeIdentifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        return;
    }
    m_storeIdentifier = store->identifier();
    // The same model instance is required, not merely an equal one: entity descriptions are used
    // by address and by ordinal throughout.
    if (&store->model() != &model)
        m_loadError = QStringLiteral("the store was opened with another model");
    else if (!loadFromStore(&m_loadError) && m_loadError.isEmpty())
        m_loadError = QStringLiteral("cannot read the objects of %1").arg(store->path());
    // A failed load does not stop construction. The message stays in m_loadError, and save refuses
    // to write changes for as long as it is there.
    if (!m_loadError.isEmpty() && error)
        *error = m_loadError;
}

ObjectContext::~ObjectContext()
{
    detail::forgetObjectsDidChange(*this);
    // Undo actions point at objects of this context: they go first.
    m_undoManager.reset();
}

bool ObjectContext::loadFromStore(QString* error)
{
    std::vector<std::unique_ptr<ManagedObject>> objects;
    // Nothing has been adopted at this point, so a failed read leaves the graph empty rather than
    // partly filled.
    if (!m_store->loadObjects(objects, &m_nextID, error))
        return false;
    for (auto& o : objects) {
        ManagedObject* p = adopt(std::move(o));
        // The flags are set directly instead of through primitiveSetLive: loading is not a change,
        // so it must create no undo action and no entry in m_changed.
        p->m_live = true;
        p->m_persisted = true;
        EntityState& state = stateOf(p->entity());
        state.live.push_back(p); // loaded in id order
        // indexInsert fills the member indexes of the attribute as well. A member index is
        // therefore filled only if its attribute also has a plain index.
        for (const Index& index : state.indexes)
            indexInsert(p, index.attribute);
    }
    return true;
}

// Where the object of id is or would go in the list of every object.
std::vector<std::unique_ptr<ManagedObject>>::const_iterator ObjectContext::findObject(ObjectID id) const
{
    return std::lower_bound(m_objects.begin(), m_objects.end(), id,
                            [](const std::unique_ptr<ManagedObject>& o, ObjectID i) { return o->m_id < i; });
}

ManagedObject* ObjectContext::adopt(std::unique_ptr<ManagedObject> object)
{
    ManagedObject* p = object.get();
    p->m_context = this;
    // New ids keep rising, so appending is the usual case. Only an id at or below the last one
    // needs a search for its place; m_objects must stay sorted by id for findObject.
    if (m_objects.empty() || m_objects.back()->m_id < p->m_id) {
        m_objects.push_back(std::move(object));
    } else {
        const auto it = m_objects.begin() + (findObject(p->m_id) - m_objects.cbegin());
        // Replacing destroys the object that held this id before, so no list, index or undo action
        // may still point at it.
        if (it != m_objects.end() && (*it)->m_id == p->m_id)
            *it = std::move(object);
        else
            m_objects.insert(it, std::move(object));
    }
    return p;
}

ObjectContext::EntityState& ObjectContext::stateOf(const EntityDescription& entity) const
{
    return *m_entityStates[size_t(entity.ordinal())];
}

ManagedObject* ObjectContext::insertNewObject(const QString& entityName)
{
    const EntityDescription* entity = m_model.entity(entityName);
    if (!entity) {
        qWarning() << "insertNewObject: no entity" << entityName;
        return nullptr;
    }
    std::unique_ptr<ManagedObject> object(entity->createObject());
    // The id is used up even if the insertion is later undone or rolled back, so it is not handed
    // out twice.
    object->initialize(entity, this, m_nextID++);
    ManagedObject* o = adopt(std::move(object));
    // The object goes live before awakeFromInsert, because acceptsTarget turns down objects that
    // are not live: the hook could not link the new object to others otherwise.
    primitiveSetLive(o, true);
    o->awakeFromInsert();
    return o;
}

void ObjectContext::deleteObject(ManagedObject* o)
{
    // m_deleting stops a second call for the same object while its own deletion is running, for
    // instance from prepareForDeletion. Once the deletion is done, the m_live test does that job.
    if (!o || o->m_context != this || !o->m_live || m_deleting.contains(o))
        return;
    m_deleting.insert(o);
    o->prepareForDeletion();
    // Cascaded objects are only collected here and are deleted after o itself is gone. With the
    // links already cut and o no longer live, a cycle of cascades comes to an end.
    std::vector<ManagedObject*> cascade;
    const auto& relationships = o->entity().relationships();
    for (size_t r = 0; r < relationships.size(); ++r) {
        const bool cascades = relationships[r].deleteRule == DeleteRule::Cascade;
        if (relationships[r].isToMany()) {
            // A copy, because removeFromToMany changes the list being walked.
            const QList<ManagedObject*> targets = o->m_relations[r].many();
            for (ManagedObject* t : targets) {
                removeFromToMany(o, int(r), t);
                if (cascades)
                    cascade.push_back(t);
            }
        } else if (ManagedObject* t = o->m_relations[r].one()) {
            setToOne(o, int(r), nullptr);
            if (cascades)
                cascade.push_back(t);
        }
    }
    // This takes o out of the live lists and indexes but does not free it: m_objects still owns
    // it, so undo actions and m_changed may keep pointing at it.
    primitiveSetLive(o, false);
    m_deleting.remove(o);
    // An object reached through two cascading relationships is listed twice; the second call
    // returns at once because the object is no longer live.
    for (ManagedObject* t : cascade)
        deleteObject(t);
}

// --- graph operations with inverse maintenance --------------------------------------

bool ObjectContext::acceptsTarget(const ManagedObject* o, int rel, const ManagedObject* target) const
{
    // A null target means clearing the relationship, which is allowed for any of them.
    if (!target)
        return true;
    const RelationshipDescription& d = o->entity().relationship(rel);
    if (target->m_context != this || !target->m_live || !target->entity().isKindOf(d.destination)) {
        qWarning() << "relationship" << o->entity().name() + QLatin1Char('.') + d.name << "cannot point at"
                   << target->entity().name() << target->objectID()
                   << (target->m_live ? "(another context or entity)" : "(deleted)");
        return false;
    }
    return true;
}

bool ObjectContext::setAttribute(ManagedObject* o, int index, const QVariant& value)
{
    // Stores the value as given, with no conversion, so it must already have the attribute's type.
    // The result is true even when the value was the same and nothing changed.
    primitiveSetAttribute(o, index, value);
    return true;
}

void ObjectContext::unlink(ManagedObject* o, int rel, ManagedObject* target)
{
    // Removes o from target's side of relationship rel.
    const RelationshipDescription& d = o->entity().relationship(rel);
    // The inverse is looked up on the target's own entity, which may be a sub-entity of the
    // destination, so inverseIndex has to mean the same relationship there. A to-one inverse is
    // cleared only if it still points at o, so a newer link is not lost.
    const RelationshipDescription& inverse = target->entity().relationship(d.inverseIndex);
    if (inverse.isToMany())
        primitiveRemove(target, d.inverseIndex, o);
    else if (target->m_relations[size_t(d.inverseIndex)].one() == o)
        primitiveSetToOne(target, d.inverseIndex, nullptr);
}

void ObjectContext::setToOne(ManagedObject* o, int rel, ManagedObject* target)
{
    if (!acceptsTarget(o, rel, target))
        return;
    ManagedObject* old = o->m_relations[size_t(rel)].one();
    if (old == target)
        return;
    const int inv = o->entity().relationship(rel).inverseIndex;
    // The old link is undone on the far side before the new one is made. Moving o from A to B
    // takes o out of A's list, puts it into B's, and sets o's own pointer last.
    if (old)
        unlink(o, rel, old);
    if (target) {
        if (target->entity().relationship(inv).isToMany()) {
            primitiveInsert(target, inv, o, -1);
        } else {
            // One-to-one: the target's previous partner lets go of it.
            ManagedObject* previous = target->m_relations[size_t(inv)].one();
            // If P held the target, P's pointer is cleared first; otherwise P and o would both
            // point at a target that points back only at o.
            if (previous && previous != o)
                primitiveSetToOne(previous, rel, nullptr);
            primitiveSetToOne(target, inv, o);
        }
    }
    primitiveSetToOne(o, rel, target);
}

void ObjectContext::addToMany(ManagedObject* o, int rel, ManagedObject* target, int index)
{
    if (!target || !acceptsTarget(o, rel, target))
        return;
    const RelationshipDescription& d = o->entity().relationship(rel);
    const QList<ManagedObject*>& list = o->m_relations[size_t(rel)].many();
    // Unordered lists are sorted by id and can be searched by halves. Ordered ones follow the
    // caller's order, so they need a linear search.
    const qsizetype present = d.isOrdered() ? list.indexOf(target) : sortedIndexOf(list, target);
    if (present >= 0) {
        if (d.isOrdered() && index >= 0) {
            // Clamped to the last position, since the list is one shorter after the removal.
            // Moving a in [a, b, c] to index 5 gives to = 2: removal leaves [b, c], and inserting
            // at 2 gives [b, c, a].
            const int to = std::min<int>(index, int(list.size()) - 1);
            if (to != present) {
                // Only this side is touched: the target still belongs to o, so its inverse stays
                // right.
                primitiveRemove(o, rel, target);
                primitiveInsert(o, rel, target, to);
            }
        }
        return;
    }
    const int inv = d.inverseIndex;
    if (target->entity().relationship(inv).isToMany()) {
        primitiveInsert(target, inv, o, -1);
    } else {
        // A to-one inverse allows a single owner, so the target leaves the previous one's list
        // first. That owner cannot be o, since the target was not found in o's list above.
        if (ManagedObject* previousOwner = target->m_relations[size_t(inv)].one())
            primitiveRemove(previousOwner, rel, target);
        primitiveSetToOne(target, inv, o);
    }
    primitiveInsert(o, rel, target, index);
}

void ObjectContext::removeFromToMany(ManagedObject* o, int rel, ManagedObject* target)
{
    if (!target)
        return;
    const RelationshipDescription& d = o->entity().relationship(rel);
    const QList<ManagedObject*>& list = o->m_relations[size_t(rel)].many();
    // Returns before unlink when the target is not a member, so no half of another link is
    // touched.
    if ((d.isOrdered() ? list.indexOf(target) : sortedIndexOf(list, target)) < 0)
        return;
    primitiveRemove(o, rel, target);
    unlink(o, rel, target);
}

// --- primitive steps ------------------------------------------------------------------

void ObjectContext::noteChange(ManagedObject* o)
{
    // Must run before the change itself, as all the primitive steps do it: it passes on whether
    // the object was live before, and the snapshot below has to hold the old state. Called after a
    // write, it would save the new value, and rollback would restore that.
    detail::noteObjectWillChange(*this, o, o->m_live);
    stateOf(o->entity()).changeStamp = nextChangeStamp();
    // Only the first change since the last save takes a snapshot; later ones must not overwrite
    // it. An object that was not saved yet has no earlier state to return to, so it gets none.
    if (o->m_persisted && !o->m_snapshot) {
        auto s = std::make_unique<ManagedObject::Snapshot>();
        s->values = o->m_values;
        s->relations = o->m_relations;
        o->m_snapshot = std::move(s);
    }
    // The flag keeps an object from entering m_changed twice, without a search through the list.
    if (!o->m_pendingChange) {
        o->m_pendingChange = true;
        m_changed.push_back(o);
    }
}

void ObjectContext::registerUndo(std::function<void()> action)
{
    if (m_undoManager)
        m_undoManager->registerUndo(std::move(action));
}

// Asked before an undo closure is built, so edits that are not recorded skip copying old values.
bool ObjectContext::recordsUndo() const
{
    return m_undoManager && m_undoManager->isUndoRegistrationEnabled();
}

void ObjectContext::primitiveSetAttribute(ManagedObject* o, int index, const QVariant& value)
{
    // A deferred value is read first: the change and its undo compare with what it was.
    o->attributeValue(index);
    // Writing an equal value leaves no trace: no snapshot, no new stamp and no undo action.
    if (sameValue(o->m_values.at(size_t(index)), value))
        return;
    noteChange(o);
    const bool indexed = o->m_live && o->entity().attribute(index).indexed;
    // The bucket is found from the value the object holds now, so the entry has to go before the
    // value is replaced and come back after it. In the other order the old bucket would keep a
    // stale pointer.
    if (indexed)
        indexRemove(o, index);
    QVariant old = o->m_values.at(size_t(index));
    o->m_values.set(size_t(index), value);
    if (indexed)
        indexInsert(o, index);
    // The action calls the same primitive with the old value, so when recording is on during that
    // call it registers the opposite step in turn. Index upkeep and change tracking thus apply to
    // undo as well.
    if (recordsUndo())
        registerUndo([this, o, index, old] { primitiveSetAttribute(o, index, old); });
}

void ObjectContext::primitiveSetToOne(ManagedObject* o, int rel, ManagedObject* target)
{
    // Sets one side only; the caller is responsible for the inverse. It must not be used on a
    // to-many relationship, because setOne overwrites the pointer without freeing a member list.
    ManagedObject::Relation& slot = o->m_relations[size_t(rel)];
    ManagedObject* old = slot.one();
    if (old == target)
        return;
    noteChange(o);
    slot.setOne(target);
    if (recordsUndo())
        registerUndo([this, o, rel, old] { primitiveSetToOne(o, rel, old); });
}

void ObjectContext::primitiveInsert(ManagedObject* o, int rel, ManagedObject* target, int index)
{
    noteChange(o);
    QList<ManagedObject*>& list = o->m_relations[size_t(rel)].manyToChange();
    // An ordered list takes a negative or too large index as "at the end": with three members, 7
    // becomes 3. It does not look for duplicates, so callers must know the target is absent. An
    // unordered list ignores the index and sorts by id.
    if (o->entity().relationship(rel).isOrdered())
        list.insert(index < 0 || index > list.size() ? list.size() : index, target);
    else
        sortedInsert(list, target);
    memberIndexUpdate(o, rel, target, true);
    if (recordsUndo())
        registerUndo([this, o, rel, target] { primitiveRemove(o, rel, target); });
}

void ObjectContext::primitiveRemove(ManagedObject* o, int rel, ManagedObject* target)
{
    const QList<ManagedObject*>& members = o->m_relations[size_t(rel)].many();
    const bool ordered = o->entity().relationship(rel).isOrdered();
    // The position is worked out before anything changes, because undo puts the target back at
    // exactly this index.
    const qsizetype i = ordered ? members.indexOf(target) : sortedIndexOf(members, target);
    if (i < 0)
        return;
    noteChange(o);
    o->m_relations[size_t(rel)].manyToChange().removeAt(i);
    memberIndexUpdate(o, rel, target, false);
    if (recordsUndo())
        registerUndo([this, o, rel, target, i] { primitiveInsert(o, rel, target, int(i)); });
}

void ObjectContext::primitiveSetLive(ManagedObject* o, bool live)
{
    if (o->m_live == live)
        return;
    // Comes before m_live flips, so the snapshot and the change note describe the object as it
    // was.
    noteChange(o);
    o->m_live = live;
    if (live)
        addToGraph(o);
    else
        removeFromGraph(o);
    if (recordsUndo())
        registerUndo([this, o, live] { primitiveSetLive(o, !live); });
}

void ObjectContext::addToGraph(ManagedObject* o)
{
    EntityState& state = stateOf(o->entity());
    sortedInsert(state.live, o);
    for (const Index& index : state.indexes)
        indexInsert(o, index.attribute);
}

void ObjectContext::removeFromGraph(ManagedObject* o)
{
    // Finds the index entries through the object's current values and members, so it must run
    // before those are replaced; rollback is built around this.
    EntityState& state = stateOf(o->entity());
    sortedErase(state.live, o);
    for (const Index& index : state.indexes)
        indexRemove(o, index.attribute);
}

void ObjectContext::indexInsert(ManagedObject* o, int attribute)
{
    EntityState& state = stateOf(o->entity());
    for (Index& index : state.indexes)
        if (index.attribute == attribute)
            index.buckets[keyOfStoredValue(o->m_values.at(size_t(attribute)))].insert(o);
    // One entry for each member: an object with value 5 and members M1 and M2 is filed under (5,
    // M1) and (5, M2). With no members it appears in no bucket of this index.
    for (MemberIndex& index : state.memberIndexes)
        if (index.attribute == attribute) {
            const IndexKey value = keyOfStoredValue(o->m_values.at(size_t(attribute)));
            for (const ManagedObject* member : o->m_relations[size_t(index.relationship)].many())
                index.insert(o, value, member);
        }
}

void ObjectContext::memberIndexUpdate(ManagedObject* o, int rel, const ManagedObject* member, bool added)
{
    // Only live objects are indexed; addToGraph and removeFromGraph handle the rest.
    if (!o->m_live)
        return;
    // A changed membership moves only the entry of that one member. The attribute value is the
    // same before and after, so the key can be taken from the object at either time.
    for (MemberIndex& index : stateOf(o->entity()).memberIndexes) {
        if (index.relationship != rel)
            continue;
        const IndexKey value = keyOfStoredValue(o->m_values.at(size_t(index.attribute)));
        if (added)
            index.insert(o, value, member);
        else
            index.remove(o, value, member);
    }
}

// The mirror of indexInsert. Value and member list must still be those the object was indexed
// with, or its entries are not found and stay behind.
void ObjectContext::indexRemove(ManagedObject* o, int attribute)
{
    EntityState& state = stateOf(o->entity());
    for (MemberIndex& index : state.memberIndexes)
        if (index.attribute == attribute) {
            const IndexKey value = keyOfStoredValue(o->m_values.at(size_t(attribute)));
            for (const ManagedObject* member : o->m_relations[size_t(index.relationship)].many())
                index.remove(o, value, member);
        }
    for (Index& index : state.indexes) {
        if (index.attribute != attribute)
            continue;
        auto it = index.buckets.find(keyOfStoredValue(o->m_values.at(size_t(attribute))));
        if (it == index.buckets.end())
            continue;
        it.value().erase(o);
        // Empty buckets are dropped, so a key found in the hash stands for at least one live
        // object.
        if (it.value().empty())
            index.buckets.erase(it);
    }
}

// --- fetching -------------------------------------------------------------------------

const std::vector<ManagedObject*>* ObjectContext::candidatesFor(const EntityDescription& entity,
                                                                const FetchRequest& request,
                                                                std::vector<ManagedObject*>& scratch,
                                                                QString* indexedKey) const
{
    // The result is a superset of the matching rows, in id order. It may point at the live list,
    // at a bucket or at scratch, so it holds only until the graph changes or scratch is used
    // again. indexedKey is filled in only when an index answered the equality exactly.
    const EntityState& state = stateOf(entity);
    if (request.predicate.isNull())
        return &state.live;
    for (const Index& index : state.indexes) {
        const AttributeDescription& attribute = entity.attribute(index.attribute);
        const std::optional<QVariantList> constants = request.predicate.equalityConstraint(attribute.name);
        if (!constants)
            continue;
        std::vector<const Index::Bucket*> buckets;
        bool exact = true;
        for (const QVariant& c : *constants) {
            IndexKey key;
            bool never = false;
            // One constant the index cannot answer spoils the whole index for this fetch, as its
            // rows would be missing from the result. The next index is tried, and a scan is the
            // last resort.
            if (!keyOfConstant(attribute.type, c, &key, &never)) {
                exact = false;
                break;
            }
            // Such a constant adds no rows, but the others still count: for the values 3 and 2.5,
            // only the bucket of 3 is read.
            if (never)
                continue;
            auto it = index.buckets.constFind(key);
            if (it != index.buckets.constEnd())
                buckets.push_back(&it.value());
        }
        if (!exact)
            continue;
        *indexedKey = attribute.name;
        if (buckets.empty())
            return &kNoObjects;
        // A single bucket with a list is handed out without copying. A bucket with one object has
        // no list and goes through scratch.
        if (buckets.size() == 1 && buckets.front()->many())
            return buckets.front()->many();
        scratch.clear();
        for (const Index::Bucket* b : buckets)
            scratch.insert(scratch.end(), b->objects().begin(), b->objects().end());
        // Joined buckets are each sorted but not as a whole. Duplicates appear when two constants
        // select the same bucket, as 3 and 3.0 do.
        if (buckets.size() > 1) {
            std::sort(scratch.begin(), scratch.end(), idLess);
            scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
        }
        return &scratch;
    }
    return &state.live;
}

// Turns conditions on an attribute of related objects into sets of the objects that meet them,
// read from the destination's indexes. It gives up with false if any alternative cannot be looked
// up: leaving one out would turn away rows that pass through it.
bool ObjectContext::memberFilterFor(const EntityDescription& entity, const Predicate::MemberConstraints& constraints,
                                    MemberFilter& filter) const
{
    filter.tests.clear();
    for (const Predicate::MemberConstraint& c : constraints.alternatives) {
        // A to-many relationship of the row, then an indexed attribute of its members
        // (an empty to-one would equal nil without any member: those are not narrowed).
        if (c.path.size() != 2)
            return false;
        const int r = entity.relationshipIndex(c.path[0]);
        if (r < 0 || !entity.relationship(r).isToMany())
            return false;
        const EntityDescription* destination = entity.relationship(r).destination;
        const int a = destination->attributeIndex(c.path[1]);
        if (a < 0)
            return false;
        const AttributeDescription& attribute = destination->attribute(a);
        std::vector<IndexKey> keys;
        for (const QVariant& value : c.values) {
            IndexKey key;
            bool never = false;
            if (!keyOfConstant(attribute.type, value, &key, &never))
                return false;
            if (!never)
                keys.push_back(std::move(key));
        }
        MemberFilter::Test test;
        test.relationship = r;
        // Members may be of the destination or of any of its sub-entities.
        QList<const EntityDescription*> kinds{destination};
        kinds += destination->descendants();
        for (const EntityDescription* kind : kinds) {
            const EntityState& state = stateOf(*kind);
            auto index = std::find_if(state.indexes.begin(), state.indexes.end(),
                                      [a](const Index& i) { return i.attribute == a; });
            // Each sub-entity has its own state and index. If one of them lacks the index, its
            // members could not be found and their rows would be lost, so the filter is not used.
            if (index == state.indexes.end())
                return false;
            for (const IndexKey& key : keys) {
                auto it = index->buckets.constFind(key);
                if (it != index->buckets.constEnd())
                    test.targets.insert(test.targets.end(), it.value().objects().begin(), it.value().objects().end());
            }
        }
        // Sorted by address for the binary search in passes, and freed of objects found under more
        // than one key.
        std::sort(test.targets.begin(), test.targets.end());
        test.targets.erase(std::unique(test.targets.begin(), test.targets.end()), test.targets.end());
        // An alternative without targets cannot pass a row, so it is dropped. If all are dropped
        // the function still returns true, and the caller reads the empty filter as "no row
        // matches".
        if (!test.targets.empty())
            filter.tests.push_back(std::move(test));
    }
    return true;
}

bool ObjectContext::narrowByMembers(const EntityDescription& entity, const FetchRequest& request,
                                    const QString& indexedKey, const std::vector<MemberFilter>& filters,
                                    std::vector<ManagedObject*>& out) const
{
    if (indexedKey.isEmpty() || filters.empty())
        return false;
    const EntityState& state = stateOf(entity);
    for (const MemberIndex& index : state.memberIndexes) {
        const AttributeDescription& attribute = entity.attribute(index.attribute);
        if (attribute.name != indexedKey)
            continue;
        // A filter whose every test goes through the index's relationship: a row passes
        // it only by holding one of the tests' targets.
        const auto filter = std::find_if(filters.begin(), filters.end(), [&](const MemberFilter& f) {
            // All alternatives must use the relationship of the index. If one went through another
            // relationship, rows that pass only by that one would not be in these buckets.
            return std::all_of(f.tests.begin(), f.tests.end(),
                               [&](const MemberFilter::Test& t) { return t.relationship == index.relationship; });
        });
        if (filter == filters.end())
            continue;
        const std::optional<QVariantList> constants = request.predicate.equalityConstraint(indexedKey);
        if (!constants)
            return false;
        out.clear();
        for (const QVariant& c : *constants) {
            IndexKey key;
            bool never = false;
            // out may hold some rows by now; after false the caller ignores it and uses the
            // candidates.
            if (!keyOfConstant(attribute.type, c, &key, &never))
                return false;
            if (never)
                continue;
            // One lookup for each pair of constant and target: one constant with two targets reads
            // two buckets, instead of testing each candidate row.
            for (const MemberFilter::Test& t : filter->tests)
                for (const ManagedObject* member : t.targets) {
                    auto it = index.buckets.constFind(MemberKey{key, member});
                    if (it != index.buckets.constEnd())
                        out.insert(out.end(), it.value().begin(), it.value().end());
                }
        }
        // A row that holds two of the targets was added twice, and the buckets were joined without
        // order.
        std::sort(out.begin(), out.end(), idLess);
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return true;
    }
    return false;
}

QList<ManagedObject*> ObjectContext::executeFetchRequest(const FetchRequest& request, QString* error) const
{
    const EntityDescription* entity = m_model.entity(request.entityName);
    if (!entity) {
        // An empty list is also a normal answer, so the error text is the only sign of an unknown
        // entity.
        if (error)
            *error = QStringLiteral("no entity named \"%1\"").arg(request.entityName);
        return {};
    }
    QList<ManagedObject*> result;
    std::vector<ManagedObject*> scratch;
    // Runs once for each entity, since a state lists only objects of exactly that entity. scratch
    // is shared between the runs, which works because each run has copied its rows into result
    // before the next begins.
    auto collect = [&](const EntityDescription& e) {
        QString indexedKey;
        const std::vector<ManagedObject*>& candidates = *candidatesFor(e, request, scratch, &indexedKey);
        if (request.predicate.isNull()) {
            result.append(QList<ManagedObject*>(candidates.begin(), candidates.end()));
            return;
        }
        if (candidates.empty())
            return;
        // The conjuncts the index selection already guarantees are left out; those that
        // constrain related objects through their indexes first turn rows away by the
        // members they hold, and are left out too where that is exact.
        std::vector<Predicate> parts;
        flattenAnd(request.predicate, parts);
        std::vector<MemberFilter> filters;
        ConjunctMatcher matcher;
        for (Predicate& part : parts) {
            // Only a plain comparison on the indexed attribute is skipped, because the chosen
            // buckets already satisfy it. A compound part may hold further conditions and is still
            // evaluated.
            if (!indexedKey.isEmpty() && part.kind() == Predicate::Kind::Comparison &&
                part.equalityConstraint(indexedKey))
                continue;
            if (const auto constraints = part.memberConstraints()) {
                MemberFilter filter;
                if (memberFilterFor(e, *constraints, filter)) {
                    if (filter.tests.empty())
                        return; // no related object can satisfy it: no row does
                    filters.push_back(std::move(filter));
                    // A filter that is not exact only turns rows away early; the part itself must
                    // still be evaluated, so it goes on to the matcher.
                    if (constraints->exact)
                        continue;
                }
            }
            matcher.add(std::move(part));
        }
        std::vector<ManagedObject*> narrowed;
        const std::vector<ManagedObject*>& rows =
            narrowByMembers(e, request, indexedKey, filters, narrowed) ? narrowed : candidates;
        for (ManagedObject* o : rows) {
            // The member filters come first: they only search sorted pointers, while the matcher
            // evaluates predicates.
            const bool related =
                std::all_of(filters.begin(), filters.end(), [o](const MemberFilter& f) { return f.passes(*o); });
            if (related && matcher.matches(*o))
                result.append(o);
        }
    };
    collect(*entity);
    if (request.includesSubentities && !entity->descendants().isEmpty()) {
        for (const EntityDescription* d : entity->descendants())
            collect(*d);
        // Each entity's rows are in id order but were appended one entity after another; sorting
        // restores insertion order over all of them.
        std::sort(result.begin(), result.end(), idLess);
    }

    // The sort keys of each row are read once up front, so the key paths are not followed again at
    // every comparison.
    if (!request.sortDescriptors.isEmpty() && result.size() > 1) {
        const qsizetype keyCount = request.sortDescriptors.size();
        std::vector<std::pair<ManagedObject*, QVariantList>> keyed;
        keyed.reserve(size_t(result.size()));
        for (ManagedObject* o : result) {
            QVariantList keys;
            keys.reserve(keyCount);
            for (const SortDescriptor& s : request.sortDescriptors)
                keys.append(o->valueForKeyPath(s.keyPath));
            keyed.emplace_back(o, std::move(keys));
        }
        // The first descriptor that differs decides, and a descending one reverses the sign. Rows
        // equal in all keys keep their id order because the sort is stable.
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
            for (qsizetype i = 0; i < keyCount; ++i) {
                const int c = compareValues(a.second[i], b.second[i]);
                if (c != 0)
                    return request.sortDescriptors[i].ascending ? c < 0 : c > 0;
            }
            return false;
        });
        for (qsizetype i = 0; i < result.size(); ++i)
            result[i] = keyed[size_t(i)].first;
    }
    // Applied after sorting, so the limit keeps the first rows of the sorted result. Zero or a
    // negative limit means no limit.
    if (request.fetchLimit > 0 && result.size() > request.fetchLimit)
        result.resize(request.fetchLimit);
    return result;
}

// Stamps only grow, so a change to the entity or any of its descendants raises this maximum.
// Results remembered with an equal stamp still match the graph.
quint64 ObjectContext::changeStamp(const EntityDescription& entity) const
{
    quint64 stamp = stateOf(entity).changeStamp;
    for (const EntityDescription* d : entity.descendants())
        stamp = std::max(stamp, stateOf(*d).changeStamp);
    return stamp;
}

ManagedObject* ObjectContext::objectWithID(ObjectID id) const
{
    // Deleted objects are still in m_objects, so finding the id is not enough: the object must
    // also be live.
    const auto it = findObject(id);
    return it != m_objects.end() && (*it)->m_id == id && (*it)->m_live ? it->get() : nullptr;
}

QUrl ObjectContext::uriForObject(const ManagedObject* o) const
{
    if (!o)
        return QUrl();
    QUrl url;
    url.setScheme(kUriScheme);
    url.setHost(m_storeIdentifier);
    url.setPath(QLatin1Char('/') + o->entity().name() + QStringLiteral("/p") + QString::number(o->objectID()));
    return url;
}

ManagedObject* ObjectContext::objectWithURI(const QUrl& uri) const
{
    // The host is compared without regard to case, because QUrl turns host names into lower case
    // while the identifier made for a context without a store is in upper case.
    if (!uri.isValid() || uri.scheme() != kUriScheme || uri.host().compare(m_storeIdentifier, Qt::CaseInsensitive) != 0)
        return nullptr;
    // The path "/Note/p12" splits into "", "Note" and "p12", hence three parts with an empty first
    // one.
    const QStringList parts = uri.path().split(QLatin1Char('/'));
    if (parts.size() != 3 || !parts[0].isEmpty() || !parts[2].startsWith(QLatin1Char('p')))
        return nullptr;
    bool ok = false;
    const ObjectID id = parts[2].mid(1).toLongLong(&ok);
    if (!ok)
        return nullptr;
    ManagedObject* o = objectWithID(id);
    // The name must be that of the object's own entity; a URI naming its parent entity finds
    // nothing.
    return o && o->entity().name() == parts[1] ? o : nullptr;
}

// --- changes, save and rollback -------------------------------------------------------

bool ObjectContext::hasChanges() const
{
    // Being in m_changed is not enough: an object inserted and deleted again before a save is
    // neither live nor persisted and leaves nothing to write. A snapshot counts even if the values
    // were set back since.
    for (const ManagedObject* o : m_changed)
        if (o->m_live != o->m_persisted || o->m_snapshot)
            return true;
    return false;
}

QList<ManagedObject*> ObjectContext::insertedObjects() const
{
    QList<ManagedObject*> out;
    for (ManagedObject* o : m_changed)
        if (o->isInserted())
            out.append(o);
    // m_changed is in order of first change; the result is put in id order, the same as a fetch
    // without sort keys.
    std::sort(out.begin(), out.end(), idLess);
    return out;
}

QList<ManagedObject*> ObjectContext::updatedObjects() const
{
    QList<ManagedObject*> out;
    for (ManagedObject* o : m_changed)
        if (o->isUpdated())
            out.append(o);
    std::sort(out.begin(), out.end(), idLess);
    return out;
}

QList<ManagedObject*> ObjectContext::deletedObjects() const
{
    QList<ManagedObject*> out;
    // isDeleted() would be too wide here: it also holds for objects inserted and deleted since the
    // last save, which the file has never held.
    for (ManagedObject* o : m_changed)
        if (!o->m_live && o->m_persisted)
            out.append(o);
    std::sort(out.begin(), out.end(), idLess);
    return out;
}

bool ObjectContext::save(QString* error)
{
    // Observers of the changes hear of them before they are written.
    flushObjectsDidChange(*this);
    const bool metadata = m_store && m_store->hasPendingMetadata();
    if (!hasChanges() && !metadata) {
        // The list can still hold objects that were inserted and deleted again. Their flags must
        // be cleared along with it, or noteChange would not list them if undo brings them back.
        for (ManagedObject* o : m_changed)
            o->m_pendingChange = false;
        m_changed.clear();
        return true;
    }
    if (!m_loadError.isEmpty()) {
        // Saving a graph that was not read whole would lose what is missing.
        if (error)
            *error = QStringLiteral("the store could not be read, so nothing is saved: ") + m_loadError;
        return false;
    }
    // Must be collected before the flags are reset below, since the three lists are worked out
    // from those flags.
    SaveChanges changes{insertedObjects(), updatedObjects(), deletedObjects()};
    // On failure the snapshots and m_changed are untouched, so the changes stay pending and save
    // can be tried again. Without a store nothing is written, but the rest runs the same.
    if (m_store && !m_store->write(changes, m_nextID, error))
        return false;
    for (ManagedObject* o : m_changed) {
        o->m_persisted = o->m_live;
        o->m_snapshot.reset();
        o->m_pendingChange = false;
    }
    m_changed.clear();
    // Runs after all the bookkeeping is finished, so an edit made in didSave counts as a new
    // change for the next save.
    for (const QList<ManagedObject*>* list : {&changes.inserted, &changes.updated, &changes.deleted})
        for (ManagedObject* o : *list)
            o->didSave();
    if (!changes.inserted.isEmpty() || !changes.updated.isEmpty() || !changes.deleted.isEmpty()) {
        // A copy, so an observer may add or remove observers while being called. One removed
        // during the loop is still called this time.
        const auto observers = m_saveObservers;
        for (const auto& [id, observer] : observers)
            observer(changes);
    }
    // What the file now holds needs no copy in memory: large values are read again when
    // they are asked for.
    if (m_store)
        for (const QList<ManagedObject*>* list : {&changes.inserted, &changes.updated})
            for (ManagedObject* o : *list)
                o->deferLargeValues();
    return true;
}

void ObjectContext::rollback()
{
    // The recorded actions describe steps from a state that is about to vanish; run afterwards,
    // they would corrupt the restored graph.
    if (m_undoManager)
        m_undoManager->removeAllActions();
    // Taken out of the member first, so the context already has an empty change list while the
    // objects are being restored.
    const std::vector<ManagedObject*> changed = std::move(m_changed);
    m_changed.clear();
    // First every object leaves the graph and its indexes with its current values...
    for (ManagedObject* o : changed)
        if (o->m_live)
            removeFromGraph(o);
    // ...then saved objects get their saved state back and return; inserted ones stay out.
    for (ManagedObject* o : changed) {
        stateOf(o->entity()).changeStamp = nextChangeStamp();
        if (o->m_persisted) {
            // The snapshot brings back both sides of each link, because a change to a link notes
            // the objects at both ends. Moving is fine, as the snapshot is discarded below.
            if (o->m_snapshot) {
                o->m_values = std::move(o->m_snapshot->values);
                o->m_relations = std::move(o->m_snapshot->relations);
            }
            o->m_live = true;
            addToGraph(o);
        } else {
            o->m_live = false;
            // An inserted object that is rolled back keeps no links into the graph. The restored
            // objects do not point at it either, since their snapshots date from before it was
            // linked.
            for (auto& r : o->m_relations)
                r = ManagedObject::Relation();
        }
        o->m_snapshot.reset();
        o->m_pendingChange = false;
    }
}

void ObjectContext::setUndoManager(std::unique_ptr<UndoManager> manager)
{
    // Replacing the manager discards the actions of the old one. A null manager turns recording
    // off, as recordsUndo tests for it.
    m_undoManager = std::move(manager);
}

int ObjectContext::addSaveObserver(SaveObserver observer)
{
    // The id is the only handle for removing the observer. Ids are not reused, so an outdated one
    // cannot remove a newer observer.
    const int id = m_nextObserverId++;
    m_saveObservers.emplace_back(id, std::move(observer));
    return id;
}

void ObjectContext::removeSaveObserver(int id)
{
    m_saveObservers.erase(
        std::remove_if(m_saveObservers.begin(), m_saveObservers.end(), [id](const auto& e) { return e.first == id; }),
        m_saveObservers.end());
}

} // namespace pvl
