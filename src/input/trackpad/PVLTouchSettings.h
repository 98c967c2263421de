#pragma once

#include <QString>
#include <QStringList>

namespace pvl {
class UserDefaults;
}

// The trackpad and Magic Mouse recognition settings, read from the user defaults as one
// immutable snapshot: the loader builds a new one and publishes it whole, so that the
// delivery thread sees either the old settings or the new ones, never a mix.
struct PVLTouchSettings
{
    // Magic Mouse middle-tap zone (handed to the context tracker) and tablet support.
    float singleFingerTapLeft = 0;
    float singleFingerTapRight = 0;
    bool wacomEnabled = false;

    qint64 threeFingerDragCompatibilityMode = 0;
    bool filterRightLeftTouches = false;
    bool useAlternateHapticFeedback = false;
    bool rotateMagicTrackpad = false;
    bool rotateMagicTrackpadKeyPresent = false;
    float threeFingerTipTapMinSpread = 0;
    float twoFingerTipTapMinSpread = 0;
    bool allowThumbIfAllFingersArePlacedSimultaneously = false;
    float tpThreeFingerSwipeSensitivity = 0;
    float tpFourFingerSwipeSensitivity = 0;
    bool twoFingerSwipeRequiresSwipeToEdges = false;
    bool exclude4FingerSequencesFromFiltering = false;
    bool flatLyingFingersMM2F = false;
    float blockMagicTrackpadEdgeTapsRange = 0;
    bool blockMagicTrackpadEdgeTaps = false;
    bool useCADClickN = false;
    float swipeIntensity = 0; // 0.51 minus the stored value
    float tpTwoFingerSwipeSensitivity = 0;
    bool enableThumbFiltering = false; // palm recognition
    bool hapticFeedbackOnUnrecognizedDevices = false;
    bool leftHandedMode = false;
    bool keyboardReenablesOnlyOnCenterTouch = false;
    bool allow3SwipeOnlyWith3Fingers = false;
    bool useVerySensitiveTwoFingerTipTaps = false;
    bool liftTwoFingerClick = false;
    bool tpTopCornersOnly = false; // "tpSingleTop" reads 0
    bool tpBottomCornersOnly = false; // "tpSingleBottom" reads 0
    float mmZoomRepeatDelay = 0;
    float systemDoubleClickTime = 0;
    float threeFingerDoubleTapDelayTP = 0;
    float tipTapDistance = 0;
    bool checkTwoFingerLeftRight2 = false;
    bool touchpadDragging = false;
    bool mmThreeFingerClickSensitivityCheck = false;
    float leftRightClickRange = 0;
    bool tpSingleFingerDoubleTap = false;
    float tpTipTapSensitivity = 0;
    float mmTipTapSensitivity = 0;
    float tp3TipTapSensitivity = 0;
    float tpThreeFingerTapRange = 0;
    float tp2TipTapSensitivity = 0;
    float mm2TipTapSensitivity = 0;
    float zoomSensitivityPA = 0;
    float mmTwoFingerClickPressure = 0;
    bool threeFingerClickLiftFinger = false;
    float zoomSensitivityKeyboard = 0;
    bool betterZoomingRecognition = false;
    bool usePartsForEverything = false;
    bool usePartsForOne = false;
    bool usePartsForTwo = false;
    bool usePartsForThree = false;
    bool dontOverrideTwoFingerForceTouchResponse = false;
    bool checkThreeFingerDistanceForMM3FingerTap = false;
    bool checkTwoFingerDistanceForMM2FingerTap = false;
    bool checkZoomY = false;
    float tapPressure12 = 0;
    float tapPressure3 = 0;
    float leftIgnore = 0;
    float rightIgnore = 0;
    float upperIgnore = 0;
    float lowerIgnore = 0;
    float touchpadTapPressure34 = 0;
    float fourFingerRecognizeTime = 0;
    float onetwoFingerRecognizeTime = 0;
    float threeFingerRecognizeTime = 0;
    float touchpadThreeFingerRecognizeTime = 0;
    float singleFingerMiddleRight = 0;
    float singleFingerMiddleLeft = 0;
    float forceClickPressure = 0;
    float normalClickPressure = 0;
    float forceClickPressure2F = 0;
    float normalClickPressure2F = 0;
    float forceClickPressure3F = 0;
    float normalClickPressure3F = 0;
    float forceClickPressure4F = 0;
    float normalClickPressure4F = 0;
    float forceClickPressure5F = 0;
    float normalClickPressure5F = 0;
    qint64 normalClickResponse = 0;
    qint64 forceClickResponse = 0;
    bool clamshellModeActivated = false;

    // "PVLTouchBarClickByForceClick": a single-finger force click also clicks the Touch
    // Bar's emulated mouse.
    bool touchBarClickByForceClick = false;

    // Set with the settings, not read from a key.
    double minForceNecessary = 15;
    // The context tracker's trackpad scrolling flag at the time of the load.
    bool tpScrollingEnabled = false;

    // Reads every key in the table's order. With "usePartsForEverything" on, the three
    // per-count switches stay NO without being read.
    static PVLTouchSettings load(const pvl::UserDefaults& defaults);
    // The keys in the order load() reads them.
    static QStringList keys();
    // One "key=value" line per key, in the table's order, as the snapshot holds it.
    QStringList describe() const;
};

// The double-tap delays kept in the defaults: written once from the system's
// double-click interval when missing (or, for the trackpad's, below 0.01).
void PVLTouchWriteDoubleTapDelays(pvl::UserDefaults& defaults, double systemDoubleClickInterval);
