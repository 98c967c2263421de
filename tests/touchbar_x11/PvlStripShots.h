#pragma once

// What the end-to-end tests of the bar's strip read back from the running program: a
// scripting command's answer through gdbus, and the strip as the X server shows it
// (xwd, converted with ImageMagick) with the columns where an item's colour shows.

#include "../e2e/ProgramUnderTest.h"
#include "PvlXDisplayFixture.h"
#include "platform/core/UserDefaults.h"

#include <QImage>
#include <QProcess>

#include <utility>

// Settings, written before the program starts, that show the strip with the bar whether
// or not it has items.
inline void pvlWriteStripShownDefaults(ProgramUnderTest& pivolan)
{
    pivolan.inProgramFolders([] {
        pvl::UserDefaults defaults;
        defaults.setBool("PVLTouchBarStripEnabled", true);
        defaults.setBool("PVLTouchBarVisible", true);
        // The bar stays up even with nothing on it.
        defaults.setBool("PVLDismissIfNothingToShow", false);
        defaults.setBool("useAppleRemotePlugin", false);
        ASSERT_TRUE(defaults.synchronize());
    });
}

// The strip's window as xdotool names it, once it shows; empty before.
inline QString pvlStripWindow(PvlXDisplay& display)
{
    const auto found = display.run("xdotool", {"search", "--onlyvisible", "--name", "^Pivolan Touch Bar$"});
    return found ? found->section('\n', 0, 0) : QString();
}

// The answer of one Command call as gdbus prints it ("([<'text'>],)", "(@av [],)" for
// none); empty when the call failed.
inline QString pvlScriptingCommand(const QString& name, const QString& parameters)
{
    return ProgramUnderTest::scriptingCommand(name, parameters);
}

// The window's picture, kept under the name in the folder; null when a tool failed.
inline QImage pvlWindowShot(PvlXDisplay& display, const QString& window, const QString& folder, const QString& name)
{
    const QString xwd = folder + "/" + name + ".xwd";
    const QString png = folder + "/" + name + ".png";
    if (!display.run("xwd", {"-id", window, "-silent", "-out", xwd}))
        return {};
    if (!display.run("convert", {xwd, png}))
        return {};
    return QImage(png);
}

// The span [first, last] of columns whose pixel in the row has the colour (each channel
// within 5), or (-1, -1).
inline std::pair<int, int> pvlColourSpan(const QImage& shot, QRgb colour, int row)
{
    int first = -1, last = -1;
    for (int x = 0; x < shot.width() && row < shot.height(); ++x) {
        const QRgb p = shot.pixel(x, row);
        if (qAbs(qRed(p) - qRed(colour)) < 6 && qAbs(qGreen(p) - qGreen(colour)) < 6 &&
            qAbs(qBlue(p) - qBlue(colour)) < 6) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return {first, last};
}
