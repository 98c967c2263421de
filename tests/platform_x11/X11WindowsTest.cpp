// The X11 desktop's window operations against Xvfb, openbox and real xterms, read back
// with outside tools (xwininfo, xprop, xdotool, wmctrl).

#include "PvlTest.h"
#include "PvlXDisplaySuite.h"
#include "PvlXToolFrame.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Desktop.h"

namespace {

using pvl::AXElement;
using pvl::AXError;
namespace AX = pvl::AX;

// Drives window operations through real, a pvl::X11Desktop, and checks the effects both through
// real and through command-line X tools. SetUp opens a connection of its own to the suite's
// display and builds the desktop on it. The tests start xterms or create a raw xcb window, name it
// by an AXElement that carries the X window id, then set attributes or perform actions on it.
// State that another process publishes is polled with pvlWaitUntil, whereas moves and resizes are
// read straight after the call, since being applied on return is what is tested there.
class X11WindowsTest : public PvlXDisplaySuite<PvlTest>
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        x = std::make_unique<pvl::X11Connection>(display->name());
        ASSERT_TRUE(x->isConnected());
        real = std::make_unique<pvl::X11Desktop>(*x);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the desktop was built on the connection, so it goes before the
        // connection does, and the base class is torn down last.
        real.reset();
        x.reset();
        PvlTest::TearDown();
    }

    static std::optional<QString> tool(const QString& program, const QStringList& arguments)
    {
        return display->run(program, arguments);
    }
    // Starts an xterm with the title and answers its window element.
    static AXElement startXterm(const QString& title)
    {
        QProcess* p = display->startClient("xterm", {"-T", title});
        EXPECT_NE(p, nullptr);
        // --sync blocks until a match appears, so the window is mapped when this returns. The
        // anchors make the title match as a whole: "pvl one" does not find "pvl one more".
        const auto found =
            tool("xdotool", {"search", "--sync", "--onlyvisible", "--name", QStringLiteral("^%1$").arg(title)});
        EXPECT_TRUE(found);
        // Several matches come one to a line and the first is taken. With no process or no match
        // the element gets 0 for that part; the checks above are EXPECTs because ASSERT cannot be
        // used in a function that returns a value.
        return AXElement{AXElement::Kind::Window, p ? p->processId() : 0,
                         found ? found->section('\n', 0, 0).toLongLong() : 0};
    }
    static QRectF toolFrame(qint64 window) { return pvlToolFrame(*display, window); }
    QRectF axFrame(const AXElement& w) const
    {
        // An attribute that cannot be read gives an invalid variant, which converts to a null
        // point or size, so a vanished window compares as a different frame and does not crash.
        return QRectF(real->axAttributeValue(w, AX::position).toPointF(),
                      real->axAttributeValue(w, AX::size).toSizeF());
    }
    static QString netState(qint64 window)
    {
        // A failed xprop gives an empty string, which contains no state name.
        return tool("xprop", {"-id", QString::number(window), "_NET_WM_STATE"}).value_or(QString());
    }
    static QString activeWindow() { return tool("xdotool", {"getactivewindow"}).value_or(QString()); }

    std::unique_ptr<pvl::X11Connection> x;
    std::unique_ptr<pvl::X11Desktop> real;
};

