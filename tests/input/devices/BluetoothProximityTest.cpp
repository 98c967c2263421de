// Bluetooth proximity: distances from signal strengths, smoothing, and the come, leave,
// gone and back-in-range rules of a device with a trait, on the virtual clock with the
// scanner's queue inline; then sightings from several threads on the real queue.

#include "../../common/PvlTest.h"
#include "../../common/PvlWaitUntil.h"

#include "input/devices/PVLBluetoothScanner.h"
#include "model/PivolanDataModel.h"
#include "model/Trait.h"
#include "platform/bluetooth/BluetoothCentral.h"
#include "platform/store/ObjectContext.h"

#include <QCoreApplication>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using Device = PVLBluetoothDevice;

TEST(BluetoothDistance, SignalStrengthGivesMetres)
{
    const std::pair<double, double> table[] = {{-59, 0.89976 + 0.111},
                                               {-70, 0.89976 * std::pow(70.0 / 59, 7.7095) + 0.111},
                                               {-50, std::pow(50.0 / 59, 10)},
                                               {0, -1}};
    for (auto [rssi, metres] : table)
        EXPECT_NEAR(PVLBluetothRSSIEstimator::distanceInMetersForRSSI(rssi), metres, 1e-9) << rssi;
    EXPECT_NEAR(PVLBluetothRSSIEstimator::distanceInMetersForRSSI(-59), 1.0, 0.02);
    EXPECT_NEAR(PVLBluetothRSSIEstimator::distanceInMetersForRSSI(-70), 3.47, 0.005);
    EXPECT_NEAR(PVLBluetothRSSIEstimator::distanceInMetersForRSSI(-50), 0.19, 0.005);
}

class ProximityTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        launch = clock.now();
    }
    void TearDown() override
    {
        scanner.reset();
        store.reset();
        PvlTest::TearDown();
    }
    void makeScanner(PVLSerialQueue::Mode mode = PVLSerialQueue::Mode::Inline)
    {
        PVLBluetoothScanner::Neighbours n;
        n.central = &central;
        n.fire = [this](qint64 type, const QString& uuid) {
            fired << QStringLiteral("%1 %2 %3").arg(clock.now() - launch, 0, 'f', 1).arg(type).arg(uuid);
        };
        n.launchTime = [this] { return launch; };
        n.store = [this] { return store.get(); };
        n.btleActionsConfigured = [this] { configured = true; };
        n.queueMode = mode;
        scanner = std::make_unique<PVLBluetoothScanner>(n);
    }
    Trait* trait(const QString& uuid, const QString& come, const QString& leave, const QString& gone)
    {
        Trait* t = store->insert<Trait>();
        t->setMessage(uuid);
        t->setComeRSSI(come);
        t->setLeaveRSSI(leave);
        t->setTrait(gone);
        return t;
    }
    // An advertisement whose RSSI gives `metres` (above 1 m).
    static double rssiFor(double metres)
    {
        double lo = -200, hi = -59;
        for (int i = 0; i < 100; ++i) {
            const double mid = (lo + hi) / 2;
            (PVLBluetothRSSIEstimator::distanceInMetersForRSSI(mid) > metres ? lo : hi) = mid;
        }
        return (lo + hi) / 2;
    }
    void see(const QString& uuid, double metres, const QString& name = "Tag")
    {
        ASSERT_TRUE(central.sight({uuid, name, {}, rssiFor(metres)}));
        processEvents();
    }
    // Sightings every second at the same distance, for `seconds`.
    void stayAt(const QString& uuid, double metres, double seconds)
    {
        for (double t = 0; t < seconds; t += 1) {
            see(uuid, metres);
            advance(1);
        }
    }
    Device* device(const QString& uuid) { return scanner->rssi().device(uuid); }
    // Moves the clock in quarter seconds, so what fires is recorded close to its time.
    void advanceInSteps(double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += 0.25)
            advance(0.25);
    }

    pvl::SimBluetoothCentral central;
    std::unique_ptr<pvl::ObjectContext> store;
    std::unique_ptr<PVLBluetoothScanner> scanner;
    QStringList fired;
    double launch = 0;
    bool configured = false;
};

