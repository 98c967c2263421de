#pragma once

#include <QColor>
#include <QImage>

// Pictures and pixel counts shared by the UI kit's tests.
namespace UiTestSupport {

inline QImage filled(int w, int h, QColor c, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(w, h, format);
    image.fill(c);
    return image;
}

inline int countColour(const QImage& image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

} // namespace UiTestSupport
