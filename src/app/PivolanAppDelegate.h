#pragma once

#include "app/TriggerUsageCaches.h"
#include "app/startup/PVLEngineRegistry.h"
#include "model/lifecycle/PVLStoreEngines.h"
#include "platform/core/Clock.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class PVLSwitchObserver;
class Preset;
// Disabling, sleep, wake, relaunch, quit and the delegate's services (see that section).
struct PVLUpdateItem;
// Status-bar icon, menu and onboarding window (see the section of that name below).
class PVLAccessibilityWarningWC;
class PVLActionTable;
class PVLStatusBar;
class PVLStatusItem;
class PVLStatusMenu;
class QMenu;

class PVLConfigurationStore;
class PVLPersistentStoreCoordinator;
class QWindow;

namespace pvl {
struct UserNotification;
class ObjectContext;
class ObjectModel;
class PersistentStore;
class UndoManager;
} // namespace pvl

// The application delegate: the hub that starts the program and holds the state the
// other parts read.
class PivolanAppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit PivolanAppDelegate(QObject* parent = nullptr);
    ~PivolanAppDelegate() override;

    // The one instance of the process (null before it is made).
    static PivolanAppDelegate* shared();

    // Runs block at once on the main thread; from any other thread it runs it on the
    // main queue and waits until it has run.
    static void runOnMainQueueWithoutDeadlocking(const std::function<void()>& block);

    // The machine's hardware identifier (the machine id in the 8-4-4-4-12 form, upper
    // case), or an empty string when the system has none.
    static QString getMachineUUID();

    // =====================================================================================
    // Shared state: user variables, run-time flags, hardware and system facts.
    // Implemented in PivolanAppDelegate_State.cpp.
    //
    // Every flag is an atomic: the main thread writes them, the input threads read them
    // without a lock. The two variable dictionaries share one lock; every access goes
    // through the members below, so scripting threads and the main thread never touch
    // them unguarded.
    // =====================================================================================
public:
    // ---- Engines and configuration handles
    // The context tracker (made by the start-up; null before).
    PVLSwitchObserver* switchObserver() const { return m_switchObserver.load(); }
    void setSwitchObserver(PVLSwitchObserver* observer) { m_switchObserver.store(observer); }
    // The single preset whose `activated` is 2: new triggers, apps and per-app settings go
    // into it. A store object: use it on the main thread.
    Preset* masterPreset() const { return m_masterPreset.load(); }
    void setMasterPreset(Preset* preset) { m_masterPreset.store(preset); }
    // The master preset's name when it was selected.
    QString masterPresetName() const;
    void setMasterPresetName(const QString& name);
    // The shared secrets scripting commands must carry (empty: none set); the second one
    // is for commands from floating web views and web widgets.
    QString scriptingSecret() const;
    void setScriptingSecret(const QString& secret);
    QString htmlScriptingSecret() const;
    void setHtmlScriptingSecret(const QString& secret);

    // ---- Trigger ids (main thread: they touch the store)
    // The id for a new trigger row; advances the counter kept as "NextUnusedGestureID" in
    // the metadata of the context's store (without a store, or without the key, it
    // starts at the largest `order` + 1). Ids handed out by this delegate never repeat,
    // also when no store keeps the counter.
    int nextGestureID(pvl::ObjectContext& context);
    // The largest `order` of all Gesture rows, 0 when there are none.
    static int maxExistingImageID(const pvl::ObjectContext& context);

    // ---- User variables
    // Temporary variables live until the process ends; persistent ones are kept in the
    // variables file between runs. Values are property-list values (strings, numbers,
    // booleans, dates, data, arrays, dictionaries).
    QVariantMap tempVariables() const;
    void setTempVariables(const QVariantMap& variables);
    QVariantMap persistentVariables() const;
    void setPersistentVariables(const QVariantMap& variables);
    // Sets one variable; an invalid value removes it.
    void setTempVariable(const QString& name, const QVariant& value);
    void setPersistentVariable(const QString& name, const QVariant& value);
    // Runs fn with both dictionaries under the lock (read-modify-write in one step).
    // fn must not call back into the delegate's variable members.
    void updateVariables(const std::function<void(QVariantMap& temp, QVariantMap& persistent)>& fn);
    // The temporary variable of that name, else the persistent one, else an invalid
    // QVariant (nil): a temporary variable hides a persistent one of the same name.
    QVariant variableValueForName(const QString& name) const;

    // Loads the persistent variables from the variables file (an empty dictionary when
    // the file is missing, unreadable or not a dictionary). Persistent variables set
    // before this call are kept on top of the file's. Called once at start-up.
    void setupPVLVariableStorage();
    // Whether setupPVLVariableStorage has run (before it, nothing is saved so that an
    // early save never overwrites the file with nothing).
    bool hasPersistentVariableStorage() const;
    // Writes the persistent variables atomically to the variables file, also when there
    // are none; false when the storage is not set up or the write failed (the previous
    // file then stays as it was).
    bool savePersistentVariables() const;
    // <application support>/pvl_user_variables.plist
    static QString variablesFilePath();

    // ---- Run-time flags and hardware facts (atomics; NO until written)
