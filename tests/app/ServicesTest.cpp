/*
 * Calls the services of PivolanAppDelegate directly and checks what reaches its simulated
 * surroundings. Engines and windows record the calls made on them, and takeCalls hands over that
 * record and empties it, so tests also use it to drop the calls of their preparation. The desktop
 * object keeps activations, notifications and opened addresses, while defaults holds the settings
 * that steer the delegate. Where work is put off, a test has to run processEvents or move the time
 * with advance before it looks at the result.
 */
#include "PowerTestSupport.h"

#include "app/PVLActionTarget.h"
#include "app/update/PVLUpdateItem.h"
#include "platform/notify/UserNotificationCenter.h"
#include "platform/power/PeripheralBatteries.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QVBoxLayout>

// The delegate's services: update feed and answers, remote server, battery warning,
// windows, Edit-menu actions, links and notification clicks.
class ServicesTest : public PowerTest
{
protected:
    // The simulated batteries are installed once the base fixture stands.
    void SetUp() override
    {
        PowerTest::SetUp();
        pvl::setPeripheralBatteries(&batteries);
    }
    // The battery source is handed over as a plain pointer to a member of this test object, so it
    // is taken out again before the fixture goes away.
    void TearDown() override
    {
        pvl::setPeripheralBatteries(nullptr);
        PowerTest::TearDown();
    }
    pvl::SimPeripheralBatteries batteries;
};

// ---- update feed

TEST_F(ServicesTest, FeedFollowsTheBetaSettingAndTheAlphaCheck)
{
    // The field manual is the state of the manual flag after the run, and check is the one call
    // the updater should get, null where only the feed address is set.
    struct Case
    {
        const char* name;
        bool updateToBeta;
        std::function<void(PivolanAppDelegate&)> run;
        const char* feed;
        bool manual;
        const char* check;
    };
    const Case cases[] = {
        {"release", false, [](PivolanAppDelegate& d) { d.setUpdateURL(); }, "keldora_new.xml", false, nullptr},
        {"beta by setting", true, [](PivolanAppDelegate& d) { d.setUpdateURL(); }, "keldora_beta_new.xml", false,
         nullptr},
        {"background check", false, [](PivolanAppDelegate& d) { d.checkForUpdatesInBackground(); }, "keldora_new.xml",
         false, "updater checkForUpdatesInBackground"},
        {"asked by the user", false, [](PivolanAppDelegate& d) { d.checkForUpdates(&d); }, "keldora_new.xml", true,
         "updater checkForUpdates"},
        {"asked without a sender", false, [](PivolanAppDelegate& d) { d.checkForUpdates(nullptr); }, "keldora_new.xml",
         false, "updater checkForUpdates"},
        {"alpha check whatever the setting", false, [](PivolanAppDelegate& d) { d.checkForUpdatesAlpha(&d); },
         "keldora_beta_new.xml", true, "updater checkForUpdates"},
    };
    // All cases share one delegate. The flag that "asked by the user" leaves true must therefore
    // be false again after "asked without a sender", although both make the same updater call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->setBool("updateToBeta", c.updateToBeta);
        // Set to true before each run, so that reading false afterwards proves that the run
        // cleared it.
        defaults->setBool("PVLAllowDowngrades", true);
        c.run(*delegate);
        EXPECT_EQ(updaterEngine->feed, QUrl(QString("https://updates.pivolan.app/") + c.feed));
        EXPECT_FALSE(defaults->boolForKey("PVLAllowDowngrades"));
        EXPECT_EQ(delegate->manualUpdateTriggered(), c.manual);
        EXPECT_EQ(takeCalls(), c.check ? QStringList{c.check} : QStringList{});
    }
}

TEST_F(ServicesTest, NoFeedWithoutAnUpdateHost)
{
    // From a host that cannot form an address, setUpdateURL hands the engine an invalid QUrl
    // instead of a half-built one.
    for (const char* host : {"", "not a host/", "  "}) {
        SCOPED_TRACE(host);
        defaults->setString("PVLUpdateHost", host);
        delegate->setUpdateURL();
        EXPECT_FALSE(updaterEngine->feed.isValid());
    }
}

