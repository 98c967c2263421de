#pragma once

#include <xcb/xinput.h>

#include <cstdint>

namespace pvl {

// An XInput 2 event mask of one word (event types below 32) for a device or for
// XCB_INPUT_DEVICE_ALL / XCB_INPUT_DEVICE_ALL_MASTER, as xcb_input_xi_select_events takes
// it: pass &mask.head.
struct X11InputMask
{
    xcb_input_event_mask_t head;
    uint32_t bits;
};

inline X11InputMask x11InputMask(uint16_t device, uint32_t bits)
{
    X11InputMask mask{};
    mask.head.deviceid = device;
    mask.head.mask_len = 1;
    mask.bits = bits;
    return mask;
}

} // namespace pvl
