// The application delegate's configuration store: it owns the one PVLConfigurationStore
// of the process, connects it to the program's log, alerts and engines, and brings the
// engines in line when the active presets change.

#include "app/PivolanAppDelegate.h"

#include "app/PVLApplication.h"
#include "app/PVLLog.h"
#include "model/PVLDatabaseMigrationAndMaintenance.h"
#include "model/PivolanDataModel.h"
#include "model/lifecycle/PVLConfigurationStore.h"
#include "model/lifecycle/PVLLifecycleLog.h"
#include "platform/core/Paths.h"
#include "platform/desktop/Desktop.h"
#include "platform/store/ObjectContext.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

namespace {

void presentError(const pvl::PVLError& error)
{
    pvl::AlertRequest alert;
    alert.messageText = error.localizedDescription;
    alert.informativeText = error.localizedFailureReason;
    alert.buttons = {QStringLiteral("OK")};
    pvl::desktop().runModalAlert(alert);
}

// Shows a folder in the desktop's file manager; a session without a screen has none.
void openFolder(const QString& folder)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace

// Creates the store on the first call and returns that same object from then on; accessors such as
// managedObjectContext() come through here, so they may be what creates it. Handlers set
// beforehand are kept, because the defaults below fill only empty ones.
PVLConfigurationStore& PivolanAppDelegate::configurationStore()
{
    if (m_configurationStore)
        return *m_configurationStore;
    // Installed before the store is constructed, so lifecycle messages sent during construction
    // already reach the program's log.
    pvl::setLifecycleLogSink([](const QString& tag, const QString& message) { PVLLog(tag, message); });
    if (!terminateHandler)
        terminateHandler = [] { PVLApplication::terminate(); };
    if (!revealFolderHandler)
        revealFolderHandler = openFolder;

    // If a hook runs after the delegate is gone, the QPointer is null and the hook does nothing.
    // The handlers are looked up when a hook runs, so one replaced after the store was created
    // still takes effect.
    QPointer<PivolanAppDelegate> self(this);
    PVLConfigurationStore::Hooks hooks;
    hooks.restartApp = [self] {
        if (self && self->restartAppHandler)
            self->restartAppHandler();
    };
    hooks.terminate = [self] {
        if (self && self->terminateHandler)
            self->terminateHandler();
    };
    hooks.revealFolder = [self](const QString& folder) {
        if (self && self->revealFolderHandler)
            self->revealFolderHandler(folder);
    };
    hooks.presentError = presentError;
    // The engine is read from m_storeEngines at the time of the call, so caches attached after the
    // store was created are reached too.
    hooks.afterSave = [self] {
        if (self && self->m_storeEngines.triggerCaches)
            self->m_storeEngines.triggerCaches->updateActivatedGesturesAfterSave();
    };
    // The bundle's version comes first, then the application's, then "1.0" when both are empty.
    // storeFileName() repeats this chain, so the two must be changed together.
    const QString version =
        m_bundleShortVersion.isEmpty() ? QCoreApplication::applicationVersion() : m_bundleShortVersion;
    m_configurationStore = std::make_shared<PVLConfigurationStore>(pvl::Paths::applicationSupportDirectory(),
                                                                   version.isEmpty() ? QStringLiteral("1.0") : version,
                                                                   m_bundleBuildNumber, hooks);
    PVLConfigurationStore::setCurrent(m_configurationStore.get());
    return *m_configurationStore;
}

// Has to come before the first configurationStore() call: both values go into the store's
// constructor, and nothing here passes later ones on to an existing store.
void PivolanAppDelegate::setBundleVersion(const QString& shortVersion, qint64 buildNumber)
{
    m_bundleShortVersion = shortVersion;
    m_bundleBuildNumber = buildNumber;
}

QString PivolanAppDelegate::applicationSupportDirectory() const
{
    return pvl::Paths::applicationSupportDirectory();
}

// Answers without creating the store: while there is none, the name is derived from the version
// and build number the store would be created with.
QString PivolanAppDelegate::storeFileName() const
{
    if (m_configurationStore)
        return m_configurationStore->storeFileName();
    const QString version =
        m_bundleShortVersion.isEmpty() ? QCoreApplication::applicationVersion() : m_bundleShortVersion;
    return pvl::PVLStoreLifeCycle::storeFileNameFor(version.isEmpty() ? QStringLiteral("1.0") : version,
                                                    m_bundleBuildNumber);
}

const pvl::ObjectModel* PivolanAppDelegate::managedObjectModel() const
{
    return &PivolanDataModel::model();
}

PVLPersistentStoreCoordinator* PivolanAppDelegate::persistentStoreCoordinator()
{
    return configurationStore().persistentStoreCoordinator();
}

pvl::ObjectContext* PivolanAppDelegate::managedObjectContext()
{
    return configurationStore().managedObjectContext();
}

pvl::PersistentStore* PivolanAppDelegate::currentPersistentStore()
{
    return configurationStore().currentPersistentStore();
}

void PivolanAppDelegate::setCurrentPersistentStore(pvl::PersistentStore* store)
{
    configurationStore().setCurrentPersistentStore(store);
}

pvl::UndoManager* PivolanAppDelegate::windowWillReturnUndoManager(QWindow* window)
{
    Q_UNUSED(window);
    return configurationStore().undoManager();
}

void PivolanAppDelegate::saveAction(QObject* sender)
{
    Q_UNUSED(sender);
    configurationStore().saveAction();
}

void PivolanAppDelegate::exportDebugInfo(QObject* sender)
{
    Q_UNUSED(sender);
    configurationStore().exportDebugInfo();
}

void PivolanAppDelegate::updateModifiersIfNecessary()
{
    PVLDatabaseMigrationAndMaintenance(&configurationStore()).updateModifiersIfNecessary();
}

// Takes the engines through two passes, one now and one a second later. An engine that is not
// attached is a null pointer in m_storeEngines and is skipped, so the method works with some or
// none of them.
void PivolanAppDelegate::changeStore(QObject* sender)
{
    Q_UNUSED(sender);
    const PVLStoreEngines& e = m_storeEngines;
    if (e.hotKeys)
        e.hotKeys->unregisterAll();
    if (e.contextTracker)
        e.contextTracker->changedApp(8);
    if (e.touchBar) {
        e.touchBar->resetTouchBar();
        e.touchBar->showTouchbarForCurrentApp();
    }
    if (e.eventHandler)
        e.eventHandler->resetAfterSleep();
    if (e.trackpad)
        e.trackpad->resetAfterSleep();
    m_removedPreset = false;
    if (e.snapAreas)
        e.snapAreas->finishAddingOrDeleting();
    // The hot keys were dropped at the start, but are dropped again so that registration begins
    // from an empty set whatever the steps between have registered.
    if (e.hotKeys) {
        e.hotKeys->unregisterAll();
        e.hotKeys->registerAllHotKeys();
    }
    if (e.touchBar)
        e.touchBar->forceUpdate();
    saveAction(nullptr);
    if (e.contextTracker) {
        e.contextTracker->updateActivationGroups();
        e.contextTracker->changedApp(9);
    }

    // Engines that settle asynchronously get a second pass a second later.
    QPointer<PivolanAppDelegate> self(this);
    pvl::clock().callAfter(1.0, [self] {
        if (!self)
            return;
        // Read again through self instead of capturing the outer e, which refers to a member of
        // the delegate and would dangle if the delegate were destroyed within that second.
        const PVLStoreEngines& e = self->m_storeEngines;
        if (e.touchBar) {
            e.touchBar->showTouchbarForCurrentAppForceUpdate(true);
            e.touchBar->forceUpdate();
        }
        if (e.hotKeys) {
            e.hotKeys->unregisterAll();
            e.hotKeys->registerAllHotKeys();
        }
        self->saveAction(nullptr);
        if (e.contextTracker)
            e.contextTracker->changedApp(10);
        // The snap areas settle later still: they are checked a further half second on.
        pvl::clock().callAfter(0.5, [self] {
            // Tested again because the delegate may go away in this half second as well; the check
            // comes about 1.5 seconds after changeStore() ran.
            if (self && self->m_storeEngines.snapAreas)
                self->m_storeEngines.snapAreas->checkIfSnapAreasAreUsed();
        });
    });
}
