/*
 * Finds the application that opens a MIME type by reading the desktop's association files
 * directly. Candidate files are listed by precedence, each yields its ids for the type, and the
 * first id with an installed desktop entry wins. The result is that id without its suffix, or an
 * empty string when nothing matches. Files are read anew on each call.
 */
#include "platform/nowplaying/DefaultApplications.h"

#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>

namespace pvl {

namespace {

constexpr QLatin1String kDesktopSuffix(".desktop");

// The desktop ids listed for the type in one group of an ini-style file, in order.
QStringList entriesIn(const QString& path, const QString& group, const QString& mimeType)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    bool inGroup = false;
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other header ends the group, so the same type listed under another group is not
            // picked up.
            inGroup = line == header;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A position above 0 rules out lines without an equals sign (-1) and with an empty key
        // (0). For text/plain, the line text/plain=a.desktop;b.desktop; gives a.desktop and
        // b.desktop. The first matching line ends the search of this file.
        if (eq > 0 && line.left(eq).trimmed() == mimeType)
            return line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    return {};
}

// The first listed id whose entry is installed, without its suffix.
QString firstInstalled(const QStringList& ids)
{
    for (QString id : ids) {
        id = id.trimmed();
        // An id is a bare file name; one with a slash would make the lookup below leave the
        // applications folders.
        if (!id.endsWith(kDesktopSuffix) || id.contains(QLatin1Char('/')))
            continue;
        // Uninstalled applications can linger in the lists, so the search moves on to the next id.
        // An installed player.desktop comes back as player.
        if (!QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id).isEmpty())
            return id.chopped(kDesktopSuffix.size());
    }
    return {};
}

// The mimeapps.list files in the order the desktop reads them.
QStringList mimeappsLists()
{
    QStringList names{QStringLiteral("mimeapps.list")};
    for (const QString& desktop :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        names.prepend(desktop.toLower() + QStringLiteral("-mimeapps.list"));
    QStringList files;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        for (const QString& name : names)
            files << dir + QLatin1Char('/') + name;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        for (const QString& name : names)
            files << dir + QLatin1Char('/') + name;
    return files;
}

} // namespace

QString defaultApplicationForMimeType(const QString& mimeType)
{
    const QStringList lists = mimeappsLists();
    // The group is the outer loop, so a default in the last file still beats an added association
    // in the first.
    for (const char* group : {"Default Applications", "Added Associations"})
        for (const QString& list : lists)
            if (const QString id = firstInstalled(entriesIn(list, QLatin1String(group), mimeType)); !id.isEmpty())
                return id;
    // Last resort: the cache of types that installed entries declare themselves, consulted only
    // when no list names an installed application.
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QStringList ids =
            entriesIn(dir + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache"), mimeType);
        if (const QString id = firstInstalled(ids); !id.isEmpty())
            return id;
    }
    return {};
}

} // namespace pvl
