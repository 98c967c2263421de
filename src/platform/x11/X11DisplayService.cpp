/*
 * Lists the X server's monitors on request and announces when they change. The list is read afresh
 * from the server on each call, with nothing cached between calls. Changes are noticed in two
 * ways, by RandR events and by a timer that compares a text of the monitor layout with the last
 * one, and both post the same notification. Without a connection or RandR the constructor sets up
 * neither, and activeDisplays fails with a reason.
 */
#include "platform/x11/X11DisplayService.h"

#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"

#include <xcb/randr.h>

namespace pvl {

namespace {

// The EDID property of an output; empty when it has none.
QByteArray outputEdid(xcb_connection_t* c, xcb_randr_output_t output, xcb_atom_t edidAtom)
{
    if (edidAtom == XCB_ATOM_NONE)
        return {};
    // The length is counted in 32-bit units, so 256 allows up to 1024 bytes, which is eight EDID
    // blocks of 128.
    X11Reply<xcb_randr_get_output_property_reply_t> reply(xcb_randr_get_output_property_reply(
        c, xcb_randr_get_output_property(c, output, edidAtom, XCB_ATOM_ANY, 0, 256, 0, 0), nullptr));
    // A property the output lacks is answered with format 0, so this also catches a missing EDID.
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(reinterpret_cast<const char*>(xcb_randr_get_output_property_data(reply.get())),
                      xcb_randr_get_output_property_data_length(reply.get()));
}

} // namespace

X11DisplayService::X11DisplayService(X11Connection& connection) : m_x(connection)
{
    if (!m_x.isConnected())
        return;
    // The server assigns extension event codes at run time, so events are recognised relative to
    // this base. Zero stands for no RandR, here and in activeDisplays.
    m_randrFirstEvent = m_x.extensionFirstEvent(&xcb_randr_id);
    if (!m_randrFirstEvent)
        return;
    // The version the client speaks is said before it asks for the events of outputs
    // and CRTCs, which came with RandR 1.2.
    X11Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(m_x.connection(), xcb_randr_query_version(m_x.connection(), 1, 5), nullptr));
    xcb_randr_select_input(m_x.connection(), m_x.root(),
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    m_x.flush();
    m_subscription = m_x.subscribe([this](const xcb_generic_event_t* e) {
        // The top bit only marks events sent by another client and is masked off. Output and CRTC
        // changes share the one Notify code: with a base of 89, a screen change is 89 and those
        // are 90.
        const uint8_t type = e->response_type & 0x7f;
        if (type != m_randrFirstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY && type != m_randrFirstEvent + XCB_RANDR_NOTIFY)
            return;
        // The posted function captures nothing, so it can still run after the service is gone.
        MainThread::post([] {
            NotificationCenter::defaultCenter().post(QString::fromLatin1(DisplayService::kScreenParametersChanged));
        });
    });
    // A monitor a client sets or removes (xrandr --setmonitor) changes no output or CRTC
    // and the server says nothing of it: the monitors are compared now and then as well.
    m_monitors = monitorLayout();
    // The event path does not update m_monitors, so a change it announced is posted again here if
    // the layout text differs.
    m_monitorCheck = clock().callEvery(kMonitorCheckSeconds, kMonitorCheckSeconds / 4, [this] {
        const QByteArray now = monitorLayout();
        if (now == m_monitors)
            return;
        m_monitors = now;
        NotificationCenter::defaultCenter().post(QString::fromLatin1(DisplayService::kScreenParametersChanged));
    });
}

QByteArray X11DisplayService::monitorLayout() const
{
    xcb_connection_t* c = m_x.connection();
    X11Reply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, m_x.root(), 1), nullptr));
    QByteArray layout;
    if (!monitors)
        return layout;
    // A monitor with name atom 70, primary, at the origin and 1920 by 1080 gives "70 1 0 0 1920
    // 1080;". Outputs and physical sizes are left out, so the timer does not notice changes in
    // those alone.
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem; xcb_randr_monitor_info_next(&it))
        layout += QByteArray::number(it.data->name) + ' ' + QByteArray::number(it.data->primary) + ' ' +
            QByteArray::number(it.data->x) + ' ' + QByteArray::number(it.data->y) + ' ' +
            QByteArray::number(it.data->width) + ' ' + QByteArray::number(it.data->height) + ';';
    return layout;
}

