/*
 * Builds and drives the first-run window that leads the user through consent and the desktop's
 * permissions. The page and button tables become a stacked widget when window() is first called.
 * After that a repeating timer and a distributed notification both run accessibilityChanged(),
 * which chooses the page from the stored consent and the current permission state. The button
 * slots change that state or send an action to the delegate, and grantedPage() decides what
 * follows once control is granted. A close request passes through eventFilter(), which lets it
 * through only if closeAllowed() or m_closeApproved holds.
 */
#include "app/onboarding/PVLAccessibilityWarningWC.h"

#include "app/PVLActionTarget.h"
#include "app/PVLControlTitle.h"
#include "app/PivolanAppDelegate.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/permissions/Permissions.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <span>

namespace {

using WC = PVLAccessibilityWarningWC;

// The first three values are in seconds, for the program's clock; the animation time is in
// milliseconds, as Qt's animations take it.
constexpr double kCheckInterval = 0.5;
constexpr double kInputMonitoringCheckInterval = 1.0;
constexpr double kScreenRecordingRegistrationDelay = 0.2;
constexpr int kMoveAnimationMs = 250;
// Where the window waits while the settings are open: this far from the screen's
// left and top edges.
constexpr int kAsideLeft = 30;
constexpr int kAsideTop = 50;

const char* const kInstallationDocumentationURL = "https://pivolan.app/documentation/installation";

// The chosen name becomes the window's object name. Only kNibPreMavericks changes the content:
// buildWindow() compares against it to pick the accessibility page's button.
const char* const kNibCurrent = "PVLAccessibilityWarningWC";
const char* const kNibMavericks = "PVLAccessibilityWarningWCWAL";
const char* const kNibPreMavericks = "PVLAccessibilityWarningWCPreMavericks";

// The identifier becomes the page widget's object name, by which selectedPage() and
// selectTabViewItemWithIdentifier() know the page. The texts are looked up through
// localizedString() when the window is built.
struct PageSpec
{
    const char* identifier;
    const char* heading;
    const char* body;
    // The text on desktops that grant control without asking; null: the same.
    const char* bodyWithoutAsking = nullptr;
};

// The consent page has to stay first, because a stacked widget shows the first page added until
// another is selected. The input group page has no body of its own; buildWindow() fills it with
// the permission layer's instructions.
constexpr PageSpec kPages[] = {
    {WC::kPageConsent, "Welcome to Pivolan",
     "Before you start, please read how Pivolan treats your data. Your configuration stays on this "
     "computer; Pivolan collects no personal data and no usage statistics. Continue to agree to the "
     "privacy statement."},
    {WC::kPageCrashReports, "Crash Reports",
     "Pivolan does not send crash reports. You can change this later in the preferences."},
    {WC::kPageAccessibility, "Allow Pivolan to Control Your Computer",
     "Pivolan needs the accessibility permission to react to your gestures and shortcuts and to control "
     "other applications. Open the accessibility settings and allow Pivolan there. This window moves "
     "aside while the settings are open and goes on by itself as soon as the permission is granted."},
    {WC::kPageScreenRecording, "Allow Screen Recording",
     "Some actions (window previews, screenshots of windows, reading colours from the screen) need the "
     "screen-recording permission. Open the settings and allow Pivolan there."},
    {WC::kPageGranted, "Pivolan Is Ready",
     "The accessibility permission is granted. Some triggers also need input monitoring: request it now "
     "or go on without it. Start using Pivolan to restart it with all permissions in place.",
     "Pivolan is ready. Start using it to open the preferences and add your first gestures, shortcuts or "
     "drawings."},
    {WC::kPageAccessibilityBus, "Turn On the Accessibility Bus",
     "Some actions and conditions read other applications' controls (window titles, text fields, menu "
     "items) through the desktop's accessibility bus, which is switched off. Turn it on here, or go on "
     "without it and turn it on later in the desktop's accessibility settings."},
    {WC::kPageInputGroup, "Trackpad Gestures", ""},
};

// Which interfaces show a button.
enum class In : quint8
{
    All,
    PreMavericks,
    NotPreMavericks,
    // Desktops where permissions are asked for (not grantsControlWithoutAsking).
    AskingDesktop
};

// A row needs either an action or showsPage. "Agree & Continue" is the one row of the second kind:
// it only turns to the crash report page and stores nothing, so consent is not recorded until
// continueToUsePVL() runs.
struct ButtonSpec
{
    const char* page;
    const char* title;
    const char* selector; // the button's action (its object name)
    void (WC::*action)(); // null: the button only shows another page
    const char* showsPage = nullptr; // for buttons without an action
    bool leading = false; // at the left end of the button row
    In in = In::All;
};

// The buttons of every page, left to right within the leading and the trailing group;
// the last trailing button of a page is its default button.
const ButtonSpec kButtons[] = {
    {WC::kPageConsent, "Quit", "quitPVL:", &WC::quitPVL, nullptr, true},
    {WC::kPageConsent, "Show Privacy Statement", "showPrivacyStatement:", &WC::showPrivacyStatement},
    {WC::kPageConsent, "Agree & Continue", "showCrashReportPage", nullptr, WC::kPageCrashReports},
    {WC::kPageCrashReports, "Quit", "quitPVL:", &WC::quitPVL, nullptr, true},
    {WC::kPageCrashReports, "Continue", "continueToUsePVL:", &WC::continueToUsePVL},
    {WC::kPageAccessibility, "Quit", "quitPVL:", &WC::quitPVL, nullptr, true},
    {WC::kPageAccessibility, "Documentation", "showAccessibilityDocumentation:", &WC::showAccessibilityDocumentation},
    {WC::kPageAccessibility, "Enable Access for Assistive Devices",
     "enableAccessibilityPreMavericks:", &WC::enableAccessibilityPreMavericks, nullptr, false, In::PreMavericks},
    {WC::kPageAccessibility, "Open Accessibility Settings", "openAccessibilityPane:", &WC::openAccessibilityPane,
     nullptr, false, In::NotPreMavericks},
    {WC::kPageScreenRecording, "Quit", "quitPVL:", &WC::quitPVL, nullptr, true},
    {WC::kPageScreenRecording, "Open Settings", "openScreenRecordingSettings:", &WC::openScreenRecordingSettings},
    {WC::kPageScreenRecording, "Allow Screen Recording", "screenRecordingDone:", &WC::screenRecordingDone},
    {WC::kPageGranted, "Quit", "quitPVL:", &WC::quitPVL, nullptr, true},
    {WC::kPageGranted, "Continue Without Input Monitoring",
     "continueWithoutInputMonitoring:", &WC::continueWithoutInputMonitoring, nullptr, false, In::AskingDesktop},
    {WC::kPageGranted, "Request Input Monitoring", "requestInputPermissions:", &WC::requestInputPermissions, nullptr,
     false, In::AskingDesktop},
    {WC::kPageGranted, "Start Using Pivolan", "startUsingPVL:", &WC::startUsingPVL},
    {WC::kPageAccessibilityBus, "Quit", "quitPVL:", &WC::quitPVL, nullptr, true},
    {WC::kPageAccessibilityBus, "Continue Without It", "skipAccessibilityBus:", &WC::skipAccessibilityBus},
    {WC::kPageAccessibilityBus, "Turn On Accessibility Bus", "enableAccessibilityBus:", &WC::enableAccessibilityBus},
    {WC::kPageInputGroup, "Quit", "quitPVL:", &WC::quitPVL, nullptr, true},
    {WC::kPageInputGroup, "Continue", "continueAfterInputGroup:", &WC::continueAfterInputGroup},
};

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

// The frame of the screen that shows most of the rectangle; an empty frame when none does.
QRectF screenFrameOf(const QRect& frame)
{
    // Compares overlap areas. A 620 by 300 window with 400 pixels of its width on one screen and
    // 220 on the next gives 120000 against 66000, so the first screen wins. On equal areas the
    // earlier screen is kept, and a screen without overlap has area 0 and is never taken.
    QRectF best;
    double bestArea = 0;
    for (const pvl::Screen& screen : pvl::desktop().screens()) {
        const QRectF common = screen.frame.intersected(QRectF(frame));
        const double area = common.width() * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = screen.frame;
        }
    }
    return best;
}

} // namespace

