// The window manager object: creation, observers, the settings cache and its reload,
// the menu-bar height, screen queries and the snapped-window memory.

#include "windows/VXMacWinHandler.h"

#include "app/PVLLog.h"
#include "platform/archive/Archive.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/SessionNotifications.h"
#include "platform/permissions/Permissions.h"
#include "windows/VXApiAccess.h"
#include "windows/VXInputState.h"

#include <algorithm>

#include <atomic>

namespace {

// A plain pointer without ownership: whoever installs the handler keeps it alive, and the
// destructor clears it.
std::atomic<VXMacWinHandler*> g_shared{nullptr};

const char* const kMenuBarHidingChanged = "AppleInterfaceMenuBarHidingChangedNotification";

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

} // namespace

VXMacWinHandler* VXMacWinHandler::sharedInstance()
{
    return g_shared.load();
}

void VXMacWinHandler::setSharedInstance(VXMacWinHandler* handler)
{
    g_shared.store(handler);
}

// The order matters: empty slots are filled and default colours set first, then the settings are
// loaded, and the observers that reload them are registered after that.
VXMacWinHandler::VXMacWinHandler(VXWindowNeighbours neighbours)
    : m_n(std::move(neighbours)), m_input(std::make_unique<VXInputState>())
{
    // The engine reaches the restore, split view and space moves through these slots;
    // unless a test stands in, they are this object's own operations.
    if (!m_n.resizeWindowToOldSizeIfNecessary)
        m_n.resizeWindowToOldSizeIfNecessary = [this](const pvl::AXElement& w, bool restore) {
            // The slot returns nothing, so the bool that tells the result of the restore is
            // dropped here.
            resizeWindowToOldSizeIfNecessary(w, restore);
        };
    if (!m_n.splitScreenForWindow)
        m_n.splitScreenForWindow = [this](const pvl::AXElement& w, bool left) { splitScreenForWindow(w, left); };
    if (!m_n.moveWindowToSpace)
        m_n.moveWindowToSpace = [this](const pvl::AXElement& w, qint64 id) { moveWindowToSpace(w, id); };
    m_dockStatusCheckTime = -1;
    m_backgroundColorP = QColor::fromRgbF(0.466f, 0.562f, 0.728f, 0.38f);
    m_borderColorP = QColor(Qt::white);
    // Must follow the two defaults above, because a key without a usable colour leaves the member
    // as it is.
    applyColours(defaults());

    // Cleans the list once at start; the timer below repeats it. Its callback holds a weak pointer
    // to m_alive, so a call that comes after destruction does nothing.
    removeClosedWindowsFromList();
    std::weak_ptr<bool> alive = m_alive;
    m_removeTimer = pvl::clock().callEvery(600, 1000, [this, alive] {
        if (alive.lock())
            removeClosedWindowsFromList();
    });

    userDefaultsChanged();
    // Seeds the comparison in testtest() with the height just loaded, so the first hiding
    // notification is measured against the state at start.
    m_hidingSeenHeight = m_menubarHeight;
    auto& center = pvl::NotificationCenter::defaultCenter();
    m_defaultsObserver =
        pvl::ScopedObserver(center,
                            center.addObserver(QLatin1String(pvl::UserDefaults::didChangeNotification), nullptr,
                                               [this](const pvl::Notification&) { userDefaultsChanged(); }));
    m_wakeObserver = pvl::ScopedObserver(center,
                                         center.addObserver(QLatin1String(pvl::SessionNotifications::didWake), nullptr,
                                                            [this](const pvl::Notification&) { workspaceDidWake(); }));
    m_menuBarObserver = pvl::DistributedNotificationCenter::shared().addObserver(
        QLatin1String(kMenuBarHidingChanged),
        [this](const QString&, const QString&, const QVariantMap&) { testtest(); });

    m_move = MoveState{};
    // The permission is looked up just when the Catalina flag is set; otherwise recording counts
    // as allowed.
    if (m_n.runningOnCatalina) {
        m_canRecordScreen = hasScreenRecordingPermissions();
        PVLLog("PERM", "Can record screen %1", int(m_canRecordScreen));
    } else {
        m_canRecordScreen = true;
    }
}

VXMacWinHandler::~VXMacWinHandler()
{
    *m_alive = false;
    m_removeTimer.cancel();
    // This observer is a bare id, unlike the two scoped ones, so it has to be removed by hand
    // before the object its callback captures is gone.
    if (m_menuBarObserver)
        pvl::DistributedNotificationCenter::shared().removeObserver(m_menuBarObserver);
    // The exchange clears the shared pointer only if it still points to this handler, so
    // destroying a second instance leaves the installed one in place. It needs a local variable
    // because a failed exchange writes the current value into it.
    VXMacWinHandler* self = this;
    g_shared.compare_exchange_strong(self, nullptr);
}

// ---- settings cache ----------------------------------------------------------------------

void VXMacWinHandler::applyColours(const pvl::UserDefaults& d)
{
    // Only data that unarchives to a colour replaces the current colour.
    const auto colourAt = [&d](const char* key) -> std::optional<QColor> {
        const QVariant stored = d.objectForKey(QLatin1String(key));
        // A missing key gives an invalid variant, which fails this type test too.
        if (stored.typeId() != QMetaType::QByteArray)
            return std::nullopt;
        bool ok = false;
        const QVariant v = pvl::Archive::unarchiveObjectWithData(stored.toByteArray(), &ok);
        if (!ok || v.typeId() != QMetaType::QColor || !v.value<QColor>().isValid())
            return std::nullopt;
        return v.value<QColor>();
    };
    if (const auto c = colourAt("previewWindowBackgroundColor"))
        m_backgroundColorP = *c;
    if (const auto c = colourAt("previewWindowBorderColor"))
        m_borderColorP = *c;
}

