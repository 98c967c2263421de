/*
 * Serves pointer, cursor, caps lock and display requests with direct calls to the X server and its
 * XFixes, XKB and RandR extensions. Most methods check the connection, ask the server and turn a
 * missing reply into a false or empty result. The display methods share a layout snapshot that is
 * read anew for each call. Cursor hiding and acceleration keep state between calls, each under a
 * mutex of its own.
 */
#include "platform/x11/X11PointerExtras.h"

#include "platform/x11/X11Connection.h"

#include <xcb/randr.h>
#include <xcb/xfixes.h>
// The XKB header names a member "explicit", which C++ reserves.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace pvl {

namespace {

// One output that shows a picture: its CRTC and where that CRTC scans out.
struct ActiveOutput
{
    xcb_randr_output_t output = 0;
    xcb_randr_crtc_t crtc = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    xcb_randr_mode_t mode = 0;
    uint16_t rotation = XCB_RANDR_ROTATION_ROTATE_0;
    std::vector<xcb_randr_mode_t> modes;
};

struct Layout
{
    // Sent back with each CRTC change, so that the server can refuse one based on an outdated
    // configuration.
    xcb_timestamp_t configTimestamp = 0;
    xcb_randr_output_t primary = 0;
    std::vector<ActiveOutput> outputs;
    // Width and height of each mode of the screen.
    std::vector<std::pair<xcb_randr_mode_t, std::pair<int, int>>> modeSizes;
};

// Collects the outputs that are connected and driven by a CRTC with a mode. Returns nothing only
// when the screen resources can't be read; an output whose details fail is skipped, and a failed
// primary query leaves primary at 0.
std::optional<Layout> readLayout(xcb_connection_t* c, xcb_window_t root)
{
    // The "current" request returns what the server already knows, without the slow probing of the
    // hardware that the plain request may start.
    X11Reply<xcb_randr_get_screen_resources_current_reply_t> res(
        xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!res)
        return std::nullopt;
    Layout layout;
    layout.configTimestamp = res->config_timestamp;
    X11Reply<xcb_randr_get_output_primary_reply_t> primary(
        xcb_randr_get_output_primary_reply(c, xcb_randr_get_output_primary(c, root), nullptr));
    layout.primary = primary ? primary->output : 0;
    const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(res.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_modes_length(res.get()); ++i)
        layout.modeSizes.push_back({modes[i].id, {modes[i].width, modes[i].height}});
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(res.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(res.get());
    for (int i = 0; i < count; ++i) {
        X11Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[i], res->config_timestamp), nullptr));
        if (!info || info->connection != XCB_RANDR_CONNECTION_CONNECTED || info->crtc == XCB_NONE)
            continue;
        X11Reply<xcb_randr_get_crtc_info_reply_t> crtc(
            xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, info->crtc, res->config_timestamp), nullptr));
        if (!crtc || crtc->mode == XCB_NONE)
            continue;
        // Position and size come from the CRTC, so they are in screen coordinates with the
        // rotation already applied.
        ActiveOutput o{outputs[i],   info->crtc, crtc->x,        crtc->y, crtc->width,
                       crtc->height, crtc->mode, crtc->rotation, {}};
        const xcb_randr_mode_t* own = xcb_randr_get_output_info_modes(info.get());
        // The mode list lies inside the reply, which is freed at the end of this pass, so it is
        // copied.
        o.modes.assign(own, own + xcb_randr_get_output_info_modes_length(info.get()));
        layout.outputs.push_back(o);
    }
    return layout;
}

// Falls back to the first active output when the primary is unset or inactive, and to null when
// there are no outputs. The pointer refers into the given layout and is valid only as long as that
// is.
const ActiveOutput* mainOutput(const Layout& layout)
{
    for (const ActiveOutput& o : layout.outputs)
        if (o.output == layout.primary)
            return &o;
    return layout.outputs.empty() ? nullptr : &layout.outputs.front();
}

} // namespace

X11PointerExtras::X11PointerExtras(X11Connection& connection)
    : m_x(connection), m_accelerationStore(connection), m_acceleration(m_accelerationStore)
{
}