std::unique_ptr<PVLAccessibilityWarningWC> PVLAccessibilityWarningWC::accessibilityWarningWC(
    const PivolanAppDelegate* appState, PVLActionTarget* delegate)
{
    // The newer system is tested first, so one that reports both gets kNibCurrent. Without an app
    // state the pre-Mavericks name stays.
    const char* nib = kNibPreMavericks;
    if (appState && appState->runningOnYosemite())
        nib = kNibCurrent;
    else if (appState && appState->runningOnMavericks())
        nib = kNibMavericks;
    return std::unique_ptr<PVLAccessibilityWarningWC>(
        new PVLAccessibilityWarningWC(appState, delegate, QString::fromLatin1(nib)));
}

// Only stores its arguments. The widgets, the timer and the observer come into being with the
// first call of window().
PVLAccessibilityWarningWC::PVLAccessibilityWarningWC(const PivolanAppDelegate* appState, PVLActionTarget* delegate,
                                                     QString nibName)
    : m_appState(appState), m_delegate(delegate), m_windowNibName(std::move(nibName))
{ }

// The timer and the observer are stopped before the window goes, so neither can reach a deleted
// widget. The window has no parent widget and must be deleted here.
PVLAccessibilityWarningWC::~PVLAccessibilityWarningWC()
{
    windowWillClose();
    delete m_window;
}

