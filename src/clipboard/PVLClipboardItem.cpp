/*
 * Turns a clip held in memory into archive bytes and back, and renders its first pasteboard item
 * as rich text, image or plain text. The pasteboard items are archived separately and nested as
 * bytes in the outer map. The renderers work afresh on each call and leave the cache fields
 * untouched.
 */
#include "clipboard/PVLClipboardItem.h"

#include "clipboard/PVLClip.h"
#include "clipboard/PVLClipboardCoreData.h"
#include "clipboard/PVLPasteboardItemCoding.h"
#include "platform/archive/Archive.h"

#include <QVariantMap>

PVLClipboardItem PVLClipboardItem::copy() const
{
    // Fields not assigned below keep their defaults, so a field added to the class is lost in
    // copies until it is listed here.
    PVLClipboardItem out;
    out.date = date;
    out.copiedFrom = copiedFrom;
    out.pasteboardItemDump = pasteboardItemDump;
    out.favorite = favorite;
    return out;
}

QByteArray PVLClipboardItem::archived() const
{
    return pvl::Archive::archivedDataWithRootObject(QVariantMap{
        {QStringLiteral("uuid"), uuid.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("date"), date},
        {QStringLiteral("pasteboardItemDump"), PVLPasteboardItemCoding::archivedItems(pasteboardItemDump)},
        {QStringLiteral("copiedFrom"), copiedFrom},
        {QStringLiteral("favorite"), favorite},
        {QStringLiteral("modified"), modified},
    });
}

std::optional<PVLClipboardItem> PVLClipboardItem::fromArchive(const QByteArray& data)
{
    bool ok = false;
    const QVariant root = pvl::Archive::unarchiveObjectWithData(data, &ok);
    // A readable archive with another root type is refused too; toMap() would make it an empty map
    // and so a blank item.
    if (!ok || root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = root.toMap();
    PVLClipboardItem item;
    // With a missing or malformed uuid the item keeps the one it was constructed with, which
    // differs on each decoding.
    if (const QUuid uuid(map.value(QStringLiteral("uuid")).toString()); !uuid.isNull())
        item.uuid = uuid;
    item.date = map.value(QStringLiteral("date")).toDateTime();
    // Unreadable items leave an empty list while the other fields survive.
    item.pasteboardItemDump =
        PVLPasteboardItemCoding::unarchivedItems(map.value(QStringLiteral("pasteboardItemDump")).toByteArray())
            .value_or(pvl::PasteboardItems());
    item.copiedFrom = map.value(QStringLiteral("copiedFrom")).toString();
    item.favorite = map.value(QStringLiteral("favorite")).toBool();
    item.modified = map.value(QStringLiteral("modified")).toBool();
    return item;
}

std::optional<PVLAttributedString> PVLClipboardItem::attributedStringForItem() const
{
    if (pasteboardItemDump.isEmpty())
        return std::nullopt;
    return PVLClip::richTextOfItem(pasteboardItemDump.first());
}

QByteArray PVLClipboardItem::imageDataForItem() const
{
    return pasteboardItemDump.isEmpty() ? QByteArray()
                                        : PVLClipboardCoreData::imageDataForPasteboardItem(pasteboardItemDump.first());
}

QImage PVLClipboardItem::imageForItem() const
{
    const QByteArray data = imageDataForItem();
    // Bytes that cannot be decoded also give a null image.
    return data.isEmpty() ? QImage() : QImage::fromData(data);
}

QString PVLClipboardItem::stringForItem() const
{
    return pasteboardItemDump.isEmpty()
        ? QString()
        : pasteboardItemDump.first().stringForType(QLatin1String(pvl::Pasteboard::kPlainText));
}
