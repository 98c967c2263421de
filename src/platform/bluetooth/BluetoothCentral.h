#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

namespace pvl {

enum class BluetoothState
{
    Unknown,
    Resetting,
    Unsupported,
    Unauthorized,
    PoweredOff,
    PoweredOn
};

// One received advertisement of a Bluetooth LE peripheral. The identifier is opaque to
// the program (here the device address); the name is empty when none is advertised.
struct BluetoothAdvertisement
{
    QString identifier;
    QString name;
    QStringList serviceUuids;
    double rssi = 0; // dBm; 0 when unknown
};

// The Bluetooth LE central: the adapter's state and a scan for every advertisement.
// Handlers may be called on any thread (the back end's).
class BluetoothCentral
{
public:
    using StateHandler = std::function<void(BluetoothState)>;
    using DiscoveryHandler = std::function<void(const BluetoothAdvertisement&)>;

    virtual ~BluetoothCentral() = default;
    // Installs the handlers; the state handler is called once at once with the state.
    virtual void setHandlers(StateHandler onState, DiscoveryHandler onDiscovery) = 0;
    virtual BluetoothState state() const = 0;
    // Scans for all services; with allowDuplicates every advertisement is reported.
    virtual void scanForPeripherals(bool allowDuplicates) = 0;
    virtual void stopScan() = 0;
    virtual bool isScanning() const = 0;
};

// A central that tests drive: they set the state and inject sightings, delivered on the
// calling thread (only while scanning).
class SimBluetoothCentral : public BluetoothCentral
{
public:
    void setHandlers(StateHandler onState, DiscoveryHandler onDiscovery) override;
    BluetoothState state() const override;
    void scanForPeripherals(bool allowDuplicates) override;
    void stopScan() override;
    bool isScanning() const override;

    void setState(BluetoothState s);
    // False when no scan runs (nothing delivered).
    bool sight(const BluetoothAdvertisement& advertisement);

private:
    mutable std::mutex m_mutex;
    StateHandler m_onState;
    DiscoveryHandler m_onDiscovery;
    BluetoothState m_state = BluetoothState::PoweredOn;
    bool m_scanning = false;
};

} // namespace pvl
