#pragma once

#include <QString>

namespace pvl {

// Writes a zip archive at zipPath holding everything below folder (files and folders,
// hidden ones included, links not followed), with names relative to folder, UTF-8 names,
// the files' modification times and Unix permissions, at the library's default
// compression. A failed archive is removed; the error text comes back through error.
bool zipDirectory(const QString& folder, const QString& zipPath, QString* error = nullptr);

} // namespace pvl
