/*
 * Keeps a simulated adapter's state, scan flag and handlers behind one mutex. setState() and
 * sight() copy the handler under the lock and call it after the release, so a handler may call
 * back into the object.
 */
#include "platform/bluetooth/BluetoothCentral.h"

namespace pvl {

void SimBluetoothCentral::setHandlers(StateHandler onState, DiscoveryHandler onDiscovery)
{
    BluetoothState s;
    {
        std::lock_guard lock(m_mutex);
        m_onState = std::move(onState);
        m_onDiscovery = std::move(onDiscovery);
        s = m_state;
    }
    if (m_onState)
        m_onState(s);
}

BluetoothState SimBluetoothCentral::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void SimBluetoothCentral::scanForPeripherals(bool)
{
    std::lock_guard lock(m_mutex);
    // A request while the adapter is not PoweredOn is dropped, not queued: a later
    // setState(PoweredOn) does not start the scan.
    m_scanning = m_state == BluetoothState::PoweredOn;
}

void SimBluetoothCentral::stopScan()
{
    std::lock_guard lock(m_mutex);
    m_scanning = false;
}

bool SimBluetoothCentral::isScanning() const
{
    std::lock_guard lock(m_mutex);
    return m_scanning;
}

void SimBluetoothCentral::setState(BluetoothState s)
{
    StateHandler handler;
    {
        std::lock_guard lock(m_mutex);
        m_state = s;
        if (s != BluetoothState::PoweredOn)
            m_scanning = false;
        handler = m_onState;
    }
    if (handler)
        handler(s);
}

bool SimBluetoothCentral::sight(const BluetoothAdvertisement& advertisement)
{
    DiscoveryHandler handler;
    {
        std::lock_guard lock(m_mutex);
        if (!m_scanning)
            return false;
        handler = m_onDiscovery;
    }
    if (handler)
        handler(advertisement);
    // True means that a scan was running, even when no discovery handler is installed.
    return true;
}

} // namespace pvl
