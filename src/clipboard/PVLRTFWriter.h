#pragma once

#include "app/ui/PVLAttributedString.h"

#include <QByteArray>

// Writes an attributed string as a Rich Text Format document that PVLRTFReader and
// other programs read back: the text with font family, size, bold, italic, underline,
// strike-through and colour per run, one \par per paragraph break, characters outside
// ASCII as \uN with a "?" fallback. Inline pictures are left out.
namespace PVLRTFWriter {

QByteArray write(const PVLAttributedString& text);

} // namespace PVLRTFWriter