QWidget* PVLAccessibilityWarningWC::window()
{
    // The pages must exist before windowDidLoad(), which selects one and centres the window. Both
    // steps run once for a window, however often it is shown.
    if (!m_window) {
        buildWindow();
        windowDidLoad();
    }
    return m_window;
}

bool PVLAccessibilityWarningWC::isWindowVisible() const
{
    return m_window && m_window->isVisible();
}

void PVLAccessibilityWarningWC::showWindow()
{
    QWidget* w = window();
    w->show();
    w->raise();
    w->activateWindow();
}

void PVLAccessibilityWarningWC::buildWindow()
{
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setObjectName(m_windowNibName);
    m_window->setWindowTitle(QStringLiteral("Pivolan"));
    m_window->resize(620, 300);
    auto* outer = new QVBoxLayout(m_window);
    m_tabView = new QStackedWidget(m_window);
    outer->addWidget(m_tabView);

    const bool preMavericks = m_windowNibName == QLatin1String(kNibPreMavericks);
    const bool asking = !pvl::permissions().grantsControlWithoutAsking();
    for (const PageSpec& spec : std::span(kPages)) {
        auto* page = new QWidget(m_tabView);
        page->setObjectName(QString::fromLatin1(spec.identifier));
        auto* column = new QVBoxLayout(page);
        auto* heading = new QLabel(pvl::localizedString(spec.heading), page);
        QFont headingFont = heading->font();
        headingFont.setBold(true);
        headingFont.setPointSizeF(headingFont.pointSizeF() * 1.4);
        heading->setFont(headingFont);
        // The alternative text is used only on desktops that grant control without asking, and
        // only for a page that has one.
        QString bodyText = pvl::localizedString(!asking && spec.bodyWithoutAsking ? spec.bodyWithoutAsking : spec.body);
        // Where input monitoring is granted outside any settings page, the page that
        // asks for it says how.
        const QString howToGrant = pvl::permissions().inputMonitoringInstructions();
        // The page meant is the granted page on desktops that ask and the input group page on the
        // others. An empty body gets the instructions without the blank line in front.
        if (qstrcmp(spec.identifier, asking ? kPageGranted : kPageInputGroup) == 0 && !howToGrant.isEmpty())
            bodyText += (bodyText.isEmpty() ? QString() : QStringLiteral("\n\n")) + howToGrant;
        auto* body = new QLabel(bodyText, page);
        body->setWordWrap(true);
        column->addWidget(heading);
        column->addSpacing(8);
        column->addWidget(body);
        column->addStretch();

        auto* row = new QHBoxLayout();
        column->addLayout(row);
        // Leading buttons go straight into the row, while trailing ones wait here until the
        // stretch that separates the two groups has been added. Both groups keep the order of the
        // table.
        QList<QPushButton*> trailing;
        for (const ButtonSpec& b : kButtons) {
            if (qstrcmp(b.page, spec.identifier) != 0)
                continue;
            // With asking permissions and any nib but the pre-Mavericks one, the accessibility
            // page gets Quit, Documentation and Open Accessibility Settings. With the
            // pre-Mavericks nib, Enable Access for Assistive Devices takes the place of the last
            // one.
            if ((b.in == In::PreMavericks && !preMavericks) || (b.in == In::NotPreMavericks && preMavericks) ||
                (b.in == In::AskingDesktop && !asking))
                continue;
            auto* button = new QPushButton(PVLControlTitle(pvl::localizedString(b.title)), page);
            button->setObjectName(QString::fromLatin1(b.selector));
            button->setAutoDefault(false);
            if (b.action) {
                connect(button, &QPushButton::clicked, this, b.action);
            } else {
                const QString target = QString::fromLatin1(b.showsPage);
                connect(button, &QPushButton::clicked, this,
                        [this, target] { selectTabViewItemWithIdentifier(target); });
            }
            if (b.leading)
                row->addWidget(button);
            else
                trailing.append(button);
        }
        row->addStretch();
        for (QPushButton* button : trailing)
            row->addWidget(button);
        // Chosen after the filtering, so it is the last button really shown. eventFilter() finds
        // it again through isDefault() when Return is pressed.
        if (!trailing.isEmpty())
            trailing.last()->setDefault(true);
        m_tabView->addWidget(page);
    }
    // Key presses that a focused child does not handle are passed up to its parents, so one filter
    // on the window sees them as well as the close request.
    m_window->installEventFilter(this);
}

