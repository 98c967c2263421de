#pragma once

#include "input/devices/PVLBluetoothDevice.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// What the configuration sheet lists of one device.
struct PVLBluetoothDeviceSnapshot
{
    QString uuid;
    QString name;
    double currentDistanceValue = 0;
    double lastSeenSecondsAgo = 0;
};

class PVLBluetothRSSIEstimator;

class PVLBluetothRSSIEstimatorDelegate
{
public:
    virtual ~PVLBluetothRSSIEstimatorDelegate() = default;
    // Called on the scanner's queue, at most every 0.5 s.
    virtual void bluetoothEstimatorDidUpdateDevices(PVLBluetothRSSIEstimator* estimator,
                                                    const QList<PVLBluetoothDeviceSnapshot>& devices) = 0;
};

// Turns signal strengths into distances and keeps the devices seen, in order of first
// sighting. Runs on the scanner's queue.
class PVLBluetothRSSIEstimator
{
public:
    // Devices without a trait that were not seen for this long are dropped.
    static constexpr double kForgetAfter = 600;
    static constexpr double kDelegateInterval = 0.5;

    // newDevice: made a device (the scanner looks its trait up).
    PVLBluetothRSSIEstimator(PVLBluetoothDevice::Environment environment,
                             std::function<void(PVLBluetoothDevice&)> newDevice);

    // RSSI 0 gives -1; otherwise r = RSSI / -59: r^10 below 1, else
    // 0.89976 r^7.7095 + 0.111 metres.
    static double distanceInMetersForRSSI(double rssi);
    void updateDeviceWithNameAndUUID(const QString& name, const QString& uuid, double rssi);

    PVLBluetoothDevice* device(const QString& uuid) const;
    const std::vector<std::unique_ptr<PVLBluetoothDevice>>& monitoredbluetoothDevices() const { return m_devices; }
    QList<PVLBluetoothDeviceSnapshot> snapshot() const;
    // Drops devices without a trait unseen for kForgetAfter seconds.
    void forgetStaleDevices();

    void setDelegate(PVLBluetothRSSIEstimatorDelegate* delegate) { m_delegate = delegate; }

private:
    PVLBluetoothDevice::Environment m_env;
    std::function<void(PVLBluetoothDevice&)> m_newDevice;
    std::vector<std::unique_ptr<PVLBluetoothDevice>> m_devices;
    PVLBluetothRSSIEstimatorDelegate* m_delegate = nullptr;
    double m_lastDelegateNotification = 0;
};
