#pragma once

#include "app/update/PVLUpdateItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The update feed: an RSS 2.0 document whose items describe updates. Besides its title,
// an item carries in the namespace kNamespace the build number (<pvl:version>), the shown
// version (<pvl:shortVersionString>) and the release notes (<pvl:releaseNotesLink>); its
// <enclosure> gives the file (url, length) and, as pvl:edSignature, the Base64 Ed25519
// signature of the file.
namespace PVLUpdateFeed {

inline constexpr const char* kNamespace = "https://pivolan.app/xml/update";

// The items of the feed, in document order; nothing when the document is not a feed.
// Items without a version or a file are left out.
std::optional<QList<PVLUpdateItem>> parse(const QByteArray& document, QString* error = nullptr);

// Compares build numbers as dotted numbers ("430" < "1000", "4.3" < "4.3.1"); <0, 0, >0.
int compareVersions(const QString& a, const QString& b);

// The newest item newer than the running build, if any.
std::optional<PVLUpdateItem> newestUpdate(const QList<PVLUpdateItem>& items, const QString& runningBuild);

} // namespace PVLUpdateFeed
