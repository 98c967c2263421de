/*
 * Fills the settings snapshot from the user defaults through one table that ties each key to a
 * member and a conversion. load() walks the table to read, describe() walks it to print the
 * converted values, and keys() lists its names, so a new row reaches all three at once. The
 * table's order matters, because one switch read early decides whether later rows are read. The
 * double-tap delays are written by a separate function that has to run before load() if the
 * snapshot is to contain them.
 */
#include "input/trackpad/PVLTouchSettings.h"

#include "platform/core/UserDefaults.h"

#include <span>

namespace {

using S = PVLTouchSettings;

// How a key's value becomes its variable.
enum class Kind
{
    Bool,
    Float,
    Integer,
    // 0.51 minus the stored float.
    FloatFromHalf,
    // YES when the integer reads 0.
    ZeroMeansYes,
};

// Exactly one of the three member pointers is set, and it must suit the kind. load() picks the
// pointer by kind without a null test, while describe() picks it by which one is non-null, so a
// mismatched row would make load() write through a null member pointer.
struct Row
{
    const char* key;
    Kind kind;
    bool S::*b = nullptr;
    float S::*f = nullptr;
    qint64 S::*i = nullptr;
};

// The kind may only be Bool or ZeroMeansYes here, the two that load() stores through the bool
// pointer.
constexpr Row B(const char* k, bool S::*m, Kind kind = Kind::Bool)
{
    return Row{k, kind, m, nullptr, nullptr};
}
// The kind may only be Float or FloatFromHalf here, the two that load() stores through the float
// pointer.
constexpr Row F(const char* k, float S::*m, Kind kind = Kind::Float)
{
    return Row{k, kind, nullptr, m, nullptr};
}
constexpr Row I(const char* k, qint64 S::*m)
{
    return Row{k, Kind::Integer, nullptr, nullptr, m};
}

// Every recognition key, in the order the loader reads it.
const Row kRows[] = {
    F("singleFingerTapLeft", &S::singleFingerTapLeft),
    F("singleFingerTapRight", &S::singleFingerTapRight),
    B("PVLWacomEnabled", &S::wacomEnabled),
    I("PVLThreeFingerDragCompatibilityMode", &S::threeFingerDragCompatibilityMode),
    B("PVLFilterMagicMouseLeftRightEdge", &S::filterRightLeftTouches),
    B("PVLUseAlternateHapticFeedback", &S::useAlternateHapticFeedback),
    B("PVLRotateTrackpad", &S::rotateMagicTrackpad),
    F("PVLThreeFingerTipTapMinSpread", &S::threeFingerTipTapMinSpread),
    F("PVLTwoFingerTipTapMinSpread", &S::twoFingerTipTapMinSpread),
    B("PVLAllowThumbIfAllFingersArePlacedSimultaneously", &S::allowThumbIfAllFingersArePlacedSimultaneously),
    F("PVLTpThreeFingerSwipeSensitivity", &S::tpThreeFingerSwipeSensitivity),
    F("PVLTpFourFingerSwipeSensitivity", &S::tpFourFingerSwipeSensitivity),
    B("twoFingerSwipeRequiresSwipeToEdges", &S::twoFingerSwipeRequiresSwipeToEdges),
    B("PVLExclude4FingerSequencesFromFiltering", &S::exclude4FingerSequencesFromFiltering),
    B("flatLyingFingersMM2F", &S::flatLyingFingersMM2F),
    F("blockMagicTrackpadEdgeTapsRange", &S::blockMagicTrackpadEdgeTapsRange),
    B("blockMagicTrackpadEdgeTaps", &S::blockMagicTrackpadEdgeTaps),
    B("useCADClick", &S::useCADClickN),
    F("swipeIntensity", &S::swipeIntensity, Kind::FloatFromHalf),
    F("tpTwoFingerSwipeSensitivity", &S::tpTwoFingerSwipeSensitivity),
    B("PVLEnablePalmRecognition", &S::enableThumbFiltering),
    B("PVLHapticFeedbackOnUnrecognizedDevices", &S::hapticFeedbackOnUnrecognizedDevices),
    B("PVLLeftHandedMode", &S::leftHandedMode),
    B("keyboardReenablesOnlyOnCenterTouch", &S::keyboardReenablesOnlyOnCenterTouch),
    B("allow3SwipeOnlyWith3Fingers", &S::allow3SwipeOnlyWith3Fingers),
    B("useVerySensitiveTwoFingerTipTaps", &S::useVerySensitiveTwoFingerTipTaps),
    B("noLiftTwoFingerClick", &S::liftTwoFingerClick),
    B("tpSingleTop", &S::tpTopCornersOnly, Kind::ZeroMeansYes),
    B("tpSingleBottom", &S::tpBottomCornersOnly, Kind::ZeroMeansYes),
    F("mmZoomRepeatDelay", &S::mmZoomRepeatDelay),
    F("twoFingerDoubleTapDelay", &S::systemDoubleClickTime),
    F("tpThreeFingerDoubleTapDelay", &S::threeFingerDoubleTapDelayTP),
    F("PVLMaxTipTapDistance", &S::tipTapDistance),
    B("checkTwoFingerLeftRight", &S::checkTwoFingerLeftRight2),
    B("touchpadDragging", &S::touchpadDragging),
    B("mmThreeFingerClickSensitivityCheck", &S::mmThreeFingerClickSensitivityCheck),
    F("leftRightClickArea", &S::leftRightClickRange),
    B("tpSingleFingerDoubleTap", &S::tpSingleFingerDoubleTap),
    F("tpTipTapSensitivity", &S::tpTipTapSensitivity),
    F("mmTipTapSensitivity", &S::mmTipTapSensitivity),
    F("tp3TipTapSensitivity", &S::tp3TipTapSensitivity),
    F("tpThreeFingerTapRange", &S::tpThreeFingerTapRange),
    F("tp2TipTapSensitivity", &S::tp2TipTapSensitivity),
    F("mm2TipTapSensitivity", &S::mm2TipTapSensitivity),
    F("zoomSensitivityPA", &S::zoomSensitivityPA),
    F("mmTwoFingerClickPressure", &S::mmTwoFingerClickPressure),
    B("threeFingerClickLiftFinger", &S::threeFingerClickLiftFinger),
    F("zoomSensitivityKeyboard", &S::zoomSensitivityKeyboard),
    B("betterZoomingRecognition", &S::betterZoomingRecognition),
    B("usePartsForEverything", &S::usePartsForEverything),
    B("usePartsForOne", &S::usePartsForOne),
    B("usePartsForTwo", &S::usePartsForTwo),
    B("usePartsForThree", &S::usePartsForThree),
    B("dontOverrideTwoFingerForceTouchResponse", &S::dontOverrideTwoFingerForceTouchResponse),
    B("checkThreeFingerDistanceForMM3FingerTap", &S::checkThreeFingerDistanceForMM3FingerTap),
    B("checkTwoFingerDistanceForMM2FingerTap", &S::checkTwoFingerDistanceForMM2FingerTap),
    B("horizontalZooming", &S::checkZoomY),
    F("tapPressure12", &S::tapPressure12),
    F("tapPressure3", &S::tapPressure3),
    F("leftIgnore", &S::leftIgnore),
    F("rightIgnore", &S::rightIgnore),
    F("upperIgnore", &S::upperIgnore),
    F("lowerIgnore", &S::lowerIgnore),
    F("touchpadTapPressure34", &S::touchpadTapPressure34),
    F("fourFingerTapTime", &S::fourFingerRecognizeTime),
    F("onetwoFingerTapTime", &S::onetwoFingerRecognizeTime),
    F("threeFingerTapTime", &S::threeFingerRecognizeTime),
    F("touchpadThreeFingerRecognizeTime", &S::touchpadThreeFingerRecognizeTime),
    F("singleFingerMiddleRight", &S::singleFingerMiddleRight),
    F("singleFingerMiddleLeft", &S::singleFingerMiddleLeft),
    F("PVLForceForceClickPressure", &S::forceClickPressure),
    F("PVLForceNormalClickPressure", &S::normalClickPressure),
    F("PVLForceForceClickPressure2F", &S::forceClickPressure2F),
    F("PVLForceNormalClickPressure2F", &S::normalClickPressure2F),
    F("PVLForceForceClickPressure3F", &S::forceClickPressure3F),
    F("PVLForceNormalClickPressure3F", &S::normalClickPressure3F),
    F("PVLForceForceClickPressure4F", &S::forceClickPressure4F),
    F("PVLForceNormalClickPressure4F", &S::normalClickPressure4F),
    F("PVLForceForceClickPressure5F", &S::forceClickPressure5F),
    F("PVLForceNormalClickPressure5F", &S::normalClickPressure5F),
    I("PVLForceNormalHapticResponse", &S::normalClickResponse),
    I("PVLForceForceHapticResponse", &S::forceClickResponse),
    B("PVLLastClamshellState", &S::clamshellModeActivated),
};

// Float and integer rows carry a null bool pointer, which equals none of these three members, so
// they are never skipped.
bool skippedWithEverything(const Row& r)
{
    return r.b == &S::usePartsForOne || r.b == &S::usePartsForTwo || r.b == &S::usePartsForThree;
}

} // namespace

