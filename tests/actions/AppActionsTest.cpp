// Presets, show/hide, keys for one app, the application switcher, system shortcuts, the
// unlock sequence, MIDI names, captures and the predefined-action catalogue.

#include "AppActionsTest.h"

#include "PvlWaitUntil.h"
#include "StoreRows.h"
#include "actions/PVLPredefinedAction.h"
#include "dispatch/PVLRunOrigin.h"
#include "model/Preset.h"
#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using appstest::AppActionsTest;

// ---- presets

TEST_F(AppActionsTest, PresetToggleAndSwitchTable)
{
    // Each row sets the three presets, runs one action and compares all three afterwards, so a
    // preset that should have stayed as it was is checked too.
    struct Case
    {
        const char* name;
        bool toggle; // 258, else 139
        // The activated value of each preset: 0 is off, 1 is on and 2 is the master.
        QList<qint64> before; // presets A, B, C
        // Reaches the action as the launch path of its gesture: either a JSON object from unique
        // identifier to value, or, for the switch, a plain preset name.
        QString text;
        QList<qint64> after;
    };
    // In the first row A goes from 2 to 0 and B from 0 to 1: B is only switched on, although the
    // master goes off in the same run. In the second row no preset is at 2 beforehand, and B goes
    // from 0 straight to 2. The two rows with 7 and 1.5 show that a switch is all or nothing: the
    // valid B in the row with 7 is not applied either.
    const Case cases[] = {
        {"toggle master and off preset", true, {2, 0, 1}, R"({"A":1,"B":1})", {0, 1, 1}},
        {"toggle without master makes an off preset master", true, {1, 0, 0}, R"({"B":1})", {1, 2, 0}},
        {"toggle an enabled preset off without master", true, {1, 0, 0}, R"({"A":1})", {0, 0, 0}},
        {"toggle skips zero and unknown ids", true, {2, 0, 1}, R"({"A":0,"Z":1})", {2, 0, 1}},
        {"toggle skips a text value", true, {2, 0, 1}, R"({"B":"yes"})", {2, 0, 1}},
        {"toggle of text that is no JSON changes nothing", true, {2, 0, 1}, "B", {2, 0, 1}},
        {"switch by JSON turns the rest off", false, {2, 1, 1}, R"({"B":2})", {0, 2, 0}},
        {"switch by name keeps the former master", false, {2, 0, 1}, "Beta", {2, 2, 1}},
        {"switch by unknown name changes nothing", false, {2, 0, 1}, "Nope", {2, 0, 1}},
        {"switch with a bad value changes no preset", false, {2, 0, 1}, R"({"B":2,"C":7})", {2, 0, 1}},
        {"switch with a fraction changes no preset", false, {2, 0, 1}, R"({"B":1.5})", {2, 0, 1}},
        {"switch with empty text changes nothing", false, {2, 0, 1}, "", {2, 0, 1}},
    };
    makeApps();
    pvl::ObjectContext& store = *delegate->managedObjectContext();
    const char* names[] = {"Alpha", "Beta", "Gamma"};
    const char* ids[] = {"A", "B", "C"};
    QList<Preset*> presets;
    for (int i = 0; i < 3; ++i) {
        // The three presets are made once and shared by all rows. The JSON rows address them by
        // identifier (B), the switch by name by their title (Beta).
        presets << PvlRows::addPreset(store, names[i], 0);
        presets.last()->setUniqueIdentifier(ids[i]);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous row left in the shared presets.
        for (int i = 0; i < 3; ++i)
            presets[i]->setActivated(c.before[i]);
        if (c.toggle)
            actions->performActionReal(258,
                                       [&] {
                                           Gesture* g = row(258);
                                           g->setLaunchPath(c.text);
                                           return g;
                                       }(),
                                       {}, {});
        else
            actions->performActionReal(139,
                                       [&] {
                                           Gesture* g = row(139);
                                           g->setLaunchPath(c.text);
                                           return g;
                                       }(),
                                       {}, {});
        // Read back from the same objects that were set above, in the order A, B, C, so the list
        // can be compared with the row directly.
        QList<qint64> after;
        for (Preset* p : presets)
            after << p->activated();
        EXPECT_EQ(after, c.after);
        // Saved in every case, in this order.
        EXPECT_EQ(takeWithoutTail(),
                  QStringList({"hook:saveAction", "hook:changeStore", "hook:updateMasterPreset", "hook:fetchApps"}));
    }
}

// ---- showing and hiding one app

