// The focused-element observer.

#include "dispatch/PVLAXObserver.h"

#include "app/PVLLog.h"
#include "dispatch/PVLSwitchObserver.h"

namespace {

const QString kBrowserTitleSuffix = QStringLiteral(" - Google Chrome");
const QString kHelperName = QStringLiteral("PVLHelper");

// A text attribute of an element; a null string when it has none.
QString textAttribute(const std::optional<pvl::AXElement>& element, const char* attribute)
{
    if (!element)
        return QString();
    const QVariant v = pvl::desktop().axAttributeValue(*element, QLatin1String(attribute));
    return v.isValid() ? v.toString() : QString();
}

// An answer that holds no element counts as none, so lookups can be chained: a missing application
// element gives a missing window, and that a null title.
std::optional<pvl::AXElement> elementAttribute(const std::optional<pvl::AXElement>& element, const char* attribute)
{
    if (!element)
        return std::nullopt;
    const QVariant v = pvl::desktop().axAttributeValue(*element, QLatin1String(attribute));
    if (!v.canConvert<pvl::AXElement>())
        return std::nullopt;
    return v.value<pvl::AXElement>();
}

// The app's accessibility element. An app without accessibility (xterm and many other
// X11 programs) still has the window manager's view of it: its focused window and that
// window's title, which the desktop answers and reports changes of for the app's element.
std::optional<pvl::AXElement> applicationElementOf(qint64 pid)
{
    if (std::optional<pvl::AXElement> app = pvl::desktop().axApplicationElement(pid))
        return app;
    if (pvl::desktop().focusedWindow(pid))
        return pvl::AXElement{pvl::AXElement::Kind::Application, pid, 0};
    return std::nullopt;
}

// Stores the new value when it differs; an absent value always counts as a change.
bool storeIfChanged(QString& stored, const QString& value)
{
    // A null value passes this test even when the stored one is null too, so each failed read
    // makes the caller ask for an evaluation. Qt compares null and empty strings as equal, so an
    // empty title after a null one is no change.
    if (!value.isNull() && value == stored)
        return false;
    stored = value;
    return true;
}

} // namespace

PVLAXObserver::~PVLAXObserver()
{
    // The pending timers and the observer's callback hold this pointer, so both must end before
    // the members go.
    resetNotifications();
}

bool PVLAXObserver::windowTitleObservingNecessary() const
{
    // Without a tracker or an evaluator nothing is needed, and so nothing is observed.
    const PVLActivationGroupEvaluator* groups = m_tracker ? m_tracker->neighbours().activationGroups : nullptr;
    return groups && groups->windowTitleObservingNecessary();
}

bool PVLAXObserver::focusedElementObservingNecessary() const
{
    const PVLActivationGroupEvaluator* groups = m_tracker ? m_tracker->neighbours().activationGroups : nullptr;
    return groups && groups->focusedElementObservingNecessary();
}

void PVLAXObserver::askTrackerToEvaluate()
{
    if (m_tracker)
        m_tracker->evaluateActivationGroupsAndUpdateTriggersIfChanged();
}

void PVLAXObserver::schedule(double seconds, std::function<void()> fn)
{
    // Retries and app switches keep adding timers; dropping the invalid ones first stops the list
    // from growing without end.
    std::erase_if(m_pending, [](const pvl::Timer& t) { return !t.isValid(); });
    m_pending.push_back(pvl::clock().callAfter(seconds, std::move(fn)));
}

void PVLAXObserver::cancelPendingWork()
{
    for (pvl::Timer& t : m_pending)
        t.cancel();
    m_pending.clear();
}

// ---- a new frontmost app ---------------------------------------------------------------

void PVLAXObserver::applicationChanged(const pvl::RunningApplication& app)
{
    // Must come first: it removes the registrations through the old app's elements and observer,
    // and run any later it would also wipe out those made for the new app.
    resetNotifications();
    m_runningApplication = app;
    if (windowTitleObservingNecessary())
        listenForWindowNotificationsOfCurrentApp(0);
    if (focusedElementObservingNecessary())
        listenForFocusedElementNotificationsOfCurrentApp(0);
    // The app's values are read a moment later, once it has settled after activation.
    schedule(kRetryInterval, [this] {
        // Both needs are asked again here, since the loaded conditions may have changed during the
        // delay.
        if (windowTitleObservingNecessary()) {
            updateTitleOfFocusedWindow();
            startListeningToTitleChangedNotificationOfFocusedWindow();
        }
        if (focusedElementObservingNecessary())
            updateFocusedElement();
    });
}

