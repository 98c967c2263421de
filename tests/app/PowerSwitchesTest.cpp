#include "PowerTestSupport.h"

// The stored switches of the master preset and the run-time switches of the engines.
class PowerSwitchesTest : public PowerTest
{ };

// ---- the switch for all apps

TEST_F(PowerSwitchesTest, GlobalSwitchToggledForcedOffAndOn)
{
    struct Case
    {
        const char* name;
        std::optional<std::optional<bool>> row; // no row / a row with this value (nil kept)
        bool forceOff, forceOn;
        bool expected;
        bool savedAndRefreshed;
    };
    const Case cases[] = {
        {"toggle without a row", std::nullopt, false, false, true, true},
        {"force off without a row", std::nullopt, true, false, true, true},
        {"force on without a row: a NO row waits for the next save", std::nullopt, false, true, false, false},
        {"toggle off to on", std::optional<bool>(false), false, false, true, true},
        {"toggle on to off", std::optional<bool>(true), false, false, false, true},
        {"toggle an empty value", std::optional<bool>(std::nullopt), false, false, true, true},
        {"force on when on", std::optional<bool>(false), false, true, false, false},
        {"force on an empty value", std::optional<bool>(std::nullopt), false, true, false, false},
        {"force on when off", std::optional<bool>(true), false, true, false, true},
        {"force off when off", std::optional<bool>(true), true, false, true, false},
    };
    openStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto* s : global->specificAppSettings())
            context->deleteObject(s);
        if (c.row)
            addSettings(global, master, *c.row);
        // A row of a switched-off preset is never touched.
        AppSpecificSettings* other = addSettings(global, off, true);
        ASSERT_TRUE(context->save());
        saves = 0;
        calls.list.clear();

        delegate->togglePivolanOnOffForGlobal(nullptr, c.forceOff, c.forceOn);

        const auto rows = masterRows(global);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0]->disablePVL(), c.expected);
        EXPECT_TRUE(other->disablePVL());
        EXPECT_EQ(saves, c.savedAndRefreshed ? 1 : 0);
        EXPECT_EQ(calls.list.contains("changedApp 4"), c.savedAndRefreshed);
        EXPECT_EQ(context->hasChanges(), !c.row && !c.expected); // the unsaved NO row
    }
}

TEST_F(PowerSwitchesTest, GlobalSwitchToggledTwiceIsAsBeforeAndSavesTwice)
{
    openStore();
    addSettings(global, master, false);
    delegate->togglePivolanOnOff(nullptr);
    EXPECT_TRUE(masterRows(global)[0]->disablePVL());
    delegate->togglePivolanOnOff(nullptr);
    EXPECT_FALSE(masterRows(global)[0]->disablePVL());
    EXPECT_EQ(saves, 2);
    // Each time the save (which rebuilds the trigger caches), then the refresh.
    EXPECT_EQ(takeCalls(),
              (QStringList{"updateActivatedGestures", "changedApp 4", "updateActivatedGestures", "changedApp 4"}));
}

TEST_F(PowerSwitchesTest, GlobalSwitchWithoutAGlobalRowMakesOne)
{
    openStore();
    context->deleteObject(global);
    ASSERT_TRUE(context->save());
    delegate->togglePivolanOnOff(nullptr);
    const auto globals = appsWithIdentifier("PV.G");
    ASSERT_EQ(globals.size(), 1);
    EXPECT_EQ(globals[0]->name(), "Global");
    EXPECT_TRUE(globals[0]->belongsToPresets().contains(master));
    ASSERT_EQ(masterRows(globals[0]).size(), 1);
    EXPECT_TRUE(masterRows(globals[0])[0]->disablePVL());
    EXPECT_FALSE(context->hasChanges());
}

// ---- the per-app switches

