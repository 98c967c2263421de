/*
 * Drives a context tracker through a scripted desktop and checks the identity it reports and the
 * calls it makes on its collaborators. The tests launch and activate made-up apps, move the clock
 * with advance and serve the event queue with processEvents. They then read the tracker's getters,
 * the notifications gathered in appChangedPosts and the call log in fakes. The desktop, the
 * preferences and the fakes are shared by test and tracker, so their order against makeTracker
 * matters. Clearing the log just before a step makes the counts that follow cover that step alone.
 */
#include "ContextTestSupport.h"

#include "platform/core/MainThread.h"
#include "platform/plist/PropertyList.h"

#include <QFile>
#include <QThread>

#include <thread>

namespace {
const QString kEditor = "com.example.editor";
const QString kBrowser = "com.example.browser";
const QString kLoginWindow = "com.apple.loginwindow";
const QString kOwnApp = "com.diduzuro.Pivolan";
} // namespace

// Starts each test with four running apps, process ids 101 to 104, and the editor in front. No
// tracker is made here, so a test can set preferences first and then call makeTracker.
class ContextTrackerTest : public ContextTest
{
protected:
    void SetUp() override
    {
        ContextTest::SetUp();
        launch(101, kEditor, "Editor");
        launch(102, kBrowser, "Browser");
        launch(103, kLoginWindow, "loginwindow");
        launch(104, kOwnApp, "Pivolan");
        // The editor is in front before a tracker exists, so it becomes the first identity without
        // a change being posted.
        activate(101);
    }
};

// Activating 102 moves the old identity into the previous fields, fills in the new one and posts a
// single notification. The later launch shows that a change can also run without a switch.
TEST_F(ContextTrackerTest, ScriptedSwitchUpdatesTheIdentity)
{
    auto& t = makeTracker();
    // The first identity is taken as it is; the process id waits for the first change.
    EXPECT_EQ(t.frontmostApp(), kEditor);
    EXPECT_EQ(t.currentPid(), 0);

    activate(102);
    EXPECT_EQ(t.frontmostApp(), kBrowser);
    EXPECT_EQ(t.frontmostAppName(), "Browser");
    // Here the process name equals the last part of the executable path, not the display name,
    // hence the lower case.
    EXPECT_EQ(t.frontmostProcessName(), "browser");
    EXPECT_EQ(t.frontmostAppPath(), "/opt/apps/Browser.app");
    EXPECT_EQ(t.frontmostAppExecutablePath(), "/opt/apps/Browser.app/bin/browser");
    EXPECT_EQ(t.currentPid(), 102);
    EXPECT_EQ(t.previousFrontmostApp(), kEditor);
    EXPECT_EQ(t.previousFrontmostAppName(), "Editor");
    // The bundle identifier is also published as a variable through the delegate, and the two must
    // agree.
    EXPECT_EQ(delegate->variableValueForName("PVLActiveAppBundleIdentifier").toString(), kBrowser);
    ASSERT_EQ(appChangedPosts.size(), 1);
    EXPECT_EQ(appChangedPosts[0].object, &t);
    EXPECT_EQ(appChangedPosts[0].userInfo.value("frontmostApp").toString(), kBrowser);
    EXPECT_EQ(t.currentHLVApplication().appIdentifier, kBrowser);

    // A background app's launch runs the change for the frontmost app, not the launched one.
    launch(105, "com.example.daemon", "Daemon");
    EXPECT_EQ(appChangedPosts.size(), 2);
    EXPECT_EQ(t.frontmostApp(), kBrowser);
    // The previous app is the one recorded at the last change, not the last different one. The
    // launch ran a change with the browser already in front, so the editor is overwritten.
    EXPECT_EQ(t.previousFrontmostApp(), kBrowser);
}