#define PVL_DELEGATE_FLAGS(X)                                                                                          \
    X(sleeping, setSleeping)                                                                                           \
    X(sessionDidEnd, setSessionDidEnd)                                                                                 \
    X(wasGloballyDisabledBeforeSwitch, setWasGloballyDisabledBeforeSwitch)                                             \
    X(pvlCurrentlyDisabled, setPvlCurrentlyDisabled)                                                                   \
    X(disabledByModifier, setDisabledByModifier)                                                                       \
    X(tbForcedHidden, setTbForcedHidden)                                                                               \
    X(didInstallNewUpdate, setDidInstallNewUpdate)                                                                     \
    X(manualUpdateTriggered, setManualUpdateTriggered)                                                                 \
    X(dragPointsEnabled, setDragPointsEnabled)                                                                         \
    X(currentlyRecordingShortcutNewUI, setCurrentlyRecordingShortcutNewUI)                                             \
    X(currentlyRecordingKeySequence, setCurrentlyRecordingKeySequence)                                                 \
    X(oldKeyboardShortcuts, setOldKeyboardShortcuts)                                                                   \
    X(alreadyScreenshotting, setAlreadyScreenshotting)                                                                 \
    X(magicMouseConnected, setMagicMouseConnected)                                                                     \
    X(trackpadConnected, setTrackpadConnected)                                                                         \
    X(siriRemoteConnected, setSiriRemoteConnected)                                                                     \
    X(hasBuiltInTrackpad, setHasBuiltInTrackpad)                                                                       \
    X(macbook2016, setMacbook2016)                                                                                     \
    X(newFramework, setNewFramework)                                                                                   \
    X(forceTouchCapableFramework, setForceTouchCapableFramework)                                                       \
    X(trackpadThreeFingerHorizSwipeGesture, setTrackpadThreeFingerHorizSwipeGesture)                                   \
    X(notificationCenterTwoFingerSwipesUsed, setNotificationCenterTwoFingerSwipesUsed)                                 \
    X(trackpadThreeFingerVertSwipeGesture, setTrackpadThreeFingerVertSwipeGesture)                                     \
    X(runningOnLion, setRunningOnLion)                                                                                 \
    X(runningOnMountainLion, setRunningOnMountainLion)                                                                 \
    X(runningOnMavericks, setRunningOnMavericks)                                                                       \
    X(runningOnYosemite, setRunningOnYosemite)                                                                         \
    X(runningOnYosemite10103, setRunningOnYosemite10103)                                                               \
    X(runningOnElCapitan, setRunningOnElCapitan)                                                                       \
    X(runningOnSierra, setRunningOnSierra)                                                                             \
    X(runningOnHighSierra, setRunningOnHighSierra)                                                                     \
    X(runningOnHighSierra10132, setRunningOnHighSierra10132)                                                           \
    X(runningOnMojave, setRunningOnMojave)                                                                             \
    X(runningOnCatalina, setRunningOnCatalina)
#define PVL_DELEGATE_FLAG_ACCESSORS(name, setter)                                                                      \
    bool name() const                                                                                                  \
    {                                                                                                                  \
        return m_##name.load();                                                                                        \
    }                                                                                                                  \
    void setter(bool v)                                                                                                \
    {                                                                                                                  \
        m_##name.store(v);                                                                                             \
    }
    PVL_DELEGATE_FLAGS(PVL_DELEGATE_FLAG_ACCESSORS)
