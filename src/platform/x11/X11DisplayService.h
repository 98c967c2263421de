#pragma once

#include "platform/core/Clock.h"

#include "platform/displays/DisplayService.h"
#include "platform/x11/X11Connection.h"

namespace pvl {

// The displays of an X server through RandR: one display per RandR monitor, numbered
// as the desktop's screen list numbers them (the monitor's place in the server's list,
// from 1). Vendor, product and serial number come from the EDID block of the monitor's
// first output where the output has one; a monitor without outputs (made with
// "xrandr --setmonitor ... none") or an output without EDID (Xvfb's) answers 0 for
// them. Screen, output and monitor changes post the change notification.
class X11DisplayService : public DisplayService
{
public:
    // The connection must outlive the service.
    explicit X11DisplayService(X11Connection& connection);
    ~X11DisplayService() override;
    X11DisplayService(const X11DisplayService&) = delete;
    X11DisplayService& operator=(const X11DisplayService&) = delete;

    std::optional<QList<DisplayDescription>> activeDisplays(QString* error = nullptr) const override;

    // The identification of an EDID block: vendor (the three-letter maker code as its
    // 16-bit number), product code and serial number; nothing for a block that is too
    // short or lacks the EDID header.
    struct EdidIdentity
    {
        qint64 vendor = 0;
        qint64 product = 0;
        qint64 serial = 0;
    };
    static std::optional<EdidIdentity> parseEdid(const QByteArray& edid);

private:
    // How often the monitors are compared with the last seen ones.
    static constexpr double kMonitorCheckSeconds = 2;
    // The monitors' names, places and sizes, as one text.
    QByteArray monitorLayout() const;

    X11Connection& m_x;
    uint8_t m_randrFirstEvent = 0;
    X11Connection::SubscriptionId m_subscription = 0;
    QByteArray m_monitors;
    Timer m_monitorCheck;
};

} // namespace pvl
