#pragma once

#include "input/trackpad/PVLTouchSettings.h"
#include "input/trackpad/TrackpadGestureState.h"
#include "platform/multitouch/Multitouch.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class PVLGestureObserver;
class PVLTouchEnvironment;
class PVLTrackpadRecognizers;

// The code each frame entry hands to the common callback with its frames.
namespace PVLFrameSource {
inline constexpr int builtIn = 0; // a built-in trackpad without force
inline constexpr int wacom = 11011;
inline constexpr int magicTrackpad = 12345;
inline constexpr int forceTouch = 90253;
inline constexpr int magicTrackpad2 = 90254;
inline constexpr int touchBarTrackpad = 90255;
} // namespace PVLFrameSource

// Trackpad state that other threads read (the mouse input's queries, the dispatcher,
// the device layer), each value atomic; the delivery thread writes it.
struct PVLTrackpadSharedState
{
    std::atomic<bool> currentlyActiveTouch{false};
    std::atomic<int> touchingTP{0};
    std::atomic<int> reallyTouchingFingers{0};
    std::atomic<int> lastTPTap{-2};
    std::atomic<int> lastUsedTrackpadType{0};
    std::atomic<bool> forceTouchInUse{false};
    std::atomic<bool> magicTrackpadInUse{false};
    std::atomic<bool> magicTrackpad2InUse{false};
    std::atomic<double> forceMultiplier{1.0};
    std::atomic<qint64> currentlyUsedDeviceID{-1};
    std::atomic<bool> noMouseTouchedSinceTrackpad{false};
    std::atomic<bool> threeFingerDown{false};
    std::atomic<double> lastXPosition{0};
    std::atomic<double> lastYPosition{0};
    std::atomic<bool> disabledBecauseOfKeyboardInput{false};
    // Gesture recognition is paused (action "Disable Gesture Recognition for X Seconds").
    std::atomic<bool> gestureRecognitionDisabled{false};
    std::atomic<bool> blockTrackpadMomentum{false};
    std::atomic<bool> blockScrollStarted{false};
    std::atomic<bool> touchpad{false};
    std::atomic<bool> magicMouse{false};
    std::atomic<bool> startedByMagicMouse{false};
    std::atomic<bool> trackpadClicked{false};
    std::atomic<double> lastTestCallback{0};
    std::atomic<double> lastTouchTime{0};
    std::atomic<double> lastZeroTime{0};
};

// The contact-frame pipeline: the per-family entries, the common callback with its
// palm, thumb and edge filter, and the recogniser entry that hands frames by finger
// count to the recognisers. Runs on the devices' delivery threads, one frame at a time;
// it works on its own copy of each frame and allocates nothing.
class PVLContactPipeline
{
public:
    static constexpr int kMaxContacts = 32;

    PVLContactPipeline(PVLTouchEnvironment& environment, PVLTrackpadRecognizers& recognizers);

    // ---- frame entries, registered with the devices (context: the pipeline)
    static int magictrackpadCallback(pvl::MultitouchDevice*, const MultitouchContact*, int, double, int, void*);
    static int forceTouchCallback(pvl::MultitouchDevice*, const MultitouchContact*, int, double, int, void*);
    static int magicTrackpad2Callback(pvl::MultitouchDevice*, const MultitouchContact*, int, double, int, void*);
    static int touchbarTrackpadCallback(pvl::MultitouchDevice*, const MultitouchContact*, int, double, int, void*);
    // A built-in trackpad without force.
    static int builtInCallback(pvl::MultitouchDevice*, const MultitouchContact*, int, double, int, void*);
    // A tablet's touch surface: its contacts become the tablet's contact records
    // (identifier, x, y, size 2, axes 3, the time now) and go to the common callback as
    // a Wacom frame; nothing while tablet support is off or with more than 15 fingers.
    static int wacomCallback(pvl::MultitouchDevice*, const MultitouchContact*, int, double, int, void*);
    // The button of trackpads with a mechanical button.
    static int testCallback(pvl::MultitouchDevice*, int state, void*);