#undef PVL_DELEGATE_FLAG_ACCESSORS

    // YES while a shortcut recorder records. While currentlyRecordingShortcutNewUI is
    // YES, setting it to NO is ignored (a YES is always taken).
    bool currentlyRecordingShortcut() const
    {
        return m_currentlyRecordingShortcut.load();
    }
    void setCurrentlyRecordingShortcut(bool v);
    // YES once the keyboard input's tap exists.
    bool keyboardEventTapCreated() const
    {
        return m_keyboardEventTapCreated.load();
    }
    void setKeyboardEventTapCreated(bool v)
    {
        m_keyboardEventTapCreated = v;
    }

    // Absolute times in seconds (the program's clock) and the last battery level (0-1).
    double launchTime() const
    {
        return m_launchTime.load();
    }
    void setLaunchTime(double t)
    {
        m_launchTime.store(t);
    }
    double lastShortcutRecordingTime() const
    {
        return m_lastShortcutRecordingTime.load();
    }
    void setLastShortcutRecordingTime(double t)
    {
        m_lastShortcutRecordingTime.store(t);
    }
    double batteryLevel() const
    {
        return m_batteryLevel.load();
    }
    void setBatteryLevel(double level)
    {
        m_batteryLevel.store(level);
    }

    // Reads the multitouch layer's version file: newFramework becomes YES when the
    // version is above 205 (never set back to NO here), forceTouchCapableFramework
    // whether it is above 263. A missing file, key or number counts as version 0.
    void checkFrameworkVersion();
    void checkFrameworkVersion(const QString& versionPlistPath);
    static QString multitouchVersionFilePath();

private:
#define PVL_DELEGATE_FLAG_MEMBER(name, setter) std::atomic<bool> m_##name{false};
    PVL_DELEGATE_FLAGS(PVL_DELEGATE_FLAG_MEMBER)
#undef PVL_DELEGATE_FLAG_MEMBER
    std::atomic<bool> m_currentlyRecordingShortcut{false};
    std::atomic<bool> m_keyboardEventTapCreated{false};
    std::atomic<double> m_launchTime{0};
    std::atomic<double> m_lastShortcutRecordingTime{0};
    std::atomic<double> m_batteryLevel{0};

    std::atomic<PVLSwitchObserver*> m_switchObserver{nullptr};
    std::atomic<Preset*> m_masterPreset{nullptr};
    mutable std::mutex m_handlesMutex;
    QString m_masterPresetName;
    QString m_scriptingSecret;
    QString m_htmlScriptingSecret;
    int m_lastIssuedGestureID = 0;

    mutable std::mutex m_variablesMutex;
    QVariantMap m_tempVariables;
    QVariantMap m_persistentVariables;
    bool m_persistentVariablesLoaded = false;
    // =====================================================================================
    // End of the shared state.
    // =====================================================================================

    // =====================================================================================
    // Status-bar icon, menu and onboarding window.
    // Implemented in PivolanAppDelegate_Menu.cpp. Main thread only.
    // =====================================================================================
public:
    // The actions of the delegate that menu items and windows send by name
    // ("restartApp:", "togglePivolanOnOff:", "quitPVL", ...). Each operation registers
    // itself here once it exists; the status menu enables only the items whose action
    // is registered.
    PVLActionTable& menuActions();
    // The status item and its menu (created on first use).
    PVLStatusMenu& statusMenu();
    // The status item, or null while the icon is switched off.
    PVLStatusItem* statusItem();
    // Creates or removes the status item according to "showicon" (queued on the main
    // queue).
    void insertOrRemoveMenubarIcon();
    void menuClick();
    // A new status menu titled "MenubarMenu"; the caller owns it.
    QMenu* createMenu();
    void changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(bool clipboardDisabled, bool perAppDisabled,
                                                                       bool globalDisabled);
    void registerPlugins();

    // The permission onboarding window's controller, or null before one was made.
    PVLAccessibilityWarningWC* accessibilityWarningWC() const;
    // Unless the onboarding window is visible: makes a new controller, keeps it in
    // accessibilityWarningWC, shows its window and brings the program to the front.
    void showAccessibilityWarningWindow();

private:
    struct MenuParts;
    struct MenuPartsDeleter
    {
        void operator()(MenuParts* parts) const;
    };
    std::unique_ptr<MenuParts, MenuPartsDeleter> m_menuParts;
    // =====================================================================================
    // End of the status-bar icon, menu and onboarding window.
    // =====================================================================================

    // =====================================================================================
    // Configuration store: the per-build store file, its opening with backups, clean-up
    // and repairs, the one save operation and the store switch.
    // Implemented in PivolanAppDelegate_Store.cpp. Main thread only.
    // =====================================================================================
