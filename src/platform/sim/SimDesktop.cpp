/*
 * Plays a desktop from plain members: driving methods change the state or queue answers, and the
 * Desktop methods read that state, use up the answers and record what was asked of them. The
 * methods here guard the members with m_mutex, which a thread cannot lock twice. Changes that are
 * announced are therefore made in an inner block, and the notification, accessibility report or
 * callback follows once the lock is released. Panel answers take one more step, through the
 * program's clock, before they reach their completion.
 */
#include "platform/sim/SimDesktop.h"

#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/WorkspaceNotifications.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace pvl {

namespace {

// Call this without holding m_mutex: an observer that asks the desktop something from within the
// post would lock it again. The app travels by value, so the notification is complete even when
// the app has already left the list.
void postApplicationNotification(const char* name, const RunningApplication& app)
{
    NotificationCenter::defaultCenter().post(
        QLatin1String(name), nullptr,
        {{QLatin1String(WorkspaceNotifications::kApplicationKey), QVariant::fromValue(app)}});
}

} // namespace

SimDesktop::SimDesktop()
{
    // The second rectangle leaves out the top 25 units of the screen: it starts at y 25 and is
    // 1055 high, which ends at 1080 like the first. The pointer starts in the middle, at 960, 540.
    m_screens = {Screen{QRectF(0, 0, 1920, 1080), QRectF(0, 25, 1920, 1055), QStringLiteral("Built-in")}};
    m_pointer = QPointF(960, 540);
    m_ownPid = QCoreApplication::applicationPid();
}

QList<Screen> SimDesktop::screens() const
{
    // The list is copied while the lock is held, so the caller's copy stays as it is when the
    // desktop changes later. The other getters of lists work the same way.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_screens;
}

QPointF SimDesktop::pointerLocation() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pointer;
}

QList<RunningApplication> SimDesktop::runningApplications() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_apps;
}

std::optional<RunningApplication> SimDesktop::frontmostApplication() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_frontmostPid is 0 until an app is activated and again after the frontmost one ended;
    // normally no app matches then and the answer is nothing.
    for (const auto& a : m_apps)
        if (a.pid == m_frontmostPid)
            return a;
    return std::nullopt;
}

qint64 SimDesktop::currentProcessId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ownPid;
}

AlertResponse SimDesktop::runModalAlert(const AlertRequest& alert)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_alerts.append(alert);
    // Nothing is waited for. With an empty queue a request with timeoutSeconds 30 comes back at
    // once as timed out with button -1, and one with 0 gets the default response. A queued answer
    // is used whether or not the alert has a time-out.
    if (m_alertResponses.empty()) {
        AlertResponse none;
        if (alert.timeoutSeconds > 0) {
            none.timedOut = true;
            none.buttonIndex = -1;
        }
        return none;
    }
    AlertResponse r = m_alertResponses.front();
    m_alertResponses.pop_front();
    return r;
}

void SimDesktop::setScreens(const QList<Screen>& screens)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_screens = screens;
}

void SimDesktop::setPointerLocation(const QPointF& p)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pointer = p;
}

void SimDesktop::launchApplication(const RunningApplication& app)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A known pid keeps its place in the list and its windows; only the entry is replaced. The
        // launch notification is posted in that case too, and the frontmost app does not change.
        auto it =
            std::find_if(m_apps.begin(), m_apps.end(), [&](const RunningApplication& a) { return a.pid == app.pid; });
        if (it != m_apps.end())
            *it = app;
        else
            m_apps.append(app);
    }
    postApplicationNotification(WorkspaceNotifications::didLaunchApplication, app);
}

void SimDesktop::terminateApplication(qint64 pid)
{
    // Copied before the removal, because the notification after the lock still needs the app's
    // data. It stays empty for an unknown pid, and then nothing is posted.
    std::optional<RunningApplication> ended;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& a : m_apps)
            if (a.pid == pid)
                ended = a;
        m_apps.removeIf([pid](const RunningApplication& a) { return a.pid == pid; });
        m_windows.removeIf([pid](const WindowInfo& w) { return w.ownerPid == pid; });
        m_focusedWindowByPid.remove(pid);
        // No other app moves up: frontmostApplication() answers nothing until the next activation.
        if (m_frontmostPid == pid)
            m_frontmostPid = 0;
    }
    if (ended)
        postApplicationNotification(WorkspaceNotifications::didTerminateApplication, *ended);
}

