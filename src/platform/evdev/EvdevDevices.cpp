/*
 * Finds input event nodes, decides what each is to be read as, and reads opened nodes on threads
 * of their own. A node's record comes from udev or, for nodes named in the environment, from the
 * device's capabilities and sysfs; both use the same property names, so one role test serves both.
 * A reader is obtained from open(); start() launches a thread that waits on the device and on a
 * wake-up descriptor, and stop() signals that descriptor and joins. Sinks run on the reading
 * thread, so state they share with other threads needs its own protection.
 */
#include "platform/evdev/EvdevDevices.h"

#include <libevdev/libevdev.h>
#include <libudev.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace pvl {

namespace {

// The vendor id the tablet maker's devices carry.
constexpr const char* kTabletVendorId = "056a";
// The vendor ids of the remote's maker, over Bluetooth and over USB.
constexpr const char* kRemoteMakerBluetoothId = "004c";
constexpr const char* kRemoteMakerUsbId = "05ac";

} // namespace

// The first matching test wins, so the order matters: a device may carry several of these flags.
EvdevRole evdevRoleOf(const EvdevUdevDevice& d)
{
    // udev lists the input device (inputN) beside its event node; a listed node is one.
    if (d.devnode.isEmpty() || (!d.sysname.startsWith("event") && !d.flag("PVL_INPUT_LISTED")))
        return EvdevRole::None;
    const bool touchSurface = d.flag("ID_INPUT_TOUCHPAD") || d.flag("ID_INPUT_TOUCHSCREEN");
    const bool tabletMaker =
        d.ancestorDrivers.contains("wacom") || d.properties.value("ID_VENDOR_ID").toLower() == kTabletVendorId;
    // Must come before the touchpad test, since a tablet's touch surface can carry
    // ID_INPUT_TOUCHPAD too. A node that also has ID_INPUT_TABLET is the pen and does not match.
    if (touchSurface && tabletMaker && !d.flag("ID_INPUT_TABLET"))
        return EvdevRole::TabletTouch;
    if (d.flag("ID_INPUT_TOUCHPAD"))
        return EvdevRole::Touchpad;
    if (d.flag("ID_INPUT_KEY") && (d.ancestorSubsystems.contains("rc") || d.ancestorDrivers.contains("appleir")))
        return EvdevRole::Remote;
    const QByteArray vendor = d.properties.value("ID_VENDOR_ID").toLower();
    // Keyboards, mice and touchpads can carry the same vendor ids, so the vendor counts only for a
    // node that has keys and none of those flags.
    if (d.flag("ID_INPUT_KEY") && !d.flag("ID_INPUT_KEYBOARD") && !d.flag("ID_INPUT_MOUSE") &&
        !d.flag("ID_INPUT_TOUCHPAD") && (vendor == kRemoteMakerBluetoothId || vendor == kRemoteMakerUsbId))
        return EvdevRole::HidRemote;
    // A listed node with keys and nothing else, of which nothing tells what is above it:
    // the user named it, as the receiver of a remote.
    if (d.flag("PVL_INPUT_LISTED") && d.ancestorSubsystems.isEmpty() && d.flag("ID_INPUT_KEY") &&
        !d.flag("ID_INPUT_KEYBOARD") && !d.flag("ID_INPUT_MOUSE") && !d.flag("ID_INPUT_TOUCHSCREEN") &&
        !d.flag("ID_INPUT_TABLET"))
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
    // The parents belong to the device and are freed with it. A Bluetooth device's ids
    // are only those of its input device.
    if (!d.properties.contains("ID_VENDOR_ID"))
        if (udev_device* input = udev_device_get_parent_with_subsystem_devtype(device, "input", nullptr))
            if (const char* vendor = udev_device_get_sysattr_value(input, "id/vendor"))
                d.properties.insert("ID_VENDOR_ID", vendor);
    // The walk starts at the parent, so the device's own subsystem and driver are not in the
    // lists.
    for (udev_device* p = udev_device_get_parent(device); p; p = udev_device_get_parent(p)) {
        if (const char* s = udev_device_get_subsystem(p))
            d.ancestorSubsystems << s;
        if (const char* driver = udev_device_get_driver(p))
            d.ancestorDrivers << driver;
    }
    return d;
}

