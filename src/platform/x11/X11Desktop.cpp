/*
 * Answers questions about running applications, windows, screens, input and keyboard layout from
 * the X server, /proc and AT-SPI. Events from the shared connection enter at onEvent, which calls
 * the refresh methods; these compare fresh readings with the cached state and post notifications
 * for what differs. Some queries return that cache, others ask the server at the time of the call.
 * The cache is guarded by m_mutex, which is held for lookups and updates but not across server
 * requests, file reads or posted notifications. The constructor fills the cache without notifying,
 * so only later changes are announced. Accessibility requests try the desktop's own windows first
 * and then go to AT-SPI.
 */
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11FrameTracker.h"

#include <QSet>

#include "platform/core/NotificationCenter.h"
#include "platform/desktop/WorkspaceNotifications.h"
#include "platform/notify/UserNotificationCenter.h"
#include "platform/x11/AtSpiAccessibility.h"
#include "platform/x11/NetworkManagerWifi.h"
#include "platform/x11/X11WorkArea.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/screensaver.h>
// The XKB header names a member "explicit", which C++ reserves.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>

namespace pvl {

namespace {

// The kernel's largest process id (pid_max cannot be set above it).
constexpr qint64 kMaxPid = 4194304;
// What is read of a process's files under /proc.
constexpr qint64 kMaxProcFileBytes = 256 * 1024;

// Window layers as the window list reports them: normal windows 0, windows kept above
// 3, docks and panels 20, menus and tooltips 101.
constexpr int kLayerAbove = 3;
constexpr int kLayerDock = 20;
constexpr int kLayerMenu = 101;

// The range check comes first because the number may be whatever a client wrote in a window
// property: a 32-bit value such as 4294967295 is turned down without building a path for it.
bool processExists(qint64 pid)
{
    return pid > 0 && pid <= kMaxPid && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// An empty result stands for an unreadable file, a process that has ended and a file with no
// content alike; callers treat them the same.
QByteArray readProcFile(qint64 pid, const char* name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // One bounded read: a longer file is cut at the limit, so an environment variable that lies
    // beyond it is not found.
    return f.read(kMaxProcFileBytes);
}

// The desktop file a launcher named in the process's environment, if any.
QString launchedDesktopFile(qint64 pid)
{
    // The "=" belongs to the key, so a variable whose longer name starts the same way does not
    // match, and cutting off the key's length leaves just the value.
    static const QByteArray key("GIO_LAUNCHED_DESKTOP_FILE=");
    for (const QByteArray& var : readProcFile(pid, "environ").split('\0'))
        if (var.startsWith(key))
            return QString::fromLocal8Bit(var.mid(key.size()));
    return {};
}

// The application travels as a copy inside the variant, so receivers keep the description as it
// was at posting, whatever happens to m_apps afterwards.
void postApplication(const char* name, const RunningApplication& app)
{
    NotificationCenter::defaultCenter().post(
        QLatin1String(name), nullptr,
        {{QLatin1String(WorkspaceNotifications::kApplicationKey), QVariant::fromValue(app)}});
}

// The pid and window number go in after the extras and would replace extras under the same keys,
// so those two entries can be relied on.
void postWindowChange(const char* name, qint64 pid, xcb_window_t window, const QVariantMap& extra = {})
{
    QVariantMap info = extra;
    info.insert(QLatin1String(WorkspaceNotifications::kPidKey), pid);
    info.insert(QLatin1String(WorkspaceNotifications::kWindowNumberKey), qint64(window));
    NotificationCenter::defaultCenter().post(QLatin1String(name), nullptr, info);
}

} // namespace

// The connection is held by reference and used again in the destructor, so it must outlive this
// object.
X11Desktop::X11Desktop(X11Connection& connection, QStringList dataDirs, QObject* parent)
    : QObject(parent), m_x(connection), m_entries(std::move(dataDirs))
{
    // Both helpers are made before the connection check because neither takes the X connection,
    // and methods such as wifiNetworkName() and axApplicationElement() use them without a null
    // check even when there is no display.
    m_wifi = std::make_unique<NetworkManagerWifi>();
    m_accessibility = std::make_unique<AtSpiAccessibility>();
    if (!m_x.isConnected())
        return;
    // These names are looked up all the time, several of them for each property event; fetching
    // them together here costs one round trip, and later atom() calls for them come from the
    // cache.
    m_x.internAtoms({"_NET_SUPPORTING_WM_CHECK",
                     "_NET_WM_STRUT_PARTIAL",
                     "_NET_WM_STRUT",
                     "_NET_CLIENT_LIST",
                     "_NET_CLIENT_LIST_STACKING",
                     "_NET_ACTIVE_WINDOW",
                     "_NET_WM_PID",
                     "_NET_WM_NAME",
                     "UTF8_STRING",
                     "_NET_WM_WINDOW_TYPE",
                     "_NET_WM_WINDOW_TYPE_DESKTOP",
                     "_NET_WM_WINDOW_TYPE_DOCK",
                     "_NET_WM_WINDOW_TYPE_MENU",
                     "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                     "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                     "_NET_WM_WINDOW_TYPE_TOOLTIP",
                     "_NET_WM_STATE",
                     "_NET_WM_STATE_HIDDEN",
                     "_NET_WM_STATE_ABOVE",
                     "_NET_WM_WINDOW_OPACITY",
                     "_NET_WORKAREA",
                     "_NET_CURRENT_DESKTOP",
                     "_NET_WM_DESKTOP",
                     "_XKB_RULES_NAMES"});

    // XKB wants a client to agree on a version (1.0 here) before its other requests. When that
    // fails, m_xkbFirstEvent is not set here; onEvent and readKeyboardLayout take a zero there as
    // the sign to leave XKB alone.
    X11Reply<xcb_xkb_use_extension_reply_t> xkb(
        xcb_xkb_use_extension_reply(m_x.connection(), xcb_xkb_use_extension(m_x.connection(), 1, 0), nullptr));
    if (xkb && xkb->supported) {
        m_xkbFirstEvent = m_x.extensionFirstEvent(&xcb_xkb_id);
        // State notifications are selected whole, with no list of details. They therefore also
        // arrive when modifier keys go up or down, and refreshKeyboardLayout drops those by
        // comparing the layout with the cached one.
        xcb_xkb_select_events(m_x.connection(), XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0,
                              XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, nullptr);
    }
    if (!windowManagerSpeaksEwmh())
        qWarning("The window manager does not speak EWMH (no _NET_SUPPORTING_WM_CHECK): the active window, the "
                 "work area and desktops are unknown; window actions find windows through accessibility only and "
                 "each screen is usable in full.");
    // The tracker has to exist before the subscription, since onEvent uses it on each event
    // without checking.
    m_frameTracker = std::make_unique<X11FrameTracker>(m_x);
    m_subscription = m_x.subscribe([this](const xcb_generic_event_t* e) { onEvent(e); });
    // Property events are asked for before the first reading: a change made between the two then
    // still brings an event, where the opposite order would lose it. Clients are read before the
    // active window because refreshActive finds the window's pid in the map that refreshClients
    // fills.
    m_x.addEventMask(m_x.root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    refreshClients(false);
    refreshActive(false);
    refreshKeyboardLayout(false);
}

// The handler captured a plain pointer to this object, so it must be gone before the members are.
// Subscription ids start at 1, which leaves 0 to mean that the constructor returned before
// subscribing.
X11Desktop::~X11Desktop()
{
    if (m_subscription)
        m_x.unsubscribe(m_subscription);
}

// ---- events

void X11Desktop::onEvent(const xcb_generic_event_t* event)
{
    // The tracker gets the event before any filtering, because the branches below return early for
    // events that may still matter to it.
    m_frameTracker->onEvent(event);
    // The top bit only marks events that a client sent with SendEvent. Without the mask a sent
    // PropertyNotify would read as 156 (28 + 128) and match nothing below.
    const uint8_t type = event->response_type & 0x7f;
    // All XKB events share one event code, and the kind is in xkbType; the zero check keeps a
    // server without XKB from matching type 0.
    if (m_xkbFirstEvent && type == m_xkbFirstEvent) {
        if (reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event)->xkbType == XCB_XKB_STATE_NOTIFY)
            refreshKeyboardLayout(true);
        return;
    }
    if (type != XCB_PROPERTY_NOTIFY)
        return;
    const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (e->window == m_x.root()) {
        // A restack changes only the stacking list, yet it takes the same path: refreshClients
        // then finds no new or missing windows and posts nothing.
        if (e->atom == m_x.atom("_NET_CLIENT_LIST") || e->atom == m_x.atom("_NET_CLIENT_LIST_STACKING"))
            refreshClients(true);
        else if (e->atom == m_x.atom("_NET_ACTIVE_WINDOW"))
            refreshActive(true);
        else if (e->atom == m_x.atom("_XKB_RULES_NAMES"))
            refreshKeyboardLayout(true);
        return;
    }
    // Events for other windows arrive because refreshClients asked for them. The connection is
    // shared, so windows outside the client list may show up too; postTitleChange ignores those.
    if (e->atom == m_x.atom("_NET_WM_NAME") || e->atom == XCB_ATOM_WM_NAME)
        postTitleChange(e->window);
}

// Compares the window manager's client list with the cached one. An application counts as running
// while at least one listed window has its pid, so launches and ends are derived from windows, not
// from processes. With notify false the cache is updated and nothing is posted.
void X11Desktop::refreshClients(bool notify)
{
    // A missing property reads as an empty list, and all cached applications then count as ended.
    QList<quint32> clients = m_x.cardinals(m_x.root(), m_x.atom("_NET_CLIENT_LIST"));
    QHash<xcb_window_t, qint64> known;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        known = m_pidByWindow;
    }
    // Windows and their pids, read outside the lock; a window that vanished in between
    // simply has no pid.
    QHash<xcb_window_t, qint64> pidByWindow;
    QList<xcb_window_t> added;
    for (quint32 w : clients) {
        // A window seen before keeps its pid, so only new windows cost requests. That includes a
        // pid of 0: a window without a known owner is not looked up again while it stays listed.
        if (known.contains(w)) {
            pidByWindow.insert(w, known.value(w));
            continue;
        }
        pidByWindow.insert(w, pidOfWindow(w));
        added << w;
    }
    // Events are requested before the titles are read further down, so a title that changes in
    // between is still reported by an event.
    for (xcb_window_t w : added)
        m_x.addEventMask(w, XCB_EVENT_MASK_PROPERTY_CHANGE);

