#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QMimeData;

namespace pvl {
class Pasteboard;
}

// Pictures that come from outside (dropped, pasted, chosen on disk) are decoded with a
// bound on the memory a decoder may take, so that a small file that claims a huge
// picture is refused instead of exhausting memory. Whatever does not decode as a
// picture gives a null image.
namespace PVLUntrustedImage {

// The most a picture may take once decoded, in megabytes.
inline constexpr int kAllocationLimitMB = 128;

QImage fromData(const QByteArray& data);
QImage fromFile(const QString& path);
// The first picture of the pasteboard: each item's picture types in the item's order
// (PNG, TIFF, other "image/" types); null when none decodes.
QImage fromPasteboard(const pvl::Pasteboard& pasteboard);
// The picture of a drop: picture data first, then the first local file that decodes.
QImage fromMimeData(const QMimeData* mime);
// Whether a drop may carry a picture (picture data or local files).
bool mayHoldImage(const QMimeData* mime);

} // namespace PVLUntrustedImage
