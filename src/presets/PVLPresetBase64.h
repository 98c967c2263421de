#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Base64 inside preset and trigger records: standard padded Base64 without line breaks
// in which every "/" is written as "_" ("+" and "=" stay as they are).
namespace PVLPresetBase64 {

QString encode(const QByteArray& data);
// Turns "_" back into "/" and decodes strictly ("/" itself is read as ordinary Base64);
// nothing when the text does not decode.
std::optional<QByteArray> decode(const QString& text);

} // namespace PVLPresetBase64
