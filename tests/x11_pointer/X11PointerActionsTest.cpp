// The pointer primitives on a real X server (Xvfb with openbox), posting through the
// XTest poster: moves and the saved pointer position against `xdotool
// getmouselocation`, clicks, double clicks and scrolls as the button presses `xev`
// reports, caps lock against `xset q`.

#include "../actions/PointerActionsTest.h"
#include "../platform_x11/GtkProbeWindow.h"
#include "../platform_x11/XToolQueries.h"
#include "PvlXDisplayFixture.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11EventPoster.h"
#include "platform/x11/X11PointerExtras.h"

#include <QRegularExpression>

namespace {

class X11PointerActionsTest : public pointertest::PointerActionsTest
{
protected:
    static void SetUpTestSuite()
    {
        display = new PvlXDisplay;
        // No window manager: its passive grabs for click-to-focus take the first press on
        // an unfocused window and, now and then, the second press of a fast double click
        // (xdotool's own double clicks lose it too), which would hide what the program
        // posted.
        ASSERT_TRUE(display->start({.windowManager = false})) << display->error().toStdString();
        // A window that reports every event it gets, line by line.
        xev = display->startClient("stdbuf", {"-oL", "xev", "-event", "button", "-geometry", "400x300+100+100"});
        ASSERT_TRUE(xev);
        const auto found = display->run("xdotool", {"search", "--sync", "--name", "^Event Tester$"});
        ASSERT_TRUE(found && !found->isEmpty());
        window = found->section('\n', 0, 0);
        const auto geometry = display->run("xdotool", {"getwindowgeometry", "--shell", window});
        static const QRegularExpression re(R"(X=(\d+)\s+Y=(\d+)\s+WIDTH=(\d+)\s+HEIGHT=(\d+))");
        const auto m = re.match(geometry.value_or(QString()));
        ASSERT_TRUE(m.hasMatch());
        const QRectF frame(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        inside = frame.center();
    }
    static void TearDownTestSuite()
    {
        delete display;
        display = nullptr;
        xev = nullptr;
    }
    void SetUp() override
    {
        PointerActionsTest::SetUp();
        x = std::make_unique<pvl::X11Connection>(display->name());
        ASSERT_TRUE(x->isConnected());
        x11Desktop = std::make_unique<pvl::X11Desktop>(*x);
        realPoster = std::make_unique<pvl::X11EventPoster>(*x, own);
        ASSERT_TRUE(realPoster->isAvailable());
        extras = std::make_unique<pvl::X11PointerExtras>(*x);
        pvl::setDesktop(x11Desktop.get());
        pvl::setEventPoster(realPoster.get());
        pvl::setPointerSystem(extras.get());
        // Read when the primitives are made.
        pvl::UserDefaults::standard().setDouble("PVRScrollSpeed", 1);
        pvl::UserDefaults::standard().setDouble("PVRMouseSpeed", 1);
        makePointer();
    }
    void TearDown() override
    {
        pointer.reset();
        pvl::setPointerSystem(nullptr);
        pvl::setEventPoster(&poster);
        pvl::setDesktop(&desktop);
        extras.reset();
        realPoster.reset();
        x11Desktop.reset();
        x.reset();
        PointerActionsTest::TearDown();
    }

    bool pointerReaches(const QPointF& p)
    {
        return pvlWaitUntil([&] { return pointerAsXdotoolSeesIt(*display) == p; }, PvlXDisplay::kTimeoutMs);
    }
    // The buttons of the ButtonPress events xev reported since the last call, once
    // `count` of them came.
    QList<int> buttonPresses(int count)
    {
        static const QRegularExpression press(R"(ButtonPress event.*?button (\d+))",
                                              QRegularExpression::DotMatchesEverythingOption);
        QList<int> buttons;
        pvlWaitUntil(
            [&] {
                xevOutput += QString::fromUtf8(xev->readAllStandardOutput());
                buttons.clear();
                for (auto it = press.globalMatch(xevOutput); it.hasNext();)
                    buttons << it.next().captured(1).toInt();
                return buttons.size() >= count;
            },
            PvlXDisplay::kTimeoutMs);
        xevOutput.clear();
        return buttons;
    }
    static PvlXDisplay* display;
    static QProcess* xev;
    static QString window;
    static QPointF inside;
    QString xevOutput;
    std::unique_ptr<pvl::X11Connection> x;
    std::unique_ptr<pvl::X11Desktop> x11Desktop;
    pvl::OwnEventTable own;
    std::unique_ptr<pvl::X11EventPoster> realPoster;
    std::unique_ptr<pvl::X11PointerExtras> extras;
};
PvlXDisplay* X11PointerActionsTest::display = nullptr;
QProcess* X11PointerActionsTest::xev = nullptr;
QString X11PointerActionsTest::window;
QPointF X11PointerActionsTest::inside;

TEST_F(X11PointerActionsTest, MovesAndTheSavedPositionLandWhereXdotoolFindsThePointer)
{
    pointer->moveMouseToPosition({300, 200}, 0);
    EXPECT_TRUE(pointerReaches({300, 200}));
    pointer->saveCurrentMousePosition();
    // Mode 6: 40 right and 30 up.
    pointer->moveMouseToPosition({40, 30}, 6);
    EXPECT_TRUE(pointerReaches({340, 170}));
    pointer->restoreSavedMousePosition();
    EXPECT_TRUE(pointerReaches({300, 200}));
    pointer->tabletMoveToX(-1, 0);
    EXPECT_TRUE(pointerReaches({0, 200}));
}

TEST_F(X11PointerActionsTest, ClicksDoubleClicksAndScrollsReachTheWindowAsButtons)
{
    pointer->moveMouseToPosition(inside, 0);
    ASSERT_TRUE(pointerReaches(inside));
    buttonPresses(0);
    struct Case
    {
        const char* name;
        std::function<void(PVLPointerActions&)> run;
        QList<int> buttons;
    };
    const Case cases[] = {
        {"left", [](auto& p) { p.leftclick(); }, {1}},
        {"right", [](auto& p) { p.rightclick(); }, {3}},
        {"double", [](auto& p) { p.doubleClick(); }, {1, 1}},
        // Ten points: twenty pixels, two lines.
        {"scroll up",
         [](auto& p) {
             p.postScrollWheelEventWithOffset({0, 10});
         },
         {4, 4}},
        {"scroll down",
         [](auto& p) {
             p.postScrollWheelEventWithOffset({0, -10});
         },
         {5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(1); // no double click across the cases
        c.run(*pointer);
        EXPECT_EQ(buttonPresses(c.buttons.size()), c.buttons);
    }
}

// Moves relative to elements inside a GTK window, whose rectangles come from AT-SPI, with
// a window manager that tells the active window.
class X11PointerElementsTest : public X11PointerActionsTest
{
protected:
    static void SetUpTestSuite()
    {
        display = new PvlXDisplay;
        ASSERT_TRUE(display->start()) << display->error().toStdString();
        window = QString::number(gtkprobe::startWindow(*display, &probe));
        ASSERT_NE(window, "0");
    }
    static inline QProcess* probe = nullptr;
};

TEST_F(X11PointerElementsTest, MovesRelativeToElementsLandOnTheirRectangles)
{
    const auto truth = gtkprobe::askOutsideClient(*display, probe->processId());
    ASSERT_TRUE(truth);
    // The text field has the focus once the window manager activated the window.
    const auto app = x11Desktop->axApplicationElement(probe->processId());
    ASSERT_TRUE(app);
    ASSERT_TRUE(pvlWaitUntil([&] {
        const QVariant v = x11Desktop->axAttributeValue(*app, "AXFocusedUIElement");
        return v.canConvert<pvl::AXElement>() &&
            x11Desktop->axAttributeValue(v.value<pvl::AXElement>(), "AXPosition").toPointF() == truth->entry.topLeft();
    }));
    const QPointF offset(3, 2);
    struct Case
    {
        qint64 mode;
        QPointF anchor;
    };
    const Case cases[] = {
        {17, truth->ok.center()}, // the default button
        {18, truth->cancel.center()}, // the cancel button
        {11, truth->entry.topLeft()}, // the focused element
        {14, truth->entry.bottomRight()}, {7, truth->selection.topLeft()}, // the selected text
        {16, truth->selection.center()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        pointer->moveMouseToPosition({1, 1}, 0);
        ASSERT_TRUE(pointerReaches({1, 1}));
        Gesture* g = row(153);
        g->setLaunchPath("{3, 2}");
        g->setAdditionalInteger(QString::number(c.mode));
        actions->performActionReal(153, g, {}, {});
        const QPointF target = c.anchor + offset;
        EXPECT_TRUE(pointerReaches({std::trunc(target.x()), std::trunc(target.y())}));
    }
}

TEST_F(X11PointerActionsTest, CapsLockTogglesAsXsetShows)
{
    ASSERT_EQ(capsLockAsXsetSeesIt(*display), std::optional<bool>(false));
    actions->performActionReal(194, row(194), {}, {});
    EXPECT_EQ(capsLockAsXsetSeesIt(*display), std::optional<bool>(true));
    actions->performActionReal(194, row(194), {}, {});
    EXPECT_EQ(capsLockAsXsetSeesIt(*display), std::optional<bool>(false));
}

} // namespace