void PVLAccessibilityWarningWC::windowDidLoad()
{
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The stored state is set before the first update, so a permission held from the start is not
    // taken for one granted just now. The update then selects the opening page.
    m_accessibilityEnabled = accessibilityTest();
    accessibilityChanged();

    QPointer<PVLAccessibilityWarningWC> self(this);
    // The timer and the notification run the same check, so a change is noticed by a later tick
    // even if no notification arrives. The guarded pointer turns a call that comes after this
    // object is gone into nothing.
    m_accessibilityTimer = pvl::clock().callEvery(kCheckInterval, 0, [self] {
        if (self)
            self->accessibilityChanged();
    });
    m_accessibilityObserver = pvl::DistributedNotificationCenter::shared().addObserver(
        QLatin1String(pvl::Permissions::kAccessibilityChangedNotification),
        [self](const QString&, const QString&, const QVariantMap&) {
            if (self)
                self->accessibilityChanged();
        });

    // The window takes its laid-out size before it is centred.
    m_window->layout()->activate();
    // Centres on the part of the main screen left free for windows. For a free area of 1440 by 900
    // at the origin and a 620 by 300 window, the top left corner lands at 411, 301.
    const QRectF visible = pvl::desktop().mainScreen().visibleFrame;
    QRect frame(QPoint(0, 0), m_window->size());
    frame.moveCenter(visible.center().toPoint());
    m_window->move(frame.topLeft());
}