// Only the two names have a fallback: the bundle path's last part without its extension, so
// Nameless.app gives "Nameless". The bundle identifier stays empty.
TEST_F(ContextTrackerTest, MissingNamesFallBackToTheBundleName)
{
    auto& t = makeTracker();
    pvl::RunningApplication nameless;
    nameless.pid = 106;
    nameless.bundlePath = "/opt/apps/Nameless.app";
    desktop.launchApplication(nameless);
    activate(106);
    EXPECT_EQ(t.frontmostApp(), "");
    EXPECT_FALSE(t.lastCheckApp().isNull()); // the flags are computed for it too
    EXPECT_EQ(t.frontmostAppName(), "Nameless");
    EXPECT_EQ(t.frontmostProcessName(), "Nameless");

    desktop.terminateApplication(106); // nothing frontmost: empty identity, no error
    t.changedApp();
    EXPECT_EQ(t.frontmostApp(), "");
    EXPECT_EQ(t.currentPid(), 0);
}

// Between announcements a periodic check compares currentPid with the frontmost process id and
// runs a full change when they differ. Two seconds are enough for it to run.
TEST_F(ContextTrackerTest, ProcessIdCheckCatchesUnannouncedSwitches)
{
    auto& t = makeTracker();
    advance(2); // currentPid 0 differs from the frontmost pid: a full app change
    EXPECT_EQ(appChangedPosts.size(), 1);
    EXPECT_EQ(t.currentPid(), 101);

    // With notify off the frontmost app changes silently, so only the periodic check can find it.
    ASSERT_TRUE(desktop.activateApplication(102, /*notify=*/false));
    advance(2);
    EXPECT_EQ(t.frontmostApp(), kBrowser);
    advance(2); // nothing changed since: no further change
    // One change for 101 and one for 102; the last two seconds add none because the ids agree
    // again.
    EXPECT_EQ(appChangedPosts.size(), 2);
}

// An evaluation reports whether the set of true groups differs from the last one. If it does, the
// app change runs again with the groups just found, so groups.evaluate is logged once and not
// twice.
TEST_F(ContextTrackerTest, ActivationGroupChangesRerunTheChangeWithoutEvaluatingAgain)
{
    defaults->setBool("PVLTouchBarSupportEnabled", true);
    auto& t = makeTracker();
    fakes.clear();
    fakes.nextGroups = {"Meeting"};
    EXPECT_TRUE(t.evaluateActivationGroupsAndUpdateTriggersIfChanged());
    EXPECT_EQ(fakes.count("groups.evaluate"), 1);
    // The last argument tells the cases apart: 1 after a group change, 0 after the plain
    // changedApp at the end.
    EXPECT_EQ(fakes.count("tb.showTouchbarForCurrentApp 0 1"), 1); // an open group stays open
    EXPECT_EQ(t.trueActivationGroups(), QStringList{"Meeting"});

    fakes.clear();
    EXPECT_FALSE(t.evaluateActivationGroupsAndUpdateTriggersIfChanged()); // nothing changed
    // Comparing the whole log shows that an unchanged answer causes no call beyond the evaluation
    // itself.
    EXPECT_EQ(fakes.calls, QStringList{"groups.evaluate"});

    fakes.clear();
    // Going from one true group to none is a difference too, so this variant returns true.
    fakes.nextGroups = {};
    EXPECT_TRUE(t.evaluateActivationGroupsAndUpdateTriggersIfChangedButDoNotHide());
    EXPECT_FALSE(fakes.calls.join('\n').contains("tb.")); // the Touch Bar is left alone

    fakes.clear();
    t.changedApp(); // any other change evaluates and resets the Touch Bar's mode
    EXPECT_EQ(fakes.count("groups.evaluate"), 1);
    // Checking the first call fixes the order: the mode is reset before the groups are evaluated.
    EXPECT_EQ(fakes.calls.first(), "tb.setCurrentMode 0");
    EXPECT_EQ(fakes.count("tb.showTouchbarForCurrentApp 0 0"), 1);
    EXPECT_EQ(fakes.count("tb.appChanged"), 1); // widgets that list apps refresh
}

