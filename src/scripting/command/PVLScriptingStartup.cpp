/*
 * Joins the scripting commands to the running program. PVLInstallScripting fills the delegate's
 * engine slots, wraps the context services so that they can ask the plug-in handler about use in
 * an application, and creates a holder owned by the delegate. The holder gives the command table a
 * services object that passes requests on to the window manager, switch tracker, touch bar,
 * location source, floating windows and session bus. The bus object is registered last, when those
 * services are in place.
 */
#include "scripting/command/PVLScriptingStartup.h"

#include "scripting/command/PVLAppleScriptHandler.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLSwitchObserver.h"
#include "dispatch/context/PVLContextNeighbours.h"
#include "dispatch/context/PVLForwardingContextServices.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/Desktop.h"
#include "presets/entry/PVLOpenFileService.h"
#include "scripting/PVLGenericScriptHandler.h"
#include "scripting/PVLPluginHandler.h"
#include "scripting/PVLScriptingServices.h"
#include "scripting/PVLURLScheme.h"
#include "scripting/PVLWebServer.h"
#include "scripting/floating/PVLFloatingHTMLManager.h"
#include "windows/VXMacWinHandler.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QSet>

#include <memory>

namespace {

// Set by the constructor of PluginHandlerEngine and cleared by its destructor. While it is null,
// the use check answers false for any plug-in.
std::atomic<PVLPluginHandler*> g_pluginHandler{nullptr};

// The table's neighbours in this program. The display's colour adaptation does not exist
// here: the commands that need it answer as with nothing to report. The location comes
// from the location service the widgets install (without it, the same and a log line). Dock badges come from the window manager, which
// reads them from a Dock's accessibility where there is one and logs once that there is
// none; commands arrive on the callers' threads and reach it on the main thread.
class ProgramScriptingServices : public PVLScriptingServices
{
public:
    explicit ProgramScriptingServices(PivolanAppDelegate& delegate) : m_delegate(&delegate) { }

    void setDockStatusCheckTime(double seconds) override
    {
        onWindowManager([seconds](VXMacWinHandler& windows) { windows.setDockStatusCheckTime(seconds); });
    }
    void startLoadDockItemBadges(bool reload) override
    {
        onWindowManager([reload](VXMacWinHandler& windows) { windows.startLoadDockItemBadges(reload); });
    }
    QVariantMap dockStatusLabels() override
    {
        QVariantMap labels;
        // Filled by reference before the call returns; the map stays empty when there is no window
        // manager.
        onWindowManager([&labels](VXMacWinHandler& windows) { labels = windows.dockStatusLabels(); });
        return labels;
    }
    bool isTrueToneEnabled() override { return false; }
    void startUpdatingLocation() override
    {
        if (PVLLocationSource* location = PVLLocationSource::shared())
            location->startUpdatingLocation();
        else
            unavailable("the current location");
    }
    void currentLocationWithFormat(const QString& format, std::function<void(const QString&)> reply) override
    {
        // Without a source the caller still gets its reply, a null string, within this call.
        if (PVLLocationSource* location = PVLLocationSource::shared())
            location->currentLocationWithFormat(format, std::move(reply));
        else
            reply(QString());
    }
    void hideFloatingWindow(const QString& uuid) override
    {
        // The manager takes an empty identifier to mean all windows, so it is stopped here rather
        // than closing every one.
        if (!uuid.isEmpty())
            PVLFloatingHTMLManager::sharedInstance()->hideFloatingWindow(uuid);
    }
    void hideAllFloatingWindows() override { PVLFloatingHTMLManager::sharedInstance()->hideFloatingWindow(); }
    void makeVisibleFloatingWindowsKey() override
    {
        PivolanAppDelegate::runOnMainQueueWithoutDeadlocking(
            [] { PVLFloatingHTMLManager::sharedInstance()->makeVisibleWindowsKey(); });
    }
    void bringCurrentApplicationToFront() override
    {
        PVLSwitchObserver* tracker = m_delegate->switchObserver();
        const qint64 pid = tracker ? tracker->currentPid() : 0;
        // 0 stands for no tracker or no known application. The program's own process is left out
        // too, so only another application's window is raised.
        if (pid <= 0 || pid == pvl::desktop().currentProcessId())
            return;
        const std::optional<pvl::AXElement> app = pvl::desktop().axApplicationElement(pid);
        if (!app)
            return;
        const QVariant window = pvl::desktop().axAttributeValue(*app, QLatin1String(pvl::AX::focusedWindow));
        if (window.canConvert<pvl::AXElement>())
            pvl::desktop().axPerformAction(window.value<pvl::AXElement>(), QLatin1String(pvl::AX::raiseAction));
    }
    QString activeTouchBarGroupName() override
    {
        PVLSwitchObserver* tracker = m_delegate->switchObserver();
        return tracker ? tracker->activeTouchBarGroupName() : QString("");
    }
    void refreshTouchBar() override
    {
        if (PVLTouchBarEngine* bar = m_delegate->touchBarCenter()) {
            bar->resetTouchBar();
            bar->showTouchbarForCurrentAppForceUpdate(true);
        }
    }
    void evaluateActivationGroups() override
    {
        if (PVLSwitchObserver* tracker = m_delegate->switchObserver())
            tracker->evaluateActivationGroupsAndUpdateTriggersIfChanged();
    }
    // The desktop's notification server tells whether it holds notifications back.
    std::optional<bool> doNotDisturbState() override
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.Notifications") << QStringLiteral("Inhibited");
        // Asked only when a server runs: no server is started for the question.
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        // No value means that the state is unknown, which a caller can tell from false.
        if (!bus || !bus->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value())
            return std::nullopt;
        const QDBusReply<QDBusVariant> inhibited = QDBusConnection::sessionBus().call(get, QDBus::Block, 1000);
        // An error reply, or no answer within the 1000 ms, also ends as unknown.
        if (!inhibited.isValid())
            return std::nullopt;
        return inhibited.value().variant().toBool();
    }

private:
    static void onWindowManager(const std::function<void(VXMacWinHandler&)>& fn)
    {
        // fn is captured by reference, so this relies on the call returning only after the block
        // has run. Without a window manager fn is not run at all.
        PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&fn] {
            if (VXMacWinHandler* windows = VXMacWinHandler::sharedInstance())
                fn(*windows);
        });
    }
    void unavailable(const char* what)
    {
        // The text itself is the key, so each distinct one is logged once in this object's
        // lifetime.
        if (m_told.contains(what))
            return;
        m_told.insert(what);
        PVLLog("script", "%1: not available on this system", what);
    }
    PivolanAppDelegate* m_delegate;
    QSet<QString> m_told;
};

