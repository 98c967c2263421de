#pragma once

#include "platform/multitouch/Multitouch.h"

#include <QMap>
#include <QString>

#include <memory>
#include <mutex>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace pvl {

// The saved name a touchpad gets from its USB or Bluetooth ids: the device families
// the trackpad input knows by their last characters; empty for every other touchpad.
QString evdevSavedName(quint16 vendor, quint16 product);

// The real device layer: every /dev/input/event* touchpad that speaks multitouch
// protocol B, opened read-only. Each started device reads its events on a thread of its
// own and delivers a frame per SYN_REPORT. A libudev monitor reports touchpads coming
// and going and USB devices connecting and disconnecting. Without read access to the
// touchpads the user is told once to join the group "input".
class EvdevMultitouchFramework : public MultitouchFramework
{
public:
    EvdevMultitouchFramework();
    ~EvdevMultitouchFramework() override;

    std::shared_ptr<const MultitouchDeviceList> createDeviceList() override;
    void setWatch(MultitouchWatch watch) override;

private:
    void onMonitorEvent();

    // Lists are made on the main thread and on the trackpad input's stop queue.
    std::mutex m_mutex;
    struct udev* m_udev = nullptr;
    struct udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    MultitouchWatch m_watch;
    // Devices stay open while present, so that repeated lists hand out the same ones.
    QMap<QString, std::weak_ptr<MultitouchDevice>> m_open;
    bool m_toldAboutAccess = false;
};

} // namespace pvl