// The restart flag survives changes while the login window is in front and is used up by the first
// other app. Each case then expects one outcome: a restart, or, with restarts switched off,
// showing the Touch Bar with 1 if it was hidden and 0 if it was visible.
TEST_F(ContextTrackerTest, RestartAfterSleepWaitsForAnAppOtherThanTheLoginWindow)
{
    struct Case
    {
        bool dontRestart;
        bool tbVisible;
        QString expected;
    };
    for (const Case& c : {Case{false, false, "host.restartApp"}, Case{true, false, "tb.forceShowAfterSleep 1"},
                          Case{true, true, "tb.forceShowAfterSleep 0"}}) {
        defaults->setBool("PVLDontRestartAfterSleep", c.dontRestart);
        // Leaving the login window can ask for a restart by itself when the last one is over 60
        // seconds old. Setting the time to now keeps that path from adding a second
        // host.restartApp.
        defaults->setDouble("PVLLastWakeRestartTime", clock.absoluteTime()); // no restart after login
        fakes.tbVisible = c.tbVisible;
        auto& t = makeTracker();
        activate(103);
        t.setRestartAfterAppChange(true);
        fakes.clear();
        t.changedApp(); // still the login window: nothing
        EXPECT_TRUE(t.restartAfterAppChange());
        activate(101);
        EXPECT_FALSE(t.restartAfterAppChange());
        EXPECT_EQ(fakes.count(c.expected), 1) << c.expected.toStdString();
        // The three possible outcomes add up to one, so the expected call came alone.
        EXPECT_EQ(fakes.count("host.restartApp") + fakes.count("tb.forceShowAfterSleep 0") +
                      fakes.count("tb.forceShowAfterSleep 1"),
                  1);
        EXPECT_EQ(defaults->boolForKey("PVLPerformWakeAction"), !c.dontRestart);
        // The preferences outlive the loop pass. Without this the true left by the restart case
        // would fail the check in the next one.
        defaults->removeObjectForKey("PVLPerformWakeAction");
        activate(103); // back to the login window for the next case
    }
}

// Going from the login window to another app restarts the program if the stored restart time is
// more than 60 seconds old. The values lie on either side: 61 restarts, 30 does not.
TEST_F(ContextTrackerTest, LeavingTheLoginWindowLongAfterTheLastWakeRestartRestarts)
{
    auto& t = makeTracker();
    activate(103);
    for (double sinceRestart : {61.0, 30.0}) {
        defaults->setDouble("PVLLastWakeRestartTime", clock.absoluteTime() - sinceRestart);
        activate(103);
        fakes.clear();
        activate(101);
        EXPECT_EQ(fakes.count("host.restartApp"), 0); // 0.3 s later, not at once
        advance(0.3);
        EXPECT_EQ(fakes.count("host.restartApp"), sinceRestart > 60 ? 1 : 0) << sinceRestart;
        activate(103);
    }
    // This path works without the flag used after sleep, which stays unset throughout.
    EXPECT_FALSE(t.restartAfterAppChange());
}

// App 104 carries the program's own bundle identifier. Leaving it saves once, while the switch
// from 101 to 102 does not involve it and leaves the count at 1.
TEST_F(ContextTrackerTest, LeavingTheProgramsOwnWindowSavesTheStore)
{
    makeTracker();
    activate(104);
    fakes.clear();
    activate(101);
    EXPECT_EQ(fakes.count("host.saveAction"), 1);
    activate(102);
    EXPECT_EQ(fakes.count("host.saveAction"), 1);
}

// Covers three outcomes. With no condition needing the title, nothing is observed and the old
// title is cleared. With one, app 102 is observed. The app named Java is not observed even then,
// but its title is kept.
TEST_F(ContextTrackerTest, AccessibilityObservationOnlyWhenAConditionNeedsIt)
{
    launch(107, "com.example.ide", "Java");
    struct Case
    {
        bool titleNeeded;
        qint64 pid;
        bool observed;
        QString titleAfter;
    };
    for (const Case& c :
         {Case{false, 102, false, ""}, Case{true, 102, true, "old title"}, Case{true, 107, false, "old title"}}) {
        fakes.titleNeeded = c.titleNeeded;
        fakes.title = "old title";
        auto& t = makeTracker();
        fakes.clear();
        activate(c.pid);
        processEvents(); // the observer is attached asynchronously
        EXPECT_EQ(fakes.calls.filter("ax.applicationChanged").size(), c.observed ? 1 : 0) << c.pid;
        EXPECT_EQ(fakes.title, c.titleAfter);
        t.changedApp();
        // Back to the editor, so that the next case's activation is a real switch.
        activate(101);
    }
}