    QList<RunningApplication> launched;
    QList<RunningApplication> ended;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Windows with no known pid are left out, so they neither keep an application alive nor
        // create one. If pid 500 owns two windows, closing the first leaves 500 in the set;
        // closing the second removes it and ends the application.
        QSet<qint64> livePids;
        for (qint64 pid : pidByWindow)
            if (pid > 0)
                livePids.insert(pid);
        // The ended applications are copied before the removal, since their notifications need the
        // full description.
        for (const auto& app : std::as_const(m_apps))
            if (!livePids.contains(app.pid))
                ended << app;
        m_apps.removeIf([&](const RunningApplication& a) { return !livePids.contains(a.pid); });
        for (xcb_window_t w : added) {
            const qint64 pid = pidByWindow.value(w);
            // One entry per pid: a further window of a known application is no launch. Two new
            // windows of the same pid in one pass also give one entry, because the first has
            // already been appended when the second is checked.
            if (pid <= 0 || std::any_of(m_apps.cbegin(), m_apps.cend(), [&](const auto& a) { return a.pid == pid; }))
                continue;
            // An entry holding just the pid goes in now and gets its description after the lock is
            // released, so another thread reading m_apps in between can see it without a name.
            m_apps << RunningApplication{};
            launched << m_apps.last();
            launched.last().pid = pid;
            m_apps.last().pid = pid;
        }
        // Forgetting the titles of closed windows keeps the map from growing, and stops a later
        // window that is given the same id from being compared with an old title.
        for (auto it = m_titleByWindow.begin(); it != m_titleByWindow.end();)
            it = pidByWindow.contains(it.key()) ? std::next(it) : m_titleByWindow.erase(it);
        // Once its remembered window has closed, an application has no entry here, and
        // focusedWindow() falls back to its front window until another one becomes active.
        for (auto it = m_focusedWindowByPid.begin(); it != m_focusedWindowByPid.end();)
            it = pidByWindow.contains(it.value()) ? std::next(it) : m_focusedWindowByPid.erase(it);
        // With 0 no application is in front, as m_apps holds only positive pids. The next
        // activation then differs from the stored pid and is announced.
        if (!livePids.contains(m_frontmostPid))
            m_frontmostPid = 0;
        // Replaced in the same locked section as the application list and the other maps, so
        // readers do not meet a pid map from one state and applications from another.
        m_pidByWindow = pidByWindow;
    }
    // The new apps' descriptions read /proc and the window's class: outside the lock.
    for (RunningApplication& app : launched) {
        // The search cannot come up empty: each launched pid was taken from a window in added, so
        // the result is dereferenced without a check.
        const xcb_window_t window = *std::find_if(added.cbegin(), added.cend(),
                                                  [&](xcb_window_t w) { return pidByWindow.value(w) == app.pid; });
        app = describeApplication(app.pid, window);
        // The lock is taken anew for each application, as describing one can take several round
        // trips. The entry is found by pid because positions in m_apps may have changed since it
        // was added.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& a : m_apps)
            if (a.pid == app.pid)
                a = app;
    }
    // Recording the first title gives postTitleChange something to compare with; otherwise the
    // first event for an unchanged title would look like a change.
    for (xcb_window_t w : added) {
        const QString title = windowTitle(w);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_titleByWindow.insert(w, title);
    }
    if (!notify)
        return;
    // Posted with the lock released: a receiver that calls back into runningApplications() or a
    // similar method would otherwise deadlock on the non-recursive mutex.
    for (const auto& app : std::as_const(ended))
        postApplication(WorkspaceNotifications::didTerminateApplication, app);
    for (const auto& app : std::as_const(launched))
        postApplication(WorkspaceNotifications::didLaunchApplication, app);
}

