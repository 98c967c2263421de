// Display brightness from a folder in the kernel's backlight format: the devices that
// count as built-in displays, the readings of bad files, writes into the files, the
// brightness slider moving two devices, and a read-only file set through a
// python3-dbusmock logind on a private bus, whose recorded calls gdbus reads back.

#include "../platform/PowerPrivateBus.h"
#include "../widgets/WidgetTestSupport.h"

#include "platform/backlight/SysfsDisplayBrightness.h"
#include "platform/displays/DisplayService.h"
#include "widgets/PVLBrightnessSlider.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

class SysfsBrightnessTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        folder = homePath() + "/backlight";
        pvl::setDisplayService(&screens);
    }
    void TearDown() override
    {
        // A brightness object installed by a test was a local of its body and is gone by now, so
        // both global pointers are cleared before the base fixture tears down.
        pvl::setDisplayBrightness(nullptr);
        pvl::setDisplayService(nullptr);
        WidgetTest::TearDown();
    }

    // A device folder: type, and the two value files when given (nullptr: missing).
    void device(const QString& name, const char* type, const char* brightness, const char* maximum)
    {
        const QString dir = folder + "/" + name;
        QDir().mkpath(dir);
        write(dir + "/type", type);
        write(dir + "/brightness", brightness);
        write(dir + "/max_brightness", maximum);
    }
    // A null text leaves the file uncreated, which is how device() makes a folder without one of
    // its values. Truncating lets a shorter text replace a longer one. A failed assertion returns
    // from this helper only; the test goes on.
    static void write(const QString& path, const char* text)
    {
        if (!text)
            return;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QString read(const QString& name)
    {
        QFile f(folder + "/" + name + "/brightness");
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
    }

    QString folder;
    pvl::SimDisplayService screens;
};

