// The legacy path: keyboard shortcuts as system hot keys (grabs on the simulated tap
// chain), with the key state of the hardware held by the test.

#include "KeyboardFixture.h"

#include "platform/events/EventPoster.h"
#include "platform/sim/SimEventPoster.h"

namespace {

class LegacyHotKeyTest : public KeyboardFixture
{
protected:
    void SetUp() override
    {
        KeyboardFixture::SetUp();
        env.legacy = true;
        pvl::setEventPoster(&poster);
        poster.setObserver([this](const pvl::SyntheticEvent& e) {
            env.note(QStringLiteral("%1:%2")
                         .arg(e.type == pvl::SyntheticEvent::Type::KeyUp ? "post-up" : "post")
                         .arg(e.keyCode));
        });
    }
    void TearDown() override
    {
        input.reset();
        poster.setObserver(nullptr);
        pvl::setEventPoster(nullptr);
        KeyboardFixture::TearDown();
    }

    // Presses (and holds, as the hardware tells) the key.
    void press(int key, quint64 flags = kCmd)
    {
        keys.setKeyDown(key, true);
        play({down(key, flags)});
    }
    void release(int key, quint64 flags = kCmd)
    {
        keys.setKeyDown(key, false);
        play({up(key, flags)});
    }
    QStringList runs() const { return env.log.filter(QRegularExpression("^run:|^post|^menu")); }

