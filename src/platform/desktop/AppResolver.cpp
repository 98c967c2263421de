/*
 * Finds out which application a stored path, file URL, identifier or MIME type stands for, and
 * what it is called. Paths and file URLs are first reduced to a local path, then read as a desktop
 * entry or as a bundle's Info.plist. MIME types are looked up in the mimeapps.list files and after
 * them in the mimeinfo.cache files, where an entry counts once it is installed. This code keeps no
 * state between calls, and a failed lookup travels on as an empty value, not as an error.
 */
#include "platform/desktop/AppResolver.h"

#include "platform/desktop/DesktopEntries.h"
#include "platform/plist/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <optional>

namespace pvl::AppResolver {

namespace {

// An Info.plist is a few kilobytes; a bigger file is no bundle description.
constexpr qint64 kMaxInfoPlistBytes = 1024 * 1024;

bool isDesktopEntryFile(const QString& path)
{
    // The isFile test matters for a folder whose name ends in ".desktop": it is not an entry and
    // goes on to be read as a bundle.
    return path.endsWith(QLatin1String(".desktop")) && QFileInfo(path).isFile();
}

// The bundle's Info.plist as a dictionary; empty when there is none or it is unreadable.
QVariantMap bundleInfo(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return {};
    // The first of the two files that exists decides. If Contents/Info.plist is there but too big
    // or unreadable, the flat layout is not tried.
    for (const QString& name : {QStringLiteral("/Contents/Info.plist"), QStringLiteral("/Info.plist")}) {
        QFile file(path + name);
        if (!file.exists())
            continue;
        // The size is tested before readAll, so an oversized file is never loaded into memory; one
        // of exactly 1048576 bytes is still read.
        if (file.size() > kMaxInfoPlistBytes || !file.open(QIODevice::ReadOnly))
            return {};
        bool ok = false;
        const QVariant contents = PropertyList::parse(file.readAll(), &ok);
        return ok && contents.typeId() == QMetaType::QVariantMap ? contents.toMap() : QVariantMap();
    }
    return {};
}

QString stringValue(const QVariantMap& info, const char* key)
{
    // The type is compared instead of converting, so a number or a date under the key counts as
    // missing and does not become text.
    const QVariant v = info.value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// The id a mimeapps.list or mimeinfo.cache names ("org.gnome.Nautilus.desktop") when it is
// installed; empty otherwise.
QString installedId(QString name)
{
    name = name.trimmed();
    if (!name.endsWith(QLatin1String(".desktop")))
        return {};
    if (QStandardPaths::locate(QStandardPaths::ApplicationsLocation, name).isEmpty())
        return {};
    // Cuts the 8 characters of the suffix from the by-value copy: "org.gnome.Nautilus.desktop"
    // becomes "org.gnome.Nautilus".
    name.chop(int(qstrlen(".desktop")));
    return name;
}

// The first installed application a key-file group lists for the MIME type.
QString firstListed(const QString& path, QLatin1String group, const QString& mimeType)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // The equals sign belongs to the prefix so that a search for "text/x-c" does not match a line
    // for "text/x-c++src".
    const QString prefix = mimeType + QLatin1Char('=');
    QTextStream in(&file);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == group;
            continue;
        }
        if (!inGroup || !line.startsWith(prefix))
            continue;
        // "inode/directory=a.desktop;b.desktop;" yields "b" when just b is installed; the empty
        // part after the last semicolon is dropped. If no listed entry is installed, reading goes
        // on with the next line.
        for (const QString& name : line.mid(prefix.size()).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (const QString id = installedId(name); !id.isEmpty())
                return id;
    }
    return {};
}

} // namespace