// Each bundle identifier brings its own calls and flags. One tracker serves all rows, so a flag
// set by one row must be false again by the next: parallels is true only in the third row,
// oldSending only in the fourth.
TEST_F(ContextTrackerTest, FrontmostAppSpecificAdjustments)
{
    defaults->setBool("PVLTouchBarSupportEnabled", true);
    struct Case
    {
        QString bundle;
        // These calls must be in the log, but others may be there as well.
        QStringList expectedCalls;
        bool parallels, oldSending;
    };
    const Case cases[] = {
        {"com.jetbrains.intellij", {"events.enabeEventTapDragIntercept"}, false, false},
        {"com.google.Chrome",
         {"events.adjustEventTapsForProblematicApps", "events.disableEventTapDragIntercept"},
         false,
         false},
        {"com.teamviewer.TeamViewer", {"events.disableEventTapDragIntercept"}, true, false},
        {"com.vmware.fusion", {}, false, true},
        {"com.apple.dt.Xcode", {"events.adjustEventTapsForProblematicApps", "tb.showSysTrayIcon"}, false, false},
    };
    auto& t = makeTracker();
    qint64 pid = 200;
    for (const Case& c : cases) {
        launch(++pid, c.bundle, "App");
        // Each row starts from the editor, and the log is cleared after this switch so that its
        // calls do not count.
        activate(101);
        fakes.clear();
        activate(pid);
        // Calls made up to 0.2 seconds after the switch are counted too.
        advance(0.2);
        for (const QString& call : c.expectedCalls)
            EXPECT_TRUE(fakes.calls.contains(call)) << c.bundle.toStdString() << " " << call.toStdString();
        EXPECT_EQ(t.parallelsInFront(), c.parallels) << c.bundle.toStdString();
        EXPECT_EQ(t.oldShortcutSending(), c.oldSending) << c.bundle.toStdString();
    }
}

TEST_F(ContextTrackerTest, EveryChangeEndsWithTheHotKeysAndTheRemote)
{
    makeTracker();
    fakes.clear();
    activate(102);
    // The last three calls are compared in exact order. The two checks further down ask only that
    // the call happened at some point.
    const QStringList tail = fakes.calls.mid(fakes.calls.size() - 3);
    EXPECT_EQ(tail,
              (QStringList{"remote.appChanged", "keys.unregisterAllNotNeeded",
                           "drawings.unregisterAllNotNeededForCurrentApp"}));
    EXPECT_TRUE(fakes.calls.contains("floating.savePid"));
    EXPECT_TRUE(fakes.calls.contains("keys.updateAllKeySequences"));
}

// One minute of clock time covers both timers: the variables file is absent at 59 seconds and
// written at 60.
TEST_F(ContextTrackerTest, PeriodicSavesAndLivenessPings)
{
    // The storage is set up before the variable is stored, and the tracker's save later writes
    // that value to the file.
    delegate->setupPVLVariableStorage();
    delegate->setPersistentVariable("kept", 1);
    makeTracker();
    advance(59);
    EXPECT_FALSE(QFile::exists(PivolanAppDelegate::variablesFilePath()));
    advance(1);
    EXPECT_EQ(pvl::PropertyList::readFile(PivolanAppDelegate::variablesFilePath()).toMap().value("kept").toInt(), 1);

    int pings = 0;
    for (const auto& p : bus.log())
        pings += p.name == "com.diduzuro.Pivolan.isStillAlive";
    // The 13th ping falls at 58.5 seconds and the 14th would fall at 63.
    EXPECT_EQ(pings, 13); // every 4.5 s in 60 s
}

