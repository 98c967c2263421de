#pragma once

#include <QString>

namespace pvl {

// The desktop's default application for a MIME type, as its desktop-file id without
// ".desktop" ("mpv"): the first installed entry that the mimeapps.list files name under
// [Default Applications], else under [Added Associations] (user files before system
// ones, the current desktop's own list first), else the first one the applications'
// mimeinfo.cache lists. Empty when no installed application handles the type.
QString defaultApplicationForMimeType(const QString& mimeType);

} // namespace pvl