// The tracker's services with the plug-in use check added.
class PluginContextServices : public PVLForwardingContextServices
{
public:
    using PVLForwardingContextServices::PVLForwardingContextServices;
    bool checkIfPluginIsUsedInApp(const QString& plugin, const QString& bundle) override
    {
        // Loaded once, so that the null test and the call use the same pointer even if the engine
        // is replaced in between.
        PVLPluginHandler* handler = g_pluginHandler.load();
        return handler && handler->checkIfPluginIsUsedInApp(plugin, bundle);
    }
    // The defaults changed while the server is switched on: the shared server follows them.
    void startWebServer() override { PVLWebServer::sharedInstance(); }
};

// Ties the services and the bus command to the delegate's lifetime as its child object. Members
// are destroyed in reverse order, so the command goes before the services.
class ScriptingHolder : public QObject
{
public:
    explicit ScriptingHolder(PivolanAppDelegate& delegate) : QObject(&delegate), services(delegate)
    {
        PVLGenericScriptHandler::sharedInstance()->setServices(&services);
    }
    // The body runs before the members are destroyed, so the command table lets go of the services
    // pointer while the object still exists.
    ~ScriptingHolder() override { PVLGenericScriptHandler::sharedInstance()->setServices(nullptr); }
    ProgramScriptingServices services;
    PVLAppleScriptHandler command;
};

class PluginHandlerEngine : public PVLPluginHandler
{
public:
    PluginHandlerEngine() { g_pluginHandler.store(this); }
    ~PluginHandlerEngine() override
    {
        PVLPluginHandler* self = this;
        // Clears the pointer only if it still names this object. If engine B is created before
        // engine A is destroyed, the pointer holds B, the comparison with A fails and B stays
        // registered. The expected value needs a local variable because a failed exchange
        // overwrites it.
        g_pluginHandler.compare_exchange_strong(self, nullptr);
    }
};

} // namespace

void PVLInstallScripting(PivolanAppDelegate& delegate)
{
    auto& registry = delegate.engineRegistry();
    // Each call makes a new engine, whose constructor registers it in g_pluginHandler; the web
    // server slot hands out the one shared server instead.
    registry.pluginHandler = []() -> std::shared_ptr<PVLEngine> { return std::make_shared<PluginHandlerEngine>(); };
    registry.webServer = []() -> std::shared_ptr<PVLWebServerEngine> { return PVLWebServer::sharedInstance(); };
    registry.services.registerURLScheme = [] { PVLURLScheme::registerURLScheme(); };
    PVLOpenFileService::setURLOpener([](const QString& url) { return PVLURLScheme::openURL(url); });

    PVLInstallContextServices(delegate,
                              [](PVLContextServices* inner) { return std::make_unique<PluginContextServices>(inner); });

    // The table's services and the bus object live as long as the delegate.
    auto* holder = new ScriptingHolder(delegate);
    // Comes after the holder's constructor has set the services, so a command arriving over the
    // bus finds them. The holder is not deleted here because the delegate, its QObject parent,
    // does that.
    holder->command.registerOnBus();
}
