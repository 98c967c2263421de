/*
 * Builds small configurations of app rows, presets and settings rows, then compares the row the
 * tracker picks, by pointer, with the one expected. SetUp supplies a global row in the master
 * preset and leaves pid 101 in front, with no row of its own. Tests add rows and call resolve(),
 * which computes afresh and returns the winner; the derived switches are read from the tracker
 * after that. Activation groups come from the recording neighbours and turn true at the next
 * evaluation, so they must be set before the call.
 */
#include "ContextTestSupport.h"

// Which AppSpecificSettings row applies to the frontmost app, and what follows from it.
class ContextSettingsTest : public ContextTest
{
protected:
    void SetUp() override
    {
        ContextTest::SetUp();
        // The second argument is the preset's state: 2 for the master preset, 1 for an additional
        // preset that is on, 0 for one that is off.
        master = addPreset("Master", 2);
        extra = addPreset("Extra", 1);
        extra2 = addPreset("Extra 2", 1);
        off = addPreset("Off", 0);
        global = addApp("PV.G", {master}, "Global");
        globalSettings = addSettings(global, master);
        globalSettings->setTouchBarMode(1);
        launch(101, "com.example.editor", "Editor");
        launch(102, "com.example.browser", "Browser");
        activate(101);
    }
    // Makes the tracker on first use and keeps it for later calls. Rows edited in the store while
    // the same app stays in front need the explicit changedApp() to take effect.
    AppSpecificSettings* resolve()
    {
        if (!tracker)
            makeTracker();
        tracker->changedApp();
        return tracker->loadAppSpecificSettings(std::nullopt);
    }
    // Hands the row back, so a test can compare it with the winner or set further switches on it.
    AppSpecificSettings* settings(APP* app, Preset* p, qint64 touchBarMode)
    {
        AppSpecificSettings* s = addSettings(app, p);
        s->setTouchBarMode(touchBarMode);
        return s;
    }

    Preset *master = nullptr, *extra = nullptr, *extra2 = nullptr, *off = nullptr;
    APP* global = nullptr;
    AppSpecificSettings* globalSettings = nullptr;
};

TEST_F(ContextSettingsTest, OwnMasterSettingsBeatGroupsAndGlobal)
{
    APP* editor = addApp("com.example.editor", {master}, "Editor");
    AppSpecificSettings* own = settings(editor, master, 2);
    APP* group = addApp("Meeting", {master});
    // Match mode 3 makes the row an activation group, which applies while its name is among the
    // true groups, whichever app is in front.
    group->setProcessMatchMode(3);
    settings(group, master, 5);
    // Both entries are needed: the list says which groups are true, and the map leads from the
    // name to the row. Without the map entry the lookup would answer null.
    fakes.groupApps.insert("Meeting", group);
    fakes.nextGroups = {"Meeting"};

    // Three rows compete here, with modes 2 (own), 5 (group) and 1 (global), and the app's own row
    // wins.
    EXPECT_EQ(resolve(), own);
    EXPECT_EQ(tracker->currentApplication(), editor);
}

TEST_F(ContextSettingsTest, AppRowWithoutMasterSettingsFallsBackToGroupOrGlobal)
{
    APP* editor = addApp("com.example.editor", {master}, "Editor");
    settings(editor, extra, 3); // another preset's settings are not used
    EXPECT_EQ(resolve(), globalSettings);
    // The current application and the winning settings are separate answers: the editor's row is
    // still the current one although the global settings apply.
    EXPECT_EQ(tracker->currentApplication(), editor);

    // A true group that changes anything overrides the global settings, for every app.
    APP* group = addApp("Meeting", {master});
    group->setProcessMatchMode(3);
    AppSpecificSettings* quiet = addSettings(group, off); // its preset is off: skipped
    quiet->setDisablePVL(true);
    // A group's settings count in any enabled preset. The editor's row in the same preset was
    // passed over above, because that app belongs to the master preset.
    AppSpecificSettings* groupSettings = settings(group, extra, 5);
    fakes.groupApps.insert("Meeting", group);
    fakes.nextGroups = {"Meeting"};
    EXPECT_EQ(resolve(), groupSettings);
    activate(102);
    // Activating the app has already made the tracker compute, so resolve() is not needed. The
    // browser has no row, hence no current application, yet the group's settings still apply.
    EXPECT_EQ(tracker->loadAppSpecificSettings(std::nullopt), groupSettings);
    EXPECT_EQ(tracker->currentApplication(), nullptr);
}

TEST_F(ContextSettingsTest, AppOnlyInAdditionalPresetsUsesTheLastEnabledRow)
{
    APP* editor = addApp("com.example.editor", {extra, extra2}, "Editor");
    settings(editor, extra, 3);
    // Of the modes 3, 4 and 6 the last one belongs to a preset that is off, so 4 is the last
    // enabled row.
    AppSpecificSettings* last = settings(editor, extra2, 4);
    settings(editor, off, 6);
    EXPECT_EQ(resolve(), last);
    EXPECT_EQ(tracker->currentApplication(), editor);

    AppSpecificSettings* inMaster = settings(editor, master, 7); // a master row wins
    EXPECT_EQ(resolve(), inMaster);
}

