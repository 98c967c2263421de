#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <vector>

// A JSON object that keeps its keys in the order in which they were first set (setting
// a key again replaces its value and keeps its place), with a pretty writer that keeps
// that order. QJsonObject sorts its keys, so records whose key order is part of their
// format are built with this and read back with QJsonDocument.
class PVLOrderedJsonObject
{
public:
    struct Entry;

    // Scalars and values read with QJsonDocument (whose own objects are written as
    // QJsonDocument orders them). A null or undefined value, and a number that is not
    // finite, is never written: the key is left out (or removed when it was set).
    void insert(const QString& key, const QJsonValue& value);
    void insert(const QString& key, const PVLOrderedJsonObject& object);
    void insert(const QString& key, const std::vector<PVLOrderedJsonObject>& array);
    void remove(const QString& key);

    bool contains(const QString& key) const;
    bool isEmpty() const;
    qsizetype size() const;
    QStringList keys() const;

    // The same content as a plain QJsonObject.
    QJsonObject toJsonObject() const;
    // Indented text (four blanks per level, one key per line, a final line break); UTF-8.
    QByteArray toJson() const;

private:
    Entry* find(const QString& key);
    void put(Entry entry);
    void write(QByteArray& out, int level) const;

    std::vector<Entry> m_entries;
};

struct PVLOrderedJsonObject::Entry
{
    enum class Kind
    {
        Value,
        Object,
        Array
    };
    QString key;
    Kind kind = Kind::Value;
    QJsonValue value; // Kind::Value
    std::vector<PVLOrderedJsonObject> objects; // Kind::Object (one element) and Kind::Array
};

// Defined once Entry is complete: clang instantiates the vector's members where they are
// used, and Entry is incomplete inside the class.
inline bool PVLOrderedJsonObject::isEmpty() const
{
    return m_entries.empty();
}
inline qsizetype PVLOrderedJsonObject::size() const
{
    return qsizetype(m_entries.size());
}

// Indented text of an array of ordered objects.
QByteArray toJson(const std::vector<PVLOrderedJsonObject>& array);
