#pragma once

// The fields that only the one-, two- and three-finger recognisers use, in the same
// row format as the rest of the recognition state: X(type, name, reset).
#define PVL_FINGER_GESTURE_STATE_FIELDS(X)                                                                             \
    /* one finger: triangle swipes out of the corners */                                                               \
    X(bool, triangleSwipeRStarted, Zero)                                                                               \
    X(bool, triangleSwipeRControlpointReached, Zero)                                                                   \
    X(bool, triangleSwipeLStarted, Zero)                                                                               \
    X(bool, triangleSwipeLControlpointReached, Zero)                                                                   \
    X(bool, triangleSwipeBLStarted, Zero)                                                                              \
    X(bool, triangleSwipeBLControlpointReached, Zero)                                                                  \
    X(bool, triangleSwipeBRStarted, Zero)                                                                              \
    X(bool, triangleSwipeBRControlpointReached, Zero)                                                                  \
    X(bool, triangelSwipeBlockMouseMove, Zero)                                                                         \
    /* one finger: tap-and-drag and the tip taps with one finger resting */                                            \
    X(double, singleFingerTouchTimestamp, Keep) /* frame time */                                                       \
    X(double, lastLocationX, Keep)                                                                                     \
    X(double, lastLocationY, Keep)                                                                                     \
    X(bool, tipTapLock, Zero)                                                                                          \
    X(bool, allowTipTapTP, Zero)                                                                                       \
    X(bool, leftTipTap, Keep)                                                                                          \
    /* two fingers: swipes and the tip taps with two fingers resting */                                                \
    X(float, twoSwipeX, Zero)                                                                                          \
    X(float, twoSwipeY, Zero)                                                                                          \
    X(float, tp2positionXLeft, Zero)                                                                                   \
    X(float, tp2positionXRight, Zero)                                                                                  \
    X(float, tp2lastLeftRightDistance, Keep)                                                                           \
    X(int, twoLeftTipTap, Keep)                                                                                        \
    /* three fingers: geometry, own swipes, left-finger tip swipes, tip taps, pinch */                                 \
    X(double, threeFingerTouchFirstPosition, Zero)                                                                     \
    X(double, threeFingerTouchLastPosition, Zero)                                                                      \
    X(double, swipeXStart3F, Keep)                                                                                     \
    X(double, swipeYStart3F, Keep)                                                                                     \
    X(double, swipeX3F, Keep)                                                                                          \
    X(double, swipeY3F, Keep)                                                                                          \
    X(double, threeFingerSwipeStartX0, Keep)                                                                           \
    X(double, threeFingerSwipeStartX1, Keep)                                                                           \
    X(double, threeFingerSwipeStartX2, Keep)                                                                           \
    X(double, threeFingerSwipeStartY0, Keep)                                                                           \
    X(double, threeFingerSwipeStartY1, Keep)                                                                           \
    X(double, threeFingerSwipeStartY2, Keep)                                                                           \
    X(bool, allowNew3SingleSwipe, Keep)                                                                                \
    X(double, tp3FingerSingleLeftSwipeStartedTimestamp, Keep) /* frame time */                                         \
    X(double, threeFingerSwipeLeftFingerPosition, Keep)                                                                \
    X(double, threeFingerSwipeLeftFingerXPosition, Keep)                                                               \
    X(double, threeFingerSwipeRightFingerXPosition, Keep)                                                              \
    X(double, threeFingerSwipeLeftFingerAverageOthers, Keep)                                                           \
    X(double, threeFingerSwipeLeftFingerAverageXOthers, Keep)                                                          \
    X(double, threeFingerSwipeLeftFingerMiddleX, Keep)                                                                 \
    X(double, threeFingerSwipeLeftFingerMiddleY, Keep)                                                                 \
    X(float, tp3positionXLeft, Zero)                                                                                   \
    X(float, tp3positionXRight, Zero)                                                                                  \
    X(float, tp3lastLeftRightDistance, Keep)                                                                           \
    X(bool, threeLeftTipTap, Keep)                                                                                     \
    X(int, f3PinchBlock, Keep)                                                                                         \
    X(double, f3PinchStartDistance, Keep)                                                                              \
    X(double, f3PinchCurrentDistance, Keep)                                                                            \
    X(bool, f3PinchRequiresLeq2First, Keep)                                                                            \
    /* four and five fingers: each finger's start and the sums of a swipe */                                           \
    X(double, tp4FingerSwipeF1XStart, Keep)                                                                            \
    X(double, tp4FingerSwipeF2XStart, Keep)                                                                            \
    X(double, tp4FingerSwipeF3XStart, Keep)                                                                            \
    X(double, tp4FingerSwipeF4XStart, Keep)                                                                            \
    X(double, tp5FingerSwipeF5XStart, Keep)                                                                            \
    X(double, tp4FingerSwipeF1YStart, Keep)                                                                            \
    X(double, tp4FingerSwipeF2YStart, Keep)                                                                            \
    X(double, tp4FingerSwipeF3YStart, Keep)                                                                            \
    X(double, tp4FingerSwipeF4YStart, Keep)                                                                            \
    X(double, tp5FingerSwipeF5YStart, Keep)                                                                            \
    X(float, swipeXStart, Keep)                                                                                        \
    X(float, swipeYStart, Keep)                                                                                        \
    X(float, swipeX, Keep)                                                                                             \
    X(float, swipeY, Keep)                                                                                             \
    X(double, fiveFingerSwipeXStart, Keep)                                                                             \
    X(double, fiveFingerSwipeYStart, Keep)                                                                             \
    X(float, fiveFingerSwipeX, Keep)                                                                                   \
    X(float, fiveFingerSwipeY, Keep)                                                                                   \
    /* four and five fingers: thumb pinch */                                                                           \
    X(int, f4PinchBlock, Keep)                                                                                         \
    X(double, f4PinchStartDistance, Keep)                                                                              \
    X(double, f4PinchCurrentDistance, Keep)                                                                            \
    X(bool, f4PinchRequiresLeq3First, Keep)                                                                            \
    X(int, f5PinchBlock, Keep)                                                                                         \
    X(double, f5PinchStartDistance, Keep)                                                                              \
    X(double, f5PinchCurrentDistance, Keep)                                                                            \
    /* custom tap sequence: where the second and third finger were placed */                                           \
    X(double, secondSucTapX, Keep)                                                                                     \
    X(double, thirdSucTapX, Keep)                                                                                      \
    /* the button: a middle or right button held for this click, kept over a reset */                                  \
    /* so that the next release still lets go of it */                                                                 \
    X(bool, lastClickMiddleclick, Keep)                                                                                \
    X(bool, lastWasRightClick, Keep)
