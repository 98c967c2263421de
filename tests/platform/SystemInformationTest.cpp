#include "platform/events/SystemInformation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void write(const QString& root, const QString& path, const QByteArray& bytes)
{
    QDir(root).mkpath(QFileInfo(root + path).path());
    QFile f(root + path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(SystemInformationTest, ModelAndSerialFromTheFirmwareElseTheMachineId)
{
    struct Case
    {
        const char* productName; // null: no such file
        const char* productSerial;
        const char* machineId;
        const char* model;
        const char* serial;
    };
    const Case cases[] = {
        {"ThinkPad X1\n", "PF-12345\n", "abc123\n", "ThinkPad X1", "PF-12345"},
        {"Desktop", nullptr, "0123456789abcdef\n", "Desktop", "0123456789abcdef"},
        {"Desktop", "  \n", "feed\n", "Desktop", "feed"}, // a blank firmware serial
        {nullptr, nullptr, nullptr, "", ""},
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        if (c.productName)
            write(root.path(), "/sys/class/dmi/id/product_name", c.productName);
        if (c.productSerial)
            write(root.path(), "/sys/class/dmi/id/product_serial", c.productSerial);
        if (c.machineId)
            write(root.path(), "/etc/machine-id", c.machineId);
        const pvl::LinuxSystemInformation info(root.path());
        EXPECT_EQ(info.model(), c.model);
        EXPECT_EQ(info.serialNumber(), c.serial);
        EXPECT_EQ(info.version(), (pvl::SystemVersion{10, 15, 7}));
    }
}

} // namespace
