// End to end, the strip's mouse mode on a real X display (Xvfb with openbox): with the
// mode on, the pointer at the bottom edge of the screen (xdotool) shows the mode's yellow
// cursor on the strip (screenshots) where the pointer is, following it along the edge,
// and the cursor goes when the pointer leaves the edge.

#include "PvlStripProgram.h"

namespace {

using X11TouchBarMouseModeEndToEndTest = PvlStripProgramTest;

// The cursor's yellow (device RGB 1.0, 0.901, 0.279 at 0.763) over the black bar.
bool isCursorYellow(QRgb c)
{
    return qRed(c) > 150 && qGreen(c) > 130 && qBlue(c) < 110 && qRed(c) - qBlue(c) > 80;
}

// The columns of the strip's picture where the cursor's yellow shows, as (first, last);
// (-1, -1) when it does not.
std::pair<int, int> cursorColumns(const QImage& shot)
{
    int first = -1, last = -1;
    for (int x = 0; x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            if (isCursorYellow(shot.pixel(x, y))) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST_F(X11TouchBarMouseModeEndToEndTest, ThePointerAtTheBottomEdgeShowsTheCursorOnTheStrip)
{
    writeStore([](pvl::ObjectContext&, Preset*, APP*) {});
    pivolan.inProgramFolders([&] {
        pvl::UserDefaults defaults;
        defaults.setBool("PVLTouchBarMouseControl", true);
        ASSERT_TRUE(defaults.synchronize());
    });
    startProgram();
    const QString folder = pivolan.home.path();
    const auto shot = [&] { return pvlWindowShot(display, strip, folder, "mouse-mode"); };
    const auto moveTo = [&](int x, int y) {
        return display.run("xdotool", {"mousemove", "--sync", QString::number(x), QString::number(y)}).has_value();
    };

    // Before the pointer reaches the edge there is no cursor.
    ASSERT_TRUE(moveTo(kScreenWidth / 2, kScreenHeight / 2));
    EXPECT_EQ(cursorColumns(shot()).first, -1);

    // The cursor stands where the pointer is along the strip, and follows it.
    const int stripLeft = (kScreenWidth - kStripWidth) / 2;
    std::pair<int, int> seen{-1, -1};
    for (const double fraction : {0.75, 0.4, 0.6}) {
        const int x = int(kScreenWidth * fraction);
        SCOPED_TRACE(x);
        EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
            // Along the edge, a pixel at a time, as a hand moves.
            moveTo(x - 1, kScreenHeight - 1);
            moveTo(x, kScreenHeight - 1);
            seen = cursorColumns(shot());
            return std::abs(seen.first - (x - stripLeft)) <= 3;
        })) << "the cursor's yellow from "
            << seen.first << " to " << seen.second << " on the strip";
        EXPECT_NEAR(seen.second - seen.first, 18, 3) << "the cursor is 20 points wide with its border";
    }

    // Away from the edge, the cursor goes.
    ASSERT_TRUE(moveTo(kScreenWidth / 2, kScreenHeight / 2));
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        moveTo(kScreenWidth / 2 + 1, kScreenHeight / 2);
        return cursorColumns(shot()).first < 0;
    }));
}

} // namespace
