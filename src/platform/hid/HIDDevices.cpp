/*
 * Keeps the program-wide HID device manager: the installed one, which is not owned here, or a
 * shared one that finds no devices.
 */
#include "platform/hid/HIDDevices.h"

namespace pvl {

namespace {

class NoHIDDevices : public HIDDeviceManager
{
public:
    QList<std::shared_ptr<HIDDeviceReader>> devicesMatching(quint32, quint32) override { return {}; }
};

HIDDeviceManager* g_manager = nullptr;

} // namespace

HIDDeviceManager& hidDeviceManager()
{
    static NoHIDDevices none;
    return g_manager ? *g_manager : none;
}

void setHIDDeviceManager(HIDDeviceManager* manager)
{
    g_manager = manager;
}

} // namespace pvl