    // ---- steps, public for tests
    // The common callback; 1 when the triangle-swipe recogniser took the frame.
    int callback(int source, const MultitouchContact* contacts, int count, double timestamp);
    // Filters the contacts in place; the number left.
    int removeAccidentalTouches(MultitouchContact* contacts, int count, bool skipThumbTest);
    bool isFingerThumb(const MultitouchContact& contact, int count) const;
    bool whereAllFingersPlacedSimultaneously() const;
    void tpCallback(int source, const MultitouchContact* contacts, int count, double timestamp);

    // ---- settings and state
    void publishSettings(std::shared_ptr<const PVLTouchSettings> settings);
    std::shared_ptr<const PVLTouchSettings> settings() const;
    // The snapshot in force for the frame being handled (delivery thread), else the
    // latest one.
    const PVLTouchSettings& frameSettings() const { return m_frameSettings ? *m_frameSettings : *m_settings; }
    // The last lift was the filter's own (every contact filtered out), not a real one.
    bool lastZeroWasSynthetic() const { return m_lastZeroWasSynthetic; }
    PVLTrackpadSharedState& shared() { return m_shared; }
    const PVLTrackpadSharedState& shared() const { return m_shared; }
    TrackpadGestureState& gestureState() { return m_gesture; }
    const TrackpadGestureState& gestureState() const { return m_gesture; }
    // The touch observer the pipeline and the recognisers report to (not owned).
    void setObserver(PVLGestureObserver& observer);
    PVLGestureObserver& observer() const { return *m_observer; }
    // From any thread: the recognition state is reset at once when no frame is being
    // handled, else by the delivery thread before its next frame; never beside a frame.
    void requestReset();
    // Called (on the delivery thread) with the next frame after markSettingsStale().
    void setStaleSettingsHandler(std::function<void()> handler) { m_staleSettingsHandler = std::move(handler); }
    void markSettingsStale() { m_settingsStale.store(true); }

private:
    int entry(int source, pvl::MultitouchDevice* device, const MultitouchContact* contacts, int count, double timestamp,
              bool trackDevice, double forceMultiplier);
    void applyPendingReset();
    void deliverZero(int source, double timestamp, int reallyTouching);
    void recordTimeStamps(const MultitouchContact* contacts, int count);
    void performGeneralChecks(int count);
    void liveViewEmpty();
    void clearFrameState();

    PVLTouchEnvironment& m_env;
    PVLTrackpadRecognizers& m_rec;
    PVLTrackpadSharedState m_shared;
    TrackpadGestureState m_gesture;
    PVLGestureObserver* m_observer;
    // Held while a frame is handled; a reset that finds it taken waits for the next frame.
    std::recursive_mutex m_frameMutex;
    std::shared_ptr<const PVLTouchSettings> m_settings;
    // The snapshot in force for the frame being processed.
    std::shared_ptr<const PVLTouchSettings> m_frameSnapshot;
    const PVLTouchSettings* m_frameSettings = nullptr;
    std::atomic<unsigned> m_resetRequests{0};
    unsigned m_resetsApplied = 0;
    std::atomic<bool> m_settingsStale{false};
    std::function<void()> m_staleSettingsHandler;

    // ---- delivery-thread state
    MultitouchContact m_frame[kMaxContacts];
    bool m_lastZeroWasSynthetic = false;
    bool m_syntheticZeroWithheld = false;
    bool m_allowSynthZeroOnlyAfterRealZero = false;
    double m_lastRealZeroToOneSwitch = 0;
    int m_firstSeen[13] = {};
    double m_lastTimeMoreThanOneFingersTouchedTheTrackpad = 0;
    double m_lastForceIgnore = 0;
    int m_modCount = 0;
};
