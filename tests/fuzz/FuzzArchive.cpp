// The archive codec and the property-list reader: keyed archives come from presets, the
// pasteboard and the phone remote; property lists from files of other programs. Bytes
// read or are refused; what reads is written again and reads back.

#include "FuzzSupport.h"

#include "platform/archive/Archive.h"
#include "platform/plist/PropertyList.h"

PVL_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pvlFuzzApplication();
    const QByteArray bytes = pvlFuzzBytes(data, size);
    // The first byte chooses the reader, so that one corpus serves both.
    if (bytes.isEmpty())
        return 0;
    const QByteArray rest = bytes.mid(1);
    if (bytes.at(0) & 1) {
        bool ok = false;
        const QVariant value = pvl::PropertyList::parse(rest, &ok);
        if (!ok)
            return 0;
        for (const auto format : {pvl::PropertyList::Format::Binary, pvl::PropertyList::Format::Xml}) {
            bool again = false;
            pvl::PropertyList::parse(pvl::PropertyList::serialize(value, format), &again);
            if (!again)
                pvlFuzzFinding(QStringLiteral("a property list that was read does not read once written"));
        }
        return 0;
    }
    bool ok = false;
    QString error;
    const QVariant tree = pvl::Archive::unarchiveObjectWithData(rest, &ok, &error);
    if (!ok)
        return 0;
    QString writeError;
    const QByteArray written = pvl::Archive::archivedDataWithRootObject(tree, &writeError);
    if (written.isEmpty())
        pvlFuzzFinding(QStringLiteral("an archive that was read cannot be written: %1").arg(writeError));
    bool again = false;
    pvl::Archive::unarchiveObjectWithData(written, &again);
    if (!again)
        pvlFuzzFinding(QStringLiteral("a written archive does not read"));
    return 0;
}
