#include "ContextTestSupport.h"

using F = PVLFamilyFlag;

// The per-app trigger-family flags as the recognisers read them.
class ContextFlagsTest : public ContextTest
{
protected:
    void SetUp() override
    {
        ContextTest::SetUp();
        launch(101, "com.example.a", "A");
        launch(102, "com.example.b", "B");
        delegate->setTrackpadConnected(true);
        delegate->setMagicMouseConnected(true);
        freshStore();
    }
    // An empty configuration (master preset, the global app, apps A and B and the group
    // "Meeting"), no tracker yet, A frontmost.
    void freshStore()
    {
        tracker.reset();
        dispatcher->setSwitchObserver(nullptr);
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        dispatcher->setManagedObjectContext(store.get());
        rebuildCaches();
        fakes = RecordingContextNeighbours();
        master = addPreset("Master", 2);
        global = addApp("PV.G", {master}, "Global");
        appA = addApp("com.example.a", {master}, "A");
        appB = addApp("com.example.b", {master}, "B");
        group = addApp("Meeting", {master});
        group->setProcessMatchMode(3);
        activate(101);
    }
    // Switches to the app (pid) and answers the flag there.
    bool flagIn(qint64 pid, F f)
    {
        activate(pid);
        return tracker->flag(f);
    }

    Preset* master = nullptr;
    APP *global = nullptr, *appA = nullptr, *appB = nullptr, *group = nullptr;
};

TEST_F(ContextFlagsTest, FlagsFollowTheFrontmostAppGlobalRowsAndTrueGroups)
{
    struct Case
    {
        qint64 type;
        const char* owner; // "A", "global" or "group" (true while the test runs)
        F flag;
        bool inA, inB;
    };
    const Case cases[] = {
        {165, "A", F::isLeftEdgeSwipeUsed, true, false},
        {165, "global", F::isLeftEdgeSwipeUsed, true, true},
        {165, "group", F::isLeftEdgeSwipeUsed, true, true},
        {149, "A", F::triBLUsed, true, true}, // used in any app
        {164, "A", F::customTP4FSequenceUsed, true, true},
        {169, "A", F::isTPFourFingerDoubleTapUsed, true, false},
        {169, "A", F::touchpad4FingerTap, true, true},
        {179, "A", F::touchpad2FingerTap, true, false}, // implied by the two-finger double tap
        {23, "A", F::singleFingerMiddleClick, true, true},
        {42, "A", F::mm3FingerSingleSwipes, true, false},
        {998, "A", F::isTiltWheelUsed, true, false},
        {613, "global", F::doubleMenubarUsed, true, true},
        {620, "A", F::drawingsUsed, true, false},
    };
    for (const Case& c : cases) {
        freshStore();
        APP* owner = QByteArray(c.owner) == "A" ? appA : QByteArray(c.owner) == "global" ? global : group;
        addTrigger(owner, master, c.type);
        fakes.nextGroups = QByteArray(c.owner) == "group" ? QStringList{"Meeting"} : QStringList{};
        rebuildCaches();
        makeTracker();
        const std::string label = std::to_string(c.type) + " in " + c.owner;
        activate(102);
        EXPECT_EQ(flagIn(101, c.flag), c.inA) << label;
        EXPECT_EQ(flagIn(102, c.flag), c.inB) << label;
    }
}

TEST_F(ContextFlagsTest, FamiliesOfAnAbsentDeviceKeepOrDropTheirFlags)
{
    delegate->setTrackpadConnected(false);
    addTrigger(appA, master, 115);
    addTrigger(appA, master, 168);
    rebuildCaches();
    makeTracker();
    fakes.clear();
    tracker->changedApp(); // first computation, for A
    EXPECT_TRUE(tracker->isTPPinchingUsed());
    EXPECT_TRUE(tracker->isBottomEdgeSwipeUsed());
    EXPECT_EQ(fakes.count("events.enableEventTapWithGestures"), 1);
    activate(102);
    EXPECT_TRUE(tracker->isTPPinchingUsed());
    EXPECT_TRUE(tracker->isTPPinchingOrRotatingUsed());
    EXPECT_FALSE(tracker->isBottomEdgeSwipeUsed());
}

