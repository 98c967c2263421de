// The running program reads touchpads, a Magic Mouse, a tablet's touch surface and an
// infrared remote from event nodes, as it reads /dev/input/event*: the nodes are served
// by the device node kit and named in PIVOLAN_INPUT_NODES, since these machines have
// neither /dev/uinput nor udev. The program runs on Xvfb with openbox from an empty
// store; its scripting command on the bus (gdbus) adds one trigger per gesture or button
// whose action appends the trigger's type to a file; the kit replays each recorded
// stream at its recorded pace and the file tells what fired. A second reader of a node
// stands where the desktop's own libinput would.

#include "../e2e/ProgramUnderTest.h"
#include "PvlEvdevNodeKit.h"
#include "PvlXDisplayFixture.h"

#include "platform/core/UserDefaults.h"
#include "platform/evdev/EvdevDevices.h"

#include <QDBusConnection>
#include <QJsonDocument>
#include <QJsonObject>

#include <linux/input.h>

#include <algorithm>
#include <atomic>

namespace {

class DeviceNodesEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        ASSERT_TRUE(kit.start()) << kit.error().toStdString();
        firedPath = pivolan.home.path() + "/fired";
    }
    void TearDown() override
    {
        pivolan.endAll();
        kit.stop();
        display.stop();
    }

    void startProgram(const QStringList& nodes)
    {
        QProcessEnvironment env;
        env.insert("DISPLAY", display.name());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("PIVOLAN_INPUT_NODES", nodes.join(':'));
        running = pivolan.start(env);
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            return !pivolan.logLines().filter("DIDLaunch END").isEmpty() || running->state() == QProcess::NotRunning;
        }));
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            return !command("get_active_touch_bar_group", "{}").isEmpty() || running->state() == QProcess::NotRunning;
        }));
        ASSERT_EQ(running->state(), QProcess::Running);
    }

    // An xterm in front, as the user works in another application: the program's own
    // preferences window (open at start where there is no status area) would take the
    // gestures for itself.
    void frontXterm()
    {
        ASSERT_TRUE(display.startClient("xterm", {"-T", "pvl device nodes"}));
        const std::optional<QString> window = display.findWindow({"--onlyvisible", "--classname", "^xterm$"});
        ASSERT_TRUE(window);
        ASSERT_TRUE(display.focusWindow(*window));
    }

    static QString command(const QString& name, const QString& parameters)
    {
        return ProgramUnderTest::scriptingCommand(name, parameters);
    }

    // A trigger of the class whose action appends its type to the file.
    void addTrigger(const char* triggerClass, qint64 type)
    {
        const QString id = QStringLiteral("pvl-node-%1").arg(type);
        const QJsonObject record{{"PVLTriggerType", type},
                                 {"PVLTriggerClass", triggerClass},
                                 {"PVLPredefinedActionType", 137},
                                 {"PVLTerminalCommand", QStringLiteral("echo %1 >> %2").arg(type).arg(firedPath)},
                                 {"PVLUUID", id}};
        QString error;
        const QString answer = ProgramUnderTest::scriptingCommand(
            "add_new_trigger",
            QStringLiteral("{'json': <'%1'>}").arg(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))),
            &error);
        ASSERT_TRUE(answer.contains(id)) << qPrintable(answer) << qPrintable(error) << qPrintable(deviceLog());
    }

    // What the program's log says of its devices, for failure messages.
    QString deviceLog() const
    {
        return "\n" +
            pivolan.logLines()
                .filter(QRegularExpression("\\|(M|STDEV|ASL|xw|remote|PLUGIN|SiriRemote|SIRIRemote)\\|"))
                .join('\n');
    }

    QStringList fired() const
    {
        QFile f(firedPath);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Plays the recording on the node until its trigger fired, as a user does a gesture
    // again that came too soon after the last (the recognisers hold taps back for a
    // moment after a device start and after other gestures). Each try waits for the
    // trigger's line in the file; a stream that is not the gesture never fires it.
    // Returns the lines the tries added.
    QStringList perform(const QString& node, const QString& recording, const QStringList& expected)
    {
        const qsizetype before = fired().size();
        auto done = [&] {
            const QStringList added = fired().mid(before);
            return std::all_of(expected.begin(), expected.end(), [&](const QString& e) { return added.contains(e); });
        };
        for (int attempt = 0; attempt < 12; ++attempt) {
            EXPECT_TRUE(kit.play(node, recording)) << kit.error().toStdString();
            if (pvlWaitUntil(done, 4000))
                break;
        }
        return fired().mid(before);
    }
    QStringList perform(const QString& node, const QString& recording, const QString& expected)
    {
        return perform(node, recording, QStringList{expected});
    }

    // Sets a user default of the program before it starts (a setting, not the road
    // under test).
    void setProgramDefault(const QString& key, bool value)
    {
        pivolan.inProgramFolders([&] {
            pvl::UserDefaults defaults;
            defaults.setBool(key, value);
            ASSERT_TRUE(defaults.synchronize());
        });
    }

    // Counts the key events a reader of the node gets.
    struct NodeReader
    {
        std::unique_ptr<pvl::EvdevReader> reader;
        std::atomic<int> keys = 0;
        std::atomic<int> frames = 0;

        bool open(const QString& node)
        {
            reader = pvl::EvdevReader::open(node);
            if (!reader)
                return false;
            pvl::EvdevReader::Sinks sinks;
            sinks.event = [this](double, int type, int code, int) {
                if (type == EV_KEY)
                    ++keys;
                if (type == EV_SYN && code == SYN_REPORT)
                    ++frames;
            };
            reader->start(std::move(sinks));
            return true;
        }
        ~NodeReader()
        {
            if (reader)
                reader->stop();
        }
    };

    PvlXDisplay display;
    PvlEvdevNodeKit kit;
    ProgramUnderTest pivolan;
    QProcess* running = nullptr;
    QString firedPath;
};