void X11PointerExtras::warpPointer(const QPointF& point)
{
    if (!m_x.isConnected())
        return;
    // X coordinates are 16-bit. Fractions are cut toward zero, so 100.9 becomes 100, and 40000 is
    // held at 32767 instead of wrapping round.
    const auto clamp16 = [](double v) { return int16_t(std::clamp(std::trunc(v), -32768.0, 32767.0)); };
    // With no source window and the root as destination, the point is an absolute root position.
    // The request has no reply to wait for, hence the flush.
    xcb_warp_pointer(m_x.connection(), XCB_NONE, m_x.root(), 0, 0, 0, 0, clamp16(point.x()), clamp16(point.y()));
    m_x.flush();
}

quint32 X11PointerExtras::pressedMouseButtons() const
{
    if (!m_x.isConnected())
        return 0;
    X11Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(m_x.connection(), xcb_query_pointer(m_x.connection(), m_x.root()), nullptr));
    if (!reply)
        return 0;
    quint32 buttons = 0;
    // X numbers the buttons left, middle, right, so button 3 is the right one and button 2 the
    // centre.
    if (reply->mask & XCB_BUTTON_MASK_1)
        buttons |= kLeftButtonMask;
    if (reply->mask & XCB_BUTTON_MASK_3)
        buttons |= kRightButtonMask;
    if (reply->mask & XCB_BUTTON_MASK_2)
        buttons |= kCenterButtonMask;
    return buttons;
}

bool X11PointerExtras::useXfixes()
{
    // The server must hear the version this client speaks before hiding works.
    if (!m_xfixesChecked) {
        // Set before the query, so the version is asked for only once and a failure is remembered
        // too. The caller holds m_mutex, which guards both flags.
        m_xfixesChecked = true;
        X11Reply<xcb_xfixes_query_version_reply_t> v(xcb_xfixes_query_version_reply(
            m_x.connection(), xcb_xfixes_query_version(m_x.connection(), 4, 0), nullptr));
        // Hiding the cursor came with XFixes version 4.
        m_xfixes = v && v->major_version >= 4;
    }
    return m_xfixes;
}

bool X11PointerExtras::setCursorHidden(bool hidden)
{
    // Covers the comparison and the request together, so two callers can't both send a hide and
    // leave the server's count at two.
    std::lock_guard lock(m_mutex);
    if (!m_x.isConnected() || !useXfixes())
        return false;
    // The server counts hides per client: only a change is sent.
    if (hidden != m_cursorHidden) {
        if (hidden)
            xcb_xfixes_hide_cursor(m_x.connection(), m_x.root());
        else
            xcb_xfixes_show_cursor(m_x.connection(), m_x.root());
        m_cursorHidden = hidden;
        m_x.flush();
    }
    return true;
}

// Announces the client's XKB version, which the server requires before other XKB requests. Each
// call costs a round trip, as the answer is not kept.
bool X11PointerExtras::useXkb() const
{
    if (!m_x.isConnected())
        return false;
    X11Reply<xcb_xkb_use_extension_reply_t> xkb(
        xcb_xkb_use_extension_reply(m_x.connection(), xcb_xkb_use_extension(m_x.connection(), 1, 0), nullptr));
    return xkb && xkb->supported;
}

std::optional<bool> X11PointerExtras::capsLockState() const
{
    if (!useXkb())
        return std::nullopt;
    X11Reply<xcb_xkb_get_state_reply_t> state(xcb_xkb_get_state_reply(
        m_x.connection(), xcb_xkb_get_state(m_x.connection(), XCB_XKB_ID_USE_CORE_KBD), nullptr));
    if (!state)
        return std::nullopt;
    // Tests the locked modifiers rather than the effective ones, so a caps lock key that is merely
    // held down doesn't count.
    return (state->lockedMods & XCB_MOD_MASK_LOCK) != 0;
}

bool X11PointerExtras::setCapsLockState(bool on)
{
    if (!useXkb())
        return false;
    // The first mask names the modifier to change and the second its new value, so other locks
    // stay as they are. The zeros leave the group and the latches alone.
    const xcb_void_cookie_t cookie = xcb_xkb_latch_lock_state_checked(
        m_x.connection(), XCB_XKB_ID_USE_CORE_KBD, XCB_MOD_MASK_LOCK, on ? XCB_MOD_MASK_LOCK : 0, 0, 0, 0, 0, 0);
    X11Reply<xcb_generic_error_t> error(xcb_request_check(m_x.connection(), cookie));
    return !error;
}