TEST_F(X11WindowsTest, MovesAndResizesAreAppliedWhenTheyReturn)
{
    const AXElement w = startXterm("pvl moved");
    ASSERT_TRUE(pvlWaitUntil([&] { return real->axAttributeValue(w, AX::size).isValid(); }));
    EXPECT_EQ(real->axAttributeValue(w, AX::role).toString(), "AXWindow");
    EXPECT_EQ(axFrame(w), toolFrame(w.id));
    EXPECT_TRUE(real->axIsAttributeSettable(w, AX::position));
    EXPECT_TRUE(real->axIsAttributeSettable(w, AX::size));
    // The smallest size the window accepts; the last case below asks for less and uses it as its
    // limit.
    const QSizeF minimum = real->minimumSize(xcb_window_t(w.id));
    EXPECT_GT(minimum.width(), 0);

    const struct
    {
        const char* what;
        QPointF position;
        QSizeF size;
    } cases[] = {
        {"a move and a resize", {100, 80}, {600, 400}},
        {"to the top-left corner", {0, 0}, {900, 700}},
        {"a move only", {250, 300}, {900, 700}},
        {"too small for the window: its minimum", {40, 40}, {1, 1}},
    };
    // The cases run on one window, each starting from where the last one left it. That makes the
    // third a pure move: it asks for the same 900x700 as the second.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(real->axSetAttributeValue(w, AX::position, c.position), AXError::Success);
        // No wait: the window manager has applied the move when the call returns.
        EXPECT_EQ(toolFrame(w.id).topLeft(), c.position);
        EXPECT_EQ(real->axSetAttributeValue(w, AX::size, c.size), AXError::Success);
        const QRectF frame = toolFrame(w.id);
        // The resize must not shift the corner that was just placed.
        EXPECT_EQ(frame.topLeft(), c.position);
        // xterm sizes in steps of a character cell.
        EXPECT_LE(frame.width(), std::max(c.size.width(), minimum.width() + 2 * 10));
        // For the 600x400 request the width must be over 590 and the height over 380, which leaves
        // room for rounding down to whole cells. For 1x1 these limits are -9 and -19 and always
        // hold, so there the upper limit above, the minimum plus 20, does the checking.
        EXPECT_GT(frame.width(), c.size.width() - 10);
        EXPECT_GT(frame.height(), c.size.height() - 20);
        EXPECT_EQ(axFrame(w), frame);
        // The window list tells the same frame.
        const QList<pvl::WindowInfo> list = real->windowList();
        const auto listed =
            std::find_if(list.cbegin(), list.cend(), [&](const pvl::WindowInfo& i) { return i.windowNumber == w.id; });
        ASSERT_NE(listed, list.cend());
        EXPECT_EQ(listed->bounds, frame);
    }
    // A value of the wrong type is refused as an argument error, though the window is there and
    // its size is settable.
    EXPECT_EQ(real->axSetAttributeValue(w, AX::size, QString("wide")), AXError::IllegalArgument);
}

