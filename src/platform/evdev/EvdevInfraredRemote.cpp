/*
 * Reads remote receivers, each through an EvdevReader, and passes their buttons to the main
 * thread. Devices come in by startInMode(), or later through openAdded() from the udev monitor or
 * the listed-nodes watch; both ways end in openDevice(). There the reader's events go to the
 * device's EvdevRemoteKeys, whose sink posts each button to the main thread. m_devices and m_mode
 * belong to the main thread, so a reader that loses its device posts the removal as well. Posted
 * calls check m_alive before they touch the object.
 */
#include "platform/evdev/EvdevInfraredRemote.h"

#include "platform/core/MainThread.h"

#include <libevdev/libevdev.h>
#include <libudev.h>

#include <QObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>

namespace pvl {

struct EvdevInfraredRemote::Device
{
    explicit Device(EvdevRemoteKeys::Buttons buttons) : keys(buttons) { }
    std::unique_ptr<EvdevReader> reader;
    // Used on the reader's thread only.
    EvdevRemoteKeys keys;
};

EvdevInfraredRemote::EvdevInfraredRemote(NodeLister lister, EvdevRemoteKeys::Buttons buttons)
    : m_lister(std::move(lister)),
      m_buttons(buttons),
      m_role(buttons == EvdevRemoteKeys::Buttons::HidRemote ? EvdevRole::HidRemote : EvdevRole::Remote)
{
    // With a lister neither the watch nor udev is set up, so m_udev, m_monitor and m_notifier stay
    // null.
    if (m_lister)
        return;
    // Listed receivers plugged in while started are read at once, as udev's are.
    m_listedWatch = std::make_unique<EvdevListedNodesWatch>([this](const QStringList& added) {
        for (const QString& node : added)
            if (isStarted() && evdevRoleOf(evdevListedDeviceOf(node)) == m_role)
                openAdded(node);
    });
    m_udev = udev_new();
    if (!m_udev)
        return;
    // Events from "udev" come after its rules have run, when the properties and permissions of the
    // node are set.
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor)
        return;
    udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "input", nullptr);
    if (udev_monitor_enable_receiving(m_monitor) < 0) {
        qWarning("remotes: device monitor unavailable; receivers plugged in later are not read");
        return;
    }
    // Created last, so a notifier that exists means the monitor works; watchesPluggedIn() relies
    // on that.
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { onMonitorEvent(); });
}