public:
    // $XDG_DATA_HOME/Pivolan (normally ~/.local/share/Pivolan); creates nothing.
    QString applicationSupportDirectory() const;
    // "pvl_data_store.version_<version>_build_<build>" of the running build.
    QString storeFileName() const;
    // The running build's version and build number, read when the store is first used
    // (default: the application's version, build 1).
    void setBundleVersion(const QString& shortVersion, qint64 buildNumber);

    const pvl::ObjectModel* managedObjectModel() const;
    // Opens the store on the first call (backup restore, copy-forward, clean-up, repairs).
    PVLPersistentStoreCoordinator* persistentStoreCoordinator();
    pvl::ObjectContext* managedObjectContext();
    pvl::PersistentStore* currentPersistentStore();
    void setCurrentPersistentStore(pvl::PersistentStore* store);
    // The main context's undo manager, so the program's windows undo configuration edits.
    pvl::UndoManager* windowWillReturnUndoManager(QWindow* window = nullptr);
    PVLConfigurationStore& configurationStore();

    // Saves when the context has changes, then rebuilds the trigger caches.
    void saveAction(QObject* sender = nullptr);
    // Brings hot keys, context tracker, Touch Bar, input engines and snap areas in line
    // after the set of active presets changed; part of it runs again one second later.
    void changeStore(QObject* sender = nullptr);
    // Copies logs, store files and preferences to ~/Desktop/PivolanDebug/ and shows it.
    void exportDebugInfo(QObject* sender = nullptr);
    // Adds the fn flag to keyboard shortcuts of function and navigation keys (at start).
    void updateModifiersIfNecessary();

    // Set while a preset was removed: quitting then skips the save. changeStore clears it.
    bool removedPreset() const
    {
        return m_removedPreset;
    }
    void setRemovedPreset()
    {
        m_removedPreset = true;
    }

    // The engines saveAction and changeStore call; their subsystems register them.
    PVLStoreEngines& storeEngines()
    {
        return m_storeEngines;
    }

    // What the store's alerts and the debug export ask for. Quitting defaults to the
    // application's quit; the restart and the folder display are installed by their
    // subsystems (without one, the button or the display does nothing).
    std::function<void()> restartAppHandler;
    std::function<void()> terminateHandler;
    std::function<void(const QString& folder)> revealFolderHandler;

private:
    std::shared_ptr<PVLConfigurationStore> m_configurationStore;
    PVLStoreEngines m_storeEngines;
    QString m_bundleShortVersion;
    qint64 m_bundleBuildNumber = 1;
    bool m_removedPreset = false;

    // =====================================================================================
    // Trigger usage caches: what the active presets' trigger rows use (appsGestures,
    // allUsedGestureIDS, allUsedActionIDS, allUsedDeviceClasses), rebuilt after every
    // save. Implemented in PivolanAppDelegate_Caches.cpp.
    //
    // Readers on any thread take the snapshot: it is immutable and replaced as a whole,
    // so a reader keeps a complete old or new summary alive for as long as it holds it.
    // =====================================================================================
public:
    // Empty until the first computation; never null.
    TriggerUsageCachesPtr triggerUsageCaches() const;
    void setTriggerUsageCaches(TriggerUsageCachesPtr caches);
    // Recomputes the caches from the main store context (or the given one) on the main
    // thread (hopping there when called elsewhere), publishes them, then emits
    // activatedGesturesUpdated. Registered as the store's trigger-cache updater, so
    // every save rebuilds them.
    void updateActivatedGestures();
    void updateActivatedGestures(pvl::ObjectContext& context);
    // After a save of the main context (or the given one): applies what the saves since
    // the last computation wrote (see TriggerUsageCachesBuilder), then emits
    // activatedGesturesUpdated. Falls back to the full computation when the caches do not
    // follow that context yet, or when it holds changes no save wrote (a failed save),
    // since the caches describe the context as it is.
    void updateActivatedGesturesAfterSave();
    void updateActivatedGesturesAfterSave(pvl::ObjectContext& context);
Q_SIGNALS:
    // After every recomputation, on the main thread; the context tracker recomputes its
    // per-app flags on it.
    void activatedGesturesUpdated();

