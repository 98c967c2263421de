/*
 * Gives an object's attributes and relationships by index, by key or by dotted path. Writes first
 * convert the value to the attribute's declared type and then go to the context, which applies
 * them; this code does not change the stored value itself on that path. Reads come straight from
 * the object's own slots. Large strings and data can be swapped for a marker after a save and are
 * fetched from the store again when needed. An object has to be initialized before its values are
 * touched, because that is what makes the slots.
 */
#include "platform/store/ManagedObject.h"

#include "platform/core/VariantTypes.h"

#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace pvl {

namespace {

bool isFloating(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// A number as the most exact of qint64 and double; false when v is not a number or
// numeric text.
bool toNumber(const QVariant& v, QVariant* out)
{
    if (isNumericValue(v)) {
        // Unsigned values above the qint64 maximum become doubles, which loses low digits but
        // keeps the size and sign.
        if (isFloating(v))
            *out = v.toDouble();
        else if (v.typeId() == QMetaType::ULongLong && v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            *out = v.toDouble();
        else
            *out = v.toLongLong();
        return true;
    }
    if (v.typeId() == QMetaType::QString) {
        // Text is tried as an integer first, so " 42 " stays an exact qint64, while "4.5" and
        // "1e3" become doubles.
        const QString s = v.toString().trimmed();
        bool ok = false;
        const qint64 i = s.toLongLong(&ok);
        if (ok) {
            *out = i;
            return true;
        }
        const double d = s.toDouble(&ok);
        if (ok) {
            *out = d;
            return true;
        }
    }
    return false;
}

} // namespace

// Converts a value to the type the attribute stores. A nil value is accepted for every type and
// gives an invalid QVariant. On false, out is left as it was.
bool coerceAttributeValue(AttributeType type, const QVariant& value, QVariant* out)
{
    if (!value.isValid() || value.isNull()) {
        *out = QVariant();
        return true;
    }
    QVariant n;
    switch (type) {
    case AttributeType::Integer:
        if (!toNumber(value, &n))
            return false;
        if (isFloating(n)) {
            const double d = n.toDouble();
            // The limit lies just under 2^63, about 9.22e18, since casting a double outside the
            // qint64 range is undefined. 3.9 gives 3 and -3.9 gives -3.
            if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
                return false;
            *out = qint64(d); // toward zero, as an integer read of a number does
        } else {
            *out = n;
        }
        return true;
    case AttributeType::Boolean:
        // Words are tried before numbers. "Yes" gives true and "no" false; "0" is no such word,
        // but goes on to toNumber and gives false; "maybe" is refused.
        if (value.typeId() == QMetaType::QString) {
            const QString s = value.toString().trimmed().toLower();
            if (s == QLatin1String("true") || s == QLatin1String("yes")) {
                *out = true;
                return true;
            }
            if (s == QLatin1String("false") || s == QLatin1String("no")) {
                *out = false;
                return true;
            }
        }
        if (!toNumber(value, &n))
            return false;
        *out = n.toDouble() != 0.0;
        return true;
    case AttributeType::Double:
        if (!toNumber(value, &n))
            return false;
        *out = n.toDouble();
        return true;
    // Keeps whichever kind toNumber chose, so 3 stays an integer and 3.5 a double.
    case AttributeType::Number:
        if (!toNumber(value, &n))
            return false;
        *out = n;
        return true;
    case AttributeType::String:
        // A variant that holds a null QString need not report itself null, so the check at the top
        // may miss it. Here it becomes nil, while an empty but non-null string stays a value.
        if (value.typeId() == QMetaType::QString) {
            *out = value.toString().isNull() ? QVariant() : value;
            return true;
        }
        // Numbers are stored as their text; other types, such as byte arrays, are refused rather
        // than converted.
        if (isNumericValue(value)) {
            *out = value.toString();
            return true;
        }
        return false;
    case AttributeType::Data:
        if (value.typeId() == QMetaType::QByteArray) {
            *out = value.toByteArray().isNull() ? QVariant() : value;
            return true;
        }
        return false;
    case AttributeType::Date:
        if (value.typeId() == QMetaType::QDateTime) {
            // An invalid date becomes nil, and a valid one is converted to UTC, so the same moment
            // given in two time zones is stored alike.
            const QDateTime dt = value.toDateTime();
            *out = dt.isValid() ? QVariant(dt.toUTC()) : QVariant();
            return true;
        }
        return false;
    }
    return false;
}

ManagedObject::ManagedObject() = default;
ManagedObject::~ManagedObject() = default;

// Makes room for inherited and own entries alike, so the entity's indexes fit both containers.
// Must come before any read or write of a value, as m_values has no block until reset.
void ManagedObject::initialize(const EntityDescription* entity, ObjectContext* context, ObjectID id)
{
    m_entity = entity;
    m_context = context;
    m_id = id;
    m_values.reset(entity->attributes().size());
    m_relations.resize(entity->relationships().size());
}

// Tells whether a value may leave memory. Transient values are not in the file and could not be
// read back. The limit is in bytes, so a string reaches it at 512 UTF-16 units.
bool ManagedObject::mayDefer(const AttributeDescription& a, qint64 bytes)
{
    // Below this size a value costs less in memory than a read from the file would.
    constexpr qint64 kDeferredValueBytes = 1024;
    return bytes >= kDeferredValueBytes && !a.transient && !a.indexed &&
        (a.type == AttributeType::String || a.type == AttributeType::Data);
}

// Reads one value from the store and puts it in the object's slot, so a later read finds it in
// memory. The returned reference lasts until the slot is changed or the block of values is
// replaced.
const QVariant& ManagedObject::loadDeferred(int index) const
{
    // A static nil gives the failure path something to return a reference to after the call ends.
    static const QVariant kNone;
    PersistentStore* store = m_context ? m_context->persistentStore() : nullptr;
    std::optional<QVariant> value = store ? store->readDeferredValue(this, index) : std::nullopt;
    // The value stays deferred when the file cannot be read now: nothing is lost by a
    // later save, which writes only what changed.
    if (!value)
        return kNone;
    QVariant& slot = m_values.slot(size_t(index));
    slot = std::move(*value);
    return slot;
}

// Swaps large values for the marker once the file holds them. References to values taken before
// this call must not be used after it: a slot may be overwritten, and compact may move all values
// to a new block.
void ManagedObject::deferLargeValues()
{
    // Only what the file holds as it is: a change made since the save (by an observer of
    // the save) is kept.
    if (!m_live || !m_persisted || m_pendingChange || m_snapshot)
        return;
    m_values.forEachHeld([this](size_t i, QVariant& v) {
        qint64 bytes = 0;
        // Measures the string in place, without copying it out of the variant. QChar is two bytes,
        // so 600 characters count as 1200.
        if (v.typeId() == QMetaType::QString)
            bytes = static_cast<const QString*>(v.constData())->size() * qint64(sizeof(QChar));
        else if (v.typeId() == QMetaType::QByteArray)
            bytes = static_cast<const QByteArray*>(v.constData())->size();
        if (mayDefer(m_entity->attribute(int(i)), bytes)) {
            // Assigning to a slot that already exists does not move the block, so the walk over
            // the values stays valid.
            v = deferredMarker();
            m_mayHaveDeferred = true;
        }
    });
    m_values.compact();
}

QUrl ManagedObject::objectURI() const
{
    return m_context ? m_context->uriForObject(this) : QUrl();
}

// Returns an attribute's value, a to-one target as an object pointer, or a to-many as a list. An
// unknown key and an unset to-one both give an invalid QVariant; a to-many without members gives
// an empty list.
QVariant ManagedObject::valueForKey(const QString& key) const
{
    const int k = m_entity->keyIndex(key);
    if (k >= 0)
        return attributeValue(k);
    if (k == -1)
        return QVariant();
    // Undoes the encoding of keyIndex: -2 is relationship 0 and -5 is relationship 3.
    const size_t r = size_t(-k - 2);
    if (!m_entity->relationships()[r].isToMany()) {
        // The pointer is wrapped as const KeyValueObject*, the type that valueForKeyPath and
        // setValueForKey ask the variant for.
        const ManagedObject* one = m_relations[r].one();
        return one ? QVariant::fromValue<const KeyValueObject*>(one) : QVariant();
    }
    Relation::Many* members = m_relations[r].members();
    if (!members)
        return QVariantList();
    // The list of variants is built on the first read and kept beside the members. Code that
    // changes the members must drop it, or later reads return the old ones.
    if (!members->values) {
        auto values = std::make_unique<QVariantList>();
        values->reserve(members->list.size());
        for (const ManagedObject* o : members->list)
            values->append(QVariant::fromValue<const KeyValueObject*>(o));
        members->values = std::move(values);
    }
    return *members->values;
}

// Reads the first key and hands the rest to the object found there: "a.b.c" reads a, then follows
// "b.c" from it.
QVariant ManagedObject::valueForKeyPath(const QString& keyPath) const
{
    const int dot = keyPath.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return valueForKey(keyPath);
    const QVariant head = valueForKey(keyPath.left(dot));
    const QString rest = keyPath.mid(dot + 1);
    auto follow = [&rest](const QVariant& v) -> QVariant {
        // An attribute value or a null pointer ends here as null, so a path that goes on past it
        // gives an invalid QVariant.
        const auto* o = dynamic_cast<const ManagedObject*>(v.value<const KeyValueObject*>());
        return o ? o->valueForKeyPath(rest) : QVariant();
    };
    // A to-many gives one result for each member, in member order, with an invalid entry where the
    // path leads nowhere. Two to-many steps give a list of lists; nothing is flattened.
    if (head.typeId() == QMetaType::QVariantList) {
        QVariantList values;
        for (const QVariant& v : head.toList())
            values.append(follow(v));
        return values;
    }
    return head.isValid() ? follow(head) : QVariant();
}

// Sets an attribute or a to-one by name. Returns false for an unknown key, a to-many key, a value
// that cannot be converted or a target that is not accepted.
bool ManagedObject::setValueForKey(const QString& key, const QVariant& value)
{
    const int k = m_entity->keyIndex(key);
    if (k >= 0)
        return setAttributeValue(k, value);
    if (k == -1) {
        qWarning() << "setValueForKey: no key" << key << "in" << m_entity->name();
        return false;
    }
    const int r = -k - 2;
    if (m_entity->relationship(r).isToMany()) {
        qWarning() << "setValueForKey: to-many key" << key << "takes its own operations";
        return false;
    }
    // An invalid value leaves the target null, which clears the to-one.
    ManagedObject* target = nullptr;
    if (value.isValid()) {
        if (!value.canConvert<const KeyValueObject*>())
            return false;
        target = const_cast<ManagedObject*>(dynamic_cast<const ManagedObject*>(value.value<const KeyValueObject*>()));
        // A variant that holds a null pointer also clears the relationship, but a real object of
        // another class is refused.
        if (value.value<const KeyValueObject*>() && !target)
            return false;
    }
    // Asked beforehand because setToOne returns nothing, so a refusal could not be reported
    // afterwards.
    if (target && !m_context->acceptsTarget(this, r, target))
        return false;
    setToOne(r, target);
    return true;
}

bool ManagedObject::setAttributeValue(int index, const QVariant& value)
{
    QVariant coerced;
    // Converting first means the context gets either nil or a value of the declared type. If it
    // fails, the old value stays.
    if (!coerceAttributeValue(m_entity->attribute(index).type, value, &coerced)) {
        qWarning() << "cannot store" << value << "in"
                   << m_entity->name() + QLatin1Char('.') + m_entity->attribute(index).name;
        return false;
    }
    return m_context->setAttribute(this, index, coerced);
}

void ManagedObject::setToOne(int relationship, ManagedObject* target)
{
    m_context->setToOne(this, relationship, target);
}

void ManagedObject::addToMany(int relationship, ManagedObject* target)
{
    // The -1 stands for no given position.
    m_context->addToMany(this, relationship, target, -1);
}

void ManagedObject::insertToMany(int relationship, ManagedObject* target, int index)
{
    // Negative positions are raised to 0, so that -1 does not reach the context as "no position".
    m_context->addToMany(this, relationship, target, qMax(0, index));
}

void ManagedObject::removeFromToMany(int relationship, ManagedObject* target)
{
    m_context->removeFromToMany(this, relationship, target);
}

// Removes the members that are not wanted, then passes in every target, including those already
// there. Going from [A, B, C] to [C, A] in an ordered relationship removes B, then sends C with
// position 0 and A with 1.
void ManagedObject::setToMany(int relationship, const QList<ManagedObject*>& targets)
{
    // Loops over its own list, since each removal may change the relationship.
    const QList<ManagedObject*> current = toMany(relationship);
    for (ManagedObject* o : current)
        if (!targets.contains(o))
            removeFromToMany(relationship, o);
    const bool ordered = m_entity->relationship(relationship).isOrdered();
    for (int i = 0; i < targets.size(); ++i) {
        if (ordered)
            insertToMany(relationship, targets[i], i);
        else
            addToMany(relationship, targets[i]);
    }
}

// Reads the slot directly, without the deferred path, because only strings and data are ever
// deferred. Nil reads as 0; optionalInt tells the two apart.
qint64 ManagedObject::intValue(int index) const
{
    return m_values.at(size_t(index)).toLongLong();
}

std::optional<qint64> ManagedObject::optionalInt(int index) const
{
    const QVariant& v = m_values.at(size_t(index));
    return v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
}

void ManagedObject::setOptionalInt(int index, std::optional<qint64> value)
{
    // No value stores nil, which is kept apart from 0. A failed write is not reported to the
    // caller.
    setAttributeValue(index, value ? QVariant(*value) : QVariant());
}

bool ManagedObject::boolValue(int index) const
{
    // Nil reads as false here; use optionalBool where unset and false must differ.
    return m_values.at(size_t(index)).toBool();
}

std::optional<bool> ManagedObject::optionalBool(int index) const
{
    const QVariant& v = m_values.at(size_t(index));
    return v.isValid() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

void ManagedObject::setOptionalBool(int index, std::optional<bool> value)
{
    setAttributeValue(index, value ? QVariant(*value) : QVariant());
}

double ManagedObject::doubleValue(int index) const
{
    // An attribute of type Number may hold a qint64, which is converted to double on reading.
    return m_values.at(size_t(index)).toDouble();
}

std::optional<double> ManagedObject::optionalDouble(int index) const
{
    const QVariant& v = m_values.at(size_t(index));
    return v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

void ManagedObject::setOptionalDouble(int index, std::optional<double> value)
{
    setAttributeValue(index, value ? QVariant(*value) : QVariant());
}

QString ManagedObject::stringValue(int index) const
{
    // Goes through attributeValue rather than the slot, since a long string may have been
    // deferred. Nil gives a null QString.
    const QVariant& v = attributeValue(index);
    return v.isValid() ? v.toString() : QString();
}

void ManagedObject::setStringValue(int index, const QString& value)
{
    // Only a null string clears the attribute; an empty one is stored as a value, so the two stay
    // distinct on reading.
    setAttributeValue(index, value.isNull() ? QVariant() : QVariant(value));
}

QByteArray ManagedObject::dataValue(int index) const
{
    // Data can be deferred as well, so this too must not read the slot directly.
    const QVariant& v = attributeValue(index);
    return v.isValid() ? v.toByteArray() : QByteArray();
}

void ManagedObject::setDataValue(int index, const QByteArray& value)
{
    // As with strings, null bytes mean nil and an empty array is a value.
    setAttributeValue(index, value.isNull() ? QVariant() : QVariant(value));
}

QDateTime ManagedObject::dateValue(int index) const
{
    // Nil gives an invalid QDateTime, which setDateValue turns back into nil, so an unset date can
    // be copied between objects.
    return m_values.at(size_t(index)).toDateTime();
}

void ManagedObject::setDateValue(int index, const QDateTime& value)
{
    setAttributeValue(index, value.isValid() ? QVariant(value) : QVariant());
}

} // namespace pvl
