#pragma once

#include "platform/brightness/DisplayBrightness.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

struct udev;
struct udev_monitor;
class QSocketNotifier;

namespace pvl {

// The brightness of a Linux system: each device of the kernel's backlight folder
// (/sys/class/backlight, or the folder given) whose "type" is raw, platform or firmware
// is a built-in display (numbered 1, 2, ... in the order of their names), its
// brightness "brightness" / "max_brightness"; the desktop's other screens (the display
// service's displays that are not built in) are external displays without a brightness.
// A brightness is written into the device's "brightness" file when the program may
// write it, else through logind's Session.SetBrightness on the program's session (which
// needs no root). Changes come from the kernel's "change" events of the backlight
// subsystem (a udev monitor) and are posted as kBrightnessChanged on the main thread.
class SysfsDisplayBrightness : public QObject, public DisplayBrightness
{
    Q_OBJECT
public:
    static constexpr quint32 kExternalBase = 0x10000;

    // watchChanges: listen for the kernel's change events (the real folder only);
    // systemBus: where logind is asked.
    explicit SysfsDisplayBrightness(QString folder = QStringLiteral("/sys/class/backlight"), bool watchChanges = true,
                                    const QDBusConnection& systemBus = QDBusConnection::systemBus());
    ~SysfsDisplayBrightness() override;

    // The names of the built-in devices, in display order (display n is entry n - 1).
    QStringList backlightDevices() const;

    std::optional<QList<BrightnessDisplay>> activeDisplays(ListFailure* failure = nullptr) const override;
    std::optional<QList<BrightnessDisplay>> onlineDisplays(int max, ListFailure* failure = nullptr) const override;
    bool readBrightness(quint32 display, float* value, int* error = nullptr) const override;
    bool writeBrightness(quint32 display, float value, int* error = nullptr) override;

private:
    // The device folder of a built-in display; empty for any other number.
    QString deviceFolder(quint32 display) const;
    void readMonitor();
    // logind's path of the program's own session; empty when logind does not answer.
    QString ownSessionPath() const;

    QString m_folder;
    QDBusConnection m_system;
    struct udev* m_udev = nullptr;
    struct udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace pvl
