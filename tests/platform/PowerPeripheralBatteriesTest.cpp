#include "platform/power/PeripheralBatteries.h"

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
