/*
 * Turns polled DPMS state into sleep and wake notices. The first listener starts a timer that then
 * runs until destruction, and each poll compares a fresh reading with m_asleep and notifies only
 * on a difference. Waking leaves m_asleep alone, so the next poll reports it.
 */
#include "platform/x11/X11DisplayPower.h"

#include "platform/x11/X11Connection.h"

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace pvl {

X11DisplayPower::X11DisplayPower(X11Connection& connection) : m_x(connection) { }

X11DisplayPower::~X11DisplayPower()
{
    m_timer.cancel();
}

void X11DisplayPower::listenersChanged()
{
    if (m_timer.isValid() || !hasListeners())
        return;
    const std::optional<bool> asleep = displayAsleep();
    if (!asleep)
        return; // no power state to watch
    // The starting state is stored without a notice, so the first poll reports only what changed
    // since.
    m_asleep = *asleep;
    m_timer = clock().callEvery(kPollInterval, 0.2, [this] { poll(); });
}

std::optional<bool> X11DisplayPower::displayAsleep() const
{
    xcb_connection_t* c = m_x.connection();
    if (!c || !m_x.hasExtension(&xcb_dpms_id))
        return std::nullopt;
    xcb_dpms_info_reply_t* info = xcb_dpms_info_reply(c, xcb_dpms_info(c), nullptr);
    if (!info)
        return std::nullopt;
    // With DPMS switched off the level is ignored and the display counts as on.
    const bool asleep = info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
    std::free(info);
    return asleep;
}

void X11DisplayPower::poll()
{
    // A failed reading counts as on, so it ends a reported sleep.
    const bool asleep = displayAsleep().value_or(false);
    if (asleep == m_asleep)
        return;
    m_asleep = asleep;
    notifyPower(asleep);
}

void X11DisplayPower::wakeDisplay()
{
    xcb_connection_t* c = m_x.connection();
    if (!c)
        return;
    if (m_x.hasExtension(&xcb_dpms_id))
        xcb_dpms_force_level(c, XCB_DPMS_DPMS_MODE_ON);
    xcb_force_screen_saver(c, XCB_SCREEN_SAVER_RESET);
    xcb_flush(c);
}

} // namespace pvl