X11DisplayService::~X11DisplayService()
{
    // Both callbacks use this object, so they are stopped before its members go. The subscription
    // is 0 when the constructor returned early.
    m_monitorCheck.cancel();
    if (m_subscription)
        m_x.unsubscribe(m_subscription);
}

std::optional<X11DisplayService::EdidIdentity> X11DisplayService::parseEdid(const QByteArray& edid)
{
    static const QByteArray header = QByteArray::fromHex("00ffffffffffff00");
    // Byte 15 is the last one read below, hence the minimum of 16.
    if (edid.size() < 16 || !edid.startsWith(header))
        return std::nullopt;
    // The cast to unsigned keeps bytes from 0x80 up from turning negative, and the 64-bit result
    // keeps the serial's top byte clear of the sign.
    const auto byte = [&](int i) { return qint64(quint8(edid[i])); };
    EdidIdentity id;
    // The vendor is stored high byte first, unlike the two fields after it: bytes 10 AC give
    // 0x10AC, while product bytes 34 12 give 0x1234.
    id.vendor = (byte(8) << 8) | byte(9);
    id.product = byte(10) | (byte(11) << 8);
    id.serial = byte(12) | (byte(13) << 8) | (byte(14) << 16) | (byte(15) << 24);
    return id;
}

std::optional<QList<DisplayDescription>> X11DisplayService::activeDisplays(QString* error) const
{
    const auto fail = [&](const char* why) -> std::optional<QList<DisplayDescription>> {
        if (error)
            *error = QString::fromLatin1(why);
        return std::nullopt;
    };
    if (!m_x.isConnected())
        return fail("no connection to the X server");
    if (!m_randrFirstEvent)
        return fail("the X server has no RandR extension");
    xcb_connection_t* c = m_x.connection();
    X11Reply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, m_x.root(), 1), nullptr));
    if (!monitors)
        return fail("the X server did not list its monitors");
    X11Reply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, m_x.root()), nullptr));
    // The output list only refines unit numbers, so failing to get it does not fail the call.
    QList<xcb_randr_output_t> allOutputs;
    if (resources) {
        const xcb_randr_output_t* o = xcb_randr_get_screen_resources_current_outputs(resources.get());
        allOutputs =
            QList<xcb_randr_output_t>(o, o + xcb_randr_get_screen_resources_current_outputs_length(resources.get()));
    }
    const xcb_atom_t edidAtom = const_cast<X11Connection&>(m_x).atom("EDID");

    QList<DisplayDescription> out;
    bool anyPrimary = false;
    quint32 number = 0;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
        DisplayDescription d;
        d.displayID = ++number;
        // Provisional unit, the monitor's place counted from 0, kept if it has no output or the
        // output is not in the server's list.
        d.unitNumber = number - 1;
        if (it.data->width_in_millimeters > 0 && it.data->height_in_millimeters > 0)
            d.physicalSize = QSizeF(it.data->width_in_millimeters, it.data->height_in_millimeters);
        d.isMain = it.data->primary;
        anyPrimary = anyPrimary || d.isMain;
        const int outputCount = xcb_randr_monitor_info_outputs_length(it.data);
        if (outputCount > 0) {
            const xcb_randr_output_t output = xcb_randr_monitor_info_outputs(it.data)[0];
            // The unit becomes the output's index among all outputs, connected or not: a first
            // monitor on the output at index 3 has ID 1 and unit 3.
            if (const qsizetype unit = allOutputs.indexOf(output); unit >= 0)
                d.unitNumber = unit;
            // An output without a usable EDID yields nothing here, and the description keeps its
            // default identity.
            if (const auto identity = parseEdid(outputEdid(c, output, edidAtom))) {
                d.vendorID = identity->vendor;
                d.modelNumber = identity->product;
                d.serialNumber = identity->serial;
            }
        }
        // Laptop panels are named eDP or LVDS by the drivers.
        const QString name = const_cast<X11Connection&>(m_x).atomName(it.data->name);
        d.isBuiltIn = name.startsWith(QLatin1String("eDP")) || name.startsWith(QLatin1String("LVDS"));
        out.append(d);
    }
    // Without a primary monitor the first one carries the menu bar.
    if (!anyPrimary && !out.isEmpty())
        out.first().isMain = true;
    return out;
}

} // namespace pvl
