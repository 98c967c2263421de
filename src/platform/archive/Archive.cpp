/*
 * Turns a tree of QVariant values into binary property list bytes and back, keeping types that a
 * property list has no form for. Plain values go in unchanged; the others become a small map whose
 * "$class" names the type and whose "$value" or "$data" holds the contents. Encoder builds that
 * tree, and archivedDataWithRootObject wraps it with the archiver's name and version and
 * serializes it. unarchiveObjectWithData checks the wrapper first, then lets Decoder walk the tree
 * back. Each walker stops at its first error, and the partial result is then dropped.
 */
#include "platform/archive/Archive.h"

#include "platform/plist/PropertyList.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QMetaType>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

namespace pvl::Archive {

namespace {

// These strings are part of the stored form: changing one makes archives already written
// unreadable.
const QString kClass = QStringLiteral("$class");
const QString kValue = QStringLiteral("$value");
const QString kData = QStringLiteral("$data");
const QString kNil = QStringLiteral("nil");
const QString kMap = QStringLiteral("QVariantMap");
const QString kHash = QStringLiteral("QVariantHash");
const QString kStringList = QStringLiteral("QStringList");

const QString kArchiverKey = QStringLiteral("$archiver");
const QString kArchiverName = QStringLiteral("PVLArchive");
const QString kVersionKey = QStringLiteral("$version");
const QString kRootKey = QStringLiteral("$root");
// The reader refuses any archive with a higher number than this, so raise it when the form changes
// in a way that this reader would misread.
constexpr qint64 kVersion = 1;

// Qt's data-stream form is fixed at one version so that later Qt releases read it back
// the same way.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;

// Nesting deeper than this is refused when reading (damaged or hostile data).
constexpr int kMaxDepth = 512;

// Numbers other than qint64 and double keep their exact type through a tag.
bool isTaggedNumber(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// An empty key leaves the class alone in the map, which is how nil is written.
QVariantMap tagged(const QString& className, const QString& key, const QVariant& value)
{
    QVariantMap m;
    m.insert(kClass, className);
    if (!key.isEmpty())
        m.insert(key, value);
    return m;
}

// Serves one archive per instance, since a set error is never cleared.
class Encoder
{
public:
    QString error;

    QVariant encode(const QVariant& v)
    {
        // After a failure the remaining items of the enclosing lists and maps still come through
        // here, and return at once, so the first message stays.
        if (!error.isEmpty())
            return {};
        if (!v.isValid())
            return tagged(kNil, {}, {});
        const int id = v.metaType().id();
        switch (id) {
        case QMetaType::QString:
        case QMetaType::Bool:
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::QByteArray:
            return v;
        case QMetaType::QDateTime:
            // A property list date is a bare moment in UTC. Dates with another time spec go
            // through the data stream, which keeps the spec as well.
            if (v.toDateTime().timeSpec() == Qt::UTC)
                return v;
            return streamed(v);
        case QMetaType::QVariantList: {
            QVariantList out;
            for (const QVariant& item : v.toList())
                out.append(encode(item));
            return out;
        }
        case QMetaType::QVariantMap: {
            const QVariantMap in = v.toMap();
            QVariantMap out;
            for (auto it = in.begin(); it != in.end(); ++it)
                out.insert(it.key(), encode(it.value()));
            // A caller's map that has a "$class" key of its own would be read back as a tag, so it
            // is wrapped: {"$class": "x"} becomes {"$class": "QVariantMap", "$value": {"$class":
            // "x"}}.
            if (in.contains(kClass))
                return tagged(kMap, kValue, out);
            return out;
        }
        case QMetaType::QVariantHash: {
            const QVariantHash in = v.toHash();
            QVariantMap out;
            for (auto it = in.begin(); it != in.end(); ++it)
                out.insert(it.key(), encode(it.value()));
            return tagged(kHash, kValue, out);
        }
        case QMetaType::QStringList:
            // The tag is what brings it back as a QStringList; a bare list would come back as a
            // QVariantList.
            return tagged(kStringList, kValue, QVariant(v.toStringList()).toList());
        default:
            break;
        }
        // The number is widened for storage and its type name kept beside it: an int 7 becomes
        // {"$class": "int", "$value": 7} with a 64-bit 7. Unsigned 64-bit values stay unsigned,
        // because the upper half of their range does not fit qint64.
        if (isTaggedNumber(id)) {
            QVariant plain;
            if (id == QMetaType::Float)
                plain = v.toDouble();
            else if (id == QMetaType::ULongLong || id == QMetaType::ULong)
                plain = v.toULongLong();
            else
                plain = v.toLongLong();
            return tagged(QString::fromLatin1(v.metaType().name()), kValue, plain);
        }
        return streamed(v);
    }

private:
    // Only the value's own bytes are written, without a type header; the reader finds the type
    // again by the name in "$class", so that name must be registered there too.
    QVariant streamed(const QVariant& v)
    {
        const QMetaType type = v.metaType();
        if (!type.hasRegisteredDataStreamOperators()) {
            error = QStringLiteral("cannot archive a value of type %1").arg(QString::fromLatin1(type.name()));
            return {};
        }
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        if (!type.save(out, v.constData()) || out.status() != QDataStream::Ok) {
            error = QStringLiteral("cannot archive a value of type %1").arg(QString::fromLatin1(type.name()));
            return {};
        }
        return tagged(QString::fromLatin1(type.name()), kData, bytes);
    }
};

class Decoder
{
public:
    QString error;

    QVariant decode(const QVariant& node, int depth = 0)
    {
        if (!error.isEmpty())
            return {};
        // The root is at depth 0, so depth 512 is still read and 513 is refused. This bounds the
        // recursion before damaged data can exhaust the stack.
        if (depth > kMaxDepth)
            return fail(QStringLiteral("archive nested too deeply"));
        switch (node.metaType().id()) {
        case QMetaType::QVariantList: {
            QVariantList out;
            for (const QVariant& item : node.toList())
                out.append(decode(item, depth + 1));
            return out;
        }
        case QMetaType::QVariantMap: {
            const QVariantMap m = node.toMap();
            if (m.contains(kClass))
                return decodeTagged(m, depth);
            return decodeMap(m, depth);
        }
        default:
            return node;
        }
    }

private:
    QVariant fail(const QString& message)
    {
        if (error.isEmpty())
            error = message;
        return {};
    }

    // Does not look for "$class" in the map itself, only in its values. That is what lets a
    // wrapped map return with its own "$class" key as ordinary data.
    QVariantMap decodeMap(const QVariantMap& m, int depth)
    {
        QVariantMap out;
        for (auto it = m.begin(); it != m.end(); ++it)
            out.insert(it.key(), decode(it.value(), depth + 1));
        return out;
    }

    QVariant decodeTagged(const QVariantMap& m, int depth)
    {
        // The container names are compared before the lookup by name, because Qt knows them as
        // types too and would send them on to the "$data" branch, which they do not have.
        const QString cls = m.value(kClass).toString();
        const QVariant value = m.value(kValue);
        // An invalid QVariant is the proper result here and sets no error.
        if (cls == kNil)
            return {};
        if (cls == kMap)
            return decodeMap(value.toMap(), depth);
        if (cls == kHash) {
            const QVariantMap inner = decodeMap(value.toMap(), depth);
            QVariantHash out;
            for (auto it = inner.begin(); it != inner.end(); ++it)
                out.insert(it.key(), it.value());
            return out;
        }
        if (cls == kStringList) {
            QStringList out;
            for (const QVariant& item : value.toList())
                out.append(item.toString());
            return out;
        }
        const QMetaType type = QMetaType::fromName(cls.toLatin1());
        if (!type.isValid())
            return fail(QStringLiteral("unknown archived type %1").arg(cls));
        if (isTaggedNumber(type.id())) {
            // A missing "$value" leaves this invalid; otherwise convert() narrows the stored
            // number in place to the tagged type.
            QVariant number = value;
            if (!number.isValid() || !number.convert(type))
                return fail(QStringLiteral("damaged number of type %1").arg(cls));
            return number;
        }
        if (!m.contains(kData) || !type.hasRegisteredDataStreamOperators())
            return fail(QStringLiteral("cannot read archived type %1").arg(cls));
        const QByteArray bytes = m.value(kData).toByteArray();
        QDataStream in(bytes);
        in.setVersion(kStreamVersion);
        // Holds a default-constructed value of the type, which load() then fills in place. Bytes
        // left over afterwards count as damage, as do too few.
        QVariant out(type);
        if (!type.load(in, out.data()) || in.status() != QDataStream::Ok || !in.atEnd())
            return fail(QStringLiteral("damaged value of type %1").arg(cls));
        return out;
    }
};

} // namespace

// Returns empty bytes on failure. The error pointer may be null, and is written only on failure.
QByteArray archivedDataWithRootObject(const QVariant& root, QString* error)
{
    Encoder encoder;
    const QVariant encoded = encoder.encode(root);
    if (!encoder.error.isEmpty()) {
        if (error)
            *error = encoder.error;
        return {};
    }
    QVariantMap top;
    top.insert(kArchiverKey, kArchiverName);
    top.insert(kVersionKey, kVersion);
    top.insert(kRootKey, encoded);
    return PropertyList::serialize(top, PropertyList::Format::Binary);
}

// Both pointers may be null. An archived nil also returns an invalid QVariant, so only ok tells it
// from a failure; error is left untouched on success.
QVariant unarchiveObjectWithData(const QByteArray& data, bool* ok, QString* error)
{
    auto failed = [&](const QString& message) {
        if (ok)
            *ok = false;
        if (error)
            *error = message;
        return QVariant();
    };
    bool parsed = false;
    // Empty data skips the parser and leaves parsed false, so it ends as "not an archive".
    const QVariant top = data.isEmpty() ? QVariant() : PropertyList::parse(data, &parsed);
    const QVariantMap m = top.toMap();
    if (!parsed || top.metaType().id() != QMetaType::QVariantMap || m.value(kArchiverKey).toString() != kArchiverName ||
        !m.contains(kRootKey))
        return failed(QStringLiteral("not an archive"));
    // A missing version reads as 0 and is accepted, as is 1; 2 is refused before any of the tree
    // is decoded.
    if (m.value(kVersionKey).toLongLong() > kVersion)
        return failed(QStringLiteral("archive version %1 is newer than this program reads")
                          .arg(m.value(kVersionKey).toLongLong()));
    Decoder decoder;
    const QVariant root = decoder.decode(m.value(kRootKey));
    if (!decoder.error.isEmpty())
        return failed(decoder.error);
    if (ok)
        *ok = true;
    return root;
}

} // namespace pvl::Archive
