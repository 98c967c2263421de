#pragma once

#include "platform/evdev/EvdevDevices.h"
#include "platform/multitouch/Multitouch.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace pvl {

// The saved name a touchpad gets from its USB or Bluetooth ids: the device families
// the trackpad input knows by their last characters; empty for every other touchpad.
QString evdevSavedName(quint16 vendor, quint16 product);

// Whether the device declares the multitouch protocol B axes (slots, X and Y positions).
bool evdevHasMultitouchSlots(const EvdevReader& reader);
// A multitouch device over an opened event node: started, it reads on a thread of its
// own and delivers a frame per SYN_REPORT (see EvdevFrameAssembler); when the node goes
// away mid-gesture the fingers are lifted and gone is called (on the reader's thread).
// Null without the protocol B axes.
std::shared_ptr<MultitouchDevice> openEvdevMultitouchDevice(std::unique_ptr<EvdevReader> reader,
                                                            const QString& savedName, std::function<void()> gone = {});

// The real device layer: every /dev/input/event* node of the chosen kind that speaks
// multitouch protocol B, and every listed node of that kind (evdevListedNodes), opened
// read-only. Touchpads: the touchpads (and the mice of a
// known multitouch family), without the touch surfaces of tablets; tablets: only
// those surfaces (see evdevRoleOf). A libudev monitor reports devices coming and going
// and, for touchpads, USB devices connecting and disconnecting. A device without the
// multitouch axes is ignored with one log line. Without read access the user is told
// once to join the group "input".
class EvdevMultitouchFramework : public MultitouchFramework
{
public:
    enum class Surfaces
    {
        Touchpads,
        TabletTouch
    };
    explicit EvdevMultitouchFramework(Surfaces surfaces = Surfaces::Touchpads);
    ~EvdevMultitouchFramework() override;

    std::shared_ptr<const MultitouchDeviceList> createDeviceList() override;
    void setWatch(MultitouchWatch watch) override;

private:
    void onMonitorEvent();

    // Lists are made on the main thread and on the trackpad input's stop queue.
    std::mutex m_mutex;
    EvdevRole m_role;
    struct udev* m_udev = nullptr;
    struct udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    std::unique_ptr<EvdevListedNodesWatch> m_listedWatch;
    MultitouchWatch m_watch;
    // Devices stay open while present, so that repeated lists hand out the same ones.
    QMap<QString, std::weak_ptr<MultitouchDevice>> m_open;
    QSet<QString> m_ignored;
    bool m_toldAboutAccess = false;
    // Calls posted from the readers' threads find out whether the layer still exists.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace pvl
