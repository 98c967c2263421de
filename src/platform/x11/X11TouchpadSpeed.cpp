#include "platform/x11/X11TouchpadSpeed.h"

#include "platform/x11/X11Connection.h"

#include <xcb/xinput.h>

#include <algorithm>
#include <cstring>

namespace pvl {

namespace {

bool hasProperty(xcb_connection_t* c, xcb_input_device_id_t device, xcb_atom_t property)
{
    X11Reply<xcb_input_xi_get_property_reply_t> reply(xcb_input_xi_get_property_reply(
        c, xcb_input_xi_get_property(c, device, 0, property, XCB_ATOM_ANY, 0, 1), nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
}

} // namespace

bool setX11TouchpadAccelSpeed(X11Connection& x, double speed)
{
    if (!x.isConnected())
        return false;
    xcb_connection_t* c = x.connection();
    const xcb_atom_t accel = x.atom("libinput Accel Speed");
    const xcb_atom_t tapping = x.atom("libinput Tapping Enabled");
    const xcb_atom_t floatType = x.atom("FLOAT");
    if (accel == XCB_ATOM_NONE || tapping == XCB_ATOM_NONE || floatType == XCB_ATOM_NONE)
        return false;
    X11Reply<xcb_input_xi_query_device_reply_t> devices(
        xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
    if (!devices)
        return false;
    const float value = float(std::clamp(speed, -1.0, 1.0));
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    bool taken = false;
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem;
         xcb_input_xi_device_info_next(&it)) {
        const xcb_input_xi_device_info_t* info = it.data;
        if (info->type != XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER || !hasProperty(c, info->deviceid, accel) ||
            !hasProperty(c, info->deviceid, tapping))
            continue;
        X11Reply<xcb_generic_error_t> error(
            xcb_request_check(c,
                              xcb_input_xi_change_property_checked(c, info->deviceid, XCB_PROP_MODE_REPLACE, 32, accel,
                                                                   floatType, 1, &bits)));
        taken = taken || !error;
    }
    x.flush();
    return taken;
}

} // namespace pvl
