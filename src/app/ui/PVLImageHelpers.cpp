/*
 * Finds pictures, rescales them and turns them into bytes or files. Lookups by name, application
 * identifier or file path try one source after another, moving on when a picture comes out null.
 * Thumbnails and ratio-keeping resizes take their size from fittedSize() and their pixels from
 * drawnCopy(); thumbnails then pass through pngData(). Saving encodes the whole picture in memory
 * before the target file is touched. isGrayScale() and saveAsImageType() take the QImage by
 * reference and may change it.
 */
#include "app/ui/PVLImageHelpers.h"

#include "app/ui/PVLIconCatalogue.h"

#include "app/PVLLog.h"
#include "platform/desktop/AppResolver.h"
#include "platform/desktop/Desktop.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <cmath>

#include <gif_lib.h>

namespace PVLImageHelpers {

namespace {

// giflib calls this for each piece of output; UserData is the pointer given to EGifOpen(), here
// gifData()'s byte array. Returning anything but length would count as a write error.
int appendToBuffer(GifFileType* gif, const GifByteType* bytes, int length)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
    return length;
}

// One GIF picture of the image in at most 256 colours (Qt picks the palette); a pixel
// that is fully transparent gets the transparent colour. Empty on failure.
QByteArray gifData(const QImage& image)
{
    QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither | Qt::PreferDither);
    if (indexed.isNull() || indexed.colorCount() == 0)
        return {};
    QList<QRgb> colors = indexed.colorTable();
    // A GIF frame can name just one transparent index, so the search stops at the first entry with
    // alpha 0; -1 means there is none.
    int transparent = -1;
    for (int i = 0; i < colors.size(); ++i)
        if (qAlpha(colors[i]) == 0) {
            transparent = i;
            break;
        }
    // A GIF palette has a power-of-two size from 2 to 256 entries.
    int paletteSize = 2;
    // 5 colours give a palette of 8, 200 give 256, and the spare entries stay black.
    // GifMakeMapObject() returns null for other sizes.
    while (paletteSize < colors.size())
        paletteSize *= 2;
    std::vector<GifColorType> palette(size_t(paletteSize), GifColorType{0, 0, 0});
    for (int i = 0; i < colors.size(); ++i)
        palette[size_t(i)] =
            GifColorType{GifByteType(qRed(colors[i])), GifByteType(qGreen(colors[i])), GifByteType(qBlue(colors[i]))};
    ColorMapObject* map = GifMakeMapObject(paletteSize, palette.data());
    if (!map)
        return {};
    QByteArray out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendToBuffer, &error);
    if (!gif) {
        GifFreeMapObject(map);
        return {};
    }
    // The transparency extension needs GIF89a, and the version is written along with the screen
    // descriptor, so it must be set first. The extension in turn must precede the image it applies
    // to.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, indexed.width(), indexed.height(), 8, 0, map) == GIF_OK;
    if (ok && transparent >= 0) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.TransparentColor = transparent;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < indexed.height(); ++y)
        ok = EGifPutLine(gif, const_cast<GifByteType*>(indexed.constScanLine(y)), indexed.width()) == GIF_OK;
    // The call stands left of && so that it also runs after a failed step: it frees gif and, on
    // success, completes the data in out.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok ? out : QByteArray();
}

const QString kGrayscaleKey = QStringLiteral("grayscale");

// The size that fits source into limit without enlarging it.
QSizeF fittedSize(const QSizeF& source, const QSizeF& limit)
{
    if (limit.width() >= source.width() && limit.height() >= source.height())
        return source;
    // The smaller factor makes both sides fit: 200 x 100 into 70 x 70 gives min(0.35, 0.7) = 0.35,
    // so 70 x 35.
    const qreal k = std::min(limit.width() / source.width(), limit.height() / source.height());
    return source * k;
}

// The size is an upper bound, since QIcon may return a smaller pixmap than asked for. Going
// through QPixmap needs a QGuiApplication.
QImage iconImage(const QIcon& icon, const QSize& size = QSize(128, 128))
{
    if (icon.isNull())
        return {};
    return icon.pixmap(size).toImage();
}

