#include "platform/evdev/EvdevMultitouch.h"

#include "platform/evdev/EvdevFrameAssembler.h"
#include "platform/notify/UserNotificationCenter.h"

#include <libevdev/libevdev.h>
#include <libudev.h>

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace pvl {

QString evdevSavedName(quint16 vendor, quint16 product)
{
    // The device families, by the ids their makers give them.
    struct Row
    {
        quint16 vendor, product;
        const char* family;
    };
    static const Row rows[] = {
        {0x05ac, 0x0265, "0x81"}, // Magic Trackpad 2
        {0x05ac, 0x0324, "0x81"}, // Magic Trackpad 2, later revision
        {0x05ac, 0x030e, "0x80"}, // Magic Trackpad
        {0x05ac, 0x030d, "0x70"}, // Magic Mouse
        {0x05ac, 0x0269, "0x70"}, // Magic Mouse 2
        // Over Bluetooth the kernel reports the second generation under the
        // Bluetooth vendor id; the kernel's driver gives its touches as slots.
        {0x004c, 0x0269, "0x71"}, // Magic Mouse 2
        {0x004c, 0x0323, "0x71"}, // Magic Mouse 2, USB-C
        {0x05ac, 0x0323, "0x71"}, // Magic Mouse 2, USB-C, by cable
    };
    for (const Row& r : rows)
        if (r.vendor == vendor && r.product == product)
            return QStringLiteral("evdev-%1").arg(QLatin1String(r.family));
    return {};
}

namespace {

EvdevAxis axisOf(libevdev* dev, unsigned code)
{
    const input_absinfo* abs = libevdev_get_abs_info(dev, code);
    if (!abs)
        return {};
    return EvdevAxis{true, abs->minimum, abs->maximum, abs->resolution};
}

// One touchpad: its libevdev handle and, while started, its reading thread.
class EvdevTouchpad : public MultitouchDevice
{
public:
    EvdevTouchpad(int fd, libevdev* dev, QString savedName, qint64 id)
        : m_fd(fd), m_dev(dev), m_savedName(std::move(savedName)), m_id(id)
    {
        EvdevTouchpadInfo info;
        info.slotCount = libevdev_get_num_slots(dev);
        info.x = axisOf(dev, ABS_MT_POSITION_X);
        info.y = axisOf(dev, ABS_MT_POSITION_Y);
        info.touchMajor = axisOf(dev, ABS_MT_TOUCH_MAJOR);
        info.touchMinor = axisOf(dev, ABS_MT_TOUCH_MINOR);
        info.orientation = axisOf(dev, ABS_MT_ORIENTATION);
        info.pressure = axisOf(dev, ABS_MT_PRESSURE);
        m_assembler = std::make_unique<EvdevFrameAssembler>(info);
        m_assembler->setFrameSink(
            [this](const MultitouchContact* c, int n, double t, int frame) { deliverFrame(c, n, t, frame); });
        m_assembler->setButtonSink([this](int state) { deliverButtonState(state); });
        const QString name = QString::fromUtf8(libevdev_get_name(dev));
        m_assembler->setProblemSink(
            [name](const QString& p) { qWarning("touchpad %s: %s", qUtf8Printable(name), qUtf8Printable(p)); });
    }
    ~EvdevTouchpad() override
    {
        stop();
        libevdev_free(m_dev);
        ::close(m_fd);
    }

    QString savedName() const override { return m_savedName; }
    bool supportsForce() const override { return false; }
    qint64 deviceID() const override { return m_id; }
    // The system offers no force response here; the request is kept.
    void setSystemForceResponseEnabled(bool) override { }
    bool systemForceResponseEnabled() const override { return true; }
    void setSurfaceOrientation(int orientation) override { m_orientation = orientation; }

    void start(int) override
    {
        if (m_thread.joinable())
            return;
        m_assembler->setOrientation(m_orientation);
        m_wake = ::eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] { run(); });
    }

    void stop() override
    {
        if (!m_thread.joinable())
            return;
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_wake, &one, sizeof one);
        m_thread.join();
        ::close(m_wake);
        m_wake = -1;
    }

private:
    void run()
    {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents)
                return;
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
                return; // the device is gone
            if (!drain())
                return;
        }
    }

    // Reads what is there; false when the device went away.
    bool drain()
    {
        input_event ev;
        unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
        for (;;) {
            const int rc = libevdev_next_event(m_dev, flags, &ev);
            if (rc == -EAGAIN) {
                if (flags == LIBEVDEV_READ_FLAG_SYNC) {
                    flags = LIBEVDEV_READ_FLAG_NORMAL;
                    continue;
                }
                return true;
            }
            if (rc < 0)
                return false;
            if (rc == LIBEVDEV_READ_STATUS_SYNC && flags == LIBEVDEV_READ_FLAG_NORMAL) {
                // Events were lost: the state the kernel reports next replaces ours.
                m_assembler->beginResync();
                flags = LIBEVDEV_READ_FLAG_SYNC;
                continue;
            }
            m_assembler->feed(double(ev.input_event_sec) + ev.input_event_usec / 1e6, ev.type, ev.code, ev.value);
        }
    }

    int m_fd;
    libevdev* m_dev;
    QString m_savedName;
    qint64 m_id;
    int m_orientation = 0;
    int m_wake = -1;
    std::unique_ptr<EvdevFrameAssembler> m_assembler;
    std::thread m_thread;
};