TEST_F(ContextFlagsTest, ASaveRecomputesTheFlagsWhileAnotherAppIsFrontmost)
{
    makeTracker();
    activate(102);
    EXPECT_FALSE(tracker->isLeftEdgeSwipeUsed());
    fakes.clear();
    tracker->checkActivatedGesturesForCurrentApp(); // same app, same caches: nothing
    EXPECT_EQ(fakes.count("touch.userDefaultsChanged"), 0);

    addTrigger(appB, master, 165); // e.g. from a script while B is frontmost
    rebuildCaches();
    EXPECT_TRUE(tracker->isLeftEdgeSwipeUsed()); // no app switch needed
    EXPECT_EQ(fakes.count("touch.userDefaultsChanged"), 1);
}

TEST_F(ContextFlagsTest, AClipboardTriggerSavedWhileTheSameAppStaysInFrontStartsTheHistoryAtOnce)
{
    makeTracker();
    activate(102);
    EXPECT_FALSE(tracker->clipboardManagerUsed());
    EXPECT_EQ(fakes.count("clipboard.start"), 0);
    fakes.clear();
    // Saved from a script or another window while B stays frontmost: no app change to
    // remember an app at, yet the history records from now on.
    addTrigger(appB, master, 5003, 2, 203);
    rebuildCaches();
    EXPECT_TRUE(tracker->clipboardManagerUsed());
    EXPECT_GE(fakes.count("clipboard.start"), 1);
    EXPECT_EQ(fakes.count("clipboard.savePid"), 0);
}

TEST_F(ContextFlagsTest, DeviceClassesStartAndStopTheirInputs)
{
    Gesture* siri = addTrigger(appA, master, 320, 8);
    addTrigger(appA, master, 5000, 14);
    addTrigger(appA, master, 5001, 9);
    addTrigger(appA, master, 5002, 4);
    addTrigger(appA, master, 5003, 2, 203); // shows the clipboard history
    addTrigger(appB, master, 624, 11); // a key sequence
    rebuildCaches();
    makeTracker();
    tracker->changedApp();
    for (const char* call : {"midi.start", "keys.setShortcutsUsed 1", "touch.setTouchpadUsed 1",
                             "touch.setMagicMouseUsed 0", "services.createMediator apple.siri-remote",
                             "mediator.setActive 1", "mediator.setPreferredAccess 2", "mediator.setAccessPressure 50"})
        EXPECT_EQ(fakes.count(call), 1) << call;
    EXPECT_TRUE(tracker->clipboardManagerUsed());
    EXPECT_TRUE(tracker->keySequencesUsed());
    activate(102); // the clipboard manager is in use: it remembers the app to return to
    EXPECT_EQ(fakes.count("clipboard.savePid"), 1);

    store->deleteObject(siri);
    rebuildCaches();
    EXPECT_EQ(fakes.count("mediator.setPreferredAccess 1"), 1);
    EXPECT_EQ(fakes.count("mediator.setAccessPressure 0"), 1);
}