// Tells two changes apart: another application coming to the front, and another window getting the
// focus. Going from one window to another of the same pid is only the second.
void X11Desktop::refreshActive(bool notify)
{
    const xcb_window_t active = m_x.cardinal(m_x.root(), m_x.atom("_NET_ACTIVE_WINDOW")).value_or(XCB_WINDOW_NONE);
    // No active window counts as known, so losing the focus does not trigger a new reading of the
    // client list. For an unlisted window the list is refreshed first, which also posts the launch
    // ahead of the activation.
    bool known;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        known = active == XCB_WINDOW_NONE || m_pidByWindow.contains(active);
    }
    // The window manager may announce the new window active before listing it.
    if (!known)
        refreshClients(notify);

    std::optional<RunningApplication> activated;
    bool focusChanged = false;
    qint64 pid = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pid = m_pidByWindow.value(active, 0);
        focusChanged = active != m_activeWindow;
        m_activeWindow = active;
        // When no window is active or its owner is unknown, the frontmost pid stays as it was.
        // Going from a window of pid 500 to none and back thus posts no second activation, though
        // the return does post a focus change.
        if (pid > 0) {
            m_focusedWindowByPid.insert(pid, active);
            if (pid != m_frontmostPid) {
                m_frontmostPid = pid;
                for (const auto& a : std::as_const(m_apps))
                    if (a.pid == pid)
                        activated = a;
            }
        }
    }
    if (!notify)
        return;
    // The activation goes out before the focus change, so a receiver of the latter has already
    // heard which application is in front.
    if (activated)
        postApplication(WorkspaceNotifications::didActivateApplication, *activated);
    if (focusChanged && pid > 0) {
        postWindowChange(WorkspaceNotifications::focusedWindowDidChange, pid, active);
        // Accessibility observers hear of the same change on the application's element, which
        // carries the pid and no window id.
        m_accessibility->deliver(AXElement{AXElement::Kind::Application, pid, 0},
                                 QLatin1String(AX::focusedWindowChanged));
    }
}

