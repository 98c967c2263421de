// Custom moves and the window switcher on a real X desktop (Xvfb, openbox): an xterm
// placed by parameter dictionaries and read back with xwininfo and xprop, and a window
// chosen in the switcher made active as xdotool reports it. Xvfb offers one monitor
// (its RandR ignores added monitors), so the placements run on that one.

#include "PvlTest.h"
#include "PvlWaitUntil.h"
#include "PvlXDisplaySuite.h"
#include "PvlXToolFrame.h"
#include "X11DesktopSuite.h"

#include "app/matchmenu/PVLWindowSwitcherWindow.h"
#include "app/matchmenu/PVLWorkaroundButton.h"
#include "platform/permissions/Permissions.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11Permissions.h"
#include "windows/PVLWindowSwitcher.h"
#include "windows/VXMacWinHandler.h"

#include <QPointer>
#include <QTest>

namespace {

using pvl::AXElement;

class X11CustomMoveEndToEndTest : public X11DesktopSuite
{
protected:
    void SetUp() override
    {
        X11DesktopSuite::SetUp();
        // This desktop has no menu bar across the top of the first screen.
        defaults->setBool("_HIHideMenuBar", true);
    }
    AXElement startXterm(const QString& title, const QString& geometry)
    {
        return startWindow("xterm", {"-T", title, "-geometry", geometry}, title);
    }
};

TEST_F(X11CustomMoveEndToEndTest, CustomMovesPlaceAnXtermWhereTheDictionarySays)
{
    const AXElement window = startXterm("pvl custom move", "60x20+300+200");
    VXMacWinHandler handler;
    const QRectF V = xdesktop->screens().first().visibleFrame;
    const QRectF F = xdesktop->screens().first().frame;
    const QSizeF size = pvlToolFrame(*display, window.id).size();
    ASSERT_FALSE(size.isEmpty());
    using P = QVariantMap;
    // xterm sizes in character cells: a new size may come out up to a cell smaller.
    constexpr double kCell = 24;
    const struct
    {
        const char* what;
        P parameters;
        QRectF expected;
        double slack;
    } rows[] = {
        {"top left at (200, 150): offsets count upwards",
         P{{"PVLChangeXOrigin", 1},
           {"PVLNewXAbsolute", 200},
           {"PVLChangeYOrigin", 1},
           {"PVLNewYAbsolute", -150},
           {"PVLScreenOrigin", 1},
           {"PVLOriginToUse", 1}},
         QRectF(QPointF(200, 150), size), 0},
        {"bottom-right corner on the usable frame's",
         P{{"PVLChangeXOrigin", 1},
           {"PVLChangeYOrigin", 1},
           {"PVLScreenOrigin", 4},
           {"PVLOriginToUse", 4},
           {"PVLUseVisibleFrame", true}},
         QRectF(V.right() - size.width(), V.bottom() - size.height(), size.width(), size.height()), 0},
        {"centred on the screen",
         P{{"PVLChangeXOrigin", 1}, {"PVLChangeYOrigin", 1}, {"PVLScreenOrigin", 0}, {"PVLOriginToUse", 0}},
         QRectF(F.center().x() - size.width() / 2, F.center().y() - size.height() / 2, size.width(), size.height()), 1},
        {"half the screen's width and 400 high at its top left",
         P{{"PVLChangeWindowWidth", true},
           {"PVLChangeWidthRelative", 1},
           {"PVLNewWindowWidthRelative", 50},
           {"PVLChangeWindowHeight", true},
           {"PVLNewWindowHeightAbsolute", 400},
           {"PVLChangeXOrigin", 1},
           {"PVLChangeYOrigin", 1},
           {"PVLScreenOrigin", 1},
           {"PVLOriginToUse", 1}},
         QRectF(0, 0, F.width() / 2, 400), kCell},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        handler.customMoveAndResize(r.parameters, window);
        QRectF frame;
        // The window manager applies each request before the call returns; the tools
        // are asked until they agree with it.
        EXPECT_TRUE(pvlWaitUntil([&] {
            frame = pvlToolFrame(*display, window.id);
            return std::abs(frame.x() - r.expected.x()) <= r.slack && std::abs(frame.y() - r.expected.y()) <= r.slack &&
                std::abs(frame.width() - r.expected.width()) <= r.slack &&
                std::abs(frame.height() - r.expected.height()) <= r.slack;
        })) << "frame "
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    }
}

TEST_F(X11CustomMoveEndToEndTest, ChoosingAWindowInTheSwitcherMakesItActive)
{
    defaults->registerDefaults({{"windowSwitcherFontSize", 11}});
    const AXElement first = startXterm("pvl switch one", "40x10+100+100");
    const AXElement second = startXterm("pvl switch two", "40x10+500+300");
    ASSERT_TRUE(pvlWaitUntil([&] { return tool("xdotool", {"getactivewindow"}).toLongLong() == second.id; }));

    QPointer<PVLWindowSwitcherWindow> panel = PVLWindowSwitcher().createWindowListForActiveAppOnly(false);
    ASSERT_TRUE(panel);
    PVLWorkaroundButton* chosen = nullptr;
    QStringList titles;
    for (PVLWorkaroundButton* b : panel->findChildren<PVLWorkaroundButton*>()) {
        titles << b->text();
        if (b->windowToSwitchTo() == first)
            chosen = b;
    }
    ASSERT_NE(chosen, nullptr) << titles.join('|').toStdString();
    EXPECT_TRUE(titles.contains("   pvl switch one"));
    EXPECT_TRUE(titles.contains("   pvl switch two"));
    advance(0.5);
    QTest::mouseClick(chosen, Qt::LeftButton);
    EXPECT_TRUE(pvlWaitUntil([&] { return tool("xdotool", {"getactivewindow"}).toLongLong() == first.id; }));
    processEvents();
    EXPECT_TRUE(panel.isNull());
}

} // namespace