TEST_F(ProximityTest, SmoothingDampsAJumpAndThenBlends)
{
    Device d("x", "X", {});
    for (int i = 0; i < 60; ++i)
        d.updateWithRSSI(2);
    ASSERT_NEAR(d.currentDistanceValue(), 2, 1e-9);
    d.updateWithRSSI(12);
    // (6*2 + 12)/7 = 3.43, then (2*3.43 + 12)/3 = 6.29
    EXPECT_NEAR(d.currentDistanceValue(), (2 * (24.0 / 7) + 12) / 3, 1e-9);
    EXPECT_NEAR(d.currentDistanceValue(), 6.29, 0.005);
    d.updateWithRSSI(-1); // RSSI 0 gives -1: ignored
    d.updateWithRSSI(0.005);
    EXPECT_NEAR(d.currentDistanceValue(), 6.29, 0.005);
}

TEST_F(ProximityTest, QuietTimesAfterLaunchAndAfterTheTraitWasFound)
{
    trait("tag", "5", "10", "0");
    makeScanner();
    central.setState(pvl::BluetoothState::PoweredOn);
    ASSERT_TRUE(scanner->scanning());
    see("tag", 2); // first sighting at 0 s: the trait is found now
    EXPECT_TRUE(configured);
    ASSERT_NE(device("tag"), nullptr);
    EXPECT_TRUE(device("tag")->hasTrait());
    see("tag", 2);
    EXPECT_TRUE(device("tag")->came()); // the mark moves, but nothing fires in the quiet time
    stayAt("tag", 30, 5); // moved away at 0..4 s: still within 7 s of the launch
    EXPECT_TRUE(device("tag")->left());
    advance(3);
    stayAt("tag", 1.5, 4); // came close after 7 s: fires once
    ASSERT_EQ(fired.size(), 1) << fired.join('\n').toStdString();
    EXPECT_TRUE(fired[0].endsWith(" 616 tag"));
    EXPECT_GT(fired[0].section(' ', 0, 0).toDouble(), 7);

    // A second device whose trait appears at 20 s: within 4 s of that nothing fires.
    fired.clear();
    advance(20 - (clock.now() - launch));
    see("late", 3);
    trait("late", "5", "10", "0");
    distributed->post("PVLChangedBTLE", "late");
    processEvents();
    ASSERT_TRUE(device("late")->hasTrait());
    stayAt("late", 1.5, 3); // close at 20..22 s
    EXPECT_TRUE(device("late")->came());
    stayAt("late", 30, 3); // away at 23..25 s: past the quiet time once more than 24 s
    stayAt("late", 1.5, 5);
    EXPECT_EQ(fired.filter(" 616 late").size(), 1) << fired.join('\n').toStdString();
    for (const QString& f : fired)
        EXPECT_GT(f.section(' ', 0, 0).toDouble(), 24) << f.toStdString();
}

TEST_F(ProximityTest, ASteadyDeviceNearTheThresholdFiresOnce)
{
    trait("tag", "5", "10", "0");
    makeScanner();
    advance(10);
    see("tag", 20); // far away: trait found at 10 s
    advance(5);
    stayAt("tag", 1.5, 30);
    stayAt("tag", 3, 10);
    EXPECT_EQ(fired.filter(" 616 ").size(), 1) << fired.join('\n').toStdString();
    // Clearly beyond the come distance again (plus the margin), then close: fires again.
    stayAt("tag", 30, 10);
    stayAt("tag", 1.5, 10);
    EXPECT_EQ(fired.filter(" 616 ").size(), 2) << fired.join('\n').toStdString();
    // Moved away twice: first seen beyond the leave distance, then after the second
    // approach it went to 30 m.
    EXPECT_EQ(fired.filter(" 617 ").size(), 2) << fired.join('\n').toStdString();
}

TEST_F(ProximityTest, GoneAfterTheWaitAndBackIntoRange)
{
    trait("tag", "0", "0", "10");
    makeScanner();
    advance(10);
    stayAt("tag", 2, 6); // seen at 10..15 s
    const double lastSeen = clock.now() - 1 - launch;
    EXPECT_TRUE(fired.isEmpty()) << fired.join('\n').toStdString();
    advanceInSteps(9);
    EXPECT_TRUE(fired.isEmpty()) << fired.join('\n').toStdString();
    advanceInSteps(3); // the periodic check every 1.5 s finds it unseen for more than 10 s
    ASSERT_EQ(fired.size(), 1);
    EXPECT_TRUE(fired[0].endsWith(" 618 tag"));
    const double at = fired[0].section(' ', 0, 0).toDouble();
    EXPECT_GT(at, lastSeen + 10);
    EXPECT_LE(at, lastSeen + 11.6);
    advance(30); // gone fires once
    EXPECT_EQ(fired.size(), 1);
    see("tag", 2);
    advanceInSteps(1.5);
    ASSERT_EQ(fired.size(), 2);
    EXPECT_TRUE(fired[1].endsWith(" 619 tag"));
    advance(5);
    EXPECT_EQ(fired.size(), 2);
}

