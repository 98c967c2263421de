// Disabling, sleep and wake through the executable's real dispatcher and context tracker:
// the delegate's switches reach the tracker, the tracker's decisions come back to the
// delegate, and the sleep and wake triggers run through the dispatcher.

#include "GroupsTestSupport.h"

#include "dispatch/PVLDispatchStartupEngines.h"
#include "platform/power/SessionEvents.h"
#include "platform/sim/SimProcessTable.h"

namespace {

// Starts a real delegate on a simulated desktop, process table and session, with one global app
// holding a sleep row (action 21) and a wake row (action 22). The tests then send session events
// or switch the front app. They read the outcome from the actions the scripted engine ran, the
// flags of delegate and tracker, the restart messages on the bus and the count of terminate calls.
// SetUp saves the rows before launch and clears the engine's list last, so a test sees only the
// actions it causes itself.
constexpr qint64 kSleepTrigger = 605;
constexpr qint64 kWakeTrigger = 606;
constexpr qint64 kOtherTriggersClass = 11;

} // namespace

class PowerWiredTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        pvl::setProcessTable(&processes);
        delegate = std::make_unique<PivolanAppDelegate>();
        delegate->terminateHandler = [this] { ++ends; };
        master = PvlRows::addPreset(store(), "Master", 2);
        global = PvlRows::addApp(store(), "PV.G", {master}, "Global");
        PvlRows::addTrigger(store(), global, master, kSleepTrigger, kOtherTriggersClass, 21);
        PvlRows::addTrigger(store(), global, master, kWakeTrigger, kOtherTriggersClass, 22);
        ASSERT_TRUE(store().save());
        PVLInstallDispatchStartupEngines(*delegate);
        delegate->applicationDidFinishLaunching();
        delegate->setMasterPreset(master);
        auto owned = std::make_unique<ScriptedActionEngine>();
        // The shortcutter takes ownership of the engine in the next step; this raw pointer only
        // serves to read what ran and is valid until the engine is replaced.
        engine = owned.get();
        PVLShortcutter::sharedInstance()->setPerform(std::move(owned));
        openApp(41, "org.example.editor");
        advance(10);
        engine->ran.clear();
    }
    void TearDown() override
    {
        // The shortcutter is a shared instance that outlives the fixture, so the engine is taken
        // out here, but only if it is still the one installed by SetUp.
        if (PVLShortcutter::sharedInstance()->perform() == engine)
            PVLShortcutter::sharedInstance()->setPerform(nullptr);
        // The delegate goes before the process table is withdrawn, the reverse of the order in
        // SetUp. The rows and the context behind store() are not used after this.
        delegate.reset();
        pvl::setProcessTable(nullptr);
        PvlTest::TearDown();
    }
    void openApp(qint64 pid, const QString& bundleIdentifier)
    {
        ::openApp(desktop, pid, bundleIdentifier);
        processEvents();
    }
    int restartRequests() const
    {
        int n = 0;
        // The bool adds 0 or 1, so only Darwin messages with the restart name are counted.
        for (const auto& p : bus.log())
            n += p.darwin && p.name == "com.diduzuro.Pivolan.restart";
        return n;
    }
    pvl::ObjectContext& store() { return *delegate->managedObjectContext(); }

    pvl::SimProcessTable processes;
    pvl::SimSessionEvents session;
    std::unique_ptr<PivolanAppDelegate> delegate;
    Preset* master = nullptr;
    APP* global = nullptr;
    ScriptedActionEngine* engine = nullptr;
    int ends = 0;
};

TEST_F(PowerWiredTest, SleepAndWakeRunTheirTriggersInThisProcess)
{
    session.goToSleep();
    EXPECT_EQ(engine->ran, QStringList{"action 21"});
    EXPECT_TRUE(delegate->sleeping());
    // The tracker holds this flag during sleep, and the wake below has to clear it again.
    EXPECT_TRUE(delegate->switchObserver()->restartAfterAppChange());

    session.wake(); // the program keeps running after sleep (the registered default)
    EXPECT_EQ(engine->ran, (QStringList{"action 21", "action 22"}));
    EXPECT_FALSE(delegate->sleeping());
    EXPECT_FALSE(delegate->switchObserver()->restartAfterAppChange());
    advance(10);
    EXPECT_EQ(restartRequests(), 0);
    EXPECT_EQ(ends, 0);
}

TEST_F(PowerWiredTest, WakeWithRestartAsksTheHelperAtOnce)
{
    // The default is phrased as a negation, so false is what turns the restart on.
    defaults->setBool("PVLDontRestartAfterSleep", false);
    processes.addApplication("com.diduzuro.PVLRelaunch");
    session.goToSleep();
    session.wake();
    // The tracker's refresh restarted the program through the delegate already.
    EXPECT_EQ(restartRequests(), 1);
    EXPECT_TRUE(delegate->willRestart());
    EXPECT_TRUE(defaults->boolForKey("PVLPerformWakeAction"));
    EXPECT_EQ(engine->ran, QStringList{"action 21"}); // the wake triggers run in the new process
    advance(0.01);
    EXPECT_EQ(ends, 1);
}

TEST_F(PowerWiredTest, PerAppSwitchTurnsTheProgramOffAndOnThroughTheTracker)
{
    delegate->togglePivolanOnOffForCurrentApp();
    EXPECT_TRUE(delegate->switchObserver()->pvlDisabled());
    EXPECT_TRUE(delegate->pvlCurrentlyDisabled());

    // Another app is not switched off.
    openApp(42, "org.example.mail");
    EXPECT_FALSE(delegate->pvlCurrentlyDisabled());
    // Coming back to the first app finds it still switched off: the switch belongs to the app and
    // survives a change of front app.
    openApp(41, "org.example.editor");
    EXPECT_TRUE(delegate->pvlCurrentlyDisabled());

    delegate->togglePivolanOnOffForCurrentApp();
    EXPECT_FALSE(delegate->switchObserver()->pvlDisabled());
    EXPECT_FALSE(delegate->pvlCurrentlyDisabled());
}