TEST_F(DeviceNodesEndToEndTest, GesturesFromTheTouchpadNodeFireTheirTriggers)
{
    ASSERT_TRUE(kit.plug("touchpad", "generic-touchpad-two-finger-tap.evemu")) << kit.error().toStdString();
    startProgram({kit.node("touchpad")});

    struct Row
    {
        const char* recording;
        qint64 type;
    };
    // The types are the trackpad triggers' own numbers: one-finger tap in the top left
    // corner, two-, three- and four-finger taps, two-finger swipes right and up,
    // three-finger swipes left and down.
    const Row rows[] = {
        {"generic-touchpad-one-finger-tap-top-left.evemu", 122},
        {"generic-touchpad-two-finger-tap.evemu", 173},
        {"generic-touchpad-three-finger-tap.evemu", 104},
        {"generic-touchpad-four-finger-tap.evemu", 110},
        {"generic-touchpad-two-finger-swipe-right.evemu", 160},
        {"generic-touchpad-two-finger-swipe-up.evemu", 161},
        {"generic-touchpad-three-finger-swipe-left.evemu", 100},
        {"generic-touchpad-three-finger-swipe-down.evemu", 103},
    };
    for (const Row& r : rows)
        addTrigger("PVLTriggerTypeTouchpadAll", r.type);
    frontXterm();
    // With triggers in use the program opens the node to read it.
    ASSERT_TRUE(pvlWaitUntil([&] { return kit.openFiles("touchpad") > 0; }, ProgramUnderTest::kTimeoutMs));

    // The desktop's libinput reads the same node beside the program.
    NodeReader desktop;
    ASSERT_TRUE(desktop.open(kit.node("touchpad")));

    QStringList played;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.recording);
        const QString expected = QString::number(r.type);
        played << expected;
        const QStringList added = perform("touchpad", r.recording, expected);
        EXPECT_TRUE(added.contains(expected)) << qPrintable(added.join(' ')) << qPrintable(deviceLog());
        // Nothing else fired: a line of an earlier gesture is a late answer to one of
        // its tries, never one of a gesture not played yet.
        for (const QString& line : added)
            EXPECT_TRUE(played.contains(line)) << qPrintable(line);
    }
    // Both read every frame: the program's gestures take nothing from the desktop.
    EXPECT_GE(desktop.frames.load(), int(std::size(rows)) * 4);
}

TEST_F(DeviceNodesEndToEndTest, UnpluggedTouchpadIsReadAgainWhenPluggedBackIn)
{
    ASSERT_TRUE(kit.plug("touchpad", "generic-touchpad-two-finger-tap.evemu")) << kit.error().toStdString();
    startProgram({kit.node("touchpad")});
    addTrigger("PVLTriggerTypeTouchpadAll", 173);
    frontXterm();
    ASSERT_TRUE(pvlWaitUntil([&] { return kit.openFiles("touchpad") > 0; }, ProgramUnderTest::kTimeoutMs));
    ASSERT_TRUE(perform("touchpad", "generic-touchpad-two-finger-tap.evemu", "173").contains("173"))
        << qPrintable(deviceLog());

    // Plugged back in at the same path, a new device: read again, without a restart,
    // whether the program had let go of the old one or not yet.
    for (const bool letGoFirst : {true, false}) {
        SCOPED_TRACE(letGoFirst ? "after the program let go" : "at once");
        ASSERT_TRUE(kit.unplug("touchpad"));
        if (letGoFirst) {
            ASSERT_TRUE(pvlWaitUntil([&] { return kit.openFiles("touchpad") == 0; }, ProgramUnderTest::kTimeoutMs));
        }
        ASSERT_TRUE(kit.plug("touchpad", "generic-touchpad-two-finger-tap.evemu"));
        EXPECT_TRUE(perform("touchpad", "generic-touchpad-two-finger-tap.evemu", "173").contains("173"))
            << qPrintable(deviceLog()) << qPrintable(kit.lines().join('\n'));
    }
    EXPECT_EQ(running->state(), QProcess::Running);
}