void X11Desktop::postTitleChange(xcb_window_t window)
{
    // The title is read afresh by windowTitle whichever of the two properties changed. The second
    // event of a pair therefore yields the text already stored by the first, and stops at the
    // comparison.
    const QString title = windowTitle(window);
    qint64 pid = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_pidByWindow.contains(window) || m_titleByWindow.value(window) == title)
            return; // WM_NAME and _NET_WM_NAME usually change together: told once
        m_titleByWindow.insert(window, title);
        pid = m_pidByWindow.value(window);
    }
    // A listed window whose owner is unknown is still reported, with pid 0.
    postWindowChange(WorkspaceNotifications::windowTitleDidChange, pid, window,
                     {{QLatin1String(WorkspaceNotifications::kTitleKey), title}});
    m_accessibility->deliver(AXElement{AXElement::Kind::Window, pid, qint64(window)}, QLatin1String(AX::titleChanged));
}

// ---- applications and windows

qint64 X11Desktop::pidOfWindow(xcb_window_t window) const
{
    // The window's own claim counts only if such a process exists here. A client in a separate pid
    // namespace, for example, may state a number that means nothing on this side, and then the
    // server is asked.
    const auto netPid = m_x.cardinal(window, m_x.atom("_NET_WM_PID"));
    if (netPid && processExists(qint64(*netPid)))
        return qint64(*netPid);
    // The server knows the pid of local clients, whatever the window claims; it answers
    // for the client that made the window even after the window is gone, so the window
    // must still exist.
    X11Reply<xcb_get_window_attributes_reply_t> exists(xcb_get_window_attributes_reply(
        m_x.connection(), xcb_get_window_attributes(m_x.connection(), window), nullptr));
    if (!exists)
        return 0;
    // Asks for one thing only, the local pid of the client that created this window; a client
    // connected from another machine has none to report.
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    xcb_generic_error_t* error = nullptr;
    X11Reply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(m_x.connection(), xcb_res_query_client_ids(m_x.connection(), 1, &spec), &error));
    // xcb leaves the error to the caller to release, while X11Reply owns just the reply; free()
    // accepts the null pointer left when there was no error.
    std::free(error);
    if (!reply)
        return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        // The length is in bytes and the pid is one 32-bit value, so a shorter entry is skipped
        // before it is read.
        if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) || it.data->length < 4)
            continue;
        const qint64 pid = *xcb_res_client_id_value_value(it.data);
        if (processExists(pid))
            return pid;
    }
    return 0;
}

// The UTF-8 title wins whenever the property can be read, even if its text is empty; the older
// WM_NAME is used only when it is missing. A window with neither, or one that has gone, has an
// empty title.
QString X11Desktop::windowTitle(xcb_window_t window) const
{
    if (auto t = m_x.text(window, m_x.atom("_NET_WM_NAME")))
        return *t;
    return m_x.text(window, XCB_ATOM_WM_NAME).value_or(QString());
}

// Finds the desktop entry for a window from four hints: the launcher's file, the two parts of
// WM_CLASS and the program's name. Null means that the caller has to describe the application
// without an entry.
const DesktopEntry* X11Desktop::entryOf(qint64 pid, xcb_window_t window) const
{
    // WM_CLASS holds the instance and then the class; value() turns a missing part into an empty
    // string.
    const QStringList wmClass = m_x.texts(window, XCB_ATOM_WM_CLASS);
    const QString instance = wmClass.value(0), cls = wmClass.value(1);
    // The exe link cannot be read for some processes, such as those of other users. The name in
    // comm then stands in, which the kernel cuts to 15 characters and ends with a newline, hence
    // the trimming.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    const QString executableName =
        exe.isEmpty() ? QString::fromUtf8(readProcFile(pid, "comm")).trimmed() : QFileInfo(exe).fileName();
    const QString launched = launchedDesktopFile(pid);
    const DesktopEntry* entry = m_entries.match(launched, instance, cls, executableName);
    // A program started with a window class of its own (xterm -class, a browser's web
    // app) is an application of its own: the entry found by its instance or program
    // name is the program's, not this class's, unless the launcher named it.
    const bool ownClass = !cls.isEmpty() && cls.compare(instance, Qt::CaseInsensitive) != 0 &&
        cls.compare(executableName, Qt::CaseInsensitive) != 0;
    // Take a terminal started with class "Foo", instance "xterm" and program "xterm". The class
    // differs from both, the entry found is the terminal's, and "Foo" alone matches no entry, so
    // the result is null and describeApplication uses "Foo". An entry that the class finds by
    // itself, or that the launcher named, is kept.
    if (entry && ownClass && entry->path != launched && !m_entries.match(QString(), QString(), cls, QString()))
        return nullptr;
    return entry;
}

QString X11Desktop::applicationIconName(qint64 pid) const
{
    xcb_window_t window = XCB_WINDOW_NONE;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The loop ends at the first window of the pid. The hash has no fixed order, so with
        // several windows it is open which of them supplies the class for the lookup.
        for (auto it = m_pidByWindow.cbegin(); it != m_pidByWindow.cend() && !window; ++it)
            if (it.value() == pid)
                window = it.key();
    }
    const DesktopEntry* e = window ? entryOf(pid, window) : nullptr;
    return e ? e->icon : QString();
}

