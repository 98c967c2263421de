/*
 * Checks the window that leads a new user through consent and permissions: which page it opens on,
 * how it moves from page to page, and what it asks or sends when it is closed. A test sets
 * defaults, system flags and simulated permissions before open(), since the page is chosen as the
 * window loads. click() presses the visible button whose object name is an action, and advance()
 * moves the clock so that the window's repeated check can run. Actions meant for the rest of the
 * application end up in delegate.sent, which is compared as a whole list.
 */
#include "PvlTest.h"
#include "QtPrinters.h"

#include "app/PVLActionTarget.h"
#include "app/PivolanAppDelegate.h"
#include "app/onboarding/PVLAccessibilityWarningWC.h"
#include "platform/sim/SimPermissions.h"

#include <QApplication>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace {

using WC = PVLAccessibilityWarningWC;

class RecordingDelegate : public PVLActionTable
{
public:
    RecordingDelegate()
    {
        // Notes these five actions instead of carrying them out. The lambdas keep this and
        // pointers to string literals, so the object must stay where it is.
        for (const char* action :
             {"openPrivacyStatement:", "quitPVL", "restartApp:", "showNewPreferences", "showWindow:"})
            setAction(action, [this, action] { sent << action; });
    }
    QStringList sent;
};

class OnboardingTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        // Set globally and used by the window, so it is in place before a controller is made.
        pvl::setPermissions(&permissions);
        appState.setRunningOnMavericks(true);
        appState.setRunningOnYosemite(true);
        appState.setRunningOnCatalina(true);
    }
    void TearDown() override
    {
        // The controller goes while the permissions it works with are still set.
        wc.reset();
        pvl::setPermissions(nullptr);
        PvlTest::TearDown();
    }

    WC& open()
    {
        // Assigning the new controller destroys the former one, so opening again in a loop starts
        // afresh.
        wc = WC::accessibilityWarningWC(&appState, &delegate);
        wc->showWindow();
        return *wc;
    }
    void click(const char* action)
    {
        QList<QPushButton*> buttons = wc->window()->findChildren<QPushButton*>(action);
        // ASSERT and FAIL leave just click(), not the test that called it; its checks go on after
        // a failed click.
        ASSERT_FALSE(buttons.isEmpty()) << action;
        // The same action may sit on several pages: the one of the page shown.
        for (QPushButton* b : buttons)
            if (b->isVisible()) {
                b->click();
                // The click may have turned the page or closed the window, so the rest of the list
                // is not looked at.
                return;
            }
        FAIL() << "no visible button " << action;
    }
    // Lets the window's move run to its end.
    void finishMove()
    {
        // Qt animations follow real time, not the test clock, so a running one is set to its end.
        for (auto* animation : wc->findChildren<QPropertyAnimation*>())
            if (animation->state() == QAbstractAnimation::Running)
                animation->setCurrentTime(animation->duration());
        processEvents();
    }
    QPoint centred() const
    {
        // Where the window is expected while nobody has moved it: in the middle of the main
        // screen's visible part.
        QRect frame(QPoint(0, 0), wc->window()->size());
        frame.moveCenter(desktop.mainScreen().visibleFrame.center().toPoint());
        return frame.topLeft();
    }

    pvl::SimPermissions permissions;
    PivolanAppDelegate appState;
    RecordingDelegate delegate;
    std::unique_ptr<WC> wc;
};