bool PVLAXObserver::listenForWindowNotificationsOfCurrentApp(int attempt)
{
    // Passes itself as the function to retry with, so that each retry comes back here with the
    // next attempt number.
    return listenForAppNotification(attempt, pvl::AX::focusedWindowChanged, &PVLAXObserver::updateTitleOfFocusedWindow,
                                    &PVLAXObserver::listenForWindowNotificationsOfCurrentApp);
}

bool PVLAXObserver::listenForFocusedElementNotificationsOfCurrentApp(int attempt)
{
    return listenForAppNotification(attempt, pvl::AX::focusedUIElementChanged, &PVLAXObserver::updateFocusedElement,
                                    &PVLAXObserver::listenForFocusedElementNotificationsOfCurrentApp);
}

bool PVLAXObserver::listenForAppNotification(int attempt, const char* notification, void (PVLAXObserver::*refresh)(),
                                             bool (PVLAXObserver::*listen)(int))
{
    // Looked up on first need and kept until resetNotifications, so the window and the
    // focused-element registrations share one element.
    if (!m_applicationElement && m_runningApplication)
        m_applicationElement = applicationElementOf(m_runningApplication->pid);
    if (!m_applicationElement)
        return false; // not reachable: not observed, no retry
    if (observeAXNotification(*m_applicationElement, QLatin1String(notification), true))
        return true;
    // The first call has attempt 0, so with 20 retries there are at most 21 tries, spread over
    // about 20 x 0.1 = 2 seconds.
    if (attempt >= kMaxRegistrationRetries)
        return false;
    // The value is read before registering again, so it stays current while no notification can
    // arrive. applicationChanged cancels this timer, so a retry does not carry over to the next
    // app.
    schedule(kRetryInterval, [this, refresh, listen, attempt] {
        (this->*refresh)();
        (this->*listen)(attempt + 1);
    });
    return false;
}

// ---- registering -----------------------------------------------------------------------

bool PVLAXObserver::observeAXNotification(const pvl::AXElement& element, const QString& notification, bool add)
{
    if (add) {
        // The observer is created with the first registration and then serves all three
        // notifications of this app. An app with no executable path, or one named like the helper,
        // gets none.
        if (!m_observer) {
            if (!m_runningApplication || m_runningApplication->executablePath.isEmpty())
                return false;
            if (m_runningApplication->name == kHelperName)
                return false;
            m_observer = pvl::desktop().axCreateObserver(
                m_runningApplication->pid,
                [this](const pvl::AXElement& e, const QString& n) { observerCallback(e, n); });
            if (!m_observer)
                PVLLog("AX", "creating observer failed");
        }
        // With no observer to register with, the answer is still true, which keeps
        // listenForAppNotification from retrying.
        if (!m_observer)
            return true;
        const pvl::AXError result = pvl::desktop().axAddNotification(m_observer, element, notification);
        // An existing registration is as good as a new one, and an unsupported notification would
        // be refused again, so neither leads to a retry.
        if (result == pvl::AXError::Success || result == pvl::AXError::NotificationAlreadyRegistered ||
            result == pvl::AXError::NotificationUnsupported)
            return true;
        PVLLog("AX", "failed observer");
        return false;
    }
    if (!m_observer)
        return true;
    const pvl::AXError result = pvl::desktop().axRemoveNotification(m_observer, element, notification);
    // An element that is no longer valid, such as that of a closed window, has no registration
    // left to remove, so this counts as done.
    if (result == pvl::AXError::Success || result == pvl::AXError::NotificationNotRegistered ||
        result == pvl::AXError::InvalidUIElement)
        return true;
    PVLLog("AX", "failed remove observer");
    return false;
}