// Reads only /proc, the window and the desktop entries, not the application cache, which lets
// refreshClients call it without the lock.
RunningApplication X11Desktop::describeApplication(qint64 pid, xcb_window_t window) const
{
    RunningApplication app;
    app.pid = pid;
    app.executablePath = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    app.processName = QString::fromUtf8(readProcFile(pid, "comm")).trimmed();
    const QStringList wmClass = m_x.texts(window, XCB_ATOM_WM_CLASS);
    const QString instance = wmClass.value(0);
    const QString cls = wmClass.value(1);
    if (const DesktopEntry* e = entryOf(pid, window)) {
        app.bundleIdentifier = e->id;
        app.name = e->name;
        app.bundlePath = e->path;
    } else {
        // Without an entry the class serves as identifier, then the instance, then the process
        // name: class "XTerm" with instance "xterm" gives "XTerm".
        app.bundleIdentifier = !cls.isEmpty() ? cls : (!instance.isEmpty() ? instance : app.processName);
        app.name = app.bundleIdentifier;
    }
    // Covers a desktop entry that has no name. If the process has ended as well, comm is empty and
    // so is the name.
    if (app.name.isEmpty())
        app.name = app.processName;
    return app;
}

QList<RunningApplication> X11Desktop::runningApplications() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_apps;
}

// Nothing is returned when no listed application has the frontmost pid, including the value 0 set
// when the frontmost one ended.
std::optional<RunningApplication> X11Desktop::frontmostApplication() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& a : m_apps)
        if (a.pid == m_frontmostPid)
            return a;
    return std::nullopt;
}

qint64 X11Desktop::currentProcessId() const
{
    return QCoreApplication::applicationPid();
}

// Describes one window, or returns nothing when it has vanished or does not qualify. With
// onScreenOnly false, unmapped and minimised windows are described too.
std::optional<WindowInfo> X11Desktop::readWindow(xcb_window_t window, qint64 pid, bool onScreenOnly) const
{
    xcb_connection_t* c = m_x.connection();
    // All three requests are sent before the first reply is awaited, so they share one round trip
    // instead of taking three.
    const auto attributesCookie = xcb_get_window_attributes(c, window);
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto originCookie = xcb_translate_coordinates(c, window, m_x.root(), 0, 0);
    X11Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    X11Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    X11Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, originCookie, nullptr));
    // Checked only after all three replies were collected: a reply that is not fetched would stay
    // queued in the connection.
    if (!attributes || !geometry || !origin)
        return std::nullopt; // the window is gone
    // Viewable means that the window and all its ancestors are mapped, so a mapped window inside
    // an unmapped frame is left out as well.
    if (onScreenOnly && attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return std::nullopt;

    WindowInfo info;
    const QList<quint32> types = m_x.cardinals(window, m_x.atom("_NET_WM_WINDOW_TYPE"));
    const QList<quint32> states = m_x.cardinals(window, m_x.atom("_NET_WM_STATE"));
    // The desktop background is dropped in both modes, so it can neither be listed nor be picked
    // as an application's window.
    if (types.contains(m_x.atom("_NET_WM_WINDOW_TYPE_DESKTOP")))
        return std::nullopt;
    // Some window managers keep minimised windows mapped, where the map state alone would let them
    // through.
    if (onScreenOnly && states.contains(m_x.atom("_NET_WM_STATE_HIDDEN")))
        return std::nullopt;
    // The layers are tried from highest to lowest, and the later checks run only while the layer
    // is still 0: a dock that is also kept above others reports 20, not 3.
    for (const char* menu : {"_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                             "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP"})
        if (types.contains(m_x.atom(menu)))
            info.layer = kLayerMenu;
    if (!info.layer && types.contains(m_x.atom("_NET_WM_WINDOW_TYPE_DOCK")))
        info.layer = kLayerDock;
    if (!info.layer && states.contains(m_x.atom("_NET_WM_STATE_ABOVE")))
        info.layer = kLayerAbove;
    // The property spans the full 32-bit range: 0xffffffff gives 1.0 and 0x7fffffff about 0.5.
    // Without it alpha keeps its default.
    if (const auto opacity = m_x.cardinal(window, m_x.atom("_NET_WM_WINDOW_OPACITY")))
        info.alpha = double(*opacity) / double(0xffffffffu);
    info.windowNumber = qint64(window);
    info.ownerPid = pid;
    info.title = windowTitle(window);
    // The bounds are the frame the window manager draws, as the window's element tells.
    info.bounds = windowFrame(window).value_or(QRectF(origin->dst_x, origin->dst_y, geometry->width, geometry->height));
    return info;
}

QList<WindowInfo> X11Desktop::windowList() const
{
    return listWindows(true);
}

// Returns the windows front to back. Callers depend on that order: focusedWindow and
// windowOfElement take the first match as the front-most one.
QList<WindowInfo> X11Desktop::listWindows(bool onScreenOnly) const
{
    // Not every window manager offers the stacking list. The plain client list is in order of
    // mapping, so in that case the result only approximates the order on screen.
    QList<quint32> stacking = m_x.cardinals(m_x.root(), m_x.atom("_NET_CLIENT_LIST_STACKING"));
    if (stacking.isEmpty())
        stacking = m_x.cardinals(m_x.root(), m_x.atom("_NET_CLIENT_LIST"));
    QHash<xcb_window_t, qint64> pids;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pids = m_pidByWindow;
    }
    QList<WindowInfo> windows;
    // The stacking list runs bottom to top.
    for (auto it = stacking.crbegin(); it != stacking.crend(); ++it) {
        // The walk is backwards, so a stacking list of A, B, C comes out as C, B, A.
        const xcb_window_t w = *it;
        // A window listed before refreshClients has seen it gets its pid looked up here. Testing
        // with contains() rather than for a non-zero pid spares repeated lookups for windows with
        // an unknown owner.
        const qint64 pid = pids.contains(w) ? pids.value(w) : pidOfWindow(w);
        if (auto info = readWindow(w, pid, onScreenOnly))
            windows << *info;
    }
    return windows;
}

std::optional<WindowInfo> X11Desktop::focusedWindow(qint64 pid) const
{
    xcb_window_t window = XCB_WINDOW_NONE;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        window = m_focusedWindowByPid.value(pid, XCB_WINDOW_NONE);
    }
    // The remembered window is read without the on-screen condition, so it still answers while
    // minimised; if it has vanished, the search below takes over.
    if (window != XCB_WINDOW_NONE)
        if (auto info = readWindow(window, pid, false))
            return info;
    // An app that was never active: its front window.
    for (const WindowInfo& w : windowList())
        if (w.ownerPid == pid && w.layer == 0)
            return w;
    return std::nullopt;
}

