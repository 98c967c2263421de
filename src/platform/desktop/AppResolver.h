#pragma once

#include "platform/desktop/Desktop.h"

#include <QString>

namespace pvl {

// What the application choosers learn of a chosen application. An application is a
// desktop entry (a ".desktop" file of type Application), known by its desktop-file id,
// or an application bundle folder (".app"), known by the "CFBundleIdentifier" of its
// Contents/Info.plist. Every argument may be a plain path or a file URL string; the
// texts come from stored rows and presets, so anything unreadable gives nothing.
namespace AppResolver {

// The local path of a path or a file URL string ("file:///opt/My%20App.app" is
// "/opt/My App.app"); a text with another URL scheme, a file URL with a host other than
// localhost and an empty
// text give an empty path.
QString localPath(const QString& pathOrURL);

// The identity of the application at the path: a desktop entry's desktop-file id, a
// bundle's "CFBundleIdentifier"; empty when the file is neither, cannot be read, or
// names none.
QString bundleIdentifierForPath(const QString& pathOrURL);

// The name the application shows: a desktop entry's "Name", a bundle's
// "CFBundleDisplayName" (else "CFBundleName"); empty when it has none.
QString displayNameForPath(const QString& pathOrURL);

// The identifier an application row is started by: for a path or a file URL (rows of
// applications chosen in an open panel keep the path), the identity of the application
// file there (empty when it is none); any other text as it stands.
QString launchIdentifier(const QString& identifierOrPath);

// The identifier of the built-in row of the file manager. Stored rows and presets keep
// it; on screen the row is the desktop's own file manager.
inline constexpr char kFileManagerIdentifier[] = "com.apple.finder";

// The desktop-file id (without ".desktop") of the default application for the MIME type:
// the first installed entry the mimeapps.list files name under [Default Applications]
// (the desktop's own and the general one in each configuration folder, then in each
// applications folder), else the first installed entry an applications folder's
// mimeinfo.cache lists. Empty when none is installed.
QString defaultApplicationId(const QString& mimeType);

// The desktop-file id an application identifier stands for on this desktop: the file
// manager (the default application for folders) for the built-in file-manager row, the
// identifier itself for every other.
QString desktopIdentifier(const QString& identifier);

// The name an application row shows: the file manager's desktop-entry name for the
// built-in file-manager row ("File Manager" when no file manager is installed), the
// stored name for every other row.
QString shownName(const QString& identifier, const QString& storedName);

// The open panel of "Select App": one application file from the first existing
// application folder of the data folders.
OpenPanelRequest applicationOpenPanel(const QString& message = {});

} // namespace AppResolver
} // namespace pvl
