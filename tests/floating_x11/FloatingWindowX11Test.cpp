// A floating web window on a real X display with a window manager: its page is drawn
// (read back from a screenshot), it stays above a normal window opened over it, and it
// asks to be on every workspace and out of the task bar.

#include "../common/PvlXDisplaySuite.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class FloatingWindowX11Test : public PvlXDisplaySuite<::testing::Test>
{
protected:
    // The colour of one pixel of the screen, as ImageMagick writes it ("#RRGGBB").
    std::optional<QString> pixel(int x, int y)
    {
        const QString shot = dir.filePath("screen.xwd");
        if (!display->run("xwd", {"-root", "-silent", "-out", shot}))
            return std::nullopt;
        const auto text = display->run("convert",
                                       {shot, "-crop", QStringLiteral("1x1+%1+%2").arg(x).arg(y), "-depth", "8",
                                        "-format", "#%[hex:p{0,0}]", "info:-"});
        return text ? std::optional(text->left(7).toUpper()) : std::nullopt;
    }
    QTemporaryDir dir;
};

TEST_F(FloatingWindowX11Test, ShowsItsPageAboveOtherWindowsOnEveryWorkspace)
{
    const QString page = dir.filePath("page.html");
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><body style='margin:0;background:#ff0000'>floating</body></html>");
    f.close();

    QProcess* probe = display->startClient(QString::fromLocal8Bit(qgetenv("PVL_FLOATING_PROBE")), {page});
    ASSERT_TRUE(probe);
    probe->setReadChannel(QProcess::StandardOutput);
    QString line;
    ASSERT_TRUE(pvlWaitUntil([&] {
        line += QString::fromUtf8(probe->readAllStandardOutput());
        return line.contains('\n') || probe->state() == QProcess::NotRunning;
    }));
    ASSERT_TRUE(line.startsWith("loaded ")) << line.toStdString();
    const QString window = line.section(' ', 1).trimmed();

    // The page is drawn where the window was placed (100, 100, 400 x 300).
    ASSERT_TRUE(pvlWaitUntil([&] { return pixel(300, 250) == QString("#FF0000"); }))
        << pixel(300, 250).value_or("none").toStdString();

    QString states;
    EXPECT_TRUE(pvlWaitUntil([&] {
        states = display->run("xprop", {"-id", window, "_NET_WM_STATE", "_NET_WM_DESKTOP"}).value_or(QString());
        return states.contains("_NET_WM_STATE_ABOVE") && states.contains("_NET_WM_STATE_SKIP_TASKBAR") &&
            states.contains("_NET_WM_DESKTOP(CARDINAL) = 4294967295");
    })) << states.toStdString();

    // A normal window opened over it stays under it.
    ASSERT_TRUE(display->startClient("xterm", {"-geometry", "80x40+50+50", "-bg", "#0000ff", "-title", "other"}));
    ASSERT_TRUE(pvlWaitUntil([&] {
        const auto tree = display->run("xwininfo", {"-root", "-tree"});
        return tree && tree->contains("\"other\"");
    }));
    // The other window shows where it is not covered, the page where it is.
    ASSERT_TRUE(pvlWaitUntil([&] { return pixel(70, 70) == QString("#0000FF"); }))
        << pixel(70, 70).value_or("none").toStdString();
    EXPECT_EQ(pixel(300, 250), QString("#FF0000"));
}

} // namespace