QList<DisplayInfo> X11PointerExtras::onlineDisplays() const
{
    if (!m_x.isConnected())
        return {};
    const auto layout = readLayout(m_x.connection(), m_x.root());
    if (!layout)
        return {};
    const ActiveOutput* main = mainOutput(*layout);
    QList<DisplayInfo> displays;
    for (const ActiveOutput& o : layout->outputs) {
        // Outputs that scan out from the same origin show one picture.
        const bool mirrored =
            std::any_of(layout->outputs.begin(), layout->outputs.end(), [&](const ActiveOutput& other) {
                // The output itself is left out, as it would otherwise always match its own
                // origin. Only origins are compared, so pictures of different sizes count as
                // mirrored too.
                return other.output != o.output && other.x == o.x && other.y == o.y;
            });
        displays << DisplayInfo{o.output, main && main->output == o.output, mirrored};
    }
    return displays;
}

// Places the listed outputs on the target's origin, or side by side when the target is 0. Outputs
// that are not listed, or not active, are left alone.
bool X11PointerExtras::mirrorDisplays(const QList<quint32>& displays, quint32 target)
{
    if (!m_x.isConnected())
        return false;
    xcb_connection_t* c = m_x.connection();
    const auto layout = readLayout(c, m_x.root());
    if (!layout)
        return false;
    const ActiveOutput* main = mainOutput(*layout);
    const ActiveOutput* source = nullptr;
    for (const ActiveOutput& o : layout->outputs)
        if (o.output == target)
            source = &o;
    // A target that is not an active output is refused before anything is changed.
    if (target != 0 && !source)
        return false;
    // Ending mirroring: each output goes to the right of what is already placed.
    int nextX = 0;
    // With a main output 1920 wide at x 0, the first listed output goes to 1920; if that is 1280
    // wide, the next goes to 3200.
    if (main)
        nextX = main->x + main->width;
    // Keeps other clients' requests out until the whole layout is set. No path returns between
    // here and the ungrab, which would leave the server held.
    xcb_grab_server(c);
    bool ok = true;
    for (const ActiveOutput& o : layout->outputs) {
        if (!displays.contains(o.output))
            continue;
        int x = nextX;
        int y = main ? main->y : 0;
        xcb_randr_mode_t mode = o.mode;
        if (source) {
            x = source->x;
            y = source->y;
            // The source's own mode where this output has it, so the pictures match.
            if (std::find(o.modes.begin(), o.modes.end(), source->mode) != o.modes.end())
                mode = source->mode;
        } else {
            nextX += o.width;
        }
        // Each CRTC is set to drive just this output, with its rotation kept.
        X11Reply<xcb_randr_set_crtc_config_reply_t> reply(xcb_randr_set_crtc_config_reply(
            c,
            xcb_randr_set_crtc_config(c, o.crtc, XCB_CURRENT_TIME, layout->configTimestamp, int16_t(x), int16_t(y),
                                      mode, o.rotation, 1, &o.output),
            nullptr));
        // A failure makes the result false but doesn't stop the loop, and outputs already moved
        // are not put back.
        ok = ok && reply && reply->status == XCB_RANDR_SET_CONFIG_SUCCESS;
    }
    xcb_ungrab_server(c);
    // The ungrab has no reply to wait for, so it is pushed out at once rather than left in the
    // buffer while other clients wait.
    m_x.flush();
    return ok;
}

bool X11PointerExtras::setNightShiftStrength(double)
{
    // Nothing is applied here, and false tells the caller so.
    return false;
}

std::optional<double> X11PointerExtras::pointerAcceleration(AccelerationDevice device) const
{
    // Reading needs the lock as well, since it replaces the snapshot that a later set() restores
    // from.
    std::lock_guard lock(m_accelerationMutex);
    return m_acceleration.read(device);
}

bool X11PointerExtras::setPointerAcceleration(AccelerationDevice device, double value)
{
    std::lock_guard lock(m_accelerationMutex);
    const bool set = m_acceleration.set(device, value);
    m_x.flush();
    return set;
}

} // namespace pvl