// Runs on an accepted close and again from the destructor. An observer id of 0 means that none is
// registered, so the second run does not remove it twice.
void PVLAccessibilityWarningWC::windowWillClose()
{
    m_accessibilityTimer.cancel();
    if (m_accessibilityObserver) {
        pvl::DistributedNotificationCenter::shared().removeObserver(m_accessibilityObserver);
        m_accessibilityObserver = 0;
    }
}

bool PVLAccessibilityWarningWC::eventFilter(QObject* watched, QEvent* event)
{
    // Return and Enter press the default button of the page shown, from wherever the
    // focus is in the window (the window is no dialog, which would do this by itself).
    if (watched == m_window && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter on the numeric keypad carries the keypad modifier, which is therefore masked out.
        // With Shift, Control or another modifier the key is left to the normal handling.
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && m_tabView &&
            m_tabView->currentWidget()) {
            for (QPushButton* button : m_tabView->currentWidget()->findChildren<QPushButton*>())
                if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                    // Repeats of a held key are swallowed without a click; otherwise holding
                    // Return would run through several pages in one go.
                    if (!key->isAutoRepeat())
                        button->click();
                    return true;
                }
        }
    }
    if (watched == m_window && event->type() == QEvent::Close) {
        // The close button: without the permission, the user chooses between quitting
        // and keeping the window.
        if (!m_closeApproved && !closeAllowed()) {
            // Returning true keeps the event from the window's own handler, which would accept it.
            // The ignored state stands and the window stays open, whatever the user answers.
            event->ignore();
            askWhetherToQuit();
            return true;
        }
        m_closeApproved = true;
        // Stops the checks before the window disappears, so they no longer switch pages behind a
        // closed window.
        windowWillClose();
    }
    return QObject::eventFilter(watched, event);
}

QString PVLAccessibilityWarningWC::selectedPage() const
{
    // Before the window is built the result is an empty string, which equals no page identifier.
    const QWidget* page = m_tabView ? m_tabView->currentWidget() : nullptr;
    return page ? page->objectName() : QString();
}

void PVLAccessibilityWarningWC::selectTabViewItemWithIdentifier(const QString& identifier)
{
    if (!m_tabView)
        return;
    // The search is limited to direct children because buttons inside the pages have object names
    // too. An unknown identifier changes nothing, and selecting the page already shown has no
    // effect, so the timer may repeat the call freely.
    if (auto* page = m_tabView->findChild<QWidget*>(identifier, Qt::FindDirectChildrenOnly))
        m_tabView->setCurrentWidget(page);
}

// Where runningOnMavericks() holds, only the trust given to this process counts. Elsewhere, and
// without an app state, either the general accessibility switch or that trust is enough.
bool PVLAccessibilityWarningWC::accessibilityTest() const
{
    const pvl::Permissions& permissions = pvl::permissions();
    if (m_appState && m_appState->runningOnMavericks())
        return permissions.isProcessTrusted();
    return permissions.isAccessibilityApiEnabled() || permissions.isProcessTrusted();
}

// Gives the first step still open, in the order screen recording, accessibility bus, input group,
// and the final page when none is left. On a desktop that does not ask, with the bus off and no
// listen access, the bus page comes first, the input group page after skipAccessibilityBus(), and
// the final page after continueAfterInputGroup(). This order assumes that screen recording needs
// no question.
QString PVLAccessibilityWarningWC::grantedPage() const
{
    const pvl::Permissions& permissions = pvl::permissions();
    const bool askScreenRecording =
        m_appState && m_appState->runningOnCatalina() && !m_didAskForScreenRecording && !permissions.canRecordScreen();
    if (askScreenRecording)
        return QString::fromLatin1(kPageScreenRecording);
    if (permissions.grantsControlWithoutAsking()) {
        if (!m_passedAccessibilityBus && !permissions.isAccessibilityBusEnabled())
            return QString::fromLatin1(kPageAccessibilityBus);
        if (!m_passedInputGroup && !permissions.checkListenEventAccess())
            return QString::fromLatin1(kPageInputGroup);
    }
    return QString::fromLatin1(kPageGranted);
}