TEST_F(ServicesTest, FeedParametersThenTheManualFlagIsCleared)
{
    delegate->setManualUpdateTriggered(true);
    // Building the list also clears the manual flag, so the result has to be kept: a second call
    // would no longer report a manual request.
    const QVariantList parameters = delegate->feedParametersForUpdater();
    ASSERT_EQ(parameters.size(), 4);
    const QStringList keys = {"pvlversion", "macosVersion", "macModel", "manualUpdate"};
    const QStringList displayKeys = {"Pivolan Version", "System Version", "Computer model",
                                     "Triggered by manual update request"};
    // The position in the list is part of the contract, as the checks below address the entries by
    // index.
    for (int i = 0; i < 4; ++i) {
        const QVariantMap p = parameters[i].toMap();
        EXPECT_EQ(p.value("key").toString(), keys[i]);
        EXPECT_EQ(p.value("displayKey").toString(), displayKeys[i]);
    }
    // The value sent is the build number, 420, while the readable version 4.2 goes only into the
    // display value.
    EXPECT_EQ(parameters[0].toMap().value("value").toString(), "420");
    EXPECT_EQ(parameters[0].toMap().value("displayValue").toString(), "4.2");
    EXPECT_EQ(parameters[3].toMap().value("value"), QVariant(true));
    EXPECT_FALSE(parameters[2].toMap().value("value").toString().isEmpty());
    EXPECT_FALSE(delegate->manualUpdateTriggered());

    // Without the running build's version the list is empty.
    delegate->setBundleVersion("4.2", 0);
    // A build number of 0 counts as an unknown version, even though the version text is still
    // given.
    EXPECT_TRUE(delegate->feedParametersForUpdater().isEmpty());
}

TEST_F(ServicesTest, AnswersToTheUpdater)
{
    PVLUpdateItem item;
    item.versionString = "430";
    openStore();
    // An unsaved object is the probe for saving: hasChanges stays true until something saves the
    // store.
    context->insert<Preset>()->setName("Unsaved");

    // Found while the silent start-up check runs: nothing comes to the front.
    PivolanAppDelegate::setCurrentlySilentUpdateChecking(true);
    // One find uses up the silent flag. That is why the same call below, with the same item, takes
    // the path meant for the user.
    delegate->updaterDidFindValidUpdate(item);
    EXPECT_FALSE(PivolanAppDelegate::currentlySilentUpdateChecking());
    EXPECT_TRUE(context->hasChanges());
    EXPECT_EQ(desktop.activationCount(), 0);

    // Found for the user: the store is saved and the program comes to the front.
    delegate->setManualUpdateTriggered(true);
    delegate->updaterDidFindValidUpdate(item);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(desktop.activationPolicy(), pvl::ActivationPolicy::Regular);
    EXPECT_EQ(desktop.activationCount(), 1);
    EXPECT_TRUE(logLinesTagged("UPD").contains("DID FIND VALID UPDATE 430"));

    delegate->updaterWillInstallUpdateOnQuit(item);
    EXPECT_TRUE(defaults->boolForKey("PVLWillInstallUpdateInBackground"));
    // There may be no status item, so the icon is checked only where one exists.
    if (auto* statusItem = delegate->statusItem()) {
        EXPECT_TRUE(statusItem->image().name.startsWith("PVL-icon-note"));
    }
    delegate->updaterDidCancelInstallUpdateOnQuit(item);
    EXPECT_FALSE(defaults->boolForKey("PVLWillInstallUpdateInBackground"));
    // The first tagged line is left out of the comparison. The texts must match to the letter,
    // including the two spaces in "Cancel  update".
    EXPECT_EQ(
        logLinesTagged("UPD").mid(1),
        (QStringList{"DID FIND VALID UPDATE 430", "Will install update on quit 430", "Cancel  update on quit 430"}));
}

