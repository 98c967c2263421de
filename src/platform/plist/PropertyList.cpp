#include "platform/plist/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimeZone>

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

namespace pvl::PropertyList {

namespace {

// Seconds between 1970-01-01 and the property-list epoch 2001-01-01.
constexpr qint64 kEpochDelta = 978307200;

plist_t toNode(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), toNode(it.value()));
        return dict;
    }
    case QMetaType::QVariantHash: {
        plist_t dict = plist_new_dict();
        const QVariantHash m = v.toHash();
        for (auto it = m.begin(); it != m.end(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), toNode(it.value()));
        return dict;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t arr = plist_new_array();
        for (const QVariant& item : v.toList())
            plist_array_append_item(arr, toNode(item));
        return arr;
    }
    case QMetaType::Bool:
        return plist_new_bool(v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return plist_new_uint(uint64_t(v.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return plist_new_uint(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return plist_new_data(b.constData(), uint64_t(b.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = v.toDateTime().toMSecsSinceEpoch() - kEpochDelta * 1000;
        int32_t sec = int32_t(ms / 1000);
        int32_t usec = int32_t((ms % 1000) * 1000);
        if (usec < 0) {
            usec += 1000000;
            sec -= 1;
        }
        return plist_new_date(sec, usec);
    }
    default:
        return plist_new_string(v.toString().toUtf8().constData());
    }
}

// Nesting deeper than this is refused (damaged or hostile data).
constexpr int kMaxDepth = 512;

// The value of a node; ok turns false for a tree that is no sound property list (a
// dictionary key of another kind than text, which a damaged binary list can hold, or
// nesting deeper than kMaxDepth).
QVariant fromNode(plist_t node, bool& ok, int depth = 0)
{
    if (!node || !ok)
        return {};
    if (depth > kMaxDepth) {
        ok = false;
        return {};
    }
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        QVariantMap m;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            // The key is read only once its kind is checked: libplist reads any other
            // kind of key with an assertion that ends the program.
            plist_t val = nullptr;
            plist_dict_next_item(node, it, nullptr, &val);
            if (!val)
                break;
            plist_t keyNode = plist_dict_item_get_key(val);
            if (!keyNode || plist_get_node_type(keyNode) != PLIST_KEY) {
                ok = false;
                break;
            }
            char* key = nullptr;
            plist_get_key_val(keyNode, &key);
            m.insert(QString::fromUtf8(key ? key : ""), fromNode(val, ok, depth + 1));
            std::free(key);
        }
        std::free(it);
        return ok ? QVariant(m) : QVariant();
    }
    case PLIST_ARRAY: {
        QVariantList l;
        const uint32_t n = plist_array_get_size(node);
        l.reserve(int(n));
        for (uint32_t i = 0; i < n && ok; ++i)
            l.append(fromNode(plist_array_get_item(node, i), ok, depth + 1));
        return ok ? QVariant(l) : QVariant();
    }
    case PLIST_STRING: {
        char* s = nullptr;
        plist_get_string_val(node, &s);
        QString r = QString::fromUtf8(s ? s : "");
        std::free(s);
        return r;
    }
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // libplist keeps negative integers as their two's complement; a value with the
        // top bit set reads back as negative unless the node is flagged unsigned.
        return qint64(u);
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return d;
    }
    case PLIST_DATA: {
        char* d = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &d, &len);
        QByteArray b(d, qsizetype(len));
        std::free(d);
        return b;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        const qint64 ms = (qint64(sec) + kEpochDelta) * 1000 + usec / 1000;
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    }
    case PLIST_KEY: {
        char* s = nullptr;
        plist_get_key_val(node, &s);
        QString r = QString::fromUtf8(s ? s : "");
        std::free(s);
        return r;
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return qint64(u);
    }
    default:
        return {};
    }
}