// ---- screens, pointer, idle time, keyboard layout

QList<Screen> X11Desktop::screens() const
{
    QList<Screen> out;
    if (!m_x.isConnected())
        return out;
    xcb_connection_t* c = m_x.connection();
    // The first event code doubles as a test for the extension. Sending a RandR request to a
    // server without it would close the whole connection.
    if (m_x.extensionFirstEvent(&xcb_randr_id)) {
        X11Reply<xcb_randr_get_monitors_reply_t> monitors(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, m_x.root(), 1), nullptr));
        if (monitors) {
            // Numbers follow the server's order and are given before the primary monitor moves to
            // the front of the list. If the primary is the second one reported, it comes first in
            // the result with display number 2.
            quint32 number = 0;
            for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                Screen s;
                s.frame = QRectF(it.data->x, it.data->y, it.data->width, it.data->height);
                s.name = m_x.atomName(it.data->name);
                s.displayNumber = ++number;
                // Monitors may report no physical size, as virtual ones often do; the check avoids
                // a division by zero and leaves size and resolution at their defaults.
                if (it.data->width_in_millimeters > 0 && it.data->height_in_millimeters > 0) {
                    s.physicalSize = QSizeF(it.data->width_in_millimeters, it.data->height_in_millimeters);
                    // Dots per inch across the width: 1920 pixels on 508 mm give 1920 * 25.4 / 508
                    // = 96.
                    s.resolution = it.data->width * 25.4 / it.data->width_in_millimeters;
                }
                // Laptop panels are named eDP or LVDS by the drivers.
                s.builtIn = s.name.startsWith(QLatin1String("eDP")) || s.name.startsWith(QLatin1String("LVDS"));
                if (it.data->primary)
                    out.prepend(s);
                else
                    out.append(s);
            }
        }
    }
    // Without usable monitor data, the whole root window counts as a single screen; its visible
    // frame is filled in below like that of the others.
    if (out.isEmpty() && m_x.screen())
        out << Screen{QRectF(0, 0, m_x.screen()->width_in_pixels, m_x.screen()->height_in_pixels), QRectF(),
                      QStringLiteral("Screen")};
    // The work area leaves out panels and docks (X11WorkArea.h).
    const QList<quint32> workareas = m_x.cardinals(m_x.root(), m_x.atom("_NET_WORKAREA"));
    // The work area property holds four numbers per virtual desktop, so desktop 2 uses entries 8
    // to 11.
    const quint32 desk = m_x.cardinal(m_x.root(), m_x.atom("_NET_CURRENT_DESKTOP")).value_or(0);
    std::optional<QRectF> workarea;
    // A list too short for the current desktop leaves the work area unset. The index is computed
    // in the wider type because a desktop number of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass the check.
    if (qsizetype(desk) * 4 + 3 < workareas.size())
        workarea =
            QRectF(workareas[desk * 4], workareas[desk * 4 + 1], workareas[desk * 4 + 2], workareas[desk * 4 + 3]);
    const QSizeF desktopSize =
        m_x.screen() ? QSizeF(m_x.screen()->width_in_pixels, m_x.screen()->height_in_pixels) : QSizeF();
    // Struts are collected only for several screens; with a single one, the requests for each
    // client window are spared.
    const QList<X11WorkArea::Strut> panelStruts = out.size() > 1 ? struts(desktopSize) : QList<X11WorkArea::Strut>();
    for (Screen& s : out)
        s.visibleFrame = X11WorkArea::visibleFrame(s.frame, int(out.size()), panelStruts, workarea, desktopSize);
    return out;
}

QList<X11WorkArea::Strut> X11Desktop::struts(const QSizeF& desktopSize) const
{
    QList<X11WorkArea::Strut> out;
    for (const quint32 w : clientWindows()) {
        // Only a panel that shows keeps its space.
        X11Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_x.connection(), xcb_get_window_attributes(m_x.connection(), w), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        // The partial strut, with its start and end along the edge, is preferred; the older
        // property has only the four widths. If a window has neither, the empty list goes to
        // fromValues, which decides whether there is a strut.
        QList<quint32> values = m_x.cardinals(w, m_x.atom("_NET_WM_STRUT_PARTIAL"));
        if (values.isEmpty())
            values = m_x.cardinals(w, m_x.atom("_NET_WM_STRUT"));
        if (const auto strut = X11WorkArea::Strut::fromValues(values, desktopSize))
            out << *strut;
    }
    return out;
}

// The result is in root window coordinates. A failed query gives (0, 0), which callers cannot tell
// from a pointer in the top left corner.
QPointF X11Desktop::pointerLocation() const
{
    if (!m_x.isConnected())
        return {};
    X11Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(m_x.connection(), xcb_query_pointer(m_x.connection(), m_x.root()), nullptr));
    return reply ? QPointF(reply->root_x, reply->root_y) : QPointF();
}

