#include "platform/evdev/EvdevDevices.h"

#include <libevdev/libevdev.h>
#include <libudev.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pvl {

namespace {

// The vendor id the tablet maker's devices carry.
constexpr const char* kTabletVendorId = "056a";

} // namespace

EvdevRole evdevRoleOf(const EvdevUdevDevice& d)
{
    if (!d.sysname.startsWith("event") || d.devnode.isEmpty())
        return EvdevRole::None;
    const bool touchSurface = d.flag("ID_INPUT_TOUCHPAD") || d.flag("ID_INPUT_TOUCHSCREEN");
    const bool tabletMaker =
        d.ancestorDrivers.contains("wacom") || d.properties.value("ID_VENDOR_ID").toLower() == kTabletVendorId;
    if (touchSurface && tabletMaker && !d.flag("ID_INPUT_TABLET"))
        return EvdevRole::TabletTouch;
    if (d.flag("ID_INPUT_TOUCHPAD"))
        return EvdevRole::Touchpad;
    if (d.flag("ID_INPUT_KEY") && (d.ancestorSubsystems.contains("rc") || d.ancestorDrivers.contains("appleir")))
        return EvdevRole::Remote;
    if (d.flag("ID_INPUT_MOUSE"))
        return EvdevRole::Mouse;
    return EvdevRole::None;
}

EvdevUdevDevice evdevUdevDeviceOf(udev_device* device)
{
    EvdevUdevDevice d;
    if (const char* node = udev_device_get_devnode(device))
        d.devnode = node;
    if (const char* name = udev_device_get_sysname(device))
        d.sysname = name;
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(device))
    {
        const char* value = udev_list_entry_get_value(entry);
        d.properties.insert(udev_list_entry_get_name(entry), value ? value : "");
    }
    // The parents belong to the device and are freed with it.
    for (udev_device* p = udev_device_get_parent(device); p; p = udev_device_get_parent(p)) {
        if (const char* s = udev_device_get_subsystem(p))
            d.ancestorSubsystems << s;
        if (const char* driver = udev_device_get_driver(p))
            d.ancestorDrivers << driver;
    }
    return d;
}

QList<EvdevUdevDevice> evdevDevicesWithRole(udev* context, EvdevRole role)
{
    QList<EvdevUdevDevice> found;
    if (!context)
        return found;
    udev_enumerate* e = udev_enumerate_new(context);
    udev_enumerate_add_match_subsystem(e, "input");
    udev_enumerate_add_match_sysname(e, "event*");
    udev_enumerate_scan_devices(e);
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e))
    {
        udev_device* dev = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
        if (!dev)
            continue;
        EvdevUdevDevice d = evdevUdevDeviceOf(dev);
        udev_device_unref(dev);
        if (evdevRoleOf(d) == role)
            found << d;
    }
    udev_enumerate_unref(e);
    return found;
}

double evdevNow()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// ---- reader

std::unique_ptr<EvdevReader> EvdevReader::open(const QString& node)
{
    const int fd = ::open(node.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    libevdev* dev = nullptr;
    const int rc = libevdev_new_from_fd(fd, &dev);
    if (rc < 0) {
        ::close(fd);
        errno = -rc;
        return nullptr;
    }
    return std::unique_ptr<EvdevReader>(new EvdevReader(fd, dev, node));
}

EvdevReader::EvdevReader(int fd, libevdev* dev, QString node) : m_fd(fd), m_dev(dev), m_node(std::move(node)) { }

EvdevReader::~EvdevReader()
{
    stop();
    libevdev_free(m_dev);
    ::close(m_fd);
}

QString EvdevReader::name() const
{
    return QString::fromUtf8(libevdev_get_name(m_dev));
}

dev_t EvdevReader::deviceNumber() const
{
    struct stat st = {};
    ::fstat(m_fd, &st);
    return st.st_rdev;
}

bool EvdevReader::hasEvent(unsigned type, unsigned code) const
{
    return libevdev_has_event_code(m_dev, type, code);
}

bool EvdevReader::grab()
{
    return libevdev_grab(m_dev, LIBEVDEV_GRAB) == 0;
}

void EvdevReader::start(Sinks sinks)
{
    if (m_thread.joinable())
        return;
    m_sinks = std::move(sinks);
    m_wake = ::eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] { run(); });
}

void EvdevReader::stop()
{
    if (!m_thread.joinable())
        return;
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_wake, &one, sizeof one);
    m_thread.join();
    ::close(m_wake);
    m_wake = -1;
}

void EvdevReader::run()
{
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents)
            return; // stopped
        // What the device still had to say comes before its end.
        const bool hungUp = fds[0].revents & (POLLERR | POLLHUP | POLLNVAL);
        if (!drain() || hungUp)
            break;
    }
    if (m_sinks.gone)
        m_sinks.gone();
}

// Reads what is there; false when the device went away.
bool EvdevReader::drain()
{
    input_event ev;
    unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
    for (;;) {
        const int rc = libevdev_next_event(m_dev, flags, &ev);
        if (rc == -EAGAIN) {
            if (flags == LIBEVDEV_READ_FLAG_SYNC) {
                flags = LIBEVDEV_READ_FLAG_NORMAL;
                if (m_sinks.endResync)
                    m_sinks.endResync();
                continue;
            }
            return true;
        }
        if (rc < 0)
            return false;
        if (rc == LIBEVDEV_READ_STATUS_SYNC && flags == LIBEVDEV_READ_FLAG_NORMAL) {
            // Events were lost: the state the kernel reports next replaces ours.
            if (m_sinks.beginResync)
                m_sinks.beginResync();
            flags = LIBEVDEV_READ_FLAG_SYNC;
            continue;
        }
        if (m_sinks.event)
            m_sinks.event(double(ev.input_event_sec) + ev.input_event_usec / 1e6, ev.type, ev.code, ev.value);
    }
}

} // namespace pvl