TEST_F(ProximityTest, ChangedTraitIsReadAgainAndUntrackedDevicesAreDropped)
{
    makeScanner();
    advance(10);
    see("tag", 1.5); // no trait yet: tracked, nothing fires
    see("other", 1.5, "");
    EXPECT_EQ(device("other")->name(), "N/A");
    advance(5);
    EXPECT_FALSE(device("tag")->hasTrait());
    trait("tag", "5", "10", "0");
    distributed->post("PVLChangedBTLE", "tag");
    processEvents();
    EXPECT_TRUE(device("tag")->hasTrait());
    advance(5);
    see("tag", 1.5);
    EXPECT_EQ(fired, (QStringList{"20.0 616 tag"}));
    // Unseen for ten minutes: the device without a trait is dropped, the other kept.
    advance(PVLBluetothRSSIEstimator::kForgetAfter + 2);
    EXPECT_EQ(device("other"), nullptr);
    EXPECT_NE(device("tag"), nullptr);
}

TEST_F(ProximityTest, PhoneBeaconGetsItsIdentifierAndTheTableIsCapped)
{
    QVariantMap beacons{{"SVC-1", QString()}};
    for (int i = 0; i < 40; ++i)
        beacons.insert(QStringLiteral("SVC-X%1").arg(i, 2, 10, QChar('0')), QString());
    defaults->setObject("PVRBeaconUUIDs", beacons);
    makeScanner();
    ASSERT_TRUE(central.sight({"phone-id", "pvlremote", {"SVC-1"}, -60}));
    const QVariantMap stored = defaults->dictionaryForKey("PVRBeaconUUIDs");
    EXPECT_EQ(stored.value("SVC-1").toString(), "phone-id");
    EXPECT_LE(stored.size(), PVLBluetoothScanner::kMaxBeacons);
    ASSERT_TRUE(central.sight({"other-id", "", {"SVC-1"}, -60}));
    EXPECT_EQ(device("phone-id")->name(), "pvlremote");
    EXPECT_EQ(device("other-id")->name(), "N/A");
}

TEST_F(ProximityTest, PoweredOffStopsScanningAndPoweredOnResumes)
{
    makeScanner();
    EXPECT_TRUE(scanner->scanning());
    central.setState(pvl::BluetoothState::PoweredOff);
    EXPECT_FALSE(scanner->scanning());
    EXPECT_FALSE(central.sight({"tag", "", {}, -60}));
    central.setState(pvl::BluetoothState::PoweredOn);
    EXPECT_TRUE(scanner->scanning());
}

// Sightings from several threads at once while the main thread runs the periodic checks
// and trait changes: all device state stays on the queue (run under ThreadSanitizer by
// scripts/sanitize.sh thread).
TEST_F(ProximityTest, SightingsFromManyThreadsWhileTheMainThreadChecks)
{
    trait("tag-0", "5", "10", "3");
    makeScanner(PVLSerialQueue::Mode::Threaded);
    advance(10);
    std::atomic<int> sent{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                central.sight({QStringLiteral("tag-%1").arg(i % 8), "Tag", {}, -50.0 - t - (i % 30)});
                ++sent;
            }
        });
    for (int i = 0; i < 20; ++i) {
        advance(1.5);
        distributed->post("PVLChangedBTLE", "tag-0");
    }
    for (auto& s : senders)
        s.join();
    EXPECT_EQ(sent.load(), 800);
    ASSERT_TRUE(pvlWaitUntil([&] {
        processEvents();
        bool traitFound = false;
        scanner->managerQueue().sync([&] { traitFound = device("tag-0") && device("tag-0")->hasTrait(); });
        return scanner->devices().size() == 8 && traitFound;
    }));
}

} // namespace
