#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The files that file-URL clips name, read with bounds: only regular files are opened
// (never a FIFO, a device or a socket, which could block or never end), and only up to
// a given size.
namespace PVLClipFiles {

// Text and rich-text files are read up to this size, image files up to the next.
inline constexpr qint64 kMaxTextFileBytes = 2047999;
inline constexpr qint64 kMaxImageFileBytes = 20971519;

// The local path of a file URL ("file:///a%20b" -> "/a b"); empty for other URLs.
QString localPath(const QString& fileURL);
// The URL as a path the way previews show it: slashes collapsed and every "file:"
// removed, percent escapes left as they are.
QString pathOfFileURL(const QString& fileURL);
// The file's size in bytes; 0 when it can't be read.
qint64 fileSize(const QString& path);
// The lower-cased extension of the file name; empty without one.
QString extension(const QString& path);
// The contents of a regular file of at most maxBytes; nothing for anything else.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);
// A 70 x 70 thumbnail of the file's preview in icon mode: image files within the image
// bound show themselves, everything else the icon of its file type.
QByteArray iconPreviewData(const QString& fileURL);

} // namespace PVLClipFiles