TEST_F(X11WindowsTest, RaiseMinimiseFullScreenAndCloseShowInOutsideTools)
{
    const AXElement one = startXterm("pvl one");
    const AXElement two = startXterm("pvl two");
    // Each raise names another window than the raise before it, so the second and third passes
    // cannot succeed on a window that was left active.
    for (const AXElement& w : {one, two, one}) {
        EXPECT_EQ(real->axPerformAction(w, AX::raiseAction), AXError::Success);
        EXPECT_TRUE(pvlWaitUntil([&] { return activeWindow() == QString::number(w.id); }));
    }

    EXPECT_TRUE(real->axIsAttributeSettable(one, AX::minimized));
    EXPECT_EQ(real->axSetAttributeValue(one, AX::minimized, true), AXError::Success);
    EXPECT_TRUE(pvlWaitUntil([&] { return netState(one.id).contains("_NET_WM_STATE_HIDDEN"); }));
    EXPECT_TRUE(real->axAttributeValue(one, AX::minimized).toBool());
    EXPECT_EQ(real->axSetAttributeValue(one, AX::minimized, false), AXError::Success);
    EXPECT_TRUE(pvlWaitUntil([&] { return !netState(one.id).contains("_NET_WM_STATE_HIDDEN"); }));
    EXPECT_FALSE(real->axAttributeValue(one, AX::minimized).toBool());

    EXPECT_TRUE(real->axIsAttributeSettable(two, AX::fullScreen));
    EXPECT_EQ(real->axSetAttributeValue(two, AX::fullScreen, true), AXError::Success);
    EXPECT_TRUE(pvlWaitUntil([&] { return netState(two.id).contains("_NET_WM_STATE_FULLSCREEN"); }));
    // Full screen takes the decorations away as well: the frame must equal the screen's frame
    // exactly. This is polled because the state property and the new geometry need not arrive
    // together.
    EXPECT_TRUE(pvlWaitUntil([&] { return axFrame(two) == real->screens().first().frame; }));
    EXPECT_TRUE(real->axAttributeValue(two, AX::fullScreen).toBool());
    EXPECT_EQ(real->axSetAttributeValue(two, AX::fullScreen, false), AXError::Success);
    EXPECT_TRUE(pvlWaitUntil([&] { return !netState(two.id).contains("_NET_WM_STATE_FULLSCREEN"); }));

    // The close button is an element of its own, and its window attribute leads back to the window
    // it closes.
    const auto button = real->axAttributeValue(two, AX::closeButton).value<AXElement>();
    EXPECT_EQ(real->axAttributeValue(button, AX::window).value<AXElement>(), two);
    EXPECT_TRUE(real->axAttributeNames(two).contains(AX::closeButton));
    EXPECT_EQ(real->axPerformAction(button, AX::pressAction), AXError::Success);
    // wmctrl prints ids as 0x and eight padded digits, so 0x1400003 is looked for as 0x01400003.
    // When wmctrl fails, the fallback in the next line is this same text, so a failed run counts
    // as still listed and the wait goes on.
    const QString hex = QStringLiteral("0x%1").arg(two.id, 8, 16, QLatin1Char('0'));
    EXPECT_TRUE(pvlWaitUntil([&] { return !tool("wmctrl", {"-l"}).value_or(hex).contains(hex); }));
    // The closed window reads as absent and takes no more requests.
    EXPECT_TRUE(pvlWaitUntil([&] { return !real->axAttributeValue(two, AX::size).isValid(); }));
    EXPECT_EQ(real->axSetAttributeValue(two, AX::position, QPointF(1, 1)), AXError::InvalidUIElement);
    EXPECT_EQ(real->axPerformAction(two, AX::raiseAction), AXError::InvalidUIElement);
    // The button element outlives its window as a value, so pressing it again must fail just like
    // a request on the window.
    EXPECT_EQ(real->axPerformAction(button, AX::pressAction), AXError::InvalidUIElement);
}

