// The hot-key table's keys, the recursion guard, the tap's life (creation, the retry and
// the restart, the typing pause) and the grabs that follow the table.

#include "KeyboardFixture.h"

#include "app/PVLLog.h"
#include "app/PVLLogger.h"

#include <QFile>

namespace {

using Outcome = pvl::EventTapChain::CreationOutcome;

// The key code, the flags and the keyboard type are packed into one number, with type 0 for every
// keyboard.
TEST(KestrixCenterKeys, TableKeyOfCommandKWithAndWithoutKeyboardType)
{
    // 40 * 100000000 + 1048576 gives 4001048576, and type 58 adds 58 * 1234 = 71572 for
    // 4001120148. Both are beyond a 32-bit int, hence the LL.
    EXPECT_EQ(KestrixCenter::tableKey(40, 0x100000, 0), 40LL * 100000000 + 0x100000);
    EXPECT_EQ(KestrixCenter::tableKey(40, 0x100000, 58), 40LL * 100000000 + 0x100000 + 58 * 1234);
}

class KeyboardInputTest : public KeyboardFixture
{
protected:
    // Asks with the same lookup that the tap's keys rely on, so a query with a keyboard type can
    // also be answered by an entry for every keyboard. A query with type 0 does not find an entry
    // limited to one type.
    bool registered(int key, quint64 flags = kCmd, qint64 type = 0)
    {
        return input->center.hotkeyWithKeyCodeAndModifiersAndKeyboardType(key, qint64(flags), type) != nullptr;
    }
};

TEST_F(KeyboardInputTest, LookupFallsBackToEveryKeyboardButNotTheOtherWay)
{
    start();
    auto& r = input->registrator;
    // The last argument is the keyboard type: 0 enters K for every keyboard, 58 below limits J to
    // one type. Asking for K with 58 falls back to the general entry, while J with 43 finds
    // nothing.
    auto any = r.addHotKeyWithCode(kK, kCmd, true, 0, 0, false, false, 0);
    auto only58 = r.addHotKeyWithCode(kJ, kCmd, true, 0, 0, false, false, 58);
    EXPECT_EQ(input->center.hotkeyWithKeyCodeAndModifiersAndKeyboardType(kK, kCmd, 58), any);
    EXPECT_EQ(input->center.hotkeyWithKeyCodeAndModifiersAndKeyboardType(kJ, kCmd, 58), only58);
    EXPECT_EQ(input->center.hotkeyWithKeyCodeAndModifiersAndKeyboardType(kJ, kCmd, 43), nullptr);
    EXPECT_EQ(input->center.hotkeyWithKeyCodeAndModifiersAndKeyboardType(-1, kCmd, 0), nullptr);
    // A negative key code is not entered, and the answer is still YES.
    EXPECT_TRUE(input->center.registerHotKey(
        std::make_shared<Kestrix>(input->center, "PVLKey", PVLKeyCombo{-1, kCmd}, true, 0, 0, false)));
    // The two entries made above; the one with key code -1 was answered with true but left out.
    EXPECT_EQ(input->center.count(), 2);
    input->center.unregisterHotKeyWithKeyCode(kJ, kCmd, 0); // no fallback on removal
    EXPECT_TRUE(registered(kJ, kCmd, 58));
}

TEST_F(KeyboardInputTest, RecursionGuardEmptiesTheTableWhileTheTriggerRunsAndBringsKeysBack)
{
    // Three kinds of row: a global one and an app one that both use the guard, and one with action
    // 101, whose key must stay in the table while the guard is on.
    add({.desc = "G", .preventRecursiveTriggers = true});
    add({.desc = "A", .keyCode = kJ, .preventRecursiveTriggers = true, .app = "org.example.editor"});
    add({.desc = "OnOff", .keyCode = kL, .action = 101});
    start();
    QStringList during;
    // Records the table as it is in the middle of a run. "A:K0J0L1" means that while A ran, K and
    // J were gone and L was still there.
    env.onRun = [&](Gesture* row) {
        during << row->desc() + QString(":K%1J%2L%3").arg(registered(kK)).arg(registered(kJ)).arg(registered(kL));
    };
    env.elapsed = [this] { return clock.now() - startTime; };

    // An app row: global keys back at once, the app's after 0.3 s. The rebuild also
    // ends the held key, so its release passes.
    play({down(kJ, kCmd), up(kJ, kCmd)});
    EXPECT_TRUE(registered(kK));
    EXPECT_FALSE(registered(kJ));
    // The first press and release come at 0 s, when J is still missing, and both pass. After 0.31
    // s, just beyond the delay of 0.3 s, J is back and A runs again.
    play({down(kJ, kCmd), up(kJ, kCmd), wait(0.31), down(kJ, kCmd), up(kJ, kCmd)});
    // A global row: the global keys back at once, the app's only at the next app
    // rebuild (or when an earlier app row's delay runs out).
    play({down(kK, kCmd), up(kK, kCmd)});
    EXPECT_TRUE(registered(kK));
    EXPECT_FALSE(registered(kJ));
    // Stands for the next app rebuild, which enters the rows of the frontmost app again.
    input->registrator.unregisterAllNotNeeded();
    EXPECT_TRUE(registered(kJ));

    // Three runs, although J was pressed three times and K once: the press of J during the delay
    // ran nothing.
    EXPECT_EQ(during.join(' ').toStdString(), "A:K0J0L1 A:K0J0L1 G:K0J0L1");
    EXPECT_EQ(env.log.join(' ').toStdString(),
              "swallow run:A@0 pass pass pass swallow run:A@0.31 pass swallow run:G@0.31 swallow");
}

TEST_F(KeyboardInputTest, OnOffShortcutSurvivesClearingAndWorksWhileDisabledForTheApp)
{
    add({.desc = "G"});
    add({.desc = "OnOff", .keyCode = kL, .action = 101});
    add({.desc = "AppOnOff", .keyCode = kJ, .action = 101, .app = "org.example.editor"});
    // Set before start(), so the table is filled in the disabled state from the outset: the plain
    // row on K is left out, while both rows with action 101 get in.
    env.disabled = true;
    start();
    EXPECT_FALSE(registered(kK));
    // Clears the table but has to keep the rows with action 101, the global one and the one for
    // the app, or there would be no key left to switch the program on again.
    input->registrator.unregisterAll();
    EXPECT_TRUE(registered(kL));
    EXPECT_TRUE(registered(kJ));
    play({down(kL, kCmd), up(kL, kCmd)});
    EXPECT_EQ(env.log.join(' ').toStdString(), "swallow run:OnOff swallow");
}

TEST_F(KeyboardInputTest, RowsOutOfRangeAreSkippedWithALogLineThatNamesNoKey)
{
    // 0x12345 is 74565 and does not fit the 16 bits of a key code.
    add({.desc = "Huge", .keyCode = 0x12345});
    add({.desc = "BadType", .keyCode = kJ, .keyboardType = 4000});
    add({.desc = "Fine", .keyCode = kL});
    // A key sequence (type 624 of the keyboard class) has no key of its own: it is no
    // hot key, and no invalid one either.
    Gesture* sequence = add({.desc = "Sequence", .keyCode = -1});
    // Set afterwards because add() always creates triggers of type 0.
    sequence->setGestureType(624);
    auto logger = std::make_shared<PVLLogger>(homePath() + "/Logs");
    // Must be in place before start(), since the lines looked for are written while the table is
    // filled.
    PVLLogAddLogger(logger);
    start();
    // Pushes the lines out to the files, which are read right after this.
    PVLLogFlush();
    QStringList lines;
    for (const QString& path : logger->sortedLogFilePaths()) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            lines += QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // Taken out again so that later tests in the same program do not write to this test's files.
    PVLLogRemoveLogger(logger);
    EXPECT_EQ(input->center.count(), 1);
    EXPECT_TRUE(registered(kL));
    // One line each for the rows Huge and BadType. The sequence row also has no usable key, but
    // must not be reported.
    const QStringList skipped = lines.filter("invalid key");
    EXPECT_EQ(skipped.size(), 2);
    // Checks every line of the log and not just the two above: neither the key code, as decimal
    // 74565, nor the keyboard type may appear in it.
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QString::number(0x12345)) || line.contains("4000")) << line.toStdString();
    const QList<pvl::EventGrab> grabs = input->handler.hotKeyGrabs();
    ASSERT_EQ(grabs.size(), 1);
    EXPECT_EQ(grabs.first().keyCode, kL);
}