// ---- remote server and brightness

TEST_F(ServicesTest, RemoteServerIsReplacedOnlyAfterTheOldOneStopped)
{
    ASSERT_NE(delegate->remoteServer(), nullptr); // "remote1", started by the launch
    delegate->enableRemoteServer(true);
    // The recorded names are numbered in order of creation, so this order shows that the old
    // server dropped its client before the new one was made. Enabling while a server runs replaces
    // it; it does not keep the old one.
    EXPECT_EQ(takeCalls(), (QStringList{"remote1 disconnectClient", "create remote2"}));
    delegate->enableRemoteServer(false);
    EXPECT_EQ(takeCalls(), QStringList{"remote2 disconnectClient"});
    EXPECT_EQ(delegate->remoteServer(), nullptr);
    EXPECT_FALSE(defaults->boolForKey("PVLRemoteEnabled"));
    // Switching off without a server only stores the setting.
    defaults->setBool("PVLRemoteEnabled", true);
    delegate->enableRemoteServer(false);
    EXPECT_EQ(takeCalls(), QStringList{});
    EXPECT_FALSE(defaults->boolForKey("PVLRemoteEnabled"));
}

TEST_F(ServicesTest, BrightnessSynchroniserFollowsItsSetting)
{
    int made = 0;
    // The registry asks this factory for a new synchroniser, which lets the test count how many
    // are made.
    delegate->engineRegistry().brightnessSynchronizer = [&made] {
        ++made;
        return std::make_shared<RecordingEngine>("brightness");
    };
    defaults->setBool("PVLSynchronizeBrightness", true);
    delegate->addOrRemoveBrightnessRecognizer();
    // A second call with the setting still on makes a new synchroniser instead of keeping the
    // first, hence the count of 2.
    delegate->addOrRemoveBrightnessRecognizer();
    EXPECT_EQ(made, 2); // replaced
    EXPECT_NE(delegate->brightnessSynchronizer(), nullptr);
    defaults->setBool("PVLSynchronizeBrightness", false);
    delegate->addOrRemoveBrightnessRecognizer();
    EXPECT_EQ(delegate->brightnessSynchronizer(), nullptr);
    EXPECT_EQ(PivolanAppDelegate::allEventTapsCount(), 0u);
    EXPECT_TRUE(PivolanAppDelegate::allEventTaps().isEmpty());
}

// ---- battery warning

TEST_F(ServicesTest, BatteryWarningAtTheWarnLevel)
{
    // The simulated reading is in percent, while the delegate keeps a fraction: 20 becomes 0.2,
    // which equals the warn level and warns, and 21 becomes 0.21 and does not. No mouse gives 0,
    // the same as a reading of 0, and neither warns. With 21 seconds since the last input no
    // reading is taken at all, so the -1 set beforehand remains.
    struct Case
    {
        const char* name;
        std::optional<double> percent;
        double idleSeconds;
        double expectedLevel;
        bool warns;
    };
    const Case cases[] = {
        {"at the level", 20, 0, 0.2, true},
        {"above it", 21, 0, 0.21, false},
        {"a reading of 0", 0, 0, 0, false},
        {"no mouse", std::nullopt, 0, 0, false},
        {"nobody at the machine: no reading", 5, 21, -1, false},
    };
    defaults->setBool("batteryWarning", true);
    defaults->setDouble("batteryWarnLevel", 0.2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A warning appears once per run, so each case needs a run of its own. The settings are
        // stored again after the restart.
        freshStart();
        defaults->setBool("batteryWarning", true);
        defaults->setDouble("batteryWarnLevel", 0.2);
        batteries.setBatteryPercent("Magic Mouse 2", c.percent);
        // Marks the moment of the last input; the advance after it then makes up the idle time of
        // the case.
        desktop.noteUserInput();
        advance(c.idleSeconds);
        delegate->setBatteryLevel(-1);
        // Only the difference to this count is checked, so notifications of earlier cases do not
        // matter.
        const auto shown = desktop.userNotificationsShown().size();
        delegate->getCurrentBatteryState();
        processEvents();
        EXPECT_DOUBLE_EQ(delegate->batteryLevel(), c.expectedLevel);
        EXPECT_EQ(desktop.userNotificationsShown().size() - shown, c.warns ? 1 : 0);
    }
    // Only the first case warns, so the last notification is the one for 20 percent.
    const auto n = desktop.userNotificationsShown().last();
    EXPECT_EQ(n.title, "Magic Mouse battery at 20 percent");
    EXPECT_EQ(n.informativeText, "You may want to buy new batteries");
    EXPECT_TRUE(n.playsDefaultSound);
    EXPECT_TRUE(n.actionButtonTitle.isEmpty());
}

