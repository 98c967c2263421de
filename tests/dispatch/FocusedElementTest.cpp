// The focused-element observer over the simulated accessibility service: what it
// registers, when it reads the title and the focused element, its retries, and how it
// feeds the activation groups.

#include "GroupsTestSupport.h"

namespace {

constexpr qint64 kPid = 51;
constexpr qint64 kWindow = 501;

} // namespace

// The recording evaluator stands in for the groups, so every evaluation the observer asks
// for shows as one "groups.evaluate".
class FocusedElementTest : public GroupsTest
{
protected:
    void SetUp() override
    {
        GroupsTest::SetUp();
        // With false the tracker gets the recording evaluator, while the observer under test is
        // still the real one. What needs observing is then decided by fakes.titleNeeded and
        // fakes.focusNeeded, which a test sets before it opens an app.
        start(false);
    }
    // Opens the browser with its focused window and lets the delayed first read happen.
    void openBrowser(const QString& title = "News - Google Chrome")
    {
        openApp(kPid, "org.example.browser", kWindow, title);
        advance(PVLAXObserver::kRetryInterval);
    }
    int evaluations() const { return fakes.count("groups.evaluate"); }
    // Covers only the browser's process. Tests that open other apps ask the desktop with their own
    // pid.
    QStringList registrations() const { return desktop.accessibilityRegistrations(kPid); }
};

TEST_F(FocusedElementTest, TitleIsReadAfterActivationWithoutTheBrowserSuffix)
{
    fakes.titleNeeded = true;
    openBrowser();
    EXPECT_EQ(ax->currentWindowTitle(), "News");
    // The focused-element notification is absent because only the title is needed here.
    EXPECT_EQ(registrations(), (QStringList{"AXFocusedWindowChanged app", "AXTitleChanged window 501"}));
}

TEST_F(FocusedElementTest, OnlyAChangedTitleAsksForAnEvaluation)
{
    fakes.titleNeeded = true;
    openBrowser();
    // Drops the evaluations caused by opening the browser, so that the counts below start at 0.
    fakes.clear();
    desktop.setWindowTitle(kWindow, "News - Google Chrome"); // the same title once the suffix is gone
    EXPECT_EQ(evaluations(), 0);
    desktop.setWindowTitle(kWindow, "Sports");
    EXPECT_EQ(evaluations(), 1);
    EXPECT_EQ(ax->currentWindowTitle(), "Sports");
}

// The title of a newly focused window counts at once; it must not wait for that window's
// next title change.
TEST_F(FocusedElementTest, FocusingAnotherWindowMovesTheObservationAndReadsItsTitle)
{
    fakes.titleNeeded = true;
    openBrowser();
    // Adding a window does not focus it. The observation moves only with the focusWindow call
    // further down.
    desktop.addWindow(pvl::WindowInfo{502, kPid, "Mail", QRectF(0, 0, 400, 300)});
    fakes.clear();
    desktop.focusWindow(502);
    EXPECT_EQ(ax->currentWindowTitle(), "Mail");
    EXPECT_EQ(evaluations(), 1);
    // The title registration has moved from window 501 to window 502 and was not added to it,
    // while the one on the app stays.
    EXPECT_EQ(registrations(), (QStringList{"AXFocusedWindowChanged app", "AXTitleChanged window 502"}));
    // Window 501 is no longer observed, so its new title must leave the count at 1.
    desktop.setWindowTitle(kWindow, "Background change");
    EXPECT_EQ(evaluations(), 1);
}

TEST_F(FocusedElementTest, RoleAndSubroleChangingTogetherAskOnce)
{
    fakes.focusNeeded = true;
    openBrowser();
    EXPECT_EQ(registrations(), QStringList{"AXFocusedUIElementChanged app"});
    fakes.clear();
    // Changes both values in one step. Handling role and subrole separately would give two
    // evaluations here.
    desktop.focusUIElement(kPid, "AXTextField", "AXSearchField");
    EXPECT_EQ(evaluations(), 1);
    EXPECT_EQ(ax->currentlyFocusedElementRole(), "AXTextField");
    EXPECT_EQ(ax->currentlyFocusedElementSubRole(), "AXSearchField");
    // Focusing an element with the same role and subrole is no change, so the count stays at 1.
    desktop.focusUIElement(kPid, "AXTextField", "AXSearchField");
    EXPECT_EQ(evaluations(), 1);
}

TEST_F(FocusedElementTest, RefusedRegistrationsAreRetriedTwentyTimes)
{
    struct Case
    {
        // The number of attempts that are turned down before one succeeds; -1 turns down every
        // attempt.
        int refusals;
        // With 2 refusals the third attempt succeeds and the count ends at 3. With endless
        // refusals it is the first attempt plus twenty retries, which makes 21.
        int attemptsAtTheEnd;
        bool registered;
    };
    fakes.focusNeeded = true;
    qint64 pid = 70;
    for (const Case c : {Case{2, 3, true}, Case{-1, 21, false}}) {
        SCOPED_TRACE(c.refusals);
        // A new process for each case, so that its attempts are counted from zero.
        ++pid;
        launch(pid, QStringLiteral("org.example.app%1").arg(pid), "app");
        // Has to come before the activation, which already makes the first attempt.
        desktop.refuseAccessibilityRegistrations(pid, c.refusals);
        activate(pid);
        EXPECT_EQ(desktop.accessibilityRegistrationAttempts(pid), 1);
        advance(PVLAXObserver::kRetryInterval);
        EXPECT_EQ(desktop.accessibilityRegistrationAttempts(pid), 2);
        EXPECT_TRUE(desktop.accessibilityRegistrations(pid).isEmpty());
        // Thirty intervals are more than the twenty retries need, so this also shows that attempts
        // stop, both after a success and after giving up.
        for (int i = 0; i < 30; ++i)
            advance(PVLAXObserver::kRetryInterval);
        EXPECT_EQ(desktop.accessibilityRegistrationAttempts(pid), c.attemptsAtTheEnd);
        EXPECT_EQ(!desktop.accessibilityRegistrations(pid).isEmpty(), c.registered);
    }
}