QStringList evdevListedNodes()
{
    // Empty parts are dropped: an unset variable gives an empty list, and "/a::/b" gives two
    // nodes.
    return qEnvironmentVariable("PIVOLAN_INPUT_NODES").split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

namespace {

// The subsystems and drivers above a device node, as sysfs has them: what udev's
// parents would tell.
void addSysfsAncestors(dev_t number, EvdevUdevDevice& d)
{
    const QString link = QStringLiteral("/sys/dev/char/%1:%2").arg(major(number)).arg(minor(number));
    // Resolves the link to the real device directory; the result is empty when sysfs has no such
    // device, and the record then keeps its file name and has no ancestors.
    QString dir = QFileInfo(link).canonicalFilePath();
    if (dir.isEmpty())
        return;
    // Replaces the name taken from the path: a node listed through a symbolic link gets its kernel
    // name, such as event5, which the role test looks for.
    d.sysname = QFileInfo(dir).fileName().toLocal8Bit();
    // Climbs one directory at a time and ends at /sys/devices itself, which lacks the trailing
    // slash. Directories without a subsystem or driver link add nothing.
    for (dir = QFileInfo(dir).path(); dir.startsWith(QLatin1String("/sys/devices/")); dir = QFileInfo(dir).path()) {
        const QString subsystem = QFileInfo(dir + QStringLiteral("/subsystem")).symLinkTarget();
        if (!subsystem.isEmpty())
            d.ancestorSubsystems << QFileInfo(subsystem).fileName().toLocal8Bit();
        const QString driver = QFileInfo(dir + QStringLiteral("/driver")).symLinkTarget();
        if (!driver.isEmpty())
            d.ancestorDrivers << QFileInfo(driver).fileName().toLocal8Bit();
    }
}

} // namespace

EvdevUdevDevice evdevListedDeviceOf(const QString& node)
{
    EvdevUdevDevice d;
    // Opened only to query capabilities: no thread is started, and the node is closed again on
    // return.
    const std::unique_ptr<EvdevReader> reader = EvdevReader::open(node);
    if (!reader)
        return d;
    libevdev* dev = reader->device();
    auto has = [dev](unsigned type, unsigned code) { return libevdev_has_event_code(dev, type, code) == 1; };
    d.devnode = node.toLocal8Bit();
    d.sysname = QFileInfo(node).fileName().toLocal8Bit();
    struct stat st = {};
    // Only a character device has a number to look up in sysfs; a regular file served in its place
    // is left without ancestors.
    if (::stat(d.devnode.constData(), &st) == 0 && S_ISCHR(st.st_mode))
        addSysfsAncestors(st.st_rdev, d);
    // The names udev's input_id gives, from the same capabilities.
    const bool coordinates = (has(EV_ABS, ABS_X) && has(EV_ABS, ABS_Y)) ||
        (has(EV_ABS, ABS_MT_POSITION_X) && has(EV_ABS, ABS_MT_POSITION_Y));
    const bool stylus = has(EV_KEY, BTN_STYLUS) || has(EV_KEY, BTN_TOOL_PEN);
    // A pen tablet may report a finger tool as well; the stylus decides, so it is not taken for a
    // touchpad.
    const bool finger = has(EV_KEY, BTN_TOOL_FINGER) && !stylus;
    const bool direct = libevdev_has_property(dev, INPUT_PROP_DIRECT) == 1;
    const bool pointer = has(EV_REL, REL_X) && has(EV_REL, REL_Y) && has(EV_KEY, BTN_LEFT);
    auto set = [&d](const char* name, bool on) {
        if (on)
            d.properties.insert(name, "1");
    };
    set("ID_INPUT", true);
    set("PVL_INPUT_LISTED", true);
    set("ID_INPUT_TABLET", coordinates && stylus);
    set("ID_INPUT_TOUCHPAD", coordinates && finger && !direct && !pointer);
    set("ID_INPUT_TOUCHSCREEN", coordinates && !stylus && !finger && (direct || has(EV_KEY, BTN_TOUCH)));
    set("ID_INPUT_MOUSE", pointer);
    // Two ranges are searched, below BTN_MISC and from KEY_OK up. The button codes between them,
    // BTN_LEFT among them, are left out, so a plain mouse does not count as having keys.
    bool keys = false;
    for (unsigned code = KEY_ESC; code < BTN_MISC && !keys; ++code)
        keys = has(EV_KEY, code);
    for (unsigned code = KEY_OK; code <= KEY_MAX && !keys; ++code)
        keys = has(EV_KEY, code);
    set("ID_INPUT_KEY", keys);
    // Every code from KEY_ESC to KEY_D has to be there, that is escape, the digits and the first
    // letters; a remote with a few keys fails at the first one missing.
    bool keyboard = true;
    for (unsigned code = KEY_ESC; code <= KEY_D && keyboard; ++code)
        keyboard = has(EV_KEY, code);
    set("ID_INPUT_KEYBOARD", keyboard);
    // Four lower-case hex digits, as udev writes them: 0x56a becomes "56a" and is padded to
    // "056a", which is what the vendor comparison expects.
    d.properties.insert("ID_VENDOR_ID", QByteArray::number(libevdev_get_id_vendor(dev), 16).rightJustified(4, '0'));
    d.properties.insert("ID_MODEL_ID", QByteArray::number(libevdev_get_id_product(dev), 16).rightJustified(4, '0'));
    return d;
}

QList<EvdevUdevDevice> evdevDevicesWithRole(udev* context, EvdevRole role, bool* denied)
{
    QList<EvdevUdevDevice> found;
    QSet<QByteArray> seen;
    auto addListed = [&] {
        for (const QString& node : evdevListedNodes()) {
            const EvdevUdevDevice d = evdevListedDeviceOf(node);
            if (d.devnode.isEmpty()) {
                // errno still holds the reason from the failed open; a call placed before this
                // test could overwrite it.
                if (denied && (errno == EACCES || errno == EPERM))
                    *denied = true;
                continue;
            }
            if (!seen.contains(d.devnode) && evdevRoleOf(d) == role)
                found << d;
        }
    };
    if (!context) {
        addListed();
        return found;
    }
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
        // Recorded whatever its role, so a node that udev knows is judged by udev's record alone
        // and is not added again from the listed nodes.
        seen.insert(d.devnode);
        if (evdevRoleOf(d) == role)
            found << d;
    }
    udev_enumerate_unref(e);
    addListed();
    return found;
}