TEST_F(KeyboardInputTest, GrabsFollowTheTableTheTapAndTheLegacyMode)
{
    add({.desc = "G"});
    add({.desc = "A", .keyCode = kJ, .modifiers = kCmd | kShiftFlag, .app = "org.example.editor"});
    start();
    // Turns the grabs into sorted text, so their order in the chain does not matter. "38/120000"
    // is J with Command and Shift (0x100000 + 0x20000), and a trailing "!" marks a grab that is
    // exact about Caps Lock. The name hides the fixture's key state inside this test.
    auto keys = [&] {
        QStringList k;
        for (const pvl::EventGrab& g : chain.grabs())
            k << QString("%1/%2%3").arg(g.keyCode).arg(g.modifiers, 0, 16).arg(g.capsLockExact ? "!" : "");
        k.sort();
        return k.join(' ');
    };
    EXPECT_EQ(keys(), "38/120000 40/100000");
    // Changing the answer of the environment does not touch the table; the rebuild on the next
    // line drops the row of the app that is no longer in front.
    env.front = "org.example.other";
    input->registrator.unregisterAllNotNeeded();
    EXPECT_EQ(keys(), "40/100000");
    // Both are needed: the environment answers when the handler asks, and the call tells the
    // handler that something changed.
    env.recordingShortcut = true;
    input->handler.setRecordingShortcut(true);
    EXPECT_EQ(keys(), "");
    env.recordingShortcut = false;
    input->handler.setRecordingShortcut(false);
    EXPECT_EQ(keys(), "40/100000");
    defaults->setBool("PVLIgnoreCapsLockForShortcuts", true);
    // The handler takes up changed settings, here Caps Lock and below the legacy mode, when it is
    // told of them.
    input->handler.userDefaultsChanged();
    EXPECT_EQ(keys(), "40/100000!");
    env.legacy = true;
    input->handler.userDefaultsChanged();
    EXPECT_EQ(keys(), "");
    // With the input gone, its tap and grabs must have left the chain, which lives on in the
    // fixture.
    input.reset();
    EXPECT_EQ(keys(), "");
}