// The Icon= entry of an installed application's desktop entry named after the identifier.
QString desktopEntryIcon(const QString& bundleIdentifier)
{
    return desktopEntryValue(bundleIdentifier, QStringLiteral("Icon"));
}

// An Icon= value may be a theme name or an absolute file path. Callers take a null result as the
// signal to try their next source.
QImage iconNamedOrAtPath(const QString& icon)
{
    if (icon.isEmpty())
        return {};
    if (QDir::isAbsolutePath(icon))
        return QImage(icon);
    return iconImage(QIcon::fromTheme(icon));
}

} // namespace

QByteArray pngData(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

QString desktopEntryPath(const QString& bundleIdentifier)
{
    if (bundleIdentifier.isEmpty() || bundleIdentifier.contains(QLatin1Char('/')))
        return {};
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, bundleIdentifier + QStringLiteral(".desktop"));
}

QString desktopEntryValue(const QString& bundleIdentifier, const QString& key)
{
    const QString path = desktopEntryPath(bundleIdentifier);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // With the equals sign in the prefix, "Name" does not match a localised line such as
    // Name[de]=Dateien.
    const QString prefix = key + QLatin1Char('=');
    QTextStream in(&file);
    // Other groups, such as desktop actions, have Name and Icon keys of their own, which must not
    // be picked up.
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QStringLiteral("[Desktop Entry]");
        else if (inEntry && line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return {};
}

QImage drawnCopy(const QImage& source, QSize pixels, qreal ratio, const QSizeF& targetPoints)
{
    QImage out(pixels.expandedTo(QSize(1, 1)), QImage::Format_RGBA8888);
    // Set before painting starts, so that the painter works in points: targetPoints of 40 x 20 at
    // ratio 2 cover 80 x 40 pixels.
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRectF(QPointF(0, 0), targetPoints), source);
    p.end();
    return out;
}

QImage imageNamed(const QString& name)
{
    if (name.isEmpty())
        return {};
    // Resources come first, under the bare name and then with each suffix; one that exists but
    // does not decode is passed over.
    for (const QString& candidate : {name, name + QStringLiteral(".png"), name + QStringLiteral(".svg")}) {
        const QString path = QStringLiteral(":/images/") + candidate;
        if (QFile::exists(path)) {
            QImage image(path);
            if (!image.isNull())
                return image;
        }
    }
    // The picture names of triggers and actions: a themed icon where one fits, else the
    // program's own vector picture.
    const QIcon pictured = PVLIconCatalogue::icon(name);
    if (!pictured.isNull())
        return iconImage(pictured);
    return iconImage(QIcon::fromTheme(name));
}

QSizeF pointSize(const QImage& image)
{
    return image.deviceIndependentSize();
}

bool isGrayScale(QImage& image)
{
    // The answer sits in the image's text, which copies carry along. Code that changes the pixels
    // afterwards must clear this key, or the old answer stays in force.
    const QString cached = image.text(kGrayscaleKey);
    if (!cached.isEmpty())
        return cached == QStringLiteral("1");

    bool gray = false;
    if (image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Grayscale16) {
        gray = true;
    } else if (!image.isNull()) {
        // Every other layout (indexed, 16-bit, premultiplied, padded rows, no alpha) is
        // read through one conversion to plain RGBA bytes, row by row.
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        bool allGrey = true;
        bool someTransparent = false;
        // One coloured pixel settles the answer, so both loops stop there. Pixels (0,0,0,0) and
        // (80,80,80,255) together count as grey-scale; adding (80,80,81,255) makes the result
        // false.
        for (int y = 0; y < rgba.height() && allGrey; ++y) {
            const uchar* px = rgba.constScanLine(y);
            for (int x = 0; x < rgba.width(); ++x, px += 4) {
                if (px[0] != px[1] || px[1] != px[2]) {
                    allGrey = false;
                    break;
                }
                if (px[3] <= 10)
                    someTransparent = true;
            }
        }
        gray = allGrey && someTransparent;
    }
    if (!image.isNull())
        image.setText(kGrayscaleKey, gray ? QStringLiteral("1") : QStringLiteral("0"));
    return gray;
}

