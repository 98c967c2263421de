#pragma once

#include "dispatch/context/PVLTriggerFamilyFlags.h"
#include "input/trackpad/PVLTrackpadRecognizers.h"
#include "input/trackpad/TrackpadGestureState.h"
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
    bool tp_3finger(const MultitouchContact* three, const MultitouchContact* all, int count, double frameTime) override;
    bool tp_4finger(const MultitouchContact* four, const MultitouchContact* all, int count, double frameTime) override;
    bool tp_5finger(const MultitouchContact* five, const MultitouchContact* all, int count, double frameTime) override;

    // ---- hooks of the pipeline
    bool tp_1Finger_HandleTriangleSwipes(const MultitouchContact& contact) override;
    void clearTriangleState() override;
    bool triangleSwipeBlocksMouseMove() const override;
    void tp_1Finger_RecordOneFingerTapPositionAndTime(const MultitouchContact& contact) override;
    bool wouldThisTouchTriggerAnEdgeTap() override;
    void tp_pre_filter_2finger_lastCountDifferent(const MultitouchContact& first,
                                                  const MultitouchContact& second) override;
    void tp_3Finger_RecordSucTapValues(const MultitouchContact* three) override;
    void tp_4Finger_Handle4FingerTapSequence(const MultitouchContact* four) override;
    void cancelNamedTriggerWait() override;
    void performGeneralChecks(int) override { }
    void willDispatchCount(int) override { }
    void buttonStateChanged(int state) override;
    void resetRecognitionState() override { }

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
        qint64 clickTrigger = 0; // reported on release
        qint64 forceClickTrigger = 0; // reported when the force-click level is passed
        int releaseHaptic = -1; // played on release when a level was reached
    };
    // One frame of the press: `clickAllowed` holds the count's own conditions for a
    // click. YES when the frame reported a trigger that ran.
    bool forceClickStep(const MultitouchContact* contacts, int count, const ForceClickRule& rule,
                        bool clickAllowed = true);

    // The levels of the machine without its reports, for counts that report more than
    // one trigger: what this frame of the press did. The caller reports the force click
    // (and calls forceClickRan() when a trigger ran) and the click released.
    struct ForceLevels
    {
        double clickPressure = 0;
        double forceClickPressure = 0;
        bool clickAllowed = true;
        int releaseHaptic = -1; // played on release when a level was reached
        bool clickHaptic = false;
        bool forceClickHaptic = false;
    };
    struct ForceFrame
    {
        bool clicked = false; // the click level was passed in this frame
        bool forceClicked = false; // the force-click level was passed in this frame
        bool clickReleased = false; // a pending click ended with the press: report it
    };
    // `pressure`: the largest pressure of the frame's contacts.
    ForceFrame forceClickLevels(float pressure, const ForceLevels& levels);
    void forceClickRan();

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

    // ---- one finger
    bool tp_1Finger_HandleSingleFingerDragging(const MultitouchContact& contact, double frameTime);
    bool tp_2Finger_Record1FingerTipTapValues(const MultitouchContact& first, const MultitouchContact& second);

    // ---- two fingers
    // Evaluates where a two-finger touch starts (`fromSide`: one finger was first seen
    // alone at a side edge); YES when it started on an edge whose swipe is in use.
    bool applyTwoFingerEdgeStarts(const MultitouchContact& first, const MultitouchContact& second, bool fromSide);

    // ---- three fingers (contacts sorted by x)
    void tp_3Finger_RecordTwoFingerTipTapValues(const MultitouchContact* sorted);

    // ---- the custom four-finger tap sequence: the second placement (the first is the
    // one-finger count change, the third and fourth are hooks of the pipeline)
    void tp_2Finger_RecordSucTapValues(const MultitouchContact& first, const MultitouchContact& second);
    // The string of the finger ranks by x in the order of placement ("11223344" for
    // fingers placed from left to right); `placed` holds the frame index of the first to
    // fourth finger placed.
    static QString sequenceString(const MultitouchContact* four, const int placed[4]);

    // ---- the button of trackpads with a mechanical button (after the debounce)
    // YES while a middle or right button is held for the click: its release must pass.
    bool holdsSyntheticButton() const override;

    // ---- what reached the entries, for tests
    enum Entry
    {
        One,
        Two,
        Three,
        Four,
        Five,
        Triangle,
        PreFilter2,
        SucTap3,
        Sequence4,
        Button,
        EntryCount
    };
    int entryCount(Entry e) const { return m_entries[e].load(std::memory_order_relaxed); }

