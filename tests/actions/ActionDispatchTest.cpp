/*
 * Runs actions through performActionReal() and compares the calls that the test doubles logged
 * with expected texts. One table walks the numbers from -5 to 280 with a single standard row; the
 * other tests vary the row, the rows remaining in the sequence, the calling thread or the stored
 * state. A test calls make() before it runs an action, and take() hands over the log gathered
 * since the last take(), so leftovers must be taken before the next comparison. Two effects bypass
 * that log, the opened files and the status item, and are checked on the desktop double and the
 * item itself.
 */
#include "ActionsTestSupport.h"

#include "PvlLogLines.h"
#include "PvlWaitUntil.h"
#include "app/statusmenu/PVLStatusItem.h"
#include "model/PVLFile.h"

using namespace actionstest;

namespace {

// What each action number reaches for one row: launchPath "{3, 4}", additionalString
// "AS", additionalActionString "7", additionalInteger "2", shortcut "55,8", trigger class
// 2 (normal mouse). Shortcuts go the older HID path here, so each is one entry. In the
// expectations "%n" is the number and "%k" the number minus `offset`. The rows cover
// -5..280 without gaps.
struct Case
{
    // Both ends are inclusive, and first must be one more than the last of the case before.
    qint64 first;
    qint64 last;
    const char* reached; // "" for no operation
    // Matters only to texts with "%k": 207 with offset 206 reads goToSpace1, and 226 with offset
    // 216 reads goToSpace10.
    qint64 offset = 0;
};

// Keep the cases ascending and without gaps. To give a number inside an empty range an operation,
// split the range: for 38, the case 33 to 44 becomes 33 to 37, 38, and 39 to 44. The arguments
// shown come from the standard row, so they also tell which field an operation reads: "7" is the
// additional action string and "{3, 4}" the launch path.
const Case kCases[] = {
    {-5, 0, ""},
    {1, 1, "pointer:middleclick()"},
    {2, 2, "pointer:cmdClick()"},
    {3, 3, "pointer:leftclick()"},
    {4, 4, "pointer:rightclick()"},
    {5, 5, "system:expose()"},
    {6, 6, "system:applicationExpose()"},
    {7, 7, "system:showSpaces()"},
    {8, 8, "system:showDashboard()"},
    {9, 9, "system:switchToLoginScreen()"},
    {10, 10, "system:showFinder()"},
    {11, 11, "pointer:zoomIn()"},
    {12, 12, "pointer:zoomOut()"},
    {13, 13, "system:sleepDisplay()"},
    {14, 14, "system:sleep()"},
    {15, 15, "system:logout()"},
    {16, 16, "system:toggleHidden()"},
    {17, 17, "windows:moveWindowLeft()"},
    {18, 18, "windows:moveWindowRight()"},
    {19, 19, "windows:maximizeWindowLeft()"},
    {20, 20, "windows:maximizeWindowRight()"},
    {21, 21, "windows:maximizeWindow()"},
    {22, 22, "system:mute()"},
    {23, 23, "system:play()"},
    {24, 24, "system:soundUp()"},
    {25, 25, "system:soundDown()"},
    {26, 26, "system:previous()"},
    {27, 27, "system:next()"},
    {28, 28, "system:brightnessUp()"},
    {29, 29, "system:brightnessDown()"},
    {30, 30, "system:eject()"},
    {31, 31, "system:keyboardIlluminationUp()"},
    {32, 32, "system:keyboardIlluminationDown()"},
    {33, 44, ""},
    {45, 45, "system:showDesktop()"},
    {46, 46, "system:applicationSwitcher()"},
    {47, 47, "windows:windowToNextMonitor()"},
    {48, 48, "windows:maximizeWindowToNextMonitor()"},
    {49, 49, ""}, // opens the path: see the file cases
    {50, 50, "system:hideAllWindows()"},
    {51, 53, ""},
    {54, 54, "pointer:doubleClick()"},
    {55, 55, "system:restartPVL()"},
    {56, 56, "system:quitPVL()"},
    {57, 57, ""},
    {58, 58, "text:oneFingerSearch()"},
    {59, 59, "text:openURL:(row)"},
    {60, 60, "pointer:sendIOHIDShortcutComplete:keyCode:(0,116)"},
    {61, 61, "pointer:sendIOHIDShortcutComplete:keyCode:(0,121)"},
    {62, 62, "pointer:sendIOHIDShortcutComplete:keyCode:(0,115)"},
    {63, 63, "pointer:sendIOHIDShortcutComplete:keyCode:(0,119)"},
    {64, 64, "pointer:sendIOHIDShortcutComplete:keyCode:(0,117)"},
    {65, 65, "pointer:startDrag()"},
    {66, 66, "pointer:stopDrag()"},
    {67, 67, ""},
    {68, 68, "system:toggleTouchpadMode()"},
    {69, 69, "pointer:setMoving:(YES)"},
    {70, 70, "pointer:setMoving:(NO)"},
    {71, 71, "windows:setResizing:(YES)"},
    {72, 72, "windows:setResizing:(NO)"},
    {73, 73, "windows:toggleResizing()"},
    {74, 74, "windows:toggleMoving()"},
    {75, 75, "pointer:beginGesture()"},
    {76, 76, "pointer:endGesture()"},
    {77, 77, "pointer:swipeLeft()"},
    {78, 78, "pointer:swipeRight()"},
    {79, 79, "pointer:swipeUp()"},
    {80, 80, "pointer:swipeDown()"},
    {81, 81, "pointer:rotateLeft()"},
    {82, 82, "pointer:rotateRight()"},
    {83, 83, "pointer:endGestureImmediately()"},
    {84, 84, "windows:restoreWindowSizeAndPosition()"},
    {85, 85, "system:createNewFile()"},
    {86, 86, "system:freeMenubar()"},
    {87, 87, "pointer:ctrlClick()"},
    {88, 88, "pointer:altClick()"},
    {89, 89, "pointer:shiftClick()"},
    {90, 90, "windows:moveWindowTopLeft()"},
    {91, 91, "windows:moveWindowBottomLeft()"},
    {92, 92, "windows:moveWindowTopRight()"},
    {93, 93, "windows:moveWindowBottomRight()"},
    {94, 94, "system:showColorPicker()"},
    {95, 95, "windows:moveWindowBottomHalf()"},
    {96, 96, "windows:moveWindowTopHalf()"},
    {97, 97, "windows:moveWindowCenter()"},
    {98, 98, "windows:moveWindowCenterNext()"},
    {99, 99, "windows:windowSwitcher:(YES)"},
    {100, 100, "windows:windowSwitcher:(NO)"},
    {101, 101, "system:pvlToggleOnOff()"},
    {102, 102, "system:closeWindowUnderCursor()"},
    {103, 103, "system:exposeAndSort()"},
    {104, 104, "system:terminateImmediately()"},
    {105, 105, "system:openPreferences()"},
    {106, 106, "system:minimizeWindowUnderCursor()"},
    {107, 107, "system:zoomWindowUnderCursor()"},
    {108, 108, "windows:moveLeftThird()"},
    {109, 109, "windows:moveMiddleThird()"},
    {110, 110, "windows:moveRightThird()"},
    {111, 111, "pointer:cmdShiftClick()"},
    {112, 112, "system:makeFullScreen()"},
    {113, 113, "system:switchSpaceLeft()"},
    {114, 114, "system:switchSpaceRight()"},
    {115, 115, "system:launchpad()"},
    {116, 116, "system:lookup()"},
    {117, 117, "system:smartZoom()"},
    {118, 118, "text:customTypePaste:(row)"},
    {119, 119, "pointer:performCustomClick:(row)"},
    {120, 120, "system:brightnessUpOnExternal()"},
    {121, 121, "system:brightnessDownOnExternal()"},
    {122, 122, "system:notificationCenter()"},
    {123, 123, "pointer:toggleCursorSize()"},
    {124, 124, "text:clickMenuItem:({3, 4})"},
    {125, 125, "windows:showMenubarInContextMenu()"},
    {126, 126, "taps:toggleSlowMouse"},
    {127, 127, "system:enableAirplayMirroring()"},
    {128, 128, "system:sendKeyboardShortcut:toApp:bringToFront:switchBack:(55,8,{3, 4},YES,YES)"},
    {129, 129, ""},
    {130, 130, "pointer:sendIOHIDShortcutComplete:keyCode:(0,105)"},
    {131, 131, "pointer:sendIOHIDShortcutComplete:keyCode:(0,107)"},
    {132, 132, "pointer:sendIOHIDShortcutComplete:keyCode:(0,113)"},
    {133, 133, "pointer:sendIOHIDShortcutComplete:keyCode:(0,106)"},
    {134, 134, "pointer:sendIOHIDShortcutComplete:keyCode:(0,64)"},
    {135, 135, "pointer:sendIOHIDShortcutComplete:keyCode:(0,79)"},
    {136, 136, "system:postDistributedNotification:({3, 4})"},
    {137, 137, "system:terminalCommand:({3, 4})"},
    {138, 138, "system:startAutomatorWorkflow:input:({3, 4})"},
    {139, 139, "system:activatePresetWithDictionaryString:({3, 4})"},
    {140, 140, "pointer:toggleMouseCursorHidden()"},
    {141, 141, ""},
    {142, 142, "system:leapBackwardApplicationSwitcher()"},
    {143, 143, ""},
    {144, 144, "system:disableForSeconds:(0)"},
    {145, 148, ""},
    {149, 149, "pointer:cmdClickDouble:(YES)"},
    {150, 150, "pointer:checkAndActivateDockItem()"},
    {151, 151, "system:moveWindowToLeftSpace()"},
    {152, 152, "system:moveWindowToRightSpace()"},
    {153, 153, "pointer:moveMouseToPosition:relativeToActiveWindow:({3,4},2)"},
    {154, 154, "pointer:saveCurrentMousePosition()"},
    {155, 155, "pointer:restoreSavedMousePosition()"},
    {156, 156, "system:emptyTrash()"},
    {157, 157, "system:openFinderSelectionWithApplication:({3, 4})"},
    {158, 158, "system:lockScreen()"},
    {159, 159, "system:unlockScreen()"},
    {160, 160, "system:startRecordingMouseGestureImmediatelyHighlight:(YES)"},
    {161, 161, "system:stopRecordingMouseGesture()"},
    {162, 162, "system:triggerContextMenuAction:({3, 4})"},
    {163, 163, "system:elcapitanSplitscreenLeft()"},
    {164, 164, "system:elcapitanSplitscreenRight()"},
    {165, 165, "system:missionControlAndShowDesktopPreview()"},
    {166, 166, "system:toggleTouchpadModeSiriRemote()"},
    {167, 167, "system:showCharacterPalette()"},
    {168, 168, "windows:triggerSnapAreaWithGesture:(row)"},
    {169, 169, "system:screenshot:dateFormat:({3, 4},AS)"},
    {170, 170, "system:showScreenshotWindow()"},
    {171, 171, "system:takeScreenshotAndEdit()"},
    {172, 172, "scripts:runAppleScripWithPathOnMainThread(7)"},
    {173, 173, "system:launchSiri()"},
    {174, 174, "windows:moveLeftTwoThird()"},
    {175, 175, "windows:moveRightTwoThird()"},
    {176, 176, "system:openFinderSelectionWithApplication:folderOnly:({3, 4},YES)"},
    {177, 177, ""}, // no such app and no path
    {178, 178, "pointer:setShiftStateOld:withFlags:(1,131072)"},
    {179, 179, "pointer:setShiftStateOld:withFlags:(0,0)"},
    {180, 180, "pointer:setFunctionStateOld:withFlags:(1,8388608)"},
    {181, 181, "pointer:setFunctionStateOld:withFlags:(0,0)"},
    {182, 182, "pointer:setControlStateOld:withFlags:(1,262144)"},
    {183, 183, "pointer:setControlStateOld:withFlags:(0,0)"},
    {184, 184, "pointer:setOptStateOld:withFlags:(1,524288)"},
    {185, 185, "pointer:setOptStateOld:withFlags:(0,0)"},
    {186, 186, "pointer:setCmdStateOld:withFlags:(1,1048576)"},
    {187, 187, "pointer:setCmdStateOld:withFlags:(0,0)"},
    {188, 188, "touchbar:toggleTouchBar:()"},
    {189, 189, "pointer:esc:()"},
    {190, 190, "touchbar:toggleShowGlobal()"},
    {191, 191, "touchbar:closeGroup:()"},
    {192, 192, ""},
    {193, 193, "text:customTypePaste:(row)"},
    {194, 194, "system:toggleCapsLock()"},
    {195, 195, "scripts:runAppleScripWithPathInBackground(7)"},
    {196, 196, "system:addNewSpaceToMissionControl()"},
    {197, 197, "system:toggleDarkMode()"},
    {198, 198, "system:smallSoundUp()"},
    {199, 199, "system:smallSoundDown()"},
    {200, 200, "system:toggleDoNotDisturb()"},
    {201, 201, "system:toggleNightShift()"},
    {202, 202, "system:startScreensaver()"},
    {203, 203, "clipboard:showClipboardManagerWindow()"},
    {204, 204, "system:bringToFrontWindowUnderCursor()"},
    {205, 205, "touchbar:showGroupWithName:({3, 4})"},
    {206, 206, ""}, // no ":::" settings: no task
    {207, 215, "system:goToSpace%k()", 206},
    {216, 220, "system:moveWindowToSpace:(%n)"},
    {221, 221, ""},
    {222, 225, "system:moveWindowToSpace:(%n)"},
    {226, 232, "system:goToSpace%k()", 216},
    {233, 235, ""},
    {236, 242, "system:moveWindowToSpace:(%n)"},
    {243, 245, ""},
    {246, 246, "system:backgroundTerminalCommand:({3, 4})"},
    {247, 247, "windows:quitAppUnderCursor()"},
    {248, 248, ""}, // no dispatcher here
    {249, 249, "text:showFloatingWebViewWithConfig:(row)"},
    {250, 250, "clipboard:pasteItems:withOption:({3, 4},7)"},
    {251, 251, "windows:customResizeAndMove:(row)"},
    {252, 252, "scripts:runAppleScripWithPathInBackground(7)"},
    {253, 253, "scripts:runAppleScripWithPathOnMainThread(7)"},
    {254, 254, ""}, // not a JSON object: no HUD
    {255, 255, "system:actuatey:onAllDevices:(7,YES)"},
    {256, 256, "text:selectionToClipBoard()"},
    {257, 257, "system:toggleTrueTone()"},
    {258, 258, "system:togglePresetWithJSON:({3, 4})"},
    {259, 259, "system:smallBrightnessUp()"},
    {260, 260, "system:smallBrightnessDown()"},
    {261, 261, "system:smallBrightnessUpOnExternal()"},
    {262, 262, "system:smallBrightnessDownOnExternal()"},
    {263, 263, "system:takeScreenshotAndEditInMacOS()"},
    {264, 264, ""},
    {265, 265, ""}, // the status item: see its own case
    {266, 266, "system:toggleDisplayMirroring()"},
    {267, 267, "windows:moveAllWindowsToMouseMonitor()"},
    {268, 268, "system:restoreLayout:(7)"},
    {269, 269, "windows:generateAllWindowLayoutDescription:(NO)"},
    {270, 270, "windows:restoreLayout:(nil)"},
    {271, 271, "system:showBluetoothMIDIAutoConnectWithName:({3, 4})"},
    {272, 272, "pointer:postScrollWheelEventWithOffset:({3,4})"},
    {273, 280, ""},
};

// Adds a row that suits every action number and a runner that checks the reply and the closing
// reset, so that the table test compares nothing but the operation.
class ActionDispatchTest : public ActionsTest
{
protected:
    // The fields hold different values so that an operation reading the wrong one shows up in the
    // log. "{3, 4}" serves both as a plain text and as a point, which actions 153 and 272 log as
    // "{3,4}".
    Gesture* standardRow(qint64 action)
    {
        Gesture* g = row(action);
        g->setLaunchPath("{3, 4}");
        g->setAdditionalString("AS");
        g->setAdditionalActionString("7");
        g->setAdditionalInteger("2");
        g->setShortcut("55,8");
        // Takes the trigger class as a number, not a yes or no; RowDependentCases also passes 9
        // and 10.
        g->setIsTouchpad(2);
        return g;
    }
    // Runs the action as the last of its sequence; the log without the tail's reset,
    // which must close it.
    QStringList run(qint64 action, Gesture* info, int* replies, const QList<Gesture*>& remaining = {})
    {
        // The reply counts itself instead of setting a flag, so that a second answer to the same
        // call is noticed. Its value must be invalid, since these actions return no result.
        actions->performActionReal(action, info, remaining, [replies](const QVariant& v) {
            EXPECT_FALSE(v.isValid());
            ++*replies;
        });
        QStringList lines = take();
        // With rows remaining the log is returned untouched, so a reset that came too early would
        // fail the caller's comparison.
        if (remaining.isEmpty()) {
            // value() gives an empty text for an empty log, which makes a missing reset a readable
            // failure here.
            EXPECT_EQ(lines.value(lines.size() - 1), "text:resetState()") << action;
            lines.removeLast();
        }
        return lines;
    }
};

// Besides the operation itself, this proves that the number reaches nothing else: two logged calls
// would be joined by " | ", which no expected text contains.
TEST_F(ActionDispatchTest, EveryNumberReachesItsOperationOnceWithOneReply)
{
    // The table's single sendIOHIDShortcutComplete entries, as for 60 to 64 and 130 to 135, rest
    // on this older sending path.
    context.oldSending = true;
    make();
    // The number with which the next case has to start.
    qint64 next = -5;
    for (const Case& c : kCases) {
        // Stops the test at once, because a gap would leave numbers unchecked without any other
        // failure.
        ASSERT_EQ(c.first, next) << "the cases leave a gap or overlap";
        next = c.last + 1;
        for (qint64 n = c.first; n <= c.last; ++n) {
            QString expected = QString::fromLatin1(c.reached);
            // For 210 in the case with offset 206, "%k" becomes 4 and the text reads
            // "system:goToSpace4()"; for 236, "%n" becomes 236.
            expected.replace("%n", QString::number(n)).replace("%k", QString::number(n - c.offset));
            int replies = 0;
            const QStringList reached = run(n, standardRow(n), &replies);
            EXPECT_EQ(reached.join(" | "), expected) << "action " << n;
            // The scripts took the reply over; everything else is answered by the tail.
            const bool handedOver = expected.startsWith("scripts:");
            // Actions 172, 195, 252 and 253 have no reply at this point, because the script double
            // keeps the callback. HandedOverRepliesAreAnsweredOnceByTheirOwner checks that their
            // answer arrives later.
            EXPECT_EQ(replies, handedOver ? 0 : 1) << "action " << n;
        }
    }
    // Catches a table that ends too early, which the check inside the loop cannot see: the last
    // case, 273 to 280, leaves 281.
    EXPECT_EQ(next, 281);
}

TEST_F(ActionDispatchTest, ResetOnlyWhenTheSequenceHasRunOut)
{
    make();
    int replies = 0;
    // Two rows remain, so the log must hold the click alone. A reset after it would make the lists
    // differ.
    EXPECT_EQ(run(3, row(3), &replies, {row(4), row(5)}), QStringList{"pointer:leftclick()"});
    // The row may be null. run() has already required the reset line and removed it, so the empty
    // list means that no operation was logged.
    EXPECT_EQ(run(221, nullptr, &replies), QStringList{}); // no operation, still reset
    // One reply for each of the two calls: the call with rows remaining is answered as well.
    EXPECT_EQ(replies, 2);
}

// A script action passes its reply on to the script runner. The test holds that reply back, checks
// that nobody else answers meanwhile, and then answers as the runner would.
TEST_F(ActionDispatchTest, HandedOverRepliesAreAnsweredOnceByTheirOwner)
{
    struct ScriptCase
    {
        qint64 action;
        // The text of the script; the second case of 195 shows that it is ignored when the
        // settings name a file.
        const char* launchPath;
        // Empty, the path of a script file, or for 206 the parts of a shell task joined by ":::".
        const char* settings;
        const char* call; // "" when nothing runs and the tail answers
    };
    // The final argument of the inline calls is NO for 172 and 195 and YES for 252 and 253. A
    // shell task needs at least three parts, so "/bin/bash:::-c" starts nothing; a fourth part is
    // the environment, passed as nil when absent.
    const ScriptCase cases[] = {
        {172, "say 1", "", "scripts:runAppleScriptOnMainThread(say 1,NO)"},
        {195, "say 1", "", "scripts:runAppleScriptInBackground(say 1,NO)"},
        {252, "1+1", "", "scripts:runAppleScriptInBackground(1+1,YES)"},
        {253, "1+1", "", "scripts:runAppleScriptOnMainThread(1+1,YES)"},
        {195, "ignored", "/tmp/a.scpt", "scripts:runAppleScripWithPathInBackground(/tmp/a.scpt)"},
        // command, parameters, display name: the row's text is the script, no environment
        {206, "echo hi", "/bin/bash:::-c:::Greet", "scripts:runShellTaskWithLaunchPath(/bin/bash,-c,echo hi,nil)"},
        {206, "echo hi", "/bin/sh:::-c:::Greet:::A=1", "scripts:runShellTaskWithLaunchPath(/bin/sh,-c,echo hi,A=1)"},
        {206, "echo hi", "/bin/bash:::-c", ""},
    };
    make();
    for (const ScriptCase& c : cases) {
        Gesture* g = row(c.action);
        g->setLaunchPath(c.launchPath);
        g->setAdditionalActionString(c.settings);
        QVariantList answers;
        // The callback keeps a reference to answers and may run later, so it has to be called
        // within this pass of the loop, as the takeLast() line below does.
        actions->performActionReal(c.action, g, {}, [&answers](const QVariant& v) { answers << v; });
        QStringList lines = take();
        // Removed wherever it stands, because the reset is not what this test checks.
        lines.removeAll("text:resetState()");
        EXPECT_EQ(lines.join(" | "), QString::fromLatin1(c.call)) << c.action;
        // Nothing took the reply over, so the action itself must have answered, exactly once and
        // with an invalid value.
        if (QString::fromLatin1(c.call).isEmpty()) {
            EXPECT_EQ(answers, QVariantList{QVariant()}) << c.action;
            continue;
        }
        // An answer here would mean that the action replied although the script had not finished.
        EXPECT_TRUE(answers.isEmpty()) << c.action;
        // takeLast() must not be called on an empty list, hence the stop.
        ASSERT_FALSE(scripts.replies.isEmpty());
        // The newest callback belongs to the action just run. Its text must come through
        // unchanged, as the only answer.
        scripts.replies.takeLast()(QStringLiteral("result"));
        EXPECT_EQ(answers, QVariantList{QStringLiteral("result")}) << c.action;
    }
}

// A call from another thread is carried out on the main thread and blocks the caller until its
// operation has run.
TEST_F(ActionDispatchTest, AWorkerThreadCallReturnsAfterItsCaseRanOnMain)
{
    make();
    const std::thread::id mainThread = std::this_thread::get_id();
    // Atomic because the main thread polls it while the worker runs. The plain ranBeforeReturn is
    // read only after join(), when the worker can no longer write it.
    std::atomic<bool> done{false};
    bool ranBeforeReturn = false;
    std::thread worker([&] {
        actions->performActionReal(3, nullptr, {}, {});
        // A default thread id stands for "not called yet", so any other value shows that the click
        // ran before performActionReal() returned.
        ranBeforeReturn = topic(PVLActionTopicId::Pointer).lastThread != std::thread::id();
        done = true;
    });
    // The wait comes before join() because the worker needs the main thread to carry out its
    // action; joining straight away would leave the two waiting for each other.
    ASSERT_TRUE(pvlWaitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(ranBeforeReturn);
    EXPECT_EQ(topic(PVLActionTopicId::Pointer).lastThread, mainThread);
    EXPECT_EQ(take(), (QStringList{"pointer:leftclick()", "text:resetState()"}));
}

// The same number can reach different operations or arguments depending on the row. These cases
// vary one field at a time around the trigger class, the launch path and the additional integer.
TEST_F(ActionDispatchTest, RowDependentCases)
{
    struct RowCase
    {
        qint64 action;
        qint64 triggerClass;
        const char* launchPath;
        const char* additionalString;
        const char* additionalInteger;
        const char* reached;
    };
    // The one running application. "/opt/editor" therefore resolves to "org.example.editor", while
    // "/opt/nothing" and "/opt/gone" match nothing.
    pvl::RunningApplication app{"org.example.editor", "Editor", 42};
    app.bundlePath = "/opt/editor";
    desktop.launchApplication(app);
    // For 128 the integer decides the two flags: 0 gives NO,NO, 1 gives YES,NO and 2 gives
    // YES,YES. For 177 a path of no running application still makes the call, with an empty
    // identifier, while an empty path makes none. For 153 an unreadable point is passed as nil and
    // the integer "x" as 0.
    const RowCase cases[] = {
        {46, 10, "", "", "", "system:applicationSwitcherSpecial:(YES)"},
        {46, 9, "", "", "", "system:applicationSwitcherSpecial:disableWarning:(NO,YES)"},
        {128, 2, "org.example.x", "", "0",
         "system:sendKeyboardShortcut:toApp:bringToFront:switchBack:(55,8,org.example.x,NO,NO)"},
        {128, 2, "org.example.x", "", "1",
         "system:sendKeyboardShortcut:toApp:bringToFront:switchBack:(55,8,org.example.x,YES,NO)"},
        // a short launch path: the app comes from the bundle URL, when it runs
        {128, 2, "", "file:///opt/editor", "2",
         "system:sendKeyboardShortcut:toApp:bringToFront:switchBack:(55,8,org.example.editor,YES,YES)"},
        {128, 2, "", "file:///opt/nothing", "2", ""},
        {128, 2, "ab", "", "0", "system:sendKeyboardShortcut:toApp:bringToFront:switchBack:(55,8,ab,NO,NO)"},
        {177, 2, "org.example.editor", "", "",
         "system:showHideAppWithBundleIdentifier:andTrigger:(org.example.editor,row)"},
        {177, 2, "/opt/editor", "", "", "system:showHideAppWithBundleIdentifier:andTrigger:(org.example.editor,row)"},
        {177, 2, "/opt/gone", "", "", "system:showHideAppWithBundleIdentifier:andTrigger:(,row)"},
        {177, 2, "", "", "", ""},
        {153, 2, "{-10.5, 20}", "", "1", "pointer:moveMouseToPosition:relativeToActiveWindow:({-10.5,20},1)"},
        {153, 2, "{nonsense", "", "x", "pointer:moveMouseToPosition:relativeToActiveWindow:(nil,0)"},
        {144, 2, "2.5", "", "", "system:disableForSeconds:(2.5)"},
        {272, 2, "{0, -3}", "", "", "pointer:postScrollWheelEventWithOffset:({0,-3})"},
    };
    make();
    for (const RowCase& c : cases) {
        Gesture* g = row(c.action);
        g->setIsTouchpad(c.triggerClass);
        g->setLaunchPath(c.launchPath);
        g->setAdditionalString(c.additionalString);
        g->setAdditionalInteger(c.additionalInteger);
        g->setShortcut("55,8");
        // The extra remaining row keeps the sequence from running out, so no reset line is added
        // and the log can be compared as it is.
        actions->performActionReal(c.action, g, {row()}, {});
        EXPECT_EQ(take().join(" | "), QString::fromLatin1(c.reached)) << c.action << " " << c.launchPath;
    }
}

// The settings are JSON in the launch path. They must form an object, and the HUD is shown from
// the event loop, not during the call.
TEST_F(ActionDispatchTest, HudSettingsAreShownAfterTheCallAndBadOnesNever)
{
    make();
    // Nothing, plain text, a JSON array and an object that is cut off.
    const char* const bad[] = {"", "not json", "[1,2]", "{\"PVLActionHUDTitle\": "};
    for (const char* text : bad) {
        Gesture* g = row(254);
        g->setLaunchPath(text);
        actions->performActionReal(254, g, {row()}, {});
        // Gives a queued HUD the chance to appear; without this the check below would pass even
        // for one that was wrongly queued.
        processEvents();
        EXPECT_EQ(take(), QStringList{}) << text;
    }
    Gesture* g = row(254);
    g->setLaunchPath(R"({"PVLActionHUDTitle":"Big","PVLActionHUDDetail":"small","PVLActionHUDBackground":"255,0,0",)"
                     R"("PVLActionHUDDuration":1.5,"PVLActionHUDSlideDirection":2})");
    actions->performActionReal(254, g, {row()}, {});
    // Has to be checked before the events are processed, as it proves that the call itself shows
    // nothing. The colour "255,0,0" is then logged as "#ffff0000", with the opaque alpha in front.
    EXPECT_EQ(take(), QStringList{}); // queued
    processEvents();
    EXPECT_EQ(
        take(),
        QStringList{"system:showHudWithBigText:andLittleText:duation:withColor:direction:(Big,small,1.5,#ffff0000,2)"});
}

// Covers the actions that keep an operation's result: 256 in the temporary variables, 269 in the
// defaults, from where 270 reads it back.
TEST_F(ActionDispatchTest, SelectionAndLayoutsKeepWhatTheyGet)
{
    make();
    // Sets what the double returns for that operation; one without an entry returns nothing
    // usable, on which the first run of 269 below relies.
    topic(PVLActionTopicId::Text).results.insert("selectionToClipBoard", "picked");
    actions->performActionReal(256, nullptr, {row()}, {});
    EXPECT_EQ(delegate->tempVariables().value("selected_text").toString(), "picked");

    // Without a layout from the window manager the saved one stays.
    defaults->setString("PVLSavedWindowLayout", "saved");
    actions->performActionReal(269, nullptr, {row()}, {});
    // An overwrite with an empty layout would lose the one the user had saved.
    EXPECT_EQ(defaults->stringForKey("PVLSavedWindowLayout"), "saved");
    topic(PVLActionTopicId::Windows).results.insert("generateAllWindowLayoutDescription:", "fresh");
    actions->performActionReal(269, nullptr, {row()}, {});
    EXPECT_EQ(defaults->stringForKey("PVLSavedWindowLayout"), "fresh");
    // Drops the entries of the earlier actions so that the next comparison sees 270 alone.
    take();
    actions->performActionReal(270, nullptr, {row()}, {});
    // The argument is the text that 269 has just stored. With nothing stored, the table above
    // expects nil for the same action.
    EXPECT_EQ(take(), QStringList{"windows:restoreLayout:(fresh)"});
}

// Action 265 hides the icons by making the status item very long and shows them again by giving it
// the length -2. The state is kept in the defaults.
TEST_F(ActionDispatchTest, MenuBarIconsToggleWithTheStatusItemLength)
{
    // The item has to exist before the action can change it, hence the default, the update and the
    // round of events.
    defaults->setBool("showicon", true);
    delegate->insertOrRemoveMenubarIcon();
    processEvents();
    PVLStatusItem* item = delegate->statusItem();
    ASSERT_NE(item, nullptr);
    make();
    // A length that neither direction of the toggle sets, so the first change is sure to be seen.
    // The second toggle sets -2 and does not bring 24 back.
    item->setLength(24);
    actions->performActionReal(265, nullptr, {}, {});
    EXPECT_EQ(item->length(), 10000);
    EXPECT_TRUE(item->isButtonHidden());
    EXPECT_TRUE(defaults->boolForKey("PVLMenubarIconsHidden"));
    actions->performActionReal(265, nullptr, {}, {});
    EXPECT_EQ(item->length(), -2);
    EXPECT_FALSE(item->isButtonHidden());
    EXPECT_FALSE(defaults->boolForKey("PVLMenubarIconsHidden"));
    // boolForKey() is false for a missing key too; this shows that NO was stored and the key not
    // removed.
    EXPECT_TRUE(defaults->hasKey("PVLMenubarIconsHidden"));
}

// For action 49 an attached file is written to the temporary folder and opened as a document,
// while a row without one opens its path, address or application. Each row must have the one
// expected effect and no other.
TEST_F(ActionDispatchTest, AttachedFilesAreOpenedAsDocumentsAndEveryFailureIsLogged)
{
    // Selects which of the desktop double's three records must have grown; for Nowhere, none may.
    enum class Goes
    {
        Nowhere,
        Document, // opened as a document, relative to the temporary folder
        Url,
        Launch, // the application of that desktop entry id
    };
    struct FileCase
    {
        const char* launchPath;
        bool attached;
        Goes goes;
        // Read according to goes: a file name in the temporary folder, the text of a URL, or an
        // application id.
        const char* where;
        const char* logged; // a part of the log line; "" for none
    };
    // For attached files only the last part of the path counts, and the path need not exist; "..",
    // "." and a trailing slash leave no name to write to. Without an attachment a local path must
    // exist, so the "/usr/share/doc" row needs that folder on the machine running the test.
    // "xterm.desktop" is launched as "xterm", and an empty path does nothing and logs nothing.
    const FileCase cases[] = {
        {"/some/where/report.pdf", true, Goes::Document, "report.pdf", ""},
        {"file:///x/y/notes.txt", true, Goes::Document, "notes.txt", ""},
        // An entry that comes with a preset is a document too: it is never started.
        {"/x/y/start.desktop", true, Goes::Document, "start.desktop", ""},
        {"org.example.Tool.desktop", true, Goes::Document, "org.example.Tool.desktop", ""},
        {"/tmp/..", true, Goes::Nowhere, "", "attached file without a usable name"},
        {"/a/b/.", true, Goes::Nowhere, "", "attached file without a usable name"},
        {"/a/b/", true, Goes::Nowhere, "", "attached file without a usable name"},
        {"/a/b/run.scpt", true, Goes::Nowhere, "", "error loading script"},
        {"/a/b/flow.workflow", false, Goes::Nowhere, "", "workflow /a/b/flow.workflow not available"},
        {"/usr/share/doc", false, Goes::Url, "/usr/share/doc", ""},
        {"/no/such/file.pdf", false, Goes::Nowhere, "", "could not open /no/such/file.pdf: there is no such file"},
        {"file:///no/such/place", false, Goes::Nowhere, "", "could not open file:///no/such/place: there is no such"},
        {"https://example.org/page", false, Goes::Url, "https://example.org/page", ""},
        {"org.example.Calculator", false, Goes::Launch, "org.example.Calculator", ""},
        {"xterm.desktop", false, Goes::Launch, "xterm", ""},
        {"", false, Goes::Nowhere, "", ""},
    };
    PvlTestLogger log(homePath());
    make();
    for (const FileCase& c : cases) {
        // Names the row in every failure below, since the checks are the same for all rows.
        SCOPED_TRACE(c.launchPath);
        Gesture* g = row(49);
        g->setLaunchPath(c.launchPath);
        if (c.attached) {
            // Every attachment gets the content of a startable desktop entry, whatever its name,
            // so the checks below show that neither name nor content gets it launched.
            PVLFile* file = delegate->managedObjectContext()->insert<PVLFile>();
            file->setContent("[Desktop Entry]\nType=Application\nExec=touch /tmp/pvl-ran\n");
            g->addFilesObject(file);
        }
        // The records keep growing over all rows. The counts taken here let mid() below pick out
        // what this row added.
        const int urlsBefore = desktop.openedURLs().size();
        const int documentsBefore = desktop.openedDocuments().size();
        const int launchesBefore = desktop.launchRequests().size();
        const int logBefore = log.messages("ACT").size();
        actions->performActionReal(49, g, {row()}, {});
        const QList<QUrl> urls = desktop.openedURLs().mid(urlsBefore);
        const QStringList documents = desktop.openedDocuments().mid(documentsBefore);
        const QStringList launches = desktop.launchRequests().mid(launchesBefore);
        const QStringList logged = log.messages("ACT").mid(logBefore);
        // fromUserInput() turns "/usr/share/doc" into a file URL and keeps a web address as it is.
        // For the other rows the list must be empty, which rules out a second way of opening.
        EXPECT_EQ(urls, c.goes == Goes::Url ? QList<QUrl>{QUrl::fromUserInput(c.where)} : QList<QUrl>());
        EXPECT_EQ(launches, c.goes == Goes::Launch ? QStringList{c.where} : QStringList());
        // False for an empty text, which demands that nothing was logged; otherwise exactly one
        // line must contain the text.
        if (*c.logged)
            EXPECT_EQ(logged.filter(c.logged).size(), 1) << logged.join('\n').toStdString();
        else
            EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
        // The rest looks at the written file, which only rows that open a document have.
        if (c.goes != Goes::Document) {
            EXPECT_TRUE(documents.isEmpty());
            continue;
        }
        // "/some/where/report.pdf" must end up as "report.pdf" directly in the temporary folder,
        // with none of its own folders kept.
        const QString written = QDir(QDir::tempPath()).filePath(c.where);
        EXPECT_EQ(documents, QStringList{written});
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "[Desktop Entry]\nType=Application\nExec=touch /tmp/pvl-ran\n");
        // None of the three execute bits may be set: the content is handed over as a document and
        // must not be startable as a program.
        EXPECT_FALSE(file.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    }
}

} // namespace
