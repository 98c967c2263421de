#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

// Image services shared by the trigger lists, the Touch Bar, the clipboard manager and
// the remote: scaling, thumbnails, file previews, app icons, grey-scale detection and
// saving. An image is a QImage whose point size is its pixel size divided by its device
// pixel ratio (a 2x image of 40 x 40 pixels is 20 x 20 points).
namespace PVLImageHelpers {

// The program's named pictures ("questionmark", "dummypic.png", ...) from its
// resources, else the icon theme's picture of that name; a null image when neither has one.
QImage imageNamed(const QString& name);

// A transparent RGBA image of the given pixel size and device pixel ratio with source
// drawn over targetPoints (from the origin) by copy: the source's own alpha is kept.
QImage drawnCopy(const QImage& source, QSize pixels, qreal ratio, const QSizeF& targetPoints);

// Point size of an image (pixel size / device pixel ratio).
QSizeF pointSize(const QImage& image);

// Whether the image counts as grey-scale: grey formats always; any other format when
// every pixel has red = green = blue and at least one pixel is (nearly) transparent,
// alpha <= 10, so a grey icon on a transparent ground counts and an opaque grey photo
// does not. The answer is cached on the image under the text key "grayscale".
bool isGrayScale(QImage& image);

// A copy drawn at a new point size (at twice the pixels); with keepRatio it fits into
// size without ever enlarging. A null image for a null image.
QImage resizedImage(const QImage& image, const QSizeF& toPixelDimensions, bool keepRatio);

// The image as PNG bytes; empty for a null image or when encoding fails.
QByteArray pngData(const QImage& image);
// PNG data: the image's own pixels when the rectangle matches its size (or exactly twice
// it, or, with allowAllSmallerSizes, holds the whole image), else a copy scaled down to
// fit the rectangle. Empty data for a null image.
QByteArray thumbnailImage(const QImage& image, const QRectF& toRect, bool allowAllSmallerSizes = false);
// thumbnailImage() into 70 x 70 points: the small icon stored with imported triggers and
// clipboard entries and sent to the remote.
QByteArray thumbnailImageData(const QImage& image);

// Icons that trigger records bring along are kept at most 120 points wide and tall.
inline constexpr qreal kImportedIconMaxPoints = 120;
// The bytes of an imported icon: data as it is when it does not decode as an image or
// the image is at most kImportedIconMaxPoints in both directions, else its thumbnail
// (thumbnailImageData).
QByteArray importedIconData(const QByteArray& data);

// The bytes of the program's own close image, the picture the Touch Bar's close button
// shows ("touchbarclose.png" of the resources). Records carry it by name instead of its
// bytes, so this data is compared byte for byte.
QByteArray standardCloseImageData();

// A preview of a file: path may be a file URL or percent-escaped. With asIcon, image
// files are shown as a picture of themselves fitted into size; everything else gets the
// file type's icon. A null image for an empty path.
QImage imageWithPreviewOfFileAtPath(const QString& path, const QSizeF& ofSize, bool asIcon);

// The desktop entry of an installed application, "<identifier>.desktop" in the
// desktop's application folders; empty when there is none (an identifier is a name,
// never a path).
QString desktopEntryPath(const QString& bundleIdentifier);
// One key of its [Desktop Entry] group ("Name", "Icon"); empty without it.
QString desktopEntryValue(const QString& bundleIdentifier, const QString& key);

// The icon of the application with that identifier (running first, then installed);
// the "questionmark" picture for an empty or unknown identifier.
QImage iconWithBundleIdentifier(const QString& bundleIdentifier);

// Dots per inch of the image: 72 x device pixel ratio, rounded up.
float currentDPI(const QImage& image);
// An 8-bit RGBA bitmap at one pixel per point (the point size cut to whole numbers)
// with the image drawn into it.
QImage unscaledBitmapImageRep(const QImage& image);

enum class PVLBitmapImageFileType
{
    PNG,
    JPEG,
    BMP,
    GIF,
    TIFF
};

// Writes the image as a file of the given type in sRGB, creating the parent folders and
// replacing the file atomically. With resizeToHalf the written image has half the
// pixels of a 72 or 144 DPI source (a 72 DPI image is halved in place first). Returns
// whether the file was written.
bool saveAsImageType(QImage& image, PVLBitmapImageFileType type, bool resizeToHalf, const QString& atPath);

} // namespace PVLImageHelpers