// The notifier goes before the monitor whose descriptor it watches, and the monitor before its
// udev context.
EvdevInfraredRemote::~EvdevInfraredRemote()
{
    stop();
    delete m_notifier;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

QStringList EvdevInfraredRemote::listNodes(bool* denied) const
{
    if (m_lister)
        return m_lister();
    QStringList nodes;
    for (const EvdevUdevDevice& d : evdevDevicesWithRole(m_udev, m_role, denied))
        nodes << QString::fromLocal8Bit(d.devnode);
    return nodes;
}

// An unknown mode is turned down before stop(), so it leaves a running reader as it is. Any other
// call starts afresh, even in the same mode.
bool EvdevInfraredRemote::startInMode(int mode)
{
    if (mode != Shared && mode != Exclusive)
        return false;
    stop();
    bool denied = false;
    for (const QString& node : listNodes(&denied)) {
        // errno still tells why opening failed. openDevice() sets it to 0 where it turned the
        // device down itself, so that an old EACCES is not taken for missing access.
        if (!openDevice(node, mode))
            denied = denied || errno == EACCES || errno == EPERM;
    }
    if (denied && !m_toldAboutAccess) {
        m_toldAboutAccess = true;
        qWarning("remotes: no read access to the infrared receiver; join the group \"input\"");
    }
    // Without a receiver now, the start still holds where one plugged in later is seen:
    // no receiver is no missing support.
    if (m_devices.empty() && !watchesPluggedIn())
        return false;
    if (m_devices.empty())
        qWarning("remotes: no infrared receiver plugged in; one plugged in later is read");
    // Set last: while the loop above calls the device handler, isStarted() is still false.
    m_mode = mode;
    return true;
}

// The buttons are checked before the grab, so a device that is no remote is not taken from other
// programs. The sinks are all in place before the reader starts.
bool EvdevInfraredRemote::openDevice(const QString& node, int mode)
{
    std::unique_ptr<EvdevReader> reader = EvdevReader::open(node);
    if (!reader)
        return false;
    const EvdevReader& r = *reader;
    if (!EvdevRemoteKeys::hasRemoteKeys([&r](int key) { return r.hasEvent(EV_KEY, unsigned(key)); }, m_buttons)) {
        if (!m_ignored.contains(node)) {
            m_ignored.insert(node);
            qWarning("remote %s (%s): no remote buttons; ignored", qUtf8Printable(r.name()), qUtf8Printable(node));
        }
        errno = 0;
        return false;
    }
    if (mode == Exclusive && !reader->grab()) {
        // Another program holds it: it would not hand us a single key.
        qWarning("remote %s (%s): held by another program; not read", qUtf8Printable(r.name()), qUtf8Printable(node));
        errno = 0;
        return false;
    }
    auto device = std::make_unique<Device>(m_buttons);
    device->reader = std::move(reader);
    // The plain pointer stays valid when m_devices grows, since only the unique_ptr moves and not
    // the Device.
    Device* d = device.get();
    std::weak_ptr<bool> alive = m_alive;
    d->keys.setSink([this, alive](int code, bool pressed) {
        MainThread::post([this, alive, code, pressed] {
            // The order counts: alive is asked before any member is used. isStarted() drops
            // buttons that were still queued when stop() was called.
            if (!alive.expired() && isStarted() && m_handler)
                m_handler(code, pressed);
        });
    });
    EvdevReader::Sinks sinks;
    sinks.event = [d](double, int type, int code, int value) { d->keys.feed(type, code, value); };
    sinks.beginResync = [d] { d->keys.beginResync(); };
    sinks.endResync = [d] { d->keys.endResync(); };
    sinks.gone = [this, alive, d] {
        // Runs first, so that buttons it lets go are posted ahead of the removal. The removal
        // itself waits for the main thread, because it destroys the reader on whose thread this
        // runs.
        d->keys.deviceGone();
        MainThread::post([this, alive, d] {
            if (!alive.expired())
                deviceGone(d);
        });
    };
    d->reader->start(std::move(sinks));
    // A device lost right after the start is still found by deviceGone(), which the main thread
    // can run only once this call is over.
    m_devices.push_back(std::move(device));
    if (m_deviceHandler)
        m_deviceHandler(quint16(libevdev_get_id_vendor(d->reader->device())),
                        quint16(libevdev_get_id_product(d->reader->device())), true);
    return true;
}

bool EvdevInfraredRemote::watchesPluggedIn() const
{
    return m_notifier || !evdevListedNodes().isEmpty();
}

// stop() may have removed the device while this call was queued, so the pointer is only compared
// until it is found in m_devices.
void EvdevInfraredRemote::deviceGone(Device* device)
{
    const auto it = std::find_if(m_devices.begin(), m_devices.end(),
                                 [device](const std::unique_ptr<Device>& d) { return d.get() == device; });
    if (it == m_devices.end())
        return;
    qWarning("remote %s: gone", qUtf8Printable((*it)->reader->name()));
    libevdev* dev = (*it)->reader->device();
    // The ids are read before the erase, which destroys the reader along with its libevdev device.
    const quint16 vendor = quint16(libevdev_get_id_vendor(dev)), product = quint16(libevdev_get_id_product(dev));
    m_devices.erase(it);
    if (m_deviceHandler)
        m_deviceHandler(vendor, product, false);
}

void EvdevInfraredRemote::stop()
{
    // Each reader's thread ends before its device goes.
    m_devices.clear();
    m_mode = NotStarted;
}

void EvdevInfraredRemote::onMonitorEvent()
{
    udev_device* dev = udev_monitor_receive_device(m_monitor);
    if (!dev)
        return;
    // The action and the description are taken before the unref, which may free dev.
    const bool added = QByteArray(udev_device_get_action(dev)) == "add";
    const EvdevUdevDevice d = evdevUdevDeviceOf(dev);
    udev_device_unref(dev);
    if (!added || !isStarted() || evdevRoleOf(d) != m_role)
        return;
    openAdded(QString::fromLocal8Bit(d.devnode));
}

// A node can be announced by udev and by the listed nodes, or be open since the start; read twice,
// it would give each button twice. The current mode applies, so in exclusive mode a newcomer is
// grabbed too.
void EvdevInfraredRemote::openAdded(const QString& node)
{
    for (const auto& open : m_devices)
        if (open->reader->node() == node)
            return;
    openDevice(node, m_mode);
}

} // namespace pvl
