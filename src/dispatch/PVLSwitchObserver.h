#pragma once

#include "dispatch/PVLDispatchContext.h"
#include "dispatch/context/HLVApp.h"
#include "dispatch/context/PVLContextNeighbours.h"
#include "dispatch/context/PVLTriggerFamilyFlags.h"
#include "model/lifecycle/PVLStoreEngines.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/Desktop.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class APP;
class AppSpecificSettings;
class PivolanAppDelegate;
class TriggerUsageCaches;
namespace pvl {
class ObjectContext;
}

// Numbers naming why the app change runs when no workspace notification started it.
enum PVLAppChangeReason : int
{
    PVLAppChangeReasonMasterPreset = 3,
    PVLAppChangeReasonWake = 7,
    PVLAppChangeReasonLoginWindow = 11,
    PVLAppChangeReasonPidMismatch = 12,
    PVLAppChangeReasonWiFi = 13,
    PVLAppChangeReasonSingleFingerScrolling = 15,
};

// The argument of an app change: what started it. Only a workspace activation carries
// the app to use; everything else uses the frontmost app.
struct PVLAppChange
{
    enum class Kind
    {
        Forced,
        WorkspaceActivation,
        WorkspaceLaunch,
        Reason,
        ActivationGroups
    };
    Kind kind = Kind::Forced;
    std::optional<pvl::RunningApplication> app; // the notification's app
    int reason = 0; // for Kind::Reason

    static PVLAppChange forced() { return {}; }
    static PVLAppChange withReason(int r) { return {Kind::Reason, std::nullopt, r}; }
    static PVLAppChange activation(const pvl::RunningApplication& a) { return {Kind::WorkspaceActivation, a, 0}; }
    static PVLAppChange launch(const pvl::RunningApplication& a) { return {Kind::WorkspaceLaunch, a, 0}; }
    // The activation groups changed (the argument was the tracker's accessibility observer).
    static PVLAppChange activationGroups() { return {Kind::ActivationGroups, std::nullopt, 0}; }
    bool isWorkspaceNotification() const { return kind == Kind::WorkspaceActivation || kind == Kind::WorkspaceLaunch; }
};

// The context tracker: knows for which application triggers are evaluated and what
// follows from that. It follows app activations and launches, keeps the identity of the
// frontmost app, and on every app change resolves the per-app settings, re-evaluates the
// activation groups, re-attaches the accessibility observation, tells the Touch Bar its
// mode, adjusts the event taps, recomputes the trigger-family flags and refreshes the
// hot keys; it also runs the periodic checks (process id, liveness, secure input,
// saving the persistent variables), watches the Wi-Fi name and the keyboard layout and
// can be locked to an app chosen in the preferences.
//
// All work runs on the main thread; app changes asked for elsewhere hop there and
// wait. What other threads read (identity, true groups, settings switches, flags) is
// published under a lock or as atomics.
class PVLSwitchObserver : public QObject, public PVLDispatchContext, public PVLContextRefresh
{
    Q_OBJECT
public:
    // Sets up the observers, timers and first identity. The neighbours are installed
    // first, so the set-up already reaches them.
    explicit PVLSwitchObserver(PivolanAppDelegate* delegate, const PVLContextNeighbours& neighbours = {});
    ~PVLSwitchObserver() override;

    const PVLContextNeighbours& neighbours() const { return m_n; }
    void setNeighbours(const PVLContextNeighbours& neighbours) { m_n = neighbours; }

    // ---- the app change -------------------------------------------------------------
    // Runs the app-change procedure and then the command-N step.
    void changedApp(const PVLAppChange& change = {});
    // Runs the app-change procedure on the main thread, synchronously; keepTBVisibility
    // leaves the Touch Bar's mode and shown group unchanged.
    void changedApp(const PVLAppChange& change, bool keepTBVisibility);
    // The app change for a reason number (the store switch, the wake handlers, ...).
    void changedApp(int reason) override { changedApp(PVLAppChange::withReason(reason)); }
    // Copies the identity of the app (nothing: the frontmost one); nothing while locked.
    void saveAppIdentifiers(const std::optional<pvl::RunningApplication>& app = std::nullopt);
    void finishAppChange();
    // The process name of the workspace's frontmost application.
    QString currentProcessName() const;

    // ---- periodic checks ---------------------------------------------------------------
    void checkPid();
    void stillAlivePing();
    void saveVariables();
    void startLoginWindowTimer();
    void checkIfStillLoginWindow();
    void startUpdateWifi();
    void ssidDidChangeForWiFiInterfaceWithName(const QString& interfaceName = {});
    void keyboardLayoutChanged();

