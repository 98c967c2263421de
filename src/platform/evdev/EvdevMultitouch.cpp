/*
 * Finds touch surfaces and offers each as a MultitouchDevice. createDeviceList() goes through the
 * udev devices of the wanted role, reuses those already open and wraps new ones in an
 * EvdevTouchpad, where the reader feeds an EvdevFrameAssembler that delivers frames and button
 * states. The framework keeps only weak pointers, so a device lives as long as somebody holds it.
 * Monitor events, changes of the listed nodes and a lost device call back through m_watch; none of
 * them changes a list already handed out.
 */
#include "platform/evdev/EvdevMultitouch.h"

#include "platform/core/MainThread.h"
#include "platform/evdev/EvdevFrameAssembler.h"
#include "platform/notify/UserNotificationCenter.h"

#include <libevdev/libevdev.h>
#include <libudev.h>

#include <QObject>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

namespace pvl {

// Vendor and product have to match together: product 0x0269 is evdev-0x70 under vendor 0x05ac and
// evdev-0x71 under 0x004c. Unknown ids give an empty string, by which createDeviceList() leaves
// out ordinary mice.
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

// An axis the device lacks comes back with present false and an empty range, for which the
// assembler's normalised() returns 0.
EvdevAxis axisOf(libevdev* dev, unsigned code)
{
    const input_absinfo* abs = libevdev_get_abs_info(dev, code);
    if (!abs)
        return {};
    return EvdevAxis{true, abs->minimum, abs->maximum, abs->resolution};
}

// One touchpad or tablet surface: its reader and the frame assembler the reader feeds.
class EvdevTouchpad : public MultitouchDevice
{
public:
    // m_id is read through m_reader, because the parameter is already moved from; m_reader
    // therefore has to stay declared before m_id. The assembler's sinks capture this, so they must
    // not be called after the object is gone.
    EvdevTouchpad(std::unique_ptr<EvdevReader> reader, QString savedName, std::function<void()> gone)
        : m_reader(std::move(reader)),
          m_savedName(std::move(savedName)),
          m_id(qint64(m_reader->deviceNumber())),
          m_goneSink(std::move(gone))
    {
        libevdev* dev = m_reader->device();
        EvdevTouchpadInfo info;
        // libevdev gives -1 for a device without slots; the assembler raises that to 1.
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
        // The name is copied into the sink, so that a warning needs nothing from the reader.
        const QString name = m_reader->name();
        m_assembler->setProblemSink(
            [name](const QString& p) { qWarning("touchpad %s: %s", qUtf8Printable(name), qUtf8Printable(p)); });
    }
    // m_assembler is declared last and so destroyed first. The reader is stopped before that,
    // since its sinks call the assembler.
    ~EvdevTouchpad() override { stop(); }

    QString savedName() const override { return m_savedName; }
    bool supportsForce() const override { return false; }
    qint64 deviceID() const override { return m_id; }
    // The system offers no force response here; the request is kept.
    void setSystemForceResponseEnabled(bool) override { }
    bool systemForceResponseEnabled() const override { return true; }
    // Only kept here. start() passes it to the assembler, so a change made while reading shows at
    // the next start.
    void setSurfaceOrientation(int orientation) override { m_orientation = orientation; }

    void start(int) override
    {
        if (m_reader->running())
            return;
        // Set before the reader starts, because the assembler has no lock and is fed by the reader
        // from then on.
        m_assembler->setOrientation(m_orientation);
        EvdevReader::Sinks sinks;
        sinks.event = [this](double t, int type, int code, int value) { m_assembler->feed(t, type, code, value); };
        sinks.beginResync = [this] { m_assembler->beginResync(); };
        // Fingers down when the device went away are lifted.
        sinks.gone = [this] {
            // Set before m_goneSink is called: the listing that may follow has to see this device
            // as gone and open the node anew instead of reusing it.
            m_gone = true;
            qWarning("touchpad %s: gone", qUtf8Printable(m_reader->name()));
            // No event comes with the loss, so the closing frame takes the current time.
            m_assembler->deviceGone(evdevNow());
            if (m_goneSink)
                m_goneSink();
        };
        m_reader->start(std::move(sinks));
    }