TEST_F(AppActionsTest, ShowHideDecisionTable)
{
    struct Case
    {
        const char* name;
        // Hidden and active are used for set-up only when running is true; a row with running
        // false starts no app with pid 42 at all.
        bool running, hidden, active;
        QString options;
        QString expected; // what happened to the app (pid 42)
    };
    const QString onlyShow = R"({"PVLShowHideSpecificAppOnlyShow":true})";
    const QString onlyHide = R"({"PVLShowHideSpecificAppOnlyHide":true})";
    const QString both = R"({"PVLShowHideSpecificAppOnlyShow":true,"PVLShowHideSpecificAppOnlyHide":true})";
    const QString ifRunning = R"({"PVLShowHideSpecificAppOnlyIfRunning":true})";
    // The value is the text "true" and not the JSON boolean, which must count as not set: the row
    // that uses it hides the active app, where only-show would have kept it.
    const QString textTrue = R"({"PVLShowHideSpecificAppOnlyShow":"true"})";
    const Case cases[] = {
        {"visible active app hides", true, false, true, "", "hidden"},
        {"only-show keeps an active app", true, false, true, onlyShow, "front"},
        {"both options are ignored", true, false, true, both, "hidden"},
        {"an option that is text reads NO", true, false, true, textTrue, "hidden"},
        {"hidden app comes to the front", true, true, false, "", "activated"},
        {"inactive app comes to the front", true, false, false, "", "activated"},
        {"only-hide hides an inactive app", true, false, false, onlyHide, "hidden"},
        {"not running starts it", false, false, false, "", "launched"},
        {"only-if-running leaves it", false, false, false, ifRunning, "nothing"},
    };
    makeApps();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the editor that the previous row may have left, then puts another app in front,
        // so that the editor is active only where the row asks for it.
        desktop.terminateApplication(42);
        desktop.launchApplication(app(7, "org.example.front"));
        desktop.activateApplication(7);
        if (c.running) {
            desktop.launchApplication(app(42, "org.example.editor", c.hidden));
            if (c.active)
                desktop.activateApplication(42);
        }
        Gesture* g = row(177);
        g->setLaunchPath("org.example.editor");
        g->setAdditionalActionString(c.options);
        controls.takeCalls();
        // The list of hidden apps grows over the whole table, so a row is judged by whether the
        // list got longer and not by what it contains.
        const int hiddenBefore = int(desktop.hiddenByRequest().size());
        apps->showHideAppWithBundleIdentifier("org.example.editor", g);
        const QStringList calls = controls.takeCalls();
        // The order of these checks decides the answer. Hiding is looked at first, then an
        // activate call made during the action. "front" is left for an app that is frontmost
        // without having been activated again, which is what only-show has to leave behind for an
        // active app.
        QString happened = "nothing";
        if (desktop.hiddenByRequest().size() > hiddenBefore)
            happened = "hidden";
        else if (calls.contains("activate 42"))
            happened = "activated";
        else if (desktop.frontmostApplication() && desktop.frontmostApplication()->pid == 42)
            happened = "front";
        // A launch is read from the launch requests and not from the outcome above, which has no
        // value for it.
        if (c.expected == "launched")
            EXPECT_TRUE(desktop.launchRequests().contains("org.example.editor"));
        else
            EXPECT_EQ(happened, c.expected);
    }
}

// The option asks for cmd+N once the app is in front. A check 0.1 seconds later looks at the app's
// windows and sends the keys only if none of them counts as a normal one.
TEST_F(AppActionsTest, CmdNGoesOnlyToAnAppWithoutANormalWindow)
{
    struct Case
    {
        const char* name;
        pvl::WindowInfo window; // of pid 42; windowNumber 0: none
        bool sendsCmdN;
    };
    // All windows get the number 5 and the owner 42, so removing window 5 at the start of a row is
    // enough to clear the one before.
    auto w = [](int layer, double alpha, double width, double height) {
        pvl::WindowInfo i;
        i.windowNumber = 5;
        i.ownerPid = 42;
        i.layer = layer;
        i.alpha = alpha;
        i.bounds = QRectF(0, 0, width, height);
        return i;
    };
    // Each row that does not count differs from the normal window in one property: layer 20
    // instead of 0, opacity 0.3 instead of 1, or height 30 instead of 300. Layer 31 is the
    // counterpart to 20 and counts again.
    const Case cases[] = {
        {"no window", {}, true},
        {"normal window", w(0, 1, 400, 300), false},
        {"panel layer window does not count", w(20, 1, 400, 300), true},
        {"layer just outside the panel range counts", w(31, 1, 400, 300), false},
        {"nearly transparent window does not count", w(0, 0.3, 400, 300), true},
        {"a 30-point strip does not count", w(0, 1, 400, 30), true},
    };
    makeApps();
    const QString cmdN = R"({"PVLShowHideSpecificAppCMDN":true})";
    // The key code for the character comes from the text topic; the answer 45 given here is the
    // key looked for in the posted events below.
    topic(PVLActionTopicId::Text).results["keyCodeForCharacter:"] = 45;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.terminateApplication(42);
        desktop.launchApplication(app(7, "org.example.front"));
        desktop.activateApplication(7);
        desktop.launchApplication(app(42, "org.example.editor"));
        // Puts the other app in front again, so that the editor is running but inactive when the
        // action starts, the state in which it is brought to the front.
        desktop.activateApplication(7);
        desktop.removeWindow(5);
        // The row without a window holds a default-made value, whose number 0 keeps it from being
        // added.
        if (c.window.windowNumber)
            desktop.addWindow(c.window);
        Gesture* g = row(177);
        g->setAdditionalActionString(cmdN);
        // Drops the entries made by the set-up, so that the searches below see only what the
        // action posted.
        log.take();
        apps->showHideAppWithBundleIdentifier("org.example.editor", g);
        // Nothing before the check's 0.1 seconds have passed.
        advance(0.09);
        EXPECT_FALSE(log.take().join(' ').contains("keyDown 45"));
        // 0.09 and 0.02 add up to 0.11 seconds, just past the check, so the two steps pin its time
        // from both sides.
        advance(0.02);
        const QString posted = log.take().join(' ');
        EXPECT_EQ(posted.contains("post:keyDown 45 cmd"), c.sendsCmdN) << posted.toStdString();
    }
    // A stopped app is started and the tracker sends cmd+N when it is up.
    desktop.terminateApplication(42);
    // With the app stopped there are no windows to check yet, so the work is handed to the
    // tracker's hook and no timer of this test is involved.
    apps->showHideAppWithBundleIdentifier("org.example.editor", [&] {
        Gesture* g = row(177);
        g->setAdditionalActionString(cmdN);
        return g;
    }());
    EXPECT_TRUE(log.take().contains("hook:fireCMDN org.example.editor"));
}

// ---- keys for one app and the application switcher

