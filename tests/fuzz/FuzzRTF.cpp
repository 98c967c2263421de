// The clipboard's RTF reader: rich text copied in any application.

#include "FuzzSupport.h"

#include "clipboard/PVLRTFReader.h"

// Reads each input as attributed text, whose runs are checked against the text's length, and then
// as plain text, which only has to return.
PVL_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pvlFuzzApplication();
    const QByteArray rtf = pvlFuzzBytes(data, size);
    if (const std::optional<PVLAttributedString> text = PVLRTFReader::read(rtf)) {
        // A run may end exactly at the text's end: in 6 characters (2, 4) passes, (3, 4) does not.
        for (const auto& run : text->runs)
            if (run.start < 0 || run.length < 0 || run.start + run.length > text->text.size())
                pvlFuzzFinding(QStringLiteral("a run (%1, %2) outside the text of %3 characters")
                                   .arg(run.start)
                                   .arg(run.length)
                                   .arg(text->text.size()));
    }
    PVLRTFReader::plainText(rtf);
    return 0;
}
