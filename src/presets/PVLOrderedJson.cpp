/*
 * Stores an object's entries in a vector, whose order is the key order, and writes them out
 * recursively as indented text. Each insert overload builds an entry of one kind, and put either
 * replaces the entry with the same key in place or appends it. The writer lays out ordered objects
 * and arrays itself and leaves scalars, key strings and plain Qt containers to QJsonDocument.
 * Every writing helper expects the output to stand where the value begins, so the caller indents
 * the first line and adds the separators.
 */
#include "presets/PVLOrderedJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr int kIndent = 4;

bool isWritable(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return false;
    return !value.isDouble() || std::isfinite(value.toDouble());
}

void indent(QByteArray& out, int level)
{
    out.append(QByteArray(level * kIndent, ' '));
}

// Appends indented text that starts at column 0 so that it continues at this level.
void appendShifted(QByteArray& out, const QByteArray& text, int level)
{
    // Trimming drops the final line break of Qt's text, which would otherwise add a blank line.
    // Splitting cannot cut a string, because JSON escapes line breaks inside strings.
    const QList<QByteArray> lines = text.trimmed().split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out.append('\n');
            indent(out, level);
        }
        out.append(lines.at(i));
    }
}

// Qt writes scalars, strings with their escapes and the values it parsed: the value
// alone is what it writes inside a one-element array.
void writeValue(QByteArray& out, const QJsonValue& value, int level)
{
    if (value.isObject() || value.isArray()) {
        const QByteArray text = value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented)
                                                 : QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
        // Qt indents nested levels by four blanks too.
        appendShifted(out, text, level);
        return;
    }
    // The string a becomes ["a"], five bytes; taking three bytes from index 1 strips the brackets
    // and leaves "a" with its quotes.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out.append(text.mid(1, text.size() - 2));
}

// The callback writes one element at the level it is given and must add neither leading blanks nor
// a line break at the end, since both are added here.
void writeArray(QByteArray& out, const std::vector<PVLOrderedJsonObject>& array, int level,
                const std::function<void(const PVLOrderedJsonObject&, int)>& writeObject)
{
    if (array.empty()) {
        out.append("[]");
        return;
    }
    out.append("[\n");
    for (size_t i = 0; i < array.size(); ++i) {
        indent(out, level + 1);
        writeObject(array[i], level + 1);
        out.append(i + 1 < array.size() ? ",\n" : "\n");
    }
    indent(out, level);
    out.append(']');
}

} // namespace

// The pointer refers into the vector and is valid only until entries are added or removed.
PVLOrderedJsonObject::Entry* PVLOrderedJsonObject::find(const QString& key)
{
    for (Entry& e : m_entries)
        if (e.key == key)
            return &e;
    return nullptr;
}

// The whole entry is replaced, so a key that changes from an array to a scalar keeps nothing of
// its old kind or objects.
void PVLOrderedJsonObject::put(Entry entry)
{
    if (Entry* e = find(entry.key))
        *e = std::move(entry);
    else
        m_entries.push_back(std::move(entry));
}

void PVLOrderedJsonObject::insert(const QString& key, const QJsonValue& value)
{
    // Removal also gives up the key's place: with keys a, b, setting a to null and then to 1
    // yields the order b, a.
    if (!isWritable(value)) {
        remove(key);
        return;
    }
    Entry e;
    e.key = key;
    e.value = value;
    put(std::move(e));
}

void PVLOrderedJsonObject::insert(const QString& key, const PVLOrderedJsonObject& object)
{
    Entry e;
    e.key = key;
    e.kind = Entry::Kind::Object;
    // Exactly one element is stored; toJsonObject and write rely on that when they call front().
    e.objects.push_back(object);
    put(std::move(e));
}

void PVLOrderedJsonObject::insert(const QString& key, const std::vector<PVLOrderedJsonObject>& array)
{
    Entry e;
    e.key = key;
    e.kind = Entry::Kind::Array;
    e.objects = array;
    put(std::move(e));
}

void PVLOrderedJsonObject::remove(const QString& key)
{
    std::erase_if(m_entries, [&](const Entry& e) { return e.key == key; });
}

bool PVLOrderedJsonObject::contains(const QString& key) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.key == key; });
}

QStringList PVLOrderedJsonObject::keys() const
{
    QStringList out;
    for (const Entry& e : m_entries)
        out.append(e.key);
    return out;
}

QJsonObject PVLOrderedJsonObject::toJsonObject() const
{
    QJsonObject out;
    for (const Entry& e : m_entries) {
        switch (e.kind) {
        case Entry::Kind::Value:
            out.insert(e.key, e.value);
            break;
        case Entry::Kind::Object:
            out.insert(e.key, e.objects.front().toJsonObject());
            break;
        case Entry::Kind::Array: {
            QJsonArray array;
            for (const PVLOrderedJsonObject& o : e.objects)
                array.append(o.toJsonObject());
            out.insert(e.key, array);
            break;
        }
        }
    }
    return out;
}

void PVLOrderedJsonObject::write(QByteArray& out, int level) const
{
    if (m_entries.empty()) {
        out.append("{}");
        return;
    }
    out.append("{\n");
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        indent(out, level + 1);
        // The key goes through the same path as string values, so quotes and control characters in
        // it are escaped.
        writeValue(out, QJsonValue(e.key), level + 1);
        out.append(": ");
        switch (e.kind) {
        case Entry::Kind::Value:
            writeValue(out, e.value, level + 1);
            break;
        case Entry::Kind::Object:
            // The nested object continues on the key's line, and its closing brace lines up with
            // that key. An object holding a = 1 at level 0 puts the key after four blanks and the
            // brace in column 0.
            e.objects.front().write(out, level + 1);
            break;
        case Entry::Kind::Array:
            writeArray(out, e.objects, level + 1, [&out](const PVLOrderedJsonObject& o, int l) { o.write(out, l); });
            break;
        }
        out.append(i + 1 < m_entries.size() ? ",\n" : "\n");
    }
    indent(out, level);
    out.append('}');
}

QByteArray PVLOrderedJsonObject::toJson() const
{
    QByteArray out;
    write(out, 0);
    out.append('\n');
    return out;
}

QByteArray toJson(const std::vector<PVLOrderedJsonObject>& array)
{
    QByteArray out;
    // Being outside the class, this cannot call the private write, so it takes each object's
    // complete text from level 0 and shifts it; the shift also trims that text's final line break.
    writeArray(out, array, 0, [&out](const PVLOrderedJsonObject& o, int l) { appendShifted(out, o.toJson(), l); });
    out.append('\n');
    return out;
}
