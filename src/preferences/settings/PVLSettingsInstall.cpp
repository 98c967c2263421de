/*
 * Connects the settings pages to the running program by filling the hooks of PVLSettingsServices,
 * so the pages need not know the classes behind them. PVLInstallSettings assigns each hook once;
 * the hooks look up their target when they are called, so a part that starts later is still found
 * and one that is absent is mostly just skipped. The hooks keep a plain pointer to the app
 * delegate. The settings window is hooked in last, together with its removal when the program
 * quits.
 */
#include "preferences/settings/PVLSettingsInstall.h"

#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLDispatcherEngine.h"
#include "app/startup/PVLEngineRegistry.h"
#include "clipboard/PVLClipboardManager.h"
#include "input/devices/Brevaro.h"
#include "input/devices/PVLMidiCenter.h"
#include "input/devices/PVLRemotePassword.h"
#include "input/devices/PVLRemoteServer.h"
#include "input/mouse/HLVStrokeController.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/settings/PVLSettingsServices.h"
#include "preferences/settings/PVLSettingsWC.h"
#include "presets/PVLSnapAreaImporter.h"
#include "presets/sync/ZODSyncManager.h"
#include "scripting/PVLWebServer.h"
#include "snapareas/HLVDragPointCenter.h"
#include "touchbar/PVLTouchBarCenter.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <cerrno>
#include <memory>
#include <sys/resource.h>

namespace {

// Null when there is no center or the delegate holds another type; each caller checks for it.
PVLTouchBarCenter* touchBarCenter(PivolanAppDelegate& d)
{
    return dynamic_cast<PVLTouchBarCenter*>(d.touchBarCenter());
}

// The keychain's password record while the remote is off; kept until it has answered.
void withStoredRemotePassword(std::function<void(PVLRemotePassword&)> fn)
{
    // load may answer after this function has returned, so the callback holds a share of the
    // record and keeps it alive until then.
    auto password = std::make_shared<PVLRemotePassword>();
    password->load([password, fn] { fn(*password); });
}

} // namespace