    // ---- settings ----------------------------------------------------------------------
    // Re-reads the tracker's settings (ignored while the user is idle; see the .cpp).
    void userDefaultsChanged();
    void setSingleFingerScrollingGlobally(bool disabled);
    bool monitorMouseMovementForApp(const QString& bundleIdentifier) const;
    void checkForUbar();
    void changedScrollingState() { }

    // ---- locking to an app (the preferences' emulate command) --------------------------
    void lockToAppWithBundleidentifier(const QString& identifier, const QString& appName, const QString& processName,
                                       const QString& executablePath, qint64 processMatchMode);
    void unlockApp();
    QString lastLockedIdentifier() const;
    QStringList lockedCAGS() const;
    bool isLocked() const { return m_locked.load(); }

    QString description() const;

    // ---- identity (any thread) ---------------------------------------------------------
    QString frontmostApp() const override;
    QString frontmostAppName() const override;
    QString frontmostProcessName() const;
    QString frontmostAppPath() const;
    QString frontmostAppExecutablePath() const;
    QString previousFrontmostApp() const;
    QString previousFrontmostAppName() const;
    qint64 currentPid() const { return m_currentPid.load(); }
    HLVApp currentHLVApplication() const;
    QString connectedWifiName() const;
    QString activeTouchBarGroupName() const;
    void setActiveTouchBarGroupName(const QString& name);
    QString lastCheckApp() const;
    QString fireCMDNBundleIdentifier() const;
    void setFireCMDNBundleIdentifier(const QString& bundleIdentifier);
    QStringList problematicEventtapApps() const;
    // The configuration row of the frontmost app (main thread).
    APP* currentApplication() const { return m_currentApplication; }

    // ---- simple flags (any thread) -----------------------------------------------------
    bool restartAfterAppChange() const { return m_restartAfterAppChange.load(); }
    void setRestartAfterAppChange(bool v) { m_restartAfterAppChange.store(v); }
    bool loggingEnabled() const { return m_loggingEnabled.load(); }
    bool parallelsInFront() const { return m_parallelsInFront.load(); }
    bool oldShortcutSending() const { return m_oldShortcutSending.load(); }
    bool checkUbar() const { return m_checkUbar.load(); }
    bool touchpadMode() const { return m_touchpadMode.load(); }
    void setTouchpadMode(bool v) { m_touchpadMode.store(v); }
    bool disableUpping() const { return m_disableUpping.load(); }
    void setDisableUpping(bool v) { m_disableUpping.store(v); }
    bool btleActionsConfigured() const { return m_btleActionsConfigured.load(); }
    void setBtleActionsConfigured(bool v) { m_btleActionsConfigured.store(v); }
    bool needsToUnregisterOldShortcuts() const { return m_needsToUnregisterOldShortcuts.load(); }
    void setNeedsToUnregisterOldShortcuts(bool v) { m_needsToUnregisterOldShortcuts.store(v); }
    double leftMaxWidth() const { return m_leftMaxWidth.load(); }
    double rightMaxWidth() const { return m_rightMaxWidth.load(); }
    double rightCornersMaxWidth() const { return m_rightCornersMaxWidth.load(); }
    double leftCornersMaxWidth() const { return m_leftCornersMaxWidth.load(); }

    // ---- activation groups (forwarded to the evaluator) --------------------------------
    void updateActivationGroups() override;
    bool evaluateActivationGroups();
    // Evaluates; when a group was entered or left, runs the whole app change again.
    bool evaluateActivationGroupsAndUpdateTriggersIfChanged();
    // The same, leaving the Touch Bar's mode and shown group alone.
    bool evaluateActivationGroupsAndUpdateTriggersIfChangedButDoNotHide();
    // The groups true at the last evaluation (any thread).
    QStringList trueActivationGroups() const override;
    // A variable for conditions: temporary, else persistent, else the empty string.
    QVariant valueForVariable(const QString& name) const;

    // ---- per-app settings (PVLSwitchObserver_Settings.cpp) -----------------------------
    // Finds the settings row for the frontmost app, derives the switches below from it,
    // switches the program off or on and updates the status menu. Main thread.
    AppSpecificSettings* loadAppSpecificSettings(const std::optional<pvl::RunningApplication>& app);
    // The configuration store the settings are read from; null (the default) means the
    // application delegate's.
    void setManagedObjectContext(pvl::ObjectContext* context) { m_store = context; }
    pvl::ObjectContext* managedObjectContext() const;
    bool pvlDisabled() const { return m_pvlDisabled.load(); }
    bool pvlDisabledGlobally() const { return m_pvlDisabledGlobally.load(); }
    bool clipboardManagerDisabled() const { return m_clipboardManagerDisabled.load(); }
    bool windowSnappingDisabled() const { return m_windowSnappingDisabled.load(); }
    bool singleFingerScrollingDisabled() const { return m_singleFingerScrollingDisabled.load(); }
    bool singleFingerHorizontalScrollingDisabled() const { return m_singleFingerHorizontalScrollingDisabled.load(); }
    bool isSingleFingerScrollingDisabled() const { return singleFingerScrollingDisabled() || touchpadMode(); }
    bool isHorizontalFingerScrollingDisabled() const { return singleFingerHorizontalScrollingDisabled(); }