TEST_F(ContextSettingsTest, GlobalSwitchOffAppliesToEveryApp)
{
    APP* editor = addApp("com.example.editor", {master}, "Editor");
    // This row wins for the editor and disables nothing itself, so the disabled state below can
    // come only from the global row.
    settings(editor, master, 0);
    globalSettings->setDisablePVL(true);
    resolve();
    EXPECT_TRUE(tracker->pvlDisabled());
    EXPECT_TRUE(tracker->pvlDisabledGlobally());
    EXPECT_TRUE(fakes.calls.contains("host.disable"));
    // The three digits are clipboard manager disabled, disabled for this app, and disabled
    // globally.
    EXPECT_EQ(fakes.calls.filter("host.menu").last(), "host.menu 0 0 1");
}

TEST_F(ContextSettingsTest, DisabledAppIsSwitchedOffAndOnAgainWhenLeft)
{
    APP* editor = addApp("com.example.editor", {master}, "Editor");
    AppSpecificSettings* s = settings(editor, master, 0);
    s->setDisablePVL(true);
    s->setDisableClipboardManager(true);
    makeTracker();
    // Puts another app in front first, so that the first pass of the loop really switches to the
    // disabled app.
    activate(102);
    for (bool heldModifier : {false, true}) {
        delegate->setDisabledByModifier(heldModifier);
        activate(101);
        EXPECT_TRUE(tracker->pvlDisabled());
        EXPECT_TRUE(tracker->clipboardManagerDisabled());
        EXPECT_EQ(fakes.calls.filter("host.menu").last(), "host.menu 1 1 0");
        // Leaves only the calls made on leaving the app to be counted.
        fakes.clear();
        activate(102);
        EXPECT_FALSE(tracker->pvlDisabled());
        // Enabled once on leaving, unless the disable modifier is held.
        EXPECT_EQ(fakes.count("host.enable 1"), heldModifier ? 0 : 1);
        EXPECT_EQ(fakes.count("host.disable"), 0);
        fakes.clear();
    }
}

TEST_F(ContextSettingsTest, GlobalSwitchesApplyOnTopOfTheWinningRow)
{
    APP* editor = addApp("com.example.editor", {master}, "Editor");
    AppSpecificSettings* s = settings(editor, master, 0);
    s->setDisableSFHorizontalScrolling(true);
    globalSettings->setOldShortcutSending(true);
    globalSettings->setDisableWindowSnapping(true);
    resolve();
    EXPECT_TRUE(tracker->oldShortcutSending());
    // Snapping and shortcut sending come from the global row, horizontal scrolling from the
    // editor's own: the winning row does not hide switches set globally.
    EXPECT_TRUE(tracker->windowSnappingDisabled());
    EXPECT_FALSE(tracker->singleFingerScrollingDisabled());
    EXPECT_TRUE(tracker->singleFingerHorizontalScrollingDisabled());

    globalSettings->setDisableSFScrolling(true);
    resolve();
    EXPECT_TRUE(tracker->singleFingerScrollingDisabled());
    EXPECT_TRUE(tracker->isSingleFingerScrollingDisabled());
}

TEST_F(ContextSettingsTest, SnappingIsOffForProblematicAppsUnlessTheUserSaysOtherwise)
{
    launch(103, "com.apple.iphonesimulator", "Simulator");
    activate(103);
    resolve();
    // No row for this app exists, so its bundle identifier alone turns snapping off.
    EXPECT_TRUE(tracker->windowSnappingDisabled());
    defaults->setBool("PVLDontDisableWindowSnappingForProblematicApps", true);
    resolve();
    EXPECT_FALSE(tracker->windowSnappingDisabled());
}

// Names and identifiers are matched literally: "*" and "?" in them are no wildcards.
TEST_F(ContextSettingsTest, WildcardCharactersInNamesMatchOnlyThemselves)
{
    // Read as patterns, this identifier would match "com.example.editor" and this name would match
    // "Text", which are the two rows added below.
    launch(110, "com.example.*", "Te?t");
    activate(110);
    APP* other = addApp("com.example.editor", {master}, "Editor");
    settings(other, master, 2)->setDisablePVL(true);
    APP* byName = addApp("", {master}, "Text");
    byName->setProcessMatchMode(2);
    byName->setProcessName("Text");
    settings(byName, master, 3);
    EXPECT_EQ(resolve(), globalSettings);
    EXPECT_FALSE(tracker->pvlDisabled());

    APP* literal = addApp("com.example.*", {master}, "Star");
    AppSpecificSettings* literalSettings = settings(literal, master, 4);
    EXPECT_EQ(resolve(), literalSettings);

    // A row matched by process name compares with the app's display name.
    launch(111, "com.example.textedit", "Text");
    // launch() lowercases the process name to "text", so the row's "Text" can match only the
    // display name.
    activate(111);
    AppSpecificSettings* nameSettings = byName->specificAppSettings().first();
    EXPECT_EQ(tracker->loadAppSpecificSettings(std::nullopt), nameSettings);
}