QString defaultApplicationId(const QString& mimeType)
{
    // The desktop's own list ("xfce-mimeapps.list") before the general one, per folder.
    QStringList names;
    // With "ubuntu:GNOME" the names are "ubuntu-mimeapps.list", "gnome-mimeapps.list" and
    // "mimeapps.list"; with the variable unset, the last one alone.
    for (const QString& desktop :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        names << desktop.toLower() + QStringLiteral("-mimeapps.list");
    names << QStringLiteral("mimeapps.list");
    QStringList lists;
    // Folders form the outer loop, so the general list of an earlier folder wins over a
    // desktop-specific list of a later one.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        for (const QString& name : names)
            lists << QDir(folder).filePath(name);
    for (const QString& folder : DesktopEntries::applicationFolders())
        for (const QString& name : names)
            lists << QDir(folder).filePath(name);
    for (const QString& list : lists)
        if (const QString id = firstListed(list, QLatin1String("[Default Applications]"), mimeType); !id.isEmpty())
            return id;
    for (const QString& folder : DesktopEntries::applicationFolders()) {
        const QString cache = QDir(folder).filePath(QStringLiteral("mimeinfo.cache"));
        if (const QString id = firstListed(cache, QLatin1String("[MIME Cache]"), mimeType); !id.isEmpty())
            return id;
    }
    return {};
}

QString desktopIdentifier(const QString& identifier)
{
    if (identifier.compare(QLatin1String(kFileManagerIdentifier), Qt::CaseInsensitive) != 0)
        return identifier;
    // Can be empty when no default for folders is installed, so callers have to expect an empty
    // identifier even for a non-empty argument.
    return defaultApplicationId(QStringLiteral("inode/directory"));
}

QString shownName(const QString& identifier, const QString& storedName)
{
    if (identifier.compare(QLatin1String(kFileManagerIdentifier), Qt::CaseInsensitive) != 0)
        return storedName;
    const QString id = desktopIdentifier(identifier);
    DesktopEntry entry;
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id + QStringLiteral(".desktop"));
    // The id is tested first because an empty one makes the lookup above search for a file called
    // just ".desktop"; parse is then not reached.
    if (id.isEmpty() || !DesktopEntries::parse(path, id, &entry) || entry.name.isEmpty())
        return QStringLiteral("File Manager");
    return entry.name;
}

QString localPath(const QString& pathOrURL)
{
    if (pathOrURL.isEmpty())
        return {};
    const QUrl url(pathOrURL, QUrl::StrictMode);
    // Plain paths leave here: "/opt/a.app" has no scheme, and a path with a stray percent sign
    // fails strict URL parsing.
    if (!url.isValid() || url.scheme().isEmpty())
        return QDir::cleanPath(pathOrURL);
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0 ||
        !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return {};
    // Qt reads a file URL with a host as a network path: localhost names this machine.
    const QString path = url.host().isEmpty() ? url.toLocalFile() : url.path();
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

namespace {

// What the file at a path or URL tells of its application: its desktop entry, else the
// bundle's Info.plist.
struct AppFile
{
    std::optional<DesktopEntry> entry;
    QVariantMap info;
};

AppFile appFileAt(const QString& pathOrURL)
{
    AppFile file;
    const QString path = localPath(pathOrURL);
    if (path.isEmpty())
        return file;
    // An entry file that does not parse leaves both fields empty; it is not tried as a bundle
    // afterwards.
    if (isDesktopEntryFile(path)) {
        DesktopEntry entry;
        if (DesktopEntries::parse(path, DesktopEntries::idForPath(path), &entry))
            file.entry = entry;
        return file;
    }
    file.info = bundleInfo(path);
    return file;
}

} // namespace

QString bundleIdentifierForPath(const QString& pathOrURL)
{
    const AppFile file = appFileAt(pathOrURL);
    return file.entry ? file.entry->id : stringValue(file.info, "CFBundleIdentifier");
}

QString displayNameForPath(const QString& pathOrURL)
{
    const AppFile file = appFileAt(pathOrURL);
    // Once an entry was read its name is final, even if empty, since info is filled for bundles
    // alone.
    if (file.entry)
        return file.entry->name;
    const QString display = stringValue(file.info, "CFBundleDisplayName");
    return display.isEmpty() ? stringValue(file.info, "CFBundleName") : display;
}

QString launchIdentifier(const QString& identifierOrPath)
{
    // Only a leading slash or a lower-case "file:" marks a path, so "org.gnome.Nautilus" passes
    // through unchanged without touching the disk.
    if (identifierOrPath.startsWith(QLatin1Char('/')) || identifierOrPath.startsWith(QLatin1String("file:")))
        return bundleIdentifierForPath(identifierOrPath);
    return identifierOrPath;
}

OpenPanelRequest applicationOpenPanel(const QString& message)
{
    OpenPanelRequest panel;
    for (const QString& folder : DesktopEntries::applicationFolders()) {
        if (QFileInfo(folder).isDir()) {
            panel.directory = folder;
            break;
        }
    }
    panel.allowedFileTypes = {QStringLiteral("desktop"), QStringLiteral("app")};
    panel.allowsMultipleSelection = false;
    panel.message = message;
    return panel;
}

} // namespace pvl::AppResolver