private:
    class TriggerCacheUpdater : public PVLTriggerCacheUpdater
    {
    public:
        explicit TriggerCacheUpdater(PivolanAppDelegate* delegate) : m_delegate(delegate) { }
        void updateActivatedGestures() override { m_delegate->updateActivatedGestures(); }
        void updateActivatedGesturesAfterSave() override { m_delegate->updateActivatedGesturesAfterSave(); }

    private:
        PivolanAppDelegate* m_delegate;
    };
    TriggerCacheUpdater m_triggerCacheUpdater{this};
    // Guards only the exchange of the pointer (readers copy it and let go at once).
    mutable std::mutex m_triggerUsageCachesMutex;
    TriggerUsageCachesPtr m_triggerUsageCaches{std::make_shared<const TriggerUsageCaches>()};
    // The builder following the saves of one context, shared with that context's save
    // observer (which holds it weakly: a context that outlives the delegate, or one the
    // caches no longer follow, finds it gone).
    struct UsageFollower
    {
        pvl::ObjectContext* context = nullptr;
        TriggerUsageCachesBuilder builder;
    };
    std::shared_ptr<UsageFollower> m_usageFollower;
    // =====================================================================================
    // End of the trigger usage caches.
    // =====================================================================================

    // =====================================================================================
    // Start-up: the launch handler with its steps (early set-up, other instances and the
    // relaunch helper, one-shot start-up tasks, the login item) and the engines it
    // creates. Implemented in PivolanAppDelegate_Launch.cpp and
    // startup/PivolanAppDelegate_*.cpp. Main thread, unless a comment says otherwise.
    // =====================================================================================
public:
    // The slots through which start-up reaches the subsystems above the application core.
    // Filled before the launch handler runs.
    PVLEngineRegistry& engineRegistry();

    // The launch handler: brings the program up in its fixed order. Runs once; a second
    // call does nothing.
    void applicationDidFinishLaunching();
    bool hasFinishedLaunching() const;

    // ---- Launch steps, each called once by the launch handler
    void previouslyInInit();
    void listenToOtherPVLInstanceLaunches();
    void killAllOtherInstances();
    void disableAppNap();
    void showInitialSetupScreenAndAccessibilityIfNecessary();
    void showDockIconIfNecessary();
    void forcedUpdateCheckAfterManyStarts();
    void convertPVLRemoteDeviceStructureIfNecessary();
    void doNewVersionStuff();
    void checkAndSetIdentifierUUIDsAndAdminMode();
    void synchronizeLoginItem();
    // Creates the input engines, the context tracker and (where possible) the Touch Bar;
    // never a second set.
    void changedVersionOneNumber();
    void showPreferencesOnNextLaunchIfNecessary();
    void enableBluetoothScannerIfNecessary();
    void enableBluetoothScanner();
    void launchPVLRelaunchApp();
    void enableSnapAreasIfNecessary();
    void checkIfHalvoraIsInstalled();
    void enableSynchronizationIfNecessary();
    void disableIfPVLWasDisabledBeforeSleep();
    void createTouchBar();
    void setupTouchBarStuffIfNecessary();
    void performAfterWakeActions();
    void someGenericSetupAfterLaunch();
    // The lid check, every second while the lid timer runs.
    void checkClammshellMode();

    // The handler of other copies' announcements: a newer copy of the program started by
    // the same user ends this one.
    void pivolanInstanceLaunched(const QVariantMap& userInfo);

    // ---- Sessions and processes
    // The id of the user of this session.
    static quint32 currentUserId();
    // Whether the user has logged in (always YES in a running desktop session).
    static bool isUserLoggedIn();
    // The user id recorded at launch (0xFFFFFFFF before).
    static quint32 launchedForUserID();
    // The program's own executable and the relaunch helper beside it.
    static QString programPath();
    static QString relaunchHelperPath();

    // ---- Identity and statistics
    // This machine's identifier towards the phone remote app: the MD5 of the reversed MD5
    // of the hardware identifier followed by a fixed salt.
    static QString machineIdentifier();
    // The update-statistics request for a host (empty when the host is not usable).
    static QUrl updateStatisticsURL(const QString& host, const QString& installed, const QString& version,
                                    const QString& systemVersion, float updatedFrom);
    // The system version as three numbers "major.minor.patch" (the kernel's).
    static QString systemVersionString();
    // How the statistics request is sent; tests put a recorder in place. The closures
    // are called on the main thread, exactly one of them once.
    using StatisticsRequester = std::function<void(const QUrl& url, std::function<void()> completed,
                                                   std::function<void(const QString& error)> failed)>;
    void setStatisticsRequester(StatisticsRequester requester);

    // ---- Update check state
    // YES while the information-only update check of start-up runs.
    static bool currentlySilentUpdateChecking();
    static void setCurrentlySilentUpdateChecking(bool silent);

    // ---- Engines created by start-up (null until then, or when their slot is empty)
    PVLDispatcherEngine* dispatcher() const;
    PVLEngine* pluginHandler() const;
    PVLUpdaterEngine* updater() const;
    PVLTouchEngine* touchObserver() const;
    PVLEventHandlerEngine* eventHandler() const;
    PVLEngine* keyboardShortcutHandler() const;
    // The context tracker as start-up sees it (the delegate's switchObserver() is the same
    // object, installed by the slot that creates it).
    PVLContextTrackerEngine* switchObserverEngine() const;
    PVLEngine* otherObserver() const;
    PVLTouchBarEngine* touchBarCenter() const;
    PVLEngine* bluetoothScanner() const;
    PVLEngine* dragPointWC() const;
    PVLEngine* clipboardManager() const;
    PVLWebServerEngine* webServer() const;

    // ---- Timers of the early set-up (the sleep handling stops the lid timer, the battery
    // settings start and stop the battery timer)
    pvl::Timer batteryTimer() const;
    void setBatteryTimer(const pvl::Timer& timer);
    pvl::Timer clamshellTimer() const;

