#pragma once

#include "platform/pasteboard/Pasteboard.h"

#include <QByteArray>
#include <QVariant>

#include <optional>

// The stored form of pasteboard items: a keyed archive (pvl::Archive) whose root is the
// list of items in pasteboard order. Each item is a dictionary with the one key "PB",
// which holds "PBTypes" (the item's types in its own order) and one entry per type that
// has data: type -> bytes. A type without data is listed and has no entry; an item
// without types stores an empty "PB".
namespace PVLPasteboardItemCoding {

QVariant encodeItem(const pvl::PasteboardItem& item);
// Walks "PBTypes" in order and takes each type that has bytes; anything else in the
// tree is skipped, so a damaged item decodes to fewer types, never to a failure.
pvl::PasteboardItem decodeItem(const QVariant& encoded);

QByteArray archivedItems(const pvl::PasteboardItems& items);
// Nothing when the data is no archive or its root is no list of items.
std::optional<pvl::PasteboardItems> unarchivedItems(const QByteArray& data);

} // namespace PVLPasteboardItemCoding