QImage resizedImage(const QImage& image, const QSizeF& target, bool keepRatio)
{
    if (image.isNull())
        return {};
    QSizeF source(image.size());
    QSizeF n = target;
    if (keepRatio) {
        if (source.width() < 1)
            source = target;
        n = fittedSize(source, target);
    }
    // The source is measured in pixels, the target in points: 100 x 50 pixels fitted into 40 x 40
    // become 40 x 20 points, drawn on 80 x 40 pixels.
    const QSize pixels(int(2 * n.width()), int(2 * n.height()));
    return drawnCopy(image, pixels, 2.0, n);
}

QByteArray thumbnailImage(const QImage& image, const QRectF& rect, bool allowAllSmallerSizes)
{
    if (image.isNull())
        return {};
    QSizeF source(image.size());
    if (source.width() < 1)
        source = rect.size();
    const qreal w = rect.width();
    const qreal h = rect.height();
    // A picture that already fits the rectangle keeps its own pixels; one that is too
    // large in either direction is scaled down, however small its other side is.
    if (allowAllSmallerSizes && w >= source.width() && h >= source.height())
        return pngData(image);
    // In a 70 x 70 rectangle a 35 x 35 picture is the doubled case and keeps its pixels; a 40 x 40
    // one is redrawn at its own size, because fittedSize() does not enlarge.
    if (rect.size() == source || rect.size() == source * 2)
        return pngData(image);
    const QSizeF n = fittedSize(source, rect.size());
    // 300 x 100 into 70 x 70 gives 70 x 23.3, hence 70 x 23 pixels. The minimum of 1 covers very
    // flat pictures.
    const QSize pixels(std::max(1, qRound(n.width())), std::max(1, qRound(n.height())));
    return pngData(drawnCopy(image, pixels, 1.0, n));
}

QByteArray thumbnailImageData(const QImage& image)
{
    return thumbnailImage(image, QRectF(0, 0, 70, 70));
}

QByteArray importedIconData(const QByteArray& data)
{
    const QImage image = QImage::fromData(data);
    if (image.isNull())
        return data;
    const QSizeF points = pointSize(image);
    // Both sides must fit: 120 x 120 points pass untouched, while 121 x 60 becomes a 70 x 35
    // thumbnail.
    if (points.width() <= kImportedIconMaxPoints && points.height() <= kImportedIconMaxPoints)
        return data;
    const QByteArray thumbnail = thumbnailImageData(image);
    return thumbnail.isEmpty() ? data : thumbnail;
}

