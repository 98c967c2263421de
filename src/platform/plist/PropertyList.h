#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace pvl {

// Property lists through libplist. Values map to QVariant as:
// dictionary <-> QVariantMap, array <-> QVariantList, string <-> QString,
// integer <-> qint64 (or quint64 above its range), real <-> double, boolean <-> bool,
// data <-> QByteArray, date <-> QDateTime (UTC). Other QVariant kinds convert to
// string when written.
namespace PropertyList {

enum class Format
{
    Xml,
    Binary
};

QByteArray serialize(const QVariant& value, Format format = Format::Binary);
// Reads XML or binary; an invalid QVariant (and ok = false) for anything unreadable.
QVariant parse(const QByteArray& bytes, bool* ok = nullptr);

QVariant readFile(const QString& path, bool* ok = nullptr);
// Writes atomically (temporary file, then rename); false on failure.
bool writeFile(const QString& path, const QVariant& value, Format format = Format::Xml);

} // namespace PropertyList
} // namespace pvl