bool SimDesktop::activateApplication(qint64 pid, bool notify)
{
    std::optional<RunningApplication> activated;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find_if(m_apps.begin(), m_apps.end(), [&](const RunningApplication& a) { return a.pid == pid; });
        if (it == m_apps.end())
            return false;
        // Filled only when the frontmost app really changes, so activating the same pid twice
        // returns true both times but posts once.
        if (m_frontmostPid != pid)
            activated = *it;
        m_frontmostPid = pid;
    }
    if (activated && notify)
        postApplicationNotification(WorkspaceNotifications::didActivateApplication, *activated);
    return true;
}

void SimDesktop::setCurrentProcessId(qint64 pid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ownPid = pid;
}

void SimDesktop::queueAlertResponse(AlertResponse r)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Answers are used first in, first out, one for each alert, so queue them before the code
    // under test shows its alerts.
    m_alertResponses.push_back(r);
}

QList<AlertRequest> SimDesktop::alertsShown() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_alerts;
}

namespace {

// Records the request and takes the next queued answer (a default one when none is left).
template <class Request, class Response>
Response takeAnswer(std::mutex& mutex, QList<Request>& shown, std::deque<Response>& queued, const Request& request)
{
    // Recording and taking happen under one lock, so the order of the requests shown matches the
    // order in which answers were used. The caller must not hold the mutex itself.
    std::lock_guard<std::mutex> lock(mutex);
    shown.append(request);
    if (queued.empty())
        return Response{};
    Response r = std::move(queued.front());
    queued.pop_front();
    return r;
}

// Hands the answer over on the next turn, as a panel's completion comes after it closed.
template <class Response> void completeLater(Response r, std::function<void(const Response&)> completion)
{
    // The closure owns both the answer and the completion, as the panel call has returned by the
    // time it runs. An empty completion is allowed and skipped.
    clock().callAfter(0, [r = std::move(r), completion = std::move(completion)] {
        if (completion)
            completion(r);
    });
}

} // namespace

void SimDesktop::beginSavePanel(const SavePanelRequest& panel, std::function<void(const SavePanelResponse&)> completion)
{
    SavePanelResponse r = takeAnswer(m_mutex, m_savePanels, m_savePanelResponses, panel);
    // A cancelled answer is reset to the default one, so a path or checkbox state queued along
    // with it does not reach the completion.
    if (!r.ok) {
        r = SavePanelResponse{};
    } else if (r.path.isEmpty()) {
        // Builds the path the user would have accepted: folder "/tmp" and file name "shot.png"
        // give "/tmp/shot.png". If the checkbox was toggled and renameOnToggle turns the name into
        // "shot.jpg", the result is "/tmp/shot.jpg". A path given in the answer is taken as it is,
        // without renaming.
        QString name = panel.fileName;
        if (r.accessoryChecked != panel.accessoryCheckboxChecked && panel.renameOnToggle)
            name = panel.renameOnToggle(r.accessoryChecked, name);
        r.path = (panel.directory.isEmpty() ? QDir::homePath() : panel.directory) + QLatin1Char('/') + name;
    }
    completeLater(std::move(r), std::move(completion));
}

void SimDesktop::queueSavePanelResponse(SavePanelResponse r)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_savePanelResponses.push_back(std::move(r));
}

QList<SavePanelRequest> SimDesktop::savePanelsShown() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_savePanels;
}

void SimDesktop::beginOpenPanel(const OpenPanelRequest& panel, std::function<void(const OpenPanelResponse&)> completion)
{
    // Unlike the save panel, the answer is passed on unchanged, whatever it holds.
    completeLater(takeAnswer(m_mutex, m_openPanels, m_openPanelResponses, panel), std::move(completion));
}

void SimDesktop::queueOpenPanelResponse(OpenPanelResponse r)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openPanelResponses.push_back(std::move(r));
}

QList<OpenPanelRequest> SimDesktop::openPanelsShown() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openPanels;
}

// ---- Workspace, session and input context

QList<WindowInfo> SimDesktop::windowList() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<WindowInfo> out;
    // A window without a behaviour of its own gets the default one, which is not minimised, so it
    // is listed. The front-to-back order of m_windows is kept.
    for (const WindowInfo& w : m_windows)
        if (!m_windowBehaviour.value(w.windowNumber).minimized)
            out.append(w);
    return out;
}

