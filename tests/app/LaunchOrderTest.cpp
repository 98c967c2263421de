#include "StartupTestSupport.h"

#include "platform/core/Paths.h"

#include <QDir>
#include <QFile>

// The launch handler runs its steps in the fixed order; delayed steps come at their
// times.
class LaunchOrderTest : public StartupTest
{ };

TEST_F(LaunchOrderTest, RunsEveryStepInOrderAndTheDelayedOnesAtTheirTimes)
{
    // No events are processed before the comparison below, so the whole list belongs to the launch
    // call itself.
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(takeCalls(),
              (QStringList{// early set-up
                           "create dispatcher", "registerKeyCodeTransformer", "registerAllHotKeys",
                           // master preset, first-run question, update feed, URL schemes, icon
                           "updateMasterPreset", "askForInitialSettings", "setUpdateURL", "registerURLScheme",
                           "create pluginHandler", "create updater", "updater setDelegate",
                           // the input engines
                           "create touch", "create eventHandler", "create switchObserver",
                           "create otherTriggersObserver", "create touchBarCenter",
                           // start-up apps, remote server, caches
                           "launchStartupApps", "enableRemoteServer 1", "updateActivatedGestures", "resetPinch",
                           // presets, generic set-up, update check
                           "autoloadConfig", "addDefaultApps", "getTrackpadSettings", "startReachabilityMonitor",
                           "checkForUpdatesInBackground"}));

    // The Touch Bar is shown as it was, once by its creation and once by its set-up.
    processEvents();
    // 0 means the bar was not hidden when the two deferred calls ran.
    EXPECT_EQ(takeCalls(), (QStringList{"forceShowAfterSleep 0", "forceShowAfterSleep 0"}));
    EXPECT_NE(delegate->statusItem(), nullptr); // the icon, as "showicon" says

    // The times add up: nothing at 0.999 seconds, then steps at 1.0, 1.5 and 2.0. Stopping just
    // short of the first one shows that it does not come early.
    advance(0.999);
    EXPECT_EQ(takeCalls(), QStringList{});
    advance(0.001);
    EXPECT_EQ(takeCalls(), (QStringList{"create keyboardShortcutHandler", "create dragPointCenter"}));
    advance(0.5);
    EXPECT_EQ(takeCalls(), QStringList{"registerPlugins"});
    advance(0.5);
    // None of these triggers is in use here, so all four are asked about and no Bluetooth scanner
    // is created.
    EXPECT_EQ(takeCalls(),
              (QStringList{"checkIfGestureIsUsed 616", "checkIfGestureIsUsed 617", "checkIfGestureIsUsed 619",
                           "checkIfGestureIsUsed 618"}));
    // A long wait shows that no step repeats and that no later one exists within it.
    advance(10);
    EXPECT_EQ(takeCalls(), QStringList{});

    // The log frames the launch.
    const QStringList launch = logLinesTagged("LAUNCH");
    ASSERT_GE(launch.size(), 2);
    EXPECT_EQ(launch.first(), "DIDLaunch START");
    // The last log line ends with a text for the tracker; with empty engine slots it reads (null)
    // instead.
    EXPECT_EQ(launch.last(), "DIDLaunch END <tracker>");
    EXPECT_EQ(logLinesTagged("START"), (QStringList{"TB VISIBLE 0", "TB FORCED HIDDEN 0"}));

    // What the launch left behind.
    EXPECT_TRUE(QDir(pvl::Paths::applicationSupportDirectory() + "/Files").exists());
    EXPECT_TRUE(defaults->boolForKey("PVLHasLaunchedBefore"));
    EXPECT_TRUE(defaults->boolForKey("PVLDidShowLaunchDaemonUpdateKeldora2"));
    EXPECT_TRUE(defaults->hasKey("PVLLastWakeRestartTime"));
    // The clock has moved by 1 + 0.5 + 0.5 + 10 = 12 seconds, so the launch time is the moment of
    // the call and not of a later step.
    EXPECT_DOUBLE_EQ(delegate->launchTime(), clock.now() - 12.0);
    EXPECT_EQ(delegate->accessibilityWarningWC(), nullptr);
    EXPECT_TRUE(delegate->hasFinishedLaunching());
}

