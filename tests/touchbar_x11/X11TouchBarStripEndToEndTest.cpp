// End to end, the program's Touch Bar strip on a real X display (Xvfb with openbox):
// switched on by the user, it is a 1085 x 30 dock window at the bottom centre of the
// screen, above the others, without taskbar entry or focus; clicks on its control-strip
// item (xdotool) collapse the bar to the item and bring it back; screenshots of both
// states (xwd, converted with ImageMagick) show the item and the bar.

#include "PvlStripProgram.h"
#include "PvlXToolFrame.h"

#include <QImage>

namespace {

struct WindowInfo
{
    int x = -1, y = -1, width = -1, height = -1;
    bool viewable = false;
};

class X11TouchBarStripEndToEndTest : public PvlStripProgramTest
{
protected:
    void setDefaults(const QVariantMap& values)
    {
        pivolan.inProgramFolders([&] {
            pvl::UserDefaults defaults;
            for (auto it = values.begin(); it != values.end(); ++it)
                defaults.setObject(it.key(), it.value());
            defaults.synchronize();
        });
    }

    WindowInfo info(const QString& window)
    {
        WindowInfo w;
        const auto shown = display.windowInfo(window);
        if (!shown)
            return w;
        w.x = shown->client.x();
        w.y = shown->client.y();
        w.width = shown->client.width();
        w.height = shown->client.height();
        w.viewable = shown->viewable;
        return w;
    }

    bool waitForWidth(const QString& window, int width)
    {
        return ProgramUnderTest::waitUntil([&] { return info(window).width == width; });
    }

    // The window as the X server shows it, through xwd and ImageMagick.
    QImage screenshot(const QString& window, const QString& name)
    {
        const QString xwd = pivolan.home.filePath(name + ".xwd");
        const QString png = pivolan.home.filePath(name + ".png");
        if (!display.run("xwd", {"-id", window, "-silent", "-out", xwd}))
            return {};
        if (!display.run("convert", {xwd, png}))
            return {};
        return QImage(png);
    }

    // Starts the program with the strip switched on over an empty configuration, which
    // has nothing to show on the bar (the user keeps it anyway); the strip's window once
    // it shows.
    void startWithEmptyStrip(QString& window)
    {
        setDefaults(
            {{"PVLTouchBarStripEnabled", true}, {"PVLDismissIfNothingToShow", false}, {"PVLTouchBarVisible", true}});
        running = pivolan.startOnDisplay(display.name());
        // Polled rather than with --sync: windows that come and go during the start make
        // a synchronous search fail.
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            const auto found = display.run("xdotool", {"search", "--onlyvisible", "--name", "^Pivolan Touch Bar$"});
            window = found ? found->section('\n', 0, 0) : QString();
            return !window.isEmpty() || running->state() == QProcess::NotRunning;
        }));
        ASSERT_FALSE(window.isEmpty());
        // The preferences window the program opens at start makes it the frontmost app
        // for a moment, and the bar follows; it is set aside before the bar is looked at.
        ASSERT_TRUE(pvlMinimizePreferencesWindow(display));
    }

    void clickAt(int x, int y)
    {
        ASSERT_TRUE(
            display.run("xdotool", {"mousemove", "--sync", QString::number(x), QString::number(y), "click", "1"}));
    }
};

bool isGrey(QRgb c)
{
    // The item's background: device white 0.212.
    return qAbs(qRed(c) - 54) <= 3 && qAbs(qGreen(c) - 54) <= 3 && qAbs(qBlue(c) - 54) <= 3;
}

bool isBlack(QRgb c)
{
    return qRed(c) < 8 && qGreen(c) < 8 && qBlue(c) < 8;
}

