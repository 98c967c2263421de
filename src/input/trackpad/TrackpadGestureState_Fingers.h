#pragma once

// The fields that only the one-, two- and three-finger recognisers use, in the same
// row format as the rest of the recognition state: X(type, name, reset).
#define PVL_FINGER_GESTURE_STATE_FIELDS(X)                                                \
    /* one finger: triangle swipes out of the corners */                                 \
    X(bool, triangleSwipeRStarted, Zero)                                                  \
    X(bool, triangleSwipeRControlpointReached, Zero)                                      \
    X(bool, triangleSwipeLStarted, Zero)                                                  \
    X(bool, triangleSwipeLControlpointReached, Zero)                                      \
    X(bool, triangleSwipeBLStarted, Zero)                                                 \
    X(bool, triangleSwipeBLControlpointReached, Zero)                                     \
    X(bool, triangleSwipeBRStarted, Zero)                                                 \
    X(bool, triangleSwipeBRControlpointReached, Zero)                                     \
    X(bool, triangelSwipeBlockMouseMove, Zero)                                            \
    /* one finger: tap-and-drag and the tip taps with one finger resting */              \
    X(double, singleFingerTouchTimestamp, Keep) /* frame time */                          \
    X(double, lastLocationX, Keep)                                                        \
    X(double, lastLocationY, Keep)                                                        \
    X(bool, tipTapLock, Zero)                                                             \
    X(bool, allowTipTapTP, Zero)                                                          \
    X(bool, leftTipTap, Keep)                                                             \
    /* two fingers: swipes and the tip taps with two fingers resting */                  \
    X(float, twoSwipeX, Zero)                                                             \
    X(float, twoSwipeY, Zero)                                                             \
    X(float, tp2positionXLeft, Zero)                                                      \
    X(float, tp2positionXRight, Zero)                                                     \
    X(float, tp2lastLeftRightDistance, Keep)                                              \
    X(int, twoLeftTipTap, Keep)                                                           \
    /* three fingers: geometry, own swipes, left-finger tip swipes, tip taps, pinch */   \
    X(double, threeFingerTouchFirstPosition, Zero)                                        \
    X(double, threeFingerTouchLastPosition, Zero)                                         \
    X(double, swipeXStart3F, Keep)                                                        \
    X(double, swipeYStart3F, Keep)                                                        \
    X(double, swipeX3F, Keep)                                                             \
    X(double, swipeY3F, Keep)                                                             \
    X(double, threeFingerSwipeStartX0, Keep)                                              \
    X(double, threeFingerSwipeStartX1, Keep)                                              \
    X(double, threeFingerSwipeStartX2, Keep)                                              \
    X(double, threeFingerSwipeStartY0, Keep)                                              \
    X(double, threeFingerSwipeStartY1, Keep)                                              \
    X(double, threeFingerSwipeStartY2, Keep)                                              \
    X(bool, allowNew3SingleSwipe, Keep)                                                   \
    X(double, tp3FingerSingleLeftSwipeStartedTimestamp, Keep) /* frame time */            \
    X(double, threeFingerSwipeLeftFingerPosition, Keep)                                   \
    X(double, threeFingerSwipeLeftFingerXPosition, Keep)                                  \
    X(double, threeFingerSwipeRightFingerXPosition, Keep)                                 \
    X(double, threeFingerSwipeLeftFingerAverageOthers, Keep)                              \
    X(double, threeFingerSwipeLeftFingerAverageXOthers, Keep)                             \
    X(double, threeFingerSwipeLeftFingerMiddleX, Keep)                                    \
    X(double, threeFingerSwipeLeftFingerMiddleY, Keep)                                    \
    X(float, tp3positionXLeft, Zero)                                                      \
    X(float, tp3positionXRight, Zero)                                                     \
    X(float, tp3lastLeftRightDistance, Keep)                                              \
    X(bool, threeLeftTipTap, Keep)                                                        \
    X(int, f3PinchBlock, Keep)                                                            \
    X(double, f3PinchStartDistance, Keep)                                                 \
    X(double, f3PinchCurrentDistance, Keep)                                               \
    X(bool, f3PinchRequiresLeq2First, Keep)