TEST_F(ServicesTest, BatteryWarnsOncePerRunAndOneTimerRuns)
{
    defaults->setBool("batteryWarning", true);
    defaults->setDouble("batteryWarnLevel", 0.25);
    batteries.setBatteryPercent("Magic Mouse", 10);
    desktop.noteUserInput();
    delegate->enableBatteryTimer();
    // The second call must not start a second timer; the count of readings further down would show
    // it. Enabling also reads the level at once: 10 percent is below the limit of 0.25, so one
    // warning is out before any time has passed.
    delegate->enableBatteryTimer();
    processEvents();
    EXPECT_EQ(desktop.userNotificationsShown().size(), 1);

    // One timer: the level is read once every 200 seconds.
    int reads = 0;
    // Takes the place of the fixture's batteries to count the readings. It still reports 10
    // percent, so each reading would justify a warning and only the once-per-run rule holds it
    // back. The counter is held by reference because batteryPercent is const.
    class CountingBatteries : public pvl::PeripheralBatteries
    {
    public:
        explicit CountingBatteries(int& n) : m_n(n) { }
        std::optional<double> batteryPercent(const QString&) const override
        {
            ++m_n;
            return 10;
        }

    private:
        int& m_n;
    } counting(reads);
    pvl::setPeripheralBatteries(&counting);
    // Each round is 199 + 1 = 200 seconds, one period of the timer. Input is noted one second
    // before the tick, since a machine left idle that long would give no reading. Three rounds
    // make 3 readings; two timers would make 6.
    for (int i = 0; i < 3; ++i) {
        advance(199);
        desktop.noteUserInput();
        advance(1);
    }
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(desktop.userNotificationsShown().size(), 1); // no second warning this run

    delegate->disableBatteryTimer();
    // The same 200 seconds with the same input as in a round above, so the unchanged count can
    // only come from the disabled timer.
    advance(199);
    desktop.noteUserInput();
    advance(1);
    EXPECT_EQ(reads, 3);
    // The counting object ends with this function, so the fixture's batteries are put back while
    // it still exists.
    pvl::setPeripheralBatteries(&batteries);
}

// ---- windows

TEST_F(ServicesTest, LegacyPreferencesOpenOnTheirTabs)
{
    // An invalid variant names no tab. The first opening then selects the gestures tab, while
    // later requests leave the window on the tab it shows.
    delegate->showWindowWithPVLRemote(QVariant());
    EXPECT_EQ(takeCalls(), (QStringList{"create legacy", "legacy showWindow", "legacy selectGesturesTab"}));
    delegate->showWindowWithPVLRemote(QVariant());
    EXPECT_EQ(takeCalls(), QStringList{"legacy showWindow"}); // the first tab only once
    delegate->showWindowWithPVLRemote(QString("TB"));
    EXPECT_EQ(takeCalls(), (QStringList{"legacy showWindow", "legacy selectTouchBarTab"}));
    delegate->showWindowWithPVLRemote(QString("remote"));
    EXPECT_EQ(takeCalls(), (QStringList{"legacy showWindow", "legacy selectPVLRemoteTab"}));

    defaults->setBool("PVLRemoteIntroduced", false);
    defaults->setBool("PVLCustomizedForFerndax", true);
    // Still no tab named, but with the two settings above the request goes to the keyboard tab,
    // even though the window has been opened before.
    delegate->showWindowWithPVLRemote(QVariant());
    EXPECT_EQ(takeCalls(), (QStringList{"legacy showWindow", "legacy selectKeyboardTab"}));
    // Each of the five requests has to bring the program to the front at least once.
    EXPECT_GE(desktop.activationCount(), 5);
}