TEST_F(X11TouchBarStripEndToEndTest, TheSwitchedOnStripShowsAndItsItemTogglesTheBar)
{
    QString window;
    ASSERT_NO_FATAL_FAILURE(startWithEmptyStrip(window));
    const int left = (kScreenWidth - kStripWidth) / 2;
    const int top = kScreenHeight - kStripHeight;
    // The window takes its width and its place in two steps.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        const WindowInfo w = info(window);
        return w.width == kStripWidth && w.x == left;
    })) << info(window).width
        << " at " << info(window).x;

    // Full: the whole strip at the bottom centre.
    WindowInfo full = info(window);
    EXPECT_EQ(full.x, left);
    EXPECT_EQ(full.y, top);
    EXPECT_EQ(full.height, kStripHeight);
    EXPECT_TRUE(full.viewable);
    // The window manager adds the states it was asked for once it has managed the window.
    std::optional<QString> props;
    ProgramUnderTest::waitUntil([&] {
        props = display.run("xprop", {"-id", window, "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "WM_HINTS"});
        return props && props->contains("_NET_WM_STATE_ABOVE");
    });
    ASSERT_TRUE(props);
    EXPECT_TRUE(props->contains("_NET_WM_WINDOW_TYPE_DOCK")) << props->toStdString();
    EXPECT_TRUE(props->contains("_NET_WM_STATE_SKIP_TASKBAR")) << props->toStdString();
    EXPECT_TRUE(props->contains("_NET_WM_STATE_ABOVE")) << props->toStdString();
    EXPECT_TRUE(props->contains("Client accepts input or input focus: False")) << props->toStdString();

    const QImage fullShot = screenshot(window, "full");
    ASSERT_EQ(fullShot.size(), QSize(kStripWidth, kStripHeight));
    EXPECT_TRUE(isGrey(fullShot.pixel(3, 3))) << std::hex << fullShot.pixel(3, 3);
    // With nothing configured the bar shows its notice (70 to 470 on the bar) and is black
    // beyond it.
    EXPECT_TRUE(isBlack(fullShot.pixel(kControlStripWidth + 700, 15))) << std::hex << fullShot.pixel(780, 15);
    int noticeLight = 0;
    for (int y = 0; y < kStripHeight; ++y)
        for (int x = kControlStripWidth + 70; x < kControlStripWidth + 470; ++x)
            noticeLight += qGray(fullShot.pixel(x, y)) > 200;
    EXPECT_GT(noticeLight, 50) << "the notice's text";

    // A click on the item collapses the bar to the item, at the same place.
    clickAt(left + kControlStripWidth / 2, top + kStripHeight / 2);
    ASSERT_TRUE(waitForWidth(window, kControlStripWidth)) << info(window).width;
    const WindowInfo collapsed = info(window);
    EXPECT_EQ(collapsed.x, left);
    EXPECT_EQ(collapsed.y, top);
    const QImage collapsedShot = screenshot(window, "collapsed");
    ASSERT_EQ(collapsedShot.size(), QSize(kControlStripWidth, kStripHeight));
    EXPECT_TRUE(isGrey(collapsedShot.pixel(3, 3)));
    // The program's icon sits in the middle of the item, drawn in white.
    int light = 0;
    for (int y = 0; y < kStripHeight; ++y)
        for (int x = 0; x < kControlStripWidth; ++x)
            light += qGray(collapsedShot.pixel(x, y)) > 200;
    EXPECT_GT(light, 20);

    // Another click brings the bar back in full.
    clickAt(left + kControlStripWidth / 2, top + kStripHeight / 2);
    ASSERT_TRUE(waitForWidth(window, kStripWidth)) << info(window).width;
    EXPECT_EQ(info(window).x, left);
    EXPECT_EQ(running->state(), QProcess::Running);
}

// The strip on the second desktop as well, and a maximised xterm ends above it.
TEST_F(X11TouchBarStripEndToEndTest, TheStripIsOnEveryDesktopAndKeepsItsBandOfTheScreen)
{
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        display.run("wmctrl", {"-n", "2"});
        return display.run("xprop", {"-root", "_NET_NUMBER_OF_DESKTOPS"}).value_or("").endsWith("= 2");
    }));
    QString window;
    ASSERT_NO_FATAL_FAILURE(startWithEmptyStrip(window));
    const int top = kScreenHeight - kStripHeight;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return info(window).width == kStripWidth; }));

    // An xterm maximised by the window manager: its frame ends where the strip begins.
    ASSERT_TRUE(display.startClient("xterm", {"-T", "pvl maximised", "-geometry", "60x20+100+100"}));
    const auto xterm = display.findWindow({"--onlyvisible", "--name", "^pvl maximised$"});
    ASSERT_TRUE(xterm);
    QRectF frame;
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        display.run("wmctrl", {"-i", "-r", *xterm, "-b", "add,maximized_vert,maximized_horz"});
        frame = pvlToolFrame(display, xterm->toLongLong());
        return frame.height() > kScreenHeight / 2 && frame.bottom() <= top;
    })) << frame.y()
        << " + " << frame.height();
    EXPECT_GT(frame.bottom(), top - 20) << "the maximised window fills the rest of the screen";

    // The second desktop: the strip is still there, in its place.
    ASSERT_TRUE(display.run("wmctrl", {"-s", "1"}));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return display.run("xprop", {"-root", "_NET_CURRENT_DESKTOP"}).value_or("").endsWith("= 1");
    }));
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        const WindowInfo w = info(window);
        return w.viewable && w.y == top && w.width == kStripWidth;
    })) << "viewable "
        << info(window).viewable;
    EXPECT_FALSE(info(*xterm).viewable) << "the xterm stays on the first desktop";
    display.run("wmctrl", {"-s", "0"});
}

} // namespace
