/*
 * Turns drawing paths into archive data and back, and reads archived colours from the defaults.
 * What is read is checked by type before use, so data of another kind ends in a reason or the
 * fallback colour.
 */
#include "input/mouse/PVLDrawingArchive.h"

#include "platform/archive/Archive.h"
#include "platform/core/UserDefaults.h"

#include <QVariant>

namespace PVLDrawingArchive {

QByteArray archivedPaths(const QList<QPainterPath>& paths)
{
    QVariantList list;
    // The root is a list even for a single path. An empty list can be archived, but reading it
    // back fails because it holds no path.
    for (const QPainterPath& p : paths)
        list.append(QVariant::fromValue(p));
    return pvl::Archive::archivedDataWithRootObject(list);
}

std::optional<QList<QPainterPath>> pathsFromData(const QByteArray& data, QString* why)
{
    const auto fail = [why](const QString& reason) -> std::optional<QList<QPainterPath>> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (data.isEmpty())
        return fail(QStringLiteral("no drawing data"));
    // The archive must know the path type before it decodes.
    pvl::Archive::registerTypesForReading<QPainterPath>();
    bool ok = false;
    QString error;
    const QVariant root = pvl::Archive::unarchiveObjectWithData(data, &ok, &error);
    if (!ok)
        return fail(QStringLiteral("drawing data does not decode: %1").arg(error));
    const QMetaType pathType = QMetaType::fromType<QPainterPath>();
    QList<QPainterPath> paths;
    if (root.metaType() == pathType) {
        paths.append(root.value<QPainterPath>());
    } else if (root.metaType() == QMetaType::fromType<QVariantList>()) {
        // A list of two paths and a string gives two paths.
        for (const QVariant& v : root.toList())
            if (v.metaType() == pathType)
                paths.append(v.value<QPainterPath>());
    }
    // A root of another type, an empty list and a list without paths all end here, so a returned
    // list has at least one path.
    if (paths.isEmpty())
        return fail(QStringLiteral("drawing data holds no path"));
    return paths;
}

QColor colorForKey(const QString& key, const QColor& fallback)
{
    const QByteArray data = pvl::UserDefaults::standard().dataForKey(key);
    if (!data.isEmpty()) {
        const QVariant v = pvl::Archive::unarchiveObjectWithData(data);
        // Data that does not decode, holds another type or holds an invalid colour gives the
        // fallback.
        if (v.metaType() == QMetaType::fromType<QColor>() && v.value<QColor>().isValid())
            return v.value<QColor>();
    }
    return fallback;
}

} // namespace PVLDrawingArchive
