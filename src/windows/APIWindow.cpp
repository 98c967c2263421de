/*
 * Turns a snap record into a map of plain values and back. Encoding and decoding meet only through
 * the key strings, so a key changed on one side must change on the other. Decoding starts from a
 * fresh record and overwrites a field only when the stored value has a fitting type, so a partial
 * or damaged map still gives a usable record.
 */
#include "windows/APIWindow.h"

#include <optional>
#include <type_traits>

namespace {

// Sizes and points are stored as plain dictionaries, so that any property-list reader
// reads the archive.
QVariantMap sizeMap(const QSizeF& s)
{
    return {{QStringLiteral("width"), s.width()}, {QStringLiteral("height"), s.height()}};
}

QVariantMap pointMap(const QPointF& p)
{
    return {{QStringLiteral("x"), p.x()}, {QStringLiteral("y"), p.y()}};
}

// Accepts whole numbers as well as doubles, so a side stored as the integer 800 still reads as
// 800.0. Strings and booleans give nothing and are not converted.
std::optional<double> number(const QVariant& v)
{
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return v.toDouble();
    return std::nullopt;
}

// Sizes and points need a map with both numbers; with only a width, the field keeps its old value.
// Other fields need exactly their own type: a qint64 field takes a LongLong but ignores a plain
// Int, so the encoder must go on storing qint64 values.
template <typename T> void decode(const QVariantMap& coder, const char* key, T& field)
{
    const QVariant v = coder.value(QLatin1String(key));
    if constexpr (std::is_same_v<T, QSizeF> || std::is_same_v<T, QPointF>) {
        const bool isSize = std::is_same_v<T, QSizeF>;
        const QVariantMap m = v.toMap();
        const auto a = number(m.value(QLatin1String(isSize ? "width" : "x")));
        const auto b = number(m.value(QLatin1String(isSize ? "height" : "y")));
        if (v.typeId() == QMetaType::QVariantMap && a && b)
            field = T(*a, *b);
    } else if (v.typeId() == qMetaTypeId<T>()) {
        field = v.value<T>();
    }
}

} // namespace

APIWindow APIWindow::initWithWindowNumber(qint64 number)
{
    APIWindow w;
    w.windowNumber = number;
    return w;
}

// Leaves out positions and snap flags. A fresh record of window 7 gives "Number :7 OldSize: w
// -1.000000 h -1.000000 NewSize: w -1.000000 h-1.000000".
QString APIWindow::description() const
{
    return QString::asprintf("Number :%lli OldSize: w %f h %f NewSize: w %f h%f", static_cast<long long>(windowNumber),
                             oldSize.width(), oldSize.height(), newSize.width(), newSize.height());
}

QVariantMap APIWindow::encodeWithCoder() const
{
    return {
        {QStringLiteral("windowNumber"), windowNumber},
        {QStringLiteral("oldSize"), sizeMap(oldSize)},
        {QStringLiteral("newSize"), sizeMap(newSize)},
        {QStringLiteral("resizedPosition"), pointMap(resizedPosition)},
        {QStringLiteral("oldPosition"), pointMap(oldPosition)},
        {QStringLiteral("dragSnapped"), dragSnapped},
        {QStringLiteral("snappedByTitlebar"), snappedByTitlebar},
        {QStringLiteral("lastSnapPosition"), lastSnapPosition},
        {QStringLiteral("snappedViaNormalDrag"), snappedViaNormalDrag},
        {QStringLiteral("snappedViaSynthDrag"), snappedViaSynthDrag},
    };
}

APIWindow APIWindow::initWithCoder(const QVariantMap& coder)
{
    APIWindow w;
    decode(coder, "windowNumber", w.windowNumber);
    decode(coder, "oldSize", w.oldSize);
    decode(coder, "newSize", w.newSize);
    decode(coder, "resizedPosition", w.resizedPosition);
    decode(coder, "oldPosition", w.oldPosition);
    decode(coder, "dragSnapped", w.dragSnapped);
    decode(coder, "snappedByTitlebar", w.snappedByTitlebar);
    decode(coder, "lastSnapPosition", w.lastSnapPosition);
    decode(coder, "snappedViaNormalDrag", w.snappedViaNormalDrag);
    decode(coder, "snappedViaSynthDrag", w.snappedViaSynthDrag);
    return w;
}