TEST_F(AppActionsTest, BackgroundAppGetsItsKeysInOrder)
{
    makeApps();
    desktop.launchApplication(app(42, "org.example.editor"));
    struct Case
    {
        QString binding;
        QStringList keys;
    };
    // The last number of a binding is the key itself and those before it are modifiers. They go
    // down in the order written and come up in reverse: for 59,55,8 that is 59, 55, 8 down and
    // then 8, 55, 59 up. The key is thus pressed and released while all its modifiers are held. A
    // binding without modifiers, such as 36, is one press and one release.
    const Case cases[] = {
        {"59,55,8",
         {"key 59 down to 42", "key 55 down to 42", "key 8 down to 42", "key 8 up to 42", "key 55 up to 42",
          "key 59 up to 42"}},
        {"63,58,56,12",
         {"key 63 down to 42", "key 58 down to 42", "key 56 down to 42", "key 12 down to 42", "key 12 up to 42",
          "key 56 up to 42", "key 58 up to 42", "key 63 up to 42"}},
        {"36", {"key 36 down to 42", "key 36 up to 42"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binding.toStdString());
        // With both flags off the keys are sent to the process itself, so the app stays in the
        // background and no activate call may appear in the list.
        apps->sendKeyboardShortcut(c.binding, "org.example.editor", false, false);
        EXPECT_EQ(controls.takeCalls(), c.keys);
        // Nothing went to the focused window, and the taps were paused around it.
        EXPECT_EQ(take(), QStringList({"taps off", "taps on"}));
    }
    // An app that is not running gets nothing.
    apps->sendKeyboardShortcut("59,55,8", "org.example.absent", false, false);
    EXPECT_TRUE(controls.takeCalls().isEmpty());
}

// The other way to send a shortcut: with both flags on, the target is activated, the keys are
// posted as ordinary events and the former front app is activated again.
TEST_F(AppActionsTest, ShortcutWithBringToFrontSwitchesBack)
{
    makeApps();
    desktop.launchApplication(app(7, "org.example.front"));
    desktop.launchApplication(app(42, "org.example.editor"));
    desktop.activateApplication(7);
    // The former front app is set both on the desktop and in the fixture; pid 7 is the one the
    // second activate call must return to.
    frontPid = 7;
    apps->sendKeyboardShortcut("55,8", "org.example.editor", true, true);
    EXPECT_EQ(controls.takeCalls(), QStringList({"activate 42 front", "activate 7 front"}));
    // Here the modifier 55 is no key press of its own but the cmd flag on the event for key 8,
    // unlike the keys sent directly to a process.
    EXPECT_TRUE(take().join(' ').contains("post:keyDown 8 cmd kbd"));
}

TEST_F(AppActionsTest, SwitcherHintIsShownOnceAndNeverWithTheSpecialMode)
{
    makeApps();
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    apps->applicationSwitcher();
    const QStringList first = take();
    // Key 48 is pressed and released with the cmd flag before key 55, which is cmd itself, goes
    // down. Only the first five entries are compared; what follows them is left open.
    EXPECT_EQ(first.mid(0, 5),
              QStringList({"system:checkLastAction()", "taps off", "post:keyDown 48 cmd ptr session",
                           "post:keyUp 48 cmd ptr session", "post:keyDown 55 cmd ptr session"}));
    EXPECT_EQ(actions->lastPerformedAction(), 6);
    // The hint is not part of the call itself but waits in the queue, so it shows up only when the
    // clock is run, even by zero seconds.
    advance(0);
    EXPECT_EQ(take(), QStringList({"hook:alert Pivolan Special Appswitcher [OK]"}));
    // The second call finds the hint marked as shown in the user defaults and must stay silent.
    apps->applicationSwitcher();
    advance(0);
    EXPECT_FALSE(take().join(' ').contains("alert"));

    // Forgets that the hint was shown. Otherwise its absence below would follow from the earlier
    // call and would prove nothing about the special mode.
    defaults.removeObjectForKey("specialAppSwitcherInfoShown");
    defaults.setBool("specialAppSwitcher", true);
    apps->applicationSwitcher();
    advance(0);
    const QStringList special = take();
    EXPECT_FALSE(special.join(' ').contains("alert"));
    EXPECT_TRUE(special.contains("hook:cmdTab"));
    EXPECT_TRUE(special.contains("hook:trackpadCmdTab 1"));

    // A closed special view stops the switcher.
    topic(PVLActionTopicId::System).results["checkLastAction"] = false;
    apps->applicationSwitcher();
    // The check is the only entry: the switcher returns before it pauses the taps or posts a key,
    // and the last action becomes -1 instead of 6.
    EXPECT_EQ(take(), QStringList({"system:checkLastAction()"}));
    EXPECT_EQ(actions->lastPerformedAction(), -1);
}

// ---- system shortcuts

TEST_F(AppActionsTest, SystemShortcutIsPatchedPostedAndRestored)
{
    makeApps();
    delegate->setRunningOnSierra(true);
    // The shortcut as the user has it: disabled, on key 123 with modifier mask 0x40000 (ctrl). It
    // differs from both temporary bindings, so a missing restore cannot go unnoticed.
    const pvl::SymbolicHotKey own{false, 0xFFFF, 123, 0x40000};
    struct Case
    {
        const char* name;
        QString custom;
        QString temporary;
        QString posted;
    };
    // The masks are sums of the macOS modifier flags: shift 0x20000, ctrl 0x40000, option 0x80000
    // and cmd 0x100000. All four give 0x1e0000, the built-in binding; ctrl and cmd give 0x140000,
    // which is what 59 and 55 before key 50 stand for in the second row.
    const Case cases[] = {
        {"built-in binding", "", "setSymbolicHotKey 79 YES - 30 0x1e0000", "keyDown 30 ctrl+opt+shift+cmd"},
        {"binding from the defaults", "59,55,50", "setSymbolicHotKey 79 YES - 50 0x140000", "keyDown 50 ctrl+cmd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Defined anew for each row, so the second does not depend on the first having restored
        // it.
        controls.defineSymbolicHotKey(79, own);
        pvl::UserDefaults::standard().setObject("PVLAppleKeyboardShortcut", c.custom);
        controlActions->switchSpaceLeft();
        // The disabled shortcut is enabled with the temporary binding, then gets its own
        // value and its disabled state back.
        EXPECT_EQ(controls.takeCalls(), QStringList({c.temporary, "setSymbolicHotKey 79 NO - 123 0x40000"}));
        // Compares the whole entry, including the character value that the call log does not spell
        // out.
        EXPECT_EQ(controls.symbolicHotKey(79), own);
        // The app's own hot keys are unregistered first and registered last, so the posted
        // shortcut lies between the two.
        const QStringList lines = take();
        EXPECT_EQ(lines.first(), "hook:unregisterAll");
        EXPECT_EQ(lines.last(), "hook:registerAllHotKeys");
        EXPECT_TRUE(lines.join(' ').contains(c.posted)) << lines.join('\n').toStdString();
    }
    // Without the shortcut in the system's table the hot keys still come back.
    controlActions->sendAppleShortcut(163);
    // The pair must stay balanced when there is nothing to post: leaving after the first step
    // would keep the app's hot keys switched off.
    EXPECT_EQ(take(), QStringList({"hook:unregisterAll", "hook:registerAllHotKeys"}));
}

// ---- unlocking

TEST_F(AppActionsTest, UnlockSequenceOnTheVirtualClock)
{
    makeApps();
    delegate->setRunningOnSierra(true);
    // The delay is in microseconds: 40000 for the 40 ms per character.
    const QString typing = "text:typeString:withDelay:(secret,40000)";
    // The keys and the typing, after the pointer's nudge that wakes the login screen.
    auto keysOf = [](const QStringList& lines) {
        // A pointer nudge is kept only as the first entry of a pass. Key releases and other
        // entries are dropped, so one full pass gives exactly four lines.
        QStringList keys;
        for (const QString& l : lines) {
            if (keys.isEmpty() && l == "system:moveMouseALittle()")
                keys << l;
            else if (l.startsWith("post:keyDown") || l.startsWith("text:"))
                keys << l;
        }
        return keys;
    };
    // Not locked: nothing.
    keychain.writeGenericPassword("Pivolan", "Pivolan", "secret");
    // The password is already stored at this point, so the unlocked session is the only reason for
    // nothing being typed.
    controls.setSessionLocked(false);
    controlActions->unlockScreen();
    EXPECT_TRUE(keysOf(take()).isEmpty());

    // Locked and staying locked: nudge, the login key, the password at 40 ms a
    // character, Return; once more 0.5 s later, and then no more.
    controls.setSessionLocked(true);
    controlActions->unlockScreen();
    QStringList keys = keysOf(take());
    // An assertion that ends the test, because the lines below index the list and would read past
    // its end if it were shorter.
    ASSERT_EQ(keys.size(), 4) << keys.join('\n').toStdString();
    EXPECT_EQ(keys[0], "system:moveMouseALittle()");
    EXPECT_TRUE(keys[1].startsWith("post:keyDown 123 fn"));
    EXPECT_EQ(keys[2], typing);
    EXPECT_TRUE(keys[3].startsWith("post:keyDown 36"));
    // 0.49 and 0.02 seconds bracket the retry at 0.5, and the second pass must again have all four
    // steps.
    advance(0.49);
    EXPECT_TRUE(keysOf(take()).isEmpty());
    advance(0.02);
    EXPECT_EQ(keysOf(take()).size(), 4);
    // Far longer than another retry would take, which shows that the repetition ends after one
    // even though the session is still locked.
    advance(5);
    EXPECT_TRUE(keysOf(take()).isEmpty());

    // Runs that came from outside are refused and logged.
    for (PVLRunOrigin origin : {PVLRunOrigin::URLScheme, PVLRunOrigin::Scripting, PVLRunOrigin::Remote,
                                PVLRunOrigin::NamedTrigger, PVLRunOrigin::Notification}) {
        // The origin holds for as long as this object lives, so it ends with each turn of the loop
        // and the unlocking further down runs without it.
        PVLRunOriginScope scope(origin);
        controlActions->unlockScreen();
        EXPECT_TRUE(keysOf(take()).isEmpty()) << PVLRunOriginName(origin);
    }
    // One refusal for each of the five origins, so none of them is turned away silently.
    EXPECT_EQ(logged("ACT").filter("unlocking the screen refused").size(), 5);
    const int reads = keychain.readCount();
    EXPECT_EQ(reads, 2); // the refused runs never read the password

    // Without a password nothing is typed, not even Return.
    keychain.deleteGenericPassword("Pivolan", "Pivolan");
    // The session is still locked and no origin is set, so the missing password alone has to stop
    // the run. The filter would also show a pointer nudge or the login key, so it must stop before
    // those.
    controlActions->unlockScreen();
    // Also covers the moment 0.5 seconds later at which a retry would come.
    advance(1);
    EXPECT_TRUE(keysOf(take()).isEmpty());
    // The password never reaches the log.
    for (const QString& line : logged("ACT"))
        EXPECT_FALSE(line.contains("secret"));
}

TEST_F(AppActionsTest, UnlockStopsOnceTheSessionUnlocks)
{
    makeApps();
    keychain.writeGenericPassword("Pivolan", "Pivolan", "pw");
    controls.setSessionLocked(true);
    // The session unlocks while the password is typed: no Return, no retry.
    topic(PVLActionTopicId::Text).results.clear();
    // Takes the place of the typing and unlocks the session before it returns. The code that
    // follows the typing therefore finds an unlocked session and has to look at its state again
    // instead of relying on the check made at the start.
    routers[size_t(PVLActionTopicId::Text)].add("typeString:withDelay:", [this](const PVLOperation&) {
        controls.setSessionLocked(false);
        log.add("typed");
        return QVariant();
    });
    controlActions->unlockScreen();
    // Passes the 0.5 seconds after which a session that is still locked would get its second
    // attempt.
    advance(1);
    const QStringList lines = take();
    EXPECT_TRUE(lines.contains("typed"));
    // Key 36 is Return. Sent now, it would land in whatever has the focus in the unlocked session.
    EXPECT_FALSE(lines.join(' ').contains("keyDown 36"));
    EXPECT_FALSE(lines.join(' ').contains("keyDown 48"));
}

// ---- display, MIDI, modes

TEST_F(AppActionsTest, DisplaySleepFollowsTheGate)
{
    makeApps();
    EXPECT_TRUE(controlActions->sleepDisplay());
    EXPECT_EQ(controls.takeCalls(), QStringList({"displaySleeping YES"}));
    EXPECT_EQ(actions->lastPerformedAction(), -1);
    topic(PVLActionTopicId::System).results["checkLastAction"] = false;
    // A value other than -1, so that a refused run which still reset the last action would be
    // seen.
    actions->setLastPerformedAction(5);
    controlActions->sleepDisplay();
    EXPECT_TRUE(controls.takeCalls().isEmpty());
    EXPECT_EQ(actions->lastPerformedAction(), 5);
    // True Tone without the facility answers NO and changes nothing.
    EXPECT_FALSE(controlActions->isTrueToneEnabled());
}

// Covers the matching of names by itself first and then its use on the list of MIDI devices, where
// connecting is timed and repeated.
TEST_F(AppActionsTest, MidiNamesMatchAsWildcards)
{
    struct Case
    {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // The pattern has to cover the whole name and is case-sensitive. A star may match nothing and
    // also crosses a slash, unlike in file name patterns, and a dot is an ordinary character:
    // Pia.no does not match Piaxno.
    const Case cases[] = {
        {"Piano One", "Piano*", true}, {"Grand Piano", "Piano*", false},
        {"piano", "Piano*", false},    {"Piano", "Pian?", true},
        {"Pia.no", "Pia.no", true},    {"Piaxno", "Pia.no", false},
        {"A/B", "A*", true},           {"", "*", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PVLSystemControlActions::nameIsLike(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;

    makeApps();
    // No window on this system: NO.
    EXPECT_FALSE(controlActions->showBluetoothMIDIAutoConnectWithName("Piano*"));
    // The numbers in the connect calls are positions in this list: Piano* matches 0 and 2, and
    // Drums at 1 must be passed over.
    controls.setBluetoothMidiPeripherals(QStringList{"Piano A", "Drums", "Piano B"});
    controls.takeCalls();
    EXPECT_TRUE(controlActions->showBluetoothMIDIAutoConnectWithName(""));
    // Longer than the two passes below take together, and still only the window is opened.
    advance(2);
    EXPECT_EQ(controls.takeCalls(), QStringList({"midi window"}));
    EXPECT_TRUE(controlActions->showBluetoothMIDIAutoConnectWithName("Piano*"));
    advance(0.5);
    // The window is opened once, at the start; devices 0 and 2 are then connected in the order of
    // the list.
    EXPECT_EQ(controls.takeCalls(),
              QStringList({"midi window", "midi connect 0", "midi hide", "midi hide", "midi connect 2", "midi hide"}));
    // The next half second connects the same two devices again without opening the window anew, so
    // connecting is a repeated pass and not a single try.
    advance(0.5);
    EXPECT_EQ(controls.takeCalls(),
              QStringList({"midi connect 0", "midi hide", "midi hide", "midi connect 2", "midi hide", "midi hide"}));
}

// ---- captures

class RecordingCapture : public PVLScreencaptureService
{
public:
    // Starts no capture: the arguments are written down, joined with bars so that an empty one
    // stays visible, and the date format follows after the at sign.
    void startScreencaptureWithCommand(const QStringList& options, const QString& format, Finished f) override
    {
        runs << options.join('|') + " @" + format;
        // Kept so that the test can decide when the capture ends. A new run replaces the callback
        // of the one before.
        finished = std::move(f);
    }
    void createConfigurationWindow(const QString& options, const QString& format) override
    {
        runs << "config " + options + " @" + format;
    }
    void bringConfigurationWindowToFront() override { runs << "config front"; }
    QStringList runs;
    // Empty until a capture has been started; calling it earlier would throw, as an empty
    // std::function does.
    Finished finished;
};

TEST_F(AppActionsTest, CaptureArgumentsAndTheDockIcon)
{
    makeApps();
    RecordingCapture capture;
    // The service is global and gets a pointer to a local object, so it has to be taken out again
    // before this test returns.
    PVLSetScreencaptureService(&capture);
    struct Case
    {
        QString text;
        QString run;
    };
    // The text is split at each double semicolon and empty pieces are kept: -c;;;;x gives -c, an
    // empty entry and x, which the recorder joins to -c||x.
    const Case cases[] = {
        {"-i;;-t;;png;;~/a {datetime}.png", "-i|-t|png|~/a {datetime}.png @fmt"},
        {"", " @fmt"}, // one empty entry
        {"-c;;;;x", "-c||x @fmt"},
    };
    for (const Case& c : cases) {
        controlActions.get(); // keeps order of construction
        screenshots->screenshot(c.text, "fmt");
        // Takes the entry out as well, so the list is empty when the fixed captures below are
        // checked for not having run yet.
        EXPECT_EQ(capture.runs.takeLast(), c.run);
    }
    // The fixed ones run on the main queue.
    screenshots->takeScreenshotAndEdit();
    EXPECT_TRUE(capture.runs.isEmpty());
    advance(0);
    EXPECT_EQ(capture.runs.takeLast(),
              "-i|-t|png|PVLEditInPVL|~/Pictures/Screenshot_{datetime}_{random}.png| @yyyy-MM-dd HH.mm.ss");
    // The desktop capture never names a file that is there.
    QDir().mkpath(homePath() + "/Desktop");
    screenshots->takeScreenshotAndEditInMacOS();
    advance(0);
    EXPECT_EQ(capture.runs.takeLast(), "-i|-U|-u|-t|png|~/Desktop/temp.png| @yyyy-MM-dd HH.mm.ss");
    // The temporary object creates an empty file and closes it at the end of the statement.
    // Position 5 in the options is the path, after -i, -U, -u, -t and png, and it must now carry a
    // 2.
    QFile(homePath() + "/Desktop/temp.png").open(QIODevice::WriteOnly);
    EXPECT_EQ(PVLScreenshotActions::desktopEditOptions().at(5), "~/Desktop/temp 2.png");

    // The Dock icon after a capture.
    int editor = 0, other = 0;
    struct DockCase
    {
        const char* name;
        bool preferences;
        QList<const void*> windows;
        bool hides;
    };
    // The icon may go only if the preferences are closed and no window is visible besides the one
    // handed to the callback. With the editor and another window open it stays.
    const DockCase dock[] = {
        {"nothing open", false, {}, true},
        {"only the image editor", false, {&editor}, true},
        {"another window", false, {&editor, &other}, false},
        {"preferences open", true, {}, false},
    };
    for (const DockCase& d : dock) {
        SCOPED_TRACE(d.name);
        preferencesVisible = d.preferences;
        visibleWindows = d.windows;
        screenshots->screenshot("-i", "");
        // Removes what starting the capture logged, so that a hidden Dock icon can only come from
        // the callback.
        take();
        // The window of the image editor is passed along so that it can be left out of the count;
        // without that, the second row would keep the icon.
        capture.finished(&editor);
        advance(0);
        EXPECT_EQ(take().contains("hook:hideDockIcon"), d.hides);
    }
    // The configuration window is made once and reused.
    pvl::UserDefaults::standard().setObject("PVLLastScreenshotOptions", "-i;;-c");
    pvl::UserDefaults::standard().setObject("PVLLastScreenshotDateFormat", "yy");
    capture.runs.clear();
    screenshots->showScreenshotWindow();
    screenshots->showScreenshotWindow();
    // The stored options reach the window as one text with their semicolons, not split as for a
    // capture. The second call brings the window forward and does not make another.
    EXPECT_EQ(capture.runs, QStringList({"config -i;;-c @yy", "config front"}));
    PVLSetScreencaptureService(nullptr);
}

// ---- the catalogue

QJsonObject describeNode(const PVLSelectorItem& node)
{
    QJsonObject o;
    o["tag"] = node.tag;
    // The English original is preferred and the action name steps in where there is none. A shown
    // name is added only where the two differ, and empty fields are left out, so an entry in the
    // golden files lists just what is set.
    o["name"] = node.englishOriginal.isEmpty() ? node.actionName : node.englishOriginal;
    if (node.actionName != node.englishOriginal && !node.englishOriginal.isEmpty())
        o["shown"] = node.actionName;
    if (!node.iconName.isEmpty())
        o["icon"] = node.iconName;
    if (!node.selector.isEmpty())
        o["selector"] = node.selector;
    if (!node.alternativeActionName.isEmpty())
        o["alternative"] = node.alternativeActionName;
    // A category gets its list even when that is empty, which keeps it distinguishable from a
    // plain action. The children are described by the same function, to any depth.
    if (node.isCategoryRoot()) {
        QJsonArray children;
        for (const PVLSelectorItem& child : node.children)
            children.append(describeNode(child));
        o["children"] = children;
    }
    return o;
}

// Objects in Qt's JSON keep their keys sorted, so the order of the assignments above does not
// affect the text. The order of roots and children does, and moving an entry changes the golden
// file.
QByteArray describeCatalogue(const QList<PVLSelectorItem>& roots)
{
    QJsonArray array;
    for (const PVLSelectorItem& root : roots)
        array.append(describeNode(root));
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

TEST_F(AppActionsTest, CatalogueGoldenFiles)
{
    struct Case
    {
        const char* file;
        qint64 type;
        qint64 triggerClass;
        bool newUI;
    };
    // The first four rows vary the type with trigger class 0, the last three the trigger class
    // with type 1, so a difference points to one of the two inputs.
    const Case cases[] = {
        {"type38", 38, 0, true}, {"type39", 39, 0, true}, {"type40", 40, 0, true},  {"type638", 638, 0, true},
        {"class8", 1, 8, true},  {"class9", 1, 9, true},  {"class10", 1, 10, true},
    };
    const PVLPredefinedAction::System current;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray got =
            describeCatalogue(PVLPredefinedAction::configuredArray(c.type, c.triggerClass, c.newUI, current));
        const QString path = QStringLiteral(PVL_ACTIONS_GOLDEN_DIR "/catalogue_%1.json").arg(c.file);
        // With this variable set, the files are rewritten from the current output and nothing is
        // compared. Such a run passes whatever the catalogue holds, so the changed files have to
        // be read before they are kept.
        if (qEnvironmentVariableIsSet("PVL_UPDATE_GOLDEN")) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(got);
            continue;
        }
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
        // Compared as text, so that a failure shows the lines that differ.
        EXPECT_EQ(QString::fromUtf8(got), QString::fromUtf8(in.readAll()));
    }
}

TEST_F(AppActionsTest, CatalogueVariants)
{
    // Gives a pointer into the list it was handed, so it must not be used after that list is gone;
    // a category that is not there gives null.
    auto find = [](const QList<PVLSelectorItem>& roots, const QString& category) -> const PVLSelectorItem* {
        for (const PVLSelectorItem& r : roots)
            if (r.actionName == category)
                return &r;
        return nullptr;
    };
    // Copies the numbers out in the order of the children. A null category gives an empty list.
    auto tags = [](const PVLSelectorItem* root) {
        QList<qint64> t;
        if (root)
            for (const PVLSelectorItem& n : root->children)
                t << n.tag;
        return t;
    };
    const PVLPredefinedAction::System current;
    // All four system properties off, which selects the catalogue for older systems.
    const PVLPredefinedAction::System old{false, false, false, false};
    const auto full = PVLPredefinedAction::configuredArray(0, 0, true, current);
    EXPECT_TRUE(tags(find(full, "Other Mouse Actions")).contains(68));
    EXPECT_EQ(find(full, "PVL Related Actions")->children[1].actionName, "(Enable) / DISABLE Pivolan");
    EXPECT_TRUE(tags(find(full, "Utility Actions")).contains(271));
    // The temporary catalogue lives until the end of this statement. That is long enough, because
    // the numbers are copied before it goes.
    EXPECT_FALSE(
        tags(find(PVLPredefinedAction::configuredArray(0, 0, false, current), "Utility Actions")).contains(271));
    // Differs from the full catalogue only in trigger class 3, so that class is what removes
    // action 68.
    EXPECT_FALSE(
        tags(find(PVLPredefinedAction::configuredArray(0, 3, true, current), "Other Mouse Actions")).contains(68));
    // Before 10.10: thirteen categories, no Siri Remote category even for its class, the
    // older key icon and system list.
    const auto older = PVLPredefinedAction::configuredArray(0, 8, true, old);
    EXPECT_EQ(older.size(), 13);
    EXPECT_EQ(older.first().actionName, "Auxilliary Actions");
    EXPECT_EQ(find(older, "Keyboard Keys")->iconName, "243-Command@2x");
    // Compared as a whole list, so the order of the entries is fixed as well as their presence.
    EXPECT_EQ(tags(find(older, "System Functionality")),
              QList<qint64>({5, 6, 8, 115, 45, 122, 200, 116, 117, 46, 169, 202}));
    EXPECT_EQ(tags(find(older, "Mimicking Standard Gestures")), QList<qint64>({11, 12, 77, 78}));
    // Every node has the same icon and operation wherever it occurs, and no children.
    QHash<qint64, QPair<QString, QString>> seen;
    for (const PVLSelectorItem& root : full) {
        EXPECT_TRUE(root.isCategoryRoot());
        for (const PVLSelectorItem& n : root.children) {
            EXPECT_TRUE(n.children.isEmpty());
            const auto both = qMakePair(n.iconName, n.selector);
            // At the first occurrence of a number the lookup falls back to the entry itself and
            // the comparison holds; from the second on it compares with the one stored before.
            EXPECT_EQ(seen.value(n.tag, both), both) << n.tag;
            seen.insert(n.tag, both);
        }
    }
    EXPECT_EQ(PVLPredefinedAction::actionIconNames().value(156), "711-trash@2x");
    EXPECT_EQ(PVLPredefinedAction::nodeForAction(203).alternativeActionName, "Show Clipboard Manager");
    EXPECT_TRUE(PVLPredefinedAction::nodeForAction(203).selector.isEmpty());
}

} // namespace

namespace {

using appstest::AppActionsTest;

// Builds a trash with a nested folder, a hidden file and a link to a folder outside it. Emptying
// has to remove the link itself and leave alone what it points to.
TEST_F(AppActionsTest, EmptyingTheTrashNeverFollowsLinksOut)
{
    const QString trash = homePath() + "/Trash";
    const QString outside = homePath() + "/keep";
    // A file two levels down, so that a removal that went through the link would be noticed by its
    // loss.
    QDir().mkpath(outside + "/inner");
    QFile(outside + "/inner/precious.txt").open(QIODevice::WriteOnly);
    QDir().mkpath(trash + "/files/folder/sub");
    QDir().mkpath(trash + "/info");
    QFile(trash + "/files/folder/sub/a.txt").open(QIODevice::WriteOnly);
    QFile(trash + "/files/.hidden").open(QIODevice::WriteOnly);
    QFile::link(outside, trash + "/files/link-to-keep");
    // Each entry in files has its record in info, and both sides have to be gone afterwards, as
    // does the directorysizes cache.
    for (const char* n : {"folder", ".hidden", "link-to-keep"})
        QFile(trash + "/info/" + n + ".trashinfo").open(QIODevice::WriteOnly);
    QFile(trash + "/directorysizes").open(QIODevice::WriteOnly);

    EXPECT_TRUE(pvl::emptyTrashFolder(trash));
    // Hidden entries have to be asked for, or a leftover .hidden would go unseen; the dot entries
    // are left out, since they exist in any folder.
    EXPECT_TRUE(QDir(trash + "/files").isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QDir(trash + "/info").isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_FALSE(QFileInfo::exists(trash + "/directorysizes"));
    EXPECT_TRUE(QFileInfo::exists(outside + "/inner/precious.txt"));
    // A trash that was never made is empty.
    EXPECT_TRUE(pvl::emptyTrashFolder(homePath() + "/NoTrash"));
}

TEST_F(AppActionsTest, NewFileNeverReplacesOneAndHideAllHidesTheOthersItself)
{
    makeApps();
    const QString folder = homePath() + "/front";
    QDir().mkpath(folder);
    QFile(folder + "/untitled").open(QIODevice::WriteOnly);
    // No item is selected and the front folder is given, so the new file has to be made in that
    // folder, where untitled is already taken.
    controls.setFileManager(QList<pvl::FileManagerItem>{}, folder);
    controlActions->createNewFile();
    advance(0);
    EXPECT_TRUE(QFileInfo::exists(folder + "/untitled 2"));
    EXPECT_EQ(QFileInfo(folder + "/untitled").size(), 0);

    // Every hide-all behaviour, the scripted ones too, hides every other visible app
    // through the desktop and hands no script to the runner.
    desktop.launchApplication(app(8, "org.example.b", true));
    desktop.setCurrentProcessId(99);
    // Grows along with the desktop's own list, which is not cleared between the rounds.
    QList<qint64> hidden;
    for (const qint64 behaviour : {0, 1, 2, 3}) {
        SCOPED_TRACE(behaviour);
        // Each round adds one visible app with a pid of its own, while those from earlier rounds
        // are hidden by then. In the round for behaviour 2 the pid is 12 and the expected list is
        // 10, 11, 12, so hiding an app twice would fail too.
        const qint64 pid = 10 + behaviour;
        desktop.launchApplication(app(pid, QStringLiteral("org.example.visible%1").arg(behaviour)));
        pvl::UserDefaults::standard().setObject("PVLHideAllBehavior", behaviour);
        // Called after the setting is stored, so that whatever is prepared here belongs to the
        // behaviour of this round.
        actions->initHideAllScript();
        take();
        controlActions->hideAllWindows();
        advance(1);
        hidden << pid;
        EXPECT_EQ(desktop.hiddenByRequest(), hidden);
        EXPECT_TRUE(take().filter("scripts:").isEmpty());
    }
}

// A terminal command the shell could not start says so in the log and in a notification;
// a command that ran, whatever its exit status, says nothing.
TEST_F(AppActionsTest, ATerminalCommandThatCannotStartSaysSo)
{
    const QString notExecutable = homePath() + "/not-a-program";
    QFile plain(notExecutable);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("just text\n");
    // Writes the text to disk before the shell looks at the file. The file is created without
    // execute permission, which is what makes the command fail to start.
    plain.close();
    // The first two rows fail in different ways, not found and not executable, and each has its
    // own wording. The row with exit 3 has a status other than zero, yet the command did start, so
    // it must stay silent.
    const struct
    {
        QString command;
        QString said; // empty: nothing is said
    } cases[] = {
        {"pvl-no-such-program-4711 --flag", "the shell found no such command: pvl-no-such-program-4711 --flag"},
        {notExecutable, "the command cannot be run (not an executable file): " + notExecutable},
        {"exit 3", ""},
        {"true", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        // Notifications and log lines pile up over the table; the counts taken here let each row
        // look only at what its own command added.
        const qsizetype shown = desktop.userNotificationsShown().size();
        const qsizetype lines = logged("ACT").size();
        PVLAppActions::runTerminalCommand(c.command);
        processEvents();
        const QList<pvl::UserNotification> notes = desktop.userNotificationsShown().mid(shown);
        const QStringList said = logged("ACT").mid(lines);
        if (c.said.isEmpty()) {
            EXPECT_TRUE(notes.isEmpty());
            EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
            continue;
        }
        // Ends the test if there is no notification, since the next lines read the first one.
        ASSERT_EQ(notes.size(), 1);
        EXPECT_EQ(notes.first().title, "A terminal command failed");
        EXPECT_EQ(notes.first().informativeText, c.said);
        EXPECT_EQ(said, QStringList{"terminal command failed: " + c.said});
    }
}

// The asynchronous terminal command starts plain words directly and anything else
// through the shell, and still reads how it ended: a command that could not start says so.
TEST_F(AppActionsTest, AnAsynchronousTerminalCommandRunsAsTheShellWouldAndReportsWhatCannotStart)
{
    const QString dir = homePath() + "/spawned";
    ASSERT_TRUE(QDir().mkpath(dir));
    // The first row is plain words with extra spaces between them, which must not turn into an
    // empty argument. The next ones need a shell for their quotes, the redirection, and the cd
    // that has to affect the touch after it.
    const struct
    {
        QString command;
        QStringList files; // made by the command
        QString said; // what is logged (empty: nothing awaited)
    } cases[] = {
        {"touch " + dir + "/a   " + dir + "/b", {"a", "b"}, ""},
        {"touch '" + dir + "/c d'", {"c d"}, ""},
        {"echo hi > " + dir + "/e", {"e"}, ""},
        {"cd " + dir + " && touch f", {"f"}, ""},
        {"pvl-no-such-program-4711 --flag", {}, "the shell found no such command: pvl-no-such-program-4711 --flag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        const qsizetype lines = logged("ACT").size();
        apps->terminalCommand(c.command);
        // The command runs in a process of its own and the call does not wait for it, so each file
        // is awaited instead of being checked at once.
        for (const QString& f : c.files)
            EXPECT_TRUE(pvlWaitUntil([&] { return QFileInfo::exists(dir + "/" + f); })) << f.toStdString();
        if (!c.said.isEmpty()) {
            // Waits for the log to grow past its earlier length; the comparison then covers just
            // the new lines, so a second message would fail it.
            EXPECT_TRUE(pvlWaitUntil([&] { return logged("ACT").size() > lines; }));
            EXPECT_EQ(logged("ACT").mid(lines), QStringList{"terminal command failed: " + c.said});
        }
    }
    QFile e(dir + "/e");
    // The shell creates the file before echo writes to it, so its existence, awaited above, is not
    // enough. Three bytes are the two letters and the newline.
    ASSERT_TRUE(pvlWaitUntil([&] { return e.size() == 3; }));
    ASSERT_TRUE(e.open(QIODevice::ReadOnly));
    EXPECT_EQ(e.readAll(), "hi\n");
}

} // namespace
