#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The compressed preset file: one gzip stream (deflate, level 5, window bits 15 with the
// gzip header, memory level 8, default strategy) made and read with zlib.
namespace PVLPresetGzip {

// Preset files and inflated data above this size are refused.
inline constexpr qint64 kMaxPresetBytes = qint64(256) << 20;

// The gzip stream of data; nothing when zlib fails (out of memory).
std::optional<QByteArray> compress(const QByteArray& data);

// Inflates one gzip or zlib stream (the header is detected). Nothing, with the reason in
// error, when the stream is truncated or corrupt, when bytes follow its end, or when its
// content would exceed maxBytes: inflation stops there, so a small file that inflates to
// gigabytes costs no more than maxBytes of memory. truncated, when given, tells whether
// the failure was only that the stream ended early (more bytes might complete it).
std::optional<QByteArray> inflate(const QByteArray& data, QString* error = nullptr,
                                  qint64 maxBytes = kMaxPresetBytes, bool* truncated = nullptr);

} // namespace PVLPresetGzip