    void stop() override { m_reader->stop(); }
    // The node went away while read: a node of the same path is another device.
    bool gone() const { return m_gone; }

private:
    std::unique_ptr<EvdevReader> m_reader;
    QString m_savedName;
    qint64 m_id;
    int m_orientation = 0;
    // Atomic because the gone sink sets it while createDeviceList() may be reading it on another
    // thread.
    std::atomic<bool> m_gone = false;
    std::function<void()> m_goneSink;
    std::unique_ptr<EvdevFrameAssembler> m_assembler;
};

const char* surfaceWord(EvdevRole role)
{
    return role == EvdevRole::TabletTouch ? "tablet" : "touchpad";
}

} // namespace

// The assembler tells contacts apart by slot alone. Without ABS_MT_SLOT every finger would land in
// slot 0, and without positions a contact would have no place.
bool evdevHasMultitouchSlots(const EvdevReader& reader)
{
    return reader.hasEvent(EV_ABS, ABS_MT_SLOT) && reader.hasEvent(EV_ABS, ABS_MT_POSITION_X) &&
        reader.hasEvent(EV_ABS, ABS_MT_POSITION_Y);
}

// Takes over the reader in every case: when nullptr is returned, the reader is destroyed and its
// node is free again.
std::shared_ptr<MultitouchDevice> openEvdevMultitouchDevice(std::unique_ptr<EvdevReader> reader,
                                                            const QString& savedName, std::function<void()> gone)
{
    if (!reader || !evdevHasMultitouchSlots(*reader))
        return nullptr;
    return std::make_shared<EvdevTouchpad>(std::move(reader), savedName, std::move(gone));
}

// The listed-nodes watch is made before udev is checked, so it works even where udev or its
// monitor is unavailable. Each early return leaves m_notifier null, and createDeviceList() can
// still be called.
EvdevMultitouchFramework::EvdevMultitouchFramework(Surfaces surfaces)
    : m_role(surfaces == Surfaces::TabletTouch ? EvdevRole::TabletTouch : EvdevRole::Touchpad), m_udev(udev_new())
{
    // Listed nodes come and go unseen by udev.
    m_listedWatch = std::make_unique<EvdevListedNodesWatch>([this](const QStringList&) {
        if (m_watch.multitouchDeviceFound)
            m_watch.multitouchDeviceFound();
    });
    if (!m_udev)
        return;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor)
        return;
    udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "input", nullptr);
    // Filters add up: a device passes if it matches either one. Tablets get no USB filter, so
    // usbDeviceAdded and usbDeviceRemoved are called for touchpads only.
    if (m_role == EvdevRole::Touchpad)
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "usb", "usb_device");
    if (udev_monitor_enable_receiving(m_monitor) < 0) {
        qWarning("%ss: device monitor unavailable; hot-plug is not watched", surfaceWord(m_role));
        return;
    }
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read);
    // The notifier is also the context of the connection, so deleting it ends the calls into this
    // object.
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { onMonitorEvent(); });
}

// The notifier watches the monitor's descriptor and the monitor uses the udev context, so they go
// in that order.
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
    // One device per call is enough: the notifier fires again as long as the descriptor has more
    // to read.
    udev_device* dev = udev_monitor_receive_device(m_monitor);
    if (!dev)
        return;
    // Everything needed is copied out before the unref, after which dev and the strings it owns
    // may be gone.
    const QString subsystem = QString::fromUtf8(udev_device_get_subsystem(dev));
    const QString action = QString::fromUtf8(udev_device_get_action(dev));
    const EvdevRole role = evdevRoleOf(evdevUdevDeviceOf(dev));
    udev_device_unref(dev);
    if (subsystem == QLatin1String("usb")) {
        if (action == QLatin1String("add") && m_watch.usbDeviceAdded)
            m_watch.usbDeviceAdded();
        else if (action == QLatin1String("remove") && m_watch.usbDeviceRemoved)
            m_watch.usbDeviceRemoved();
    } else if (role == m_role && (action == QLatin1String("add") || action == QLatin1String("remove"))) {
        // Removal uses the same callback as arrival, so the receiver learns only that something
        // changed and has to ask for a new list.
        if (m_watch.multitouchDeviceFound)
            m_watch.multitouchDeviceFound();
    }
}

