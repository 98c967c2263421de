// Input monitoring on an X11 desktop is read access to the touchpads' event devices;
// the system's folders come from a tree in the kernel's and udev's formats.

#include "platform/x11/X11Permissions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

TEST(X11PermissionsTest, InputMonitoringIsReadAccessToEveryTouchpad)
{
    struct Device
    {
        const char* event;
        const char* udev; // udev's record; null: none
        const char* name;
        bool touchpad;
    };
    const Device devices[] = {
        {"event3", "E:ID_INPUT=1\nE:ID_INPUT_TOUCHPAD=1\n", "SynPS/2 Synaptics TouchPad", true},
        {"event4", "E:ID_INPUT=1\nE:ID_INPUT_KEYBOARD=1\n", "AT Translated Set 2 keyboard", false},
        {"event5", nullptr, "Magic Trackpad 2", true},
        {"event6", "E:ID_INPUT_TOUCHPAD=10\n", "Mouse", false},
    };
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    pvl::X11Permissions permissions(root.path());
    EXPECT_TRUE(permissions.touchpadDevices().isEmpty());
    EXPECT_TRUE(permissions.checkListenEventAccess()); // nothing to read

    QStringList expected;
    int minor = 64;
    for (const Device& d : devices) {
        const QString sys = root.path() + "/sys/class/input/" + d.event;
        const QByteArray number = "13:" + QByteArray::number(minor++);
        writeFile(sys + "/dev", number + "\n");
        writeFile(sys + "/device/name", QByteArray(d.name) + "\n");
        if (d.udev)
            writeFile(root.path() + "/run/udev/data/c" + number, d.udev);
        writeFile(root.path() + "/dev/input/" + d.event, {});
        if (d.touchpad)
            expected << root.path() + "/dev/input/" + d.event;
    }
    EXPECT_EQ(permissions.touchpadDevices(), expected);
    EXPECT_TRUE(permissions.checkListenEventAccess());
    EXPECT_TRUE(permissions.requestListenEventAccess());

    // One touchpad that cannot be read is enough to miss the access.
    ASSERT_TRUE(QFile::remove(expected.last()));
    EXPECT_FALSE(permissions.checkListenEventAccess());
    EXPECT_FALSE(permissions.requestListenEventAccess());

    // Controlling apps, reading the screen and posting events need no grant here.
    EXPECT_TRUE(permissions.isProcessTrusted());
    EXPECT_TRUE(permissions.canRecordScreen());
    EXPECT_TRUE(permissions.checkPostEventAccess());
    EXPECT_TRUE(permissions.inputMonitoringInstructions().contains("input"));
}

} // namespace