private:
    struct StartupState;
    static std::shared_ptr<StartupState> makeStartupState();
    void ensureFilesFolder();
    // A settings file that could not be read was moved aside when the settings were
    // loaded: the log and a notification tell where it went.
    void reportDamagedSettingsFile();
    void checkProcessPriorityHelper();
    void startUpdateDecision();
    std::shared_ptr<StartupState> m_startup = makeStartupState();
    // =====================================================================================
    // End of start-up.
    // =====================================================================================

    // =====================================================================================
    // Disabling and re-enabling, sleep, wake, sessions, relaunch and quit
    // (PivolanAppDelegate_Power.cpp); the update feed, the delegate's services, its menu
    // actions and window operations (PivolanAppDelegate_Services.cpp). Main thread only.
    // =====================================================================================
public:
    // Fills the start-up slots that these operations serve (disable, sleep, wake and the
    // session, the update feed and the updater, the remote server, the battery, the
    // permission prompt), registers the menu actions by name, hooks the store's restart
    // and the end of the event loop, and receives notification clicks. The constructor
    // calls it; tests may overwrite any slot afterwards.
    void installPowerAndServices();

    // ---- Stored switches of the master preset: each saves the store and asks the context
    // tracker to refresh (the global one only when its value changed).
    void togglePivolanOnOff(QObject* sender = nullptr);
    void togglePivolanOnOffForGlobal(QObject* sender = nullptr);
    // Toggles the switch for all apps, or forces it off (program off) or on.
    void togglePivolanOnOffForGlobal(QObject* sender, bool forceOff, bool forceOn);
    void togglePivolanOnOffForCurrentApp(QObject* sender = nullptr);
    void togglePivolanOnOffForAppWithBundleIdentifier(const QString& bundleIdentifier, const QString& name);
    void toggleClipboardManager(QObject* sender = nullptr);

    // ---- Run-time switches of the input engines
    void disable();
    void disableIncludingKeyboard(bool keyboard);
    void disableIncludingKeyboard(bool keyboard, bool touchBar);
    void enable();
    void enableIncludingKeyboard(bool keyboard);
    // The context tracker's entry.
    void enableFromSwitchObserverIncludingKeyboard(bool keyboard);
    void enableIncludingKeyboard(bool keyboard, bool fromSwitchObserver);
    // While, respectively when no longer, the disable modifier combination is held.
    void disableByModifier();
    void enableByModifier();

    // ---- Sleep, wake and session switches (the session observers of the early set-up)
    void workspaceWillSleep();
    void workspaceDidWake();
    void sessionBegin();
    void sessionEnd();

    // ---- Restarting: through the relaunch helper, or by starting the program anew
    void relaunchNow();
    // Closes the sender's window when it is in one, then relaunchNow.
    void restartApp(QObject* sender = nullptr);
    void oldRelaunch();
    // YES once a restart through the relaunch helper is under way.
    bool willRestart() const;
    // The program a forced restart starts (default: this program's executable).
    void setRelaunchProgramPath(const QString& path);

    // ---- Quitting
    enum class TerminateReply
    {
        TerminateNow,
        TerminateCancel,
        TerminateLater
    };
    void actionQuit(QObject* sender = nullptr);
    // The application's termination request: asks applicationShouldTerminate and ends
    // the program when the answer is to terminate (now, or once the later reply comes).
    void terminate(QObject* sender = nullptr);
    TerminateReply applicationShouldTerminate();
    // The later reply to a TerminateLater answer.
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    // How long quitting waits for the sync engine's pending changes.
    static constexpr double kSyncWaitAtQuitSeconds = 10.0;

    // ---- Update feed and the updater's answers
    void setUpdateURL();
    void setUpdateURLBETA(bool beta);
    void checkForUpdatesInBackground();
    void checkForUpdates(QObject* sender);
    void checkForUpdatesAlpha(QObject* sender);
    void updaterDidFindValidUpdate(const PVLUpdateItem& item);
    void updaterWillInstallUpdateOnQuit(const PVLUpdateItem& item);
    void updaterDidCancelInstallUpdateOnQuit(const PVLUpdateItem& item);
    // The extra feed parameters: dictionaries with "key", "value", "displayKey" and
    // "displayValue".
    QVariantList feedParametersForUpdater();
    static QString macModelIdentifier();

    // ---- Services
    void enableRemoteServer(bool enabled);
    PVLRemoteServerEngine* remoteServer() const;
    void addOrRemoveBrightnessRecognizer();
    PVLEngine* brightnessSynchronizer() const;
    // The input hooks other programs installed (this desktop keeps no list: none).
    static quint64 allEventTapsCount();
    static QVariantList allEventTaps();
    void getCurrentBatteryState();
    void sendBatteryNotification();
    void enableBatteryTimer();
    void disableBatteryTimer();

    // ---- Windows
    void showWindow(QObject* sender = nullptr);
    void showOldPreferences();
    // "TB": the Touch Bar tab; nothing: the first tab once; anything else: the remote tab.
    void showWindowWithPVLRemote(const QVariant& tab);
    void showSecureInputInfo();
    void showSnapAreaSettings();
    void hideDockIconIfNecessary();
    void hideDockIconIfNecessaryOffset(int openWindowsOffset);
    void showAccessibilityConfiguration();
    void askForInitialSettings();
    void convertCarbonToCocoaModifierKeys() { }
    void showLiveView();
    void showNewPreferences();
    void preferencesWillClose(PVLPreferencesWindowEngine* controller);
    QList<PVLPreferencesWindowEngine*> openPreferencesWindows() const;
    PVLLegacyPreferencesEngine* windowController() const;
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void quitPVL();
    void accessibilityChanged();
    void createControllersDelayed() { }

    // ---- Menu actions (sent by name: "copy:", "quit:", "delete:" ...); see the table in
    // PivolanAppDelegate_Services.cpp. Sender null: a menu item.
    void performEditMenuAction(const QString& action, QObject* sender = nullptr);

    // ---- Links, each opened in the default browser
    void openWebsite(QObject* sender = nullptr);
    void donate();
    void showSnapAreaHelp(QObject* sender = nullptr);
    void stableReleaseNotes();
    void alphaReleaseNotes();
    void showDocumentation(QObject* sender = nullptr);
    void visitSubreddit(QObject* sender = nullptr);
    void followMeOnTwitter(QObject* sender = nullptr);
    void reportBug();
    void openPrivacyStatement(QObject* sender = nullptr);

    // ---- User notifications: a click on one the program delivered
    void userNotificationCenterDidActivateNotification(const pvl::UserNotification& notification);

private:
    struct PowerState;
    struct PowerStateDeleter
    {
        void operator()(PowerState* state) const;
    };
    PowerState& power();
    void openURLNamed(const char* name);
    void checkForUpdatesInteractively(QObject* sender, bool beta);
    bool storeSwitchesUsable(pvl::ObjectContext*& context, Preset*& master);
    std::optional<bool> toggleAppSwitch(const QString& bundleIdentifier, const QString& name, bool clipboard);
    void prepareForTermination(bool endHelper);
    void watchRestartRequests();
    void quitWithoutAsking();
    void endProcess();
    std::unique_ptr<PowerState, PowerStateDeleter> m_power;
    // =====================================================================================
    // End of disabling, sleep, wake, relaunch, quit and the delegate's services.
    // =====================================================================================
};
