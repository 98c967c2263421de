#pragma once

#include <QMetaType>
#include <QVariant>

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

} // namespace pvl
