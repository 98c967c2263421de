#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace pvl {

// The program's one keyed-archive codec: a QVariant tree stored as a binary property
// list, read back with the same value kinds and values.
//
// Plain property-list kinds stay plain (readable by any property-list reader):
// QString, bool, qint64, double, QByteArray, UTC QDateTime, QVariantList, QVariantMap.
// Every other kind is a tagged dictionary {"$class": <type name>, ...}:
// - other numbers (int, uint, float, ...) and QStringList / QVariantHash keep their
//   exact type ("$value" holds the plain form);
// - Qt value types with stream operators (QColor, QFont, QBrush, QPen, QImage,
//   QPainterPath, QPolygonF, QPointF, QRectF, QSizeF, QTransform, QTextFormat and its
//   kinds, QTextLength, QUrl, QUuid, zoned QDateTime, ...) are written with Qt's own
//   versioned data-stream form ("$data"), which keeps every attribute;
// - a nil value is {"$class": "nil"}; a map that itself holds a "$class" key is
//   wrapped so that it cannot be mistaken for a tagged value.
// Kinds without a stream form (pointers, custom structs without operators) are not
// archived: archiving fails with an error naming the type.
namespace Archive {

// Empty data (and an error message) when the tree holds a kind that cannot be stored.
QByteArray archivedDataWithRootObject(const QVariant& root, QString* error = nullptr);

// The tree, or an invalid QVariant with ok = false and an error message when the data
// is no archive of this codec or is damaged. A stored nil also gives an invalid
// QVariant, but with ok = true.
QVariant unarchiveObjectWithData(const QByteArray& data, bool* ok = nullptr, QString* error = nullptr);

// A stored value whose type is not built into Qt (QTextCharFormat, QTextBlockFormat,
// QPainterPath, ...) is looked up by its type's name when read, and a process knows that
// name only once the type is registered: archiving registers it, but a process that
// reads what an earlier one stored may never have used the type. A reader registers the
// types it expects before it unarchives.
template <class... Types> void registerTypesForReading()
{
    (qRegisterMetaType<Types>(), ...);
}

} // namespace Archive
} // namespace pvl
