/*
 * Packs a folder tree into one archive through minizip, in a single pass over a sorted list of
 * paths. For each path zipDirectory settles the entry name and where its bytes come from, then
 * addEntry writes the header and data, with times and permissions supplied by fileInfoFor. The
 * first failure stops the pass and its text is the one reported, yet the open entry and the
 * archive are still closed before the partial file is deleted.
 */
#include "model/lifecycle/PVLZipDirectory.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <minizip/zip.h>
#include <zlib.h>

#include <sys/stat.h>

namespace pvl {

namespace {

// The high byte 3 marks a Unix host, which tells unpackers to read Unix permissions from the upper
// half of the external attributes; 20 stands for zip format 2.0.
constexpr uLong kMadeByUnix = (3u << 8) | 20u;
constexpr uLong kUtf8NamesFlag = 1u << 11;
// The classic size fields have 32 bits, so a file of 4294967295 bytes or more needs the zip64
// form.
constexpr qint64 kZip64Threshold = 0xffffffffLL;

zip_fileinfo fileInfoFor(const QFileInfo& info)
{
    // Zeroing leaves dosDate at 0, which makes minizip take the time from tmz_date.
    zip_fileinfo zi = {};
    const QDateTime t = info.lastModified().toLocalTime();
    const QDate d = t.date();
    const QTime tm = t.time();
    // Zip dates start in 1980, so a file from 1975 is stored as 1980 with its own month and day.
    // Months count from 0 here.
    zi.tmz_date.tm_year = uInt(qMax(1980, d.year()));
    zi.tmz_date.tm_mon = uInt(d.month() - 1);
    zi.tmz_date.tm_mday = uInt(d.day());
    zi.tmz_date.tm_hour = uInt(tm.hour());
    zi.tmz_date.tm_min = uInt(tm.minute());
    zi.tmz_date.tm_sec = uInt(tm.second());
    uLong mode = 0;
    const QFileDevice::Permissions p = info.permissions();
    if (p & QFileDevice::ReadOwner)
        mode |= S_IRUSR;
    if (p & QFileDevice::WriteOwner)
        mode |= S_IWUSR;
    if (p & QFileDevice::ExeOwner)
        mode |= S_IXUSR;
    if (p & QFileDevice::ReadGroup)
        mode |= S_IRGRP;
    if (p & QFileDevice::WriteGroup)
        mode |= S_IWGRP;
    if (p & QFileDevice::ExeGroup)
        mode |= S_IXGRP;
    if (p & QFileDevice::ReadOther)
        mode |= S_IROTH;
    if (p & QFileDevice::WriteOther)
        mode |= S_IWOTH;
    if (p & QFileDevice::ExeOther)
        mode |= S_IXOTH;
    mode |= info.isDir() ? S_IFDIR : S_IFREG;
    // The Unix mode belongs in the upper 16 bits: a regular file with mode 0644 is 0x81A4, giving
    // 0x81A40000.
    zi.external_fa = mode << 16;
    if (info.isDir())
        zi.external_fa |= 0x10; // the DOS directory attribute
    return zi;
}

bool addEntry(zipFile zf, const QString& name, const QFileInfo& info, const QString& source, QString* error)
{
    const QByteArray utf8Name = name.toUtf8();
    const zip_fileinfo zi = fileInfoFor(info);
    // This must be known before any data is written, because the local header comes first.
    const int zip64 = info.isFile() && info.size() >= kZip64Threshold ? 1 : 0;
    // Folders have no data and are stored with method 0. The negative window bits select raw
    // deflate, without the zlib header that zip entries must not have.
    if (zipOpenNewFileInZip4_64(zf, utf8Name.constData(), &zi, nullptr, 0, nullptr, 0, nullptr,
                                info.isDir() ? 0 : Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, kUtf8NamesFlag, zip64) != ZIP_OK) {
        *error = QStringLiteral("cannot add %1 to the archive").arg(name);
        return false;
    }
    bool ok = true;
    if (info.isFile()) {
        QFile f(source);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(source, f.errorString());
            ok = false;
        }
        QByteArray buf;
        while (ok && !(buf = f.read(1 << 20)).isEmpty()) {
            if (zipWriteInFileInZip(zf, buf.constData(), unsigned(buf.size())) != ZIP_OK) {
                *error = QStringLiteral("cannot write %1 into the archive").arg(name);
                ok = false;
            }
        }
        // An empty read means either the end of the file or a failure; only the error state tells
        // them apart.
        if (ok && f.error() != QFileDevice::NoError) {
            *error = QStringLiteral("cannot read %1: %2").arg(source, f.errorString());
            ok = false;
        }
    }
    // The entry is closed even after a failure, but an earlier error text is not overwritten.
    if (zipCloseFileInZip(zf) != ZIP_OK && ok) {
        *error = QStringLiteral("cannot finish %1 in the archive").arg(name);
        ok = false;
    }
    return ok;
}

} // namespace

bool zipDirectory(const QString& folder, const QString& zipPath, QString* error,
                  const QHash<QString, QString>& substitutes)
{
    QString localError;
    QString* err = error ? error : &localError;
    const QDir root(folder);
    if (!root.exists()) {
        *err = QStringLiteral("no folder %1").arg(folder);
        return false;
    }
    zipFile zf = zipOpen64(QFile::encodeName(zipPath).constData(), APPEND_STATUS_CREATE);
    if (!zf) {
        *err = QStringLiteral("cannot create %1").arg(zipPath);
        return false;
    }
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    // Sorting makes the order repeatable and puts a folder before its contents, as "a" precedes
    // "a/b".
    paths.sort();

    bool ok = true;
    for (const QString& path : std::as_const(paths)) {
        const QFileInfo info(path);
        if (info.isSymLink() || !(info.isFile() || info.isDir()))
            continue;
        QString name = root.relativeFilePath(path);
        // Only files are looked up, by relative name; folders keep their own entries.
        const auto substitute = info.isFile() ? substitutes.constFind(name) : substitutes.constEnd();
        if (substitute != substitutes.constEnd() && substitute->isEmpty())
            continue;
        if (info.isDir())
            name += QLatin1Char('/');
        // A substitute supplies the bytes only: time, permissions and the zip64 choice still come
        // from the original file.
        const QString source = substitute != substitutes.constEnd() ? *substitute : info.filePath();
        if (!addEntry(zf, name, info, source, err)) {
            ok = false;
            break;
        }
    }
    // Closing writes the central directory, without which the archive is unreadable, and releases
    // the handle, so it also runs after a failed entry.
    if (zipClose(zf, nullptr) != ZIP_OK && ok) {
        *err = QStringLiteral("cannot finish %1").arg(zipPath);
        ok = false;
    }
    if (!ok)
        QFile::remove(zipPath);
    return ok;
}

} // namespace pvl
