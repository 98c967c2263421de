#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// The phone's file browser: folder listings with previews, folder icons in windows of
// 21 items, the favourite places, the applications that open a file and a file's bytes.
// Stateless; runs on the caller's thread.
class PVLFileBrowser
{
public:
    // Files larger than this are not sent to the phone.
    static constexpr qint64 kMaxFileBytes = qint64(64) << 20;
    static constexpr int kPreviewItems = 10;
    static constexpr int kIconWindow = 21;
    // The marker of the favourites view.
    static inline const QString kFavoritesMarker = QStringLiteral(".-.pvrfavorites");

    static QVariantMap favoritesWithIcons(bool withIcons);
    // iconMode 2: the first ten items carry a 70 x 70 preview; 0: no previews.
    static QVariantMap contentsOfFolder(const QString& path, int iconMode);
    static QVariantMap iconsForFolder(const QString& path, qint64 fromIndex);
    static QVariantMap listOpenWithForPath(const QUrl& url);
    // Nothing for an unreadable file or one larger than kMaxFileBytes.
    static std::optional<QVariantMap> contentsOfFile(const QUrl& url);

    // A folder for the phone: a directory that is no application bundle.
    static bool isFolder(const QString& path);
};
