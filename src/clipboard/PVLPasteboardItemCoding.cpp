/*
 * Converts pasteboard items to archive bytes and back. Encoding nests each item in variant maps,
 * gathers them in a list and archives that; decoding checks the kind of value at each level before
 * using it.
 */
#include "clipboard/PVLPasteboardItemCoding.h"

#include "platform/archive/Archive.h"

#include <QVariantList>
#include <QVariantMap>

namespace PVLPasteboardItemCoding {

namespace {
const QString kItemKey = QStringLiteral("PB");
const QString kTypesKey = QStringLiteral("PBTypes");
} // namespace

QVariant encodeItem(const pvl::PasteboardItem& item)
{
    QVariantMap pb;
    const QStringList types = item.types();
    if (!types.isEmpty()) {
        QVariantList typeList;
        for (const QString& type : types) {
            typeList << type;
            // A null array means the type has no data, while an empty one that is not null still
            // gets an entry.
            const QByteArray data = item.dataForType(type);
            if (!data.isNull())
                pb.insert(type, data);
        }
        // Inserted last, so the list wins over the data of a type that bears the same name.
        pb.insert(kTypesKey, typeList);
    }
    return QVariantMap{{kItemKey, pb}};
}

pvl::PasteboardItem decodeItem(const QVariant& encoded)
{
    pvl::PasteboardItem item;
    const QVariant pbValue = encoded.toMap().value(kItemKey);
    if (pbValue.typeId() != QMetaType::QVariantMap)
        return item;
    const QVariantMap pb = pbValue.toMap();
    for (const QVariant& type : pb.value(kTypesKey).toList()) {
        if (type.typeId() != QMetaType::QString)
            continue;
        // The list itself is never data, even where a type bears its name.
        if (type.toString() == kTypesKey)
            continue;
        const QVariant data = pb.value(type.toString());
        if (data.typeId() == QMetaType::QByteArray)
            item.setDataForType(data.toByteArray(), type.toString());
    }
    return item;
}

QByteArray archivedItems(const pvl::PasteboardItems& items)
{
    QVariantList root;
    root.reserve(items.size());
    for (const pvl::PasteboardItem& item : items)
        root << encodeItem(item);
    return pvl::Archive::archivedDataWithRootObject(root);
}

std::optional<pvl::PasteboardItems> unarchivedItems(const QByteArray& data)
{
    // Empty bytes give nothing, unlike an archived empty list, which gives an empty list.
    if (data.isEmpty())
        return std::nullopt;
    bool ok = false;
    const QVariant root = pvl::Archive::unarchiveObjectWithData(data, &ok);
    if (!ok || root.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    pvl::PasteboardItems items;
    // A damaged entry becomes an item without types rather than being dropped, so the number and
    // order of items stay.
    for (const QVariant& encoded : root.toList())
        items << decodeItem(encoded);
    return items;
}

} // namespace PVLPasteboardItemCoding
