/*
 * Compresses in a single zlib call and inflates through a loop that pulls input from a reader and
 * pushes output to a sink. The in-memory inflate is a thin adapter over that loop, so both share
 * the same size limit, truncation and trailing data checks. No state survives a call: each one
 * sets up its own zlib stream and ends it before returning the outcome.
 */
#include "presets/PVLPresetGzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace PVLPresetGzip {

namespace {

constexpr int kLevel = 5;
constexpr int kGzipWindowBits = 15 + 16; // window 15, gzip header and trailer
// Adding 32 makes zlib accept either a gzip or a zlib header.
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
    // deflateBound gives the worst-case size, so one deflate call with Z_FINISH has room for the
    // whole stream; the buffer is cut to the written length afterwards.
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

StreamResult inflateStream(const StreamReader& read, const StreamSink& sink, QString* error, qint64 maxBytes,
                           bool* truncated)
{
    // Cleared up front, so a failed read or a passed limit leaves it false.
    if (truncated)
        *truncated = false;
    z_stream s{};
    if (inflateInit2(&s, kAutoDetectWindowBits) != Z_OK) {
        setError(error, QStringLiteral("the data cannot be inflated"));
        return StreamResult::Failed;
    }
    QByteArray in(qsizetype(kChunk), Qt::Uninitialized);
    QByteArray out(qsizetype(kChunk), Qt::Uninitialized);
    qint64 total = 0;
    bool inputEnded = false;
    int rc = Z_OK;
    StreamResult result = StreamResult::Done;
    // Z_BUF_ERROR only says that zlib could make no progress with what it had, so it is no failure
    // while more input may come.
    while (rc == Z_OK || (rc == Z_BUF_ERROR && !inputEnded)) {
        if (s.avail_in == 0 && !inputEnded) {
            const qint64 n = read(in.data(), in.size());
            if (n < 0) {
                setError(error, QStringLiteral("the compressed data cannot be read"));
                result = StreamResult::Failed;
                break;
            }
            // A read of 0 bytes marks the end, but inflate still runs once more, since it may hold
            // output that did not fit before.
            inputEnded = n == 0;
            s.next_in = reinterpret_cast<Bytef*>(in.data());
            s.avail_in = uInt(n);
        }
        // Room for at most one byte beyond the limit: getting it means the limit is passed.
        const qint64 room = std::min<qint64>(kChunk, maxBytes + 1 - total);
        s.next_out = reinterpret_cast<Bytef*>(out.data());
        s.avail_out = uInt(room);
        rc = ::inflate(&s, Z_NO_FLUSH);
        const qint64 produced = room - qint64(s.avail_out);
        total += produced;
        // With maxBytes 10 and total 8, room is 3; filling it makes total 11 and fails. The check
        // comes before the sink, which therefore never receives more than maxBytes.
        if (total > maxBytes) {
            setError(error, QStringLiteral("the inflated data is larger than %1 MiB").arg(maxBytes >> 20));
            result = StreamResult::Failed;
            break;
        }
        if (produced > 0 && !sink(out.constData(), qsizetype(produced))) {
            result = StreamResult::Stopped;
            break;
        }
        if (rc == Z_BUF_ERROR && inputEnded)
            break; // the input ended before the stream did
    }
    if (result == StreamResult::Done) {
        // Bytes after the stream's end, in this piece of input or in the next one.
        char probe = 0;
        // The stream may end exactly at the end of a piece, so one more byte is requested to find
        // data that follows it.
        const bool trailing = rc == Z_STREAM_END && (s.avail_in > 0 || (!inputEnded && read(&probe, 1) > 0));
        if (rc != Z_STREAM_END) {
            if (truncated)
                *truncated = rc != Z_DATA_ERROR && rc != Z_NEED_DICT;
            // Z_NEED_DICT counts as corrupt because no preset dictionary is ever supplied here.
            setError(error,
                     rc == Z_DATA_ERROR || rc == Z_NEED_DICT ? QStringLiteral("the compressed data is corrupt")
                                                             : QStringLiteral("the compressed data is truncated"));
            result = StreamResult::Failed;
        } else if (trailing) {
            setError(error, QStringLiteral("data follows the end of the compressed stream"));
            result = StreamResult::Failed;
        }
    }
    // Failures in the loop break instead of returning, so zlib's state is released here on each of
    // those paths.
    inflateEnd(&s);
    return result;
}

std::optional<QByteArray> inflate(const QByteArray& data, QString* error, qint64 maxBytes, bool* truncated)
{
    qsizetype offset = 0;
    QByteArray out;
    const StreamResult result = inflateStream(
        [&](char* buffer, qint64 size) {
            // Once offset reaches the end of data, n is 0, which inflateStream takes as the end of
            // input.
            const qint64 n = std::min<qint64>(size, data.size() - offset);
            memcpy(buffer, data.constData() + offset, size_t(n));
            offset += qsizetype(n);
            return n;
        },
        [&](const char* piece, qsizetype size) {
            out.append(piece, size);
            return true;
        },
        error, maxBytes, truncated);
    // Pieces already collected before a failure are discarded, so callers never get partial
    // content.
    if (result != StreamResult::Done)
        return std::nullopt;
    return out;
}

} // namespace PVLPresetGzip
