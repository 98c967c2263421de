#pragma once

// Large gzip streams for the tests of what an import refuses.

#include <QByteArray>

#include <zlib.h>

#include <algorithm>

// A gzip stream of size bytes of one kind, made in pieces (level 1: fast for these).
inline QByteArray gzipOf(qint64 size, char byte = '\0')
{
    z_stream s{};
    deflateInit2(&s, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1 << 20, byte);
    QByteArray out;
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (qint64 left = size; left >= 0;) {
        const qint64 piece = std::min<qint64>(left, zeros.size());
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        s.avail_in = uInt(piece);
        left -= piece;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            s.next_out = reinterpret_cast<Bytef*>(chunk.data());
            s.avail_out = uInt(chunk.size());
            rc = deflate(&s, flush);
            out.append(chunk.constData(), chunk.size() - qsizetype(s.avail_out));
        } while (s.avail_out == 0);
        if (flush == Z_FINISH && rc == Z_STREAM_END)
            break;
    }
    deflateEnd(&s);
    return out;
}
