// Whether a compositing manager runs, read from a real X server: a compositor is the
// client that owns the screen's _NET_WM_CM_S<n> selection, so the test plays one.

#include "PvlTest.h"
#include "PvlWaitUntil.h"
#include "PvlXDisplaySuite.h"

#include "platform/x11/X11Compositing.h"
#include "platform/x11/X11Connection.h"

namespace {

class X11CompositingTest : public PvlXDisplaySuite<PvlTest>
{
protected:
    static void SetUpTestSuite() { startDisplay({.windowManager = false}); }
};

TEST_F(X11CompositingTest, ACompositorIsTheOwnerOfTheScreensSelection)
{
    pvl::X11Connection program(display->name());
    ASSERT_TRUE(program.isConnected());
    const pvl::X11Compositing probe(program);
    // A bare X server (or a window manager that does not composite) has none.
    EXPECT_FALSE(probe.compositorRunning());

    // Another client takes the selection as a compositor does, and ends.
    auto compositor = std::make_unique<pvl::X11Connection>(display->name());
    xcb_connection_t* c = compositor->connection();
    const xcb_window_t owner = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, compositor->root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c, owner, compositor->atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    xcb_flush(c);
    EXPECT_TRUE(pvlWaitUntil([&] { return probe.compositorRunning(); }));
    EXPECT_EQ(program.screenNumber(), 0);
    compositor.reset();
    EXPECT_TRUE(pvlWaitUntil([&] { return !probe.compositorRunning(); }));
}

} // namespace
