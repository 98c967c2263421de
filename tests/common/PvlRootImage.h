/*
 * Decodes an xwd dump held in memory into its size and a function that looks up one pixel's colour
 * on demand. Data that is too short or has another pixel size gives nullopt.
 */
#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

// The pixels of a root window dump (xwd's format: a big-endian header, colours, then
// pixels of 3 or 4 bytes in the server's byte order).
struct RootImage
{
    int width = 0;
    int height = 0;
    // Gives 0xRRGGBB on the usual mask layout; x and y must lie within width and height, as they
    // go straight into the offset.
    std::function<quint32(int, int)> pixel;
};

inline std::optional<RootImage> readXwd(const QByteArray& data)
{
    if (data.size() < 100)
        return std::nullopt;
    auto field = [&](int i) {
        const auto* p = reinterpret_cast<const uchar*>(data.constData()) + 4 * i;
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
    };
    const quint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const quint32 bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    // The pixels follow the header and the colour table, whose entries take 12 bytes each.
    const qsizetype offset = qsizetype(headerSize) + qsizetype(colours) * 12;
    const int bytesPerPixel = int(bitsPerPixel / 8);
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || bytesPerLine < width * quint32(bytesPerPixel) ||
        data.size() < offset + qsizetype(bytesPerLine) * height)
        return std::nullopt;
    RootImage image{int(width), int(height), {}};
    // Holds its own QByteArray, so the image outlives the caller's.
    image.pixel = [data, offset, bytesPerLine, byteOrder, bytesPerPixel](int x, int y) {
        const auto* p = reinterpret_cast<const uchar*>(data.constData()) + offset + qsizetype(y) * bytesPerLine +
            qsizetype(bytesPerPixel) * x;
        // Order 0 means lowest byte first: 33 22 11 00 becomes 0x112233, the mask dropping the
        // fourth byte.
        quint32 value = 0;
        for (int i = 0; i < bytesPerPixel; ++i)
            value |= quint32(p[byteOrder == 0 ? i : bytesPerPixel - 1 - i]) << (8 * i);
        return value & 0xFFFFFF;
    };
    return image;
}
