// End to end on a real X display (Xvfb, openbox): keys typed with xdotool reach the
// running program's key-sequence recogniser, and with the legacy switch on its keyboard
// shortcuts arrive as system hot keys (key grabs on the root window). Both are read
// from the program's log.

#include "../e2e/ProgramStore.h"
#include "PvlXevWindow.h"

#include "model/Key.h"
#include "model/KeySequence.h"

#include <QDBusConnection>

namespace {

// Runs the real program against a store prepared by each test and judges the outcome by the lines
// it logs. The store, and any setting, has to be written before startProgram, which returns once a
// chosen log line is there and the program's window is up. Only then does xdotool send keys, and
// the test polls the log for the line that says the trigger ran. The two tests share the fixture's
// display and program but take different ways from key to trigger: a recorded sequence, and a
// grabbed shortcut.
constexpr qint64 kKeyboardShortcutClass = 9;
constexpr qint64 kKeySequenceType = 624;
constexpr qint64 kVirtualA = 0;
constexpr qint64 kVirtualB = 11;
constexpr qint64 kVirtualK = 40;
constexpr qint64 kCommandFlag = 0x100000;
// Types command-C: harmless wherever the keys land.
constexpr qint64 kTypeShortcutAction = -1;

class X11KeySequenceEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
    }
    void TearDown() override
    {
        // The program is a client of the display, so it ends first. GoogleTest also comes here
        // after a failed SetUp, when the display may not be running.
        pivolan.endAll();
        display.stop();
    }

    // Its assertions only leave this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    void startProgram(const QString& ready)
    {
        running = pvlStartProgramOnDisplay(pivolan, display);
        // An early exit also ends the wait, so a crash at launch is reported at once by the state
        // check below and not after the full timeout.
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            return !pivolan.logLines().filter(ready).isEmpty() || running->state() == QProcess::NotRunning;
        })) << log();
        ASSERT_EQ(running->state(), QProcess::Running) << log();
        ASSERT_TRUE(pvlWaitForProgramWindow(display, *running)) << log();
    }

    // Matches a substring anywhere in the log so far, so a line written before the call counts
    // too.
    bool logShows(const QString& line) const
    {
        return ProgramUnderTest::waitUntil([&] { return !pivolan.logLines().filter(line).isEmpty(); });
    }

    std::string log() const { return pivolan.logLines().join('\n').toStdString(); }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
    QProcess* running = nullptr;
};

TEST_F(X11KeySequenceEndToEndTest, ATypedTwoKeySequenceFiresItsTrigger)
{
    pvlWriteProgramStore(pivolan, [](pvl::ObjectContext& store, Preset* master, APP* global) {
        Gesture* row =
            PvlRows::addTrigger(store, global, master, kKeySequenceType, kKeyboardShortcutClass, kTypeShortcutAction);
        // Zero is a real key here (kVirtualA), so the row gets -1; its keys come from the sequence
        // alone.
        row->setKeycode(-1);
        row->setIsEnabled(true);
        row->setShortcut("55,8");
        auto* sequence = store.insert<KeySequence>();
        // Counts events, not keys: a down, a up, b down, b up make 4.
        sequence->setKeyCount(4);
        sequence->setBetweenTime(1.5);
        for (qint64 code : {kVirtualA, kVirtualB})
            for (bool down : {true, false}) {
                auto* key = store.insert<Key>();
                key->setCode(code);
                key->setDown(down);
                key->setRequired(true);
                key->setOrderRelevant(down);
                if (down)
                    sequence->addDownKeysObject(key);
                else
                    sequence->addUpKeysObject(key);
                // The same event again as a separate Key. The mixed list ends up as a down, a up,
                // b down, b up, the order in which xdotool sends them below.
                auto* mixed = store.insert<Key>();
                mixed->setCode(code);
                mixed->setDown(down);
                mixed->setRequired(true);
                sequence->addMixedKeysObject(mixed);
            }
        row->setKeySequence(sequence);
    });
    // The keyboard tap comes up for the sequences.
    ASSERT_NO_FATAL_FAILURE(startProgram("|short|eventtap success"));

    ASSERT_TRUE(display.run("xdotool", {"key", "--delay", "50", "a", "b"}));
    EXPECT_TRUE(logShows("|keyseq|key sequence fired")) << log();
    EXPECT_EQ(running->state(), QProcess::Running);
}

TEST_F(X11KeySequenceEndToEndTest, WithTheLegacySwitchOnAShortcutFiresThroughItsKeyGrab)
{
    pivolan.inProgramFolders([] {
        pvl::UserDefaults programDefaults;
        programDefaults.setBool(QStringLiteral("PVLUseOldKeyboardShortcutImplementation"), true);
        // Written out before the launch, since the program reads the setting in a process of its
        // own.
        programDefaults.synchronize();
    });
    pvlWriteProgramStore(pivolan, [](pvl::ObjectContext& store, Preset* master, APP* global) {
        Gesture* row = PvlRows::addTrigger(store, global, master, 0, kKeyboardShortcutClass, kTypeShortcutAction);
        row->setKeycode(kVirtualK);
        row->setModifierKeys(kCommandFlag);
        row->setTriggerOnDown(1);
        row->setIsEnabled(true);
        row->setShortcut("55,8");
    });
    ASSERT_NO_FATAL_FAILURE(startProgram("DIDLaunch END"));
    const auto xev = PvlXevWindow::start(display, {"keyboard"});
    ASSERT_TRUE(xev);
    ASSERT_TRUE(xev->focus(display));

    // Command is Control on X. The grab may come a moment after the launch: press until
    // the program answers.
    const bool fired = ProgramUnderTest::waitUntil([&] {
        // May press several times, so the trigger can run more than once; the test asks only for
        // one line.
        display.run("xdotool", {"key", "ctrl+k"});
        return !pivolan.logLines().filter("|short|system hot key ran its trigger on key down").isEmpty();
    });
    EXPECT_TRUE(fired) << log();
    // The main path's tap matched nothing.
    EXPECT_TRUE(pivolan.logLines().filter("|short|hot key ran its trigger").isEmpty()) << log();
    EXPECT_EQ(running->state(), QProcess::Running);
}

} // namespace
