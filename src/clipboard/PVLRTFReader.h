#pragma once

#include "app/ui/PVLAttributedString.h"

#include <QByteArray>

#include <optional>

// Reads Rich Text Format into an attributed string: the text with bold, italic, colour
// (from the colour table), font size and paragraphs; \uN characters with their
// fallbacks, \'hh bytes in the document's ANSI code page, fields as their results.
// Groups that hold no text (font and style tables, pictures, document information,
// destinations marked "\*" and other known non-text destinations) are skipped.
// Whole documents and header-less fragments are both read. Nesting is bounded: groups
// deeper than kMaxDepth are skipped whole, so no input can exhaust the reader.
namespace PVLRTFReader {

inline constexpr int kMaxDepth = 64;

// Nothing when the data holds no RTF at all (no group and no control word).
std::optional<PVLAttributedString> read(const QByteArray& rtf);
// The plain text of read(); a null string when there is none.
QString plainText(const QByteArray& rtf);

} // namespace PVLRTFReader