// The server reports milliseconds, so 1500 becomes 1.5. A failure yields 0, which reads as input
// just now rather than as a long idle time.
double X11Desktop::secondsSinceLastInputEvent() const
{
    if (!m_x.isConnected())
        return 0;
    X11Reply<xcb_screensaver_query_info_reply_t> reply(xcb_screensaver_query_info_reply(
        m_x.connection(), xcb_screensaver_query_info(m_x.connection(), m_x.root()), nullptr));
    return reply ? reply->ms_since_user_input / 1000.0 : 0;
}

QString X11Desktop::readKeyboardLayout() const
{
    // "rules, model, layouts, variants, options"; the XKB state names the group in use.
    const QStringList names = m_x.texts(m_x.root(), m_x.atom("_XKB_RULES_NAMES"));
    // Layouts and variants are parallel lists, and split() keeps empty parts so that their
    // positions agree. With "us,de" and ",nodeadkeys", group 0 gives "us" and group 1 gives
    // "de(nodeadkeys)".
    const QStringList layouts = names.value(2).split(QLatin1Char(','));
    const QStringList variants = names.value(3).split(QLatin1Char(','));
    // Without XKB, or when the state cannot be read, the first layout is taken as the one in use.
    int group = 0;
    if (m_xkbFirstEvent) {
        X11Reply<xcb_xkb_get_state_reply_t> state(xcb_xkb_get_state_reply(
            m_x.connection(), xcb_xkb_get_state(m_x.connection(), XCB_XKB_ID_USE_CORE_KBD), nullptr));
        if (state)
            group = state->group;
    }
    // A group beyond the end of the list gives an empty string instead of an out-of-range access.
    const QString layout = layouts.value(group).trimmed();
    const QString variant = variants.value(group).trimmed();
    return variant.isEmpty() ? layout : QStringLiteral("%1(%2)").arg(layout, variant);
}

// Runs for many events that leave the layout as it is, so it posts only when the text differs from
// the cached one.
void X11Desktop::refreshKeyboardLayout(bool notify)
{
    const QString layout = readKeyboardLayout();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (layout == m_keyboardLayout)
            return;
        m_keyboardLayout = layout;
    }
    if (notify)
        NotificationCenter::defaultCenter().post(QLatin1String(WorkspaceNotifications::keyboardLayoutDidChange),
                                                 nullptr,
                                                 {{QLatin1String(WorkspaceNotifications::kKeyboardLayoutKey), layout}});
}

QString X11Desktop::keyboardLayout() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_keyboardLayout;
}

QString X11Desktop::wifiNetworkName() const
{
    return m_wifi->networkName();
}

// An empty function removes the probe, after which secureInputProcessId() reports no holder.
void X11Desktop::setKeyboardHolderProbe(std::function<bool()> heldByAnotherClient)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keyboardHolderProbe = std::move(heldByAnotherClient);
}

qint64 X11Desktop::secureInputProcessId() const
{
    // The probe is copied out and called without the lock, so it may take its time or call back
    // into this object.
    std::function<bool()> probe;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        probe = m_keyboardHolderProbe;
    }
    xcb_connection_t* c = m_x.connection();
    // -1 means that no other process is known to hold the keyboard; without a connection or a
    // probe nothing more is asked.
    if (!c || !probe || !probe())
        return -1;
    // The server does not say which client holds the grab.
    X11Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // From here the owner of the focused window stands in for the unknown grab holder. The two
    // special values are not windows, so no pid can be looked up for them.
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return -1;
    // An unknown owner (0) and this very process both become -1, so a caller only ever receives
    // the pid of another process.
    const qint64 pid = pidOfWindow(focus->focus);
    return pid > 0 && pid != QCoreApplication::applicationPid() ? pid : -1;
}

// ---- accessibility (AT-SPI)

std::optional<AXElement> X11Desktop::axApplicationElement(qint64 pid) const
{
    return m_accessibility->applicationElement(pid);
}

namespace {

// The desktop window that shows an element of an app's accessibility tree: the one it
// was found in at a point, else the app's front-most window holding the element's centre,
// else the app's focused window.
std::optional<AXElement> windowOfElement(const X11Desktop& desktop, const AXElement& element)
{
    AtSpiAccessibility& a11y = desktop.accessibility();
    const QList<WindowInfo> windows = desktop.windowList();
    const auto window = [&](qint64 number) { return AXElement{AXElement::Kind::Window, element.pid, number}; };
    // A host of 0 means that none was recorded. A recorded one counts only while it is still among
    // the windows on screen; otherwise the element's position decides.
    if (const qint64 host = a11y.hostWindow(element))
        for (const WindowInfo& w : windows)
            if (w.windowNumber == host)
                return window(host);
    if (const auto frame = a11y.extents(element)) {
        // Only windows of the element's own application are considered, so another application's
        // window lying over the centre does not win.
        const QPointF centre = QRectF(*frame).center();
        for (const WindowInfo& w : windows)
            if (w.ownerPid == element.pid && w.bounds.contains(centre))
                return window(w.windowNumber);
    }
    if (const auto focused = desktop.focusedWindow(element.pid))
        return window(focused->windowNumber);
    return std::nullopt;
}

} // namespace