TEST_F(KeyboardInputTest, WhileRecordingOrInTheLegacyModeEveryKeyPassesAndStillPausesGestures)
{
    add({.desc = "G"});
    defaults->setDouble("disableAfterKeyboardInput", 0.05);
    start();
    env.recordingShortcut = true;
    env.elapsed = [this] { return clock.now() - startTime; };
    play({down(kK, kCmd), up(kK, kCmd), wait(0.1)});
    env.recordingShortcut = false;
    env.legacy = true;
    // K is a registered shortcut but passes in this mode too, and its pause runs from 0.1 s to
    // 0.15 s.
    play({down(kK, kCmd), wait(0.1)});
    EXPECT_EQ(env.log.join(' ').toStdString(),
              "pause@0 pass pause@0 pass resume@0.05 resume@0.05 pause@0.1 pass resume@0.15");
}

TEST_F(KeyboardInputTest, TheTapExistsOnlyForAReason)
{
    struct Case
    {
        QVariant pause;
        bool exists;
    };
    // No setting, 0 and 0.03 are no reason for a tap, while 0.05 is one; the limit lies somewhere
    // between the last two.
    for (const Case& c : {Case{QVariant(), false}, Case{0, false}, Case{0.03, false}, Case{0.05, true}}) {
        defaults->setObject("disableAfterKeyboardInput", c.pause);
        // A new input for each value, so that a tap of the round before cannot count. The new one
        // is built before the old one is destroyed.
        input = std::make_unique<PVLKeyboardInput>(env, chain);
        advance(1);
        EXPECT_EQ(input->handler.tapOn(), c.exists) << c.pause.toString().toStdString();
        EXPECT_EQ(input->handler.isEventTapNeeded(), c.exists);
        // Shortcuts are a reason of their own, so from here on the tap must exist whatever the
        // pause is.
        input->handler.setShortcutsUsed(true);
        advance(1);
        EXPECT_TRUE(input->handler.tapOn());
    }
    // The program's legacy mode needs no tap for shortcuts.
    defaults->setObject("disableAfterKeyboardInput", QVariant());
    // Turned on before the new input is made. The pause setting was cleared above, so shortcuts
    // are the only possible reason left, and in this mode they are not enough.
    env.legacy = true;
    input = std::make_unique<PVLKeyboardInput>(env, chain);
    input->handler.setShortcutsUsed(true);
    advance(1);
    EXPECT_FALSE(input->handler.tapOn());
    // Without accessibility trust no tap is made.
    env.legacy = false;
    env.trusted = false;
    // Asks for the tap directly, so the missing trust alone has to prevent it.
    input->handler.createEventTap();
    advance(1);
    EXPECT_FALSE(input->handler.tapOn());
}

