#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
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
std::optional<QByteArray> inflate(const QByteArray& data, QString* error = nullptr, qint64 maxBytes = kMaxPresetBytes,
                                  bool* truncated = nullptr);

// The same, as a stream: the compressed bytes come from read (which fills the buffer it
// is given and answers how many bytes it put there: 0 at the end, -1 when reading
// failed), the content goes to sink in pieces as it is inflated, so neither is held
// whole. sink answers false to stop the inflation (Stopped). The content never exceeds
// maxBytes: the stream fails at the piece that would.
enum class StreamResult
{
    Done,
    Stopped,
    Failed
};
using StreamReader = std::function<qint64(char* buffer, qint64 size)>;
using StreamSink = std::function<bool(const char* data, qsizetype size)>;
StreamResult inflateStream(const StreamReader& read, const StreamSink& sink, QString* error = nullptr,
                           qint64 maxBytes = kMaxPresetBytes, bool* truncated = nullptr);

} // namespace PVLPresetGzip
