// The program's item in the control strip switched off and on again with "Show the
// Pivolan item in the control strip" of the legacy window's Touch Bar settings (clicks
// with xdotool on the controls AT-SPI finds), with the strip on a real X display (Xvfb,
// openbox): without the item the strip keeps the user's button (xwininfo, AT-SPI) and
// shows nothing of the item (a shot of the strip),
// also with the control strip switched off and on at the same time and after a
// restart, and with the item on again the strip is whole again.

#include "../touchbar_x11/PvlStripShots.h"
#include "X11LegacyWindowFixture.h"

#include "model/Gesture.h"

#include <QDir>

#include <algorithm>

namespace {

constexpr int kStripScreenWidth = 1920;
constexpr int kWholeStripWidth = 1085;
constexpr int kItemWidth = 80;

// A Touch Bar button of the user's, with the strip switched on.
class X11StripItemOptionTest : public X11LegacyWindowEndToEndTest
{
protected:
    void SetUp() override
    {
        X11LegacyWindowEndToEndTest::SetUp();
        pvlWriteStripShownDefaults(pivolan);
    }
    void rows(pvl::ObjectContext& store, Preset* master, APP* global) override
    {
        // A button (629) of the Touch Bar class (12).
        Gesture* button = PvlRows::addTrigger(store, global, master, 629, 12, 1);
        button->setDesc("Mine");
        button->setEnabledNew(true);
    }

    // The strip's window, once it shows.
    QString stripWindow() { return pvlStripWindow(display); }
    // Where the strip is, once it shows.
    std::optional<PvlXDisplay::WindowInfo> strip()
    {
        const QString id = stripWindow();
        return id.isEmpty() ? std::nullopt : display.windowInfo(id);
    }
    // Pixels of the item's grey (54, 54, 54) at the strip's left end (the first 60 of its
    // 80), where the item shows when it is on; the bar has black there.
    int itemGreyAtTheLeftEnd()
    {
        const QString id = stripWindow();
        const QImage shot =
            id.isEmpty() ? QImage() : pvlScreenShot(display, id, QDir::temp().filePath("pivolan-strip-end.png"));
        int grey = 0;
        for (int y = 0; y < std::min(shot.height(), 30); ++y)
            for (int x = 0; x < std::min(shot.width(), 60); ++x) {
                const QRgb c = shot.pixel(x, y);
                grey += qAbs(qRed(c) - 54) <= 3 && qAbs(qGreen(c) - 54) <= 3 && qAbs(qBlue(c) - 54) <= 3;
            }
        return grey;
    }
    bool itemGone()
    {
        return ProgramUnderTest::waitUntil([&] { return itemGreyAtTheLeftEnd() < 100; });
    }
    // Waits until the strip shows with the width, its right end where the whole strip
    // ends (the item, when shown, is its left end); what it was last, when it did not.
    QString waitForStrip(int width)
    {
        QString last = QStringLiteral("no strip");
        const int right = (kStripScreenWidth + kWholeStripWidth) / 2;
        const bool shown = ProgramUnderTest::waitUntil([&] {
            const auto w = strip();
            if (!w)
                return false;
            last = QStringLiteral("%1 wide at %2, %3")
                       .arg(w->client.width())
                       .arg(w->client.x())
                       .arg(w->viewable ? "viewable" : "not viewable");
            return w->viewable && w->client.width() == width && w->client.x() + w->client.width() == right;
        });
        return shown ? QString() : last;
    }
    // The user's button on the strip, as AT-SPI finds it on the screen.
    bool userButtonShown(qint64 pid)
    {
        for (const char* role : {"filler", "push button", "panel"})
            if (pvlAtSpi(display, pid, {"--shown", role, "^Mine$", "where"}))
                return true;
        return false;
    }
    // The Touch Bar settings sheet opened from the tab, a switch of it clicked, and Done.
    bool setSwitch(qint64 pid, const QString& title)
    {
        return clickAt(pid, {"push button", "^Touch Bar Settings$"}) &&
            clickAt(pid, {"--shown", "check box", QStringLiteral("^%1$").arg(title)}) &&
            clickAt(pid, {"--shown", "push button", "^Done$"});
    }
};

const QString kItemSwitch = QStringLiteral("Show the Pivolan item in the control strip");
const QString kStripSwitch = QStringLiteral("Show the control strip");

TEST_F(X11StripItemOptionTest, TheItemOptionTakesOnlyTheItemAndTheStripStaysShown)
{
    qint64 pid = 0;
    ASSERT_NO_FATAL_FAILURE(openTouchBarTab(pid));
    ASSERT_EQ(waitForStrip(kWholeStripWidth), QString()) << log();
    ASSERT_TRUE(userButtonShown(pid)) << log();
    ASSERT_GT(itemGreyAtTheLeftEnd(), 1000) << "the item at the strip's left end";

    // The item off: the strip keeps the bar with the user's button, and the item is gone
    // from its left end.
    ASSERT_TRUE(setSwitch(pid, kItemSwitch)) << log();
    EXPECT_EQ(waitForStrip(kWholeStripWidth - kItemWidth), QString()) << log();
    EXPECT_TRUE(userButtonShown(pid)) << log();
    EXPECT_TRUE(itemGone()) << itemGreyAtTheLeftEnd() << " pixels of the item's grey";
    screenshot("strip-without-item");

    // The control strip off and on again while the item is off: the strip is still there.
    ASSERT_TRUE(setSwitch(pid, kStripSwitch)) << log();
    ASSERT_TRUE(setSwitch(pid, kStripSwitch)) << log();
    EXPECT_EQ(waitForStrip(kWholeStripWidth - kItemWidth), QString()) << log();
    EXPECT_TRUE(userButtonShown(pid)) << log();
    EXPECT_TRUE(itemGone()) << itemGreyAtTheLeftEnd() << " pixels of the item's grey";

    // After a restart the option still holds and the strip shows the button.
    pivolan.endAll();
    QProcess* running = nullptr;
    ASSERT_NO_FATAL_FAILURE(launch(running, pvlAccessibleProgramEnvironment()));
    pid = running->processId();
    EXPECT_EQ(waitForStrip(kWholeStripWidth - kItemWidth), QString()) << log();
    EXPECT_TRUE(userButtonShown(pid)) << log();
    EXPECT_TRUE(itemGone()) << itemGreyAtTheLeftEnd() << " pixels of the item's grey";

    // The item on again: the whole strip.
    ASSERT_TRUE(openFromTheTrayMenu(pid)) << log();
    bringToFront(pid, legacyWindows(pid).first());
    // The tab's button is a checkable one.
    ASSERT_TRUE(clickAt(pid, {"check box", "^Touch Bar$"})) << log();
    ASSERT_TRUE(setSwitch(pid, kItemSwitch)) << log();
    EXPECT_EQ(waitForStrip(kWholeStripWidth), QString()) << log();
    EXPECT_TRUE(userButtonShown(pid)) << log();
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return itemGreyAtTheLeftEnd() > 1000; }));
    screenshot("strip-with-item-again");
}

} // namespace
