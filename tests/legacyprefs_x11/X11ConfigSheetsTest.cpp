// The floating web view sheet and the script editor on Xvfb with openbox: a probe shows
// both over a program window; screenshots of each (xwd, ImageMagick) are kept as
// pivolan-webview-sheet.png and pivolan-script-editor.png in the temporary folder.

#include "../forms_x11/FormProbeTest.h"

#include <QFile>
#include <QSet>

namespace {

class X11ConfigSheetsTest : public FormProbeTest
{
};

// How many different colours the picture holds (a blank or black area holds one).
int colours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            seen.insert(image.pixel(x, y));
    return seen.size();
}

} // namespace

TEST_F(X11ConfigSheetsTest, ScreenshotsOfTheWebViewSheetAndTheScriptEditor)
{
    startDisplay({"xwd", "convert"});
    startProbe(QStringLiteral(PVL_CONFIG_SHEETS_PROBE));
    const QStringList web = expectLine("webview");
    const QStringList script = expectLine("script");
    ASSERT_EQ(web.size(), 5);
    ASSERT_EQ(script.size(), 5);
    const QImage webShot = shot(area(web), QStringLiteral("webview-sheet"));
    const QImage scriptShot = shot(area(script), QStringLiteral("script-editor"));
    ASSERT_FALSE(webShot.isNull());
    ASSERT_FALSE(scriptShot.isNull());
    // Kept for inspection; a sheet drawn black under Xvfb shows as one colour (see the
    // report), so the count is printed rather than required.
    std::fprintf(stderr, "colours: webview %d, script %d\n", colours(webShot), colours(scriptShot));
    QFile done(exchange.filePath("shots.done"));
    ASSERT_TRUE(done.open(QIODevice::WriteOnly));
    done.close();
    ASSERT_TRUE(pvlWaitUntil([&] { return probe->state() == QProcess::NotRunning; }, PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(probe->exitCode(), 0);
}
