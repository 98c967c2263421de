/*
 * Holds one table of trigger-family flags and turns it into an enumeration with one enumerator per
 * row. The table is a macro that takes another macro, X, and applies it to each row, so code that
 * includes this header can expand the same rows into other forms, such as fields or rules, without
 * a second list to keep in step. Adding, removing or renaming a flag is therefore done in the
 * table alone, and the enumeration follows at the next build. Row order matters, because it
 * decides the numeric value of each enumerator.
 */
#pragma once

// The per-app trigger-family flags of the context tracker: for the frontmost app (and
// the true activation groups), which families of trigger types are configured at all,
// so that a recogniser can skip work for families nobody uses.
//
// One row per flag: X(name, group, scope, kept, trigger types...)
//   group  which group computes it: DeviceClass, Trackpad (runs while a trackpad is
//          connected, and once at start), MagicMouse (likewise with a Magic Mouse),
//          TouchBar, Window, ThreeFinger;
//   scope  Context: any of the types used by the frontmost app, the true activation
//          groups or the global pseudo-app; Anywhere: any of the types used by any
//          app; Special: computed by its own rule in PVLSwitchObserver_Flags.cpp;
//   kept   Kept: keeps its last value while its group is skipped; Reset: NO then.
#define PVL_TRIGGER_FAMILY_FLAGS(X)                                                                                    \
    /* device classes */                                                                                               \
    X(drawingsUsed, DeviceClass, Context, Reset, 620)                                                                  \
    X(clipboardManagerUsed, DeviceClass, Special, Reset)                                                               \
    X(keySequencesUsed, DeviceClass, Special, Reset)                                                                   \
    /* trackpad */                                                                                                     \
    X(isBottomEdgeSwipeUsed, Trackpad, Context, Reset, 168)                                                            \
    X(isLeftEdgeSwipeUsed, Trackpad, Context, Reset, 165)                                                              \
    X(isRightEdgeSwipeUsed, Trackpad, Context, Reset, 166)                                                             \
    X(isTopEdgeSwipeUsed, Trackpad, Context, Reset, 167)                                                               \
    X(isTwoFingerClickUsed, Trackpad, Context, Reset, 174, 178, 176, 177)                                              \
    X(block5FingerMove, Trackpad, Context, Reset, 131, 130, 129, 128)                                                  \
    X(trackpadCornerClickBottomLeft, Trackpad, Context, Reset, 157, 186)                                               \
    X(trackpadCornerClickBottomRight, Trackpad, Context, Reset, 158, 187)                                              \
    X(fiveFingerPinchUsed, Trackpad, Context, Reset, 200, 201)                                                         \
    X(fourFingerPinchUsed, Trackpad, Context, Reset, 194, 195)                                                         \
    X(threeFingerPinchUsed, Trackpad, Context, Reset, 197, 198)                                                        \
    X(trackpadCornerClickTopRight, Trackpad, Context, Reset, 183, 185)                                                 \
    X(trackpadCornerClickTopLeft, Trackpad, Context, Reset, 182, 184)                                                  \
    X(tpThreeFingerTapused, Trackpad, Context, Reset, 104)                                                             \
    X(isTPFourFingerDoubleTapUsed, Trackpad, Context, Reset, 169)                                                      \
    X(isTPThreeFingerDoubleTapUsed, Trackpad, Context, Kept, 163)                                                      \
    X(isTPTwoFingerDoubleTapUsed, Trackpad, Context, Kept, 179)                                                        \
    X(isTwoFingerForceClickUsed, Trackpad, Context, Kept, 176, 177, 174, 175, 180, 181)                                \
    X(isTPPinchingUsed, Trackpad, Context, Kept, 115, 116)                                                             \
    X(isTPRotateUsed, Trackpad, Context, Kept, 117, 118)                                                               \
    X(isTPScrollingUsed, Trackpad, Context, Kept, 119, 120)                                                            \
    X(threeFingerClickUsed, Trackpad, Context, Reset, 112, 170, 188, 189, 190, 191, 192, 193)                          \
    X(customTP4FSequenceUsed, Trackpad, Anywhere, Reset, 164)                                                          \
    X(trackpad2FingerSwipes, Trackpad, Context, Reset, 161, 162, 159, 160, 167, 168, 165, 166)                         \
    X(tp3FingerSingleSwipes, Trackpad, Context, Reset, 143, 146, 145, 142)                                             \
    X(tpRotateUsed, Trackpad, Context, Reset, 117, 118)                                                                \
    X(tpZoomUsed, Trackpad, Context, Reset, 115, 116)                                                                  \
    X(triBLUsed, Trackpad, Anywhere, Reset, 149)                                                                       \
    X(triBRUsed, Trackpad, Anywhere, Reset, 150)                                                                       \
    X(triTRUsed, Trackpad, Anywhere, Reset, 148)                                                                       \
    X(triTLUsed, Trackpad, Anywhere, Reset, 147)                                                                       \
    X(touchpadTaps, Trackpad, Context, Reset, 122, 123, 124, 125, 126, 127, 134, 135)                                  \
    X(touchpad3FingerTap, Trackpad, Context, Reset, 104, 140, 139, 163)                                                \
    X(touchpad4FingerTap, Trackpad, Anywhere, Reset, 110, 169)                                                         \
    X(touchpad5FingerTap, Trackpad, Anywhere, Reset, 111)                                                              \
    X(touchpad5FingerClick, Trackpad, Anywhere, Reset, 141)                                                            \
    X(touchpad2FingerTap, Trackpad, Anywhere, Reset, 173)                                                              \
    X(touchPadScrolling, Trackpad, Context, Reset, 119, 120)                                                           \
    X(tpFiveFingerSwipes, Trackpad, Context, Reset, 131, 130, 128, 129)                                                \
    X(tpFourFingerSwipes, Trackpad, Context, Reset, 105, 106, 107, 108)                                                \
    X(touchpadtipTaps, Trackpad, Context, Reset, 113, 114)                                                             \
    X(tpTwoFingerTipTaps, Trackpad, Context, Reset, 132, 133, 138)                                                     \
    X(tpThreeFingerTipTaps, Trackpad, Context, Reset, 136, 137)                                                        \
    /* Magic Mouse */                                                                                                  \
    X(isMMTwoFingerDoubleTapUsed, MagicMouse, Context, Kept, 44)                                                       \
    X(isMMThreeFingerDoubleTapUsed, MagicMouse, Context, Kept, 45)                                                     \
    X(doNotScroll3, MagicMouse, Special, Kept, 41, 42, 13, 12)                                                         \
    X(doNotScroll2, MagicMouse, Special, Kept, 7, 8)                                                                   \
    X(isMMScrollingUsed, MagicMouse, Context, Kept, 18, 19)                                                            \
    X(mmSingleFingerMiddleTap, MagicMouse, Anywhere, Reset, 24)                                                        \
    X(mm3FingerSingleSwipes, MagicMouse, Context, Reset, 42, 41)                                                       \
    X(magicMouse3FingerSwipes, MagicMouse, Context, Reset, 13, 12, 10, 11)                                             \
    X(mm4FingerSwipes, MagicMouse, Context, Reset, 27, 26, 28, 29)                                                     \
    X(singleFingerMiddleClick, MagicMouse, Anywhere, Reset, 23)                                                        \
    X(magicMouse2FingerTap, MagicMouse, Anywhere, Reset, 4, 44, 20)                                                    \
    X(magicMouse1FingerTap, MagicMouse, Context, Reset, 3, 24, 2, 1, 32)                                               \
    X(dragging, MagicMouse, Special, Reset, 2, 1, 3)                                                                   \
    X(magicMouse2FingerSwipes, MagicMouse, Context, Reset, 7, 8, 5, 6)                                                 \
    X(zooming, MagicMouse, Context, Reset, 14, 15)                                                                     \
    X(tipTaps, MagicMouse, Context, Reset, 16, 17)                                                                     \
    X(mmTwoFingerTipTaps, MagicMouse, Context, Reset, 30, 31, 37)                                                      \
    X(magicMouse1FingerSwipes, MagicMouse, Context, Reset, 35, 36, 34, 33)                                             \
    X(mmThreeFingerTap, MagicMouse, Context, Reset, 9, 45)                                                             \
    /* Touch Bar */                                                                                                    \
    X(isGlobalTBGesturesUsed, TouchBar, Special, Reset, 645, 644, 647, 646, 649, 648)                                  \
    /* window buttons, menu bar, wheels */                                                                             \
    X(doubleMenubarUsed, Window, Context, Reset, 613)                                                                  \
    X(doubleWindowTitlebarUsed, Window, Context, Reset, 600)                                                           \
    X(leftOrangeButtonUsed, Window, Context, Reset, 621)                                                               \
    X(leftRedButtonUsed, Window, Context, Reset, 622)                                                                  \
    X(leftGreenButtonUsed, Window, Context, Reset, 615)                                                                \
    X(leftFullScreenUsed, Window, Context, Reset, 623, 614)                                                            \
    X(otherOrangeButtonUsed, Window, Context, Reset, 625)                                                              \
    X(otherRedButtonUsed, Window, Context, Reset, 626)                                                                 \
    X(otherFullScreenUsed, Window, Context, Reset, 627)                                                                \
    X(otherGreenButtonUsed, Window, Context, Reset, 628)                                                               \
    X(rightOrangeButtonUsed, Window, Context, Reset, 602)                                                              \
    X(rightGreenButtonUsed, Window, Context, Reset, 603)                                                               \
    X(rightRedButtonUsed, Window, Context, Reset, 601)                                                                 \
    X(rightFullScreenUsed, Window, Context, Reset, 614)                                                                \
    X(isTiltWheelUsed, Window, Context, Reset, 998, 999)                                                               \
    X(isUpDownWheelUsed, Window, Context, Reset, 996, 997)                                                             \
    /* three-finger swipes (computed together, see PVLSwitchObserver_Flags.cpp) */                                     \
    X(touchPad3FingerSwipesOnLion, ThreeFinger, Special, Reset)                                                        \
    X(touchPad3FingerSwipesOnLionUPDOWN, ThreeFinger, Special, Reset)                                                  \
    X(touchPad3FingerSwipesOnLionLEFTRIGHT, ThreeFinger, Special, Reset)                                               \
    X(mm2FingerSwipesOnLion, ThreeFinger, Special, Reset)                                                              \
    X(clickSwipesUsed, ThreeFinger, Special, Reset)                                                                    \
    X(threeFingerSwipeLeftUsed, ThreeFinger, Special, Reset)                                                           \
    X(threeFingerSwipeRightUsed, ThreeFinger, Special, Reset)                                                          \
    X(threeFingerSwipeUpUsed, ThreeFinger, Special, Reset)                                                             \
    X(threeFingerSwipeDownUsed, ThreeFinger, Special, Reset)

