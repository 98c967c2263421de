#pragma once

#include "platform/bluetooth/BluetoothCentral.h"

#include <QObject>

#include <memory>

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothDeviceInfo;
class QBluetoothLocalDevice;

namespace pvl {

// Bluetooth LE through Qt Bluetooth (BlueZ): the local adapter's power state and a
// continuous low-energy discovery whose updates carry the received signal strength.
// Lives on the main thread; handlers are called there.
class QtBluetoothCentral : public QObject, public BluetoothCentral
{
    Q_OBJECT
public:
    QtBluetoothCentral();
    ~QtBluetoothCentral() override;

    void setHandlers(StateHandler onState, DiscoveryHandler onDiscovery) override;
    BluetoothState state() const override;
    void scanForPeripherals(bool allowDuplicates) override;
    void stopScan() override;
    bool isScanning() const override;

private:
    void report(const QBluetoothDeviceInfo& info);
    std::unique_ptr<QBluetoothLocalDevice> m_local;
    std::unique_ptr<QBluetoothDeviceDiscoveryAgent> m_agent;
    StateHandler m_onState;
    DiscoveryHandler m_onDiscovery;
};

} // namespace pvl
