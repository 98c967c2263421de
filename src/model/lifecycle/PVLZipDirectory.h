#pragma once

#include <QHash>
#include <QString>

namespace pvl {

// Writes a zip archive at zipPath holding everything below folder (files and folders,
// hidden ones included, links not followed), with names relative to folder, UTF-8 names,
// the files' modification times and Unix permissions, at the library's default
// compression. A failed archive is removed; the error text comes back through error.
// substitutes maps a relative name to the file whose bytes are stored under that name
// instead, or to an empty text where the name is left out.
bool zipDirectory(const QString& folder, const QString& zipPath, QString* error = nullptr,
                  const QHash<QString, QString>& substitutes = {});

} // namespace pvl