// Numbers the flags by their place in the table, starting at 0: drawingsUsed is 0,
// clipboardManagerUsed 1, keySequencesUsed 2 and isBottomEdgeSwipeUsed 3. Inserting or moving a
// row shifts the values after it, so a number is meaningful only within one build and should not
// be stored. Count comes after the last row and so equals the number of flags, which makes it
// usable as an array size or loop bound, but it is not a flag itself. As a scoped enumeration it
// needs an explicit cast before it can serve as an index.
enum class PVLFamilyFlag : int
{
// Keeps a row's first argument and drops the rest, so the group, scope and kept words need no
// declaration for this expansion. The variadic part also absorbs the differing row lengths:
// clipboardManagerUsed lists no trigger types, while threeFingerClickUsed lists eight. An
// expansion that does read the types has to accept an empty list too. The trailing comma separates
// one enumerator from the next and lets Count follow the last row directly. The helper is
// undefined right after use so that its name does not reach the code that includes this header.
#define PVL_FAMILY_FLAG_ENUM(name, ...) name,
    // Expands the first row to "drawingsUsed," and so on down the table. Enumerators must be
    // unique, so a flag name can appear in one row only, whereas a trigger type may recur: 115 and
    // 116 feed both isTPPinchingUsed, which is Kept, and tpZoomUsed, which is Reset, so while the
    // trackpad group is skipped the first may still be YES when the second is NO. Inside the table
    // each row but the last must end in a backslash, and notes must use block comments, because a
    // line comment would swallow the rows joined after it.
    PVL_TRIGGER_FAMILY_FLAGS(PVL_FAMILY_FLAG_ENUM)
#undef PVL_FAMILY_FLAG_ENUM
        Count
};