// Whether the data holds a text with a NUL character (in a binary list: an ASCII,
// UTF-16 or UTF-8 string object; in XML: a NUL byte, which well-formed XML never holds,
// or a character reference to 0). libplist reads such
// a text, as a value or as a dictionary key, with an assertion that ends the program, so
// such data is refused before it gets there. Damaged binary data otherwise is libplist's
// to refuse.
bool holdsTextWithNul(const QByteArray& bytes, bool binary)
{
    if (!binary) {
        if (bytes.contains('\0'))
            return true;
        static const QRegularExpression nulReference(QStringLiteral("&#([xX]0+|0+);"));
        return QString::fromLatin1(bytes).contains(nulReference);
    }
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const quint64 size = quint64(bytes.size());
    if (size < 40)
        return false;
    const auto readInt = [&](quint64 at, int width) -> std::optional<quint64> {
        // at comes from the data: compared so that no sum wraps around.
        if (width < 1 || width > 8 || at >= size || quint64(width) > size - at)
            return std::nullopt;
        quint64 v = 0;
        for (int i = 0; i < width; ++i)
            v = (v << 8) | d[at + quint64(i)];
        return v;
    };
    const quint64 trailer = size - 32;
    const int offsetWidth = d[trailer + 6];
    const std::optional<quint64> count = readInt(trailer + 8, 8);
    const std::optional<quint64> table = readInt(trailer + 24, 8);
    if (!count || !table)
        return false;
    for (quint64 i = 0; i < std::min(*count, size); ++i) {
        const std::optional<quint64> offset = readInt(*table + i * quint64(offsetWidth), offsetWidth);
        if (!offset || *offset >= size)
            continue;
        const int kind = d[*offset] >> 4;
        if (kind != 0x5 && kind != 0x6 && kind != 0x7)
            continue;
        quint64 length = d[*offset] & 0xF;
        quint64 start = *offset + 1;
        if (length == 0xF) { // the length follows as an integer object
            if (start >= size || (d[start] >> 4) != 0x1)
                continue;
            const int width = 1 << (d[start] & 0xF);
            const std::optional<quint64> l = readInt(start + 1, width);
            if (!l)
                continue;
            length = *l;
            start += 1 + quint64(width);
        }
        const quint64 unit = kind == 0x6 ? 2 : 1;
        if (length > size || start + length * unit > size)
            continue;
        for (quint64 c = 0; c < length; ++c) {
            const quint64 at = start + c * unit;
            if (d[at] == 0 && (unit == 1 || d[at + 1] == 0))
                return true;
        }
    }
    return false;
}

} // namespace

QByteArray serialize(const QVariant& value, Format format)
{
    plist_t root = toNode(value);
    char* out = nullptr;
    uint32_t len = 0;
    if (format == Format::Binary)
        plist_to_bin(root, &out, &len);
    else
        plist_to_xml(root, &out, &len);
    QByteArray bytes(out, qsizetype(len));
    if (format == Format::Binary)
        plist_to_bin_free(out);
    else
        plist_to_xml_free(out);
    plist_free(root);
    return bytes;
}

QVariant parse(const QByteArray& bytes, bool* ok)
{
    plist_t root = nullptr;
    if (!bytes.isEmpty()) {
        const bool binary = plist_is_binary(bytes.constData(), uint32_t(bytes.size()));
        if (holdsTextWithNul(bytes, binary))
            ; // refused: see holdsTextWithNul
        else if (binary)
            plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
        else
            plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
    }
    bool sound = root != nullptr;
    QVariant v = fromNode(root, sound);
    if (root)
        plist_free(root);
    if (ok)
        *ok = sound;
    return sound ? v : QVariant();
}

QVariant readFile(const QString& path, bool* ok)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return {};
    }
    return parse(f.readAll(), ok);
}

bool writeFile(const QString& path, const QVariant& value, Format format)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = serialize(value, format);
    if (f.write(bytes) != bytes.size())
        return false;
    return f.commit();
}

} // namespace pvl::PropertyList
