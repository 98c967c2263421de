// The output volume table, and the actions on the system and on the program.

#include "SystemActionsTest.h"

#include "actions/PVLSoundVolume.h"
#include "platform/audio/AudioOutput.h"

#include <QDir>
#include <QProcess>

namespace {

using systemtest::SystemActionsTest;
using Device = pvl::SimAudioOutput::Device;

// Checks PVLSoundVolume against a simulated audio output, then the actions that call system
// services, the windows topic or the file manager. The volume tests install the simulated output
// after the base setup and read its recorded writes and the VOLUME log. The later tests go through
// action numbers and compare the calls that reached the simulated services, or the ACT log when a
// facility is refused. Work that is put off, such as the late mute or the login screen, appears
// only after the test advances the simulated time or queue.
class OutputVolumeTest : public SystemActionsTest
{
protected:
    void SetUp() override
    {
        SystemActionsTest::SetUp();
        pvl::setAudioOutput(&audio);
    }
    void TearDown() override
    {
        // Clears the global pointer while audio still exists; the member is destroyed only after
        // TearDown() has returned.
        pvl::setAudioOutput(nullptr);
        SystemActionsTest::TearDown();
    }
    pvl::SimAudioOutput audio;
};

// The requested volume is first clamped to 0..1. A value near 0 counts as silence: with mute
// allowed the device is muted and its volume kept, otherwise the low volume is written at once and
// the mute follows on the next turn. A louder value writes the volume and then clears the mute.
TEST_F(OutputVolumeTest, SetVolumeTable)
{
    struct Case
    {
        const char* name;
        Device device;
        float volume;
        bool allowMute;
        // Texts such as "volume 0x2 0.4" and "mute 0x2 1", with the device number in hex. A write
        // that fails is not listed, as the two failing rows show.
        QStringList writes; // at once
        QStringList deferredWrites; // on the main queue's next turn
        QStringList log;
    };
    // A default Device takes both volume and mute writes; each variant below takes away or breaks
    // one ability.
    Device noMute;
    noMute.hasMute = false;
    Device fixedMute;
    fixedMute.muteSettable = false;
    Device fixedVolume;
    fixedVolume.volumeSettable = false;
    Device volumeFails;
    volumeFails.volumeWriteFails = true;
    Device unmuteFails;
    unmuteFails.muteWriteFails = true;
    Device noVolume;
    noVolume.hasVolume = false;
    // 0.003 and 0.004 count as silence while 0.4 does not. Without a mute property the late step
    // writes volume 0 in place of the mute.
    const Case cases[] = {
        {"above one",
         {},
         1.2f,
         false,
         {"volume 0x2 1", "mute 0x2 0"},
         {},
         {"Tentative volume ( 1.20) was out of range; reset to  1.00"}},
        {"below zero",
         {},
         -0.5f,
         true,
         {"mute 0x2 1"},
         {},
         {"Tentative volume (-0.50) was out of range; reset to  0.00"}},
        {"silence without mute allowed: set low, then muted",
         {},
         0.003f,
         false,
         {"volume 0x2 0.003", "mute 0x2 0"},
         {"mute 0x2 1"},
         {}},
        {"silence with mute allowed: muted, volume kept", {}, 0, true, {"mute 0x2 1"}, {}, {}},
        {"plain volume", {}, 0.4f, true, {"volume 0x2 0.4", "mute 0x2 0"}, {}, {}},
        {"no mute property: silence is volume 0", noMute, 0, true, {"volume 0x2 0"}, {}, {}},
        {"no mute property, low volume then silence",
         noMute,
         0.004f,
         false,
         {"volume 0x2 0.004"},
         {"volume 0x2 0"},
         {}},
        {"mute that cannot be set",
         fixedMute,
         0,
         true,
         {},
         {},
         {"Should mute device 0x2 but did not success", "The volume of device 0x2 cannot be set"}},
        {"volume that cannot be set", fixedVolume, 0.5f, false, {}, {}, {"The volume of device 0x2 cannot be set"}},
        {"no volume property", noVolume, 0.5f, false, {}, {}, {"The device 0x2 does not have a volume to set"}},
        {"volume write fails, unmute works",
         volumeFails,
         0.5f,
         false,
         {"mute 0x2 0"},
         {},
         {"The device 0x2 was unable to set volume"}},
        {"unmute fails", unmuteFails, 0.5f, false, {"volume 0x2 0.5"}, {}, {"Unable to set volume for device 0x2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log covers the whole test, so the row's own messages are those after this count.
        const int logBefore = int(logged("VOLUME").size());
        // Puts a new device state in place for each row, so a mute or volume left by the row
        // before does not carry over.
        audio.setDevice(2, c.device);
        audio.setDefaultDevice(2);
        PVLSoundVolume::setSystemVolume(c.volume, c.allowMute);
        EXPECT_EQ(audio.takeWrites(), c.writes);
        // Gives the main queue its next turn without moving the time on, which lets the deferred
        // mute run. The log is compared after it, so messages from that turn count too.
        advance(0);
        EXPECT_EQ(audio.takeWrites(), c.deferredWrites);
        EXPECT_EQ(logged("VOLUME").mid(logBefore), c.log);
    }
}

// A reading above 1 is cut to 1, and a device that is missing or cannot be read gives 0 instead of
// an error. The log tells the reasons apart.
TEST_F(OutputVolumeTest, ReadingAndMissingDevices)
{
    Device loud;
    loud.volume = 1.3f;
    audio.setDevice(1, loud);
    audio.setDefaultDevice(1);
    EXPECT_EQ(PVLSoundVolume::systemVolume(), 1.0f);
    loud.volume = 0.25f;
    audio.setDevice(1, loud);
    EXPECT_EQ(PVLSoundVolume::systemVolume(), 0.25f);
    EXPECT_EQ(PVLSoundVolume::defaultOutputDevice(), 1u);

    Device unreadable;
    unreadable.readFails = true;
    audio.setDevice(1, unreadable);
    EXPECT_EQ(PVLSoundVolume::systemVolume(), 0.0f);
    Device noVolume;
    noVolume.hasVolume = false;
    audio.setDevice(1, noVolume);
    EXPECT_EQ(PVLSoundVolume::systemVolume(), 0.0f);

    audio.setDefaultDevice(0);
    EXPECT_EQ(PVLSoundVolume::systemVolume(), 0.0f);
    PVLSoundVolume::setSystemVolume(0.5f);
    // From here the lookup of the default device itself fails, and device number 0 stands for
    // having none.
    audio.setDefaultDeviceStatus(pvl::AudioOutput::Status::NoSuchProperty);
    EXPECT_EQ(PVLSoundVolume::defaultOutputDevice(), 0u);
    audio.setDefaultDeviceStatus(pvl::AudioOutput::Status::Failed);
    EXPECT_EQ(PVLSoundVolume::systemVolume(), 0.0f);
    // The one attempt to set a volume ran with device 0, so nothing may have been written.
    EXPECT_EQ(audio.takeWrites(), QStringList());
    EXPECT_EQ(logged("VOLUME"),
              (QStringList{"Unable to read volume for device 0x1", "No volume control for device 0x1", "Device unknown",
                           "Unable to get default audio device", "Unable to get output audio device"}));
}

// Uses the common fixture unchanged; it has no simulated audio output of its own.
class SystemCallsTest : public SystemActionsTest
{ };

TEST_F(SystemCallsTest, SessionControlsGoToTheSystemServices)
{
    makeSystem();
    perform(14);
    perform(15);
    perform(202);
    perform(9);
    // Four actions ran but three calls are here: the switch to the login screen (9) waits up to
    // 0.2 seconds. Action 14 suspends directly because no overview is open; otherwise it would
    // only close that.
    EXPECT_EQ(services.takeCalls(), (QStringList{"suspend", "logOut", "startScreenSaver"}));
    advance(0.2);
    EXPECT_EQ(services.takeCalls(), QStringList{"switchToLoginScreen"});
    EXPECT_TRUE(takeWithoutTail().contains("pointer:setMoving:(NO)"));

    // Refusals are reported, not hidden.
    services.setAvailable(false);
    perform(202);
    perform(9);
    // The login screen is asked for after its delay, so its refusal cannot be in the log before
    // this.
    advance(0.2);
    const QStringList lines = logged("ACT");
    EXPECT_TRUE(lines.contains("the screen saver not available on this system"));
    EXPECT_TRUE(lines.contains("the login window not available on this system"));
}

// Each action is handed to the windows topic as a single call and clears the overview memory.
// Without the accessibility permission nothing reaches that topic.
TEST_F(SystemCallsTest, WindowUnderPointerOperationsNeedAccessibility)
{
    makeSystem();
    const std::pair<qint64, const char*> cases[] = {{112, "makeFullScreen"},
                                                    {102, "closeWindowUnderCursor"},
                                                    {106, "minimizeWindowUnderCursor"},
                                                    {107, "zoomWindowUnderCursor"},
                                                    {204, "bringToFrontWindowUnderCursor"}};
    for (const auto& [action, name] : cases) {
        // Any value other than -1 would do; it makes the clearing visible.
        actions->setLastPerformedAction(3);
        perform(action);
        EXPECT_EQ(takeWithoutTail(), QStringList{QStringLiteral("windows:%1()").arg(name)});
        EXPECT_EQ(actions->lastPerformedAction(), -1);
    }
    permissions.setProcessTrusted(false);
    perform(102);
    EXPECT_EQ(takeWithoutTail(), QStringList());
}

TEST_F(SystemCallsTest, FileManagerAndTheUnavailableOnes)
{
    makeSystem();
    perform(10);
    EXPECT_EQ(desktop.openedURLs(), QList<QUrl>{QUrl::fromLocalFile(QDir::homePath())});
    for (qint64 action : {16, 173, 197})
        perform(action);
    const QStringList lines = logged("ACT");
    for (const char* what : {"the file manager's hidden files", "Siri", "dark mode"})
        EXPECT_TRUE(lines.contains(QStringLiteral("%1 not available on this system").arg(what))) << what;
    // Do Not Disturb is the notification server's; one that cannot is told once.
    services.takeCalls();
    perform(200);
    EXPECT_EQ(services.takeCalls(), QStringList{"toggleDoNotDisturb"});
    services.setAvailable(false);
    perform(200);
    perform(200);
    // Two refusals, one message.
    EXPECT_EQ(logged("ACT").filter("Do Not Disturb").size(), 1);
}

TEST_F(SystemCallsTest, FinderDefaultReadings)
{
    // Case and a trailing newline are ignored, but the whole text must match: "10" and "yes
    // please" begin like accepted values and still read as off.
    const std::pair<const char*, bool> cases[] = {{"1\n", true},  {"YES", true},  {"true\n", true},
                                                  {"TRUE", true}, {"0\n", false}, {"NO", false},
                                                  {"", false},    {"10", false},  {"yes please", false}};
    for (const auto& [text, on] : cases)
        EXPECT_EQ(PVLSystemActions::defaultReadsAsOn(QLatin1String(text)), on) << text;
}

TEST_F(SystemCallsTest, PriorityHelperCommandsQuoteEveryPath)
{
    // The path holds both kinds of quotes, spaces, a semicolon, a tilde and a command
    // substitution, each of which a shell would treat specially if left unquoted.
    const QString bundle = QStringLiteral("/Apps/It's \"Pivolan\"; rm -rf ~ $(id)/Pivolan.app");
    const QList<QStringList> install = PVLSystemActions::processPriorityInstallCommands(bundle);
    ASSERT_EQ(install.size(), 5);
    EXPECT_EQ(install[1],
              (QStringList{"cp", "-R", bundle + "/Contents/Resources/PivoloProcessPrioWatcher.app",
                           "/Library/Application Support/Pivolan"}));
    // A shell reading the line gets back exactly the argument lists.
    const QString line = PVLSystemActions::shellLine(install);
    QStringList calls;
    // Splitting is possible because the path itself has no " && ". The "a " in front makes each
    // command the arguments of a shell function that prints them, so cp and the others do not run.
    for (const QString& command : line.split(" && "))
        calls << "a " + command;
    QProcess sh;
    sh.start("sh", {"-c", "a() { printf '%s|' \"$@\"; echo; }; " + calls.join("; ")});
    // This is a real process, so the wait is in real time and not on the simulated clock.
    ASSERT_TRUE(sh.waitForFinished(30000));
    QStringList expected;
    // The function prints a bar after each argument, the last included: cp and -R would come out
    // as "cp|-R|".
    for (const QStringList& command : install)
        expected << command.join('|') + '|';
    EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts), expected);

    // With both arguments false there is nothing to remove and the list is empty; with both true
    // it has eight commands.
    EXPECT_EQ(PVLSystemActions::processPriorityUninstallCommands(false, false), QList<QStringList>());
    EXPECT_EQ(PVLSystemActions::processPriorityUninstallCommands(true, true).size(), 8);

    // Here the helper does not exist: the commands are built and the action says so.
    makeSystem();
    system->installProcessPriorityHelper();
    EXPECT_EQ(system->recordedHelperCommands().size(), 5);
    EXPECT_TRUE(logged("ACT").contains("the process priority helper not available on this system"));
}

} // namespace
