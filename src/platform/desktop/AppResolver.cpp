#include "platform/desktop/AppResolver.h"

#include "platform/desktop/DesktopEntries.h"
#include "platform/plist/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <optional>

namespace pvl::AppResolver {

namespace {

// An Info.plist is a few kilobytes; a bigger file is no bundle description.
constexpr qint64 kMaxInfoPlistBytes = 1024 * 1024;

bool isDesktopEntryFile(const QString& path)
{
    return path.endsWith(QLatin1String(".desktop")) && QFileInfo(path).isFile();
}

// The bundle's Info.plist as a dictionary; empty when there is none or it is unreadable.
QVariantMap bundleInfo(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return {};
    for (const QString& name : {QStringLiteral("/Contents/Info.plist"), QStringLiteral("/Info.plist")}) {
        QFile file(path + name);
        if (!file.exists())
            continue;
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
    const QVariant v = info.value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

} // namespace

QString localPath(const QString& pathOrURL)
{
    if (pathOrURL.isEmpty())
        return {};
    const QUrl url(pathOrURL, QUrl::StrictMode);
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
    if (file.entry)
        return file.entry->name;
    const QString display = stringValue(file.info, "CFBundleDisplayName");
    return display.isEmpty() ? stringValue(file.info, "CFBundleName") : display;
}

QString launchIdentifier(const QString& identifierOrPath)
{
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