    // ---- trigger-family flags (PVLSwitchObserver_Flags.cpp) ----------------------------
    bool checkIfGestureIsUsed(qint64 type) const;
    bool checkIfGestureIsUsed(qint64 type, const QStringList& appsOrActivationGroups, bool onlyInThisApp = false) const;
    bool checkIfGestureIsUsedInFrontmostApp(qint64 type) const;
    bool checkIfAnyOfTheGesturesAreUsed(const QList<qint64>& types, const QStringList& appsOrActivationGroups,
                                        bool onlyInThisApp = false) const;
    bool checkIfActionIsUsed(qint64 action) const;
    // Recomputes the flags for the frontmost app (nothing when they already describe
    // it and the trigger caches did not change since).
    void checkActivatedGesturesForCurrentApp();
    void checkUserDefaultsChangedActivatedApps();
    void checkPlasticOrAluminumRemote();

    bool flag(PVLFamilyFlag f) const { return m_flags[size_t(f)].load(); }
#define PVL_FAMILY_FLAG_ACCESSOR(name, ...)                                                                            \
    bool name() const                                                                                                  \
    {                                                                                                                  \
        return flag(PVLFamilyFlag::name);                                                                              \
    }
    PVL_TRIGGER_FAMILY_FLAGS(PVL_FAMILY_FLAG_ACCESSOR)
#undef PVL_FAMILY_FLAG_ACCESSOR
    bool isTPPinchingOrRotatingUsed() const
    {
        return isTPPinchingUsed() || isTPRotateUsed();
    }
    // Also written by the trackpad input (three-finger dragging) and the mouse input.
    bool blockThreeFingerMouseMove() const
    {
        return m_blockThreeFingerMouseMove.load();
    }
    void setBlockThreeFingerMouseMove(bool v)
    {
        m_blockThreeFingerMouseMove.store(v);
    }
    double singleFingerTapLeftRange() const
    {
        return m_singleFingerTapLeftRange.load();
    }
    void setSingleFingerTapLeftRange(double v)
    {
        m_singleFingerTapLeftRange.store(v);
    }
    double singleFingerTapRightRange() const
    {
        return m_singleFingerTapRightRange.load();
    }
    void setSingleFingerTapRightRange(double v)
    {
        m_singleFingerTapRightRange.store(v);
    }
    qint64 threeFingerTopGesture() const
    {
        return m_threeFingerTopGesture.load();
    }
    void setThreeFingerTopGesture(qint64 v)
    {
        m_threeFingerTopGesture.store(v);
    }
    qint64 twoFingerTopGesture() const
    {
        return m_twoFingerTopGesture.load();
    }
    void setTwoFingerTopGesture(qint64 v)
    {
        m_twoFingerTopGesture.store(v);
    }

    // ---- secure keyboard input (PVLSwitchObserver_SecureInput.cpp) ---------------------
    // The process holding secure input: -1 when nobody (or unknown), 0 while sleeping.
    qint64 getSecureInputPID() const;
    void checkSessionDict();
    qint64 secureInputPID() const
    {
        return m_secureInputPID.load();
    }
    std::optional<pvl::RunningApplication> secureInputApp() const;

    // Name of the in-process notification posted at the end of every app change; the
    // tracker is the sender and userInfo["frontmostApp"] the frontmost app.
    static constexpr const char* appChangedNotification = "PVLAppChanged";

private:
    // The switches of a settings row (all off and mode 0 without a row).
    struct SettingsValues
    {
        bool disablePVL = false;
        bool disableClipboardManager = false;
        bool disableAXObserver = false;
        bool disableSFScrolling = false;
        bool disableSFHorizontalScrolling = false;
        bool disableWindowSnapping = false;
        bool oldShortcutSending = false;
        qint64 touchBarMode = 0;
    };
    static SettingsValues settingsValues(AppSpecificSettings* settings);
    // The frontmost app's rows in presets with the given activation (2 master, 1 also on).
    QList<APP*> fetchAppRows(qint64 presetActivation);

