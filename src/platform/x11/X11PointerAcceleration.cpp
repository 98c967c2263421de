/*
 * Maps one acceleration value per kind of device onto the speeds of its libinput devices, or onto
 * the core pointer control when there are none. The first half chooses between the two and
 * remembers the speeds of the last read, so that setting the same value again restores them. The
 * second half carries out the store's requests on a real X server. Device lists and atoms are
 * requested anew on each call, so devices plugged in later are picked up.
 */
#include "platform/x11/X11PointerAcceleration.h"

#include "platform/x11/X11Connection.h"

#include <xcb/xinput.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace pvl {

// ---- the choice ------------------------------------------------------------------------

QList<X11AccelerationStore::Device> X11PointerAcceleration::devicesOf(Kind kind)
{
    QList<X11AccelerationStore::Device> out;
    for (const auto& d : m_store.libinputDevices())
        if (d.touchpad == (kind == Kind::Trackpad))
            out.append(d);
    return out;
}

// Reports the first readable device's speed plus one, but records the speed of each readable
// device. With speeds 0 and 0.5 it returns 1.0 and remembers both. The core path leaves the
// snapshot alone.
std::optional<double> X11PointerAcceleration::read(Kind kind)
{
    const auto devices = devicesOf(kind);
    if (devices.isEmpty())
        return m_store.coreAcceleration();
    Snapshot snapshot;
    std::optional<double> first;
    for (const auto& d : devices)
        if (const auto speed = m_store.deviceSpeed(d.id)) {
            snapshot.speeds[d.id] = *speed;
            if (!first)
                first = *speed + 1.0;
        }
    if (!first)
        return std::nullopt;
    snapshot.value = *first;
    m_read[kind] = snapshot;
    return first;
}

bool X11PointerAcceleration::set(Kind kind, double value)
{
    const auto devices = devicesOf(kind);
    if (devices.isEmpty())
        return m_store.setCoreAcceleration(value);
    // NaN and infinity are refused here, as clamping NaN would not give a usable speed.
    if (!std::isfinite(value))
        return false;
    const auto known = m_read.find(kind);
    // Exact comparison is intended: only the very number read() returned counts as a restore. The
    // snapshot is kept afterwards, so a restore can be repeated.
    const bool restoring = known != m_read.end() && known->second.value == value;
    // A value of 0 gives -1, 1 gives 0, and 2 or more gives 1.
    const double speed = std::clamp(value - 1.0, -1.0, 1.0);
    bool taken = false;
    for (const auto& d : devices) {
        double own = speed;
        // After a read of 1.0 from speeds 0 and 0.5, setting 1.0 gives the second device 0.5
        // again. A device absent from the snapshot gets the common speed.
        if (restoring)
            if (const auto it = known->second.speeds.find(d.id); it != known->second.speeds.end())
                own = it->second;
        // The call stands left of the || so that it runs for each device even after one has
        // succeeded. One success makes the result true.
        taken = m_store.setDeviceSpeed(d.id, own) || taken;
    }
    return taken;
}

// ---- a real server ---------------------------------------------------------------------

namespace {

struct Atoms
{
    xcb_atom_t accel = XCB_ATOM_NONE;
    xcb_atom_t tapping = XCB_ATOM_NONE;
    xcb_atom_t floatType = XCB_ATOM_NONE;
};

Atoms atomsOf(X11Connection& x)
{
    return {x.atom("libinput Accel Speed"), x.atom("libinput Tapping Enabled"), x.atom("FLOAT")};
}

X11Reply<xcb_input_xi_get_property_reply_t> property(xcb_connection_t* c, int device, xcb_atom_t property)
{
    // Reads without deleting, from offset 0, at most one 32-bit unit, which is enough for a single
    // float.
    return X11Reply<xcb_input_xi_get_property_reply_t>(xcb_input_xi_get_property_reply(
        c, xcb_input_xi_get_property(c, xcb_input_device_id_t(device), 0, property, XCB_ATOM_ANY, 0, 1), nullptr));
}

bool hasProperty(xcb_connection_t* c, int device, xcb_atom_t atom)
{
    const auto reply = property(c, device, atom);
    // For a property the device lacks, the server still replies, with type None, so a reply alone
    // proves nothing.
    return reply && reply->type != XCB_ATOM_NONE;
}

} // namespace

