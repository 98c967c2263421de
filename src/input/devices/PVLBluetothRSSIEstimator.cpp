/*
 * Keeps one device per identifier and feeds it distances computed from signal strength. A sighting
 * finds or creates its device, which smooths the distance and applies its own trigger rules; the
 * delegate may then receive a copy of the whole list.
 */
#include "input/devices/PVLBluetothRSSIEstimator.h"

#include "platform/core/Clock.h"

#include <algorithm>
#include <cmath>

PVLBluetothRSSIEstimator::PVLBluetothRSSIEstimator(PVLBluetoothDevice::Environment environment,
                                                   std::function<void(PVLBluetoothDevice&)> newDevice)
    : m_env(std::move(environment)), m_newDevice(std::move(newDevice))
{ }

double PVLBluetothRSSIEstimator::distanceInMetersForRSSI(double rssi)
{
    // The -1 is below the 0.01 m floor of updateWithRSSI, so such a reading changes neither
    // distance nor last-seen time.
    if (rssi == 0)
        return -1;
    // At -59 r is 1 and the result about 1.01 m; -80 gives r = 1.36 and about 9.5 m.
    const double r = rssi / -59.0;
    if (r < 1)
        return std::pow(r, 10);
    return 0.89976 * std::pow(r, 7.7095) + 0.111;
}

PVLBluetoothDevice* PVLBluetothRSSIEstimator::device(const QString& uuid) const
{
    for (const auto& d : m_devices)
        if (d->uuid() == uuid)
            return d.get();
    return nullptr;
}

void PVLBluetothRSSIEstimator::updateDeviceWithNameAndUUID(const QString& name, const QString& uuid, double rssi)
{
    if (uuid.isEmpty())
        return;
    PVLBluetoothDevice* d = device(uuid);
    if (!d) {
        m_devices.push_back(std::make_unique<PVLBluetoothDevice>(uuid, name, m_env));
        d = m_devices.back().get();
        if (m_newDevice)
            m_newDevice(*d);
    }
    if (!name.isEmpty())
        d->setName(name);
    d->updateWithRSSI(distanceInMetersForRSSI(rssi));
    const double now = pvl::clock().now();
    // The interval is shared by all devices, so an update inside it is not announced by itself;
    // the next snapshot includes it.
    if (m_delegate && now - m_lastDelegateNotification > kDelegateInterval) {
        m_lastDelegateNotification = now;
        m_delegate->bluetoothEstimatorDidUpdateDevices(this, snapshot());
    }
}

QList<PVLBluetoothDeviceSnapshot> PVLBluetothRSSIEstimator::snapshot() const
{
    QList<PVLBluetoothDeviceSnapshot> out;
    for (const auto& d : m_devices)
        out << PVLBluetoothDeviceSnapshot{d->uuid(), d->name(), d->currentDistanceValue(), d->lastSeenSecondsAgo()};
    return out;
}

void PVLBluetothRSSIEstimator::forgetStaleDevices()
{
    const double now = pvl::clock().now();
    // This destroys the devices, so a pointer from device() must not be kept across this call.
    std::erase_if(m_devices, [&](const std::unique_ptr<PVLBluetoothDevice>& d) {
        return !d->hasTrait() && now - d->lastSeenTime() > kForgetAfter;
    });
}