TEST_F(PowerSwitchesTest, PerAppAndClipboardSwitchesOfTheFrontmostApp)
{
    enum class Existing
    {
        Nothing,
        RowOnly,
        RowOff,
        RowOn,
        ProcessNameRow
    };
    struct Case
    {
        const char* name;
        bool clipboard;
        Existing existing;
        bool expected;
    };
    const Case cases[] = {
        {"app without a row", false, Existing::Nothing, true},
        {"app row without settings", false, Existing::RowOnly, true},
        {"switched on", false, Existing::RowOff, true},
        {"switched off", false, Existing::RowOn, false},
        {"row matched by process name", false, Existing::ProcessNameRow, true},
        {"clipboard: app without a row", true, Existing::Nothing, true},
        {"clipboard: switched off", true, Existing::RowOn, false},
    };
    desktop.launchApplication({"com.example.editor", "Editor", 4242, "/usr/bin/editor"});
    openStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (APP* a : context->fetch<APP>(APP::fetchRequest()))
            if (a != global)
                context->deleteObject(a);
        for (auto* s : context->fetch<AppSpecificSettings>(AppSpecificSettings::fetchRequest()))
            context->deleteObject(s);
        APP* row = nullptr;
        auto set = [&c](AppSpecificSettings* s, bool v) {
            c.clipboard ? s->setDisableClipboardManager(v) : s->setDisablePVL(v);
        };
        switch (c.existing) {
        case Existing::Nothing:
            break;
        case Existing::RowOnly:
            row = addApp("com.example.editor");
            break;
        case Existing::RowOff:
        case Existing::RowOn:
            row = addApp("com.example.editor");
            set(addSettings(row, master, std::nullopt), c.existing == Existing::RowOn);
            set(addSettings(row, off, std::nullopt), true);
            break;
        case Existing::ProcessNameRow:
            row = addApp("", 2, "Editor");
            break;
        }
        ASSERT_TRUE(context->save());
        calls.list.clear();
        saves = 0;
        const qsizetype loggedBefore = logLinesTagged("xw").size();

        if (c.clipboard)
            delegate->toggleClipboardManager(nullptr);
        else
            delegate->togglePivolanOnOffForCurrentApp(nullptr);

        QList<APP*> rows = appsWithIdentifier(c.existing == Existing::ProcessNameRow ? "" : "com.example.editor");
        ASSERT_EQ(rows.size(), 1);
        if (row)
            EXPECT_EQ(rows[0], row);
        else {
            EXPECT_EQ(rows[0]->processMatchMode(), 2);
            EXPECT_EQ(rows[0]->name(), "Editor");
            EXPECT_EQ(rows[0]->processName(), "Editor");
            EXPECT_TRUE(rows[0]->belongsToPresets().contains(master));
        }
        const auto settings = masterRows(rows[0]);
        ASSERT_EQ(settings.size(), 1);
        EXPECT_EQ(c.clipboard ? settings[0]->disableClipboardManager() : settings[0]->disablePVL(), c.expected);
        EXPECT_EQ(c.clipboard ? settings[0]->disablePVL() : settings[0]->disableClipboardManager(), false);
        EXPECT_EQ(saves, 1);
        EXPECT_EQ(takeCalls(), (QStringList{"updateActivatedGestures", c.clipboard ? "changedApp 6" : "changedApp 5"}));
        const QStringList logged = logLinesTagged("xw").mid(loggedBefore);
        if (c.clipboard)
            EXPECT_TRUE(logged.filter("did disable pvl").isEmpty());
        else
            EXPECT_TRUE(logged.contains(QStringLiteral("did disable pvl for current app %1").arg(int(c.expected))));
    }
}

TEST_F(PowerSwitchesTest, SwitchesWithoutAMasterPresetChangeNothing)
{
    context = delegate->managedObjectContext();
    ASSERT_NE(context, nullptr);
    delegate->togglePivolanOnOff(nullptr);
    delegate->togglePivolanOnOffForCurrentApp(nullptr);
    delegate->toggleClipboardManager(nullptr);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_TRUE(context->fetch<APP>(APP::fetchRequest()).isEmpty());
    EXPECT_EQ(takeCalls(), QStringList{});
}

// ---- the run-time switches

TEST_F(PowerSwitchesTest, DisablingTwiceStopsTheEnginesOnceAndEnablingRestartsThemOnce)
{
    openStore();
    delegate->disable();
    delegate->disable();
    EXPECT_EQ(takeCalls(),
              (QStringList{"eventHandler disable 1", "touch disable 1", "remoteControllerStopListening",
                           "touchBar dismissTouchBar", "unregisterAll", "unregisterAll"}));
    EXPECT_TRUE(delegate->pvlCurrentlyDisabled());
    EXPECT_TRUE(delegate->tbForcedHidden());

    delegate->enable();
    delegate->enable();
    EXPECT_EQ(takeCalls(),
              (QStringList{"eventHandler disable 0", "touch disable 0", "remoteControllerStartListening",
                           "touchBar showTouchbarForCurrentAppForceUpdate 1", "registerAllHotKeys",
                           "unregisterAllNotNeeded", "registerAllHotKeys", "unregisterAllNotNeeded"}));
    EXPECT_FALSE(defaults->boolForKey("PVLForcedHidden"));
    EXPECT_FALSE(delegate->tbForcedHidden());
    processEvents();
    EXPECT_EQ(takeCalls(), QStringList{"changedApp 2"}); // queued, once
    const QStringList logged = logLinesTagged("xw");
    EXPECT_EQ(logged.count("disable"), 1);
    EXPECT_EQ(logged.count("enable"), 1);
}

