#pragma once

#include <QByteArray>

// The payload of a clip, in a table of its own so that lists never read it: the keyed
// archive of the clip's pasteboard items (PVLPasteboardItemCoding), a null array when
// the clip was stored without items.
struct PVLClipData
{
    QByteArray data;
};