PVLTouchSettings PVLTouchSettings::load(const pvl::UserDefaults& d)
{
    PVLTouchSettings s;
    for (const Row& r : kRows) {
        // This looks at the snapshot being filled, so it works only because the row of
        // "usePartsForEverything" stands above the three per-count rows in the table. Moved below
        // them, the switch would still be false when they are reached, and they would be read
        // after all.
        if (s.usePartsForEverything && skippedWithEverything(r))
            continue;
        const QString key = QString::fromLatin1(r.key);
        switch (r.kind) {
        case Kind::Bool:
            s.*r.b = d.boolForKey(key);
            break;
        case Kind::Float:
            s.*r.f = d.floatForKey(key);
            break;
        case Kind::Integer:
            s.*r.i = d.integerForKey(key);
            break;
        case Kind::FloatFromHalf:
            // A stored 0.2 becomes 0.31, so a larger stored value gives a smaller intensity;
            // anything above 0.51 turns negative.
            s.*r.f = 0.51f - d.floatForKey(key);
            break;
        case Kind::ZeroMeansYes:
            // A stored 0 gives true; 1 or any other non-zero number gives false.
            s.*r.b = d.integerForKey(key) == 0;
            break;
        }
    }
    // The bool read above cannot tell a stored NO from a key that is not there, so presence is
    // kept on its own.
    s.rotateMagicTrackpadKeyPresent = d.hasKey(QStringLiteral("PVLRotateTrackpad"));
    // Read outside the table, so neither keys() nor describe() mentions it. The two members that
    // have no key, minForceNecessary and tpScrollingEnabled, leave here with their initial values
    // of 15 and false, and the caller has to set them.
    s.touchBarClickByForceClick = d.boolForKey(QStringLiteral("PVLTouchBarClickByForceClick"));
    return s;
}

