/*
 * Turns the file URLs of clips into paths, sizes, contents and thumbnails. Failures come back as
 * empty values, zero or no value, without logging. localPath decodes a URL into a path that can be
 * opened, whereas pathOfFileURL yields text for display; iconPreviewData builds on the former.
 */
#include "clipboard/PVLClipFiles.h"

#include "app/ui/PVLImageHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

namespace PVLClipFiles {

QString localPath(const QString& fileURL)
{
    const QUrl url(fileURL.trimmed());
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

QString pathOfFileURL(const QString& fileURL)
{
    QString path = QDir::cleanPath(fileURL.trimmed());
    path.remove(QStringLiteral("file:"));
    return path;
}

// Zero is ambiguous: an empty file gives it too.
qint64 fileSize(const QString& path)
{
    struct stat st
    { };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return qint64(st.st_size);
}

QString extension(const QString& path)
{
    // Only the part after the last dot counts: "a.tar.GZ" gives "gz".
    return QFileInfo(path).suffix().toLower();
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes)
{
    if (path.isEmpty())
        return std::nullopt;
    // Non-blocking, so opening a FIFO without a writer returns at once; fstat then
    // refuses it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st
    { };
    // Checks the opened descriptor, not the path, so the file tested is the one read even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray data;
    // The spare byte reveals growth: with a bound and size of 100, reading 101 bytes gets the file
    // refused below.
    data.resize(qsizetype(st.st_size) + 1);
    qsizetype total = 0;
    // read() may return less than asked, so it repeats until the buffer is full or the file ends.
    while (total < data.size()) {
        const ssize_t n = ::read(fd, data.data() + total, size_t(data.size() - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    ::close(fd);
    // A file that grew past the bound while being read is refused as well.
    if (total > maxBytes)
        return std::nullopt;
    data.truncate(total);
    return data;
}

QByteArray iconPreviewData(const QString& fileURL)
{
    const QString path = localPath(fileURL);
    if (path.isEmpty())
        return {};
    // Only a regular image file within the bound is drawn as itself.
    struct stat st
    { };
    const bool drawable = ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size <= kMaxImageFileBytes;
    const QImage image = PVLImageHelpers::imageWithPreviewOfFileAtPath(fileURL.trimmed(), QSizeF(70, 70), drawable);
    if (image.isNull())
        return {};
    const QByteArray data = PVLImageHelpers::thumbnailImageData(image);
    // Turns any empty result into a null array, the same value the earlier returns give.
    return data.isEmpty() ? QByteArray() : data;
}

} // namespace PVLClipFiles
