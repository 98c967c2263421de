/*
 * Checks how stored preferences become the settings the touch pipeline works with, and what side
 * effects a changed preference has. The tests write keys to one shared store, build the touch
 * object with create(), and read the result through touch->pipeline().settings(). Values written
 * before create() are picked up during creation. Later writes arrive by change notification while
 * the user is active, with the next frame after an idle spell, or through
 * userDefaultsChangedForce(true), which some tests call to avoid depending on user activity.
 */
#include "TouchFixture.h"

#include "platform/core/UserDefaults.h"

namespace {

// Hands out a reference, so writes made through it land in the shared store itself and not in a
// copy.
pvl::UserDefaults& settingsStore()
{
    return pvl::UserDefaults::standard();
}

// Every key, as the loader reads it, after each was set to its position in the table
// plus a hundredth of it (1.01, 2.02, ...), with these exceptions: palm recognition off,
// "tpSingleBottom" 0, "usePartsForEverything" on (the three per-count switches read NO).
const char* const kGolden = R"(singleFingerTapLeft=1.01
singleFingerTapRight=2.02
PVLWacomEnabled=YES
PVLThreeFingerDragCompatibilityMode=4
PVLFilterMagicMouseLeftRightEdge=YES
PVLUseAlternateHapticFeedback=YES
PVLRotateTrackpad=YES
PVLThreeFingerTipTapMinSpread=8.08
PVLTwoFingerTipTapMinSpread=9.09
PVLAllowThumbIfAllFingersArePlacedSimultaneously=YES
PVLTpThreeFingerSwipeSensitivity=11.11
PVLTpFourFingerSwipeSensitivity=12.12
twoFingerSwipeRequiresSwipeToEdges=YES
PVLExclude4FingerSequencesFromFiltering=YES
flatLyingFingersMM2F=YES
blockMagicTrackpadEdgeTapsRange=16.16
blockMagicTrackpadEdgeTaps=YES
useCADClick=YES
swipeIntensity=-18.68
tpTwoFingerSwipeSensitivity=20.2
PVLEnablePalmRecognition=NO
PVLHapticFeedbackOnUnrecognizedDevices=YES
PVLLeftHandedMode=YES
keyboardReenablesOnlyOnCenterTouch=YES
allow3SwipeOnlyWith3Fingers=YES
useVerySensitiveTwoFingerTipTaps=YES
noLiftTwoFingerClick=YES
tpSingleTop=NO
tpSingleBottom=YES
mmZoomRepeatDelay=30.3
twoFingerDoubleTapDelay=31.31
tpThreeFingerDoubleTapDelay=32.32
PVLMaxTipTapDistance=33.33
checkTwoFingerLeftRight=YES
touchpadDragging=YES
mmThreeFingerClickSensitivityCheck=YES
leftRightClickArea=37.37
tpSingleFingerDoubleTap=YES
tpTipTapSensitivity=39.39
mmTipTapSensitivity=40.4
tp3TipTapSensitivity=41.41
tpThreeFingerTapRange=42.42
tp2TipTapSensitivity=43.43
mm2TipTapSensitivity=44.44
zoomSensitivityPA=45.45
mmTwoFingerClickPressure=46.46
threeFingerClickLiftFinger=YES
zoomSensitivityKeyboard=48.48
betterZoomingRecognition=YES
usePartsForEverything=YES
usePartsForOne=NO
usePartsForTwo=NO
usePartsForThree=NO
dontOverrideTwoFingerForceTouchResponse=YES
checkThreeFingerDistanceForMM3FingerTap=YES
checkTwoFingerDistanceForMM2FingerTap=YES
horizontalZooming=YES
tapPressure12=58.58
tapPressure3=59.59
leftIgnore=60.6
rightIgnore=61.61
upperIgnore=62.62
lowerIgnore=63.63
touchpadTapPressure34=64.64
fourFingerTapTime=65.65
onetwoFingerTapTime=66.66
threeFingerTapTime=67.67
touchpadThreeFingerRecognizeTime=68.68
singleFingerMiddleRight=69.69
singleFingerMiddleLeft=70.7
PVLForceForceClickPressure=71.71
PVLForceNormalClickPressure=72.72
PVLForceForceClickPressure2F=73.73
PVLForceNormalClickPressure2F=74.74
PVLForceForceClickPressure3F=75.75
PVLForceNormalClickPressure3F=76.76
PVLForceForceClickPressure4F=77.77
PVLForceNormalClickPressure4F=78.78
PVLForceForceClickPressure5F=79.79
PVLForceNormalClickPressure5F=80.8
PVLForceNormalHapticResponse=81
PVLForceForceHapticResponse=82
PVLLastClamshellState=YES)";

} // namespace