// Lists the three per-count keys too, even though load() may pass over them.
QStringList PVLTouchSettings::keys()
{
    QStringList out;
    for (const Row& r : kRows)
        out << QString::fromLatin1(r.key);
    return out;
}

QStringList PVLTouchSettings::describe() const
{
    QStringList out;
    for (const Row& r : kRows) {
        QString value;
        // Prints what the snapshot holds, not what is stored: a "swipeIntensity" stored as 0.2
        // shows as 0.31, and a "tpSingleTop" stored as 0 shows as YES. Per-count switches that
        // load() skipped show as NO.
        if (r.b)
            value = this->*r.b ? QStringLiteral("YES") : QStringLiteral("NO");
        else if (r.f)
            value = QString::number(double(this->*r.f), 'g', 6);
        else
            value = QString::number(this->*r.i);
        out << QStringLiteral("%1=%2").arg(QLatin1String(r.key), value);
    }
    return out;
}

void PVLTouchWriteDoubleTapDelays(pvl::UserDefaults& d, double systemDoubleClickInterval)
{
    const QString twoFinger = QStringLiteral("twoFingerDoubleTapDelay");
    // Only a missing key is filled in, so a stored 0 stays as it is.
    if (!d.hasKey(twoFinger))
        d.setDouble(twoFinger, float(systemDoubleClickInterval));
    const QString trackpad = QStringLiteral("tpThreeFingerDoubleTapDelay");
    // Here a stored value that is too small is replaced as well: 0 or 0.005 gives way to the
    // system's interval, while 0.2 is kept. Both delays are narrowed to float first, the precision
    // in which load() reads them back.
    if (!d.hasKey(trackpad) || d.floatForKey(trackpad) < 0.01f)
        d.setDouble(trackpad, float(systemDoubleClickInterval));
}