TEST_F(FocusedElementTest, AppsThatCannotBeObservedGetNoRegistration)
{
    struct Case
    {
        const char* what;
        QString name;
        QString executable;
        std::function<void(qint64 pid)> setUp;
    };
    const Case cases[] = {
        {"helper", "PVLHelper", "/opt/helper/bin/helper", {}},
        {"no executable", "Tool", "", {}},
        {"unreachable", "Tool", "/opt/tool/bin/tool",
         [this](qint64 pid) { desktop.setAccessibilityReachable(pid, false); }},
        {"observer fails", "Tool", "/opt/tool/bin/tool",
         [this](qint64 pid) { desktop.setAccessibilityObserverCreationFails(pid, true); }},
    };
    // Both kinds of observation are asked for, so an empty list of registrations is due to the app
    // and not to a lack of need.
    fakes.titleNeeded = fakes.focusNeeded = true;
    qint64 pid = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++pid;
        pvl::RunningApplication app;
        app.pid = pid;
        app.bundleIdentifier = "org.example.tool";
        app.name = c.name;
        app.executablePath = c.executable;
        desktop.launchApplication(app);
        desktop.addWindow(pvl::WindowInfo{pid * 10, pid, "Tool window", QRectF(0, 0, 10, 10)});
        desktop.focusWindow(pid * 10);
        // Runs after the launch, because it changes the state of an existing process, and before
        // the activation, which makes the observer look at that state.
        if (c.setUp)
            c.setUp(pid);
        activate(pid);
        for (int i = 0; i < 30; ++i)
            advance(PVLAXObserver::kRetryInterval);
        // An app without accessibility is still seen through the window manager: the
        // title of its focused window counts.
        if (QLatin1String(c.what) == QLatin1String("unreachable")) {
            EXPECT_EQ(ax->currentWindowTitle(), "Tool window");
            continue;
        }
        EXPECT_TRUE(desktop.accessibilityRegistrations(pid).isEmpty());
        // The count covers the whole desktop, so an observer left over from an earlier case would
        // fail here too.
        EXPECT_EQ(desktop.accessibilityObserverCount(), 0);
    }
}

TEST_F(FocusedElementTest, WithoutAConditionNeedingItNothingIsObservedAndTheValuesAreEmpty)
{
    // Planted so that the test shows the value being cleared, and not merely that it was never
    // filled.
    ax->setCurrentWindowTitle("stale");
    openBrowser();
    EXPECT_TRUE(registrations().isEmpty());
    EXPECT_EQ(ax->currentWindowTitle(), "");
    EXPECT_EQ(ax->currentlyFocusedElementRole(), "");
}

TEST_F(FocusedElementTest, ANewFrontmostAppEndsThePreviousAppsRegistrations)
{
    fakes.titleNeeded = fakes.focusNeeded = true;
    openBrowser();
    openApp(61, "org.example.mail", 601, "Inbox");
    advance(PVLAXObserver::kRetryInterval);
    EXPECT_TRUE(registrations().isEmpty());
    EXPECT_EQ(
        desktop.accessibilityRegistrations(61),
        (QStringList{"AXFocusedUIElementChanged app", "AXFocusedWindowChanged app", "AXTitleChanged window 601"}));
    // One observer remains after two apps were opened, so the one for the browser is gone and not
    // just idle.
    EXPECT_EQ(desktop.accessibilityObserverCount(), 1);
    EXPECT_EQ(ax->currentWindowTitle(), "Inbox");
}

// The observer feeding the real groups: a window-title condition follows the focused
// window, and observation stops once no condition needs it.
class WindowTitleGroupTest : public GroupsTest
{ };

TEST_F(WindowTitleGroupTest, TitleConditionFollowsTheFocusedWindow)
{
    APP* group = addGroup("Reports", "windowName CONTAINS 'Report'");
    // Both rows belong to the global app, so they are found whether or not the group is true.
    // Action 1 marks entering the group and action 2 leaving it.
    addNamedRow(global, 654, "Reports", 1);
    addNamedRow(global, 655, "Reports", 2);
    start();
    openApp(kPid, "org.example.browser", kWindow, "Quarterly Report - Google Chrome");
    // The title is first read one retry interval after the activation, so the condition cannot be
    // true yet.
    EXPECT_TRUE(engine->ran.isEmpty());
    advance(PVLAXObserver::kRetryInterval);
    EXPECT_EQ(engine->ran, QStringList{"action 1"});
    EXPECT_EQ(tracker->trueActivationGroups(), QStringList{"Reports"});

    desktop.addWindow(pvl::WindowInfo{502, kPid, "Inbox", QRectF(0, 0, 400, 300)});
    desktop.focusWindow(502);
    // "Inbox" does not contain "Report", so the group is left. No time has to pass, unlike at the
    // first read.
    EXPECT_EQ(engine->ran, (QStringList{"action 1", "action 2"}));
    desktop.setWindowTitle(502, "Report draft");
    EXPECT_EQ(engine->ran, (QStringList{"action 1", "action 2", "action 1"}));

    store->deleteObject(group);
    // The groups are loaded again without the deleted row. No condition mentions the window title
    // any more, so the observer ends its registrations.
    tracker->updateActivationGroups();
    EXPECT_FALSE(groups->windowTitleObservingNecessary());
    EXPECT_TRUE(desktop.accessibilityRegistrations(kPid).isEmpty());
}
