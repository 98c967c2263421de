/*
 * Drives the tracker's watch on the process that holds secure keyboard input. A test names a
 * holder on the simulated desktop, lets one check period pass on the virtual clock, then reads the
 * tracker's answers, the user notifications and the recorded keyboard calls. The desktop takes -1
 * for "no holder", while the tracker reports 0 for it. SetUp makes no tracker, so a test calls
 * makeTracker() itself before any time passes.
 */
#include "ContextTestSupport.h"

// The secure keyboard input watch, driven on the virtual clock (the check runs every 3 s).
class ContextSecureInputTest : public ContextTest
{
protected:
    void SetUp() override
    {
        ContextTest::SetUp();
        launch(101, "com.example.editor", "Editor");
        launch(102, "com.example.terminal", "Terminal");
        activate(101);
    }
    // The holder is set before the clock moves, so the check that falls due within these 3 seconds
    // already sees it. One call therefore stands for one check.
    void secureInputHeldBy(qint64 pid)
    {
        desktop.setSecureInputProcessId(pid);
        advance(3);
    }
};

TEST_F(ContextSecureInputTest, HolderIsKeptUntilSecureInputEnds)
{
    auto& t = makeTracker();
    EXPECT_EQ(t.secureInputPID(), 0);
    secureInputHeldBy(102);
    EXPECT_EQ(t.secureInputPID(), 102);
    ASSERT_TRUE(t.secureInputApp());
    EXPECT_EQ(t.secureInputApp()->bundleIdentifier, "com.example.terminal");

    secureInputHeldBy(101); // another holder without a gap: still the first one
    EXPECT_EQ(t.secureInputPID(), 102);

    // Ending the period clears both answers: the pid returns to 0 and the app becomes empty.
    secureInputHeldBy(-1);
    EXPECT_EQ(t.secureInputPID(), 0);
    EXPECT_FALSE(t.secureInputApp());

    // The user is told once per installation.
    secureInputHeldBy(101);
    secureInputHeldBy(-1);
    // Two periods have run by now, first 102 and then 101, yet one notification exists. Its title
    // carries the name and pid of the first holder.
    ASSERT_EQ(desktop.userNotificationsShown().size(), 1);
    EXPECT_EQ(desktop.userNotificationsShown()[0].title, "Secure Input activated by Terminal | PID: 102");
    EXPECT_EQ(desktop.userNotificationsShown()[0].actionButtonTitle, "More Info...");
    EXPECT_EQ(defaults->integerForKey("PVLSecureInputWarningShown"), 1);
}

TEST_F(ContextSecureInputTest, AutomaticSwitchToTheOlderImplementationAndBack)
{
    struct Case
    {
        // The first two are stored as user defaults; the third asks for a global settings row that
        // switches the app off.
        bool useOld, autoSwitch, disabled;
        // The keyboard calls expected when secure input starts and when it ends, in order. An
        // empty list demands that no keyboard call is made.
        QStringList onStart, onEnd;
        bool oldDuring, oldAfter;
    };
    // With the automatic switch on, both directions unregister everything; the second call is
    // expected only while the app is not disabled. In the last case the older implementation is
    // already in force, so nothing is switched and it stays on afterwards.
    const Case cases[] = {
        {false,
         true,
         false,
         {"keys.unregisterAll", "keys.unregisterAllNotNeeded"},
         {"keys.unregisterAll", "keys.unregisterAllNotNeeded"},
         true,
         false},
        {false, true, true, {"keys.unregisterAll"}, {"keys.unregisterAll"}, true, false},
        {false, false, false, {}, {}, false, false},
        {true, true, false, {}, {}, true, true},
    };
    for (const Case& c : cases) {
        defaults->setBool("PVLUseOldKeyboardShortcutImplementation", c.useOld);
        defaults->setBool("PVLAutoSwitchToOldKeyboardImplementation", c.autoSwitch);
        auto& t = makeTracker();
        t.changedApp();
        if (c.disabled) {
            Preset* master = addPreset("Master", 2);
            APP* global = addApp("PV.G", {master});
            addSettings(global, master)->setDisablePVL(true);
            // The settings row was added after the first computation, so the tracker has to
            // compute again before it counts as disabled.
            t.changedApp();
            ASSERT_TRUE(t.pvlDisabled());
        }
        const std::string label =
            QString("old %1 auto %2 disabled %3").arg(c.useOld).arg(c.autoSwitch).arg(c.disabled).toStdString();
        // Drops the calls made during set-up, so that the comparison below sees just those caused
        // by the switch.
        fakes.clear();
        desktop.setSecureInputProcessId(102);
        // The bare clock is used here instead of the helper, to look at the state between the
        // check and the queued completion of the switch.
        clock.advance(3);
        EXPECT_EQ(delegate->oldKeyboardShortcuts(), c.useOld) << label; // still the one in force
        processEvents(); // the switch completes on the next turn of the main queue
        EXPECT_EQ(fakes.calls.filter("keys.").join(','), c.onStart.join(',')) << label;
        EXPECT_EQ(delegate->oldKeyboardShortcuts(), c.oldDuring) << label;

        // The user's own setting does not overrule the automatic switch meanwhile.
        defaults->setBool("PVLEnableUsageLogging", true);
        EXPECT_EQ(delegate->oldKeyboardShortcuts(), c.oldDuring) << label;

        fakes.clear();
        secureInputHeldBy(-1);
        EXPECT_EQ(fakes.calls.filter("keys.").join(','), c.onEnd.join(',')) << label;
        EXPECT_EQ(delegate->oldKeyboardShortcuts(), c.oldAfter) << label;

        // The tracker goes before the store it points to. The new store also drops the disabling
        // row of the second case, which would otherwise carry over to the next ones.
        tracker.reset();
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        dispatcher->setManagedObjectContext(store.get());
        delegate->setOldKeyboardShortcuts(false);
        desktop.setSecureInputProcessId(-1);
    }
}

TEST_F(ContextSecureInputTest, LookupSwitchedOffOrSleepingEndsOrSkipsTheWatch)
{
    auto& t = makeTracker();
    secureInputHeldBy(102);
    ASSERT_EQ(t.secureInputPID(), 102);
    defaults->setBool("PVLDisableSecureInputLookup", true);
    // Process 102 still holds secure input here; the default alone ends the period.
    advance(3);
    EXPECT_EQ(t.secureInputPID(), 0); // the period ends at the next check

    defaults->setBool("PVLDisableSecureInputLookup", false);
    delegate->setSleeping(true);
    // Asked directly while asleep, the tracker answers 0 although 102 is still the holder, and the
    // check that follows starts no period either.
    EXPECT_EQ(t.getSecureInputPID(), 0);
    advance(3);
    EXPECT_EQ(t.secureInputPID(), 0);
    delegate->setSleeping(false);
    // The direct question needs no check to have run: it answers 102 as soon as the sleeping state
    // is lifted.
    EXPECT_EQ(t.getSecureInputPID(), 102);
}
