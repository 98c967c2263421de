#pragma once

#include "app/startup/PVLInputEngines.h"
#include "dispatch/PVLTrackpadInput.h"
#include "dispatch/context/PVLContextNeighbours.h"
#include "input/trackpad/PVLContactPipeline.h"
#include "input/trackpad/PVLGestureObserver.h"
#include "input/trackpad/PVLTouchHaptics.h"
#include "input/trackpad/PVLTouchQueries.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/multitouch/Multitouch.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

class PVLTouchEnvironment;
class PVLTrackpadRecognizers;

// The multitouch input: finds the multitouch devices, sorts them into families by their
// saved names, registers each family's frame and button callbacks, starts the devices
// that the triggers in use need, and stops and restarts them when devices come or go,
// the session changes, the system wakes or the triggers in use change. A stop runs on a
// background queue under a two-second watchdog. It also loads the recognition settings
// and owns the contact-frame pipeline.
// It answers the mouse input's questions about the recognition state (PVLTouchQueries),
// keeps the repeat timer of held triggers and plays haptic feedback.
class PVLTouch : public PVLTouchEngine,
                 public PVLTouchContextInput,
                 public PVLTrackpadInput,
                 public PVLTouchQueries,
                 public PVLGestureObserver
{
public:
    // The device layer: the program's one unless given.
    PVLTouch(PVLTouchEnvironment& environment, PVLTrackpadRecognizers& recognizers,
             pvl::MultitouchFramework* framework = nullptr);
    ~PVLTouch() override;

    QString description() const override { return QStringLiteral("PVLTouch"); }

    // ---- devices
    void mt_start();
    void mt_stop(bool restart);
    void restartAfterMTStop();
    void checkMouseConnectedMultipleTimes(bool force);
    bool checkMouseConnected(bool force);
    void checkMouseConnected() { checkMouseConnected(false); }
    void stopStartDevice();
    void usbDeviceAdded();
    void usbDeviceRemoved();
    void foundMultitouchDevice();
    // YES: the session became active; NO: it was resigned.
    void userSessionSwitched(bool active);
    void handleSysTimeChanged();
    void resetAfterSleepWithoutRefresh(bool withoutDeviceCheck) override;
    void enableSystemResponse() override { m_haptics.enableSystemResponse(); }
    void disableSystemResponse() override { m_haptics.disableSystemResponse(); }
    PVLTouchHaptics& haptics() { return m_haptics; }

    // ---- settings
    void userDefaultsChanged() override { userDefaultsChangedForce(false); }
    void userDefaultsChangedForce(bool force);

    // ---- PVLTouchEngine
    void resetAfterSleep() override { resetAfterSleepWithoutRefresh(false); }
    void disable(bool disabled) override;
    // Stops the tablets' touch surfaces, which deliver into this pipeline.
    void stopWacom() override;

    // ---- PVLTouchContextInput
    void setTouchpadUsed(bool used) override;
    void setMagicMouseUsed(bool used) override;
    bool sysThreeFingerDrag() const override { return m_sysThreeFingerDrag; }

    // ---- PVLTrackpadInput
    int getLastUsedTrackpadType() const override { return m_pipeline.shared().lastUsedTrackpadType; }
    qint64 getLastTap() const override;
    void setNamedTrigger(const QString& name) override;
    void setNoTouchTimeout(double seconds) override { m_noTouchTimeout = seconds; }
    void startRepeatTimer(Gesture* row) override;
    void actuatey(int pattern) override { m_haptics.actuatey(pattern); }

    // ---- PVLTouchQueries (main thread)
    bool isClickAllowedWithEvent(const pvl::SyntheticEvent* event) override;
    bool isRightClickAllowed() const override;
    bool blockScrolling() override;
    bool threeFingerGesturesWhichProduceAClickEventUsed() const override;
    bool touchpad() const override;
    bool noMouseSinceTrackpad() const override { return m_pipeline.shared().noMouseTouchedSinceTrackpad; }
    void activateActivatedGestures() override { }
    void refreshConnecteDDMice() override { }
    bool isCurrentlyClicked() const override;
    bool isCurrentlyClicked2() const override { return m_pipeline.shared().trackpadClicked; }
    bool forceTouchInUse() const override { return m_pipeline.shared().forceTouchInUse; }
    bool magicMouse() const override { return m_pipeline.shared().magicMouse; }
    bool getThreeFinger() const override { return m_pipeline.shared().threeFingerDown; }
    bool fourFingerDown() const override;
    bool oneFingerDown() const override;
    bool getLeftClick() const override { return state().leftclick; }
    bool getLeftClickAuto() const override { return state().leftclickAuto; }
    bool getTwoFingerClick() const override;
    bool getSingleFingerClickMiddle() const override;
    ThreeFingerTimes getThreeFingerTimes() const override;
    bool allow3FingeSwipe() const override;
    bool lionThreeFingerUpDownSwipesUsed() const override;
    bool lionThreeFingerLeftRightSwipesUsed() const override;
    bool moveStartedByGesture() const override { return state().startedByGesture; }
    bool getMoving() const override { return state().windowMoving; }
    void setMoving(bool moving) override { m_pipeline.gestureState().windowMoving = moving; }
    void setIsRecordingMouseGesture(bool recording) override
    {
        m_pipeline.gestureState().gestureDrawingStarted = recording;
    }
    bool getResizing() const override { return state().windowResizing; }
    void setResizing(bool resizing) override { m_pipeline.gestureState().windowResizing = resizing; }
    bool getTouchpadMode() const override { return state().touchpadMode; }
    void setTouchpadMode(bool on) override { m_pipeline.gestureState().touchpadMode = on; }
    bool getSiriTouchpadMode() const override { return state().siriTouchpadMode; }
    void setSiriTouchpadMode(bool on) override { m_pipeline.gestureState().siriTouchpadMode = on; }
    void setCmdTab(bool on) override { m_pipeline.gestureState().cmdTabOn2 = on; }
    void setSystemThreeFingerHorizEnabled(bool on) override
    {
        m_pipeline.gestureState().systemThreeFingerHorizEnabled = on;
    }
    void setSystemThreeFingerVertEnabled(bool) override { }
    void setSystemThreeFingerDraggingEnabled(bool on) override;
    void stopThreeFingerClickPerform() override { m_pipeline.gestureState().performThreeFingerClick = false; }
    void disableBlockScroll() override { m_pipeline.shared().blockScrollStarted = false; }
    void disableMomentumScrollBlock() override;
    void lastTapScroll() override { m_pipeline.gestureState().lastTap = -2; }
    void resetLastTap() override;
    void justClicked() override;
    void noMiddleClick() override;
    void swipeGestureDone() override;
    void disableForSeconds(double seconds) override;
    void disableZooming() override;
    void enableZooming() override { m_pipeline.gestureState().pauseZooming = false; }
    void disableBecauseOfKeyboardAction() override;
    void enableAfterKeyboardInputDelay() override;
    void showCursor() override;
    void hideCursor() override;
    void stopRepeatTimer() override;
    void repeatAction(Gesture* row) override;

    // The click decision with its reason: the rule that swallowed the click ("2a",
    // "2b", "3" ... "15"), or empty when it may pass.
    struct ClickDecision
    {
        bool allowed;
        const char* reason;
    };
    ClickDecision clickDecision(const pvl::SyntheticEvent* event) const;

    // ---- PVLGestureObserver (delivery thread)
    void performDeferredResets() override;
    bool cursorHidden() const override { return m_cursorHidden; }
    void clearNamedTrigger() override { setNamedTrigger({}); }

    // ---- the frame callbacks of families whose recognisers live elsewhere
    void setMagicMouseCallback(pvl::ContactFrameCallback cb) { m_magicMouseCallback = cb; }
    void setSiriRemoteCallback(pvl::ContactFrameCallback cb) { m_siriRemoteCallback = cb; }

    // ---- state, for the neighbours and tests
    PVLContactPipeline& pipeline() { return m_pipeline; }
    std::shared_ptr<const pvl::MultitouchDeviceList> deviceList() const;
    bool currentlyActiveTouch() const { return m_pipeline.shared().currentlyActiveTouch; }
    bool inMTStop() const { return m_inMTStop; }
    qint64 builtInTrackpadID() const { return m_builtInTrackpadID; }
    bool magicTrackpad() const { return m_magicTrackpad; }
    int triedStartTimes() const { return m_triedMTSTartXTimes; }
    int usbConnectCount() const { return m_usbDevicesConnectCount; }
    bool didShowUSBWarning() const { return m_didShowUSBWarning; }
    bool touchpadUsed() const { return m_touchpadUsed; }
    bool magicMouseUsed() const { return m_magicMouseUsed; }
    QString namedTrigger() const override;
    double noTouchTimeout() const override { return m_noTouchTimeout; }
    const TrackpadGestureState& state() const { return m_pipeline.gestureState(); }
    bool repeatStarted() const { return m_repeatStarted; }
    // Waits until the background queue has run what was queued (tests and quit).
    void waitForBackgroundQueue();

    // One row of the device-family table.
    struct Family;

private:
    struct FamilyCallbacks
    {
        pvl::ContactFrameCallback frame;
        pvl::ButtonStateCallback button;
    };
    const Family& familyOf(const pvl::MultitouchDevice& device) const;
    // The callbacks a device of the family gets (fn null: none).
    FamilyCallbacks callbacksOf(const pvl::MultitouchDevice& device, const Family& family);
    bool familyWanted(const Family& family) const;
    void registerFamily(pvl::MultitouchDevice& device, const Family& family);
    void unregisterFamily(pvl::MultitouchDevice& device, const Family& family);
    void recordFamily(const Family& family);
    bool frameCallbackOfBuiltIn(const pvl::MultitouchDevice& device) const;
    void startLocked();
    void stopOnBackgroundQueue(bool restart);
    void enqueue(std::function<void()> job);
    void runQueue();
    void checkChain(bool force, int step);
    void showUSBWarning();
    static void writeDefaultOnMainThread(const QString& key, const QVariant& value);

    PVLTouchEnvironment& m_env;
    pvl::MultitouchFramework& m_framework;
    PVLContactPipeline m_pipeline;
    PVLTouchHaptics m_haptics;

    // Serialises stops and the starts after them.
    std::mutex m_lock;
    mutable std::mutex m_listMutex;
    std::shared_ptr<const pvl::MultitouchDeviceList> m_deviceList;

    std::atomic<bool> m_inMTStop{false};
    std::atomic<int> m_triedMTSTartXTimes{0};
    std::optional<qsizetype> m_startDeviceCount;
    std::atomic<bool> m_touchpadUsed{false};
    std::atomic<bool> m_magicMouseUsed{false};
    std::atomic<bool> m_rotateMagicTrackpad{false};
    std::atomic<bool> m_unrotateMagicTrackpad{false};
    std::atomic<bool> m_currentlyRotatedMagicTrackpad{false};
    std::atomic<qint64> m_builtInTrackpadID{0};
    std::atomic<bool> m_magicTrackpad{false};
    std::atomic<bool> m_sysThreeFingerDrag{false};
    std::atomic<bool> m_cursorHidden{false};

    // The repeat timer of a held trigger: the wait for its delay, then the repetition.
    std::mutex m_repeatMutex;
    std::atomic<bool> m_repeatStarted{false};
    pvl::Timer m_repeatDelay;
    pvl::Timer m_gestureRepeatTimer;
    pvl::Timer m_reenableTimer;
    pvl::Timer m_zoomingTimer;
    std::atomic<double> m_noTouchTimeout{0};
    mutable std::mutex m_namedTriggerMutex;
    QString m_namedTrigger;

    double m_lastBTCheck = -1;
    int m_usbDevicesConnectCount = 0;
    pvl::Timer m_usbAddCheck;
    pvl::Timer m_usbRemoveCheck;
    pvl::Timer m_usbCountWindow;
    bool m_didShowUSBWarning = false;

    pvl::Timer m_watchdog;
    pvl::Timer m_trackpadSettingsTimer;

    std::recursive_mutex m_settingsMutex;
    bool m_touchUDEFSInited = false;

    pvl::ContactFrameCallback m_magicMouseCallback;
    pvl::ContactFrameCallback m_siriRemoteCallback;

    std::vector<pvl::ScopedObserver> m_observers;

    // The background queue of device stops.
    std::mutex m_queueMutex;
    std::condition_variable m_queueCv;
    std::deque<std::function<void()>> m_queue;
    bool m_queueBusy = false;
    bool m_queueQuit = false;
    std::thread m_queueThread;

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
