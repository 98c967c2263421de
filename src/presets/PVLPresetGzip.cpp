#include "presets/PVLPresetGzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace PVLPresetGzip {

namespace {

constexpr int kLevel = 5;
constexpr int kGzipWindowBits = 15 + 16; // window 15, gzip header and trailer
constexpr int kAutoDetectWindowBits = 15 + 32;
constexpr int kMemLevel = 8;
constexpr qint64 kChunk = 256 * 1024;

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

std::optional<QByteArray> compress(const QByteArray& data)
{
    z_stream s{};
    if (deflateInit2(&s, kLevel, Z_DEFLATED, kGzipWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    QByteArray out;
    out.resize(qsizetype(deflateBound(&s, uLong(data.size()))));
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    const int rc = deflate(&s, Z_FINISH);
    const qsizetype written = qsizetype(s.total_out);
    deflateEnd(&s);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    out.resize(written);
    return out;
}

std::optional<QByteArray> inflate(const QByteArray& data, QString* error, qint64 maxBytes, bool* truncated)
{
    if (truncated)
        *truncated = false;
    if (data.size() > std::numeric_limits<uInt>::max()) {
        setError(error, QStringLiteral("the compressed data is too large"));
        return std::nullopt;
    }
    z_stream s{};
    if (inflateInit2(&s, kAutoDetectWindowBits) != Z_OK) {
        setError(error, QStringLiteral("the data cannot be inflated"));
        return std::nullopt;
    }
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    s.avail_in = uInt(data.size());
    QByteArray out;
    int rc = Z_OK;
    while (rc == Z_OK) {
        // Room for at most one byte beyond the limit: getting it means the limit is passed.
        const qint64 room = std::min<qint64>(kChunk, maxBytes + 1 - qint64(out.size()));
        if (room <= 0)
            break;
        const qsizetype before = out.size();
        // Capacity grows geometrically, so large content is copied a few times only.
        if (out.capacity() < before + room)
            out.reserve(qsizetype(std::min<qint64>(maxBytes + 1, std::max<qint64>(before + room, 2 * out.capacity()))));
        out.resize(before + qsizetype(room));
        s.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        s.avail_out = uInt(room);
        rc = ::inflate(&s, Z_NO_FLUSH);
        out.resize(before + qsizetype(room - s.avail_out));
        if (rc == Z_BUF_ERROR && s.avail_in == 0)
            break; // the input ended before the stream did
    }
    const bool trailing = rc == Z_STREAM_END && s.avail_in > 0;
    inflateEnd(&s);
    if (qint64(out.size()) > maxBytes) {
        setError(error, QStringLiteral("the inflated data is larger than %1 MiB").arg(maxBytes >> 20));
        return std::nullopt;
    }
    if (rc != Z_STREAM_END) {
        if (truncated)
            *truncated = rc != Z_DATA_ERROR && rc != Z_NEED_DICT;
        setError(error, rc == Z_DATA_ERROR || rc == Z_NEED_DICT ? QStringLiteral("the compressed data is corrupt")
                                                               : QStringLiteral("the compressed data is truncated"));
        return std::nullopt;
    }
    if (trailing) {
        setError(error, QStringLiteral("data follows the end of the compressed stream"));
        return std::nullopt;
    }
    return out;
}

} // namespace PVLPresetGzip
