#include "platform/power/PeripheralBatteries.h"
#include "platform/power/PowerSources.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeSupply(const QString& folder, const QString& name, const QMap<QString, QString>& values)
{
    QDir(folder).mkpath(name);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        QFile f(folder + "/" + name + "/" + it.key());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((it.value() + "\n").toUtf8());
    }
}

} // namespace

TEST(PowerPeripheralBatteries, ReadsTheChargeOfTheNamedDeviceFromTheKernel)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString f = dir.path();
    // The machine's own battery and a keyboard come first and do not count.
    writeSupply(f, "BAT0", {{"scope", "System"}, {"model_name", "Magic Mouse lookalike"}, {"capacity", "80"}});
    writeSupply(f, "hid-aa-battery", {{"scope", "Device"}, {"model_name", "Magic Keyboard"}, {"capacity", "55"}});
    writeSupply(f, "hid-bb-battery", {{"scope", "Device"}, {"model_name", "Magic Mouse 2"}, {"capacity", "18"}});
    writeSupply(f, "hid-cc-battery", {{"scope", "Device"}, {"model_name", "Magic Trackpad"}, {"capacity", "garbage"}});

    pvl::SysfsPeripheralBatteries batteries(f);
    EXPECT_EQ(batteries.batteryPercent("Magic Mouse"), 18.0);
    EXPECT_EQ(batteries.batteryPercent("magic keyboard"), 55.0);
    EXPECT_EQ(batteries.batteryPercent("Magic Trackpad"), std::nullopt); // no number
    EXPECT_EQ(batteries.batteryPercent("Pen"), std::nullopt);
    EXPECT_EQ(pvl::SysfsPeripheralBatteries(f + "/missing").batteryPercent("Magic Mouse"), std::nullopt);
}

// The machine's own power sources from the kernel (what the battery widget reads where
// UPower does not answer): batteries other than peripherals', external power from
// "Mains", and the time left from the kernel's estimate or from energy and rate.
TEST(PowerSourcesFromTheKernel, BatteriesMainsAndTheEstimate)
{
    using P = pvl::SystemPowerSources;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString f = dir.path();
    writeSupply(f, "AC", {{"type", "Mains"}, {"online", "0"}});
    writeSupply(f, "BAT0",
                {{"type", "Battery"},
                 {"scope", "System"},
                 {"present", "1"},
                 {"status", "Discharging"},
                 {"capacity", "85"},
                 {"energy_now", "42500000"},
                 {"energy_full", "50000000"},
                 {"power_now", "20400000"}});
    writeSupply(f, "hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "10"}});

    // 42.5 Wh at 20.4 W: 7500 s.
    EXPECT_EQ(P::sysfsTimeRemainingEstimate(f), 7500);
    QList<QVariantMap> sources = P::sysfsPowerSourcesInfo(f);
    ASSERT_EQ(sources.size(), 1) << "the mouse's battery is not the machine's";
    EXPECT_EQ(sources[0].value(pvl::PowerSources::kIsPresentKey), true);
    EXPECT_EQ(sources[0].value(pvl::PowerSources::kCurrentCapacityKey), 85.0);
    EXPECT_EQ(sources[0].value(pvl::PowerSources::kMaxCapacityKey), 100.0);
    EXPECT_EQ(sources[0].value(pvl::PowerSources::kPowerSourceStateKey), "Battery Power");
    EXPECT_EQ(sources[0].value(pvl::PowerSources::kIsChargingKey), false);

    // The kernel's own estimate wins.
    writeSupply(f, "BAT0", {{"time_to_empty_now", "3600"}});
    EXPECT_EQ(P::sysfsTimeRemainingEstimate(f), 3600);

    // On external power, charging: unlimited, with the time to full charge in minutes.
    writeSupply(f, "AC", {{"online", "1"}});
    writeSupply(f, "BAT0", {{"status", "Charging"}, {"time_to_full_now", "3900"}});
    EXPECT_EQ(P::sysfsTimeRemainingEstimate(f), pvl::PowerSources::kTimeRemainingUnlimited);
    sources = P::sysfsPowerSourcesInfo(f);
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(sources[0].value(pvl::PowerSources::kPowerSourceStateKey), "AC Power");
    EXPECT_EQ(sources[0].value(pvl::PowerSources::kIsChargingKey), true);
    EXPECT_EQ(sources[0].value(pvl::PowerSources::kTimeToFullChargeKey), 65.0);

    // Still estimating on battery (no rate), and nothing at all.
    writeSupply(f, "AC", {{"online", "0"}});
    QFile::remove(f + "/BAT0/time_to_empty_now");
    writeSupply(f, "BAT0", {{"status", "Discharging"}, {"power_now", "0"}});
    EXPECT_EQ(P::sysfsTimeRemainingEstimate(f), pvl::PowerSources::kTimeRemainingUnknown);
    EXPECT_EQ(P::sysfsTimeRemainingEstimate(f + "/missing"), pvl::PowerSources::kTimeRemainingUnknown);
    EXPECT_TRUE(P::sysfsPowerSourcesInfo(f + "/missing").isEmpty());
}
