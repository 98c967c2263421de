#pragma once

#include "input/devices/PVLBluetothRSSIEstimator.h"
#include "input/devices/PVLSerialQueue.h"
#include "platform/bluetooth/BluetoothCentral.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"

#include <functional>
#include <memory>
#include <optional>

namespace pvl {
class ObjectContext;
}

// The one Bluetooth LE scanner: scans while the adapter is powered on, turns every
// advertisement into a distance and runs the proximity rules of the device. Sightings,
// the estimator and every device's state live on the scanner's serial queue
// ("com.diduzuro.Pivolan.blequeue"); the trait lookups (the store) run on the main
// thread and hand their result to the queue; triggers are fired on the main thread.
class PVLBluetoothScanner
{
public:
    static constexpr double kCheckInterval = 1.5;
    // At most this many phone beacons are kept in "PVRBeaconUUIDs".
    static constexpr int kMaxBeacons = 32;

    struct Neighbours
    {
        pvl::BluetoothCentral* central = nullptr; // not owned
        // Main thread: fires the trigger type with the identifier as extra string.
        std::function<void(qint64 type, const QString& uuid)> fire;
        std::function<double()> launchTime;
        // Main thread: the store traits are read from (null: none found).
        std::function<pvl::ObjectContext*()> store;
        // Main thread: a trait names a device (the context tracker's btleActionsConfigured).
        std::function<void()> btleActionsConfigured;
        PVLSerialQueue::Mode queueMode = PVLSerialQueue::Mode::Threaded;
    };

    explicit PVLBluetoothScanner(Neighbours neighbours);
    ~PVLBluetoothScanner();

    // The program's scanner, made by the start-up's bluetoothScanner slot; null before.
    static PVLBluetoothScanner* sharedBluetoothScanner();
    static void setShared(PVLBluetoothScanner* scanner);

    void startScanning();
    void stopScanning();
    bool scanning() const { return m_scanning.load(); }

    // Sighting (the central's discovery callback): phone beacons, then the estimator.
    void didDiscoverPeripheral(const pvl::BluetoothAdvertisement& advertisement);
    // Looks the trait of the devices up again (the notification "PVLChangedBTLE").
    void updateTriggerRSSIsAfterNotification(const QString& uuid);

    // Queue access for the configuration sheet and tests.
    PVLSerialQueue& managerQueue() { return *m_queue; }
    PVLBluetothRSSIEstimator& rssi() { return *m_rssi; } // only on the queue
    QList<PVLBluetoothDeviceSnapshot> devices();

    // The trait of a device identifier in the store, or none (main thread).
    static std::optional<PVLBluetoothDevice::TraitValues> traitValuesFor(pvl::ObjectContext* store,
                                                                         const QString& uuid);

private:
    void centralManagerDidUpdateState(pvl::BluetoothState state);
    void lookUpTraits(const QStringList& uuids);
    void periodicCheck();

    Neighbours m_n;
    std::unique_ptr<PVLSerialQueue> m_queue;
    std::unique_ptr<PVLBluetothRSSIEstimator> m_rssi;
    std::atomic<bool> m_scanning{false};
    pvl::Timer m_checkTimer;
    pvl::ObserverId m_changedObserver = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