TEST_F(KeyboardInputTest, TheSystemDisablingTheTapStopsRepeatsAndTheTapWorksAgain)
{
    add({.desc = "R", .repeatRate = 0.1});
    start();
    env.elapsed = [this] { return clock.now() - startTime; };
    play({down(kK, kCmd), wait(0.15)});
    // Comes at 0.15 s, between the repeat at 0.1 s and the one due at 0.2 s. The half second that
    // follows must bring no more runs, although K is still held down.
    source.timeOut(*input->handler.shortcutEventMachPort());
    play({wait(0.5), up(kK, kCmd), down(kK, kCmd), up(kK, kCmd)});
    // The release at 0.65 s is still swallowed, and the new press at the same moment runs the row
    // again, which shows that the tap is back.
    EXPECT_EQ(env.log.join(' ').toStdString(), "swallow run:R@0 run:R@0.1 swallow swallow run:R@0.65 swallow");
}

TEST_F(KeyboardInputTest, FailedCreationsRetryOnceThenRestartOncePerEpisode)
{
    // Every creation from here on fails until the outcome is changed further down.
    source.setCreationOutcome(Outcome::Failed);
    input = std::make_unique<PVLKeyboardInput>(env, chain);
    input->handler.setShortcutsUsed(true);
    advance(5);
    // The first failure is retried; the second restarts the program.
    EXPECT_EQ(source.creationCount(), 2);
    EXPECT_EQ(env.restarts, 1);
    // The mark is kept in the settings and not in the input, so the next input can tell that a
    // restart has already been tried.
    EXPECT_TRUE(defaults->boolForKey(PVLKeyboardShortcutHandler::kRestartedKey));

    // The restarted program: the second failure allows one more try, the third ends it.
    input = std::make_unique<PVLKeyboardInput>(env, chain);
    // The source counts over the whole test, so the tries of the second input are taken as a
    // difference: 5 - 2 = 3.
    const int before = source.creationCount();
    input->handler.setShortcutsUsed(true);
    advance(5);
    EXPECT_EQ(source.creationCount() - before, 3);
    // Still the one from the first input: the mark prevents a second restart, which would
    // otherwise go on in a loop as long as creation fails.
    EXPECT_EQ(env.restarts, 1);
    EXPECT_EQ(env.activations, 2);
    EXPECT_FALSE(input->handler.tapOn());

    // A later success clears the mark.
    source.setCreationOutcome(Outcome::Created);
    input->handler.createEventTap();
    advance(1);
    EXPECT_TRUE(input->handler.tapOn());
    // With the mark gone, a later series of failures counts as a new episode.
    EXPECT_FALSE(defaults->boolForKey(PVLKeyboardShortcutHandler::kRestartedKey));
}

TEST_F(KeyboardInputTest, KeySequencesSeeEveryKeyOutsideShortcutRecording)
{
    add({.desc = "G"});
    start();
    // There are no sequence rows here, so the feeding of keys has to be turned on by hand.
    input->handler.activateKeySequences();
    play({down(kK, kCmd), up(kK, kCmd), down(kL, 0)});
    // Both events of K are counted although K is a shortcut and is swallowed, and so is the press
    // of L, which is no shortcut.
    EXPECT_EQ(input->recognizer.currentKeySequence().size(), 3u);
    env.recordingShortcut = true;
    play({down(kL, 0)});
    EXPECT_EQ(input->recognizer.currentKeySequence().size(), 3u);
}

TEST_F(KeyboardInputTest, UnmatchedKeysTouchNoStore)
{
    add({.desc = "G"});
    start();
    // start() reads the rows to fill the table, so the count begins after it.
    env.storeUses = 0;
    // Misses of three kinds: a key that is not in the table, the right key without modifiers, and
    // the right key with Shift on top. The flags must match as a whole: 0x120000 is not 0x100000.
    play({down(kL, kCmd), up(kL, kCmd), down(kK, 0), up(kK, 0), down(kK, kCmd | kShiftFlag)});
    EXPECT_EQ(env.log.join(' ').toStdString(), "pass pass pass pass pass");
    EXPECT_EQ(env.storeUses, 0);
}

TEST_F(KeyboardInputTest, SyntheticModifiersOfTheHotKeyAreReleased)
{
    add({.desc = "G", .modifiers = kCmd | kShiftFlag});
    start();
    play({down(kK, kCmd | kShiftFlag)});
    // Only the two modifiers of the shortcut are looked at; other released bits would do no harm.
    EXPECT_EQ(env.released & (kCmd | kShiftFlag), kCmd | kShiftFlag);
}

