// The floating web view sheet and the script editor on Xvfb with openbox: a probe shows
// both over a program window; each comes out drawn on the screen, its shot kept as
// pivolan-webview-sheet.png and pivolan-script-editor.png in the temporary folder.

#include "../forms_x11/FormProbeTest.h"

#include <QFile>

class X11ConfigSheetsTest : public FormProbeTest
{ };

TEST_F(X11ConfigSheetsTest, ScreenshotsOfTheWebViewSheetAndTheScriptEditor)
{
    startDisplay({"import"});
    startProbe(QStringLiteral(PVL_CONFIG_SHEETS_PROBE));
    const QStringList web = expectLine("webview");
    const QStringList script = expectLine("script");
    ASSERT_EQ(web.size(), 5);
    ASSERT_EQ(script.size(), 5);
    EXPECT_TRUE(shownDrawn(web, QStringLiteral("webview-sheet"))) << ink.dark << " dark, " << ink.light << " light";
    EXPECT_TRUE(shownDrawn(script, QStringLiteral("script-editor"))) << ink.dark << " dark, " << ink.light << " light";
    QFile done(exchange.filePath("shots.done"));
    ASSERT_TRUE(done.open(QIODevice::WriteOnly));
    done.close();
    ASSERT_TRUE(pvlWaitUntil([&] { return probe->state() == QProcess::NotRunning; }, PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(probe->exitCode(), 0);
}
