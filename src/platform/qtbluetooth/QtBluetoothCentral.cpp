/*
 * Turns Qt Bluetooth's adapter and discovery signals into two handler calls, one for power state
 * and one for advertisements. The constructor wires the signals, but nothing is discovered until a
 * scan is requested with the adapter on. New devices and signal-strength updates both go through
 * report(), which filters and converts them.
 */
#include "platform/qtbluetooth/QtBluetoothCentral.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>

namespace pvl {

QtBluetoothCentral::QtBluetoothCentral()
    : m_local(std::make_unique<QBluetoothLocalDevice>()), m_agent(std::make_unique<QBluetoothDeviceDiscoveryAgent>())
{
    // 0: discover until stopped.
    m_agent->setLowEnergyDiscoveryTimeout(0);
    connect(m_agent.get(), &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
            [this](const QBluetoothDeviceInfo& info) { report(info); });
    connect(m_agent.get(), &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
            [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields fields) {
                // Updates that change only other fields, such as manufacturer data, are not passed
                // on.
                if (fields & QBluetoothDeviceInfo::Field::RSSI)
                    report(info);
            });
    connect(m_local.get(), &QBluetoothLocalDevice::hostModeStateChanged, this, [this] {
        if (m_onState)
            m_onState(state());
    });
}

QtBluetoothCentral::~QtBluetoothCentral()
{
    m_agent->stop();
}

void QtBluetoothCentral::setHandlers(StateHandler onState, DiscoveryHandler onDiscovery)
{
    // Both handlers are stored before the state is reported, so a scan started from inside onState
    // already has its discovery handler.
    m_onState = std::move(onState);
    m_onDiscovery = std::move(onDiscovery);
    if (m_onState)
        m_onState(state());
}

BluetoothState QtBluetoothCentral::state() const
{
    if (!m_local->isValid())
        return BluetoothState::Unsupported;
    return m_local->hostMode() == QBluetoothLocalDevice::HostPoweredOff ? BluetoothState::PoweredOff
                                                                        : BluetoothState::PoweredOn;
}

// A request made while the adapter is off or absent is not remembered; the caller has to ask again
// after PoweredOn.
void QtBluetoothCentral::scanForPeripherals(bool)
{
    // BlueZ reports every advertisement as an update of the device's signal strength.
    if (state() == BluetoothState::PoweredOn && !m_agent->isActive())
        m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void QtBluetoothCentral::stopScan()
{
    m_agent->stop();
}

bool QtBluetoothCentral::isScanning() const
{
    return m_agent->isActive();
}

void QtBluetoothCentral::report(const QBluetoothDeviceInfo& info)
{
    // The configurations are bit flags, so a dual-mode device passes too.
    if (!m_onDiscovery || !(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
        return;
    BluetoothAdvertisement a;
    // Platforms that hide the address give a device UUID instead.
    a.identifier =
        info.address().isNull() ? info.deviceUuid().toString(QUuid::WithoutBraces) : info.address().toString();
    a.name = info.name();
    // Short UUIDs come out in full: 0x180D becomes "0000180D-0000-1000-8000-00805F9B34FB".
    for (const QBluetoothUuid& u : info.serviceUuids())
        a.serviceUuids << u.toString(QUuid::WithoutBraces).toUpper();
    a.rssi = info.rssi();
    m_onDiscovery(a);
}

} // namespace pvl