EvdevListedNodesWatch::EvdevListedNodesWatch(std::function<void(const QStringList&)> changed)
    : m_changed(std::move(changed)), m_nodes(evdevListedNodes())
{
    if (m_nodes.isEmpty())
        return;
    // Nodes that exist already are the starting state and are not reported as added.
    for (const QString& node : m_nodes)
        if (QFileInfo::exists(node))
            m_present << node;
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(1000);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { look(); });
    m_timer->start();
}

// Defined here because the header only declares QTimer, and destroying the unique_ptr needs the
// complete type.
EvdevListedNodesWatch::~EvdevListedNodesWatch() = default;

void EvdevListedNodesWatch::look()
{
    QStringList present, added;
    for (const QString& node : m_nodes) {
        if (!QFileInfo::exists(node))
            continue;
        present << node;
        if (!m_present.contains(node))
            added << node;
    }
    // Both lists follow the order of m_nodes, so they differ only when a node came or went. A
    // removal alone also calls back, with an empty added list.
    const bool changed = present != m_present;
    m_present = present;
    if (changed && m_changed)
        m_changed(added);
}

double evdevNow()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// ---- reader

std::unique_ptr<EvdevReader> EvdevReader::open(const QString& node)
{
    // Non-blocking, so that drain() gets EAGAIN once the queue is empty instead of hanging in a
    // read, where stop() could not wake it.
    const int fd = ::open(node.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    libevdev* dev = nullptr;
    const int rc = libevdev_new_from_fd(fd, &dev);
    if (rc < 0) {
        ::close(fd);
        // Set after the close, which may change errno itself; libevdev returns the error as a
        // negative errno value.
        errno = -rc;
        return nullptr;
    }
    return std::unique_ptr<EvdevReader>(new EvdevReader(fd, dev, node));
}

EvdevReader::EvdevReader(int fd, libevdev* dev, QString node) : m_fd(fd), m_dev(dev), m_node(std::move(node)) { }

EvdevReader::~EvdevReader()
{
    // The thread uses both the handle and the descriptor, so it has to end before they are
    // released.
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
    return S_ISCHR(st.st_mode) ? st.st_rdev : st.st_ino;
}

bool EvdevReader::hasEvent(unsigned type, unsigned code) const
{
    return libevdev_has_event_code(m_dev, type, code);
}

bool EvdevReader::grab()
{
    // The flag goes by address: the kernel's evdev takes any non-null argument for a
    // grab, and a node served from user space (FUSE, CUSE) is handed the value at the
    // address, which it could not read from a plain 1.
    int grab = 1;
    return ::ioctl(m_fd, EVIOCGRAB, &grab) == 0;
}

void EvdevReader::start(Sinks sinks)
{
    // A thread that ended because the device went away is still joinable, so stop() is needed
    // before a new start.
    if (m_thread.joinable())
        return;
    m_sinks = std::move(sinks);
    // Created before the thread, which copies the descriptor into its poll set once at the
    // beginning.
    m_wake = ::eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] { run(); });
}

