/*
 * Checks what building PVLActions leaves behind and how the built object follows later changes.
 * Most tests prime the fixture's fakes (version, serial number, defaults, preferences), call
 * make() to build the object, then read results from it, from the delegate, or from the shared
 * call log. take() hands over the log lines gathered since the last take(), so its place in a test
 * matters as much as the calls around it. Time and user activity are driven by hand through
 * advance() and noteUserInput(), because changed settings are taken up only while the user counts
 * as active.
 */
#include "ActionsTestSupport.h"
#include "PvlQuietActionEngine.h"
#include "StoreRows.h"

#include "dispatch/PVLShortcutter.h"

using namespace actionstest;

namespace {

using Template = PVLSystemVersion::Template;

// The version flags the delegate holds, by name.
QStringList delegateFlags(const PivolanAppDelegate& d)
{
    // The table order is also the order of the returned list. Callers compare whole lists, so a
    // new flag must sit at the same place here and in the expected lists.
    const std::pair<bool (PivolanAppDelegate::*)() const, const char*> flags[] = {
        {&PivolanAppDelegate::runningOnLion, "Lion"},
        {&PivolanAppDelegate::runningOnMountainLion, "MountainLion"},
        {&PivolanAppDelegate::runningOnMavericks, "Mavericks"},
        {&PivolanAppDelegate::runningOnYosemite, "Yosemite"},
        {&PivolanAppDelegate::runningOnYosemite10103, "Yosemite10103"},
        {&PivolanAppDelegate::runningOnElCapitan, "ElCapitan"},
        {&PivolanAppDelegate::runningOnSierra, "Sierra"},
        {&PivolanAppDelegate::runningOnHighSierra, "HighSierra"},
        {&PivolanAppDelegate::runningOnHighSierra10132, "HighSierra10132"},
        {&PivolanAppDelegate::runningOnMojave, "Mojave"},
        {&PivolanAppDelegate::runningOnCatalina, "Catalina"},
    };
    QStringList set;
    for (const auto& [getter, name] : flags)
        if ((d.*getter)())
            set << QString::fromLatin1(name);
    return set;
}

// Lowers the same eleven flags that delegateFlags() reads. A flag added there but not here could
// stay raised from one case to the next and show up in its list.
void clearFlags(PivolanAppDelegate& d)
{
    // The braced list only compiles while all the setters share one signature, since the loop
    // variable's type is deduced from them together.
    for (auto setter : {&PivolanAppDelegate::setRunningOnLion, &PivolanAppDelegate::setRunningOnMountainLion,
                        &PivolanAppDelegate::setRunningOnMavericks, &PivolanAppDelegate::setRunningOnYosemite,
                        &PivolanAppDelegate::setRunningOnYosemite10103, &PivolanAppDelegate::setRunningOnElCapitan,
                        &PivolanAppDelegate::setRunningOnSierra, &PivolanAppDelegate::setRunningOnHighSierra,
                        &PivolanAppDelegate::setRunningOnHighSierra10132, &PivolanAppDelegate::setRunningOnMojave,
                        &PivolanAppDelegate::setRunningOnCatalina})
        (d.*setter)(false);
}

class PrimitivesSetupTest : public ActionsTest
{ };

TEST_F(PrimitivesSetupTest, VersionFlagsAndTemplateKeys)
{
    // One system version with the flags and template keys it should lead to. A null key means the
    // template has no key on that version, which is not the same as an empty string.
    struct VersionCase
    {
        pvl::SystemVersion version;
        QStringList flags;
        const char* swipeUp;
        const char* smartZoom2;
        const char* begin;
    };
    // What 10.15 and anything newer should set. Flags add up from MountainLion onwards, but Lion
    // is set for 10.7 alone, so it is missing here.
    const QStringList current = {"MountainLion", "Mavericks",  "Yosemite", "Yosemite10103", "ElCapitan",
                                 "Sierra",       "HighSierra", "Mojave",   "Catalina"};
    // Neighbouring versions pin down where the rules change. For example, 10.10.2 and 10.10.3
    // share their keys and differ only in Yosemite10103, so the bug-fix number counts for that
    // flag, while 10.11.6 is the one case with a SmartZoom2 key.
    const VersionCase cases[] = {
        {{10, 15, 7}, current, "elswiup", nullptr, nullptr},
        // Compared as (major, minor): a newer major version takes the newest branches.
        {{11, 0, 0}, current, "elswiup", nullptr, nullptr},
        {{12, 3, 1}, current, "elswiup", nullptr, nullptr},
        {{10, 13, 2},
         {"MountainLion", "Mavericks", "Yosemite", "Yosemite10103", "ElCapitan", "Sierra", "HighSierra"},
         "elswiup",
         nullptr,
         nullptr},
        {{10, 11, 6},
         {"MountainLion", "Mavericks", "Yosemite", "Yosemite10103", "ElCapitan"},
         "elswiup",
         "elsmartzoom2",
         nullptr},
        {{10, 10, 2}, {"MountainLion", "Mavericks", "Yosemite"}, "zzzswipeup", nullptr, "zzzbegindata"},
        {{10, 10, 3},
         {"MountainLion", "Mavericks", "Yosemite", "Yosemite10103"},
         "zzzswipeup",
         nullptr,
         "zzzbegindata"},
        {{10, 9, 5}, {"MountainLion", "Mavericks"}, "u", nullptr, "b"},
        {{10, 8, 0}, {"MountainLion"}, "u", nullptr, "bli"},
        {{10, 7, 0}, {"Lion"}, "uli", nullptr, "bli"},
        {{10, 6, 8}, {}, "u", nullptr, "b"},
    };
    for (const VersionCase& c : cases) {
        // The same delegate serves every round, so the flags of the case before must not be there
        // to satisfy this one.
        clearFlags(*delegate);
        // Raised on purpose before the set-up: no case lists this flag, not even 10.13.2, so the
        // test fails unless the set-up lowers it again.
        delegate->setRunningOnHighSierra10132(true); // never kept
        // The version has to be in place before make(), because the flags and the keys are worked
        // out from it there.
        system.v = c.version;
        make();
        // A failed EXPECT lets the loop go on, so the label is what tells which version went
        // wrong.
        const auto label =
            QStringLiteral("%1.%2.%3").arg(c.version.major).arg(c.version.minor).arg(c.version.bugFix).toStdString();
        EXPECT_EQ(delegateFlags(*delegate), c.flags) << label;
        const auto& keys = actions->versionRule().templateKeys;
        // EXPECT_STREQ compares the characters and accepts null on either side: two nulls match,
        // and null against any text fails.
        EXPECT_STREQ(keys[Template::SwipeUp], c.swipeUp) << label;
        EXPECT_STREQ(keys[Template::SmartZoom2], c.smartZoom2) << label;
        EXPECT_STREQ(keys[Template::Begin], c.begin) << label;
        // The application carries no recordings: every template stays absent.
        EXPECT_TRUE(actions->gestureTemplates().isEmpty());
    }
}

TEST_F(PrimitivesSetupTest, EarlySetUpSetsTheFlagsOfThisSystem)
{
    clearFlags(*delegate);
    pvl::setSystemInformation(nullptr); // the machine's own: it behaves as 10.15.7
    // make() is not called in this test, so the flags have to come from this call on the delegate.
    delegate->previouslyInInit();
    EXPECT_EQ(delegateFlags(*delegate),
              (QStringList{"MountainLion", "Mavericks", "Yosemite", "Yosemite10103", "ElCapitan", "Sierra",
                           "HighSierra", "Mojave", "Catalina"}));
}

TEST_F(PrimitivesSetupTest, SetUpOrderAndSystemGestureSwitches)
{
    // Set before the object is built, since it is the construction that queues the refresh checked
    // below.
    defaults->setBool("PVLAutomaticallyRefreshPinches", true);
    delegate->setRunningOnSierra(true); // as the early set-up leaves it
    // Built directly instead of through make(), so that the log can be read after the constructor
    // has returned and before the event loop runs queued work.
    actions = std::make_unique<PVLActions>(neighbours);
    // No topic is asked anything before the composition has linked the topics.
    EXPECT_EQ(take(), (QStringList{"scripts:initHelperConnection"}));
    processEvents(); // the pinch refresh is queued
    EXPECT_EQ(take(), QStringList{"system:refreshSystemPinchSettings()"});

    // The system's own gestures are only switched per app before Sierra.
    actions->disableAppleGestureWithNames({"A"});
    EXPECT_EQ(take(), QStringList{});
    // The flag is read at each call, not remembered from construction: the same object now sends
    // what it held back a moment ago.
    delegate->setRunningOnSierra(false);
    actions->disableAppleGestureWithNames({"A", "B"});
    actions->enableAppleGestureWithNames({"C"});
    // Each call passes its names on as one set, with 0 for disable and 1 for enable: A and B
    // arrive together as (A=0+B=0).
    EXPECT_EQ(take(),
              (QStringList{"system:setEventSystemProperties:(A=0+B=0)", "system:setEventSystemProperties:(C=1)"}));
    EXPECT_EQ(actions->lastPerformedAction(), -1);
    EXPECT_EQ(actions->oldPanningMode(), -1);
    EXPECT_GT(actions->clickTimeD(), 0);
}

TEST_F(PrimitivesSetupTest, HideAllScriptFollowsTheBehaviourWhileTheUserIsActive)
{
    // The opening that the scripts for behaviours 0, 1 and 2 share. It leaves the outer tell block
    // open, so each expected ending has to close it with its own "end tell".
    const QString hide = "    tell application \"Finder\"\n"
                         "    set visible of every process whose visible is true and name is not \"Finder\" to false\n";
    defaults->setInteger("PVLHideAllBehavior", 0);
    make();
    EXPECT_EQ(actions->hideAllScript(), hide + "    close every window\n    end tell");
    // From here the user counts as active, so each change to the defaults below reaches the script
    // without another make().
    desktop.noteUserInput();
    defaults->setInteger("PVLHideAllBehavior", 2);
    EXPECT_EQ(actions->hideAllScript(), hide + "    end tell");
    defaults->setInteger("PVLHideAllBehavior", 1);
    EXPECT_EQ(actions->hideAllScript(),
              hide + "    tell every window\n    set collapsed to true\n    end tell\n    end tell");
    // Checked straight after behaviour 1, so the script that stays is the collapsing one. The
    // setting itself still takes the unknown value 5.
    defaults->setInteger("PVLHideAllBehavior", 5); // unknown: the script stays
    EXPECT_EQ(actions->settings()->hideAllBehavior, 5);
    EXPECT_EQ(actions->hideAllScript(),
              hide + "    tell every window\n    set collapsed to true\n    end tell\n    end tell");
    defaults->setInteger("PVLHideAllBehavior", 3);
    // Behaviour 3 gives no script. Qt treats null and empty strings as equal, so either would
    // pass.
    EXPECT_EQ(actions->hideAllScript(), QString());
}

TEST_F(PrimitivesSetupTest, SettingsChangedWhileIdleApplyWhenInputResumes)
{
    desktop.noteUserInput();
    defaults->setDouble("PVRMouseSpeed", 1.5);
    make();
    EXPECT_EQ(actions->settings()->pvrMouseSpeed, 1.5);
    // Taken before the changes, to be compared with the later set at the end of the test.
    const auto before = actions->settings();

    advance(30); // the user is away
    defaults->setDouble("PVRMouseSpeed", 3);
    defaults->setBool("autoDismiss", true);
    // Five more seconds go by without input, which shows that the change is held back while the
    // user is away and not merely late.
    advance(5);
    EXPECT_EQ(actions->settings()->pvrMouseSpeed, 1.5);

    desktop.noteUserInput();
    // Both changes made during the absence are there once input has resumed and this second has
    // passed.
    advance(1);
    const auto after = actions->settings();
    EXPECT_EQ(after->pvrMouseSpeed, 3);
    EXPECT_TRUE(after->autoDismiss);
    // A reader keeps the whole set it took.
    EXPECT_EQ(before->pvrMouseSpeed, 1.5);
    EXPECT_FALSE(before->autoDismiss);
}

// One thread keeps reading the settings while this one publishes 200 new sets. The rule under test
// is that mouse speed is never below scroll speed: between the two writes of round 5 the values
// are 5 and 4, after them 5 and 5. A set mixing an old mouse speed with a new scroll speed would
// break it.
TEST_F(PrimitivesSetupTest, PublishedSettingsAreConsistentForOtherThreads)
{
    make();
    desktop.noteUserInput();
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            // Both values must come from one set. Calling settings() twice could pair the mouse
            // speed of round 5 with the scroll speed of round 7 and fail without cause.
            const auto s = actions->settings();
            EXPECT_GE(s->pvrMouseSpeed, s->pvrScrollSpeed);
        }
    });
    for (int i = 1; i <= 200; ++i) {
        // Mouse first, then scroll: a reader never sees scroll ahead of mouse.
        defaults->setObject("PVRMouseSpeed", i);
        defaults->setObject("PVRScrollSpeed", i);
        // Publishes in every round without waiting for the clock to move.
        actions->userDefaultsChanged();
    }
    // The reader has to be stopped and joined on every way out, as destroying a std::thread that
    // is still joinable ends the program. Do not put an ASSERT or a return between its start and
    // this point.
    stop = true;
    reader.join();
    EXPECT_EQ(actions->settings()->pvrMouseSpeed, 200);
    EXPECT_EQ(actions->settings()->pvrScrollSpeed, 200);
}