TEST_F(ServicesTest, CurrentPreferencesWindowsOpenAndCloseWithTheDockIcon)
{
    defaults->setBool("PVLUseNewUI", true);
    delegate->showWindow();
    // The Dock icon is there at once, but the window itself comes only after a short delay, hence
    // the advance before the calls are read.
    EXPECT_EQ(desktop.activationPolicy(), pvl::ActivationPolicy::Regular);
    advance(0.1);
    EXPECT_EQ(takeCalls(), (QStringList{"create prefs1", "prefs1 createMainMenu", "prefs1 showWindow"}));
    ASSERT_EQ(delegate->openPreferencesWindows().size(), 1);

    // Another request brings the open one to the front.
    delegate->showWindow();
    advance(0.1);
    EXPECT_EQ(takeCalls(), QStringList{"prefs1 makeKeyAndOrderFront"});

    delegate->showNewPreferences();
    advance(0.1);
    ASSERT_EQ(delegate->openPreferencesWindows().size(), 2);
    takeCalls();

    // Closing one: the Dock icon stays while another is open; the list drops it a second
    // later.
    auto* first = delegate->openPreferencesWindows()[0];
    delegate->preferencesWillClose(first);
    processEvents();
    EXPECT_EQ(desktop.activationPolicy(), pvl::ActivationPolicy::Regular);
    advance(1);
    EXPECT_EQ(delegate->openPreferencesWindows().size(), 1);
    // The last window is judged without waiting the extra second. One that is closing no longer
    // holds the Dock icon, whether or not the list has dropped it yet.
    delegate->preferencesWillClose(delegate->openPreferencesWindows()[0]);
    processEvents();
    EXPECT_EQ(desktop.activationPolicy(), pvl::ActivationPolicy::Accessory);
}

TEST_F(ServicesTest, RequestsBeforeThePreferencesWindowOpensOpenOneWindow)
{
    // At a start after the first without a status area, the pending "show the preferences
    // at the next start" and the missing status area both ask for the window at once.
    defaults->setBool("PVLUseNewUI", true);
    // Both requests come before the delayed opening has run. The second one has to notice the
    // first, although no window exists yet that it could bring to the front.
    delegate->showWindow();
    delegate->showWindow();
    advance(0.1);
    EXPECT_EQ(takeCalls(), (QStringList{"create prefs1", "prefs1 createMainMenu", "prefs1 showWindow"}));
    EXPECT_EQ(delegate->openPreferencesWindows().size(), 1);

    // "New Window" still opens one more each time it is chosen.
    delegate->showNewPreferences();
    // Here the two calls are not merged: the window from above and two new ones make 3.
    delegate->showNewPreferences();
    advance(0.1);
    EXPECT_EQ(delegate->openPreferencesWindows().size(), 3);
}

TEST_F(ServicesTest, DockIconStaysWhileTheLegacyOrTheClipboardWindowIsVisible)
{
    bool clipboardVisible = true;
    // Captures the local by reference, so changing clipboardVisible below changes what the
    // delegate is told.
    delegate->engineRegistry().services.clipboardWindowVisible = [&] { return clipboardVisible; };
    tracker->clipboardUsed = true;
    desktop.setActivationPolicy(pvl::ActivationPolicy::Regular);
    delegate->hideDockIconIfNecessary();
    processEvents();
    EXPECT_EQ(desktop.activationPolicy(), pvl::ActivationPolicy::Regular);

    // With the clipboard window gone, only the legacy window can keep the icon. Each step leaves
    // at most one reason, so a failure points to the check that broke.
    clipboardVisible = false;
    delegate->showOldPreferences();
    delegate->hideDockIconIfNecessary();
    processEvents();
    EXPECT_EQ(desktop.activationPolicy(), pvl::ActivationPolicy::Regular);

    legacy->visible = false;
    delegate->hideDockIconIfNecessary();
    processEvents();
    EXPECT_EQ(desktop.activationPolicy(), pvl::ActivationPolicy::Accessory);
}