TEST_F(X11WindowsTest, TheWindowAtAPointIsTheOneUnderThePointer)
{
    const AXElement left = startXterm("pvl left");
    const AXElement right = startXterm("pvl right");
    ASSERT_EQ(real->axSetAttributeValue(left, AX::position, QPointF(0, 0)), AXError::Success);
    ASSERT_EQ(real->axSetAttributeValue(right, AX::position, QPointF(1000, 500)), AXError::Success);
    const AXElement systemWide = real->axSystemWideElement();
    for (const QPoint p : {QPoint(50, 60), QPoint(1100, 600), QPoint(5, 5)}) {
        SCOPED_TRACE(p.x());
        ASSERT_TRUE(tool("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y())}));
        const auto shell = tool("xdotool", {"getmouselocation", "--shell"});
        ASSERT_TRUE(shell);
        // The --shell form prints NAME=value lines; this takes the number after WINDOW= up to the
        // end of that line.
        const qint64 expected = shell->section("WINDOW=", 1).section('\n', 0, 0).toLongLong();
        AXElement at;
        ASSERT_EQ(real->axElementAtPosition(systemWide, p.x(), p.y(), &at), AXError::Success);
        EXPECT_EQ(at.kind, AXElement::Kind::Window);
        // xdotool names the window manager's frame there; the client it holds is ours.
        const auto tree = tool("xwininfo", {"-tree", "-id", QString::number(expected)});
        ASSERT_TRUE(tree);
        // xwininfo prints ids in unpadded hex. The space after the id keeps it from matching the
        // start of a longer one, as 0xa0000c would in 0xa0000cd.
        EXPECT_TRUE(tree->contains(QStringLiteral("0x%1 ").arg(at.id, 0, 16))) << tree->toStdString();
        EXPECT_EQ(at.id, (p.x() > 1000 ? right : left).id);
    }
    AXElement at;
    EXPECT_EQ(real->axElementAtPosition(systemWide, 1900, 1070, &at), AXError::NoValue); // the bare desktop
}

TEST_F(X11WindowsTest, WhatOtherClientsSetIsReadSafely)
{
    // A second connection plays the foreign client that owns the window and sets its properties,
    // while real reads them over x.
    pvl::X11Connection other(display->name());
    ASSERT_TRUE(other.isConnected());
    xcb_connection_t* c = other.connection();
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, x->root(), 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // A window of fixed size: minimum and maximum 200x100.
    quint32 hints[18] = {(1u << 4) | (1u << 5), 0, 0, 0, 0, 200, 100, 200, 100};
    // The hints are 18 32-bit values: the flags first, with bits 4 and 5 saying that minimum and
    // maximum are given, and those sizes at indexes 5 to 8. They are set before the map so that
    // the window manager finds them when it takes the window in.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    xcb_map_window(c, w);
    // Requests wait in this connection's buffer until a flush; without it the server, and so real,
    // would see nothing of them.
    other.flush();
    const AXElement fixed{AXElement::Kind::Window, 0, qint64(w)};
    ASSERT_TRUE(pvlWaitUntil([&] { return real->axAttributeValue(fixed, AX::size).isValid(); }));
    // Equal minimum and maximum leave no size to choose, so the size is fixed while the position
    // stays free.
    EXPECT_TRUE(pvlWaitUntil([&] { return !real->axIsAttributeSettable(fixed, AX::size); }));
    EXPECT_TRUE(real->axIsAttributeSettable(fixed, AX::position));
    EXPECT_EQ(real->minimumSize(w), QSizeF(200, 100));

    // Absurd decorations read as none: the frame is the window itself.
    const quint32 absurd[4] = {0xffffffffu, 5, 100000, 7};
    // The four values are left, right, top and bottom. The 5 and 7 would be plausible alone,
    // giving 205x107, but the expected 200x100 shows that one absurd value discards the whole set.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, x->atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4, absurd);
    // As atoms, 1 and 2 are the predefined PRIMARY and SECONDARY, which are no window actions. A
    // list of just these allows no move, so the position, settable until now, stops being so.
    const quint32 short2[2] = {1, 2};
    other.flush();
    EXPECT_TRUE(pvlWaitUntil([&] { return real->axAttributeValue(fixed, AX::size).toSizeF() == QSizeF(200, 100); }));
    // Allowed actions of the wrong format read as none allowed.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, x->atom("_NET_WM_ALLOWED_ACTIONS"), XCB_ATOM_ATOM, 32, 2, short2);
    other.flush();
    EXPECT_TRUE(pvlWaitUntil([&] { return !real->axIsAttributeSettable(fixed, AX::position); }));

    // A window that is not a client of the window manager, and one that vanished.
    const AXElement root{AXElement::Kind::Window, 0, qint64(x->root())};
    xcb_destroy_window(c, w);
    other.flush();
    // Three ways of not being a managed window: destroyed a moment ago, the root window, and an id
    // that was not created here. They must all answer alike, with no attributes and an
    // invalid-element error.
    for (const AXElement& gone : {fixed, root, AXElement{AXElement::Kind::Window, 0, 0x7fffffff}}) {
        EXPECT_TRUE(pvlWaitUntil([&] { return !real->axAttributeValue(gone, AX::position).isValid(); }));
        EXPECT_FALSE(real->axIsAttributeSettable(gone, AX::size));
        EXPECT_EQ(real->axSetAttributeValue(gone, AX::size, QSizeF(10, 10)), AXError::InvalidUIElement);
        EXPECT_TRUE(real->axAttributeNames(gone).isEmpty());
    }
}

} // namespace