std::optional<WindowInfo> SimDesktop::focusedWindow(qint64 pid) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The remembered number can outlive its window, since removing a window does not clear it. The
    // search through m_windows makes such a number answer nothing, and the owner check rules out a
    // window of another app that took over the number.
    const qint64 number = m_focusedWindowByPid.value(pid, 0);
    for (const auto& w : m_windows)
        if (w.windowNumber == number && w.ownerPid == pid)
            return w;
    return std::nullopt;
}

QString SimDesktop::wifiNetworkName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_wifiName;
}

QString SimDesktop::keyboardLayout() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_keyboardLayout;
}

double SimDesktop::secondsSinceLastInputEvent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Before the first noted input the idle time is 0. After input at 100 a clock at 130 gives 30;
    // a clock set back to 90 gives 0 instead of -10.
    if (!m_lastInputTime)
        return 0;
    return std::max(0.0, clock().now() - *m_lastInputTime);
}

qint64 SimDesktop::secureInputProcessId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_secureInputPid;
}

void SimDesktop::deliverUserNotification(const UserNotification& n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_userNotifications.append(n);
}

void SimDesktop::addWindow(const WindowInfo& w)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Removing the old entry first keeps window numbers unique, which findWindow relies on. A
    // missing owner name is filled in from the apps known at this moment, so launch the app before
    // adding its window. Adding neither focuses the window nor posts anything.
    removeWindowLocked(w.windowNumber);
    m_windows.prepend(w);
    // The server names the owner as the running app is called.
    if (m_windows.first().ownerName.isEmpty())
        for (const RunningApplication& a : m_apps)
            if (a.pid == w.ownerPid)
                m_windows.first().ownerName = a.name;
}

void SimDesktop::removeWindow(qint64 windowNumber)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    removeWindowLocked(windowNumber);
}

bool SimDesktop::setWindowTitle(qint64 windowNumber, const QString& title)
{
    // Copied out under the lock, because the pointer from findWindow must not be used once the
    // lock is gone.
    qint64 pid = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        WindowInfo* w = findWindow(windowNumber);
        if (!w)
            return false;
        w->title = title;
        pid = w->ownerPid;
    }
    // Posted even when the title is the same as before, unlike the Wi-Fi name and keyboard layout.
    // Accessibility observers of the window element are told afterwards.
    NotificationCenter::defaultCenter().post(QLatin1String(WorkspaceNotifications::windowTitleDidChange), nullptr,
                                             {{QLatin1String(WorkspaceNotifications::kPidKey), pid},
                                              {QLatin1String(WorkspaceNotifications::kWindowNumberKey), windowNumber},
                                              {QLatin1String(WorkspaceNotifications::kTitleKey), title}});
    axDeliver(AXElement{AXElement::Kind::Window, pid, windowNumber}, QLatin1String(AX::titleChanged));
    return true;
}

bool SimDesktop::focusWindow(qint64 windowNumber)
{
    qint64 pid = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        WindowInfo* found = findWindow(windowNumber);
        if (!found)
            return false;
        // A copy is needed: found points into m_windows, and the removal on the next line would
        // leave it dangling.
        const WindowInfo w = *found;
        removeWindowLocked(windowNumber);
        m_windows.prepend(w);
        pid = w.ownerPid;
        // Focus is kept per app. The frontmost app is not touched, so bringing the owner forward
        // takes activateApplication as well.
        m_focusedWindowByPid.insert(pid, windowNumber);
    }
    NotificationCenter::defaultCenter().post(QLatin1String(WorkspaceNotifications::focusedWindowDidChange), nullptr,
                                             {{QLatin1String(WorkspaceNotifications::kPidKey), pid},
                                              {QLatin1String(WorkspaceNotifications::kWindowNumberKey), windowNumber}});
    // Reported on the app element, not on the window, so only observers registered on the app hear
    // of it.
    axDeliver(AXElement{AXElement::Kind::Application, pid, 0}, QLatin1String(AX::focusedWindowChanged));
    return true;
}

// The pointer leads into m_windows: it is good only while the caller holds the lock and the list
// is not changed.
WindowInfo* SimDesktop::findWindow(qint64 windowNumber)
{
    for (auto& w : m_windows)
        if (w.windowNumber == windowNumber)
            return &w;
    return nullptr;
}