void EvdevReader::stop()
{
    if (!m_thread.joinable())
        return;
    const uint64_t one = 1;
    // The eventfd stays readable because nobody reads it, so the wake-up is not lost when the
    // thread is busy in drain() at this moment. Must not be called from a sink: the thread would
    // be joining itself.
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
            // A signal only interrupts the wait; any other failure ends the loop and is reported
            // as the device being gone.
            if (errno == EINTR)
                continue;
            break;
        }
        // Tested before the device, so a requested stop returns without calling the gone sink.
        if (fds[1].revents)
            return; // stopped
        // What the device still had to say comes before its end.
        const bool hungUp = fds[0].revents & (POLLERR | POLLHUP | POLLNVAL);
        // drain() stands first so that it runs even after a hang-up; swapping the operands would
        // lose the last events.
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
        // In sync mode this means that the replacement state has been delivered in full, and
        // normal reading resumes. In normal mode it means that the queue is empty.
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
        // The flags test matters: libevdev returns the same status for every event of the resync,
        // and those have to reach the event sink below. Only the first one, which announces the
        // loss, is swallowed here.
        if (rc == LIBEVDEV_READ_STATUS_SYNC && flags == LIBEVDEV_READ_FLAG_NORMAL) {
            // Events were lost: the state the kernel reports next replaces ours.
            if (m_sinks.beginResync)
                m_sinks.beginResync();
            flags = LIBEVDEV_READ_FLAG_SYNC;
            continue;
        }
        // Seconds and microseconds are joined into one number: 12 s and 500000 µs give 12.5.
        if (m_sinks.event)
            m_sinks.event(double(ev.input_event_sec) + ev.input_event_usec / 1e6, ev.type, ev.code, ev.value);
    }
}

} // namespace pvl