private:
    void enter(Entry e) { m_entries[e].fetch_add(1, std::memory_order_relaxed); }
    double now() const;
    const PVLTouchSettings& settings() const;
    double doubleTapDelay() const;
    void tp_2Finger_RecordTwoFingerTapValues(const MultitouchContact& first, const MultitouchContact& second);
    void tp_3Finger_RecordThreeFingerTapValues(const MultitouchContact* sorted);

    // one finger
    void tp_1Finger_LastFingerCountWasDifferent(const MultitouchContact& contact);
    bool tp_1fingerForceStuff(const MultitouchContact& contact);
    void tp_1Finger_EnableTipTapLockIfFingersMoved(const MultitouchContact& contact);
    bool tp_1Finger_PerformTipTapIfNecessary();
    void tp_1Finger_RecordTipTapValues(const MultitouchContact& contact);
    // two fingers
    void tp_2Finger_ButLastFingerCountWasDifferent(const MultitouchContact& first, const MultitouchContact& second);
    bool tp_2Finger_PerformTipTapsIfNecessary(const MultitouchContact& first, const MultitouchContact& second);
    void tp_2finger_2FingerTipTapPhase0();
    bool tp_2Finger_Handle2FingerSwipes(const MultitouchContact& first, const MultitouchContact& second);
    bool tp_2fingerForceStuff(const MultitouchContact& first, const MultitouchContact& second);
    // three fingers
    void tp_3Finger_GeneralSetup();
    void tp_3Finger_LastFingerCountWasDifferent(const MultitouchContact* sorted);
    bool tp_3Finger_PerformThreeFingerTipTapIfNecessary(const MultitouchContact& left, const MultitouchContact& right);
    bool tp_3Finger_HandleLeftFingerSwipe(const MultitouchContact* sorted, double frameTime);
    void tp_3Finger_RecordThreeFingerTipTapStartValues();
    bool tp_3Finger_PerformSelfImplementedThreeFingerSwipesIfNecessary(const MultitouchContact* sorted);
    bool tp_3fingerForceStuff(const MultitouchContact* sorted);
    void tp_3fingerPinch(const MultitouchContact* all, double frameTime);
    // The thumb pinch of three to five fingers over the fields of its count.
    struct PinchFields
    {
        PVLRelaxed<bool>& active;
        PVLRelaxed<int>& block;
        PVLRelaxed<double>& startDistance;
        PVLRelaxed<double>& currentDistance;
        PVLRelaxed<double>& triggerTime;
        qint64 pinch, spread;
    };
    void thumbPinch(const MultitouchContact* c, int n, const PinchFields& f, double frameTime);
    // four and five fingers
    void tp_4Finger_LastFingerCountWasDifferent();
    void tp_4Finger_RecordThreeFingerTipTapValues(const MultitouchContact* four);
    bool tp_4Finger_PerformFourFingerSwipesIfNecessary(const MultitouchContact* four);
    void tp_4fingerForceStuff(const MultitouchContact* four);
    void tp_4fingerPinch(const MultitouchContact* all, double frameTime);
    void tp_5Finger_CareForMovingAndResizing();
    bool tp_5Finger_PerformFiveFingerSwipesIfNecessary(const MultitouchContact* five);
    void tp_5Finger_RecordFiveFingerTapValues();
    void tp_5fingerForceStuff(const MultitouchContact* five);
    void tp_5fingerPinch(const MultitouchContact* all, double frameTime);
    // The force step of four and five fingers.
    void manyFingerForceStuff(const MultitouchContact* c, int n, double clickPressure, double forceClickPressure,
                              qint64 forceClickTrigger, qint64 clickTrigger);
    // The direction of a four- or five-finger swipe from the change of the sums of the
    // fingers' positions; 0 when the fingers do not all move the same way or not far
    // enough, or when it is the direction reported last.
    // `types`: left, right, down, up.
    qint64 manyFingerSwipeDirection(const MultitouchContact* c, int n, const qint64 types[4], float threshold, float dX,
                                    float dY) const;
    // the button
    void buttonPressed();
    void buttonReleased();
    // The middle button held for a click whose trigger runs "Middle Click".
    void holdMiddleButton(bool cadClick);
    void tp_cornerClicks();
    bool magicTrackpad() const;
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