// Devices that cannot be used are skipped one by one, so a single bad node does not spoil the
// list. The devices are not started here; start() does that.
std::shared_ptr<const MultitouchDeviceList> EvdevMultitouchFramework::createDeviceList()
{
    // Held for the whole listing, as m_open, m_ignored and m_toldAboutAccess are read and changed
    // along the way. Two listings at once could otherwise open the same node twice.
    std::lock_guard lock(m_mutex);
    auto list = std::make_shared<MultitouchDeviceList>();
    bool denied = false;
    QList<EvdevUdevDevice> candidates = evdevDevicesWithRole(m_udev, m_role, &denied);
    // Mice take part only when they are of a known multitouch family.
    if (m_role == EvdevRole::Touchpad)
        candidates += evdevDevicesWithRole(m_udev, EvdevRole::Mouse, &denied);
    for (const EvdevUdevDevice& d : candidates) {
        const QString path = QString::fromLocal8Bit(d.devnode);
        // Every device in m_open was made by openEvdevMultitouchDevice.
        if (auto open = m_open.value(path).lock(); open && !static_cast<EvdevTouchpad*>(open.get())->gone()) {
            // The same object is handed out again, so a node has one reader and a device already
            // started keeps running. The weak pointer is empty for an unknown path and once the
            // last holder has let go; both lead to opening the node below.
            list->push_back(open);
            continue;
        }
        std::unique_ptr<EvdevReader> reader = EvdevReader::open(path);
        if (!reader) {
            // errno has to be read right after the failed open, before another call can change it.
            // Other errors, such as a node that has just vanished, are skipped without a word.
            denied = denied || errno == EACCES || errno == EPERM;
            continue;
        }
        libevdev* evdev = reader->device();
        // Tablets get no saved name; the family names cover trackpads and mice only.
        const QString savedName = m_role == EvdevRole::TabletTouch
            ? QString()
            : evdevSavedName(quint16(libevdev_get_id_vendor(evdev)), quint16(libevdev_get_id_product(evdev)));
        const bool mouse = evdevRoleOf(d) == EvdevRole::Mouse;
        // Has to come before the check for slots: an ordinary mouse is left out because its ids
        // are unknown, not because of what it can report.
        if (mouse && savedName.isEmpty())
            continue;
        if (!evdevHasMultitouchSlots(*reader)) {
            // Told once per device: it stays ignored on every later list.
            if (!mouse && !m_ignored.contains(path)) {
                m_ignored.insert(path);
                qWarning("%s %s (%s): no multitouch slots and positions; ignored", surfaceWord(m_role),
                         qUtf8Printable(reader->name()), qUtf8Printable(path));
            }
            continue;
        }
        // A device that went away is looked for again: at once back at the same path
        // (before any monitor said so), it is another device to open.
        std::weak_ptr<bool> alive = m_alive;
        // The device may outlive the framework, since the holders of the list own it, and its gone
        // sink is called by the reader. So the call is posted to the main thread, where alive is
        // checked before m_watch is touched.
        auto device = openEvdevMultitouchDevice(std::move(reader), savedName, [this, alive] {
            MainThread::post([this, alive] {
                if (!alive.expired() && m_watch.multitouchDeviceFound)
                    m_watch.multitouchDeviceFound();
            });
        });
        // Replaces the entry of an earlier device at the same path, whether it is gone or nobody
        // holds it any more.
        m_open.insert(path, device);
        list->push_back(device);
    }
    // Told at most once for each framework object, even if other devices could be opened and
    // however often the list is asked for.
    if (denied && !m_toldAboutAccess) {
        m_toldAboutAccess = true;
        UserNotification n;
        if (m_role == EvdevRole::TabletTouch) {
            n.title = QObject::tr("Tablet Access Needed");
            n.informativeText = QObject::tr("Pivolan cannot read your tablet's touch surface. Add your user to the "
                                            "group \"input\" (sudo usermod -aG input $USER), then log out and in "
                                            "again.");
        } else {
            n.title = QObject::tr("Touchpad Access Needed");
            n.informativeText = QObject::tr("Pivolan cannot read your touchpad. Add your user to the group "
                                            "\"input\" (sudo usermod -aG input $USER), then log out and in again.");
        }
        UserNotificationCenter::defaultCenter().deliverNotification(n);
        qWarning("%ss: no read access; join the group \"input\"", surfaceWord(m_role));
    }
    // Never null: without a usable device the list is empty.
    return list;
}

} // namespace pvl
