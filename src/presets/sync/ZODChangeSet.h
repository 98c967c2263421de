#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace pvl {
class EntityDescription;
class ManagedObject;
struct RelationshipDescription;
} // namespace pvl

// The change sets that installations exchange through the sync folder, and the record
// of the values they carry.
//
// Every object is named by its global identifier. Its values are registers: each
// attribute, each to-one relationship and each ordered to-many relationship is one
// register holding the whole value; an unordered many-to-many relationship has one
// register per member ("name:member id" -> true or false). Of the two sides of a
// relationship only one is recorded (the other follows from it): the ordered side, else
// the to-one side, else the side whose name sorts first. Every register carries the
// version of its last change, (time in milliseconds, installation id); the higher
// version wins. A deletion wins over every change of the object.

struct ZODVersion
{
    qint64 time = 0;
    QString installation;

    bool isNull() const { return installation.isEmpty(); }
    friend bool operator<(const ZODVersion& a, const ZODVersion& b)
    {
        return a.time != b.time ? a.time < b.time : a.installation < b.installation;
    }
    friend bool operator==(const ZODVersion& a, const ZODVersion& b)
    {
        return a.time == b.time && a.installation == b.installation;
    }
};

struct ZODObjectChange
{
    enum class Kind
    {
        Insert,
        Update,
        Delete
    };
    Kind kind = Kind::Update;
    QString entity;
    QString id;
    QJsonObject values; // register key -> encoded value (inserts carry every register)
};

struct ZODChangeSet
{
    QString installation;
    qint64 sequence = 0; // 0: the installation's baseline, written when it leeched
    qint64 time = 0; // milliseconds since 1970; the version of every change in it
    QList<ZODObjectChange> changes;
    QHash<QString, QByteArray> files; // attached files of "Files" by name

    ZODVersion version() const { return {time, installation}; }

    QByteArray toJson() const;
    // Nothing when the bytes are not one whole change set of this format (a truncated
    // or half-synced file, another program's file).
    static std::optional<ZODChangeSet> fromJson(const QByteArray& bytes);

    // "<sequence, 10 digits>-<time>.json"; a name of another form (a sync client's
    // conflict copy, a temporary file) is no change set.
    QString fileName() const;
    static bool parseFileName(const QString& name, qint64* sequence, qint64* time);
};

// The register keys of objects and what they mean in the model.
namespace ZODRegisters {
// The relationship's side that change sets record.
bool isRecordedSide(const pvl::RelationshipDescription& relationship);
// Splits "name:member" of a member register; false for a plain key.
bool splitMemberKey(const QString& key, QString* relationship, QString* member);
QString memberKey(const QString& relationship, const QString& member);
} // namespace ZODRegisters

// The value of every register as the history of change sets left it: the installation's
// own change sets and the other installations' change sets it applied.
class ZODRegisterTable
{
public:
    struct Register
    {
        ZODVersion version;
        QJsonValue value;
    };
    struct Object
    {
        QString entity;
        QHash<QString, Register> registers;
    };

    // Takes every change of the set where its version is higher (history order does not
    // matter).
    void fold(const ZODChangeSet& set);

    const Object* object(const QString& id) const;
    bool isDeleted(const QString& id) const { return m_tombstones.contains(id); }
    // The version a change must beat to set the register (null when never set).
    ZODVersion registerVersion(const QString& id, const QString& key) const;
    void setRegister(const QString& id, const QString& entity, const QString& key, const ZODVersion& version,
                     const QJsonValue& value);
    void markDeleted(const QString& id, const ZODVersion& version);
    const QHash<QString, Object>& objects() const { return m_objects; }
    // The highest version time seen; new local changes get a later one.
    qint64 latestTime() const { return m_latestTime; }
    void clear() { *this = ZODRegisterTable(); }

private:
    QHash<QString, Object> m_objects;
    QHash<QString, ZODVersion> m_tombstones;
    qint64 m_latestTime = 0;
};
