// The test display itself: a client that maps its window as soon as the display is up
// has it taken in by the window manager (framed, given its WM_STATE). Every end-to-end
// test starts its program or probe right after the start, and a window mapped while the
// manager was still starting used to stay unmapped for good; and the tree of windows a
// test walks first holds none that is just going away.

#include "PvlXDisplayFixture.h"

#include "platform/x11/X11InternAtom.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Maps a new window at once on a fresh connection, as a starting client does, and waits
// for its WM_STATE; the map request is made once only.
bool mappedWindowIsTakenIn(const PvlXDisplay& display)
{
    xcb_connection_t* c = xcb_connect(display.name().toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_map_window(c, window);
    xcb_flush(c);
    const xcb_atom_t wmState = pvl::x11InternAtom(c, "WM_STATE");
    const bool taken = pvlWaitUntil(
        [&] {
            xcb_get_property_reply_t* state = xcb_get_property_reply(
                c, xcb_get_property(c, 0, window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr);
            const bool set = state && state->type != XCB_ATOM_NONE;
            std::free(state);
            return set;
        },
        PvlXDisplay::kTimeoutMs);
    xcb_disconnect(c);
    return taken;
}

TEST(X11TestDisplayTest, AWindowMappedRightAfterTheStartIsTakenInByTheWindowManager)
{
    // A few starts in a row: the window manager's start takes a different time each time.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        PvlXDisplay display;
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        // A walk of the window tree at once meets no window vanishing under it (xdotool
        // stops with an X error then): what the start put up is gone with its frame.
        EXPECT_TRUE(display.run("xdotool", {"search", "--name", "^$"}));
        EXPECT_TRUE(mappedWindowIsTakenIn(display));
    }
}

} // namespace
