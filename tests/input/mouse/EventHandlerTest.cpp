// The event handler's taps and life cycle on the simulated source: start, the switches,
// disabling, sleep and wake, session switches, the settings reload, the shortcut fetch,
// the restart after a failed start and the recovery from a tap the desktop switched off.

#include "EventHandlerFixture.h"

#include "platform/desktop/SessionNotifications.h"
#include "platform/events/EventMarkers.h"

#include <QCoreApplication>

#include <cmath>
#include <functional>

using pvl::TapEventType;
using H = PVLEventHandler;

namespace {

// One row of the start table: setup prepares the environment and the defaults before the handler
// exists, and states is the expected result of states(), one character for each TapId.
struct StartCase
{
    const char* name;
    std::function<void(RecordingEventHandlerEnvironment&, pvl::UserDefaults&)> setup;
    const char* states;
};

TEST_F(EventHandlerFixture, startSetsEachTapAsTheSettingsAndTheFrontmostAppAsk)
{
    // Read each string against the default "1010001101-". A 1 in second place is the gesture tap.
    // "1001001101-" trades the session click tap for the click-and-move tap, "1000001101-" has
    // neither of them, and the last row loses the non-intercepting drag tap in tenth place.
    const StartCase cases[] = {
        {"default", [](auto&, auto&) {}, kDefaultStart},
        {"no trust: no taps", [](auto& e, auto&) { e.trusted = false; }, "-----------"},
        {"aggressiveMode keeps the gesture tap on", [](auto&, auto& d) { d.setBool("aggressiveMode", true); },
         "1110001101-"},
        {"pinch or rotate triggers for the frontmost app", [](auto& e, auto&) { e.pinchingOrRotating = true; },
         "1110001101-"},
        {"frontmost app needs pointer moves", [](auto& e, auto&) { e.monitoredApps << e.front; }, "1001001101-"},
        {"Xcode compatibility: no click tap",
         [](auto& e, auto& d) {
             // Both conditions are needed for the click tap to stay off; the next row sets the app
             // without the mode and expects the default start.
             e.front = "com.apple.dt.Xcode";
             d.setBool("PVLEnableXCodeCompatibilityMode", true);
         },
         "1000001101-"},
        {"Xcode without its compatibility mode", [](auto& e, auto&) { e.front = "com.apple.dt.Xcode"; }, kDefaultStart},
        {"no snapping drag", [](auto&, auto& d) { d.setBool("w7DragResize", false); }, "1010001100-"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The environment and the defaults outlive a pass of the loop, so the changes a row may
        // have made are taken back before the next setup. Removing a key uncovers its registered
        // default again.
        env = {};
        defaults->removeObjectForKey("aggressiveMode");
        defaults->removeObjectForKey("PVLEnableXCodeCompatibilityMode");
        defaults->removeObjectForKey("w7DragResize");
        c.setup(env, *defaults);
        start();
        EXPECT_EQ(states(), QString::fromLatin1(c.states));
        // Trust alone decides whether the handler counts as active here; no other setting in the
        // table makes it inactive.
        EXPECT_EQ(handler->currentlyActive(), env.trusted);
    }
}

// Without trust, tap() returns null for every id, so each switch has to cope with a missing tap.
// The calls below would crash the test if one of them dereferenced it.
TEST_F(EventHandlerFixture, withoutTrustEverySwitchDoesNothingAndNoCallbackRuns)
{
    env.trusted = false;
    start();
    handler->enableEventTapScroll();
    handler->enableEventTapMouseMoved();
    handler->enableEventTapWithGestures();
    handler->enableEventTapWithoutGestures();
    handler->enabeEventTapDragIntercept();
    handler->disable(true);
    handler->disable(false);
    handler->reenableAll();
    EXPECT_EQ(states(), "-----------");
    for (auto t : {TapEventType::LeftMouseDown, TapEventType::ScrollWheel, TapEventType::FlagsChanged})
        EXPECT_FALSE(chain.wants(t));
    // The handler was disabled, enabled and re-enabled above, yet the keyboard side heard nothing:
    // these calls stop before they reach the neighbours when there are no taps.
    EXPECT_TRUE(env.keyboardDisables.isEmpty());
    EXPECT_EQ(env.keyboardReenables, 0);
}

TEST_F(EventHandlerFixture, theDragTapIsActiveOnlyInThreeFingerDragCompatibilityMode)
{
    // The second value is the expected listen-only flag. Mode 1 gives an active tap, also when
    // stored as the string "1"; 2, 0 and an absent value leave it listening.
    const std::pair<QVariant, bool> cases[] = {{1, false}, {2, true}, {0, true}, {QVariant(), true}, {"1", false}};
    for (const auto& [mode, listenOnly] : cases) {
        SCOPED_TRACE(mode.toString().toStdString());
        // Stored before start(), so that each case's tap is created under its own mode.
        defaults->setObject("PVLThreeFingerDragCompatibilityMode", mode);
        start();
        EXPECT_EQ(handler->tap(H::DragNonInterceptingTap)->isListenOnly(), listenOnly);
    }
}

// One row of the switch table: act runs on a handler that has already started, and both the tap
// states and the active flag are compared afterwards. The flag defaults to true, so just the rows
// that end inactive spell it out.
struct SwitchCase
{
    const char* name;
    std::function<void(PVLEventHandler&, RecordingEventHandlerEnvironment&, pvl::UserDefaults&)> act;
    const char* states;
    bool active = true;
};

TEST_F(EventHandlerFixture, switchesAndLifeCycleOperationsSetTheTaps)
{
    const SwitchCase cases[] = {
        {"disable: only the modifier tap stays", [](auto& h, auto&, auto&) { h.disable(true); }, "1000000000-", false},
        {"disable and enable again", [](auto& h, auto&, auto&) { h.disable(true), h.disable(false); }, kDefaultStart},
        {"sleep turns the click taps off", [](auto& h, auto&, auto&) { h.sleepNow(); }, "1000001101-"},
        {"click taps off and on around posting",
         [](auto& h, auto&, auto&) { h.disableEventTapWithoutGestures(), h.enableEventTapWithoutGestures(); },
         kDefaultStart},
        {"aggressiveMode: disabling the gesture tap leaves it on",
         [](auto& h, auto&, auto& d) {
             // The stored change makes the handler reload at once, because env reports no idle
             // time. With the mode on, the later disable call has no effect and the second
             // character stays 1.
             d.setBool("aggressiveMode", true);
             h.enableEventTapWithGestures();
             h.disableEventTapWithGestures();
         },
         "1110001101-"},
        {"gesture tap follows pinch triggers",
         [](auto& h, auto& e, auto&) { e.pinchingOrRotating = true, h.enableEventTapWithGestures(); }, "1110001101-"},
        {"gesture tap off again on a left press",
         [](auto& h, auto& e, auto&) {
             // Unlike aggressiveMode, a pinch trigger for the frontmost app does not hold the
             // gesture tap on: the disable call turns it off although pinchingOrRotating is still
             // true.
             e.pinchingOrRotating = true, h.enableEventTapWithGestures(), h.disableEventTapWithGestures();
         },
         kDefaultStart},
        {"scroll off while inactive stays on",
         [](auto& h, auto&, auto&) {
             // Resigning the session turns the click tap off and makes the handler inactive. The
             // scroll switch is then ignored, so the seventh character stays 1.
             h.userSessionSwitched(pvl::SessionNotifications::sessionDidResignActive), h.disableEventTapScroll();
         },
         "1000001101-", false},
        {"session back",
         [](auto& h, auto&, auto&) {
             // The two notices cancel out: the click tap is on again and the handler active,
             // without a separate enable call.
             h.userSessionSwitched(pvl::SessionNotifications::sessionDidResignActive);
             h.userSessionSwitched(pvl::SessionNotifications::sessionDidBecomeActive);
         },
         kDefaultStart},
        {"pointer-move tap and the drag intercept",
         [](auto& h, auto&, auto&) { h.enableEventTapMouseMoved(), h.enabeEventTapDragIntercept(); }, "1010011111-"},
        {"Xcode compatibility; back to another app through the adjustment",
         [](auto& h, auto& e, auto& d) {
             // The adjustment works one way here. It turns the click tap off for Xcode, and a
             // second call with another app in front leaves it off; the next row shows what brings
             // it back.
             d.setBool("PVLEnableXCodeCompatibilityMode", true);
             e.front = "com.apple.dt.Xcode";
             h.adjustEventTapsForProblematicApps();
             e.front = "org.example.editor";
             h.adjustEventTapsForProblematicApps();
         },
         "1000001101-"},
        {"Xcode compatibility; back at the next enable",
         [](auto& h, auto& e, auto& d) {
             // enableEventTapWithoutGestures() looks at the frontmost app when it is called, so
             // with the editor in front again it turns the click tap on.
             d.setBool("PVLEnableXCodeCompatibilityMode", true);
             e.front = "com.apple.dt.Xcode";
             h.spotifiedTapEnable(true);
             e.front = "org.example.editor";
             h.enableEventTapWithoutGestures();
         },
         kDefaultStart},
        {"the snapping drag switched off in the settings",
         [](auto&, auto&, auto& d) { d.setBool("w7DragResize", false); }, "1010001100-"},
        {"re-enable all after a wake",
         [](auto& h, auto& e, auto&) {
             // The wake undoes the earlier disable(true) as well: the taps return to their default
             // states and the active flag is expected to be true.
             e.snapAreas = true;
             h.disable(true);
             h.resetAfterSleep();
         },
         kDefaultStart},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler of the previous row is still alive here and is replaced in start(), after
        // the environment and the keys have been reset.
        env = {};
        for (const char* key : {"aggressiveMode", "PVLEnableXCodeCompatibilityMode", "w7DragResize"})
            defaults->removeObjectForKey(key);
        start();
        c.act(*handler, env, *defaults);
        EXPECT_EQ(states(), QString::fromLatin1(c.states));
        EXPECT_EQ(handler->currentlyActive(), c.active);
    }
}

TEST_F(EventHandlerFixture, disablingReachesTheKeyboardHandlerOnlyWhenTheTapsExist)
{
    start();
    handler->disable(true);
    handler->disable(false);
    // Both calls are passed on, in order and with their argument. The opposite case, where no taps
    // exist and this list stays empty, is covered by the test without trust.
    EXPECT_EQ(env.keyboardDisables, QList<bool>({true, false}));
    // Modifier changes are still seen while disabled.
    handler->disable(true);
    EXPECT_TRUE(chain.wants(TapEventType::FlagsChanged));
    EXPECT_FALSE(chain.wants(TapEventType::LeftMouseDown));
}

// The three states end on the change from on to off, not on the call itself. The pointer-move tap
// is off after a default start, so the first disable call keeps them, and the tap has to be
// switched on before the second call can clear them.
TEST_F(EventHandlerFixture, turningThePointerMoveTapOffEndsWindowMovingResizingAndTheSyntheticDrag)
{
    start();
    handler->setWindowMovingE(true);
    handler->setWindowResizingE(true);
    handler->setSynthDrag(true);
    handler->disableEventTapMouseMoved(); // off already: nothing changes
    EXPECT_TRUE(handler->windowMovingE());
    handler->enableEventTapMouseMoved();
    handler->disableEventTapMouseMoved();
    EXPECT_FALSE(handler->windowMovingE() || handler->windowResizingE() || handler->synthDrag());
    EXPECT_FALSE(handler->tapOn(H::MouseMovedTap));
}

// Each failed start adds one to the stored counter, and reaching 31 ends the process instead of
// restarting it. An absent key counts from 0, so the 31st start ends it; a complete start leaves
// -1, so the first failure gives 0 and the end comes with the 32nd.
TEST_F(EventHandlerFixture, aFailedStartRestartsUntilTheThirtyFirstInARowEndsWithAFailureStatus)
{
    struct Case
    {
        const char* name;
        QVariant initialCounter;
        int failingStartsUntilEnd;
    };
    const Case cases[] = {
        {"from an absent key", QVariant(), 31},
        {"after a complete start", -1, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->setObject(H::kRestartCounterKey, c.initialCounter);
        source.setCreationOutcome(pvl::EventTapChain::CreationOutcome::Failed);
        for (int n = 1; n <= c.failingStartsUntilEnd; ++n) {
            // Cleared for each start, so restarts counts the requests of this start alone and must
            // be exactly 1 until the last one.
            env = {};
            start();
            // The restart is asked for on the clock and not inside start(), so time has to pass
            // before env can be checked.
            advance(2.0);
            if (n < c.failingStartsUntilEnd) {
                ASSERT_EQ(env.restarts, 1) << "start " << n;
                ASSERT_FALSE(env.endStatus) << "start " << n;
            }
        }
        // The last start asks for no restart; ending the process takes its place.
        EXPECT_EQ(env.restarts, 0);
        EXPECT_EQ(env.endStatus, EXIT_FAILURE);
        EXPECT_EQ(defaults->integerForKey(H::kRestartCounterKey), 31);
    }
    // A complete start stores -1 again.
    source.setCreationOutcome(pvl::EventTapChain::CreationOutcome::Created);
    start();
    EXPECT_EQ(defaults->integerForKey(H::kRestartCounterKey), -1);
}

TEST_F(EventHandlerFixture, aGestureTapRefusedOnceIsMadeAgainWithoutARestart)
{
    // The second creation (the gesture tap) fails; its second attempt comes last.
    source.queueCreationOutcomes(
        {pvl::EventTapChain::CreationOutcome::Created, pvl::EventTapChain::CreationOutcome::Failed});
    start();
    // As long as the failed starts above were given to ask for a restart, so the count of 0 below
    // means that none was due.
    advance(2.0);
    EXPECT_EQ(states(), kDefaultStart);
    EXPECT_EQ(env.restarts, 0);
    // Ten taps are made at the start, the shortcut fetch tap not among them, and the second
    // attempt for the gesture tap makes eleven.
    EXPECT_EQ(source.creationCount(), 11);
}

// An invalid tap is not treated like a failed creation. No restart follows and the counter holds
// -1 as after a complete start, but one invalid tap among the ten is enough for the chain to want
// none of the three event types tried.
TEST_F(EventHandlerFixture, anInvalidTapLeavesTheProgramBlindAndTellsTheUserOnce)
{
    source.queueCreationOutcomes({pvl::EventTapChain::CreationOutcome::Created,
                                  pvl::EventTapChain::CreationOutcome::Created,
                                  pvl::EventTapChain::CreationOutcome::Invalid});
    start();
    advance(2.0);
    EXPECT_EQ(env.restarts, 0);
    EXPECT_EQ(defaults->integerForKey(H::kRestartCounterKey), -1);
    for (auto t : {TapEventType::LeftMouseDown, TapEventType::ScrollWheel, TapEventType::FlagsChanged})
        EXPECT_FALSE(chain.wants(t));
    ASSERT_EQ(env.notifications.size(), 1);
    // From here on creations come out invalid too, so monitoring again on the same handler meets
    // the same trouble; the count of notifications must still be 1.
    source.setCreationOutcome(pvl::EventTapChain::CreationOutcome::Invalid);
    handler->startMonitoring();
    EXPECT_EQ(env.notifications.size(), 1);
}

TEST_F(EventHandlerFixture, aTimeOutRecoversTheTapsUnlessTheCommandTabStateIsSet)
{
    // What a time-out is expected to cause: whether the notice itself comes back from allCB(), the
    // tap states, the values passed to setCmdTab() and the number of pinch resets.
    struct Case
    {
        const char* name;
        bool cmdTab;
        bool noticePasses;
        const char* statesAfter;
        QList<bool> cmdTabsTold;
        int resetPinches;
    };
    const Case cases[] = {
        {"plain time-out", false, false, kDefaultStart, {}, 1},
        {"command-tab state: the click tap stays off", true, true, "1000001101-", {false}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env = {};
        start();
        // Set after start() and before the time-out, since the recovery reads this state and
        // clears it: cmdTabOn() is false afterwards in both cases.
        handler->setCmdTabOn(c.cmdTab);
        // The system switched the session click tap off because it answered too late.
        source.timeOut(*handler->tap(H::SessionClickTap));
        EXPECT_EQ(states(), QString::fromLatin1(c.statesAfter));
        EXPECT_EQ(env.cmdTabs, c.cmdTabsTold);
        EXPECT_FALSE(handler->cmdTabOn());
        // The two steps enclose a delay of half a second: at 0.49 nothing may have been reset, at
        // 0.51 the plain time-out has reset the pinch once and the command-tab case has not.
        advance(0.49);
        EXPECT_EQ(env.resetPinches, 0);
        advance(0.02);
        EXPECT_EQ(env.resetPinches, c.resetPinches);

        // The first time-out cleared the state, so it is set again before the callback is called
        // directly. A null result means that the handler keeps the notice to itself.
        handler->setCmdTabOn(c.cmdTab);
        pvl::TapEvent notice(TapEventType::TapDisabledByTimeout);
        EXPECT_EQ(handler->allCB(TapEventType::TapDisabledByTimeout, notice, false) != nullptr, c.noticePasses);
        pvl::TapEvent userInput(TapEventType::TapDisabledByUserInput);
        // A tap disabled by user input is a different notice: it passes in both cases, whatever
        // the command-tab state.
        EXPECT_NE(handler->allCB(TapEventType::TapDisabledByUserInput, userInput, false), nullptr);
    }
}

TEST_F(EventHandlerFixture, theOtherButtonTapRecoversFromATimeOutAndPassesTheNotice)
{
    start();
    // Sleep turns the session click tap off first, so the default states below show that the
    // recovery brings back that tap as well as the one that timed out.
    handler->sleepNow();
    source.timeOut(*handler->tap(H::NormalMiceTap));
    EXPECT_EQ(states(), kDefaultStart);
    EXPECT_EQ(env.keyboardReenables, 1);
}

TEST_F(EventHandlerFixture, theSettingsReloadReadsTheTableAndRepairsTheMinimumTimes)
{
    // One stored value and its two results: the number the handler holds after the reload, and
    // what the stored defaults contain then. An invalid QVariant stands for an absent key, on both
    // sides.
    struct Case
    {
        const char* key;
        QVariant stored;
        std::function<double(const PVLEventHandlerSettings&)> loaded;
        double expectLoaded;
        QVariant expectStored;
    };
    using S = PVLEventHandlerSettings;
    // The two results can differ. A stored rotateSensitivityTP of 0.0 is loaded as 0.0 while the
    // store is repaired to 0.01; a cmdScrollSensitivity of 0.0 is loaded as 0.2 while the store
    // keeps 0.0. A stored inset of 0 is kept, and 90 applies when the key is absent.
    const Case cases[] = {
        {"rotateSensitivityTP", 0.0, [](const S& s) { return s.rotateSensitivityTP; }, 0.0, 0.01},
        {"zoomSensitivityTP", -1.0, [](const S& s) { return s.zoomSensitivityTP; }, -1.0, 0.01},
        {"rotateSensitivityTP", 0.5, [](const S& s) { return s.rotateSensitivityTP; }, 0.5, 0.5},
        {"rotateSensitivityTP", QVariant(), [](const S& s) { return s.rotateSensitivityTP; }, 0.25, QVariant()},
        {"cmdScrollSensitivity", 0.0, [](const S& s) { return s.cmdScrollSensitivity; }, 0.2, 0.0},
        {"PVL13InchInset", QVariant(), [](const S& s) { return s.inset13Inch; }, 90, QVariant()},
        {"PVL13InchInset", 0.0, [](const S& s) { return s.inset13Inch; }, 0, 0.0},
        {"PVLDontReverseSyntheticScrollEvents", 0.5, [](const S& s) { return s.dontReverseSyntheticScrollEvents; }, 1,
         0.5},
        {"rotateSensitivity", QVariant(), [](const S& s) { return double(s.rotateSensitivity); }, 40, QVariant()},
        {"HLVWindowGrabPosX", 12, [](const S& s) { return double(s.windowGrabPosX); }, 12, 12},
        {"PVLTiltWheelDelay", QVariant(), [](const S& s) { return s.tiltWheelDelay; }, 0.45, QVariant()},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        defaults->setObject(c.key, c.stored); // notifies: the handler reloads
        EXPECT_NEAR(c.loaded(handler->settings()), c.expectLoaded, 1e-6);
        // Read from the persistent domain, because a normal lookup would fall back to the
        // registered default and hide whether the reload had written an absent key.
        const QVariant stored = defaults->persistentDomain().value(c.key);
        EXPECT_EQ(stored.isValid(), c.expectStored.isValid());
        if (stored.isValid()) {
            EXPECT_NEAR(stored.toDouble(), c.expectStored.toDouble(), 1e-6);
        }
    }
    EXPECT_TRUE(handler->spotified());
    EXPECT_EQ(handler->touchBarBandHeight(), 2.0);
}

TEST_F(EventHandlerFixture, aChangeWhileTheUserIsIdleWaitsForInputOrAWake)
{
    start();
    EXPECT_TRUE(handler->settings().w7DragResize);
    // With 21 seconds of idle time the change is stored but not applied: the handler keeps its old
    // setting and the drag tap stays on.
    env.idleSeconds = 21;
    defaults->setBool("w7DragResize", false);
    EXPECT_TRUE(handler->settings().w7DragResize);
    EXPECT_TRUE(handler->tapOn(H::DragNonInterceptingTap));

    // The user is back: the first input the taps see runs the reload left over.
    env.idleSeconds = 0;
    inject(TapEventType::LeftMouseDown);
    // A step of zero: once input has arrived, the postponed reload needs no further time to pass.
    advance(0);
    EXPECT_FALSE(handler->settings().w7DragResize);
    EXPECT_FALSE(handler->tapOn(H::DragNonInterceptingTap));

    // A wake reloads even while idle.
    env.idleSeconds = 100;
    defaults->setBool("aggressiveMode", true);
    EXPECT_FALSE(handler->settings().aggressiveMode);
    // The wake applies the waiting change within the call, with no input and no step of the clock,
    // and the reloaded aggressiveMode turns the gesture tap on.
    handler->resetAfterSleep();
    EXPECT_TRUE(handler->settings().aggressiveMode);
    EXPECT_EQ(env.leftMouseUps, 1);
    EXPECT_TRUE(handler->tapOn(H::GesturesTap));
}

TEST_F(EventHandlerFixture, theShortcutFetchRetriesOnTheClockUntilItsTapExists)
{
    struct Case
    {
        const char* name;
        std::function<void(RecordingEventHandlerEnvironment&, pvl::SimEventTapSource&)> setup;
        QList<double> callTimes; // of enableShortcutFetch, after the first call
        bool tapOn;
        int alerts;
    };
    // The first call is at 0 and retries follow every 10 ms. In the first row the retry at 0.01
    // finds the tap and the series ends; in the others it stops after the third retry at 0.03.
    const Case cases[] = {
        {"the posted creation runs before the first retry", [](auto&, auto&) {}, {0, 0.01}, true, 0},
        {"an invalid tap: three retries",
         [](auto&, auto& s) { s.queueCreationOutcomes({pvl::EventTapChain::CreationOutcome::Invalid}); },
         {0, 0.01, 0.02, 0.03},
         false,
         0},
        {"no accessibility: one alert, three retries",
         [](auto& e, auto&) { e.trusted = false; },
         {0, 0.01, 0.02, 0.03},
         false,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env = {};
        start();
        // Runs after start(), so the ten ordinary taps exist already. The queued invalid outcome
        // therefore meets the shortcut fetch tap, and the lost trust affects the fetch alone.
        c.setup(env, source);
        const double t0 = clock.absoluteTime();
        handler->enableShortcutFetch();
        // Well past the last expected retry at 0.03, so a fourth one would show up in the list.
        advance(0.1);
        // Each call of enableShortcutFetch() leaves a stamp in env. The stamps are made relative
        // to t0 and rounded to milliseconds, so that they can be compared exactly with the table.
        QList<double> times;
        for (double t : env.recordingStamps)
            times.append(std::round((t - t0) * 1000) / 1000);
        EXPECT_EQ(times, c.callTimes);
        EXPECT_EQ(handler->tapOn(H::ShortcutFetchTap), c.tapOn);
        EXPECT_EQ(env.alerts.size(), c.alerts);
        // The recording state is set even in the cases where no tap could be had.
        EXPECT_TRUE(env.recording);
    }
}

TEST_F(EventHandlerFixture, whileRecordingAShortcutEveryKeyGoesToTheProgramAlone)
{
    start();
    handler->enableShortcutFetch();
    // Covers the posted creation and the retry at 0.01 that switches the new tap on.
    advance(0.05);
    ASSERT_TRUE(handler->tapOn(H::ShortcutFetchTap));
    EXPECT_EQ(chain.grabs(), QList<pvl::EventGrab>({pvl::EventGrab{pvl::EventGrab::Kind::Keyboard}}));

    pvl::TapEvent key(TapEventType::KeyDown);
    key.setIntegerValueField(pvl::TapEventField::KeyboardEventKeycode, 12);
    // No event comes out of the chain, so other programs don't see the key; the application
    // receives an equal copy through env instead.
    EXPECT_FALSE(source.inject(key));
    ASSERT_EQ(env.sentToApplication.size(), 1);
    EXPECT_EQ(env.sentToApplication[0], key);

    // A time-out switches the tap on again at once.
    source.timeOut(*handler->tap(H::ShortcutFetchTap));
    EXPECT_TRUE(handler->tapOn(H::ShortcutFetchTap));

    handler->disableShortcutFetch();
    EXPECT_FALSE(env.recording);
    EXPECT_FALSE(handler->tapOn(H::ShortcutFetchTap));
    EXPECT_TRUE(chain.grabs().isEmpty());
    // With the tap off and the grab released, the same key passes through again.
    EXPECT_TRUE(source.inject(key));

    // The tap lives on: the next recording switches it on without a new creation.
    const int creations = source.creationCount();
    handler->enableShortcutFetch();
    // Checked without a step of the clock: an existing tap is switched on within the call, unlike
    // the first recording above.
    EXPECT_TRUE(handler->tapOn(H::ShortcutFetchTap));
    EXPECT_EQ(source.creationCount(), creations);
}

TEST_F(EventHandlerFixture, eventsPassUnchangedUntilTheirHandlingIsBuiltAndOwnEventsAreKnown)
{
    start();
    for (auto t : {TapEventType::LeftMouseDown, TapEventType::LeftMouseDragged, TapEventType::ScrollWheel,
                   TapEventType::OtherMouseDown, TapEventType::Rotate, TapEventType::FlagsChanged}) {
        pvl::TapEvent e(t);
        // A value in a field gives the comparison below something to catch if the handler altered
        // the event on its way.
        e.setIntegerValueField(pvl::TapEventField::ScrollWheelEventPointDeltaAxis1, 3);
        const auto out = source.inject(e);
        ASSERT_TRUE(out);
        EXPECT_EQ(*out, e);
    }
    // Either mark is enough to make an event the program's own: the pointer marker in its user
    // data or this process's id as its source. An event with neither is foreign.
    pvl::TapEvent own(TapEventType::LeftMouseDown);
    EXPECT_FALSE(handler->isOwnEvent(own));
    own.setIntegerValueField(pvl::TapEventField::EventSourceUserData, pvl::EventMarkers::kPointer);
    EXPECT_TRUE(handler->isOwnEvent(own));
    pvl::TapEvent ownProcess(TapEventType::LeftMouseDown);
    ownProcess.setIntegerValueField(pvl::TapEventField::EventSourceUnixProcessID, QCoreApplication::applicationPid());
    EXPECT_TRUE(handler->isOwnEvent(ownProcess));
}

} // namespace
