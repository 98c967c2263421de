#pragma once

#include "input/mouse/PVLMouseTouchEnvironment.h"
#include "input/mouse/PVLMouseTouchShared.h"
#include "platform/multitouch/Multitouch.h"

#include <memory>

class PVLContactPipeline;
class PVLGestureObserver;
struct PVLTouchSettings;
struct PVLTrackpadSharedState;
struct TrackpadGestureState;

// The Magic Mouse recogniser's own state, touched only on the delivery thread. The
// state it shares with the trackpad recognisers lives in the trackpad input's
// recognition state; the one-finger memory it shares with the Siri Remote in
// PVLMouseTouchShared.
struct PVLMagicMouseState
{
    int modCount = 0;
    int currentNum = 0;
    int lastNum = 0;
    bool lastThumbFilteredTapWasZero = false;
    float twoTap1PosStartX = 0, twoTap1PosStartY = 0, twoTap1PosEndX = 0, twoTap1PosEndY = 0;
    double firstMMTwoFingerTap = 0;
    double firstMMThreeFingerTap = 0;
    float twoFingerSwipePositionsMM[4] = {};
    float threeFingerSwipePositionsMM[6] = {};
    float threeFingerSwipeXStart = 0, threeFingerSwipeYStart = 0, threeSwipeX = 0, threeSwipeY = 0;
    float lastDistance = 0;
    bool useKeyboardSensitivity = false;
    float leftSize = 0, rightSize = 0;
    int sizeCounter = 0;
    bool blockMomentum = false;
    qint64 twoFingerTopGesture = -1;
    qint64 threeFingerTopGesture = -1;
};

// Turns the contact frames of a Magic Mouse into Magic Mouse triggers (types 1 to 45)
// and keeps the touch state the mouse event handling reads through the touch observer:
// which finger count touches, whether a two-finger click is allowed, whether momentum
// scrolling after a swipe is to be swallowed. Frames come on the device's delivery
// thread, one at a time; the filter works on its own copy of each frame and allocates
// nothing. The main thread writes only the scroll mark, the click and scroll times and
// the drawing flag, all atomic.
class PVLMagicMouse
{
public:
    // Contacts beyond these are dropped before anything reads them.
    static constexpr int kMaxFrameContacts = 32;

    PVLMagicMouse(PVLMouseTouchEnvironment& environment, PVLContactPipeline& pipeline, PVLGestureObserver& observer,
                  PVLMouseTouchShared& shared);

    // The frame callback registered for Magic Mouse devices (context: the recogniser).
    static int magicMouseFilterCallBack(pvl::MultitouchDevice* device, const MultitouchContact* contacts, int count,
                                        double timestamp, int frame, void* context);
    pvl::ContactFrameCallback frameCallback() { return {&PVLMagicMouse::magicMouseFilterCallBack, this}; }

    // ---- steps, public for tests
    int magicMouseFilterCallBack(const MultitouchContact* contacts, int count, double timestamp);
    int magicMouseCallBack(const MultitouchContact* contacts, int count, double timestamp);
    void mm_0fingers(double timestamp);
    void mm_1fingers(const MultitouchContact& c, double timestamp);
    void mm_2fingers(const MultitouchContact& a, const MultitouchContact& b);
    void mm_3fingers(const MultitouchContact& a, const MultitouchContact& b, const MultitouchContact& c);
    void mm_4fingers(const MultitouchContact* four);

    // ---- the touch observer's operations that belong here
    // The drawing capture starts and ends a recording (main thread).
    void setIsRecordingMouseGesture(bool recording);
    // Button reports of normal mice read at the HID level (main thread).
    struct HIDMouse
    {
        qint64 vendorID = 0;
        qint64 productID = 0;
        QString product;
    };
    void yarrowMouseButtonDown(const HIDMouse& mouse, quint64 button);
    void yarrowMouseButtonUp(const HIDMouse& mouse, quint64 button);
    // The system's momentum scrolling of the Magic Mouse (read once at start).
    void setMomentumScrolling(bool on) { m_momentumScrolling = on; }

    const PVLMagicMouseState& mmState() const { return m_mm; }

private:
    void generalSetup(int count);
    void liftReset();
    bool mm_0Fingers_ThreeFingerTap();
    bool mm_0Fingers_TwoFingerTap();
    bool mm_0Fingers_TapAboveLogo();
    bool mm_0Fingers_OneFingerTaps(double timestamp);
    // A tap (two or three fingers) with or without its double tap.
    bool performTapOrDoubleTap(bool doubleTapUsed, qint64 single, qint64 twice, double& firstTap);
    bool mm_1Finger_Swipes(const MultitouchContact& c);
    void mm_1Finger_TipTaps(const MultitouchContact& c, bool& ended);
    // Starts window moving or resizing when the top touch's trigger toggles one; the
    // trigger's action.
    qint64 startMovingOrResizingByTopTouch(qint64 type);
    void mm_2Fingers_TopTouch(const MultitouchContact& a, const MultitouchContact& b);
    void mm_2Fingers_TipTaps(const MultitouchContact& a, const MultitouchContact& b);
    void mm_2Fingers_Swipes(const MultitouchContact& a, const MultitouchContact& b);
    void mm_2Fingers_Pinch(const MultitouchContact& a, const MultitouchContact& b);
    bool mm_3Fingers_LeftFingerSwipes(const MultitouchContact* three);
    void mm_3Fingers_Swipes(const MultitouchContact* three, bool weak);
    bool fire(qint64 type) { return m_env.performShortcutOrActionForGestureID(type); }
    bool flag(PVLFamilyFlag f) const { return m_env.flag(f); }
    bool insideActiveArea(const MultitouchContact& c) const;
    void makeMomentumBlockActive();
    // The right and left bounds of the one-finger tap zones.
    double tapZoneLeft() const;
    double tapZoneRight() const;

    PVLMouseTouchEnvironment& m_env;
    PVLContactPipeline& m_pipeline;
    PVLGestureObserver& m_observer;
    PVLMouseTouchShared& m_shared;
    TrackpadGestureState& m_s;
    PVLTrackpadSharedState& m_sh;
    PVLMagicMouseState m_mm;
    bool m_momentumScrolling = false;
    // The settings in force for the frame being handled.
    std::shared_ptr<const PVLTouchSettings> m_frameSettings;
    const PVLTouchSettings* m_set = nullptr;
    MultitouchContact m_frame[kMaxFrameContacts];
};