TEST_F(LaunchOrderTest, SecondCallChangesNothing)
{
    delegate->applicationDidFinishLaunching();
    advance(10);
    auto* touch = delegate->touchObserver();
    auto* touchBarCenter = delegate->touchBarCenter();
    // Throws away the first launch's calls, so whatever is recorded afterwards comes from the
    // repeated ones.
    takeCalls();
    delegate->applicationDidFinishLaunching();
    // The launch has already created the engines, so this call must not build them again; the
    // unchanged pointers below confirm it.
    delegate->changedVersionOneNumber();
    advance(10);
    EXPECT_EQ(takeCalls(), QStringList{});
    EXPECT_EQ(delegate->touchObserver(), touch);
    EXPECT_EQ(delegate->touchBarCenter(), touchBarCenter);
}

// Settings before the start and what they change in the recorded calls.
TEST_F(LaunchOrderTest, SettingsChooseTheOptionalSteps)
{
    // A changed start condition and the calls that must or must not follow. The last four members
    // default to a trusted process with no clipboard use, no used triggers and screen recording
    // allowed, so most cases can leave them out.
    struct Case
    {
        const char* name;
        QVariantMap settings;
        QStringList present; // in this order among the calls
        QStringList absent;
        bool processTrusted = true;
        bool clipboardUsed = false;
        QList<qint64> usedGestures{};
        bool canRecordScreen = true;
    };
    // In the proximity case 619 is in use, so the questions go 616, 617, 619 and stop: 618 is not
    // asked about any more and the scanner is created. In the case with automatic checks off, the
    // launch only looks for update information instead of updating in the background.
    const Case cases[] = {
        {"second start, not trusted",
         {{"alreadyAskedForInitialWindowSnappingSettings", true}},
         {"updateMasterPreset", "showAccessibilityConfiguration", "setUpdateURL"},
         {"askForInitialSettings"},
         false},
        {"second start, trusted",
         {{"alreadyAskedForInitialWindowSnappingSettings", true}},
         {},
         {"askForInitialSettings", "showAccessibilityConfiguration"}},
        {"remote off", {{"PVLRemoteEnabled", false}}, {}, {"enableRemoteServer 1"}},
        {"Touch Bar support off",
         {{"PVLTouchBarSupportEnabled", false}},
         {},
         {"create touchBarCenter", "forceShowAfterSleep 0"}},
        {"web server on",
         {{"PVLHTTPServerEnabled", true}},
         {"resetPinch", "create webServer", "startWebServer", "autoloadConfig"},
         {}},
        {"clipboard manager in use", {}, {"resetPinch", "create clipboardManager", "autoloadConfig"}, {}, true, true},
        {"disabled before sleep",
         {{"PVLWasDisabledBeforeSleep", true}},
         {"resetPinch", "disable", "autoloadConfig"},
         {}},
        {"preferences asked for",
         {{"showPrefsAtNextLaunch", true}},
         {"create touchBarCenter", "showWindow", "launchStartupApps"},
         {}},
        {"update installed in the background",
         {{"PVLWillInstallUpdateInBackground", true}},
         {},
         {"checkForUpdatesInBackground", "checkForUpdateInformation"}},
        {"automatic checks off",
         {{"PVLAutomaticallyChecksForUpdates", false}},
         {"startReachabilityMonitor", "setUpdateURL", "checkForUpdateInformation"},
         {"checkForUpdatesInBackground"}},
        {"wake action asked for", {{"PVLPerformWakeAction", true}}, {"perform 606"}, {}},
        {"sync on", {{"PVLDropboxSyncActive", true}}, {"enableSync 1"}, {}},
        {"snap areas off", {{"HLVDisableSnapAreas", true}}, {}, {"create dragPointCenter"}},
        {"a proximity trigger in use",
         {},
         {"checkIfGestureIsUsed 617", "checkIfGestureIsUsed 619", "create bluetoothScanner"},
         {"checkIfGestureIsUsed 618"},
         true,
         false,
         {619}},
        {"battery warning on",
         {{"batteryWarning", true}},
         {"create dispatcher", "getCurrentBatteryState", "registerKeyCodeTransformer"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own delegate, because a second launch of the same one does nothing.
        freshStart();
        for (auto it = c.settings.begin(); it != c.settings.end(); ++it)
            defaults->setObject(it.key(), it.value());
        permissions->setProcessTrusted(c.processTrusted);
        permissions->setCanRecordScreen(c.canRecordScreen);
        clipboardManagerUsed = c.clipboardUsed;
        usedGestures = c.usedGestures;
        delegate->applicationDidFinishLaunching();
        // Well past the last delayed step at 2 seconds, so the absent calls had every chance to
        // appear.
        advance(10);
        const QStringList all = takeCalls();
        // Position of the last call found. Each search starts one past it: if resetPinch is at 18,
        // the next entry is looked for from 19 on, so other calls may lie between but the order
        // must hold.
        qsizetype at = -1;
        for (const QString& call : c.present) {
            const qsizetype found = all.indexOf(call, at + 1);
            EXPECT_GT(found, at) << call.toStdString() << " missing or out of order in "
                                 << all.join(", ").toStdString();
            // A missing call gives -1; keeping the larger value lets the remaining entries still
            // be checked from the last good position.
            at = std::max(found, at);
        }
        for (const QString& call : c.absent)
            EXPECT_FALSE(all.contains(call)) << call.toStdString();
    }
}

TEST_F(LaunchOrderTest, UpdateDecisionState)
{
    defaults->setBool("PVLWillInstallUpdateInBackground", true);
    delegate->applicationDidFinishLaunching();
    // The setting is turned into state of this delegate and cleared, so the launch after this one
    // does not take itself for an update.
    EXPECT_TRUE(delegate->didInstallNewUpdate());
    EXPECT_FALSE(defaults->boolForKey("PVLWillInstallUpdateInBackground"));

    freshStart();
    defaults->setBool("PVLAutomaticallyChecksForUpdates", false);
    delegate->applicationDidFinishLaunching();
    // This flag is read from the class, not from an instance, unlike didInstallNewUpdate.
    EXPECT_TRUE(PivolanAppDelegate::currentlySilentUpdateChecking());
    EXPECT_FALSE(delegate->didInstallNewUpdate());
}

TEST_F(LaunchOrderTest, WakeActionFiresOnceAfterAShortDelay)
{
    defaults->setBool("PVLPerformWakeAction", true);
    // A value from before the launch, to show that the launch fills in this time only when there
    // is none.
    defaults->setDouble("PVLLastWakeRestartTime", 42.0);
    delegate->applicationDidFinishLaunching();
    takeCalls();
    advance(0.09);
    // Only the wake action is looked for here, since the deferred Touch Bar calls fall into the
    // same stretch. They are taken out with it, so the next comparison can be exact.
    EXPECT_FALSE(takeCalls().contains("perform 606"));
    advance(0.01);
    EXPECT_EQ(takeCalls(), QStringList{"perform 606"});
    // Clearing the request is what keeps the action from being performed again at the next launch.
    EXPECT_FALSE(defaults->boolForKey("PVLPerformWakeAction"));
    EXPECT_EQ(defaults->doubleForKey("PVLLastWakeRestartTime"), 42.0); // an existing value stays
}

TEST_F(LaunchOrderTest, ForcedHiddenTouchBarIsForcedVisible)
{
    delegate->applicationDidFinishLaunching();
    takeCalls();
    // Set after the launch call but before the event loop runs: the deferred steps read the state
    // when they run, so both now force the bar visible.
    touchBar->hidden = true;
    processEvents();
    EXPECT_EQ(takeCalls(), (QStringList{"forceShowAfterSleep 1", "forceShowAfterSleep 1"}));
}

TEST_F(LaunchOrderTest, StartsWithEmptySlots)
{
    // A registry with nothing in it, so the launch and all its delayed steps must skip every
    // engine they would otherwise create.
    delegate->engineRegistry() = PVLEngineRegistry{};
    delegate->applicationDidFinishLaunching();
    advance(10);
    EXPECT_EQ(delegate->dispatcher(), nullptr);
    EXPECT_EQ(delegate->touchBarCenter(), nullptr);
    const QStringList launch = logLinesTagged("LAUNCH");
    ASSERT_FALSE(launch.isEmpty());
    EXPECT_EQ(launch.last(), "DIDLaunch END (null)");
}

TEST_F(LaunchOrderTest, SecondSetOfEnginesIsNeverCreatedAndTouchBarNeedsItsSlot)
{
    // With this one slot empty the other four engines are still created, and the Touch Bar is left
    // out.
    delegate->engineRegistry().touchBarCenter = nullptr;
    delegate->changedVersionOneNumber();
    EXPECT_EQ(
        takeCalls(),
        (QStringList{"create touch", "create eventHandler", "create switchObserver", "create otherTriggersObserver"}));
    // The engines exist by now and the slot is still empty, so neither call may create anything.
    delegate->changedVersionOneNumber();
    delegate->createTouchBar();
    EXPECT_EQ(takeCalls(), QStringList{});
}

TEST_F(LaunchOrderTest, OnboardingWindowWhenScreenRecordingIsNotAllowed)
{
    struct Case
    {
        bool canRecord;
        bool alreadyChecked;
        bool windowShown;
    };
    // Being allowed to record and having been checked before each keep the window away on their
    // own; it appears only when both are false.
    for (const Case c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, true}}) {
        SCOPED_TRACE(::testing::Message() << c.canRecord << c.alreadyChecked);
        freshStart();
        permissions->setCanRecordScreen(c.canRecord);
        defaults->setBool("PVLDidCheckScreenRecording", c.alreadyChecked);
        delegate->applicationDidFinishLaunching();
        // Gives deferred launch steps their turn before looking for the window.
        processEvents();
        EXPECT_EQ(delegate->accessibilityWarningWC() != nullptr, c.windowShown);
    }
}