// The notification only says what to read again. The element it came from is ignored, and the
// values are taken from whatever has the focus now.
void PVLAXObserver::observerCallback(const pvl::AXElement&, const QString& notification)
{
    if (notification == QLatin1String(pvl::AX::titleChanged)) {
        updateTitleOfFocusedWindow();
    } else if (notification == QLatin1String(pvl::AX::focusedUIElementChanged)) {
        updateFocusedElement();
    } else if (notification == QLatin1String(pvl::AX::focusedWindowChanged)) {
        // The title registration moves before the title is read; the other way round, a change
        // between the two steps would be missed.
        startListeningToTitleChangedNotificationOfFocusedWindow();
        // The new window's title counts at once, not only at its next change: a window
        // title condition must never describe the window that lost the focus.
        updateTitleOfFocusedWindow();
    }
}

// ---- the title notification ----------------------------------------------------------------

std::optional<pvl::AXElement> PVLAXObserver::focusedWindowOfApp() const
{
    return elementAttribute(m_applicationElement, pvl::AX::focusedWindow);
}

void PVLAXObserver::startListeningToTitleChangedNotificationOfFocusedWindow()
{
    if (!m_applicationElement)
        return;
    // Needs the old window's element, so it must run before the next line overwrites it; otherwise
    // that window would stay registered.
    stopTitleNotification();
    m_focusedWindowElementForAXTitleChangedNotification = focusedWindowOfApp();
    if (m_focusedWindowElementForAXTitleChangedNotification)
        observeAXNotification(*m_focusedWindowElementForAXTitleChangedNotification,
                              QLatin1String(pvl::AX::titleChanged), true);
}

void PVLAXObserver::stopTitleNotification()
{
    if (!m_focusedWindowElementForAXTitleChangedNotification)
        return;
    observeAXNotification(*m_focusedWindowElementForAXTitleChangedNotification, QLatin1String(pvl::AX::titleChanged),
                          false);
    // Forgetting the element makes a second call do nothing.
    m_focusedWindowElementForAXTitleChangedNotification.reset();
}

void PVLAXObserver::stopFocusedElementObservation()
{
    if (m_applicationElement)
        observeAXNotification(*m_applicationElement, QLatin1String(pvl::AX::focusedUIElementChanged), false);
}

void PVLAXObserver::stopFocusedWindowObservation()
{
    if (m_applicationElement)
        observeAXNotification(*m_applicationElement, QLatin1String(pvl::AX::focusedWindowChanged), false);
}

// The order matters: pending work goes first so that no retry registers again, and the removals
// need the observer and the elements that are cleared after them. An observer id of 0 makes the
// next registration create a new one.
void PVLAXObserver::resetNotifications()
{
    cancelPendingWork();
    stopTitleNotification();
    stopFocusedElementObservation();
    stopFocusedWindowObservation();
    if (m_observer) {
        pvl::desktop().axDestroyObserver(m_observer);
        m_observer = 0;
    }
    m_applicationElement.reset();
    m_focusedWindowElementForAXTitleChangedNotification.reset();
}

// ---- reading the values -----------------------------------------------------------------------

void PVLAXObserver::updateTitleOfFocusedWindow()
{
    // Null when the app has no element, no focused window or no title; each of these cases leads
    // to the window manager's title below.
    QString title = textAttribute(focusedWindowOfApp(), pvl::AX::title);
    // Without an answer through accessibility, the title the window manager publishes.
    if (title.isNull() && m_runningApplication)
        if (const std::optional<pvl::WindowInfo> window = pvl::desktop().focusedWindow(m_runningApplication->pid))
            title = window->title;
    // The suffix is taken out wherever it occurs: "Inbox - Google Chrome" is stored as "Inbox",
    // and conditions are matched against that.
    if (!title.isNull())
        title.remove(kBrowserTitleSuffix);
    if (storeIfChanged(m_currentWindowTitle, title))
        askTrackerToEvaluate();
}

void PVLAXObserver::updateFocusedElement()
{
    const std::optional<pvl::AXElement> focused = elementAttribute(m_applicationElement, pvl::AX::focusedUIElement);
    const bool roleChanged = storeIfChanged(m_currentlyFocusedElementRole, textAttribute(focused, pvl::AX::role));
    // Stored in a statement of its own: inside the || below, a changed role would skip this call
    // and leave the old subrole in place. Both are stored before the tracker is asked, so it
    // evaluates once and sees a matching pair.
    const bool subroleChanged =
        storeIfChanged(m_currentlyFocusedElementSubRole, textAttribute(focused, pvl::AX::subrole));
    if (roleChanged || subroleChanged)
        askTrackerToEvaluate();
}
