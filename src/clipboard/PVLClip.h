#pragma once

#include "app/ui/PVLAttributedString.h"
#include "clipboard/PVLClipData.h"
#include "platform/pasteboard/Pasteboard.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

class PVLClipboardCoreData;

// One recorded content of the general pasteboard: its row of the history store and, on
// demand, its payload. While a clip object lives, the store hands out this same object
// for its row. Renderers work on the first pasteboard item and decode the payload once,
// keeping the items until the clipboard window closes ("PVLClipboardClosed").
// Main thread only.
class PVLClip
{
public:
    // Attributes of the row.
    QDateTime date;
    QString uuid;
    QString copiedFrom; // bundle identifier of the app the content came from; may be empty
    bool favorite = false;
    bool modified = false;
    QString previewText;
    QByteArray previewImage; // PNG (or the image's own TIFF) of at most 70 x 70 points, or null

    // Transient: caches of the window and the renderers, never stored.
    std::optional<PVLAttributedString> tempAttributedString;
    QImage tempImage;
    std::optional<pvl::PasteboardItems> tempPasteboardItems;

    // The row id; 0 once the clip was deleted.
    qint64 objectID() const { return m_id; }
    bool isDeleted() const { return m_id == 0; }

    // The payload, read from the store; nothing for a deleted clip or one without it.
    std::optional<PVLClipData> clipData() const;

    // Every pasteboard item, decoded afresh on each call (for putting the clip back on
    // a pasteboard); nothing without payload or when it does not decode.
    std::optional<pvl::PasteboardItems> pasteboardDumps() const;

    // Renderers of the first item; each answers nothing without a decodable payload.
    std::optional<PVLAttributedString> attributedStringForItem();
    QImage imageForItem();
    QString filePathForItem();
    QString stringForItem();
    // The item's HTML, else its rich text with attachments, else its RTF; nothing without.
    static std::optional<PVLAttributedString> richTextOfItem(const pvl::PasteboardItem& item);

private:
    friend class PVLClipboardCoreData;
    PVLClip(PVLClipboardCoreData* store, qint64 id) : m_store(store), m_id(id) { }

    // The first decoded item through the cache; nothing when there is none.
    std::optional<pvl::PasteboardItem> firstItem();

    PVLClipboardCoreData* m_store;
    qint64 m_id;
};

using PVLClipPtr = std::shared_ptr<PVLClip>;