TEST_F(ServicesTest, ReopenShowsPreferencesOnlyWithoutAVisibleWindow)
{
    defaults->setBool("PVLUseNewUI", false);
    // The argument says whether a window is visible. The answer is true either way; only the side
    // effect differs.
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(true));
    EXPECT_EQ(takeCalls(), QStringList{});
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(false));
    EXPECT_EQ(takeCalls(), (QStringList{"create legacy", "legacy showWindow"}));
}

TEST_F(ServicesTest, PermissionPromptUnlessSwitchedOff)
{
    // The fixture switched the check off.
    delegate->askForInitialSettings();
    processEvents();
    EXPECT_EQ(delegate->accessibilityWarningWC(), nullptr);
    EXPECT_EQ(logLinesTagged("ACD").last(), "ACIDIS");

    // Now the check is on, but the second setting alone is enough to suppress the prompt. The case
    // that does prompt comes last, because its window would spoil a later check for null.
    defaults->setBool("PVLDisableAcccessibilityCheck", false);
    defaults->setBool("PVLCustomizedForFerndax", true);
    delegate->askForInitialSettings();
    processEvents();
    EXPECT_EQ(delegate->accessibilityWarningWC(), nullptr);

    defaults->setBool("PVLCustomizedForFerndax", false);
    delegate->askForInitialSettings();
    processEvents();
    EXPECT_NE(delegate->accessibilityWarningWC(), nullptr);
}

// ---- Edit menu

TEST_F(ServicesTest, EditMenuActionsGoToTheLegacyWindowThenTheFocusedControl)
{
    delegate->showOldPreferences();
    // The window accepts only this one message. It is still asked about others, and what it
    // declines can go on to the focused control.
    legacy->handles = {"cutGesture:"};
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit("some text");
    layout->addWidget(field);
    window.show();
    // Actions are passed to the control that has the focus, so the test needs a shown, active
    // window with a focused field.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    field->deselect();
    takeCalls();

    // The field windowAsked lists the messages the legacy window should receive, which are not the
    // menu's names: cut: arrives as cutGesture:, and attachAdditionalAction: as
    // addAdditionalAction:.
    struct Case
    {
        const char* action;
        bool rightAfterRecording;
        bool fromDelegate;
        QStringList windowAsked;
        bool selected; // the field got selectAll
    };
    // Right after a recording the editing actions and close: are dropped before anyone is asked,
    // so the keys just recorded do not also edit something. selectAll: is exempt. When the sender
    // is the delegate itself, the action has already been round once and is not passed on again.
    const Case cases[] = {
        {"selectAll:", false, false, {"legacy selectAllGestures:"}, true},
        {"selectAll:", true, false, {"legacy selectAllGestures:"}, true}, // not held back by recording
        {"selectAll:", false, true, {}, false}, // came back to the delegate
        {"cut:", false, false, {"legacy cutGesture:"}, false}, // the window took it
        {"copy:", true, false, {}, false},
        {"paste:", true, false, {}, false},
        {"close:", true, false, {}, false},
        {"undo:", true, false, {}, false},
        {"redo:", true, false, {}, false},
        {"delete:", true, false, {}, false},
        {"delete:", false, false, {"legacy deleteGesture:"}, false},
        {"addNew:", false, true, {}, false},
        {"attachAdditionalAction:", false, false, {"legacy addAdditionalAction:"}, false},
        {"copy:", false, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.rightAfterRecording ? " after recording" : "") +
                     (c.fromDelegate ? " from the delegate" : ""));
        field->deselect();
        // The two times lie on either side of the hold-back period: 0.1 seconds after a recording
        // still counts as right after it, 0.3 seconds does not.
        delegate->setLastShortcutRecordingTime(c.rightAfterRecording ? clock.absoluteTime() - 0.1
                                                                     : clock.absoluteTime() - 0.3);
        delegate->performEditMenuAction(c.action, c.fromDelegate ? delegate.get() : nullptr);
        EXPECT_EQ(takeCalls(), c.windowAsked);
        EXPECT_EQ(field->hasSelectedText(), c.selected);
        // This is what shows that close: was held back: had it gone through, the field's window
        // would be gone.
        EXPECT_TRUE(window.isVisible());
    }

    // "quit:" not taken by the window ends the program.
    delegate->menuActions().performAction("quit:");
    // Only the last call matters, since the legacy window may have been asked before the program
    // ended.
    EXPECT_EQ(takeCalls().last(), "terminated");
}

