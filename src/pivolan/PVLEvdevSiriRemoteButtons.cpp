/*
 * Passes what the evdev reader reports on to the HID manager's registered callbacks, which it
 * receives before or after construction; reading begins only with open.
 */
#include "pivolan/PVLEvdevSiriRemoteButtons.h"

namespace {

constexpr quint32 kConsumerPage = 12;

} // namespace

PVLEvdevSiriRemoteButtons::PVLEvdevSiriRemoteButtons() : m_reader({}, pvl::EvdevRemoteKeys::Buttons::HidRemote)
{
    m_reader.setButtonHandler([this](int usage, bool pressed) {
        // The callback is looked up at each event; while none is registered, the button is
        // dropped.
        if (m_callbacks.input)
            m_callbacks.input({kConsumerPage, quint32(usage), pressed ? 1 : 0});
    });
    m_reader.setDeviceHandler([this](quint16 vendor, quint16 product, bool present) {
        const PVLSiriRemoteHIDDevice device{
            {{QStringLiteral("VendorID"), int(vendor)}, {QStringLiteral("ProductID"), int(product)}}};
        // Arrival and removal describe the device by the same two ids.
        const auto& report = present ? m_callbacks.added : m_callbacks.removed;
        if (report)
            report(device);
    });
}

void PVLEvdevSiriRemoteButtons::open(bool seize)
{
    m_reader.startInMode(seize ? pvl::InfraredRemoteReader::Exclusive : pvl::InfraredRemoteReader::Shared);
}