// Brings the page in line with consent and permission, and may run at any moment while the window
// is open. Without consent the permission does not matter for the page: the user stays on the
// first two pages.
void PVLAccessibilityWarningWC::accessibilityChanged()
{
    const bool consent = defaults().boolForKey(QStringLiteral("PVLDSVGO"));
    // Consent is stored only when the crash report page is confirmed. Without this exception the
    // next tick would throw the user back to the consent page while reading it.
    const bool keepsCrashReportPage = selectedPage() == QLatin1String(kPageCrashReports);
    if (!accessibilityTest()) {
        if (consent)
            selectTabViewItemWithIdentifier(QString::fromLatin1(kPageAccessibility));
        else if (!keepsCrashReportPage)
            selectTabViewItemWithIdentifier(QString::fromLatin1(kPageConsent));
        // Also covers a permission that is withdrawn later: the next grant then counts as new
        // again.
        m_accessibilityEnabled = false;
        return;
    }

    // Just granted while the window waited aside for the settings: back to where it was.
    // A window that was never moved aside stays where it is.
    if (!m_accessibilityEnabled && consent && selectedPage() == QLatin1String(kPageAccessibility) &&
        m_originalPosition) {
        moveWindowAnimated(*m_originalPosition);
        // Cleared so that the window moves back once and later checks leave it where the user puts
        // it.
        m_originalPosition.reset();
    }
    // Comes after the move back, whose condition needs the accessibility page to be still
    // selected.
    if (consent)
        selectTabViewItemWithIdentifier(grantedPage());
    else if (!keepsCrashReportPage)
        selectTabViewItemWithIdentifier(QString::fromLatin1(kPageConsent));
    m_accessibilityEnabled = true;
}

void PVLAccessibilityWarningWC::selectNextPage()
{
    // Relies on the state stored by the last accessibilityChanged() and does not ask the system
    // again, so it can lag behind by up to one timer interval.
    selectTabViewItemWithIdentifier(m_accessibilityEnabled ? grantedPage() : QString::fromLatin1(kPageAccessibility));
}

void PVLAccessibilityWarningWC::moveWindowAnimated(const QPoint& to)
{
    // Two running animations would pull the window to different places, so the earlier one ends
    // first. The new one has no start value and therefore sets out from wherever the window is at
    // that moment.
    if (m_moveAnimation)
        m_moveAnimation->stop();
    auto* animation = new QPropertyAnimation(m_window, "pos", this);
    animation->setDuration(kMoveAnimationMs);
    animation->setEndValue(to);
    m_moveAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PVLAccessibilityWarningWC::sendToDelegate(const char* action)
{
    // Without a delegate the message is dropped, and buttons such as Quit have no effect.
    if (m_delegate)
        m_delegate->performAction(QString::fromLatin1(action));
}

void PVLAccessibilityWarningWC::continueToUsePVL()
{
    defaults().setBool(QStringLiteral("checkForCrashreports"), false);
    // This key is the consent that accessibilityChanged() reads; once it is set, the checks no
    // longer lead back to the consent page.
    defaults().setBool(QStringLiteral("PVLDSVGO"), true);
    selectTabViewItemWithIdentifier(m_accessibilityEnabled ? grantedPage() : QString::fromLatin1(kPageAccessibility));
}

void PVLAccessibilityWarningWC::showPrivacyStatement()
{
    sendToDelegate("openPrivacyStatement:");
}

void PVLAccessibilityWarningWC::quitPVL()
{
    sendToDelegate("quitPVL");
}

void PVLAccessibilityWarningWC::openAccessibilityPane()
{
    pvl::permissions().openSettings(pvl::PermissionPane::Accessibility);
    QWidget* w = window();
    // Remembered for accessibilityChanged(), which returns the window here when the permission
    // arrives.
    m_originalPosition = w->pos();
    // The waiting place is on the screen the window is already on. If that screen starts at 1440,
    // 0, the target is 1470, 50; if the window is on no screen, the empty frame gives 30, 50.
    const QRectF screen = screenFrameOf(w->frameGeometry());
    moveWindowAnimated(QPoint(int(screen.left()) + kAsideLeft, int(screen.top()) + kAsideTop));
}

void PVLAccessibilityWarningWC::enableAccessibilityPreMavericks()
{
    pvl::permissions().enableAccessibilityApi();
}

void PVLAccessibilityWarningWC::showAccessibilityDocumentation()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kInstallationDocumentationURL)));
}

