#pragma once

#include "PvlWaitUntil.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

// A virtual input device made through /dev/uinput, for tests that read real event
// nodes: the kernel gives it an event node like any other input device, and what the
// test writes comes out of that node. Where /dev/uinput cannot be opened, such tests
// skip with the reason (see PVL_SKIP_WITHOUT_UINPUT).
class PvlUinputDevice
{
public:
    struct Axis
    {
        int code, minimum, maximum, resolution;
    };
    struct Spec
    {
        const char* name = "pvl test device";
        unsigned short vendor = 0x1d6b, product = 0x0104;
        std::vector<int> keys;
        std::vector<Axis> axes;
        std::vector<int> properties;
        bool repeat = false;
    };

    // Why no virtual device can be made here; empty when one can.
    static QString unavailableReason()
    {
        const int fd = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return QStringLiteral("/dev/uinput cannot be opened (%1): no virtual input devices here")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return {};
    }

    explicit PvlUinputDevice(const Spec& spec)
    {
        m_fd = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return;
        if (!spec.keys.empty()) {
            ioctl(m_fd, UI_SET_EVBIT, EV_KEY);
            for (int key : spec.keys)
                ioctl(m_fd, UI_SET_KEYBIT, key);
        }
        if (spec.repeat)
            ioctl(m_fd, UI_SET_EVBIT, EV_REP);
        if (!spec.axes.empty())
            ioctl(m_fd, UI_SET_EVBIT, EV_ABS);
        for (const Axis& a : spec.axes) {
            ioctl(m_fd, UI_SET_ABSBIT, a.code);
            uinput_abs_setup abs = {};
            abs.code = __u16(a.code);
            abs.absinfo.minimum = a.minimum;
            abs.absinfo.maximum = a.maximum;
            abs.absinfo.resolution = a.resolution;
            ioctl(m_fd, UI_ABS_SETUP, &abs);
        }
        for (int p : spec.properties)
            ioctl(m_fd, UI_SET_PROPBIT, p);
        uinput_setup setup = {};
        setup.id.bustype = BUS_USB;
        setup.id.vendor = spec.vendor;
        setup.id.product = spec.product;
        std::strncpy(setup.name, spec.name, UINPUT_MAX_NAME_SIZE - 1);
        if (ioctl(m_fd, UI_DEV_SETUP, &setup) < 0 || ioctl(m_fd, UI_DEV_CREATE) < 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_created = true;
        char sysname[64] = {};
        if (ioctl(m_fd, UI_GET_SYSNAME(sizeof sysname), sysname) < 0)
            return;
        // The event node's name is that of the event folder under the input device.
        const QDir dir(QStringLiteral("/sys/devices/virtual/input/") + QString::fromLatin1(sysname));
        pvlWaitUntil([&] { return !dir.entryList({QStringLiteral("event*")}, QDir::Dirs).isEmpty(); }, 10000);
        const QStringList events = dir.entryList({QStringLiteral("event*")}, QDir::Dirs);
        if (events.isEmpty())
            return;
        const QString node = QStringLiteral("/dev/input/") + events.first();
        // The node is made by devtmpfs and may be a moment late.
        if (pvlWaitUntil([&] { return QFile::exists(node); }, 10000))
            m_node = node;
    }
    ~PvlUinputDevice() { destroy(); }
    PvlUinputDevice(const PvlUinputDevice&) = delete;
    PvlUinputDevice& operator=(const PvlUinputDevice&) = delete;

    // Made, with its event node found.
    bool valid() const { return m_created && !m_node.isEmpty(); }
    QString node() const { return m_node; }

    void send(int type, int code, int value)
    {
        input_event ev = {};
        ev.type = __u16(type);
        ev.code = __u16(code);
        ev.value = value;
        [[maybe_unused]] auto n = ::write(m_fd, &ev, sizeof ev);
    }
    void sync() { send(EV_SYN, SYN_REPORT, 0); }
    // Unplugs the device.
    void destroy()
    {
        if (m_fd < 0)
            return;
        if (m_created)
            ioctl(m_fd, UI_DEV_DESTROY);
        ::close(m_fd);
        m_fd = -1;
        m_created = false;
    }

    // A touchpad with the multitouch protocol B axes (five slots, 100 x 60 mm).
    static Spec touchpad(const char* name = "pvl test touchpad")
    {
        Spec s;
        s.name = name;
        s.keys = {BTN_LEFT, BTN_TOUCH, BTN_TOOL_FINGER, BTN_TOOL_DOUBLETAP, BTN_TOOL_TRIPLETAP};
        s.axes = {{ABS_X, 0, 1000, 10},
                  {ABS_Y, 0, 600, 10},
                  {ABS_MT_SLOT, 0, 4, 0},
                  {ABS_MT_TRACKING_ID, 0, 65535, 0},
                  {ABS_MT_POSITION_X, 0, 1000, 10},
                  {ABS_MT_POSITION_Y, 0, 600, 10}};
        s.properties = {INPUT_PROP_POINTER, INPUT_PROP_BUTTONPAD};
        return s;
    }
    // An infrared receiver's keys (a remote's keymap), with the kernel's autorepeat off
    // so that the test sends the repeats itself.
    static Spec remote()
    {
        Spec s;
        s.name = "pvl test remote";
        s.keys = {KEY_VOLUMEUP, KEY_VOLUMEDOWN, KEY_PREVIOUSSONG, KEY_NEXTSONG, KEY_ENTER, KEY_MENU, KEY_PLAYPAUSE};
        return s;
    }

    // One finger in a slot: down (tracking id) or moved, at x, y in device units.
    void finger(int slot, int trackingId, int x, int y)
    {
        send(EV_ABS, ABS_MT_SLOT, slot);
        if (trackingId >= 0)
            send(EV_ABS, ABS_MT_TRACKING_ID, trackingId);
        send(EV_ABS, ABS_MT_POSITION_X, x);
        send(EV_ABS, ABS_MT_POSITION_Y, y);
    }
    void lift(int slot)
    {
        send(EV_ABS, ABS_MT_SLOT, slot);
        send(EV_ABS, ABS_MT_TRACKING_ID, -1);
    }

private:
    int m_fd = -1;
    bool m_created = false;
    QString m_node;
};

// Skips the test, with the reason, where no virtual input device can be made.
#define PVL_SKIP_WITHOUT_UINPUT()                                                                                      \
    do {                                                                                                               \
        const QString why = PvlUinputDevice::unavailableReason();                                                      \
        if (!why.isEmpty())                                                                                            \
            GTEST_SKIP() << why.toStdString();                                                                         \
    } while (0)