void SimDesktop::removeWindowLocked(qint64 windowNumber)
{
    m_windows.removeIf([&](const WindowInfo& o) { return o.windowNumber == windowNumber; });
}

void SimDesktop::replaceAndPost(QString& field, const QString& value, const char* notification, const char* key)
{
    {
        // field is a member guarded by m_mutex, so it is compared and set under the lock. The post
        // below sends value instead, which needs no lock. An equal value ends here without a
        // notification; setting the layout to its initial "us", for example, is silent.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (field == value)
            return;
        field = value;
    }
    NotificationCenter::defaultCenter().post(QLatin1String(notification), nullptr, {{QLatin1String(key), value}});
}

void SimDesktop::setWifiNetworkName(const QString& ssid)
{
    replaceAndPost(m_wifiName, ssid, WorkspaceNotifications::wifiNetworkDidChange, WorkspaceNotifications::kSSIDKey);
}

void SimDesktop::setKeyboardLayout(const QString& layout)
{
    replaceAndPost(m_keyboardLayout, layout, WorkspaceNotifications::keyboardLayoutDidChange,
                   WorkspaceNotifications::kKeyboardLayoutKey);
}

void SimDesktop::noteUserInput()
{
    const double now = clock().now();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the latest input counts; each call restarts the idle time that
    // secondsSinceLastInputEvent() measures on the same clock.
    m_lastInputTime = now;
}

void SimDesktop::setSecureInputProcessId(qint64 pid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_secureInputPid = pid;
}

QList<UserNotification> SimDesktop::userNotificationsShown() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_userNotifications;
}

void SimDesktop::runWithProgress(const ProgressRequest& request, const std::function<void(const ProgressReport&)>& work)
{
    double cancelAt = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progress.append(request);
        // The share is used up by this run: it goes back to -1, so the next work is not cancelled
        // unless cancelProgressAt is called again.
        cancelAt = std::exchange(m_cancelProgressAt, -1);
    }
    // The work runs in this call and without the lock, as each report takes the lock itself and
    // the work may use the desktop.
    work([this, cancelAt](qint64 done, qint64 total) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progressReports << QStringLiteral("%1/%2").arg(done).arg(total);
        // True means go on, false that the user cancelled; stopping is up to the work, and later
        // reports are still recorded. With a share of 0.5 and a total of 200, a report of 99 goes
        // on and one of 100 cancels. A total of 0 never cancels, and a share of 0 cancels at the
        // first report with a positive total.
        return !(cancelAt >= 0 && total > 0 && double(done) >= cancelAt * double(total));
    });
}

QList<ProgressRequest> SimDesktop::progressShown() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progress;
}

QStringList SimDesktop::progressReports() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progressReports;
}

void SimDesktop::cancelProgressAt(double share)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Takes effect for the next runWithProgress; a run already going has its own copy of the
    // share.
    m_cancelProgressAt = share;
}

// ---- Application activation, links and files

void SimDesktop::activateIgnoringOtherApps()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only counted: the frontmost app stays the same and no notification is posted.
    ++m_activations;
}

void SimDesktop::setActivationPolicy(ActivationPolicy policy)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_activationPolicy = policy;
}

ActivationPolicy SimDesktop::activationPolicy() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_activationPolicy;
}

bool SimDesktop::openURL(const QUrl& url)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before the check, so openedURLs() also lists addresses that were answered with
    // false.
    m_openedURLs.append(url);
    return url.isValid();
}

void SimDesktop::revealInFileManager(const QString& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_revealedPaths.append(path);
}

int SimDesktop::activationCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_activations;
}

bool SimDesktop::openDocument(const QString& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openedDocuments.append(path);
    // The path is recorded whether or not it exists. The check looks at the real file system,
    // where a folder counts as existing too.
    return QFileInfo::exists(path);
}

QStringList SimDesktop::openedDocuments() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openedDocuments;
}

QList<QUrl> SimDesktop::openedURLs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openedURLs;
}

QStringList SimDesktop::revealedPaths() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_revealedPaths;
}

bool SimDesktop::launchApplicationWithIdentifier(const QString& identifier)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The answer is true for any identifier, and no app joins the running ones. To play the start
    // as well, call launchApplication, which also posts the notification.
    m_launchRequests.append(identifier);
    return true;
}

QStringList SimDesktop::launchRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_launchRequests;
}

} // namespace pvl