void PVLAccessibilityWarningWC::openScreenRecordingSettings()
{
    pvl::permissions().openSettings(pvl::PermissionPane::ScreenRecording);
}

void PVLAccessibilityWarningWC::screenRecordingDone()
{
    defaults().setBool(QStringLiteral("PVLDidCheckScreenRecording"), true);
    // A normal window level lets the settings come to the front.
    QWidget* w = window();
    // Changing a window flag hides the window in Qt, so its visibility is read before the change
    // and restored after it.
    const bool visible = w->isVisible();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    if (visible)
        w->show();
    defaults().setBool(QStringLiteral("showPrefsAtNextLaunch"), true);
    openScreenRecordingSettings();
    // Must be set before selectNextPage(), because grantedPage() would otherwise return the screen
    // recording page again as long as recording is not allowed.
    m_didAskForScreenRecording = true;
    // The delayed call captures nothing of this object, so it still runs if the window has been
    // closed or destroyed by then.
    pvl::clock().callAfter(kScreenRecordingRegistrationDelay, [] { pvl::permissions().registerForScreenRecording(); });
    selectNextPage();
}

void PVLAccessibilityWarningWC::requestInputPermissions()
{
    // Before Catalina, or without an app state, no request is made and the page selection simply
    // goes on.
    if (!(m_appState && m_appState->runningOnCatalina())) {
        selectNextPage();
        return;
    }
    pvl::Permissions& permissions = pvl::permissions();
    // Both results are fetched before they are tested. Joining the two calls with && would skip
    // the listen request whenever the post request is refused.
    const bool post = permissions.requestPostEventAccess();
    const bool listen = permissions.requestListenEventAccess();
    if (post && listen) {
        qInfo("granted! %ld %ld", long(post), long(listen));
        selectNextPage();
        return;
    }
    qInfo("not x granted! %ld %d", long(post), int(listen));
    checkInputMonitoringPersmissionsRepeat();
}

// Looks at once and then again every second until both accesses are present, each round scheduling
// the next. Access granted 2.3 seconds after the start is seen in the round at 3 seconds. The
// chain ends early when this object is destroyed.
void PVLAccessibilityWarningWC::checkInputMonitoringPersmissionsRepeat()
{
    const pvl::Permissions& permissions = pvl::permissions();
    if (m_appState && m_appState->runningOnCatalina() &&
        (!permissions.checkPostEventAccess() || !permissions.checkListenEventAccess())) {
        QPointer<PVLAccessibilityWarningWC> self(this);
        pvl::clock().callAfter(kInputMonitoringCheckInterval, [self] {
            if (self)
                self->checkInputMonitoringPersmissionsRepeat();
        });
        return;
    }
    selectNextPage();
}

void PVLAccessibilityWarningWC::continueWithoutInputMonitoring()
{
    // The permission can be withdrawn while this page is shown. In that case the user is sent back
    // to the accessibility page and the first run does not end.
    if (!m_accessibilityEnabled) {
        selectNextPage();
        return;
    }
    // The page with this button is the last one, so there is no next page to go to:
    // going on without input monitoring ends the first run. The window closes and the
    // preferences window comes to the front for the first triggers (the one the start
    // opened behind this window; a new one only when there is none); input monitoring can
    // still be granted later.
    finishWithoutRestart();
}