// ---- links and notifications

TEST_F(ServicesTest, LinksOpenTheirPages)
{
    const std::pair<const char*, const char*> links[] = {
        {"showSnapAreaHelp:", "/pivolan-snap-areas/"},
        {"stableReleaseNotes", "/pivolan_release_notes.html"},
        {"alphaReleaseNotes", "/alpharls.html"},
        {"openWebsite:", ""},
        {"donate", ""},
        {"showDocumentation:", ""},
        {"visitSubreddit:", ""},
        {"followMeOnTwitter:", ""},
        {"reportBug", ""},
        {"openPrivacyStatement:", ""},
    };
    for (const auto& [action, path] : links) {
        SCOPED_TRACE(action);
        const auto before = desktop.openedURLs().size();
        // An assertion, so that a name the menu does not know stops the test before it is
        // performed.
        ASSERT_TRUE(delegate->menuActions().answersAction(action));
        delegate->menuActions().performAction(action);
        // Exactly one page per action. The assertion also guards the call to last() below.
        ASSERT_EQ(desktop.openedURLs().size(), before + 1);
        const QUrl url = desktop.openedURLs().last();
        EXPECT_EQ(url.scheme(), "https");
        EXPECT_TRUE(url.path().endsWith(path));
    }
    // Index 1 is the second link in the table, stableReleaseNotes, provided nothing was opened
    // before the loop. Reordering the table moves it.
    EXPECT_EQ(desktop.openedURLs()[1].host(), "updates.pivolan.app");
}

TEST_F(ServicesTest, NotificationClicks)
{
    defaults->setBool("PVLUseNewUI", false);
    delegate->showOldPreferences();
    takeCalls();
    QGuiApplication::clipboard()->setText("before");
    auto& center = pvl::UserNotificationCenter::defaultCenter();

    // The click is sorted by the notification's title: this one copies the link from its extra
    // data to the clipboard and opens nothing.
    center.didActivateNotification({"Upload complete", "", "", false, {{"link", "https://files.example/shot.png"}}});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://files.example/shot.png");
    EXPECT_EQ(takeCalls(), QStringList{});

    center.didActivateNotification({"Secure Input is on", "", "", false, {}});
    EXPECT_EQ(takeCalls(), (QStringList{"legacy showWindow", "legacy showKeyboardSettings"}));

    // This one has a link as well, but its title is not known, so the clipboard must still hold
    // the earlier address.
    center.didActivateNotification({"Something else", "", "", false, {{"link", "x"}}});
    EXPECT_EQ(takeCalls(), QStringList{});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://files.example/shot.png");
}

TEST_F(ServicesTest, AccessibilityChangeReachesTheRemoteServerHalfASecondLater)
{
    delegate->accessibilityChanged();
    // 0.49 + 0.01 seconds reach the half second exactly, so both a call made too early and one
    // made too late would fail.
    advance(0.49);
    EXPECT_EQ(takeCalls(), QStringList{});
    advance(0.01);
    EXPECT_EQ(takeCalls(), QStringList{"remote1 accessibilityChanged"});
}
