/*
 * Answers the phone's browsing requests with maps that use item numbers as keys and carry paths,
 * folder flags and small images. Folder listings and the later icon requests read the directory
 * afresh with the same filter and sort, so a number names the same item in both as long as the
 * folder does not change. Nothing is cached between calls. Listings and favourites also carry a
 * "currentFolder" entry that tells which view they belong to.
 */
#include "input/devices/PVLFileBrowser.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTimeZone>

namespace {

const QStringList kPictureAndVideoExtensions = {QStringLiteral("jpg"),  QStringLiteral("png"),  QStringLiteral("gif"),
                                                QStringLiteral("avi"),  QStringLiteral("mp4"),  QStringLiteral("mkv"),
                                                QStringLiteral("h264"), QStringLiteral("x264"), QStringLiteral("jpeg"),
                                                QStringLiteral("mov")};

// Both folder requests must go through this function, because their item numbers are positions in
// its result. Hidden entries are left out, while QDir::System keeps special files and broken links
// in.
QFileInfoList folderItems(const QString& path, bool* ok = nullptr)
{
    QDir dir(path);
    if (ok)
        *ok = !path.isEmpty() && dir.exists();
    // The empty path is tested by itself because QDir takes it as the working directory, which
    // would then be listed.
    if (path.isEmpty() || !dir.exists())
        return {};
    return dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

// A picture of the item: itself for pictures and videos that can be drawn, else its
// file type's icon.
QImage previewOf(const QFileInfo& item, qreal points)
{
    // The suffix is lowered first, so "IMG.JPG" counts as a picture although the list holds only
    // "jpg".
    const bool picture = kPictureAndVideoExtensions.contains(item.suffix().toLower());
    return PVLImageHelpers::imageWithPreviewOfFileAtPath(item.absoluteFilePath(), QSizeF(points, points), picture);
}

QByteArray thumbnail(const QImage& image, qreal points)
{
    // A null image gives an empty array, which iconsForFolder uses to leave the item out.
    return image.isNull() ? QByteArray() : PVLImageHelpers::thumbnailImage(image, QRectF(0, 0, points, points));
}

QVariantMap placeEntry(const QString& path, bool folder)
{
    return {{QStringLiteral("icon"), thumbnail(previewOf(QFileInfo(path), 70), 70)},
            {QStringLiteral("path"), path},
            {QStringLiteral("isFolder"), folder}};
}

// The places a file manager's side bar shows: the user's folders and the bookmarks.
QStringList favouriteItems()
{
    QStringList items;
    for (auto location :
         {QStandardPaths::HomeLocation, QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
          QStandardPaths::DownloadLocation, QStandardPaths::MusicLocation, QStandardPaths::PicturesLocation,
          QStandardPaths::MoviesLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        // Several locations can name the same folder; the first one keeps its place and the later
        // ones are dropped.
        if (!path.isEmpty() && !items.contains(path))
            items.append(path);
    }
    QFile bookmarks(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                    QStringLiteral("/gtk-3.0/bookmarks"));
    if (bookmarks.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : bookmarks.readAll().split('\n')) {
            const QUrl url(QString::fromUtf8(line.split(' ').value(0)));
            if (url.isLocalFile() && !items.contains(url.toLocalFile()))
                items.append(url.toLocalFile());
        }
    }
    return items;
}

// The "MimeType" key of a desktop entry's main group.
QStringList mimeTypesOfEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool mainGroup = false;
    // Only the main group counts, since other groups, such as those for actions, may follow it.
    // "MimeType=" has nine characters, so "MimeType=text/plain;text/html;" gives the two types,
    // and the empty part after the last semicolon is skipped.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            mainGroup = line == "[Desktop Entry]";
        else if (mainGroup && line.startsWith("MimeType="))
            return QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    return {};
}

QStringList favouriteVolumes()
{
    QStringList volumes;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        // Keeps the root and the usual mount places for users' drives, which leaves out system
        // mounts such as "/proc" or "/boot". The prefixes end in a slash, so a volume mounted at
        // "/mnt" itself is not listed.
        const QString root = v.rootPath();
        if (v.isValid() && v.isReady() &&
            (root == QLatin1String("/") || root.startsWith(QLatin1String("/media/")) ||
             root.startsWith(QLatin1String("/run/media/")) || root.startsWith(QLatin1String("/mnt/"))))
            volumes.append(root);
    }
    return volumes;
}

} // namespace

bool PVLFileBrowser::isFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && info.suffix().toLower() != QLatin1String("app");
}