// The order of the checks matters: each branch that recognises the attribute returns, and only
// what is left over reaches the general AT-SPI lookup at the end.
QVariant X11Desktop::axAttributeValue(const AXElement& element, const QString& attribute) const
{
    // A separate flag says whether the window code handled the attribute, because an invalid
    // variant can itself be its answer and must not send the request on to AT-SPI.
    bool has = false;
    const QVariant own = windowAttribute(element, attribute, &has);
    if (has)
        return own;
    // ---- what the pointer actions ask of elements inside windows (AT-SPI)
    if (element.kind == AXElement::Kind::SystemWide && attribute == QLatin1String("AXFocusedApplication")) {
        const auto front = frontmostApplication();
        const auto app = front ? axApplicationElement(front->pid) : std::nullopt;
        return app ? QVariant::fromValue(*app) : QVariant();
    }
    if (element.kind == AXElement::Kind::Window &&
        (attribute == QLatin1String("AXDefaultButton") || attribute == QLatin1String("AXCancelButton"))) {
        // The accessibility side is given the pid and the frame rectangle rather than the X window
        // id, so without a frame there is no button to look for.
        const auto frame = windowFrame(xcb_window_t(element.id));
        if (!frame)
            return {};
        const auto which = attribute == QLatin1String("AXDefaultButton") ? AtSpiAccessibility::WindowButton::Default
                                                                         : AtSpiAccessibility::WindowButton::Cancel;
        const auto button = m_accessibility->windowButton(element.pid, frame->toRect(), which);
        return button ? QVariant::fromValue(*button) : QVariant();
    }
    if (element.kind == AXElement::Kind::UIElement && attribute == QLatin1String(AX::window)) {
        // This check has to come first: for an element that no longer exists, windowOfElement
        // could still fall back to the application's focused window and give a misleading answer.
        if (!m_accessibility->extents(element))
            return {}; // gone
        const auto window = windowOfElement(*this, element);
        return window ? QVariant::fromValue(*window) : QVariant();
    }
    if (element.kind == AXElement::Kind::UIElement && attribute == QLatin1String("AXParent")) {
        // When the parent's role is that of a window, it is exchanged for the matching desktop
        // window; if none is found, the AT-SPI parent is returned as it is.
        const QVariant parent = m_accessibility->attributeValue(element, attribute);
        // A top-level window of the app answers as the desktop's window, on which the
        // window operations work.
        const auto p = parent.value<AXElement>();
        if (p.kind == AXElement::Kind::UIElement &&
            AtSpiAccessibility::axRoleFor(m_accessibility->atspiRoleName(p)).first == QLatin1String(AX::windowRole))
            if (const auto window = windowOfElement(*this, p))
                return QVariant::fromValue(*window);
        return parent;
    }
    if (element.kind == AXElement::Kind::Window && attribute == QLatin1String(AX::title))
        return windowTitle(xcb_window_t(element.id));
    // Menu bars, their menus and items (AT-SPI).
    static const QSet<QString> kMenuAttributes{QStringLiteral("AXMenuBar"),
                                               QStringLiteral("AXVisibleChildren"),
                                               QLatin1String(AX::children),
                                               QLatin1String(AX::title),
                                               QStringLiteral("AXEnabled"),
                                               QLatin1String(AX::position),
                                               QLatin1String(AX::role),
                                               QLatin1String(AX::parent),
                                               QStringLiteral("AXMenuItemCmdChar"),
                                               QStringLiteral("AXMenuItemCmdModifiers"),
                                               QStringLiteral("AXMenuItemMarkChar")};
    if ((element.kind == AXElement::Kind::Application || element.kind == AXElement::Kind::UIElement) &&
        kMenuAttributes.contains(attribute)) {
        // Attributes such as the title or the role apply to more than menus. When the menu code
        // leaves this flag false, the request goes on to the branches below.
        bool handled = false;
        const QVariant menu = m_accessibility->menuAttribute(element, attribute, &handled);
        if (handled)
            return menu;
    }
    if (element.kind == AXElement::Kind::Application && attribute == QLatin1String(AX::focusedWindow)) {
        // For an application that was never active, this is its front window, as focusedWindow()
        // falls back to it.
        if (auto w = focusedWindow(element.pid))
            return QVariant::fromValue(AXElement{AXElement::Kind::Window, element.pid, w->windowNumber});
        return {};
    }
    return m_accessibility->attributeValue(element, attribute);
}

// Only the bounds of a text range are supported, and only for elements inside windows; other
// requests get an invalid variant.
QVariant X11Desktop::axParameterizedAttributeValue(const AXElement& element, const QString& attribute,
                                                   const QVariant& parameter) const
{
    if (element.kind == AXElement::Kind::UIElement && attribute == QLatin1String("AXBoundsForRange"))
        return m_accessibility->boundsForRange(element, parameter);
    return {};
}

// Observers are kept by the AT-SPI helper. Focus and title changes noticed through X reach them as
// well, because refreshActive and postTitleChange deliver to the same helper.
AXObserverId X11Desktop::axCreateObserver(qint64 pid, AXCallback callback)
{
    return m_accessibility->createObserver(pid, std::move(callback));
}

void X11Desktop::axDestroyObserver(AXObserverId observer)
{
    m_accessibility->destroyObserver(observer);
}

AXError X11Desktop::axAddNotification(AXObserverId observer, const AXElement& element, const QString& notification)
{
    return m_accessibility->addNotification(observer, element, notification);
}

AXError X11Desktop::axRemoveNotification(AXObserverId observer, const AXElement& element, const QString& notification)
{
    return m_accessibility->removeNotification(observer, element, notification);
}

// Only stores the value for activationPolicy() to return; nothing is sent to the X server or the
// window manager.
void X11Desktop::setActivationPolicy(ActivationPolicy policy)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_activationPolicy = policy;
}

ActivationPolicy X11Desktop::activationPolicy() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_activationPolicy;
}

} // namespace pvl