// The rows a hot key runs are kept between presses: every change of the store shows at
// the next press, in the main and in the legacy mode. (The table is not rebuilt between
// the presses here, so the key stays grabbed and is swallowed; what runs changes.)
class HotKeyRowsFollowTheStore;
// One edit and what the second press must then give. The edit gets the fixture as well as the row,
// as some cases change the preset, the store or the environment. The fixture class is declared
// ahead because its own parameter type needs this struct to be complete.
struct StoreEditCase
{
    const char* name;
    std::function<void(HotKeyRowsFollowTheStore&, Gesture* row)> edit;
    const char* secondPress;
};

// The parameter pairs an edit with the mode, true for legacy. The using lines make protected
// members public, since the edits are free lambdas outside the class.
class HotKeyRowsFollowTheStore : public KeyboardFixture,
                                 public ::testing::WithParamInterface<std::tuple<StoreEditCase, bool>>
{
public:
    using KeyboardFixture::active;
    using KeyboardFixture::add;
    using KeyboardFixture::env;
    using KeyboardFixture::store;
};

TEST_P(HotKeyRowsFollowTheStore, AnEditBetweenTwoPressesShowsAtTheSecond)
{
    const auto& [c, legacy] = GetParam();
    // Set before start(), so the input works in this mode from its first moment.
    env.legacy = legacy;
    Gesture* row = add({.desc = "G"});
    // Does not run while org.example.editor is in front. It is there for the case that switches
    // the app.
    add({.desc = "other app", .app = "org.example.other"});
    start();
    play({down(kK, kCmd), up(kK, kCmd)});
    ASSERT_EQ(env.log.join(' ').toStdString(), "swallow run:G swallow");
    env.log.clear();
    // No rebuild follows, so a changed result can only come from the rows being looked up anew.
    c.edit(*this, row);
    play({down(kK, kCmd), up(kK, kCmd)});
    EXPECT_EQ(env.log.join(' ').toStdString(), c.secondPress);
}

// "swallow swallow" means that the key was still grabbed but no row was left to run. Two global
// rows on one key bring up the menu, while a row for the frontmost app wins over the global one
// without a menu. The expected text is the same for both modes.
std::vector<StoreEditCase> storeEditCases()
{
    return {
        {"Nothing", [](HotKeyRowsFollowTheStore&, Gesture*) {}, "swallow run:G swallow"},
        {"KeyCodeChanged", [](HotKeyRowsFollowTheStore&, Gesture* row) { row->setKeycode(kJ); }, "swallow swallow"},
        {"ModifiersChanged", [](HotKeyRowsFollowTheStore&, Gesture* row) { row->setModifierKeys(qint64(kShiftFlag)); },
         "swallow swallow"},
        {"Deleted", [](HotKeyRowsFollowTheStore& f, Gesture* row) { f.store->deleteObject(row); }, "swallow swallow"},
        {"PresetTurnedOff", [](HotKeyRowsFollowTheStore& f, Gesture*) { f.active->setActivated(0); },
         "swallow swallow"},
        {"SecondRowOnTheKey", [](HotKeyRowsFollowTheStore& f, Gesture*) { f.add({.desc = "H"}); },
         "swallow menu:G+H swallow"},
        {"RowForTheFrontmostApp",
         [](HotKeyRowsFollowTheStore& f, Gesture*) { f.add({.desc = "A", .app = "org.example.editor"}); },
         "swallow run:A swallow"},
        {"FrontmostAppSwitched",
         [](HotKeyRowsFollowTheStore& f, Gesture*) {
             // The edit changes no row, so the kept rows must also depend on which app is in
             // front.
             f.env.front = QStringLiteral("org.example.other");
             f.env.frontName = QStringLiteral("Other");
         },
         "swallow run:other app swallow"},
    };
}

// Eight edits in two modes make 16 tests.
INSTANTIATE_TEST_SUITE_P(Edits, HotKeyRowsFollowTheStore,
                         ::testing::Combine(::testing::ValuesIn(storeEditCases()), ::testing::Bool()),
                         [](const auto& info) {
                             // Gives names such as "Deleted" and "DeletedLegacy". GoogleTest needs
                             // them to be unique and made of letters and digits, which the case
                             // names must respect.
                             return std::string(std::get<0>(info.param).name) +
                                 (std::get<1>(info.param) ? "Legacy" : "");
                         });

} // namespace
