#pragma once

#include "platform/evdev/EvdevDevices.h"
#include "platform/evdev/EvdevRemoteKeys.h"
#include "platform/infrared/InfraredRemote.h"

#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

class QSocketNotifier;
struct udev_monitor;

namespace pvl {

// The infrared remote read through the kernel: every input device of an infrared
// receiver (rc-core, see evdevRoleOf) is read on a thread of its own and its keys are
// turned into button events (EvdevRemoteKeys), handed to the button handler on the main
// thread. Shared mode reads beside the other programs; exclusive mode grabs the devices,
// so that the desktop does not act on the keys as well (a volume key would change the
// volume). Starting fails only where no receiver can be read now or seen when plugged in
// later (no udev monitor, no listed node); receivers plugged in while started are read
// at once. No additional driver is ever needed. Main thread.
class EvdevInfraredRemote : public InfraredRemoteReader
{
public:
    using NodeLister = std::function<QStringList()>;
    // A remote's device read or gone: its ids.
    using DeviceHandler = std::function<void(quint16 vendor, quint16 product, bool present)>;
    // Reads the nodes the lister names; without one, the receivers udev knows of and
    // the listed nodes of receivers (evdevListedNodes). With Buttons::HidRemote it reads
    // the remotes that pair as HID devices (EvdevRole::HidRemote) instead and reports
    // their buttons' usages (EvdevRemoteKeys).
    explicit EvdevInfraredRemote(NodeLister lister = {},
                                 EvdevRemoteKeys::Buttons buttons = EvdevRemoteKeys::Buttons::InfraredRemote);
    ~EvdevInfraredRemote() override;

    void setButtonHandler(ButtonHandler handler) override { m_handler = std::move(handler); }
    void setDeviceHandler(DeviceHandler handler) { m_deviceHandler = std::move(handler); }
    int openMode() const override { return m_mode; }
    bool driverNeededForMode(int) const override { return false; }
    bool startInMode(int mode) override;
    bool isStarted() const override { return m_mode != NotStarted; }
    void stop() override;

    // The receivers being read.
    int deviceCount() const { return int(m_devices.size()); }

private:
    struct Device;
    QStringList listNodes(bool* denied) const;
    bool openDevice(const QString& node, int mode);
    void deviceGone(Device* device);
    void onMonitorEvent();
    // A receiver that came while started, unless it is read already.
    void openAdded(const QString& node);
    // Whether receivers plugged in later are seen (udev's monitor, listed nodes).
    bool watchesPluggedIn() const;

    NodeLister m_lister;
    EvdevRemoteKeys::Buttons m_buttons;
    EvdevRole m_role;
    ButtonHandler m_handler;
    DeviceHandler m_deviceHandler;
    int m_mode = NotStarted;
    std::vector<std::unique_ptr<Device>> m_devices;
    // Told once per node, and once about access.
    QSet<QString> m_ignored;
    bool m_toldAboutAccess = false;
    // Events posted to the main thread find out whether the reader still exists.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    struct udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    std::unique_ptr<EvdevListedNodesWatch> m_listedWatch;
};

} // namespace pvl
