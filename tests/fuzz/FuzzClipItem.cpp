// The clipboard store's item archives: the stored form of a pasteboard item (a keyed
// archive) read back into an item, which is stored again and reads the same.

#include "FuzzSupport.h"

#include "clipboard/PVLPasteboardItemCoding.h"
#include "platform/archive/Archive.h"

PVL_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pvlFuzzApplication();
    bool ok = false;
    const QVariant encoded = pvl::Archive::unarchiveObjectWithData(pvlFuzzBytes(data, size), &ok);
    if (!ok)
        return 0;
    const pvl::PasteboardItem item = PVLPasteboardItemCoding::decodeItem(encoded);
    const pvl::PasteboardItem again = PVLPasteboardItemCoding::decodeItem(PVLPasteboardItemCoding::encodeItem(item));
    if (!(again == item))
        pvlFuzzFinding("an item reads otherwise once it is stored again");
    return 0;
}