TEST_F(ContextTrackerTest, WifiAndKeyboardLayoutChanges)
{
    auto& t = makeTracker();
    desktop.setWifiNetworkName("Office");
    // The new name can be read at once, before the queue is served; the resulting change is
    // counted after that.
    EXPECT_EQ(t.connectedWifiName(), "Office");
    processEvents();
    EXPECT_EQ(appChangedPosts.size(), 1); // re-evaluates the context

    delegate->setSleeping(true);
    desktop.setWifiNetworkName("Home");
    processEvents();
    EXPECT_EQ(t.connectedWifiName(), "Office"); // ignored while sleeping
    delegate->setSleeping(false);

    fakes.clear();
    desktop.setKeyboardLayout("de");
    // A layout change only refreshes the hot keys. The whole log is compared, so a full app change
    // would show up here.
    EXPECT_EQ(fakes.calls, QStringList{"keys.unregisterAllNotNeeded"});
}

// The timer does nothing while the login window is in front, runs one change once it has gone, and
// then stops.
TEST_F(ContextTrackerTest, LoginWindowCheckRunsOneChangeOnceTheLoginWindowIsGone)
{
    auto& t = makeTracker();
    // Both switches are silent, so the change cannot come from an activation notice.
    desktop.activateApplication(103, false);
    t.startLoginWindowTimer();
    advance(0.9);
    EXPECT_EQ(appChangedPosts.size(), 0);
    desktop.activateApplication(101, false);
    // The timer notices the editor within these 0.3 seconds, 1.2 seconds after it was started.
    advance(0.3);
    EXPECT_EQ(appChangedPosts.size(), 1);
    advance(0.9); // the timer is gone
    EXPECT_EQ(appChangedPosts.size(), 1);
}

// A preference changed during idle time is held back and applied once input returns. A change made
// while input is recent takes effect at once.
TEST_F(ContextTrackerTest, SettingsChangedWhileIdleApplyWhenInputResumes)
{
    auto& t = makeTracker();
    desktop.noteUserInput();
    // 25 seconds without input already count as idle.
    advance(25);
    defaults->setBool("PVLEnableUsageLogging", true);
    EXPECT_FALSE(t.loggingEnabled()); // idle: held back
    advance(10);
    EXPECT_FALSE(t.loggingEnabled());
    desktop.noteUserInput();
    advance(2);
    EXPECT_TRUE(t.loggingEnabled()); // applied, not lost

    fakes.clear();
    defaults->setBool("PVLUseOldKeyboardShortcutImplementation", true);
    // Input was noted two seconds ago, so no clock step is needed here, unlike for the logging
    // preference above.
    EXPECT_TRUE(delegate->oldKeyboardShortcuts());
    EXPECT_EQ(fakes.calls, (QStringList{"keys.unregisterAll", "keys.unregisterAllNotNeeded"}));
}

// While the lock preference is on, the identity comes from the lock call and not from the desktop.
// Groups gather in a list of their own, and the global entry gives the identity back to the real
// frontmost app.
TEST_F(ContextTrackerTest, LockToAnAppFreezesTheIdentity)
{
    defaults->setBool("PVLLockToApp", true);
    auto& t = makeTracker();
    t.lockToAppWithBundleidentifier("com.example.locked", "Locked", "locked", "/bin/locked", 0);
    EXPECT_EQ(t.frontmostApp(), "com.example.locked");
    EXPECT_EQ(t.frontmostAppName(), "Locked");
    EXPECT_EQ(delegate->variableValueForName("PVLActiveAppBundleIdentifier").toString(), "com.example.locked");
    activate(102);
    advance(2);
    EXPECT_EQ(t.frontmostApp(), "com.example.locked"); // switches and the pid check keep it

    t.lockToAppWithBundleidentifier("Group A", "Group A", "", "", 3);
    // With Command held, a further group joins the list. Without it the new group replaces the
    // list, so Group C ends up alone.
    eventSource->flags = PVLEventSource::kCommand;
    t.lockToAppWithBundleidentifier("Group B", "Group B", "", "", 3);
    EXPECT_EQ(t.lockedCAGS(), (QStringList{"Group A", "Group B"}));
    eventSource->flags = 0;
    t.lockToAppWithBundleidentifier("Group C", "Group C", "", "", 3);
    EXPECT_EQ(t.lockedCAGS(), QStringList{"Group C"});

    t.lockToAppWithBundleidentifier("PV.G", "Global", "", "", 0);
    // The browser was activated during the lock. That switch was not shown then, but it is picked
    // up now.
    EXPECT_EQ(t.frontmostApp(), kBrowser); // the real frontmost app
    const int changes = int(appChangedPosts.size());
    t.lockToAppWithBundleidentifier("PV.G", "Global", "", "", 0);
    EXPECT_EQ(appChangedPosts.size(), changes); // the second lock to the global app does nothing

    defaults->setBool("PVLLockToApp", false);
    // With the preference off the same call locks nothing, and the group list left from before is
    // empty.
    t.lockToAppWithBundleidentifier("com.example.locked", "Locked", "locked", "/bin/locked", 0);
    EXPECT_FALSE(t.isLocked());
    EXPECT_TRUE(t.lockedCAGS().isEmpty());
    activate(101);
    EXPECT_EQ(t.frontmostApp(), kEditor);
}

