// The window position engine on a real X desktop (Xvfb, openbox): an xterm maximised,
// halved and put in thirds through the X11 desktop's window operations, read back with
// xwininfo and xprop. Xvfb offers one monitor here (its RandR ignores added monitors),
// so the rules run on that one.

#include "PvlTest.h"
#include "PvlXToolFrame.h"

#include "platform/permissions/Permissions.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11Permissions.h"
#include "windows/VXMacWinHandler.h"

namespace {

using pvl::AXElement;

class X11WindowEngineEndToEndTest : public PvlTest
{
protected:
    void TearDown() override
    {
        pvl::setPermissions(nullptr);
        pvl::setDesktop(nullptr);
        PvlTest::TearDown();
    }
};

TEST_F(X11WindowEngineEndToEndTest, TheEngineMaximisesHalvesAndThirdsAnXterm)
{
    PvlXDisplay display;
    ASSERT_TRUE(display.start()) << display.error().toStdString();
    pvl::X11Connection x(display.name());
    ASSERT_TRUE(x.isConnected());
    pvl::X11Desktop desktop(x);
    pvl::X11Permissions permissions;
    pvl::setDesktop(&desktop);
    pvl::setPermissions(&permissions);

    QProcess* xterm = display.startClient("xterm", {"-T", "pvl engine"});
    ASSERT_NE(xterm, nullptr);
    const auto found = display.run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^pvl engine$"});
    ASSERT_TRUE(found);
    const AXElement window{AXElement::Kind::Window, xterm->processId(), found->section('\n', 0, 0).toLongLong()};
    ASSERT_TRUE(pvlWaitUntil([&] { return desktop.axAttributeValue(window, pvl::AX::size).isValid(); }));

    {
        // This desktop has no menu bar across the top of the first screen.
        defaults->setBool("_HIHideMenuBar", true);
        VXMacWinHandler handler;
        const QRectF V = desktop.screens().first().visibleFrame;
        // The rules' frames in fractions of the usable area; xterm sizes in character
        // cells, so the frame may come out up to a cell (and the padding) smaller.
        const struct
        {
            qint64 id;
            const char* name;
            double left, width;
        } rows[] = {
            {0, "Maximize", 0, 1},
            {2, "Maximize To Left Half", 0, 0.5},
            {4, "Maximize To Right Half", 0.5, 0.5},
            {19, "Left Third", 0, 1.0 / 3},
            {20, "Middle Third", 1.0 / 3, 1.0 / 3},
            {21, "Right Third", 2.0 / 3, 1.0 / 3},
        };
        constexpr double kSlack = 24; // a cell (6 x 13), the padding and rounding
        for (const auto& r : rows) {
            SCOPED_TRACE(r.name);
            handler.changeWindowSizeForWindow(r.id, window);
            const QRectF frame = pvlToolFrame(display, window.id);
            EXPECT_NEAR(frame.left(), V.left() + r.left * V.width(), kSlack);
            EXPECT_NEAR(frame.width(), r.width * V.width(), kSlack);
            EXPECT_NEAR(frame.top(), V.top(), kSlack);
            EXPECT_NEAR(frame.height(), V.height(), kSlack);
            EXPECT_TRUE(V.adjusted(-1, -1, 1, 1).contains(frame)) << QStringLiteral("frame %1,%2 %3x%4 in %5,%6 %7x%8")
                                                                         .arg(frame.x())
                                                                         .arg(frame.y())
                                                                         .arg(frame.width())
                                                                         .arg(frame.height())
                                                                         .arg(V.x())
                                                                         .arg(V.y())
                                                                         .arg(V.width())
                                                                         .arg(V.height())
                                                                         .toStdString();
            // The program reads the frame the tools see.
            EXPECT_EQ(QRectF(desktop.axAttributeValue(window, pvl::AX::position).toPointF(),
                             desktop.axAttributeValue(window, pvl::AX::size).toSizeF()),
                      frame);
        }
        // Minimise through the engine shows in the window manager's state.
        handler.changeWindowSizeForWindow(1340, window);
        EXPECT_TRUE(pvlWaitUntil([&] {
            return display.run("xprop", {"-id", QString::number(window.id), "_NET_WM_STATE"})
                .value_or(QString())
                .contains("_NET_WM_STATE_HIDDEN");
        }));
    }
    pvl::setPermissions(nullptr);
    pvl::setDesktop(nullptr);
}

} // namespace
