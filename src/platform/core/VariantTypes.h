#pragma once

#include <QMetaType>
#include <QVariant>

#include <cmath>
#include <optional>

namespace pvl {

// True for the QVariant types that hold a number, booleans included: the store and the
// predicate engine compare all of them numerically.
inline bool isNumericType(int typeId)
{
    switch (typeId) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

inline bool isNumericValue(const QVariant& v)
{
    return isNumericType(v.typeId());
}

// The value as a number when it holds a finite one; booleans, other kinds and numbers
// that are not finite read as missing, so outside data cannot pass them on as amounts.
inline std::optional<double> finiteNumber(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool || !isNumericValue(v))
        return std::nullopt;
    const double d = v.toDouble();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

} // namespace pvl