    pvl::SimEventPoster poster;
};

TEST_F(LegacyHotKeyTest, TheRegistrationFollowsTheRowsAndTheFunctionFlagRule)
{
    add({.desc = "letter with fn", .keyCode = kJ, .modifiers = kFnFlag});
    add({.desc = "arrow with fn", .keyCode = kLeftArrow, .modifiers = kFnFlag});
    add({.desc = "cmd-K", .keyCode = kK});
    add({.desc = "off", .keyCode = kL, .enabled = false});
    add({.desc = "nothing to do", .keyCode = kZ, .action = 0});
    add({.desc = "inactive", .keyCode = kL, .modifiers = kShiftFlag, .activePreset = false});
    // Matched by the process name: registered only in an active preset, as the
    // invocation finds rows only there.
    add({.desc = "by name, inactive", .keyCode = kJ, .app = "name:Editor", .activePreset = false});
    add({.desc = "by name", .keyCode = kZ, .modifiers = kShiftFlag, .app = "name:Editor"});
    start();
    EXPECT_EQ(legacyHotKeys(), QStringList({"123/800000", "40/100000", "6/20000"}));
    // The grabs name no fn.
    EXPECT_EQ(hotKeys.grabs().size(), 3);
    EXPECT_TRUE(env.needsUnregisterOld);

    // Only the on-and-off shortcut survives the clearing.
    add({.desc = "on-off",
         .keyCode = kL,
         .modifiers = kCmd | kShiftFlag,
         .action = PVLOldHotKeyRegistrator::kOnOffAction});
    input->registrator.registerAllHotKeys();
    input->registrator.unregisterAll();
    EXPECT_EQ(legacyHotKeys(), QStringList({"37/120000"}));
    EXPECT_FALSE(env.needsUnregisterOld);

    // Back in the main mode, the first registration removes what is left of the legacy
    // hot keys' bookkeeping and fills the table.
    input->registrator.registerAllHotKeys();
    env.legacy = false;
    input->registrator.registerAllHotKeys();
    EXPECT_FALSE(env.needsUnregisterOld);
    EXPECT_EQ(legacyHotKeys(), QStringList({"37/120000"}));
    EXPECT_GT(input->center.count(), 0);
}

TEST_F(LegacyHotKeyTest, AGrabbedKeyRunsItsRowsOnPressAndRelease)
{
    add({.desc = "down", .keyCode = kK});
    add({.desc = "up", .keyCode = kK, .triggerOnDown = 0});
    add({.desc = "by name", .keyCode = kJ, .app = "name:Editor"});
    start();
    press(kK);
    release(kK);
    press(kJ);
    release(kJ);
    // An unregistered key passes.
    press(kL);
    EXPECT_EQ(env.log,
              QStringList({"swallow", "run:down", "swallow", "run:up", "swallow", "run:by name", "swallow", "pass"}));
}

TEST_F(LegacyHotKeyTest, AShortcutSendingRowGetsItsKeyReleasedFirst)
{
    Gesture* g = add({.desc = "sends", .keyCode = kK});
    g->setShortcut("55,8");
    Gesture* appRow = add({.desc = "app sends", .keyCode = kJ, .app = env.front});
    appRow->setShortcut("55,9");
    start();
    poster.setHeldModifierFlags(kCmd);
    press(kK);
    press(kJ);
    EXPECT_EQ(runs(), QStringList({"post-up:40", "run:sends", "post-up:38", "run:app sends"}));
    const QList<pvl::SyntheticEvent> posted = poster.postedEvents();
    ASSERT_EQ(posted.size(), 2);
    // The global row's release carries no modifiers; the app row's those held.
    EXPECT_EQ(posted[0].flags, 0u);
    EXPECT_EQ(posted[1].flags, kCmd);
    EXPECT_EQ(posted[0].marker, pvl::EventMarkers::kKeyboard);
}

TEST_F(LegacyHotKeyTest, AHeldKeyRepeatsUntilTheKeyStateSaysItIsUp)
{
    add({.desc = "R", .keyCode = kK, .repeatRate = 0.01});
    start();
    env.elapsed = [this] { return clock.now() - startTime; };
    press(kK);
    advance(0.105);
    // Every 0.02 s, not 0.01: the press, then five ticks.
    EXPECT_EQ(runs().size(), 6) << env.log.join(',').toStdString();
    // The release event is lost: the key state alone ends the repeat at the next tick.
    keys.setKeyDown(kK, false);
    advance(0.2);
    EXPECT_EQ(runs().size(), 6);
    EXPECT_FALSE(input->oldCenter.allHotKeys().first()->isRepeating());
}

TEST_F(LegacyHotKeyTest, AStopInTheFirstTenthOfASecondIsIgnored)
{
    add({.desc = "R", .keyCode = kK, .repeatRate = 0.05, .repeatDelay = 0.3});
    start();
    press(kK);
    advance(0.05);
    release(kK);
    const auto hotKey = input->oldCenter.allHotKeys().first();
    EXPECT_FALSE(hotKey->repeatCancelled());
    // The repeat starts after its delay and stops at its first tick, the key being up.
    advance(0.27);
    EXPECT_TRUE(hotKey->isRepeating());
    advance(0.06);
    EXPECT_FALSE(hotKey->isRepeating());
    EXPECT_EQ(runs(), QStringList({"run:R"}));
}

TEST_F(LegacyHotKeyTest, TheRecursionGuardKeepsTheProgramsOwnKeysOut)
{
    Gesture* g = add({.desc = "guarded", .keyCode = kK, .preventRecursiveTriggers = true});
    add({.desc = "on-off", .keyCode = kL, .action = PVLOldHotKeyRegistrator::kOnOffAction});
    start();
    QStringList duringRun;
    env.onRun = [&](Gesture*) { duringRun = legacyHotKeys(); };
    press(kK);
    EXPECT_EQ(duringRun, QStringList({"37/100000"}));
    EXPECT_EQ(legacyHotKeys(), QStringList({"37/100000", "40/100000"}));
    Q_UNUSED(g);
}

TEST_F(LegacyHotKeyTest, AnUnknownHotKeyNumberIsLoggedAndIgnored)
{
    add({.desc = "cmd-K", .keyCode = kK});
    start();
    input->oldCenter.hotKeyEventHandler(999, pvl::SystemHotKeys::Kind::Pressed);
    advance(0);
    EXPECT_TRUE(runs().isEmpty());
    press(kK);
    EXPECT_EQ(runs(), QStringList({"run:cmd-K"}));
}

} // namespace