void VXMacWinHandler::userDefaultsChanged()
{
    // Defaults may change on any thread; the set is rebuilt and replaced on the main one.
    if (!pvl::MainThread::isMainThread()) {
        // The posted call may run after the handler is destroyed; the weak pointer then fails to
        // lock and the reload is dropped.
        std::weak_ptr<bool> alive = m_alive;
        pvl::MainThread::post([this, alive] {
            if (alive.lock())
                userDefaultsChanged();
        });
        return;
    }
    VXWindowSettings s = VXWindowSettings::load(defaults());
    applyColours(defaults());
    // Mode and height are read from s before it is moved into the store below.
    if (!s.highPerformanceMode)
        m_previousHighlightWindows.clear();
    m_menubarHeight = s.menubarHeight;
    m_settings.replace(std::move(s));
}

bool VXMacWinHandler::multipleMenubarsOnMavericks() const
{
    return m_n.runningOnMavericks && pvl::desktop().screensHaveSeparateSpaces();
}

bool VXMacWinHandler::hasScreenRecordingPermissions() const
{
    // The desktop says so directly where it can; otherwise a readable title of the file
    // manager's windows shows the permission.
    if (pvl::permissions().canRecordScreen())
        return true;
    const auto all = pvl::desktop().windowListAll();
    return std::any_of(all.begin(), all.end(), [](const pvl::WindowInfo& w) {
        // Tests for a null title, not an empty one: a Finder window with an empty but non-null
        // title still counts as readable.
        return !w.title.isNull() && w.ownerName == QLatin1String("Finder");
    });
}

QRectF VXMacWinHandler::screenRectForMonitorThatContainsMouse() const
{
    const VXScreenGeometry g = VXScreenGeometry::current();
    // The pointer comes in top-left coordinates and the screen frames are bottom-left, hence the
    // conversion before the lookup.
    const int i = g.screenWithMouseCursor(g.cocoaPointFrom(VXApiAccess::mousePosition()));
    return i < 0 ? QRectF() : g.screens()[i].frame;
}

QRectF VXMacWinHandler::screenRectForMonitorThatContainsActiveWindow() const
{
    const VXScreenGeometry g = VXScreenGeometry::current();
    if (g.screens().isEmpty())
        return {};
    const int i = g.screenWithWindowRect(VXApiAccess::frameForAXUIElement(getCurrentlyFocusedWindow()));
    // An index of -1, when no screen matches the window, becomes 0 and so gives the first screen;
    // the empty list was ruled out above.
    return g.screens()[std::max(i, 0)].frame;
}

QRectF VXMacWinHandler::screenRectForMainMonitor() const
{
    return VXScreenGeometry::current().firstFrame();
}

// Forgets the held window and sets both fetch flags, so a move or resize after waking looks its
// window up afresh instead of going on with the one from before sleep.
void VXMacWinHandler::workspaceDidWake()
{
    m_theMovingWindow.reset();
    m_move.movingActive = false;
    m_move.getNewWindow = true;
    m_move.raised = false;
    m_move.getNewWindowForResizing = true;
}

void VXMacWinHandler::testtest()
{
    const bool hidden = defaults().boolForKey(QStringLiteral("_HIHideMenuBar"));
    // Compares with the height this method last saw, not m_menubarHeight, which a settings reload
    // may already have updated. For example, 22 with hiding now on is a change, while 0 with
    // hiding still on is not.
    const bool changed = (m_hidingSeenHeight == 22 && hidden) || (m_hidingSeenHeight == 0 && !hidden);
    m_menubarHeight = m_hidingSeenHeight = VXWindowSettings::menuBarHeight(hidden);
    // Both heights are stored before this return, so they stay current even when no warning is
    // due.
    if (!changed || defaults().boolForKey(QStringLiteral("SHOWEDHIDEMENUBARWARNING")))
        return;
    // The warning is limited to a change made while System Preferences is in front; with an empty
    // frontmostApp slot it is not shown.
    if (!m_n.frontmostApp || m_n.frontmostApp() != QLatin1String("com.apple.systempreferences"))
        return;
    // Deferred so that the modal alert does not block the notification callback. The flag is
    // stored before the alert opens, so another change arriving meanwhile does not queue a second
    // one. The lambda captures nothing and does not depend on the handler's lifetime.
    pvl::clock().callAfter(0, [] {
        defaults().setBool(QStringLiteral("SHOWEDHIDEMENUBARWARNING"), true);
        pvl::desktop().activateIgnoringOtherApps();
        pvl::desktop().runModalAlert(pvl::AlertRequest{
            QStringLiteral("Restart Pivolan"),
            QStringLiteral("You may have to restart Pivolan after changing the menubar auto-hiding settings."),
            {QStringLiteral("OK")}});
    });
}

// ---- snapped-window memory ---------------------------------------------------------------

void VXMacWinHandler::saveWindowList()
{
    QVariantList list;
    // windowList() returns a copy taken under the list's lock, so the archiving below runs without
    // holding it.
    for (const APIWindow& w : windowList())
        list.append(w.toVariantMap());
    QString error;
    const QByteArray data = pvl::Archive::archivedDataWithRootObject(list, &error);
    // On failure the method returns before writing, which leaves the previously saved data in
    // place.
    if (data.isEmpty()) {
        PVLLog("WINDOWLIST", "Could not archive the window list: %1", error);
        return;
    }
    defaults().setObject(QStringLiteral("savedWindowInformation"), data);
}
