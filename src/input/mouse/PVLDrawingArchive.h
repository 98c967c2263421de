#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QString>

#include <optional>

// The stored variations of a drawing (the `bezierPath` data of its Trait): the program's
// keyed archive of a list of paths, one per variation. Older data holds one archived path
// instead of a list; readers take both.
namespace PVLDrawingArchive {

QByteArray archivedPaths(const QList<QPainterPath>& paths);

// The variations, or nothing (with the reason) when the data does not decode or holds no
// path. Entries of a list that are no path are left out.
std::optional<QList<QPainterPath>> pathsFromData(const QByteArray& data, QString* why = nullptr);

// The colour archived under the defaults key (the drawing colours), else the fallback.
QColor colorForKey(const QString& key, const QColor& fallback);

} // namespace PVLDrawingArchive
