/*
 * Holds the default values of the program's settings in one table and passes them to the settings
 * store. A row gives a key, a kind and a raw value; valueForEntry() turns it into a QVariant of
 * the type the kind calls for, and registrationDictionary() collects these for registerDefaults().
 * applyAdjustedForceTouchValuesIfNeeded() takes its pressures from the same rows, but writes them
 * as set values instead of registering them. Nothing here keeps state of its own: what changes
 * lives in the standard UserDefaults.
 */
#include "app/PVLRegisteredDefaults.h"

#include "app/PVLColor.h"
#include "platform/core/UserDefaults.h"

#include <QColor>

namespace PVLRegisteredDefaults {

namespace {

// The numeric kinds share one double in the entry, so a flag is stored as 1 or 0 and
// valueForEntry() reads it back as "not zero".
constexpr Entry boolean(const char* key, bool v)
{
    return {key, Kind::Bool, v ? 1.0 : 0.0};
}
// The value stays a double in the table and is narrowed only in valueForEntry(): 0.4 is then
// handed out as the nearest float, about 0.400000006. Code that compares such a setting with a
// double constant has to allow for this.
constexpr Entry float32(const char* key, double v)
{
    return {key, Kind::Float32, v};
}
// For settings that keep full double precision: 0.1 is handed out as the very double written in
// the table, without the narrowing of float32().
constexpr Entry float64(const char* key, double v)
{
    return {key, Kind::Float64, v};
}
// A double holds every 32-bit integer exactly, so nothing is lost on the way through the table. A
// fraction would be cut off by the cast in valueForEntry(): 2.7 would become 2.
constexpr Entry int32(const char* key, double v)
{
    return {key, Kind::Int32, v};
}
// The value passes through a double, which is exact for whole numbers up to 2^53
// (9007199254740992). A larger default could come out changed; those in the table are far below
// that.
constexpr Entry int64(const char* key, double v)
{
    return {key, Kind::Int64, v};
}
// The 0 only fills the place of the number, which valueForEntry() does not read for this kind. The
// text is decoded as UTF-8 and handed out as it stands, so it must already have the form its
// reader expects.
constexpr Entry text(const char* key, const char* v)
{
    return {key, Kind::String, 0, v};
}
// The row has no place for contents: valueForEntry() always gives an empty map for this kind.
constexpr Entry dictionary(const char* key)
{
    return {key, Kind::Dictionary};
}
// The components are red, green, blue and alpha, each from 0 to 1, so {0, 0, 0, 1} is opaque
// black. They are turned into text only in valueForEntry(); a colour given through text() skips
// that step and has to be spelled out by hand.
constexpr Entry colourString(const char* key, std::array<double, 4> rgba)
{
    return {key, Kind::ColourString, 0, nullptr, rgba};
}
// The row carries no value: the default is whatever the caller of registerDefaults() or
// registrationDictionary() passes as runningOnSierra.
constexpr Entry runningOnSierraFlag(const char* key)
{
    return {key, Kind::RunningOnSierraFlag};
}

// Each key must appear once: with a duplicate, registrationDictionary() would keep the last row
// while entryForKey() finds the first. The order of the rows has no other effect, so they can be
// grouped by subject. The helper chosen for a row fixes the type of the value as well as the
// value, so int32 and int64 are not interchangeable for code that looks at the type. The keys
// listed in kForceTouchKeys must stay in this table.
const Entry kTable[] = {
    // Trackpad and Magic Mouse recognition.
    float32("swipeIntensity", 0.4),
    float32("tpTwoFingerSwipeSensitivity", 0.22),
    float32("leftIgnore", 0.08),
    float32("rightIgnore", 0.93),
    float32("upperIgnore", 1),
    float32("lowerIgnore", 0.43),
    float32("tapPressure12", 0.33),
    float32("touchpadTapPressure34", 0.34),
    float32("fourFingerTapTime", 0.33),
    float32("onetwoFingerTapTime", 0.18),
    float32("threeFingerTapTime", 0.28),
    float32("tapPressure3", 0.2),
    boolean("usePartsForOne", true),
    boolean("usePartsForTwo", true),
    boolean("usePartsForThree", false),
    boolean("horizontalZooming", true),
    boolean("checkThreeFingerDistanceForMM3FingerTap", true),
    float32("touchpadThreeFingerRecognizeTime", 0.18),
    boolean("checkTwoFingerDistanceForMM2FingerTap", true),
    float32("leftRightSeperator", 0.5),
    boolean("betterZoomingRecognition", true),
    boolean("disableScrollingIf3", true),
    float32("singleFingerMiddleLeft", 0.45),
    float32("singleFingerMiddleRight", 0.05),
    float32("singleFingerTapLeft", 0.45),
    float32("singleFingerTapRight", 0.05),
    float32("zoomSensitivityPA", 0.01),
    float32("zoomSensitivityKeyboard", 0.08),
    float32("tpTipTapSensitivity", 0.38),
    float32("mmTipTapSensitivity", 0.5),
    float32("tp2TipTapSensitivity", 0.5),
    float32("mm2TipTapSensitivity", 0.3),
    float32("tp3TipTapSensitivity", 0.35),
    int64("tpSingleTop", 1),
    int64("tpSingleBottom", 1),
    boolean("noLiftTwoFingerClick", true),
    boolean("checkThreeFingerThumb", false),
    float32("tpThreeFingerTapRange", 0.5),
    float32("leftRightClickArea", 0.5),
    boolean("tpFNMove", false),
    boolean("tpCTRLResize", false),
    float32("mmTwoFingerClickPressure", 0.3),
    boolean("useVerySensitiveTwoFingerTipTaps", true),
    boolean("threeFingerClickLiftFinger", true),
    boolean("useFN", true),
    float64("mmZoomRepeatDelay", 0.1),
    int32("PVLForceForceHapticResponse", 13),
    int32("PVLForceNormalHapticResponse", 12),
    int32("PVLForceNormalClickPressure", 150),
    int32("PVLForceForceClickPressure", 700),
    int32("PVLForceNormalClickPressure2F", 140),
    int32("PVLForceForceClickPressure2F", 700),
    int32("PVLForceNormalClickPressure3F", 150),
    int32("PVLForceForceClickPressure3F", 700),
    int32("PVLForceNormalClickPressure4F", 175),
    int32("PVLForceForceClickPressure4F", 650),
    int32("PVLForceNormalClickPressure5F", 200),
    int32("PVLForceForceClickPressure5F", 600),
    boolean("PVLFilterMagicMouseLeftRightEdge", true),
    float64("PVLMaxTipTapDistance", 0.55),
    boolean("PVLEnablePalmRecognition", true),
    float64("PVLTpThreeFingerSwipeSensitivity", 0.3),
    float64("PVLTpFourFingerSwipeSensitivity", 0.4),
    boolean("PVLHandleThumbsRestingOnTopEdgeAndCorners", true),
    boolean("PVLAllowThumbIfAllFingersArePlacedSimultaneously", true),
    float64("PVLThreeFingerTipTapMinSpread", 0.03),
    float64("PVLTwoFingerTipTapMinSpread", 0.03),

    // Mouse input, system gestures and drawings.
    float32("cmdScrollSensitivity", 0.2),
    int64("rotateSensitivity", 40),
    float32("rotateSensitivityTP", 0.25),
    float32("zoomSensitivity", 0.5),
    float32("zoomSensitivityTP", 0.25),
    boolean("w7DragResize", true),
    float32("PVLTiltWheelDelay", 0.45),
    boolean("HLVPreventTopMissionControl", true),
    boolean("HLVRightHalfBlock", true),
    boolean("HLVLeftHalfBlock", true),
    int32("HLVTopMissionControlTreshold", 34),
    int32("HLVWindowGrabPosY", 10),
    int32("HLVWindowGrabPosX", 67),
    boolean("dragMaxRight", true),
    boolean("dragMaxLeft", true),
    boolean("dragMaxTop", true),
    boolean("snapTopLeft", true),
    boolean("snapTopRight", true),
    runningOnSierraFlag("PVLDrawingRightMouse"),
    int32("PVLMinDrawingMovement", 2),
    boolean("PVLTouchBarMouseModeClickBlock", true),
    int32("PVLDrawingAreaWidth", 915),
    int32("PVLDrawingAreaHeight", 626),
    int32("PVLPathSampleSize", 100),
    int32("PVLMaxAllowedDrawingRotation", 30),
    boolean("PVLDrawingsRestoreMousePosition", true),
    boolean("PVLDrawingsHighlightStartPoint", true),
    int32("PVLDrawingStrokeWidth", 4),

    // Window management and snapping.
    int64("windowToMove", 0),
    boolean("bringMovingWindowToFront", true),
    boolean("snapBack", true),
    float32("cornerArea", 30),
    boolean("animateHighlightWindow", true),
    float32("previewWindowAnimationDuration", 0.26),
    float32("borderWidth", 4),
    boolean("roundedCorners", true),
    int64("windowSwitcherFontSize", 11),
    float32("HLVDelayTime", 0.1),
    boolean("HLVDelayEnabled", false),
    boolean("cornerSnapViaGesture", true),
    int64("HLVDontShowSnapAreasWhileModMoving", 0),
    boolean("maxLeft", true),
    boolean("maxRight", true),
    boolean("maxTop", true),
    boolean("windowSnappingEnabled", true),
    boolean("cornerSnap", true),
    boolean("snapBottomLeft", true),
    boolean("snapBottomRight", true),
    float64("HLVBrokenAPICheckDelay", 0.2),
    boolean("HLVBrokenAPICheckEnabled", false),
    boolean("HLVEnableEnhancementCheck", true),
    int32("HLVMoveTreshold", 2),
    boolean("HLVIncreaseSnappingArea", true),
    boolean("blurBackground", false),

    // Snap areas; the HLVSnapAreaDefault keys give the look of a new snap area.
    int32("HLVCornerRoundness", 40),
    boolean("HLVSnapAreaDefaultInvisible", false),
    float32("HLVSnapAreaDefaultBorderWidth", 3),
    float32("HLVSnapAreaDefaultCornerRadius", 20),
    float32("HLVSnapAreaDefaultAnimationDuration", 0.3),
    float32("HLVSnapAreaDefaultPictoDistanceFromLeft", 0.1),
    float32("HLVSnapAreaDefaultPictoDistanceFromBottom", 0.1),
    float32("HLVSnapAreaDefaultPictoSize", 0.7),
    colourString("HLVSnapAreaDefaultBorderColor", {0, 0, 0, 1}),
    boolean("HLVSnapAreaDefaultShowPictogram", false),
    boolean("HLVSnapAreaDefaultDashedBorder", false),
    colourString("HLVSnapAreaDefaultHighlightColor", {0.294, 0.401, 0.566, 0.22}),
    colourString("HLVSnapAreaDefaultBackgroundColor", {0.444, 0.743, 0.863, 0.41}),
    boolean("HLVDisableSnapAreas", false),
    boolean("HLVMemorySaver", true),

    // Trigger dispatch and context.
    boolean("disableScrollingIf2", true),
    boolean("dragging", true),
    float32("windowLeftMaximizePercent", 0.5),
    float32("windowRightMaximizePercent", 0.5),
    float32("windowLeftCornerMaximizePercent", 0.5),
    float32("windowRightCornerMaximizePercent", 0.5),
    int64("useCount", 0),
    boolean("PVLEnableUsageLogging", true),
    dictionary("PVLUsageData"),
    boolean("PVLAutoSwitchToOldKeyboardImplementation", true),

    // Action engine and remotes.
    boolean("autoDismiss", true),
    int64("PVLDefaultsMMZoomAmount", 4),
    float32("PVRScrollSpeed", 1),
    float32("PVRMouseSpeed", 1),
    float32("SIRIScrollSpeed", 1),
    float32("SIRIMouseSpeed", 1),
    int32("PVLNightShiftFactor", 1),

    // Touch Bar and widgets.
    boolean("PVLTouchBarSupportEnabled", true),
    boolean("PVLShowControlStripItem", true),
    boolean("PVLShowControlStrip", true),
    boolean("PVLShowESCWhenControlStripHidden", true),
    boolean("PVLShowPVLWhenControlStripHidden", true),
    boolean("PVLDismissIfNothingToShow", true),
    int32("PVLFreeSpaceAfterESC", 10),
    int32("PVLFreeSpaceAfterPVL", 20),
    int32("PVLDefaultTBIconWidth", 22),
    int32("PVLDefaultTBIconHeight", 22),
    int32("PVLTouchBarFontSize", 15),
    boolean("PVLTouchBarUseMonoSpacedFont", true),
    boolean("PVLTouchBarAnimateGroups", true),
    int32("PVLTouchBarHapticFeedbackRelease", 0),
    int32("PVLTouchBarHapticFeedback", 0),
    boolean("PVLTouchBarKeepIconRatio", true),
    boolean("PVLHideFomControlStripWhenOpen", false),
    text("SeparatorBackgroundColor", "233.374676, 233.374676, 233.374676, 255.000000"),
    text("SeparatorFontColor", "0.000000, 0.000000, 0.000000, 255.000000"),

    // Clipboard manager, screen capture, scripting and devices.
    int32("PVLDaysToKeepHistory", 14),
    boolean("PVLCMOnTop", true),
    boolean("PVLMovePastedToTop", true),
    // No image-host client id ships with the source: the user's own command uploads
    // until the user enters one and chooses the image host.
    boolean("PVLIMGURDefault", false),
    boolean("PVLCopyImgurURLToClipboard", true),
    boolean("PVLScreenshotOpenImgurInBrowser", true),
    text("PVLHTTPServerListenInterface", "127.0.0.1"),
    boolean("PVLHTTPServerEncrypted", false),
    boolean("PVLAllowExternalScripting", true),
    int32("PVLSelectedKeyboardTabIndex", 0),
    int32("PVLKeySequencePauseBefore", 0),
    float64("PVLKeySequencePauseBetween", 0.3),
    boolean("PVLKeySequenceDeleteTyped", true),
    boolean("useAppleRemotePlugin", true),
    boolean("PVLRemoteEnabled", true),

    // Application core, windows and platform.
    boolean("showicon", true),
    boolean("batteryWarning", false),
    float32("batteryWarnLevel", 0.25),
    boolean("checkForCrashreports", false),
    boolean("PVLUseNewUI", true),
    boolean("PVLDontRestartAfterSleep", true),
    boolean("PVLAlwaysShowPresetIndicators", true),
    boolean("showMagicMouseTab", true),
    boolean("showTrackpadTab", true),
    boolean("showKeyboardTab", true),
    boolean("showTouchBarTab", true),
    boolean("showNormalMiceTab", true),
    boolean("showOtherTriggersTab", true),
    boolean("showDrawingsTab", true),
    boolean("showSiriRemoteTab", true),
    boolean("showPVLRemoteTab", true),
    boolean("disableOneFingerScrolling", false),
    text("currentStore", "Default"),
    boolean("NSApplicationCrashOnExceptions", false),
    boolean("WebKitDeveloperExtras", true),
    int32("PVLClamshellCheckInterval", 10),
    boolean("checkMacTypeOnEveryStartUp", false),
    int64("simpleTPSensitivity", 3),
    int64("simpleMMSensitivity", 3),
    boolean("remoteMode", false),
    boolean("middleclickdefault", true),
    boolean("PVLIncreaseCursorSize", true),

    // The update checker's own setting.
    boolean(kAutomaticallyChecksForUpdatesKey, true),
};

// The ten force-click pressures that an adjustment resets, in the order they are stored.
const char* const kForceTouchKeys[] = {
    "PVLForceNormalClickPressure",   "PVLForceForceClickPressure",    "PVLForceNormalClickPressure2F",
    "PVLForceForceClickPressure2F",  "PVLForceNormalClickPressure3F", "PVLForceForceClickPressure3F",
    "PVLForceNormalClickPressure4F", "PVLForceForceClickPressure4F",  "PVLForceNormalClickPressure5F",
    "PVLForceForceClickPressure5F",
};

// Compares the characters, not the pointers, because equal literals in two arrays need not share
// an address. A plain search from the start is enough for the ten lookups of a pressure reset. The
// result points into the table and stays valid for the whole run; it is null for a key without a
// row.
const Entry* entryForKey(const char* key)
{
    for (const Entry& e : kTable)
        if (qstrcmp(e.key, key) == 0)
            return &e;
    return nullptr;
}

} // namespace

std::span<const Entry> table()
{
    // Gives a view of the table, not a copy; the rows have static storage, so the span may be
    // kept.
    return kTable;
}

QVariant valueForEntry(const Entry& entry, bool runningOnSierra)
{
    // The switch has no default branch, so a compiler that checks enumerations can warn when a new
    // kind is not handled here. Only the field belonging to the kind is read; the others hold
    // fillers.
    switch (entry.kind) {
    case Kind::Bool:
        return QVariant(entry.number != 0);
    case Kind::Float32:
        // The cast decides the type inside the QVariant: without it the variant would hold a
        // double, as for Float64.
        return QVariant(float(entry.number));
    case Kind::Float64:
        return QVariant(entry.number);
    case Kind::Int32:
        // The explicit width matters in the same way: this gives a 32-bit integer and the next
        // case a 64-bit one, even for equal numbers such as 0.
        return QVariant(qint32(entry.number));
    case Kind::Int64:
        return QVariant(qint64(entry.number));
    case Kind::String:
        return QVariant(QString::fromUtf8(entry.text));
    case Kind::Dictionary:
        return QVariant(QVariantMap());
    case Kind::ColourString:
        // PVLColor writes the text, so the table does not depend on the format of a stored colour.
        // QColor takes the components as float, hence the casts.
        return QVariant(PVLColor::stringFromColor(
            QColor::fromRgbF(float(entry.rgba[0]), float(entry.rgba[1]), float(entry.rgba[2]), float(entry.rgba[3]))));
    case Kind::RunningOnSierraFlag:
        // The one kind that looks at the parameter; for all others the caller may pass either
        // value.
        return QVariant(runningOnSierra);
    }
    // Reached only when the kind is none of the enumerators handled above; the caller then gets an
    // invalid QVariant.
    return {};
}

// Builds a new map on each call, with one value per key. For example, "PVLMinDrawingMovement" maps
// to the 32-bit integer 2, and "PVLDrawingRightMouse" to the flag passed in.
QVariantMap registrationDictionary(bool runningOnSierra)
{
    QVariantMap values;
    for (const Entry& e : kTable)
        values.insert(QString::fromUtf8(e.key), valueForEntry(e, runningOnSierra));
    return values;
}

void registerDefaults(bool runningOnSierra)
{
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    defaults.registerDefaults(registrationDictionary(runningOnSierra));
    // Replaces one particular value of this pressure, 1850, by 140. The comparison is exact, so
    // 1849 or any other number is left alone, and once 140 is in place the condition no longer
    // holds. The 140 repeats the number in the table and is written as qint32 like the Int32 row
    // there: change both together.
    if (defaults.integerForKey("PVLForceNormalClickPressure2F") == 1850)
        defaults.setObject("PVLForceNormalClickPressure2F", QVariant(qint32(140)));
}

// Puts the ten click pressures back to their table values when the flag
// "PVLAdjustedForceTouchValues" is set, and does nothing otherwise. Whatever was set for these
// keys before is overwritten, so the flag has to be set again for each further reset.
void applyAdjustedForceTouchValuesIfNeeded()
{
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    if (!defaults.boolForKey("PVLAdjustedForceTouchValues"))
        return;
    // The result of entryForKey() is dereferenced unchecked, which relies on every key of the list
    // having a row in kTable. Passing false has no effect, as all ten rows are of kind Int32:
    // "PVLForceForceClickPressure4F", for example, is set to 650.
    for (const char* key : kForceTouchKeys)
        defaults.setObject(key, valueForEntry(*entryForKey(key), false));
    // Cleared last, after all ten values are set: if the loop is cut short, the flag is still on
    // and the next call repeats the whole reset, which gives the same values again.
    defaults.setBool("PVLAdjustedForceTouchValues", false);
}

} // namespace PVLRegisteredDefaults