TEST_F(TouchTest, loaderReadsTheWholeTableInOrder)
{
    const QStringList keys = PVLTouchSettings::keys();
    // Stops the test on a different key count, since each expected value is derived from its key's
    // position in the table.
    ASSERT_EQ(keys.size(), 83);
    // One numeric write suits every kind of key: a switch reads a nonzero number as YES, and
    // whole-number settings drop the fraction, so key 4 gets 4.04 and reads 4. Key 19,
    // swipeIntensity, is converted on loading: 19.19 comes out as -18.68.
    for (int i = 0; i < keys.size(); ++i)
        settingsStore().setDouble(keys[i], (i + 1) * 1.01);
    // These overrides must follow the loop, which would otherwise overwrite them, and precede
    // create(), which loads the table.
    settingsStore().setBool(QStringLiteral("PVLEnablePalmRecognition"), false);
    settingsStore().setInteger(QStringLiteral("tpSingleBottom"), 0);
    settingsStore().setBool(QStringLiteral("usePartsForEverything"), true);
    create();
    // Compared line by line, so a moved, missing or extra entry fails as well as a wrong value.
    EXPECT_EQ(touch->pipeline().settings()->describe(), QString::fromLatin1(kGolden).split(QLatin1Char('\n')));
    EXPECT_EQ(touch->pipeline().settings()->minForceNecessary, 15);
}

TEST_F(TouchTest, creationWritesMissingDoubleTapDelays)
{
    // A stored delay of 0.005 counts as missing, just like the two-finger key, which is left unset
    // here. Both become 0.5 in the store itself, not only in the loaded settings.
    settingsStore().setDouble(QStringLiteral("tpThreeFingerDoubleTapDelay"), 0.005);
    create();
    EXPECT_FLOAT_EQ(settingsStore().floatForKey(QStringLiteral("twoFingerDoubleTapDelay")), 0.5f);
    EXPECT_FLOAT_EQ(settingsStore().floatForKey(QStringLiteral("tpThreeFingerDoubleTapDelay")), 0.5f);
    EXPECT_FLOAT_EQ(touch->pipeline().settings()->threeFingerDoubleTapDelayTP, 0.5f);
}

// A change while the user is away is not lost: it applies with the next frame.
TEST_F(TouchTest, settingsChangedWhileIdleApplyAtTheNextInput)
{
    auto pad = addDevice(QString());
    create();
    touch->setTouchpadUsed(true);
    settle();
    const auto setSensitivity = [](double v) { settingsStore().setDouble(QStringLiteral("tpTipTapSensitivity"), v); };
    // No events are processed between this write and the check, so with a recently active user the
    // load has to happen within the write.
    setSensitivity(0.6);
    EXPECT_FLOAT_EQ(touch->pipeline().settings()->tpTipTapSensitivity, 0.6f);

    // Advancing by 30 with no input makes the user count as away. The next write then reaches the
    // store but leaves the loaded value at 0.6 until a frame arrives.
    advanceSettled(30);
    setSensitivity(0.7);
    EXPECT_FLOAT_EQ(touch->pipeline().settings()->tpTipTapSensitivity, 0.6f);
    pad->postFrame({MultitouchContact{}});
    pad->waitUntilDelivered();
    processEvents();
    EXPECT_FLOAT_EQ(touch->pipeline().settings()->tpTipTapSensitivity, 0.7f);
}

