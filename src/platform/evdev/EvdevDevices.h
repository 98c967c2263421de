#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <thread>

class QTimer;
struct libevdev;
struct udev;
struct udev_device;

namespace pvl {

// What udev knows of one input event node: its own properties and the subsystems and
// drivers of the devices above it (the rc-core receiver, the HID device the tablet
// driver bound to, the USB device).
struct EvdevUdevDevice
{
    QByteArray devnode;
    QByteArray sysname;
    QMap<QByteArray, QByteArray> properties;
    QList<QByteArray> ancestorSubsystems;
    QList<QByteArray> ancestorDrivers;

    bool flag(const char* property) const { return properties.value(property) == "1"; }
};

// What the program reads an input device as.
enum class EvdevRole
{
    None,
    // A touchpad (ID_INPUT_TOUCHPAD) that is not a tablet's touch surface.
    Touchpad,
    // A mouse (ID_INPUT_MOUSE); read only when it is of a known multitouch family.
    Mouse,
    // The touch surface of a tablet: a touchpad or touchscreen of the kernel's wacom
    // driver or of the tablet maker's vendor id. The pen is a device of its own
    // (ID_INPUT_TABLET) and is not read.
    TabletTouch,
    // The keys of an infrared receiver: rc-core's input devices (and the HID driver of
    // the receiver built into older machines).
    Remote,
    // The buttons of a remote that pairs as a HID device (the Siri Remote): keys only,
    // of the remote maker's Bluetooth or USB vendor id.
    HidRemote,
};

EvdevRole evdevRoleOf(const EvdevUdevDevice& device);

// The event nodes named in the environment variable PIVOLAN_INPUT_NODES (paths separated
// by ':'): devices udev does not list (a system without udev, a container, nodes served
// from user space). They are read exactly as the nodes udev lists.
QStringList evdevListedNodes();
// The record of a listed node, made from the device itself since udev has none: the
// properties udev's input_id would give it (ID_INPUT_TOUCHPAD, ID_INPUT_MOUSE, ...,
// ID_VENDOR_ID), PVL_INPUT_LISTED, and the subsystems and drivers above it where sysfs
// has the node. Empty (no devnode) when the node cannot be opened; errno tells why.
EvdevUdevDevice evdevListedDeviceOf(const QString& node);

// The udev record of an input device (its properties and what is above it).
EvdevUdevDevice evdevUdevDeviceOf(udev_device* device);
// Every /dev/input/event* node udev knows of with the role asked for, then the listed
// nodes with that role (context may be null: only those). denied, when given, is set
// when a listed node could not be opened for want of permission.
QList<EvdevUdevDevice> evdevDevicesWithRole(udev* context, EvdevRole role, bool* denied = nullptr);

// Watches the listed nodes coming and going, where no udev monitor reports them: their
// presence is looked at once a second, and changed() is called on the main thread when
// it changed. Does nothing when no node is listed.
class EvdevListedNodesWatch
{
public:
    explicit EvdevListedNodesWatch(std::function<void(const QStringList& added)> changed);
    ~EvdevListedNodesWatch();

private:
    void look();

    std::function<void(const QStringList&)> m_changed;
    QStringList m_nodes;
    QStringList m_present;
    std::unique_ptr<QTimer> m_timer;
};

// An opened event node with its libevdev handle; reads on a thread of its own while
// started. The sinks are called on that thread: every event, the start and end of a
// resync after the kernel dropped events (SYN_DROPPED; the events in between restore
// the state), and once when the device went away.
class EvdevReader
{
public:
    struct Sinks
    {
        std::function<void(double time, int type, int code, int value)> event;
        std::function<void()> beginResync;
        std::function<void()> endResync;
        std::function<void()> gone;
    };

    // Null when the node cannot be opened; errno tells why.
    static std::unique_ptr<EvdevReader> open(const QString& node);
    ~EvdevReader();

    libevdev* device() const { return m_dev; }
    QString node() const { return m_node; }
    QString name() const;
    // The device number of the node; for a node that is no device file, its inode.
    dev_t deviceNumber() const;
    bool hasEvent(unsigned type, unsigned code) const;
    // The kernel hands the events to this reader only; false when another has them.
    bool grab();

    void start(Sinks sinks);
    // Returns once no sink runs any more.
    void stop();
    bool running() const { return m_thread.joinable(); }

private:
    EvdevReader(int fd, libevdev* dev, QString node);
    void run();
    bool drain();

    int m_fd;
    libevdev* m_dev;
    QString m_node;
    int m_wake = -1;
    Sinks m_sinks;
    std::thread m_thread;
};

// The time the kernel stamps events with (the real-time clock), in seconds.
double evdevNow();

} // namespace pvl