// The request names a bundle identifier and is used up when that app comes to the front. Keys are
// posted only if none of the app's windows is usable.
TEST_F(ContextTrackerTest, CommandNOnlyForAnAppWithoutAUsableWindow)
{
    auto& t = makeTracker();
    // None of these three counts as usable: one measures only 20 by 20, and the other two have a
    // full size but differ in their last values.
    desktop.addWindow({1, 102, "tiny", QRectF(0, 0, 20, 20)});
    desktop.addWindow({2, 102, "invisible", QRectF(0, 0, 800, 600), 0, 0.1});
    desktop.addWindow({3, 102, "panel", QRectF(0, 0, 800, 600), 20});
    t.setFireCMDNBundleIdentifier(kBrowser);
    activate(102);
    EXPECT_EQ(fakes.calls.filter("post ").join(','), "post 55,45");
    EXPECT_TRUE(t.fireCMDNBundleIdentifier().isEmpty());

    activate(101);
    desktop.addWindow({4, 102, "Document", QRectF(0, 0, 800, 600)});
    // The first activation cleared the request, so it has to be made again.
    t.setFireCMDNBundleIdentifier(kBrowser);
    fakes.clear();
    activate(102);
    // One ordinary window is enough to stop the keys, even with the three unusable ones still
    // there.
    EXPECT_TRUE(fakes.calls.filter("post ").isEmpty());
}

// Work asked for elsewhere is carried to the main thread, for an app change as well as for a
// changed preference.
TEST_F(ContextTrackerTest, ChangesAskedForOnOtherThreadsRunOnTheMainThread)
{
    auto& t = makeTracker();
    QThread* ranOn = nullptr;
    pvl::ScopedObserver observer(
        center, center.addObserver(PVLSwitchObserver::appChangedNotification, nullptr, [&](const pvl::Notification&) {
            ranOn = QThread::currentThread();
        }));
    std::atomic<bool> done{false};
    std::thread worker([&] {
        t.changedApp(PVLAppChange::withReason(PVLAppChangeReasonWake));
        done = true;
    });
    // The main thread has to serve its queue while the worker runs. Joining first would leave the
    // queued work waiting.
    while (!done)
        processEvents();
    worker.join();
    EXPECT_EQ(ranOn, QThread::currentThread());
    EXPECT_EQ(t.frontmostApp(), kEditor);

    // A setting changed on another thread is read on the main thread.
    std::thread([&] { defaults->setBool("PVLEnableUsageLogging", true); }).join();
    // The writing thread has already ended, yet the tracker keeps its old value until the main
    // queue is served.
    EXPECT_FALSE(t.loggingEnabled());
    processEvents();
    EXPECT_TRUE(t.loggingEnabled());
}

// An activation during sleep is dropped: the identity stays with the editor and nothing is posted.
TEST_F(ContextTrackerTest, NothingHappensWhileSleeping)
{
    auto& t = makeTracker();
    delegate->setSleeping(true);
    activate(102);
    EXPECT_EQ(t.frontmostApp(), kEditor);
    EXPECT_TRUE(appChangedPosts.isEmpty());
}