TEST_F(LaunchOrderTest, RemovesOnlyItsOwnTemporaryFolder)
{
    const QString tmp = qEnvironmentVariable("TMPDIR");
    // The nested folder makes sure that a folder with content is removed too, not just an empty
    // one.
    ASSERT_TRUE(QDir(tmp).mkpath("com.diduzuro.Pivolan/sub"));
    delegate->applicationDidFinishLaunching();
    processEvents();
    EXPECT_FALSE(QFileInfo::exists(tmp + "/com.diduzuro.Pivolan"));

    // A link put there by someone else: neither it nor what it points to is emptied.
    freshStart();
    // Read again, because the link has to be placed where the delegate made by freshStart will
    // look.
    const QString tmp2 = qEnvironmentVariable("TMPDIR");
    ASSERT_TRUE(QDir(homePath()).mkpath("precious"));
    QFile keep(homePath() + "/precious/file");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    // Deleting the contents through this link would reach precious/file, so its survival shows
    // that the link was not followed.
    ASSERT_TRUE(QFile::link(homePath() + "/precious", tmp2 + "/com.diduzuro.Pivolan"));
    delegate->applicationDidFinishLaunching();
    processEvents();
    EXPECT_TRUE(QFileInfo::exists(homePath() + "/precious/file"));
}

