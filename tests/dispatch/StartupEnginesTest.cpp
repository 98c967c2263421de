// The launch of the executable's dispatch engines: the dispatcher, the context tracker
// with its activation groups, focused-element observer and usage log, and the observer of
// the distributed-notification triggers, created through their start-up slots and wired to
// each other.

#include "GroupsTestSupport.h"

#include "app/statusmenu/PVLStatusMenu.h"
#include "dispatch/PVLDailyUsageLog.h"
#include "dispatch/PVLDispatchStartupEngines.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

constexpr qint64 kEntered = 654;
constexpr qint64 kLeft = 655;
constexpr qint64 kNotificationTrigger = 607;

} // namespace

class StartupEnginesTest : public PvlTest
{
protected:
    void TearDown() override
    {
        // The shared dispatcher outlives the test: it gets no engine of this test's.
        if (PVLShortcutter::sharedInstance()->perform() == engine)
            PVLShortcutter::sharedInstance()->setPerform(nullptr);
        delegate.reset();
        PvlTest::TearDown();
    }

    // Launches the delegate with the executable's dispatch engines.
    void launch()
    {
        PVLInstallDispatchStartupEngines(*delegate);
        delegate->applicationDidFinishLaunching();
    }
    // Replaces the executable's action engine by one that records what it runs.
    void recordActions()
    {
        auto owned = std::make_unique<ScriptedActionEngine>();
        engine = owned.get();
        PVLShortcutter::sharedInstance()->setPerform(std::move(owned));
    }
    void openApp(qint64 pid, const QString& bundleIdentifier)
    {
        ::openApp(desktop, pid, bundleIdentifier);
        processEvents();
    }
    pvl::ObjectContext& store() { return *delegate->managedObjectContext(); }

    std::unique_ptr<PivolanAppDelegate> delegate = std::make_unique<PivolanAppDelegate>();
    ScriptedActionEngine* engine = nullptr;
};

TEST_F(StartupEnginesTest, LaunchInstallsTheContextTrackerWithItsNeighbours)
{
    Preset* master = PvlRows::addPreset(store(), "Master", 2);
    APP* global = PvlRows::addApp(store(), "PV.G", {master}, "Global");
    PvlRows::addNamedTrigger(store(), global, master, kNotificationTrigger, "org.example.Done", 1);
    launch();

    ASSERT_NE(delegate->switchObserverEngine(), nullptr);
    PVLSwitchObserver* tracker = delegate->switchObserver();
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(delegate->storeEngines().contextTracker, tracker);
    EXPECT_EQ(delegate->switchObserverEngine()->description(), tracker->description());
    EXPECT_NE(tracker->neighbours().activationGroups, nullptr);
    EXPECT_NE(tracker->neighbours().axObserver, nullptr);
    ASSERT_NE(delegate->otherObserver(), nullptr);
    EXPECT_EQ(delegate->otherObserver()->description(), "PVLOtherTriggersObserver");
    ASSERT_NE(delegate->dispatcher(), nullptr);
    EXPECT_NE(PVLShortcutter::sharedInstance()->perform(), nullptr) << "actions reach the logging stand-in";
    EXPECT_FALSE(delegate->dispatcher()->checkIfGestureIsUsed(616));

    // The notification-trigger observer watches the row's name through the tracker.
    recordActions();
    distributed->post("org.example.Done", {}, {});
    processEvents();
    EXPECT_EQ(engine->ran, QStringList{"action 1"});
    advance(10);
}

// A change on the desktop that makes a group's condition true, and then false again,
// runs the group's entered and left triggers through the wired program; the usage log
// counts both uses and saves them when the program quits.
TEST_F(StartupEnginesTest, GroupConditionChangeOnTheDesktopFiresItsTriggers)
{
    Preset* master = PvlRows::addPreset(store(), "Master", 2);
    APP* global = PvlRows::addApp(store(), "PV.G", {master}, "Global");
    addActivationGroup(store(), master, "Editing", "bundleIdentifier == 'org.example.editor'");
    PvlRows::addNamedTrigger(store(), global, master, kEntered, "Editing", 11);
    PvlRows::addNamedTrigger(store(), global, master, kLeft, "Editing", 12);
    defaults->setBool(PVLDailyUsageLog::kEnableLoggingKey, true);
    launch();
    recordActions();

    openApp(41, "org.example.editor");
    EXPECT_EQ(engine->ran, QStringList{"action 11"});
    EXPECT_EQ(delegate->switchObserver()->trueActivationGroups(), QStringList{"Editing"});
    EXPECT_EQ(delegate->tempVariables().value("PVLLastTriggeredAction").toLongLong(), 11);

    openApp(42, "org.example.mail");
    EXPECT_EQ(engine->ran, (QStringList{"action 11", "action 12"}));
    EXPECT_TRUE(delegate->switchObserver()->trueActivationGroups().isEmpty());
    EXPECT_EQ(delegate->tempVariables().value("PVLLastTriggeredAction").toLongLong(), 12);

    EXPECT_TRUE(defaults->dictionaryForKey(PVLDailyUsageLog::kUsageDataKey).isEmpty());
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    const QVariantMap days = defaults->dictionaryForKey(PVLDailyUsageLog::kUsageDataKey);
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(days.first().toMap().size(), 2) << "one counter for each trigger";
}

TEST_F(StartupEnginesTest, StatusMenuShowsTheTrackersSecureInputHolderAndFrontmostApp)
{
    PvlRows::addPreset(store(), "Master", 2);
    launch();
    openApp(41, "org.example.terminal");

    EXPECT_FALSE(delegate->statusMenu().currentState().secureInput);
    desktop.setSecureInputProcessId(41);
    delegate->switchObserver()->checkSessionDict();
    const auto holder = delegate->statusMenu().currentState().secureInput;
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->pid, 41);
    EXPECT_EQ(holder->appName, pvl::desktop().frontmostApplication()->name);
}