// Serves whatever the test has put under a source's number. A source without an entry gives an
// empty list, as if no trackpad had been found there.
class FakePreferences : public PVLTrackpadPreferences
{
public:
    QList<QVariantMap> dictionaries(Source source) const override { return bySource.value(int(source)); }
    QHash<int, QList<QVariantMap>> bySource;
};

class RecordingTrackpad : public PVLTrackpadActions
{
public:
    void setSystemThreeFingerHorizEnabled(bool on) override { horiz = on; }
    void setSystemThreeFingerDraggingEnabled(bool on) override { drag = on; }
    void setSystemThreeFingerVertEnabled(bool on) override { vert = on; }
    bool getSiriTouchpadMode() const override { return siriMode; }
    // The three switches start on, so finding one off proves that the code under test switched it.
    bool horiz = true, drag = true, vert = true, siriMode = false;
};

TEST_F(PrimitivesSetupTest, TrackpadSettingsReadEveryTrackpad)
{
    using Source = PVLTrackpadPreferences::Source;
    FakePreferences preferences;
    RecordingTrackpad trackpad;
    // The fakes go into neighbours before make(), which builds the object from them.
    neighbours.trackpadPreferences = &preferences;
    neighbours.trackpad = &trackpad;
    // Two trackpads, one with three-finger drag on.
    preferences.bySource[int(Source::MultitouchDeviceUserClients)] = {
        {{"TrackpadThreeFingerDrag", 1}, {"TrackpadThreeFingerHorizSwipeGesture", 2}},
        {{"TrackpadThreeFingerDrag", 0}, {"TrackpadTwoFingerFromRightEdgeSwipeGesture", 3}}};
    preferences.bySource[int(Source::TrackpadDefaultsDomain)] = {{{"TrackpadThreeFingerVertSwipeGesture", 1}}};
    // Disagrees with the first source about the horizontal swipe, 1 against 2, so the result shows
    // which of the two was read.
    preferences.bySource[int(Source::BuiltInDriver)] = {{{"TrackpadThreeFingerHorizSwipeGesture", 1}}};
    make();
    desktop.noteUserInput();
    actions->getTrackpadSettings();
    // One trackpad has dragging at 1 and the other at 0: a single trackpad with it on is enough.
    EXPECT_TRUE(trackpad.drag);
    // A horizontal value of 2 leaves the three-finger switch off, whereas the vertical value of 1
    // below turns its switch on.
    EXPECT_FALSE(trackpad.horiz);
    EXPECT_TRUE(trackpad.vert);
    EXPECT_FALSE(delegate->trackpadThreeFingerHorizSwipeGesture());
    EXPECT_TRUE(delegate->trackpadThreeFingerVertSwipeGesture());
    EXPECT_TRUE(delegate->notificationCenterTwoFingerSwipesUsed());

    // Before Sierra the built-in driver's dictionary is read and kept in the defaults.
    delegate->setRunningOnSierra(false);
    actions->getTrackpadSettings();
    EXPECT_TRUE(trackpad.horiz);
    // The built-in driver's dictionary has no entry for dragging, and a missing entry counts as
    // off.
    EXPECT_FALSE(trackpad.drag);
    EXPECT_EQ(defaults->dictionaryForKey("macbookTrackpadPrefs").value("TrackpadThreeFingerHorizSwipeGesture").toInt(),
              1);

    // Away for more than 10 seconds: nothing is read again.
    advance(11);
    preferences.bySource.clear();
    actions->getTrackpadSettings();
    EXPECT_TRUE(trackpad.horiz);
}