QByteArray standardCloseImageData()
{
    // Read once, on the first call; a failed open is remembered as empty bytes too.
    static const QByteArray bytes = [] {
        QFile file(QStringLiteral(":/images/touchbarclose.png"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return bytes;
}

QImage imageWithPreviewOfFileAtPath(const QString& argument, const QSizeF& size, bool asIcon)
{
    if (argument.isEmpty())
        return {};
    QString path = QUrl::fromPercentEncoding(argument.toUtf8());
    path.remove(QStringLiteral("file://"));
    if (asIcon) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        if (reader.canRead()) {
            const QSize full = reader.size();
            // Setting the size before read() makes the reader deliver the small picture directly:
            // 4000 x 3000 into 100 x 100 comes out as 100 x 75.
            if (full.isValid())
                reader.setScaledSize(fittedSize(full, size).toSize().expandedTo(QSize(1, 1)));
            const QImage preview = reader.read();
            if (!preview.isNull())
                return preview;
        }
    }
    QFileIconProvider provider;
    const QSize pixels = size.toSize().expandedTo(QSize(16, 16));
    return iconImage(provider.icon(QFileInfo(path)), pixels);
}

QImage iconWithBundleIdentifier(const QString& identifier)
{
    // The built-in file-manager row shows the desktop's file manager.
    const QString bundleIdentifier = pvl::AppResolver::desktopIdentifier(identifier);
    if (!bundleIdentifier.isEmpty()) {
        // A running application shows the icon of its desktop entry, else the theme's
        // icon named after its executable.
        for (const pvl::RunningApplication& app : pvl::desktop().runningApplications()) {
            if (app.bundleIdentifier != bundleIdentifier)
                continue;
            QImage icon = iconNamedOrAtPath(desktopEntryIcon(bundleIdentifier));
            // Only a running application gets this second try: an executable "/usr/bin/viewer"
            // looks for a theme icon called "viewer".
            if (icon.isNull() && !app.executablePath.isEmpty())
                icon = iconNamedOrAtPath(QFileInfo(app.executablePath).fileName());
            if (!icon.isNull())
                return icon;
            break;
        }
        const QImage installed = iconNamedOrAtPath(desktopEntryIcon(bundleIdentifier));
        if (!installed.isNull())
            return installed;
    }
    // The file manager's row where no file manager is installed (or its entry shows no
    // icon): the theme's file manager, else a folder.
    if (identifier.compare(QLatin1String(pvl::AppResolver::kFileManagerIdentifier), Qt::CaseInsensitive) == 0) {
        // The test above uses the identifier as the caller gave it, so this fallback also works
        // when the resolved identifier is empty.
        QImage generic = iconNamedOrAtPath(QStringLiteral("system-file-manager"));
        if (generic.isNull())
            generic = iconImage(QFileIconProvider().icon(QFileIconProvider::Folder));
        if (!generic.isNull())
            return generic;
    }
    return imageNamed(QStringLiteral("questionmark"));
}

float currentDPI(const QImage& image)
{
    const QSizeF points = pointSize(image);
    // Guards the division below. Otherwise 40 pixels over 20 points give 144.
    if (image.isNull() || points.width() <= 0)
        return 0;
    return std::ceil(float(image.width() * 72.0 / points.width()));
}

QImage unscaledBitmapImageRep(const QImage& image)
{
    const QSizeF points = pointSize(image);
    // out keeps ratio 1, so its pixels equal the source's points: 80 x 80 pixels at ratio 2 become
    // 40 x 40. A null image still yields one transparent pixel.
    QImage out(QSize(int(points.width()), int(points.height())).expandedTo(QSize(1, 1)), QImage::Format_RGBA8888);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(0, 0), points), image);
    p.end();
    return out;
}

bool saveAsImageType(QImage& image, PVLBitmapImageFileType type, bool resizeToHalf, const QString& path)
{
    if (image.isNull() || path.isEmpty())
        return false;
    QImage rep = image;
    if (resizeToHalf) {
        // 100 x 100 pixels at ratio 1 get ratio 2, thus 50 x 50 points, which are then drawn as 50
        // x 50 pixels. The new ratio stays on the caller's image, so a second call sees 144 DPI,
        // skips this step and gives 50 x 50 again.
        if (currentDPI(image) <= 72)
            image.setDevicePixelRatio(image.devicePixelRatio() * 2);
        rep = unscaledBitmapImageRep(image);
    }
    const QSizeF repSize = pointSize(rep);
    PVLLog("xw", "rep.size %1 %2", QString::number(repSize.width(), 'f', 6), QString::number(repSize.height(), 'f', 6));
    // rep shares its data with image only until one of them changes, so a conversion here leaves
    // the caller's pixels alone.
    if (rep.colorSpace().isValid() && rep.colorSpace() != QColorSpace(QColorSpace::SRgb))
        rep.convertToColorSpace(QColorSpace(QColorSpace::SRgb));

    // Indexed by the value of PVLBitmapImageFileType, so the order must match the enum: GIF is 3
    // and picks "gif".
    static const char* const kFormats[] = {"png", "jpeg", "bmp", "gif", "tiff"};
    const QByteArray format(kFormats[int(type)]);
    QByteArray bytes;
    if (type == PVLBitmapImageFileType::GIF) {
        bytes = gifData(rep);
        if (bytes.isEmpty())
            return false;
    } else {
        if (!QImageWriter::supportedImageFormats().contains(format))
            return false;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        if (!writer.write(rep))
            return false;
    }

    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and replaces the target in commit(). Returning before
    // that, for instance after a short write, leaves an existing target as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

} // namespace PVLImageHelpers
