// The input system of a real X server (Xvfb with openbox): pointer warps and held
// buttons against xdotool, the caps-lock lock against `xset q`, hiding the pointer, and
// a server with one output, which cannot mirror.

#include "PvlXDisplaySuite.h"
#include "XToolQueries.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11PointerExtras.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class X11PointerExtrasTest : public PvlXDisplaySuite<::testing::Test>
{
protected:
    void SetUp() override
    {
        x = std::make_unique<pvl::X11Connection>(display->name());
        ASSERT_TRUE(x->isConnected());
        extras = std::make_unique<pvl::X11PointerExtras>(*x);
    }
    // "x:10 y:20 ..." of xdotool.
    std::unique_ptr<pvl::X11Connection> x;
    std::unique_ptr<pvl::X11PointerExtras> extras;
};

TEST_F(X11PointerExtrasTest, WarpsLandWhereXdotoolFindsThePointer)
{
    for (const QPointF p : {QPointF(10, 20), QPointF(1919, 1079), QPointF(960.7, 540.2)}) {
        extras->warpPointer(p);
        const QPointF expected(int(p.x()), int(p.y()));
        EXPECT_TRUE(pvlWaitUntil([&] { return pointerAsXdotoolSeesIt(*display) == expected; }, PvlXDisplay::kTimeoutMs))
            << p.x() << "," << p.y();
    }
}

TEST_F(X11PointerExtrasTest, HeldButtonsAreTheServersOwn)
{
    EXPECT_EQ(extras->pressedMouseButtons(), 0u);
    ASSERT_TRUE(display->run("xdotool", {"mousedown", "1"}));
    EXPECT_EQ(extras->pressedMouseButtons(), pvl::PointerSystem::kLeftButtonMask);
    ASSERT_TRUE(display->run("xdotool", {"mouseup", "1", "mousedown", "3"}));
    EXPECT_EQ(extras->pressedMouseButtons(), pvl::PointerSystem::kRightButtonMask);
    ASSERT_TRUE(display->run("xdotool", {"mouseup", "3"}));
    EXPECT_EQ(extras->pressedMouseButtons(), 0u);
}

TEST_F(X11PointerExtrasTest, CapsLockLockShowsInXset)
{
    ASSERT_EQ(capsLockAsXsetSeesIt(*display), std::optional<bool>(false));
    EXPECT_EQ(extras->capsLockState(), std::optional<bool>(false));
    for (bool on : {true, false}) {
        ASSERT_TRUE(extras->setCapsLockState(on));
        EXPECT_EQ(capsLockAsXsetSeesIt(*display), std::optional<bool>(on));
        EXPECT_EQ(extras->capsLockState(), std::optional<bool>(on));
    }
}

TEST_F(X11PointerExtrasTest, CursorHidesAndShowsAndOneOutputCannotMirror)
{
    EXPECT_TRUE(extras->setCursorHidden(true));
    EXPECT_TRUE(extras->setCursorHidden(true));
    EXPECT_TRUE(extras->setCursorHidden(false));
    const QList<pvl::DisplayInfo> displays = extras->onlineDisplays();
    ASSERT_EQ(displays.size(), 1);
    EXPECT_TRUE(displays[0].main);
    EXPECT_FALSE(displays[0].mirrored);
    EXPECT_FALSE(extras->setNightShiftStrength(0.5));
}

} // namespace

namespace {

// Xvfb's devices have no libinput speed: the acceleration is the core pointer control's,
// as `xset q` shows it, for mice and touchpads alike.
TEST_F(X11PointerExtrasTest, AccelerationWithoutLibinputIsTheCorePointerControls)
{
    using Kind = pvl::PointerSystem::AccelerationDevice;
    ASSERT_TRUE(display->run("xset", {"m", "3/1", "4"}).has_value());
    EXPECT_EQ(extras->pointerAcceleration(Kind::Mouse), std::optional<double>(3.0));
    EXPECT_EQ(extras->pointerAcceleration(Kind::Trackpad), std::optional<double>(3.0));
    ASSERT_TRUE(extras->setPointerAcceleration(Kind::Mouse, 0.5));
    EXPECT_TRUE(display->run("xset", {"q"}).value_or(QString()).contains(QRegularExpression(R"(acceleration:\s+1/2)")));
    ASSERT_TRUE(extras->setPointerAcceleration(Kind::Trackpad, 3.0));
    EXPECT_TRUE(display->run("xset", {"q"}).value_or(QString()).contains(QRegularExpression(R"(acceleration:\s+3/1)")));
}

} // namespace
