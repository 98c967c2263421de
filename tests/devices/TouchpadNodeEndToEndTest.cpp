// The running program reads a touchpad from an event node, as it reads
// /dev/input/event*: the node is served by the device node kit and named in
// PIVOLAN_INPUT_NODES, since these machines have neither /dev/uinput nor udev. The
// program runs on Xvfb with openbox from an empty store; its scripting command on the
// bus (gdbus) adds one trigger per gesture whose action appends the trigger's type to a
// file; the kit replays each recorded gesture at its recorded pace and the file tells
// what fired. A second reader of the node stands where the desktop's own libinput would.

#include "../e2e/ProgramUnderTest.h"
#include "PvlEvdevNodeKit.h"
#include "PvlXDisplayFixture.h"

#include "platform/evdev/EvdevDevices.h"

#include <QDBusConnection>
#include <QJsonDocument>
#include <QJsonObject>

#include <linux/input.h>

#include <atomic>

namespace {

class TouchpadNodeEndToEndTest : public ::testing::Test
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
        const QString answer =
            command("add_new_trigger",
                    QStringLiteral("{'json': <'%1'>}")
                        .arg(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))));
        ASSERT_TRUE(answer.contains(id)) << qPrintable(answer);
    }

    // What the program's log says of its devices, for failure messages.
    QString deviceLog() const
    {
        return "\n" +
            pivolan.logLines().filter(QRegularExpression("\\|(M|STDEV|ASL|script|EX|short|LAUNCH)\\|")).join('\n');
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
    QStringList perform(const QString& node, const QString& recording, const QString& expected)
    {
        const qsizetype before = fired().size();
        for (int attempt = 0; attempt < 12; ++attempt) {
            EXPECT_TRUE(kit.play(node, recording)) << kit.error().toStdString();
            if (pvlWaitUntil([&] { return fired().mid(before).contains(expected); }, 4000))
                break;
        }
        return fired().mid(before);
    }

    PvlXDisplay display;
    PvlEvdevNodeKit kit;
    ProgramUnderTest pivolan;
    QProcess* running = nullptr;
    QString firedPath;
};

TEST_F(TouchpadNodeEndToEndTest, GesturesFromTheTouchpadNodeFireTheirTriggers)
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
    std::unique_ptr<pvl::EvdevReader> desktop = pvl::EvdevReader::open(kit.node("touchpad"));
    ASSERT_TRUE(desktop);
    std::atomic<int> desktopFrames = 0;
    pvl::EvdevReader::Sinks sinks;
    sinks.event = [&](double, int type, int code, int) {
        if (type == EV_SYN && code == SYN_REPORT)
            ++desktopFrames;
    };
    desktop->start(std::move(sinks));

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
    EXPECT_GE(desktopFrames.load(), int(std::size(rows)) * 4);
    desktop->stop();
}

TEST_F(TouchpadNodeEndToEndTest, UnpluggedTouchpadIsReadAgainWhenPluggedBackIn)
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

} // namespace