// Settings that could not be read were moved aside when they were loaded: the launch
// tells the log and the user where they went.
TEST_F(LaunchOrderTest, DamagedSettingsFileIsReported)
{
    const QString path = pvl::Paths::configDirectory() + "/damaged.plist";
    QDir().mkpath(pvl::Paths::configDirectory());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not settings");
    f.close();
    // Loading happens in the constructor: the unreadable file is moved aside here, before the
    // launch that reports it.
    pvl::UserDefaults damaged(path);
    pvl::UserDefaults::setStandard(&damaged);
    delegate->applicationDidFinishLaunching();
    // Put back right after the launch and before any ASSERT, because the local object ends with
    // this test and an early return would leave the standard settings pointing to it.
    pvl::UserDefaults::setStandard(defaults.get());
    const QString copy = damaged.damagedFileCopy();
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_TRUE(logLinesTagged("LAUNCH").contains("the settings file " + path + " could not be read: kept as " + copy +
                                                  ", started with the default settings"))
        << logLinesTagged("LAUNCH").join("\n").toStdString();
    // One notification, whose text names the copy, so the user can find the old settings.
    ASSERT_EQ(desktop.userNotificationsShown().size(), 1);
    EXPECT_EQ(desktop.userNotificationsShown().first().title, "Pivolan's settings file was damaged");
    EXPECT_TRUE(desktop.userNotificationsShown().first().informativeText.contains(copy));
}
