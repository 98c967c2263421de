#pragma once

#include "app/ui/PVLAttributedString.h"
#include "platform/pasteboard/Pasteboard.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QUuid>

#include <optional>

// A clip held in memory (not in the history store) that the clipboard manager can store
// as a clip. Keyed in archives as "uuid", "date", "pasteboardItemDump", "copiedFrom",
// "favorite" and "modified"; the display caches are not kept.
class PVLClipboardItem
{
public:
    PVLClipboardItem() = default;

    QUuid uuid = QUuid::createUuid();
    QDateTime date;
    pvl::PasteboardItems pasteboardItemDump;
    QString copiedFrom;
    bool favorite = false;
    bool modified = false;
    std::optional<PVLAttributedString> tempAttributedString;
    QImage tempImage;

    // A new record (new uuid) with the same date, source, items and favourite mark; not
    // edited, without caches.
    PVLClipboardItem copy() const;

    QByteArray archived() const;
    // Nothing for data that is no such archive; a missing mark reads as NO.
    static std::optional<PVLClipboardItem> fromArchive(const QByteArray& data);

    // ---- renderers of the first item; each answers nothing without it
    std::optional<PVLAttributedString> attributedStringForItem() const;
    QByteArray imageDataForItem() const;
    QImage imageForItem() const;
    QString stringForItem() const;
};
