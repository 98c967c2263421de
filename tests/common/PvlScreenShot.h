#pragma once

// A shot of the screen or of one window of a test display, as a PNG file.
//
// ImageMagick's import reads what the screen shows. xwd -root is not used for the
// screen: it builds its picture from the windows' visuals and colour maps and leaves a
// window of the program that overlaps another of its windows (a dialog over the main
// window) black, although the display shows it drawn.

#include "PvlXDisplayFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QTemporaryFile>

#include <cstdio>

// Puts a copy of the file at `kept` in one step, replacing what was there. Files kept for
// a look after the run have fixed names in the shared temporary folder, and the same test
// program may run twice at once (two copies of the suite on one machine): a copy written
// there in place could be read half written, or fail because the other run's file came
// between removing and copying. False when the copy could not be made.
inline bool pvlKeepFile(const QString& source, const QString& kept)
{
    QFile in(source);
    QTemporaryFile staged(QFileInfo(kept).absolutePath() + QStringLiteral("/pvl-kept-XXXXXX.") +
                          QFileInfo(kept).suffix());
    if (!in.open(QIODevice::ReadOnly) || !staged.open() || staged.write(in.readAll()) != in.size() || !staged.flush())
        return false;
    if (std::rename(QFile::encodeName(staged.fileName()).constData(), QFile::encodeName(kept).constData()) != 0)
        return false;
    staged.setAutoRemove(false);
    return true;
}

// `window` is an X window id, or empty for the whole screen. The PNG is kept at `png`;
// the picture, or a null image when the tool failed. The shot is taken into a file of its
// own and read from there, then kept: another run of the same test writes the same
// kept name at the same time.
inline QImage pvlScreenShot(PvlXDisplay& display, const QString& window, const QString& png)
{
    QTemporaryFile taken(QFileInfo(png).absolutePath() + QStringLiteral("/pvl-shot-XXXXXX.png"));
    if (!taken.open())
        return {};
    taken.close();
    if (!display.run(QStringLiteral("import"),
                     {QStringLiteral("-window"), window.isEmpty() ? QStringLiteral("root") : window, taken.fileName()}))
        return {};
    const QImage shot(taken.fileName());
    if (!shot.isNull() &&
        std::rename(QFile::encodeName(taken.fileName()).constData(), QFile::encodeName(png).constData()) == 0)
        taken.setAutoRemove(false);
    return shot;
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
