/*
 * Carries Bluetooth LE sightings from the central to the distance estimator and sends triggers
 * back out. An advertisement is copied onto the serial queue, may fill in a phone beacon's
 * identifier there, and then updates its device. A new device or a change notification sends
 * identifiers to the main thread, where traits are read from the store; the values go back to the
 * queue and into the devices. A timer drives the rules that depend on time passing rather than on
 * a sighting. Device state belongs to the queue, the store to the main thread.
 */
#include "input/devices/PVLBluetoothScanner.h"

#include "app/PVLLog.h"
#include "model/Trait.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"

namespace {

PVLBluetoothScanner* g_shared = nullptr;
const QString kBeaconKey = QStringLiteral("PVRBeaconUUIDs");
const QString kChangedNotification = QStringLiteral("PVLChangedBTLE");

// Runs fn on the main thread later, unless the scanner is gone by then.
void onMain(const std::shared_ptr<bool>& alive, std::function<void()> fn)
{
    // The token is tested when the block runs, not when it is posted. It expires with the scanner,
    // so a block still waiting by then does nothing.
    pvl::MainThread::post([weak = std::weak_ptr<bool>(alive), fn = std::move(fn)] {
        if (weak.lock())
            fn();
    });
}

} // namespace

PVLBluetoothScanner::PVLBluetoothScanner(Neighbours neighbours)
    : m_n(std::move(neighbours)),
      m_queue(std::make_unique<PVLSerialQueue>(QStringLiteral("com.diduzuro.Pivolan.blequeue"), m_n.queueMode))
{
    PVLBluetoothDevice::Environment env;
    env.launchTime = m_n.launchTime;
    env.fire = [this](qint64 type, const QString& uuid) {
        onMain(m_alive, [this, type, uuid] {
            if (m_n.fire)
                m_n.fire(type, uuid);
        });
    };
    // The estimator calls this on the queue while it adds the device. The identifier is copied
    // because the device may be forgotten before the main thread gets to the lookup.
    m_rssi = std::make_unique<PVLBluetothRSSIEstimator>(
        env, [this](PVLBluetoothDevice& d) { onMain(m_alive, [this, uuid = d.uuid()] { lookUpTraits({uuid}); }); });
    m_changedObserver = pvl::DistributedNotificationCenter::shared().addObserver(
        kChangedNotification, [this](const QString&, const QString& object, const QVariantMap&) {
            updateTriggerRSSIsAfterNotification(object);
        });
    m_checkTimer = pvl::clock().callEvery(kCheckInterval, 0.1, [this] { periodicCheck(); });
    if (m_n.central)
        m_n.central->setHandlers(
            [this](pvl::BluetoothState s) { centralManagerDidUpdateState(s); },
            [this](const pvl::BluetoothAdvertisement& a) { m_queue->async([this, a] { didDiscoverPeripheral(a); }); });
}

PVLBluetoothScanner::~PVLBluetoothScanner()
{
    // Timer, observer and central handlers all capture this and queue work, so they are cut off
    // before the queue is destroyed.
    m_checkTimer.cancel();
    pvl::DistributedNotificationCenter::shared().removeObserver(m_changedObserver);
    if (m_n.central) {
        m_n.central->setHandlers({}, {});
        m_n.central->stopScan();
    }
    m_queue.reset(); // what was queued runs against the estimator, which goes after it
    if (g_shared == this)
        g_shared = nullptr;
}

PVLBluetoothScanner* PVLBluetoothScanner::sharedBluetoothScanner()
{
    return g_shared;
}
void PVLBluetoothScanner::setShared(PVLBluetoothScanner* scanner)
{
    g_shared = scanner;
}

void PVLBluetoothScanner::centralManagerDidUpdateState(pvl::BluetoothState state)
{
    if (state == pvl::BluetoothState::PoweredOn)
        startScanning();
    else if (m_scanning)
        stopScanning();
}

void PVLBluetoothScanner::startScanning()
{
    // A call before the adapter is on does nothing; the later change to PoweredOn starts the scan.
    if (!m_n.central || m_n.central->state() != pvl::BluetoothState::PoweredOn)
        return;
    m_n.central->scanForPeripherals(true);
    m_scanning = true;
    PVLLog("bt", "scanning for Bluetooth LE devices");
}

void PVLBluetoothScanner::stopScanning()
{
    if (m_n.central)
        m_n.central->stopScan();
    m_scanning = false;
}