// The dispatcher's action engine in these tests: it notes the actions of the rows run.
class NotingEngine : public PvlQuietActionEngine
{
public:
    // Writes to the fixture's own log by reference, so actions run by the dispatcher show up in
    // take(). The log must outlive the engine.
    explicit NotingEngine(Log& log) : m_log(log) { }
    void setupWithSource(PVLEventSource*) override { }
    void performActionReal(qint64 action, Gesture*, const QList<Gesture*>&, const PVLReply& reply) override
    {
        m_log.add(QStringLiteral("ran %1").arg(action));
        // The reply may be empty, so it is tested first. It is answered at once with an invalid
        // QVariant, before this call returns.
        if (reply)
            reply(QVariant());
    }
    void performShortcutForBinding(const QString&, bool) override { }
    quint16 keyCodeForCharacter(const QString&) override { return 0xFFFF; }
    void tabletMoveToX(double, double) override { }
    void showHUDForGesture(Gesture*) override { }

private:
    Log& m_log;
};

TEST_F(PrimitivesSetupTest, SerialNumberTriggerRunsTheFirstRowForThisContext)
{
    pvl::ObjectContext& store = *delegate->managedObjectContext();
    // A shared instance that outlives the test, so what is attached to it here is detached again
    // at the end.
    PVLShortcutter* dispatcher = PVLShortcutter::sharedInstance();
    dispatcher->setManagedObjectContext(&store);
    dispatcher->setPerform(std::make_unique<NotingEngine>(log));
    neighbours.dispatcher = dispatcher;

    Preset* on = PvlRows::addPreset(store, "on", 1);
    Preset* off = PvlRows::addPreset(store, "off", 0);
    APP* other = PvlRows::addApp(store, "org.example.other", {on, off});
    APP* global = PvlRows::addApp(store, "PV.G", {on, off});
    // Adds a trigger whose configuration is the serial number to match. The rows differ only in
    // app, preset, serial number and action, and the action number tells in the log which of them
    // ran.
    auto add = [&](APP* app, Preset* preset, const char* serial, qint64 action) {
        Gesture* g = PvlRows::addTrigger(store, app, preset, 641, 11, action);
        g->setGestureConfig(serial);
    };
    // The first three rows each fail on one condition and are added before the right one, so "ran
    // 4" cannot come from simply taking the first row stored.
    add(global, off, "SER-1", 2); // switched-off preset
    add(global, on, "SER-2", 5); // another machine
    add(other, on, "SER-1", 3); // an app that is not frontmost
    add(global, on, "SER-1", 4);

    system.serial = "SER-1";
    make();
    EXPECT_EQ(take(), QStringList{}); // 0.2 seconds after the set-up
    advance(0.2);
    EXPECT_EQ(take(), QStringList{"ran 4"});

    // Now the rows with actions 3 and 4 both fit. Only 3 runs: the frontmost app's own row goes
    // before the global one, and one trigger runs one row.
    context.frontmost = "org.example.other";
    actions->triggerActionForMachineWithSerialNumber("SER-1");
    EXPECT_EQ(take(), QStringList{"ran 3"});
    actions->triggerActionForMachineWithSerialNumber("");
    actions->triggerActionForMachineWithSerialNumber("nobody's");
    EXPECT_EQ(take(), QStringList{});

    // The engine refers to this test's log and the store comes from this test's delegate, so the
    // shared dispatcher must let go of both before they are gone.
    dispatcher->setPerform(nullptr);
    dispatcher->setManagedObjectContext(nullptr);
}

} // namespace