QVariantMap PVLFileBrowser::favoritesWithIcons(bool)
{
    QVariantMap result;
    // One count runs through volumes and favourites, and a skipped item uses no number. The map
    // sorts its keys as text, with "10" before "2", so the order of the places lies in the numbers
    // and not in the map.
    int number = 0;
    for (const QString& volume : favouriteVolumes())
        result.insert(QString::number(number++), placeEntry(volume, isFolder(volume)));
    for (const QString& item : favouriteItems()) {
        const QFileInfo info(item);
        if (!info.exists() || info.suffix() == QLatin1String("cannedSearch"))
            continue;
        result.insert(QString::number(number++), placeEntry(item, info.isDir()));
    }
    result.insert(QStringLiteral("currentFolder"), kFavoritesMarker);
    return result;
}

QVariantMap PVLFileBrowser::contentsOfFolder(const QString& path, int iconMode)
{
    QVariantMap result;
    // A missing folder gives no items, so the result then holds only "currentFolder".
    const QFileInfoList items = folderItems(path);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QFileInfo& item = items.at(i);
        QByteArray icon;
        // Drawing previews is limited to the first kPreviewItems so that a large folder is
        // answered soon; the other entries carry an empty icon, and iconsForFolder can supply
        // theirs.
        if (iconMode == 2 && i < kPreviewItems)
            icon = thumbnail(previewOf(item, 74), 70);
        result.insert(QString::number(i),
                      QVariantMap{{QStringLiteral("icon"), icon},
                                  {QStringLiteral("path"), item.absoluteFilePath()},
                                  {QStringLiteral("isFolder"), isFolder(item.absoluteFilePath())},
                                  {QStringLiteral("size"), qint64(item.size())},
                                  {QStringLiteral("date"), item.lastModified().toUTC()}});
    }
    result.insert(QStringLiteral("currentFolder"), path);
    return result;
}

QVariantMap PVLFileBrowser::iconsForFolder(const QString& path, qint64 fromIndex)
{
    QVariantMap result;
    const QFileInfoList items = folderItems(path);
    const qint64 first = std::max<qint64>(0, fromIndex);
    // The window is cut at both ends. In a folder of 25 items, fromIndex 10 gives 10 to 24, and
    // fromIndex -5 gives 0 to 15. An empty folder makes last -1, so the loop does not run.
    const qint64 last = std::min<qint64>(items.size() - 1, fromIndex + kIconWindow - 1);
    for (qint64 i = first; i <= last; ++i) {
        const QByteArray icon = thumbnail(previewOf(items.at(i), 60), 60);
        if (!icon.isEmpty())
            result.insert(QString::number(i), icon);
    }
    return result;
}

QVariantMap PVLFileBrowser::listOpenWithForPath(const QUrl& url)
{
    QStringList names;
    if (url.isLocalFile()) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(url.toLocalFile());
        // The file's own type and its direct parents all count, so an editor registered for plain
        // text is also offered for a source file whose type derives from it.
        QStringList wanted = type.parentMimeTypes();
        wanted.prepend(type.name());
        for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
            QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = it.next();
                const QStringList types = mimeTypesOfEntry(file);
                const QString name = QFileInfo(file).fileName();
                for (const QString& t : wanted)
                    if (types.contains(t) && !names.contains(name)) {
                        // Entries are known by file name alone, so the same name found in a second
                        // applications folder is listed once.
                        names.append(name);
                        break;
                    }
            }
        }
    }
    names.sort();
    return {{QStringLiteral("0"), names}};
}

std::optional<QVariantMap> PVLFileBrowser::contentsOfFile(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    QFile file(url.toLocalFile());
    // A first test on the reported size avoids reading a large file at all. A file of exactly 64
    // MiB still passes.
    if (file.size() > kMaxFileBytes) {
        PVLLog("PVR", "not sending %1 to the phone: larger than %2 MiB", url.toLocalFile(), kMaxFileBytes >> 20);
        return std::nullopt;
    }
    // Folders, pipes and devices are refused before opening, since opening a pipe could block the
    // caller.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asks for one byte more than the limit, because a file can grow after the size test or report
    // a size of 0 while it has content. Getting that extra byte proves the file is too large.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        return std::nullopt;
    const QString encoded = QString::fromLatin1(url.toEncoded());
    return QVariantMap{{QStringLiteral("data"), bytes},
                       {QStringLiteral("name"), encoded.section(QLatin1Char('/'), -1)}};
}