TEST_F(PowerSwitchesTest, KeyboardTouchBarAndCallerVariants)
{
    struct Case
    {
        const char* name;
        bool dontDisableKeyboard;
        bool touchBarVisible;
        std::function<void(PivolanAppDelegate&)> disable;
        std::function<void(PivolanAppDelegate&)> enable;
        QStringList disableCalls;
        QStringList enableCalls;
    };
    const Case cases[] = {
        {"hot keys kept while disabled, registered again on enabling",
         true,
         true,
         [](PivolanAppDelegate& d) { d.disable(); },
         [](PivolanAppDelegate& d) { d.enable(); },
         {"eventHandler disable 1", "touch disable 1", "remoteControllerStopListening", "touchBar dismissTouchBar"},
         {"eventHandler disable 0", "touch disable 0", "remoteControllerStartListening",
          "touchBar showTouchbarForCurrentAppForceUpdate 1", "registerAllHotKeys", "unregisterAllNotNeeded",
          "changedApp 2"}},
        {"a hidden Touch Bar stays hidden",
         false,
         false,
         [](PivolanAppDelegate& d) { d.disable(); },
         [](PivolanAppDelegate& d) { d.enable(); },
         {"eventHandler disable 1", "touch disable 1", "remoteControllerStopListening", "unregisterAll"},
         {"eventHandler disable 0", "touch disable 0", "remoteControllerStartListening", "registerAllHotKeys",
          "unregisterAllNotNeeded", "changedApp 2"}},
        {"the menu mirror keeps keys and Touch Bar; the tracker enables without a refresh",
         false,
         true,
         [](PivolanAppDelegate& d) { d.disableIncludingKeyboard(false, false); },
         [](PivolanAppDelegate& d) { d.enableFromSwitchObserverIncludingKeyboard(false); },
         {"eventHandler disable 1", "touch disable 1", "remoteControllerStopListening"},
         {"eventHandler disable 0", "touch disable 0", "remoteControllerStartListening"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->setPvlCurrentlyDisabled(false);
        delegate->setTbForcedHidden(false);
        defaults->setBool("PVLDontDisableKeyboard", c.dontDisableKeyboard);
        touchBar->visible = c.touchBarVisible;
        calls.list.clear();
        c.disable(*delegate);
        EXPECT_EQ(takeCalls(), c.disableCalls);
        c.enable(*delegate);
        processEvents();
        EXPECT_EQ(takeCalls(), c.enableCalls);
        EXPECT_EQ(touchBar->visible, c.touchBarVisible);
    }
}

TEST_F(PowerSwitchesTest, HeldModifierKeepsEveryEnablingPathOff)
{
    openStore();
    addSettings(global, master, false);
    ASSERT_TRUE(context->save());
    saves = 0;
    delegate->disableByModifier();
    EXPECT_TRUE(delegate->disabledByModifier());
    EXPECT_TRUE(delegate->pvlCurrentlyDisabled());
    // Keyboard shortcuts stay; the Touch Bar goes.
    EXPECT_EQ(takeCalls(),
              (QStringList{"eventHandler disable 1", "touch disable 1", "remoteControllerStopListening",
                           "touchBar dismissTouchBar"}));

    const std::pair<const char*, std::function<void()>> paths[] = {
        {"menu", [this] { delegate->enable(); }},
        {"tracker", [this] { delegate->enableFromSwitchObserverIncludingKeyboard(true); }},
        {"session", [this] { delegate->enableIncludingKeyboard(true, false); }},
    };
    for (const auto& [name, path] : paths) {
        SCOPED_TRACE(name);
        path();
        processEvents();
        EXPECT_TRUE(delegate->pvlCurrentlyDisabled());
        EXPECT_EQ(takeCalls(), QStringList{});
    }

    delegate->enableByModifier();
    processEvents();
    EXPECT_FALSE(delegate->disabledByModifier());
    EXPECT_FALSE(delegate->pvlCurrentlyDisabled());
    EXPECT_EQ(takeCalls(),
              (QStringList{"eventHandler disable 0", "touch disable 0", "remoteControllerStartListening",
                           "touchBar showTouchbarForCurrentAppForceUpdate 1", "changedApp 2"}));
    EXPECT_EQ(saves, 0); // the stored switch was on all along
}

TEST_F(PowerSwitchesTest, ModifierDoesNothingWhileTheFrontmostAppIsDisabled)
{
    tracker->disabled = true;
    delegate->disableByModifier();
    EXPECT_FALSE(delegate->disabledByModifier());
    EXPECT_FALSE(delegate->pvlCurrentlyDisabled());
    EXPECT_EQ(takeCalls(), QStringList{});
}

TEST_F(PowerSwitchesTest, EnablingSwitchesTheStoredGlobalSwitchBackOn)
{
    openStore();
    addSettings(global, master, true);
    ASSERT_TRUE(context->save());
    saves = 0;
    delegate->disable();
    delegate->enable();
    EXPECT_FALSE(masterRows(global)[0]->disablePVL());
    EXPECT_EQ(saves, 1);
}
