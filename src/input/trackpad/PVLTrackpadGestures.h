#pragma once

#include "dispatch/context/PVLTriggerFamilyFlags.h"
#include "input/trackpad/PVLTrackpadRecognizers.h"
#include "platform/core/Clock.h"

#include <QtGlobal>

#include <atomic>

// The predefined actions the recognisers run directly.
namespace PVLTrackpadAction {
inline constexpr qint64 startDragging = 65;
inline constexpr qint64 stopDragging = 66;
inline constexpr qint64 stopWindowMoving = 70;
inline constexpr qint64 stopWindowResizing = 72;
inline constexpr qint64 toggleWindowResizing = 73;
inline constexpr qint64 toggleWindowMoving = 74;
inline constexpr qint64 endSyntheticGesture = 76;
inline constexpr qint64 stopRecordingDrawing = 161;
} // namespace PVLTrackpadAction

class PVLTouchEnvironment;
struct PVLTouchSettings;
struct PVLTrackpadSharedState;
struct TrackpadGestureState;

// The trackpad's gesture recognisers: the frame that every finger count shares (how a
// gesture is reported, double taps, the window moving and resizing hand-off, the
// force-click machine, momentum blocking, the gating by the per-app family flags), the
// lift handling with the taps, and the entries by finger count. Runs on the devices'
// delivery thread, one frame at a time, over the pipeline's recognition state.
//
// The entries by finger count record, for the taps, when and where a touch of their
// count began; the swipes, pinches, tip taps and clicks of each count come on top of
// them.
class PVLTrackpadGestures : public PVLTrackpadRecognizers
{
public:
    explicit PVLTrackpadGestures(PVLTouchEnvironment& environment);
    ~PVLTrackpadGestures() override;

    void attach(PVLContactPipeline& pipeline, PVLGestureObserver& observer) override;

    // ---- entries by finger count
    void tp_0Fingers(double frameTime) override;
    bool tp_1finger(const MultitouchContact& contact, double frameTime) override;
    bool tp_2finger(const MultitouchContact& first, const MultitouchContact& second) override;
    bool tp_3finger(const MultitouchContact* three, const MultitouchContact* all, int count,
                    double frameTime) override;
    bool tp_4finger(const MultitouchContact* four, const MultitouchContact* all, int count,
                    double frameTime) override;
    bool tp_5finger(const MultitouchContact* five, const MultitouchContact* all, int count,
                    double frameTime) override;

    // ---- hooks of the pipeline
    bool tp_1Finger_HandleTriangleSwipes(const MultitouchContact& contact) override;
    void clearTriangleState() override {}
    bool triangleSwipeBlocksMouseMove() const override { return false; }
    void tp_1Finger_RecordOneFingerTapPositionAndTime(const MultitouchContact& contact) override;
    bool wouldThisTouchTriggerAnEdgeTap() override;
    void tp_pre_filter_2finger_lastCountDifferent(const MultitouchContact& first,
                                                  const MultitouchContact& second) override;
    void tp_3Finger_RecordSucTapValues(const MultitouchContact* three) override;
    void tp_4Finger_Handle4FingerTapSequence(const MultitouchContact* four) override;
    void cancelNamedTriggerWait() override;
    void performGeneralChecks(int) override {}
    void willDispatchCount(int) override {}
    void buttonStateChanged(int state) override;
    void resetRecognitionState() override {}

    // ---- reporting
    // Whether a family of triggers is configured for the frontmost context.
    bool inUse(PVLFamilyFlag flag) const;
    // Reports a trigger type; YES when a configured trigger ran.
    bool report(qint64 type);
    // Reports the type after `delay` seconds unless stopDelayTimer() comes first; YES
    // when a trigger of the type is configured.
    bool reportDelayed(qint64 type, double delay);
    // Reports a type with the extra string its rows must match (the custom tap sequence).
    bool reportWithString(qint64 type, const QString& extra);
    // Whether a trigger of the type is configured for the frontmost context.
    bool isConfigured(qint64 type) const;
    void stopDelayTimer();
    // Starts window moving or resizing when the type's action is one of the toggles,
    // then reports the type.
    bool careForMovingAndResizing(qint64 type, bool fromMagicMouse);
    // A swipe was reported: the momentum scroll after the next lift is dropped.
    void blockMomentumAfterLift();

    // ---- the force-click machine of one press (one to five fingers)
    struct ForceClickRule
    {
        double clickPressure = 0;
        double forceClickPressure = 0;
        qint64 clickTrigger = 0;      // reported on release
        qint64 forceClickTrigger = 0; // reported when the force-click level is passed
        int releaseHaptic = -1;       // played on release when a level was reached
    };
    // One frame of the press: `clickAllowed` holds the count's own conditions for a
    // click. YES when the frame reported a trigger that ran.
    bool forceClickStep(const MultitouchContact* contacts, int count, const ForceClickRule& rule,
                        bool clickAllowed = true);

    // ---- the lift and its taps
    void tp_0Fingers_ButMoreThan0Before();
    bool tp_0Fingers_HandleFiveFingerTap();
    bool tp_0Fingers_HandleFourFingerTap();
    bool tp_0Fingers_HandleThreeFingerTap();
    bool tp_0Fingers_HandleTwoFingerTap();
    bool tp_0Fingers_HandleSingleFingerEdgeTaps();
    void tp_0Fingers_HandleMovingAndResizing();
    // The edge-tap trigger of a position (0: none) with the corners-only settings.
    static qint64 edgeTapTrigger(double x, double y, bool topCornersOnly, bool bottomCornersOnly);

    // ---- what reached the entries, for tests
    enum Entry { One, Two, Three, Four, Five, Triangle, PreFilter2, SucTap3, Sequence4, Button, EntryCount };
    int entryCount(Entry e) const { return m_entries[e].load(std::memory_order_relaxed); }

private:
    void enter(Entry e) { m_entries[e].fetch_add(1, std::memory_order_relaxed); }
    double now() const;
    const PVLTouchSettings& settings() const;
    double doubleTapDelay() const;
    void tp_2Finger_RecordTwoFingerTapValues(const MultitouchContact& first, const MultitouchContact& second);
    void tp_3Finger_RecordThreeFingerTapValues(const MultitouchContact* sorted);
    void tp_4Finger_RecordFourFingerTapValues(const MultitouchContact* four);
    void scheduleNamedTrigger();

    PVLTouchEnvironment& m_env;
    PVLContactPipeline* m_pipeline = nullptr;
    PVLGestureObserver* m_observer = nullptr;
    PVLTrackpadSharedState* m_shared = nullptr;
    TrackpadGestureState* m_state = nullptr;
    pvl::Timer m_namedTriggerFiring;
    std::atomic<int> m_entries[EntryCount] = {};
};