// Recognizers are reset only when a load that was not forced actually changes the palm switch; a
// forced load takes over the new value without a reset.
TEST_F(TouchTest, switchingPalmRecognitionResetsRecognitionUnlessForced)
{
    auto pad = addDevice(QString());
    create();
    touch->setTouchpadUsed(true);
    advanceSettled(1.5);
    struct Case
    {
        bool palm;
        bool forced;
        bool resets;
    };
    // The cases share one touch object, so order matters. The first switches off a setting that
    // starts on and resets; the second repeats the value and does not; the third switches it on by
    // force, without a reset; the fourth switches it off again and resets.
    const Case cases[] = {{false, false, true}, {false, false, false}, {true, true, false}, {false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.palm << c.forced);
        // A forced load is tried with the user away, so that the change notification
        // itself loads nothing.
        if (c.forced)
            advanceSettled(21);
        else
            desktop.noteUserInput();
        // Taken before the write, because a reset may come as early as the change notification.
        const int resets = recognizers.count(PVLRecordingRecognizers::Reset);
        settingsStore().setBool(QStringLiteral("PVLEnablePalmRecognition"), c.palm);
        if (c.forced)
            touch->userDefaultsChangedForce(true);
        pad->postFrame({});
        pad->waitUntilDelivered();
        EXPECT_EQ(recognizers.count(PVLRecordingRecognizers::Reset) > resets, c.resets);
        EXPECT_EQ(touch->pipeline().settings()->enableThumbFiltering, c.palm);
    }
}

TEST_F(TouchTest, rotationSettingRestartsOnceAndTurnsTheSurface)
{
    auto magic = addDevice(QStringLiteral("sim-0x81"));
    create();
    touch->setTouchpadUsed(true);
    advanceSettled(1.5);
    struct Case
    {
        bool rotate;
        int restarts;
        // The whole history of orientations set on the device, not just the latest one.
        QList<int> orientations;
    };
    // Turning rotation on sets orientation 2 and restarts once, repeating the value does nothing,
    // and turning it off appends 0 with one more restart. As the first case expects exactly {2},
    // start-up must not have set an orientation.
    const Case cases[] = {{true, 1, {2}}, {true, 0, {2}}, {false, 1, {2, 0}}};
    for (const Case& c : cases) {
        const int starts = magic->startCount();
        settingsStore().setBool(QStringLiteral("PVLRotateTrackpad"), c.rotate);
        settle();
        EXPECT_EQ(magic->startCount() - starts, c.restarts);
        EXPECT_EQ(magic->orientations(), c.orientations);
    }
}

// Each corners-only flag is the inverse of its integer: 0 limits taps to the corners, while any
// nonzero value tried here, 1 or 5, lifts the limit. Top and bottom are independent.
TEST_F(TouchTest, cornerTapLimitsFollowTheirIntegers)
{
    struct Case
    {
        qint64 top, bottom;
        bool topCornersOnly, bottomCornersOnly;
    };
    const Case cases[] = {{0, 1, true, false}, {5, 0, false, true}, {1, 1, false, false}};
    create();
    for (const Case& c : cases) {
        settingsStore().setInteger(QStringLiteral("tpSingleTop"), c.top);
        settingsStore().setInteger(QStringLiteral("tpSingleBottom"), c.bottom);
        // Forces the load, so the checks hold whether or not the user counts as active.
        touch->userDefaultsChangedForce(true);
        EXPECT_EQ(touch->pipeline().settings()->tpTopCornersOnly, c.topCornersOnly);
        EXPECT_EQ(touch->pipeline().settings()->tpBottomCornersOnly, c.bottomCornersOnly);
    }
}