TEST_F(SysfsBrightnessTest, DevicesAndReadingsTable)
{
    device("acpi_video0", "firmware", "3\n", "10\n");
    device("bright", "platform", "150", "100");
    device("broken", "platform", "abc", "100");
    device("intel_backlight", "raw", "500", "1000");
    device("led", "mystery", "1", "1");
    device("nomax", "raw", "5", nullptr);
    device("zero", "raw", "0", "0");
    device("missing", "raw", nullptr, "10");
    pvl::SysfsDisplayBrightness sysfs(folder, false);
    // The list is sorted by name, and a device's display number is its place in it counted from 1.
    // "led" is left out for its type, while devices with bad or absent values stay in and keep
    // their numbers.
    EXPECT_EQ(sysfs.backlightDevices(),
              (QStringList{"acpi_video0", "bright", "broken", "intel_backlight", "missing", "nomax", "zero"}));
    struct Case
    {
        quint32 display;
        bool ok;
        float value;
    };
    // By number: 1 is 3 of 10; 2 is 150 of 100, held at 1.0; 3 has no number as its brightness; 4
    // is 500 of 1000; 5 has no brightness file; 6 has no maximum; 7 has a maximum of 0, which
    // allows no fraction; 8 is past the end of the seven devices.
    const Case cases[] = {{1, true, 0.3f}, {2, true, 1.0f}, {3, false, 0}, {4, true, 0.5f},
                          {5, false, 0},   {6, false, 0},   {7, false, 0}, {8, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        float value = -1;
        int error = 0;
        EXPECT_EQ(sysfs.readBrightness(c.display, &value, &error), c.ok);
        if (c.ok)
            EXPECT_FLOAT_EQ(value, c.value);
        else
            EXPECT_NE(error, 0);
    }
}

TEST_F(SysfsBrightnessTest, TheDesktopsOtherScreensAreExternal)
{
    device("intel_backlight", "raw", "500", "1000");
    pvl::DisplayDescription panel;
    panel.displayID = 1;
    panel.isBuiltIn = true;
    pvl::DisplayDescription monitor;
    monitor.displayID = 2;
    // The desktop's built-in panel does not appear a second time: the backlight device stands for
    // it as display 1. The monitor's own number is added to kExternalBase, which sets it apart
    // from the device numbers.
    screens.setDisplays({panel, monitor});
    pvl::SysfsDisplayBrightness sysfs(folder, false);
    const auto displays = sysfs.activeDisplays();
    ASSERT_TRUE(displays);
    EXPECT_EQ(*displays,
              (QList<pvl::BrightnessDisplay>{{1, true}, {pvl::SysfsDisplayBrightness::kExternalBase + 2, false}}));
    float value = 0;
    EXPECT_FALSE(sysfs.readBrightness(pvl::SysfsDisplayBrightness::kExternalBase + 2, &value));
    EXPECT_EQ(sysfs.onlineDisplays(1)->size(), 1);
    // The backlight device is still in its folder, yet a failing display service fails the whole
    // list and an error is passed on.
    screens.setFailure("no screens");
    pvl::DisplayBrightness::ListFailure failure;
    EXPECT_FALSE(sysfs.activeDisplays(&failure));
    EXPECT_NE(failure.error, 0);
}

TEST_F(SysfsBrightnessTest, TwoDevicesFollowTheKnob)
{
    device("acpi_video0", "firmware", "3", "10");
    device("intel_backlight", "raw", "500", "1000");
    pvl::SysfsDisplayBrightness sysfs(folder, false);
    pvl::setDisplayBrightness(&sysfs);
    PVLBrightnessSlider slider(widgetRow(PVLBrightnessSlider::kType, "Brightness", R"({"PVLTBWidgetWidth": 300})"),
                               env);
    // The knob shows the first built-in display once the view is there.
    slider.view();
    EXPECT_FLOAT_EQ(slider.sliderValue(), 0.3f);
    // One fraction goes to both devices, each scaled by its own maximum: 0.42 of 10 ends as the
    // whole number 4, and 0.42 of 1000 as 420.
    slider.slider()->setValue(int(0.42 * PVLSliderWidget::kSteps));
    EXPECT_EQ(read("acpi_video0"), "4");
    EXPECT_EQ(read("intel_backlight"), "420");
    slider.slider()->setValue(PVLSliderWidget::kSteps);
    EXPECT_EQ(read("acpi_video0"), "10");
    EXPECT_EQ(read("intel_backlight"), "1000");
    // The synchronizer copies the first device to the second.
    write(folder + "/acpi_video0/brightness", "5");
    // Constructing it is enough to copy. The level travels as a fraction: 5 of 10 is one half, so
    // the second device gets 500 of 1000.
    PVLScreenBrightnessSynchronizer sync;
    EXPECT_EQ(read("intel_backlight"), "500");
}

TEST_F(SysfsBrightnessTest, AReadOnlyFileIsSetThroughLogind)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    device("acpi_video0", "firmware", "3", "10");
    // A file no one may write, root included.
    QFile::remove(folder + "/acpi_video0/brightness");
    // The link needs a free name, hence the removal above. max_brightness stays an ordinary file
    // because the value sent to logind is computed from it.
    ASSERT_TRUE(QFile::link("/proc/version", folder + "/acpi_video0/brightness"));

    // The mock and each gdbus call take the private bus for the system bus, so the machine's real
    // logind is not touched.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    QProcess logind;
    logind.setProcessEnvironment(env);
    logind.setProcessChannelMode(QProcess::ForwardedChannels);
    logind.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
                 {"-m", "dbusmock", "--system", "--template", "logind"});
    // Success gives gdbus's printed reply, which is "()" even for a method without results, so an
    // empty string means that the call failed.
    const auto gdbus = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("gdbus", QStringList{"call", "--system", "--dest", "org.freedesktop.login1"} + args);
        p.waitForFinished(PrivateBus::kTimeoutMs);
        return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()).trimmed() : QString();
    };
    const QString manager = "/org/freedesktop/login1";
    // A started process does not yet own its bus name, so the call is repeated until it gets a
    // reply.
    ASSERT_TRUE(PrivateBus::waitUntil([&] {
        return !gdbus({"--object-path", manager, "--method", "org.freedesktop.login1.Manager.ListSessions"}).isEmpty();
    })) << "python3-dbusmock's logind";
    const QString session = "/org/freedesktop/login1/session/c1";
    ASSERT_FALSE(gdbus({"--object-path", manager, "--method", "org.freedesktop.DBus.Mock.AddSession", "c1", "seat0",
                        "1000", "user", "true"})
                     .isEmpty());
    // The session lookup answers with c1 for whatever process asks, since the test process belongs
    // to no session of the mock.
    ASSERT_FALSE(gdbus({"--object-path", manager, "--method", "org.freedesktop.DBus.Mock.AddMethod",
                        "org.freedesktop.login1.Manager", "GetSessionByPID", "u", "o", "ret = '" + session + "'"})
                     .isEmpty());
    ASSERT_FALSE(gdbus({"--object-path", session, "--method", "org.freedesktop.DBus.Mock.AddMethod",
                        "org.freedesktop.login1.Session", "SetBrightness", "ssu", "", ""})
                     .isEmpty());

    pvl::SysfsDisplayBrightness sysfs(folder, false, bus.connect("system"));
    EXPECT_TRUE(sysfs.writeBrightness(1, 0.7f));
    const QString calls = gdbus({"--object-path", session, "--method", "org.freedesktop.DBus.Mock.GetCalls"});
    // 0.7 of the maximum 10 is sent as the whole number 7, after the subsystem and device names.
    EXPECT_TRUE(calls.contains("'SetBrightness', [<'backlight'>, <'acpi_video0'>, <uint32 7>]")) << calls.toStdString();
    logind.terminate();
    logind.waitForFinished(PrivateBus::kTimeoutMs);
}

} // namespace