TEST_F(OnboardingTest, PageAtLoadFollowsConsentAndPermissions)
{
    struct Case
    {
        const char* name;
        bool consent, trusted, canRecord, catalina;
        const char* page;
    };
    // Consent comes first: without it the page is GDPR even when the permission is granted. Then
    // comes the permission itself (page 1), then screen recording, which counts when the Catalina
    // flag is set, and page 2 when nothing is missing.
    const Case cases[] = {
        {"new user", false, false, false, true, "GDPR"},
        {"consent given", true, false, false, true, "1"},
        {"permission without consent", false, true, false, true, "GDPR"},
        {"granted, screen recording missing", true, true, false, true, "Screenrecording"},
        {"granted, screen recording allowed", true, true, true, true, "2"},
        {"granted, system without screen recording", true, true, false, false, "2"},
    };
    for (const Case& c : cases) {
        defaults->setBool("PVLDSVGO", c.consent);
        permissions.setProcessTrusted(c.trusted);
        permissions.setCanRecordScreen(c.canRecord);
        appState.setRunningOnCatalina(c.catalina);
        open();
        EXPECT_EQ(wc->selectedPage(), c.page) << c.name;
        EXPECT_EQ(wc->accessibilityEnabled(), c.trusted) << c.name;
        EXPECT_EQ(wc->window()->pos(), centred()) << c.name << ": the window is not moved";
        EXPECT_TRUE(wc->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
}

TEST_F(OnboardingTest, NewUserStepsThroughEveryPage)
{
    open();
    EXPECT_EQ(wc->selectedPage(), "GDPR");
    click("showPrivacyStatement:");
    click("showCrashReportPage");
    EXPECT_EQ(wc->selectedPage(), "Crashlogs");
    advance(1.0);
    EXPECT_EQ(wc->selectedPage(), "Crashlogs") << "the check leaves the crash-report page alone";

    click("continueToUsePVL:");
    EXPECT_TRUE(defaults->boolForKey("PVLDSVGO"));
    // The key must exist though its value is false: declining is stored, which boolForKey() alone
    // could not tell from never having been asked.
    EXPECT_TRUE(defaults->hasKey("checkForCrashreports"));
    EXPECT_FALSE(defaults->boolForKey("checkForCrashreports"));
    EXPECT_EQ(wc->selectedPage(), "1");

    // The window waits at the top left of its screen while the settings are open.
    const QPoint home = wc->window()->pos();
    click("openAccessibilityPane:");
    EXPECT_EQ(permissions.settingsOpened(), QList<pvl::PermissionPane>({pvl::PermissionPane::Accessibility}));
    EXPECT_EQ(wc->originalPosition(), home);
    finishMove();
    const QRectF screen = desktop.mainScreen().frame;
    EXPECT_EQ(wc->window()->pos(), QPoint(int(screen.left()) + 30, int(screen.top()) + 50));
    const QSize size = wc->window()->size();

    // Granting the permission notifies the window, which comes back.
    permissions.setProcessTrusted(true);
    // The clock has not moved since the grant, so the page changed on the notification and not on
    // the repeated check.
    EXPECT_EQ(wc->selectedPage(), "Screenrecording");
    finishMove();
    EXPECT_EQ(wc->window()->pos(), home);
    EXPECT_EQ(wc->window()->size(), size);

    click("screenRecordingDone:");
    EXPECT_TRUE(defaults->boolForKey("PVLDidCheckScreenRecording"));
    EXPECT_TRUE(defaults->boolForKey("showPrefsAtNextLaunch"));
    EXPECT_FALSE(wc->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(permissions.settingsOpened().last(), pvl::PermissionPane::ScreenRecording);
    EXPECT_EQ(wc->selectedPage(), "2");
    EXPECT_EQ(permissions.screenRecordingRegistrations(), 0);
    advance(0.2);
    EXPECT_EQ(permissions.screenRecordingRegistrations(), 1);
    advance(2.0);
    // Recording is still not granted here, so a check that looked at the permission alone would
    // lead back to the Screenrecording page.
    EXPECT_EQ(wc->selectedPage(), "2") << "screen recording is asked for once per window";

    // Cleared because the previous page had set it; the check below then shows that this button
    // sets it too.
    defaults->setBool("showPrefsAtNextLaunch", false);
    click("startUsingPVL:");
    EXPECT_TRUE(defaults->boolForKey("showPrefsAtNextLaunch"));
    EXPECT_EQ(delegate.sent, QStringList({"openPrivacyStatement:", "restartApp:"}));
}

TEST_F(OnboardingTest, WithoutConsentOtherPagesGiveWayToTheConsentPage)
{
    open();
    // Crashlogs is left out: it comes before consent is given, and the check leaves it alone.
    for (const char* page : {"1", "2", "Screenrecording"}) {
        wc->selectTabViewItemWithIdentifier(page);
        advance(0.5);
        EXPECT_EQ(wc->selectedPage(), "GDPR") << page;
    }
}

TEST_F(OnboardingTest, PermissionGrantedWithoutMovingAsideLeavesTheWindowInPlace)
{
    defaults->setBool("PVLDSVGO", true);
    open();
    // The accessibility pane is not opened here, so there is no earlier position to go back to.
    const QPoint moved(333, 222);
    wc->window()->move(moved);
    permissions.setProcessTrusted(true);
    finishMove();
    EXPECT_EQ(wc->selectedPage(), "Screenrecording");
    EXPECT_EQ(wc->window()->pos(), moved);
}

TEST_F(OnboardingTest, ClosingWithoutPermissionAsksWhetherToQuit)
{
    defaults->setBool("PVLDSVGO", true);
    open();
    // Queued before close(), which shows the alert and takes the answer. The number is the
    // button's index: 1 is Cancel, 0 is "Yes, Quit PVL".
    desktop.queueAlertResponse({1});
    wc->window()->close();
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    const pvl::AlertRequest alert = desktop.alertsShown().first();
    EXPECT_EQ(alert.messageText, "Quit Pivolan");
    EXPECT_EQ(alert.informativeText,
              "Pivolan can't work without the permissions. Closing this window will quit "
              "Pivolan. Do you want to continue?");
    EXPECT_EQ(alert.buttons, QStringList({"Yes, Quit PVL", "Cancel"}));
    EXPECT_TRUE(wc->isWindowVisible()) << "Cancel keeps the window";
    EXPECT_TRUE(delegate.sent.isEmpty());
    // Granting and withdrawing makes the window choose its page anew; ending on page 1, it shows
    // that the cancelled close left the checks running.
    permissions.setProcessTrusted(true);
    permissions.setProcessTrusted(false);
    advance(0.5);
    EXPECT_EQ(wc->selectedPage(), "1") << "and its checks";

    desktop.queueAlertResponse({0});
    wc->window()->close();
    EXPECT_EQ(delegate.sent, QStringList({"quitPVL"}));
}

TEST_F(OnboardingTest, ClosingWithPermissionStopsTheChecks)
{
    open();
    advance(1.0);
    const int pendingWhileOpen = clock.pendingCount();
    permissions.setProcessTrusted(true);
    wc->window()->close();
    EXPECT_TRUE(desktop.alertsShown().isEmpty());
    EXPECT_FALSE(wc->isWindowVisible());
    // The one entry gone is the window's repeated check.
    EXPECT_EQ(clock.pendingCount(), pendingWhileOpen - 1);
    // There is no consent here, so a running check would turn page 2 into GDPR within 0.5 s.
    wc->selectTabViewItemWithIdentifier("2");
    permissions.setProcessTrusted(false);
    advance(1.0);
    EXPECT_EQ(wc->selectedPage(), "2");
}

TEST_F(OnboardingTest, InputMonitoringCheckRepeatsUntilBothAccessesAreGranted)
{
    defaults->setBool("PVLDSVGO", true);
    permissions.setProcessTrusted(true);
    permissions.setCanRecordScreen(true);
    permissions.setPostEventAccess(true);
    open();
    advance(1.0); // the defaults written above are saved
    const int pendingWhileOpen = clock.pendingCount();
    // Both accesses are requested though one is already granted. One more timer then runs until
    // the listen access is there too; once granted, it is found by the next check, and the count
    // falls back to where it was.
    click("requestInputPermissions:");
    EXPECT_EQ(permissions.postEventAccessRequests(), 1);
    EXPECT_EQ(permissions.listenEventAccessRequests(), 1);
    EXPECT_EQ(clock.pendingCount(), pendingWhileOpen + 1) << "a check one second later";
    advance(3.0);
    EXPECT_EQ(clock.pendingCount(), pendingWhileOpen + 1) << "still checking";
    permissions.setListenEventAccess(true);
    advance(1.0);
    EXPECT_EQ(clock.pendingCount(), pendingWhileOpen);
    EXPECT_EQ(wc->selectedPage(), "2");
    EXPECT_EQ(permissions.listenEventAccessRequests(), 1) << "checks ask nothing";
}

TEST_F(OnboardingTest, GoingOnWithoutInputMonitoringEndsTheFirstRunInThePreferences)
{
    defaults->setBool("PVLDSVGO", true);
    permissions.setProcessTrusted(true);
    permissions.setCanRecordScreen(true);
    open();
    ASSERT_EQ(wc->selectedPage(), "2");
    click("continueWithoutInputMonitoring:");
    EXPECT_FALSE(wc->isWindowVisible());
    EXPECT_TRUE(desktop.alertsShown().isEmpty()) << "closed without asking";
    // The preferences window the start opened comes to the front: no second one.
    EXPECT_EQ(delegate.sent, QStringList({"showWindow:"}));
    EXPECT_EQ(permissions.postEventAccessRequests(), 0);
    EXPECT_EQ(permissions.listenEventAccessRequests(), 0);
}

// A desktop that grants control without asking (as X11 does) shows, after consent, only
// the pages of what is missing there, and its last page opens the preferences in this
// instance: no restart, nothing about input monitoring to request.
TEST_F(OnboardingTest, DesktopWithoutPermissionPagesShowsOnlyWhatIsMissing)
{
    struct Case
    {
        const char* name;
        bool busOn, touchpadsReadable;
        QStringList pages; // after consent, each left with its default button
    };
    const Case cases[] = {
        {"everything in place", true, true, {"2"}},
        {"bus off", false, true, {"AccessibilityBus", "2"}},
        {"touchpads not readable", true, false, {"InputGroup", "2"}},
        {"both", false, false, {"AccessibilityBus", "InputGroup", "2"}},
    };
    // From here the simulated desktop grants control by itself. Recording and post access are
    // given as well, so the bus and the touchpads, set per case, decide the pages.
    permissions.setGrantsControlWithoutAsking(true);
    permissions.setProcessTrusted(true);
    permissions.setAccessibilityApiEnabled(true);
    permissions.setCanRecordScreen(true);
    permissions.setPostEventAccess(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Consent is taken back so that each case starts on the GDPR page again.
        defaults->setBool("PVLDSVGO", false);
        permissions.setAccessibilityBusEnabled(c.busOn);
        permissions.setListenEventAccess(c.touchpadsReadable);
        delegate.sent.clear();
        open();
        click("showCrashReportPage");
        click("continueToUsePVL:");
        for (const QString& page : c.pages) {
            ASSERT_EQ(wc->selectedPage(), page);
            advance(1.0);
            ASSERT_EQ(wc->selectedPage(), page) << "the check keeps the page";
            // The buttons must not exist at all, not merely be hidden, so findChild() looks for
            // them whatever their visibility.
            for (const char* asking : {"requestInputPermissions:", "continueWithoutInputMonitoring:"})
                EXPECT_EQ(wc->window()->findChild<QPushButton*>(asking), nullptr) << asking;
            // Return presses the page's default button: on the bus page it turns the bus on, and
            // on page 2, the last, it closes the window.
            QTest::keyClick(wc->window(), Qt::Key_Return);
        }
        EXPECT_FALSE(wc->isWindowVisible());
        // The preferences window the start opened comes to the front: no second one.
        EXPECT_EQ(delegate.sent, QStringList({"showWindow:"}));
        EXPECT_FALSE(defaults->boolForKey("showPrefsAtNextLaunch"));
        EXPECT_EQ(permissions.isAccessibilityBusEnabled(), true) << "the bus page's default turns it on";
    }

    // The bus page can be left without turning the bus on, and the window then goes on
    // by itself when the bus is turned on elsewhere.
    permissions.setAccessibilityBusEnabled(false);
    permissions.setListenEventAccess(true);
    // The consent given in the last case still stands, so the window opens on the bus page
    // directly.
    open();
    ASSERT_EQ(wc->selectedPage(), "AccessibilityBus");
    permissions.setAccessibilityBusEnabled(true);
    // Nothing in the window was pressed; the repeated check finds the bus on.
    advance(0.5);
    EXPECT_EQ(wc->selectedPage(), "2");
    permissions.setAccessibilityBusEnabled(false);
    open();
    // A session where the bus cannot be turned on says so and keeps the page.
    permissions.setAccessibilityBusSwitchable(false);
    click("enableAccessibilityBus:");
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(desktop.alertsShown().first().messageText, "The Accessibility Bus Could Not Be Turned On");
    EXPECT_EQ(wc->selectedPage(), "AccessibilityBus");
    click("skipAccessibilityBus:");
    EXPECT_EQ(wc->selectedPage(), "2");
    // The bus is still off, yet the check must not bring back a page the user skipped.
    advance(1.0);
    EXPECT_EQ(wc->selectedPage(), "2");
    EXPECT_FALSE(permissions.isAccessibilityBusEnabled());
}

// Return (or Enter) presses the page's default button, the last one of its row, wherever
// the focus is in the window.
TEST_F(OnboardingTest, ReturnPressesTheDefaultButtonOfEveryPage)
{
    struct Case
    {
        const char* name;
        bool consent, trusted;
        const char* page;
        Qt::Key key;
        const char* pageAfter; // nullptr: the window closed
        QStringList sent;
    };
    const Case cases[] = {
        {"consent: agree and continue", false, false, "GDPR", Qt::Key_Return, "Crashlogs", {}},
        {"crash reports: continue", false, false, "Crashlogs", Qt::Key_Enter, "1", {}},
        {"screen recording: allow", true, true, "Screenrecording", Qt::Key_Return, "2", {}},
        {"ready: start using", true, true, "2", Qt::Key_Return, "2", {"restartApp:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->setBool("PVLDSVGO", c.consent);
        permissions.setProcessTrusted(c.trusted);
        delegate.sent.clear();
        open();
        // Loading would give GDPR or Screenrecording with these settings, so Crashlogs and 2 have
        // to be chosen by hand.
        wc->selectTabViewItemWithIdentifier(c.page);
        ASSERT_EQ(wc->selectedPage(), c.page);
        // The focus on a button that is not the default one.
        QList<QPushButton*> quit = wc->window()->findChildren<QPushButton*>("quitPVL:");
        // With the focus on quit, a Return that went to the focused button would quit instead of
        // going on.
        for (QPushButton* b : quit)
            if (b->isVisible())
                b->setFocus();
        // Without a focused widget the key goes to the window itself, which has to act the same.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : wc->window(), c.key);
        EXPECT_EQ(wc->selectedPage(), c.pageAfter);
        EXPECT_EQ(delegate.sent, c.sent);
    }
    // Return with a modifier presses nothing.
    defaults->setBool("PVLDSVGO", false);
    open();
    QTest::keyClick(wc->window(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(wc->selectedPage(), "GDPR");
}

TEST_F(OnboardingTest, InputMonitoringIsNotRequestedOnEarlierSystems)
{
    appState.setRunningOnCatalina(false);
    defaults->setBool("PVLDSVGO", true);
    open();
    // The permission is missing, so the window would open on page 1; page 2 is chosen by hand.
    wc->selectTabViewItemWithIdentifier("2");
    click("requestInputPermissions:");
    EXPECT_EQ(wc->selectedPage(), "1") << "the next page while the permission is missing";
    EXPECT_EQ(permissions.postEventAccessRequests(), 0);
}

TEST_F(OnboardingTest, InterfaceFollowsTheSystemFlags)
{
    struct Case
    {
        bool yosemite, mavericks;
        const char* nib;
        bool assistiveDevicesButton;
    };
    const Case cases[] = {
        {true, true, "PVLAccessibilityWarningWC", false},
        {false, true, "PVLAccessibilityWarningWCWAL", false},
        {false, false, "PVLAccessibilityWarningWCPreMavericks", true},
    };
    for (const Case& c : cases) {
        appState.setRunningOnYosemite(c.yosemite);
        appState.setRunningOnMavericks(c.mavericks);
        wc = WC::accessibilityWarningWC(&appState, &delegate);
        // Checked before the first call of window(), which loads it.
        EXPECT_FALSE(wc->isWindowLoaded()) << "a new controller has not loaded its window";
        EXPECT_EQ(wc->windowNibName(), c.nib);
        QWidget* w = wc->window();
        // Exactly one of the two buttons exists in each interface, depending on the Mavericks
        // flag.
        EXPECT_EQ(w->findChild<QPushButton*>("enableAccessibilityPreMavericks:") != nullptr, c.assistiveDevicesButton);
        EXPECT_EQ(w->findChild<QPushButton*>("openAccessibilityPane:") != nullptr, !c.assistiveDevicesButton);
    }
}

TEST_F(OnboardingTest, EarlierSystemsCountTheDesktopWideSwitch)
{
    appState.setRunningOnYosemite(false);
    appState.setRunningOnMavericks(false);
    defaults->setBool("PVLDSVGO", true);
    open();
    EXPECT_EQ(wc->selectedPage(), "1");
    click("enableAccessibilityPreMavericks:");
    advance(0.5);
    // setProcessTrusted() is not called in this test: the desktop-wide switch alone counts as the
    // permission here, and closing then asks nothing.
    EXPECT_TRUE(wc->accessibilityEnabled());
    EXPECT_EQ(wc->selectedPage(), "Screenrecording");
    wc->window()->close();
    EXPECT_TRUE(desktop.alertsShown().isEmpty());
}

TEST_F(OnboardingTest, DelegateOpensOneWindowAtATime)
{
    PivolanAppDelegate delegateObject;
    delegateObject.showAccessibilityWarningWindow();
    PVLAccessibilityWarningWC* first = delegateObject.accessibilityWarningWC();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isWindowVisible());
    delegateObject.showAccessibilityWarningWindow();
    EXPECT_EQ(delegateObject.accessibilityWarningWC(), first);
    // hide() sends no close event, so no question about quitting comes up; the next call must then
    // make a new window.
    first->window()->hide();
    delegateObject.showAccessibilityWarningWindow();
    EXPECT_NE(delegateObject.accessibilityWarningWC(), first);
    EXPECT_TRUE(delegateObject.accessibilityWarningWC()->isWindowVisible());
}

} // namespace