void PVLBluetoothScanner::didDiscoverPeripheral(const pvl::BluetoothAdvertisement& a)
{
    auto& defaults = pvl::UserDefaults::standard();
    // The map is sorted by key, so the trim below drops the highest keys: of 35 entries, the last
    // three go. The trimmed copy is written back only when an identifier is filled in.
    QVariantMap beacons = defaults.dictionaryForKey(kBeaconKey);
    // A phone registered its beacon's service with an empty identifier: the first
    // sighting of it fills the identifier in. The table stays small whatever is in it.
    while (beacons.size() > kMaxBeacons)
        beacons.erase(std::prev(beacons.end()));
    if (a.name.startsWith(QLatin1String("pvlrem")) && !a.serviceUuids.isEmpty()) {
        const QString service = a.serviceUuids.first();
        const auto it = beacons.constFind(service);
        if (it != beacons.constEnd() && it->toString().isEmpty()) {
            beacons.insert(service, a.identifier);
            defaults.setObject(kBeaconKey, beacons);
        }
    }
    bool beacon = false;
    for (const QVariant& v : std::as_const(beacons))
        beacon = beacon || v.toString() == a.identifier;
    // A nameless beacon passes on its empty name, which makes the estimator keep the name it
    // already has; other nameless devices are listed as N/A.
    const QString name = beacon || !a.name.isEmpty() ? a.name : QStringLiteral("N/A");
    m_rssi->updateDeviceWithNameAndUUID(name, a.identifier, a.rssi);
}

std::optional<PVLBluetoothDevice::TraitValues> PVLBluetoothScanner::traitValuesFor(pvl::ObjectContext* store,
                                                                                   const QString& uuid)
{
    if (!store)
        return std::nullopt;
    // The identifier is bound as a value, never written into the predicate.
    pvl::FetchRequest request(Trait::entityName(), pvl::Predicate::fromFormat(QStringLiteral("message == %@"), {uuid}));
    request.fetchLimit = 1;
    const QList<Trait*> found = store->fetch<Trait>(request);
    if (found.isEmpty())
        return std::nullopt;
    const Trait* t = found.first();
    // Come and leave are compared with distances in metres, and the trait field holds the gone
    // wait in seconds. A value that is not a number becomes 0, which switches its rule off: come
    // and leave need more than 0.1, gone more than 0.
    return PVLBluetoothDevice::TraitValues{t->comeRSSI().toDouble(), t->leaveRSSI().toDouble(), t->trait().toDouble()};
}

void PVLBluetoothScanner::lookUpTraits(const QStringList& uuids)
{
    // Without a store every identifier yields no values, and that clears the trait a device had.
    pvl::ObjectContext* store = m_n.store ? m_n.store() : nullptr;
    QList<std::pair<QString, std::optional<PVLBluetoothDevice::TraitValues>>> results;
    bool any = false;
    for (const QString& uuid : uuids) {
        results.append({uuid, traitValuesFor(store, uuid)});
        any = any || results.last().second.has_value();
    }
    if (any && m_n.btleActionsConfigured)
        m_n.btleActionsConfigured();
    // Only plain values cross to the queue. Each device is searched for again there, since it may
    // have been dropped during the lookup.
    m_queue->async([this, results] {
        for (const auto& [uuid, values] : results)
            if (PVLBluetoothDevice* d = m_rssi->device(uuid))
                d->updateTriggerRSSIs(values);
    });
}

void PVLBluetoothScanner::updateTriggerRSSIsAfterNotification(const QString& uuid)
{
    // A device without a trait reacts only to its own identifier; one with a trait to
    // every notification (its trait may have been moved to another device).
    m_queue->async([this, uuid] {
        // If a trait moves from device A to device B and B is named, both are looked up: A because
        // it still has a trait, B by its identifier. A then loses the trait and B gains it.
        QStringList affected;
        for (const auto& d : m_rssi->monitoredbluetoothDevices()) {
            if (d->hasTrait()) {
                PVLLog("bt", "updating device %1", d->name());
                affected << d->uuid();
            } else if (d->uuid() == uuid) {
                affected << d->uuid();
            }
        }
        if (!affected.isEmpty())
            onMain(m_alive, [this, affected] { lookUpTraits(affected); });
    });
}

void PVLBluetoothScanner::periodicCheck()
{
    // Going out of range produces no sighting, so only this check can notice it. Forgetting
    // afterwards loses no trigger, because devices with a trait are kept.
    m_queue->async([this] {
        for (const auto& d : m_rssi->monitoredbluetoothDevices())
            d->checkTriggers();
        m_rssi->forgetStaleDevices();
    });
}

QList<PVLBluetoothDeviceSnapshot> PVLBluetoothScanner::devices()
{
    QList<PVLBluetoothDeviceSnapshot> out;
    // The block fills a local by reference, so this relies on sync returning only after the block
    // has run.
    m_queue->sync([&] { out = m_rssi->snapshot(); });
    return out;
}
