#pragma once

#include <QString>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

// Readers of the JSON settings that window actions keep in their rows. Numbers (and
// booleans, which the configurators write for flags) count; text, lists, non-finite
// numbers and the like read as absent, so imported rows cannot feed surprises into the
// geometry.
namespace PVLSettingsValues {

inline std::optional<double> number(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QLatin1String(key));
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Truncated toward zero and held within 32 bits; absent reads 0.
inline qint64 integer(const QVariantMap& map, const char* key)
{
    const double d = number(map, key).value_or(0);
    constexpr double kLimit = double(std::numeric_limits<qint32>::max());
    return qint64(std::trunc(std::clamp(d, -kLimit, kLimit)));
}

inline bool flag(const QVariantMap& map, const char* key)
{
    return integer(map, key) != 0;
}

// At single precision, as the settings were stored; absent reads 0.
inline double real(const QVariantMap& map, const char* key)
{
    return double(float(number(map, key).value_or(0)));
}

inline QString text(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

} // namespace PVLSettingsValues