    // Runs fn on the main queue after the delay (0: at its next turn), unless the tracker
    // is gone by then.
    void later(double delaySeconds, std::function<void()> fn);
    // Observes an in-process notification; the handler runs on the main thread.
    void observe(const char* name, std::function<void(const pvl::Notification&)> handler);
    void runAppChange(const PVLAppChange& change, bool keepTBVisibility);
    void fireCommandNIfRequested(const PVLAppChange& change);
    void scheduleRestartAfterLogin();
    void restartAfterWake(const char* message);
    void showTouchBarAfterSleep();
    void applyPendingDefaultsWhenActive();
    void setFlag(PVLFamilyFlag f, bool v)
    {
        m_flags[size_t(f)].store(v);
    }
    void computeFamilyFlags(const TriggerUsageCaches& caches);
    // The multitouch devices the delegate counts as connected: the flags of a device's
    // gestures are computed only while it is.
    struct FlagDevices
    {
        bool trackpad = false;
        bool magicMouse = false;
        bool operator==(const FlagDevices&) const = default;
    };
    FlagDevices connectedDevices() const;
    // Recomputes the flags when a device connected or went away since they were
    // computed; the frontmost app need not change for its gestures to start working.
    void recheckFlagsForDevices();
    void updateSiriRemoteMediator(bool used);
    void switchKeyboardImplementation(bool toOld);
    void buildHLVApp();
    void publishTrueActivationGroups();
    PVLShortcutter* dispatcher() const;
    // The installed host, else one that uses the delegate's own operations.
    PVLContextHost& host();

    PivolanAppDelegate* m_delegate;
    PVLContextNeighbours m_n;
    std::unique_ptr<PVLContextHost> m_delegateHost;

    // Identity and other strings, read from any thread.
    mutable std::mutex m_mutex;
    QString m_frontmostApp;
    QString m_frontmostAppName;
    QString m_frontmostProcessName;
    QString m_frontmostAppPath;
    QString m_frontmostAppExecutablePath;
    QString m_previousFrontmostApp;
    QString m_previousFrontmostAppName;
    HLVApp m_currentHLVApplication;
    QString m_connectedWifiName;
    QString m_activeTouchBarGroupName;
    QString m_lastCheckApp;
    QString m_fireCMDNBundleIdentifier;
    QString m_lastLockedIdentifier;
    QStringList m_lockedCAGS;
    QStringList m_problematicEventtapApps;
    QStringList m_trueActivationGroups;
    std::optional<pvl::RunningApplication> m_secureInputApp;

    std::atomic<qint64> m_currentPid{0};
    APP* m_currentApplication = nullptr;
    pvl::ObjectContext* m_store = nullptr;

    std::atomic<bool> m_locked{false};
    std::atomic<bool> m_flagsComputedOnce{false};
    bool m_defaultsReadOnce = false;
    bool m_observingWifi = false;
    // A settings change that came while the user was idle, applied when input resumes.
    bool m_defaultsChangePending = false;
    // The trigger caches the flags were last computed from.
    std::shared_ptr<const TriggerUsageCaches> m_flagsCaches;
    FlagDevices m_flagsDevices; // as connected when the flags were computed last

    std::atomic<bool> m_restartAfterAppChange{false};
    std::atomic<bool> m_loggingEnabled{false};
    std::atomic<bool> m_parallelsInFront{false};
    std::atomic<bool> m_oldShortcutSending{false};
    std::atomic<bool> m_checkUbar{false};
    std::atomic<bool> m_touchpadMode{false};
    std::atomic<bool> m_disableUpping{false};
    std::atomic<bool> m_btleActionsConfigured{false};
    std::atomic<bool> m_needsToUnregisterOldShortcuts{false};
    std::atomic<double> m_leftMaxWidth{0};
    std::atomic<double> m_rightMaxWidth{0};
    std::atomic<double> m_rightCornersMaxWidth{0};
    std::atomic<double> m_leftCornersMaxWidth{0};

    std::atomic<bool> m_pvlDisabled{false};
    std::atomic<bool> m_pvlDisabledGlobally{false};
    std::atomic<bool> m_clipboardManagerDisabled{false};
    std::atomic<bool> m_windowSnappingDisabled{false};
    std::atomic<bool> m_singleFingerScrollingDisabled{false};
    std::atomic<bool> m_singleFingerHorizontalScrollingDisabled{false};

    std::array<std::atomic<bool>, size_t(PVLFamilyFlag::Count)> m_flags{};
    std::atomic<bool> m_blockThreeFingerMouseMove{false};
    std::atomic<double> m_singleFingerTapLeftRange{0};
    std::atomic<double> m_singleFingerTapRightRange{0};
    std::atomic<qint64> m_threeFingerTopGesture{0};
    std::atomic<qint64> m_twoFingerTopGesture{0};
    std::unique_ptr<PVLDeviceAccessMediator> m_siriRemoteMediator;

    std::atomic<qint64> m_secureInputPID{0};
    bool m_autoSwitchToOldImplementationOnSecureInput = false;

    pvl::Timer m_checkPidTimer, m_pingTimer, m_sessionTimer, m_saveVariablesTimer;
    pvl::Timer m_loginWindowCheckTimer;
    std::vector<pvl::ScopedObserver> m_observers;
    // Guards queued work against running after the tracker is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