TEST_F(ContextFlagsTest, MagicMouseRulesReadTheConfiguredActions)
{
    defaults->setBool("dragging", true);
    defaults->setBool("disableScrollingIf2", true);
    defaults->setDouble("singleFingerTapLeft", 0.25);
    defaults->setDouble("singleFingerTapRight", 0.25);
    addTrigger(appA, master, 3, 0, 3); // one-finger tap -> left click
    addTrigger(appA, master, 39, 0, 17);
    addTrigger(appA, master, 7, 0, 5); // two-finger swipe
    addTrigger(appA, master, 24, 0, 5); // one-finger middle tap
    rebuildCaches();
    makeTracker();
    tracker->changedApp();
    EXPECT_TRUE(tracker->dragging());
    EXPECT_EQ(tracker->threeFingerTopGesture(), 17);
    EXPECT_EQ(tracker->twoFingerTopGesture(), -1);
    EXPECT_TRUE(tracker->doNotScroll2());
    EXPECT_TRUE(tracker->mmSingleFingerMiddleTap());
    EXPECT_DOUBLE_EQ(tracker->singleFingerTapLeftRange(), 0.25);
    EXPECT_DOUBLE_EQ(tracker->singleFingerTapRightRange(), 0.75);
    // The scroll-block warning is shown once per installation, after the flags are
    // computed: whoever asked for them (a scripting call that saved a trigger) is answered
    // before the warning waits for the user.
    EXPECT_TRUE(desktop.alertsShown().isEmpty());
    processEvents();
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(desktop.alertsShown()[0].messageText, "Two Finger Swipes Used");
    activate(102);
    activate(101);
    EXPECT_EQ(desktop.alertsShown().size(), 1);

    freshStore();
    addTrigger(appA, master, 1, 0, 5); // not a left click
    rebuildCaches();
    makeTracker();
    tracker->changedApp();
    EXPECT_FALSE(tracker->dragging());
}

// A device found after the last app change (the mouse or trackpad is seen only a
// moment after launch) has its gestures without the user switching apps, and loses them
// when it goes away.
TEST_F(ContextFlagsTest, DevicesThatConnectLaterRecomputeTheFlags)
{
    struct Case
    {
        void (PivolanAppDelegate::*setConnected)(bool);
        qint64 type;
        F flag;
    };
    const Case cases[] = {
        {&PivolanAppDelegate::setMagicMouseConnected, 42, F::mm3FingerSingleSwipes},
        {&PivolanAppDelegate::setTrackpadConnected, 169, F::isTPFourFingerDoubleTapUsed},
    };
    for (const Case& c : cases) {
        freshStore();
        ((*delegate).*c.setConnected)(false);
        addTrigger(appA, master, c.type);
        rebuildCaches();
        makeTracker();
        activate(102);
        activate(101); // computed with the device absent
        ASSERT_FALSE(tracker->flag(c.flag)) << c.type;
        ((*delegate).*c.setConnected)(true);
        advance(2);
        EXPECT_TRUE(tracker->flag(c.flag)) << c.type;
        ((*delegate).*c.setConnected)(false);
        advance(2);
        EXPECT_FALSE(tracker->flag(c.flag)) << c.type;
        ((*delegate).*c.setConnected)(true);
    }
}

TEST_F(ContextFlagsTest, GlobalTouchBarGesturesAndScreenCorners)
{
    Gesture* swipe = addTrigger(global, master, 645, 12);
    swipe->setTriggerOnDown(1);
    addTrigger(appA, master, 609, 11);
    rebuildCaches();
    makeTracker();
    tracker->changedApp();
    EXPECT_TRUE(tracker->isGlobalTBGesturesUsed());
    EXPECT_EQ(fakes.count("events.monitorCornerMouseMoves 1"), 1);
    activate(102);
    EXPECT_TRUE(tracker->isGlobalTBGesturesUsed());
    EXPECT_EQ(fakes.count("events.monitorCornerMouseMoves 1"), 1);
}

TEST_F(ContextFlagsTest, InfraredRemoteModelIsAskedOnce)
{
    defaults->setBool("useAppleRemotePlugin", true);
    fakes.pluginUsed = true;
    desktop.queueAlertResponse({1, false}); // "Not sure"
    makeTracker();
    tracker->changedApp();
    processEvents();
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(desktop.alertsShown()[0].buttons, (QStringList{"Aluminum", "Not sure", "Plastic"}));
    EXPECT_EQ(defaults->objectForKey("PVLRemoteControlModel"), QVariant(qint64(0)));
    EXPECT_EQ(fakes.count("ir.startListening"), 1);

    fakes.pluginUsed = false;
    activate(102);
    processEvents();
    EXPECT_EQ(fakes.count("ir.stopListening"), 1);
    EXPECT_EQ(desktop.alertsShown().size(), 1);
}
