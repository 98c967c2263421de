#include "presets/sync/ZODChangeSet.h"

#include "platform/store/EntityDescription.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

const QString kFormat = QStringLiteral("pvl-sync-1");

const char* kindName(ZODObjectChange::Kind kind)
{
    switch (kind) {
    case ZODObjectChange::Kind::Insert:
        return "insert";
    case ZODObjectChange::Kind::Update:
        return "update";
    case ZODObjectChange::Kind::Delete:
        return "delete";
    }
    return "";
}

std::optional<ZODObjectChange::Kind> kindFromName(const QString& name)
{
    for (auto kind : {ZODObjectChange::Kind::Insert, ZODObjectChange::Kind::Update, ZODObjectChange::Kind::Delete})
        if (name == QLatin1String(kindName(kind)))
            return kind;
    return std::nullopt;
}

// A whole number within the range JSON numbers carry exactly.
std::optional<qint64> wholeNumber(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (d != double(qint64(d)) || d < 0 || d > 9007199254740992.0)
        return std::nullopt;
    return qint64(d);
}

} // namespace

QByteArray ZODChangeSet::toJson() const
{
    QJsonArray list;
    for (const ZODObjectChange& c : changes) {
        QJsonObject o{{"kind", QString::fromLatin1(kindName(c.kind))}, {"entity", c.entity}, {"id", c.id}};
        if (c.kind != ZODObjectChange::Kind::Delete)
            o.insert(QStringLiteral("values"), c.values);
        list.append(o);
    }
    QJsonObject fileMap;
    for (auto it = files.begin(); it != files.end(); ++it)
        fileMap.insert(it.key(), QString::fromLatin1(it.value().toBase64()));
    QJsonObject root{{"format", kFormat},
                     {"installation", installation},
                     {"sequence", double(sequence)},
                     {"time", double(time)},
                     {"changes", list},
                     {"files", fileMap}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<ZODChangeSet> ZODChangeSet::fromJson(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    ZODChangeSet set;
    const auto sequence = wholeNumber(root.value(QStringLiteral("sequence")));
    const auto time = wholeNumber(root.value(QStringLiteral("time")));
    set.installation = root.value(QStringLiteral("installation")).toString();
    if (root.value(QStringLiteral("format")).toString() != kFormat || !sequence || !time ||
        set.installation.isEmpty() || !root.value(QStringLiteral("changes")).isArray())
        return std::nullopt;
    set.sequence = *sequence;
    set.time = *time;
    for (const QJsonValue& v : root.value(QStringLiteral("changes")).toArray()) {
        const QJsonObject o = v.toObject();
        const auto kind = kindFromName(o.value(QStringLiteral("kind")).toString());
        ZODObjectChange c;
        c.entity = o.value(QStringLiteral("entity")).toString();
        c.id = o.value(QStringLiteral("id")).toString();
        if (!kind || c.id.isEmpty() || c.entity.isEmpty())
            continue; // a change that names nothing is skipped
        c.kind = *kind;
        c.values = o.value(QStringLiteral("values")).toObject();
        set.changes.append(c);
    }
    const QJsonObject fileMap = root.value(QStringLiteral("files")).toObject();
    for (auto it = fileMap.begin(); it != fileMap.end(); ++it) {
        const auto decoded =
            QByteArray::fromBase64Encoding(it.value().toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!it.value().isString() || !decoded)
            return std::nullopt;
        set.files.insert(it.key(), *decoded);
    }
    return set;
}

QString ZODChangeSet::fileName() const
{
    return QStringLiteral("%1-%2.json").arg(sequence, 10, 10, QLatin1Char('0')).arg(time);
}

bool ZODChangeSet::parseFileName(const QString& name, qint64* sequence, qint64* time)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{10})-([0-9]{1,16})\\.json$"));
    const auto m = pattern.match(name);
    if (!m.hasMatch())
        return false;
    *sequence = m.captured(1).toLongLong();
    *time = m.captured(2).toLongLong();
    return true;
}

// ---- Registers

bool ZODRegisters::isRecordedSide(const pvl::RelationshipDescription& r)
{
    const pvl::RelationshipDescription& inverse = r.destination->relationship(r.inverseIndex);
    if (r.isOrdered() != inverse.isOrdered())
        return r.isOrdered();
    if (r.isToMany() != inverse.isToMany())
        return !r.isToMany();
    // Both sides alike: the side whose name (with the entity it starts from) sorts first.
    const QString mine = inverse.destinationName + QLatin1Char('.') + r.name;
    const QString theirs = r.destinationName + QLatin1Char('.') + inverse.name;
    return mine < theirs;
}

bool ZODRegisters::splitMemberKey(const QString& key, QString* relationship, QString* member)
{
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    *relationship = key.left(colon);
    *member = key.mid(colon + 1);
    return !member->isEmpty();
}

QString ZODRegisters::memberKey(const QString& relationship, const QString& member)
{
    return relationship + QLatin1Char(':') + member;
}

void ZODRegisterTable::fold(const ZODChangeSet& set)
{
    const ZODVersion version = set.version();
    for (const ZODObjectChange& c : set.changes) {
        if (c.kind == ZODObjectChange::Kind::Delete) {
            markDeleted(c.id, version);
            continue;
        }
        for (auto it = c.values.begin(); it != c.values.end(); ++it)
            if (registerVersion(c.id, it.key()) < version)
                setRegister(c.id, c.entity, it.key(), version, it.value());
    }
    m_latestTime = std::max(m_latestTime, set.time);
}

const ZODRegisterTable::Object* ZODRegisterTable::object(const QString& id) const
{
    auto it = m_objects.constFind(id);
    return it == m_objects.constEnd() ? nullptr : &it.value();
}

ZODVersion ZODRegisterTable::registerVersion(const QString& id, const QString& key) const
{
    const Object* o = object(id);
    if (!o)
        return {};
    auto it = o->registers.constFind(key);
    return it == o->registers.constEnd() ? ZODVersion() : it->version;
}

void ZODRegisterTable::setRegister(const QString& id, const QString& entity, const QString& key,
                                   const ZODVersion& version, const QJsonValue& value)
{
    if (m_tombstones.contains(id))
        return;
    Object& o = m_objects[id];
    if (o.entity.isEmpty())
        o.entity = entity;
    o.registers.insert(key, Register{version, value});
    m_latestTime = std::max(m_latestTime, version.time);
}

void ZODRegisterTable::markDeleted(const QString& id, const ZODVersion& version)
{
    m_objects.remove(id);
    auto it = m_tombstones.find(id);
    if (it == m_tombstones.end() || *it < version)
        m_tombstones.insert(id, version);
    m_latestTime = std::max(m_latestTime, version.time);
}