bool isProtocolB(libevdev* dev)
{
    return libevdev_has_event_code(dev, EV_ABS, ABS_MT_SLOT) &&
        libevdev_has_event_code(dev, EV_ABS, ABS_MT_POSITION_X) &&
        libevdev_has_event_code(dev, EV_ABS, ABS_MT_POSITION_Y);
}

} // namespace

EvdevMultitouchFramework::EvdevMultitouchFramework() : m_udev(udev_new())
{
    if (!m_udev)
        return;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor)
        return;
    udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "input", nullptr);
    udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "usb", "usb_device");
    if (udev_monitor_enable_receiving(m_monitor) < 0) {
        qWarning("touchpads: device monitor unavailable; hot-plug is not watched");
        return;
    }
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { onMonitorEvent(); });
}

EvdevMultitouchFramework::~EvdevMultitouchFramework()
{
    delete m_notifier;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

void EvdevMultitouchFramework::setWatch(MultitouchWatch watch)
{
    m_watch = std::move(watch);
}

void EvdevMultitouchFramework::onMonitorEvent()
{
    udev_device* dev = udev_monitor_receive_device(m_monitor);
    if (!dev)
        return;
    const QString subsystem = QString::fromUtf8(udev_device_get_subsystem(dev));
    const QString action = QString::fromUtf8(udev_device_get_action(dev));
    const char* touchpad = udev_device_get_property_value(dev, "ID_INPUT_TOUCHPAD");
    const char* sysname = udev_device_get_sysname(dev);
    const bool eventNode = sysname && QByteArray(sysname).startsWith("event");
    udev_device_unref(dev);
    if (subsystem == QLatin1String("usb")) {
        if (action == QLatin1String("add") && m_watch.usbDeviceAdded)
            m_watch.usbDeviceAdded();
        else if (action == QLatin1String("remove") && m_watch.usbDeviceRemoved)
            m_watch.usbDeviceRemoved();
    } else if (eventNode && touchpad && QByteArray(touchpad) == "1" &&
               (action == QLatin1String("add") || action == QLatin1String("remove"))) {
        if (m_watch.multitouchDeviceFound)
            m_watch.multitouchDeviceFound();
    }
}

std::shared_ptr<const MultitouchDeviceList> EvdevMultitouchFramework::createDeviceList()
{
    std::lock_guard lock(m_mutex);
    auto list = std::make_shared<MultitouchDeviceList>();
    if (!m_udev)
        return list;
    udev_enumerate* e = udev_enumerate_new(m_udev);
    udev_enumerate_add_match_subsystem(e, "input");
    udev_enumerate_add_match_sysname(e, "event*");
    udev_enumerate_scan_devices(e);
    bool denied = false;
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e))
    {
        udev_device* dev = udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(entry));
        if (!dev)
            continue;
        const char* node = udev_device_get_devnode(dev);
        const char* touchpad = udev_device_get_property_value(dev, "ID_INPUT_TOUCHPAD");
        const char* mouse = udev_device_get_property_value(dev, "ID_INPUT_MOUSE");
        const QString path = node ? QString::fromUtf8(node) : QString();
        const bool candidate =
            node && ((touchpad && QByteArray(touchpad) == "1") || (mouse && QByteArray(mouse) == "1"));
        udev_device_unref(dev);
        if (!candidate)
            continue;
        if (auto open = m_open.value(path).lock()) {
            list->push_back(open);
            continue;
        }
        const int fd = ::open(node ? path.toLocal8Bit().constData() : "", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            denied = denied || errno == EACCES || errno == EPERM;
            continue;
        }
        libevdev* evdev = nullptr;
        if (libevdev_new_from_fd(fd, &evdev) < 0) {
            ::close(fd);
            continue;
        }
        const QString savedName =
            evdevSavedName(quint16(libevdev_get_id_vendor(evdev)), quint16(libevdev_get_id_product(evdev)));
        // Mice take part only when they are of a known multitouch family.
        const bool isTouchpad = touchpad && QByteArray(touchpad) == "1";
        if (!isProtocolB(evdev) || (!isTouchpad && savedName.isEmpty())) {
            libevdev_free(evdev);
            ::close(fd);
            continue;
        }
        struct stat st = {};
        ::fstat(fd, &st);
        auto device = std::make_shared<EvdevTouchpad>(fd, evdev, savedName, qint64(st.st_rdev));
        m_open.insert(path, device);
        list->push_back(device);
    }
    udev_enumerate_unref(e);
    if (denied && !m_toldAboutAccess) {
        m_toldAboutAccess = true;
        UserNotification n;
        n.title = QObject::tr("Touchpad Access Needed");
        n.informativeText = QObject::tr("Pivolan cannot read your touchpad. Add your user to the group \"input\" "
                                        "(sudo usermod -aG input $USER), then log out and in again.");
        UserNotificationCenter::defaultCenter().deliverNotification(n);
        qWarning("touchpads: no read access to the touchpads; join the group \"input\"");
    }
    return list;
}

} // namespace pvl
