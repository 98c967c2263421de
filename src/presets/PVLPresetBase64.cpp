/*
 * Converts through Latin-1 bytes, swapping one character after encoding and swapping it back
 * before decoding.
 */
#include "presets/PVLPresetBase64.h"

namespace PVLPresetBase64 {

QString encode(const QByteArray& data)
{
    QByteArray text = data.toBase64();
    text.replace('/', '_');
    return QString::fromLatin1(text);
}

std::optional<QByteArray> decode(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    // toLatin1 substitutes what it cannot represent, so only a round trip that gives the same text
    // proves nothing was lost.
    if (QString::fromLatin1(bytes) != text)
        return std::nullopt; // characters outside Latin-1 are no Base64
    bytes.replace('_', '/');
    auto result = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

} // namespace PVLPresetBase64