QList<X11AccelerationStore::Device> X11ServerAccelerationStore::libinputDevices()
{
    QList<Device> out;
    if (!m_x.isConnected())
        return out;
    xcb_connection_t* c = m_x.connection();
    const Atoms atoms = atomsOf(m_x);
    if (atoms.accel == XCB_ATOM_NONE)
        return out;
    X11Reply<xcb_input_xi_query_device_reply_t> devices(
        xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
    if (!devices)
        return out;
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem;
         xcb_input_xi_device_info_next(&it)) {
        const xcb_input_xi_device_info_t* info = it.data;
        // Only pointers attached to a master pointer count; master devices and keyboards are
        // passed over.
        if (info->type != XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER || !hasProperty(c, info->deviceid, atoms.accel))
            continue;
        out.append(Device{info->deviceid,
                          atoms.tapping != XCB_ATOM_NONE && hasProperty(c, info->deviceid, atoms.tapping)});
    }
    return out;
}

std::optional<double> X11ServerAccelerationStore::deviceSpeed(int device)
{
    if (!m_x.isConnected())
        return std::nullopt;
    const Atoms atoms = atomsOf(m_x);
    const auto reply = property(m_x.connection(), device, atoms.accel);
    // Checked before the bytes are read as a float: a missing property has type None and no items.
    if (!reply || reply->type != atoms.floatType || reply->format != 32 || reply->num_items < 1)
        return std::nullopt;
    float value = 0;
    // Copying the bytes avoids reading the reply's buffer through a float pointer.
    std::memcpy(&value, xcb_input_xi_get_property_items(reply.get()), sizeof value);
    return double(value);
}

bool X11ServerAccelerationStore::setDeviceSpeed(int device, double speed)
{
    if (!m_x.isConnected())
        return false;
    const Atoms atoms = atomsOf(m_x);
    if (atoms.accel == XCB_ATOM_NONE || atoms.floatType == XCB_ATOM_NONE)
        return false;
    const float value = float(std::clamp(speed, -1.0, 1.0));
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    xcb_connection_t* c = m_x.connection();
    // The checked form waits for the server's verdict, so a refused property or a device that has
    // gone returns false.
    X11Reply<xcb_generic_error_t> error(xcb_request_check(
        c, xcb_input_xi_change_property_checked(c, xcb_input_device_id_t(device), XCB_PROP_MODE_REPLACE, 32,
                                                atoms.accel, atoms.floatType, 1, &bits)));
    return !error;
}

std::optional<double> X11ServerAccelerationStore::coreAcceleration()
{
    if (!m_x.isConnected())
        return std::nullopt;
    xcb_connection_t* c = m_x.connection();
    X11Reply<xcb_get_pointer_control_reply_t> reply(
        xcb_get_pointer_control_reply(c, xcb_get_pointer_control(c), nullptr));
    if (!reply || reply->acceleration_denominator == 0)
        return std::nullopt;
    return double(reply->acceleration_numerator) / double(reply->acceleration_denominator);
}

bool X11ServerAccelerationStore::setCoreAcceleration(double value)
{
    // Written as a negated comparison so that NaN is refused along with negative values.
    if (!m_x.isConnected() || !(value >= 0) || value > 1000)
        return false;
    // A whole value keeps the denominator 1, so a value read back is set back as it was;
    // the server takes no zero numerator, the smallest acceleration is 1/100.
    int numerator = int(std::lround(value));
    int denominator = 1;
    if (std::abs(value - numerator) > 1e-9 || numerator == 0) {
        denominator = 100;
        numerator = std::max(1, int(std::lround(value * 100)));
        // Reduces the fraction: 2.5 becomes 250/100 and then 5/2. A value of 0 is raised to 1/100.
        const int g = std::gcd(numerator, denominator);
        numerator /= g;
        denominator /= g;
    }
    xcb_connection_t* c = m_x.connection();
    // The last three arguments leave the threshold as it is and change only the acceleration.
    X11Reply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_change_pointer_control_checked(c, int16_t(numerator), int16_t(denominator), 0, 1, 0)));
    return !error;
}

} // namespace pvl