void PVLAccessibilityWarningWC::finishWithoutRestart()
{
    // Closing the window may lead to the destruction of this object, so the delegate is copied
    // first and no member is touched after the close.
    PVLActionTarget* delegate = m_delegate;
    // Lets the close pass eventFilter() without the question about quitting.
    m_closeApproved = true;
    if (m_window)
        m_window->close();
    if (delegate)
        delegate->performAction(QStringLiteral("showWindow:"));
}

void PVLAccessibilityWarningWC::startUsingPVL()
{
    // Where nothing was granted on these pages, a new instance would start with what
    // this one has: the program goes on as it is.
    if (pvl::permissions().grantsControlWithoutAsking()) {
        finishWithoutRestart();
        return;
    }
    // Written before the restart message, since the delegate may end this process while handling
    // it and the next launch is the one to read the value.
    defaults().setBool(QStringLiteral("showPrefsAtNextLaunch"), true);
    sendToDelegate("restartApp:");
}

void PVLAccessibilityWarningWC::enableAccessibilityBus()
{
    // m_passedAccessibilityBus is left alone on success. grantedPage() asks for the state of the
    // bus again, so the window goes on only if the bus now reports itself enabled.
    if (pvl::permissions().enableAccessibilityBus()) {
        selectTabViewItemWithIdentifier(grantedPage());
        return;
    }
    // The page stays: the user may go on without the bus.
    pvl::AlertRequest alert;
    alert.messageText = pvl::localizedString("The Accessibility Bus Could Not Be Turned On");
    alert.informativeText = pvl::localizedString(
        "This session has no accessibility service that could be switched on. Install the desktop's accessibility "
        "service (at-spi2-core) or turn accessibility on in the desktop's settings, then log in again.");
    alert.buttons = {pvl::localizedString("OK")};
    pvl::desktop().runModalAlert(alert);
}

void PVLAccessibilityWarningWC::skipAccessibilityBus()
{
    // Without this flag grantedPage() would keep returning the bus page, both here and on each
    // timer tick, as long as the bus is off.
    m_passedAccessibilityBus = true;
    selectTabViewItemWithIdentifier(grantedPage());
}

void PVLAccessibilityWarningWC::continueAfterInputGroup()
{
    // Does for the input group page what skipAccessibilityBus() does for the bus: listen access
    // may still be missing, and the flag keeps the checks from bringing the page back.
    m_passedInputGroup = true;
    selectTabViewItemWithIdentifier(grantedPage());
}

// Not the same test as accessibilityTest(): here the general accessibility switch is enough on any
// system, while trust in the process counts only where runningOnMavericks() holds.
bool PVLAccessibilityWarningWC::closeAllowed() const
{
    const pvl::Permissions& permissions = pvl::permissions();
    return permissions.isAccessibilityApiEnabled() ||
        (m_appState && m_appState->runningOnMavericks() && permissions.isProcessTrusted());
}

void PVLAccessibilityWarningWC::closeWindowWithMessage()
{
    if (!closeAllowed()) {
        askWhetherToQuit();
        return;
    }
    // The test has just been made, so approval is recorded and eventFilter() does not repeat it
    // during the close.
    m_closeApproved = true;
    if (m_window)
        m_window->close();
}

void PVLAccessibilityWarningWC::askWhetherToQuit()
{
    pvl::AlertRequest alert;
    alert.messageText = pvl::localizedString("Quit Pivolan");
    alert.informativeText = pvl::localizedString(
        "Pivolan can't work without the permissions. Closing this window will quit Pivolan. Do you want to continue?");
    alert.buttons = {pvl::localizedString("Yes, Quit PVL"), pvl::localizedString("Cancel")};
    // Index 0 is the first entry of the button list, so the order of the two buttons and this
    // comparison belong together. With Cancel nothing happens and the window stays.
    if (pvl::desktop().runModalAlert(alert).buttonIndex == 0)
        quitPVL();
}