TEST_F(DeviceNodesEndToEndTest, MagicMouseSwipeFromItsNodeFiresItsTrigger)
{
    ASSERT_TRUE(kit.plug("mouse", "magic-mouse-two-finger-swipe-up.evemu")) << kit.error().toStdString();
    startProgram({kit.node("mouse")});
    // The Magic Mouse's two-finger swipe up.
    addTrigger("PVLTriggerTypeMagicMouse", 7);
    // The mouse is started; the user then turns to another application, whose triggers
    // the program looks up with the mouse connected.
    ASSERT_TRUE(pvlWaitUntil([&] { return !pivolan.logLines().filter("registered evdev-0x71").isEmpty(); },
                             ProgramUnderTest::kTimeoutMs))
        << qPrintable(deviceLog());
    frontXterm();
    const QStringList added = perform("mouse", "magic-mouse-two-finger-swipe-up.evemu", "7");
    EXPECT_TRUE(added.contains("7")) << qPrintable(added.join(' ')) << qPrintable(deviceLog());
    EXPECT_EQ(added.filter(QRegularExpression("^(?!7$)")), QStringList());
}

TEST_F(DeviceNodesEndToEndTest, TabletTapFromItsTouchSurfaceFiresItsTrigger)
{
    ASSERT_TRUE(kit.plug("tablet", "tablet-touch-two-finger-tap.evemu")) << kit.error().toStdString();
    // The tablet switch of the settings, on.
    setProgramDefault("PVLWacomEnabled", true);
    startProgram({kit.node("tablet")});
    addTrigger("PVLTriggerTypeTouchpadAll", 173);
    frontXterm();
    ASSERT_TRUE(pvlWaitUntil([&] { return !pivolan.logLines().filter("1 tablet(s) attached").isEmpty(); },
                             ProgramUnderTest::kTimeoutMs))
        << qPrintable(deviceLog());
    const QStringList added = perform("tablet", "tablet-touch-two-finger-tap.evemu", "173");
    EXPECT_TRUE(added.contains("173")) << qPrintable(added.join(' ')) << qPrintable(deviceLog());
    // Switching tablets on asked nothing about drivers.
    EXPECT_FALSE(display.run("xdotool", {"search", "--name", "Update Wacom Drivers"}));
}

TEST_F(DeviceNodesEndToEndTest, RemoteKeysAndTheirHoldFireAndAGrabbedRemoteKeepsThemFromTheDesktop)
{
    // The receiver is listed but not plugged in yet: no receiver is no missing support.
    startProgram({kit.node("remote")});
    // The remote's plug-in triggers: Menu and Menu held.
    addTrigger("PVLTriggerTypeOldAppleRemote", 2011);
    addTrigger("PVLTriggerTypeOldAppleRemote", 2012);
    frontXterm();
    ASSERT_TRUE(kit.plug("remote", "rc-remote-menu-press-and-hold.evemu")) << kit.error().toStdString();
    // Plugged in while the program runs: read, and held for the program alone.
    ASSERT_TRUE(kit.waitForLine("grabbed remote")) << qPrintable(deviceLog());
    NodeReader desktop;
    ASSERT_TRUE(desktop.open(kit.node("remote")));

    const QStringList added = perform("remote", "rc-remote-menu-press-and-hold.evemu", {"2011", "2012"});
    EXPECT_TRUE(added.contains("2011") && added.contains("2012"))
        << qPrintable(added.join(' ')) << qPrintable(deviceLog());
    EXPECT_EQ(added.filter(QRegularExpression("^(?!2011$|2012$)")), QStringList());
    EXPECT_TRUE(pivolan.logLines().filter("infrared remote not available on this system").isEmpty())
        << qPrintable(deviceLog());
    // The desktop got none of the keys while the program held the remote, and gets them
    // once the program has ended.
    EXPECT_EQ(desktop.keys.load(), 0);
    pivolan.endAll();
    ASSERT_TRUE(kit.waitForLine("released remote"));
    ASSERT_TRUE(kit.play("remote", "rc-remote-menu-press-and-hold.evemu"));
    EXPECT_TRUE(pvlWaitUntil([&] { return desktop.keys.load() > 0; }, ProgramUnderTest::kTimeoutMs));
}

TEST_F(DeviceNodesEndToEndTest, SiriRemoteButtonsPairedAsHidDeviceFireTheirTriggers)
{
    ASSERT_TRUE(kit.plug("siri", "siri-remote-play-pause-and-volume-up-hold.evemu")) << kit.error().toStdString();
    startProgram({kit.node("siri")});
    // Play/pause clicked and volume up held.
    addTrigger("PVLTriggerTypeSiriRemote", 323);
    addTrigger("PVLTriggerTypeSiriRemote", 332);
    frontXterm();
    // With its triggers in use the program takes the remote for itself.
    ASSERT_TRUE(kit.waitForLine("grabbed siri")) << qPrintable(deviceLog());
    const QStringList added = perform("siri", "siri-remote-play-pause-and-volume-up-hold.evemu", {"323", "332"});
    EXPECT_TRUE(added.contains("323") && added.contains("332"))
        << qPrintable(added.join(' ')) << qPrintable(deviceLog());
    EXPECT_EQ(added.filter(QRegularExpression("^(?!323$|332$)")), QStringList());
}

} // namespace
