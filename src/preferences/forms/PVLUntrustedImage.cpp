/*
 * Decodes images from raw bytes, files, the pasteboard and drag or clipboard data. Every route
 * ends in one reader helper that sets the memory limit and the orientation handling, and a null
 * image stands for any failure. Sources with several representations are tried in order until one
 * decodes.
 */
#include "preferences/forms/PVLUntrustedImage.h"

#include "platform/pasteboard/Pasteboard.h"

#include <QBuffer>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

namespace PVLUntrustedImage {

namespace {

QImage read(QImageReader& reader)
{
    // Must precede the read. Qt keeps this limit for the whole process, so it applies to other
    // image readers as well; an image needing more memory fails to load.
    reader.setAllocationLimit(kAllocationLimitMB);
    // Applies the orientation stored in the image's metadata, so a rotated photo comes out
    // upright.
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    return reader.read();
}

bool isImageType(const QString& type)
{
    return type == QLatin1String(pvl::Pasteboard::kPNG) || type == QLatin1String(pvl::Pasteboard::kTIFF) ||
        type.startsWith(QLatin1String("image/"));
}

} // namespace

QImage fromData(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    // The reader does not own its device, so the buffer is declared first and outlives it.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return read(reader);
}

QImage fromFile(const QString& path)
{
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    return read(reader);
}

QImage fromPasteboard(const pvl::Pasteboard& pasteboard)
{
    for (const pvl::PasteboardItem& item : pasteboard.pasteboardItems()) {
        for (const QString& type : item.types()) {
            if (!isImageType(type))
                continue;
            const QImage image = fromData(item.dataForType(type));
            // A representation that fails to decode is passed over, and the item's next type or
            // the next item gets its turn.
            if (!image.isNull())
                return image;
        }
    }
    return {};
}

QImage fromMimeData(const QMimeData* mime)
{
    if (!mime)
        return {};
    for (const QString& format : mime->formats()) {
        if (!format.startsWith(QLatin1String("image/")))
            continue;
        const QImage image = fromData(mime->data(format));
        if (!image.isNull())
            return image;
    }
    // Files are tried only after the embedded data gave no image; URLs that are not local are
    // skipped, so nothing is downloaded.
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        const QImage image = fromFile(url.toLocalFile());
        if (!image.isNull())
            return image;
    }
    return {};
}

// Looks at formats and URLs without decoding, so true is no promise: a local text file passes here
// and fromMimeData() still returns a null image.
bool mayHoldImage(const QMimeData* mime)
{
    if (!mime)
        return false;
    for (const QString& format : mime->formats())
        if (format.startsWith(QLatin1String("image/")))
            return true;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            return true;
    return false;
}

} // namespace PVLUntrustedImage