void PVLInstallSettings(PivolanAppDelegate& delegate)
{
    // Copied into many of the hooks below, none of which is cleared here, so the delegate must
    // outlive every use of them.
    PivolanAppDelegate* d = &delegate;
    PVLSettingsServices& s = PVLSettingsServices::shared();
    s.restartApp = [d] { d->restartApp(nullptr); };
    s.quitPVL = [d] { d->quitPVL(); };
    s.insertOrRemoveMenubarIcon = [d] { d->insertOrRemoveMenubarIcon(); };
    s.hideDockIconIfNecessary = [d] { d->hideDockIconIfNecessary(); };
    s.synchronizeLoginItem = [d] { d->synchronizeLoginItem(); };
    s.setUpdateURL = [d] { d->setUpdateURL(); };

    s.enableRemoteServer = [d](bool on) { d->enableRemoteServer(on); };
    s.setRemotePassword = [](const QString& digest) {
        PVLRemoteServer* server = PVLRemoteServer::current();
        // A running server takes a new digest itself; without a server, or with an empty digest,
        // the change goes to the stored record.
        if (server && !digest.isEmpty()) {
            server->setPassword(digest);
            return;
        }
        withStoredRemotePassword([digest](PVLRemotePassword& password) { password.set(digest); });
    };
    s.remotePasswordIsSet = [](std::function<void(bool)> answer) {
        PVLRemoteServer* server = PVLRemoteServer::current();
        // The server's password can answer only once it has loaded. Otherwise a separate record is
        // loaded and the answer comes from its callback, so a caller must not count on having it
        // when this hook returns.
        if (server && server->transport() && server->transport()->password().loaded()) {
            answer(server->transport()->password().isSet());
            return;
        }
        withStoredRemotePassword([answer](PVLRemotePassword& password) { answer(password.isSet()); });
    };

    s.enableSync = [d](bool on) {
        // Looked up at the time of the call; while the registry has no such service, the switch
        // has no further effect here.
        if (const auto& enable = d->engineRegistry().services.enableSync)
            enable(on);
    };
    s.removeCloudData = [] { ZODSyncManager::sharedSyncManager().removeCloudData(); };
    s.resetSync = [] { ZODSyncManager::sharedSyncManager().reset(); };

    s.stopWebServer = [] { PVLWebServer::sharedInstance()->stopWebServer(); };
    s.startWebServer = [] { PVLWebServer::sharedInstance()->startWebServer(); };

    s.clearClipboardHistory = [] { PVLClipboardManager::sharedInstance().clearAllHistory(); };

    PVLSettingsServices::TouchBar& tb = s.touchBar;
    tb.showTouchbarForCurrentAppForceUpdate = [d](bool force) {
        if (auto* c = touchBarCenter(*d))
            c->showTouchbarForCurrentAppForceUpdate(force);
    };
    // Turns a member function without arguments into a hook that finds the center anew at each
    // call and does nothing without one.
    const auto each = [d](void (PVLTouchBarCenter::*member)()) {
        return [d, member] {
            if (auto* c = touchBarCenter(*d))
                (c->*member)();
        };
    };
    tb.resetTouchBar = each(&PVLTouchBarCenter::resetTouchBar);
    tb.forceUpdate = each(&PVLTouchBarCenter::forceUpdate);
    tb.showControlStrip = each(&PVLTouchBarCenter::showControlStrip);
    tb.hideControlStrip = each(&PVLTouchBarCenter::hideControlStrip);
    tb.showSysTrayIcon = [d] {
        if (auto* c = touchBarCenter(*d))
            c->showSysTrayIcon();
    };
    tb.removeControlStripIcon = each(&PVLTouchBarCenter::removeControlStripIcon);

    s.midiInput = []() -> pvl::MidiInput* {
        PVLMidiCenter* center = PVLMidiCenter::sharedInstance();
        // Null is a normal answer here, and the MIDI page then shows an empty table.
        return center ? center->connectionManager() : nullptr;
    };
    s.updateStrokeColor = [] {
        if (HLVStrokeController* c = HLVStrokeController::sharedInstance())
            c->updateStrokeColor();
    };
    s.updateBackgroundColor = [] {
        if (HLVStrokeController* c = HLVStrokeController::sharedInstance())
            c->updateBackgroundColor();
    };

    s.managedObjectContext = [d] { return d->managedObjectContext(); };
    s.saveStore = [d] { d->saveAction(); };
    s.rebuildSnapAreaWindows = [d] {
        // Uses the center's handler for changed screens to have the windows rebuilt.
        if (auto* center = dynamic_cast<HLVDragPointCenter*>(d->dragPointWC()))
            center->applicationDidChangeScreenParameters();
    };
    s.createSnapArea = [d] {
        auto* center = dynamic_cast<HLVDragPointCenter*>(d->dragPointWC());
        if (center)
            center->createDragPointFromCurrentlyActiveWindow();
        // Tells only whether there was a center to ask, not whether an area was created.
        return center != nullptr;
    };
    s.editSnapAreas = [d] {
        auto* center = dynamic_cast<HLVDragPointCenter*>(d->dragPointWC());
        if (center)
            center->editSnappingPoints();
        return center != nullptr;
    };
    s.importSnapAreas = [] {
        auto importer = std::make_shared<PVLSnapAreaImporter>();
        importer->parseHalvoraXML();
    };

    s.installProcessPriorityHelper = [d] {
        // Without a dispatcher the request is dropped silently; the removal below does the same.
        if (PVLDispatcherEngine* dispatcher = d->dispatcher())
            dispatcher->installProcessPriorityHelper();
    };
    s.uninstallProcessPriorityHelper = [d] {
        if (PVLDispatcherEngine* dispatcher = d->dispatcher())
            dispatcher->uninstallProcessPriorityHelper();
    };
    s.ownProcessNiceValue = [] {
        // getpriority may return -1 as a real nice value, so only errno tells a failure, and it
        // has to be cleared first. A result of -1 with errno 0 is passed on as a raised priority;
        // a failure gives 0, which counts as not raised.
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, 0);
        return errno ? 0 : nice;
    };
    // The job runs on a pool thread, so it must not touch widgets.
    s.runInBackground = [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); };

    PVLPreferencesEnvironment::shared().showSettings = &PVLSettingsWC::showSettings;
    // Qt widgets have to be destroyed while the application object still exists; aboutToQuit is
    // early enough for that, the end of static objects would not be.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { PVLSettingsWC::resetShared(); });
}
