#pragma once

// A shot of the screen or of one window of a test display, as a PNG file.
//
// ImageMagick's import reads what the screen shows. xwd -root is not used for the
// screen: it builds its picture from the windows' visuals and colour maps and leaves a
// window of the program that overlaps another of its windows (a dialog over the main
// window) black, although the display shows it drawn.

#include "PvlXDisplayFixture.h"

#include <QImage>
#include <QString>

// `window` is an X window id, or empty for the whole screen. The PNG stays at `png`;
// the picture, or a null image when the tool failed.
inline QImage pvlScreenShot(PvlXDisplay& display, const QString& window, const QString& png)
{
    if (!display.run(QStringLiteral("import"),
                     {QStringLiteral("-window"), window.isEmpty() ? QStringLiteral("root") : window, png}))
        return {};
    return QImage(png);
}

// Dark (text and lines) and light (background) pixels of a shot, every second pixel of
// every second line: a drawn window on a light theme has both, an undrawn one only dark.
struct PvlInk
{
    int dark = 0;
    int light = 0;
};
inline PvlInk pvlInk(const QImage& shown)
{
    PvlInk ink;
    for (int y = 0; y < shown.height(); y += 2)
        for (int x = 0; x < shown.width(); x += 2) {
            const int v = qGray(shown.pixel(x, y));
            ink.dark += v < 80;
            ink.light += v > 200;
        }
    return ink;
}
