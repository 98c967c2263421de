/*
 * Maps the action numbers stored with triggers to the operations that carry them out; nothing is
 * run here. The rows of one constant table give a range of numbers, a topic, an operation name
 * and, where needed, how its arguments are formed. On first use the rows are spread into an array
 * indexed by number, so that later lookups need no search. A caller gets the row for a number from
 * entryFor and then passes that row with the same number to operationName, which fills in the
 * number that some names carry.
 */
#include "actions/PVLActionNumbers.h"

#include "model/PVLModifierFlags.h"

#include <array>

namespace PVLActionNumbers {

namespace {

using T = PVLActionTopicId;
using A = Args;

// One-letter names for the topics keep each row of the table below on a single line. The topic is
// the third value of a row, after the first and last number of its range; most rows cover one
// number and have both the same.
constexpr T P = T::Pointer;
constexpr T W = T::Windows;
constexpr T X = T::Text;
constexpr T S = T::System;
constexpr T B = T::TouchBar;
constexpr T C = T::Clipboard;

// Inline cases keep their topic for documentation only; PVLActions handles them.
const Entry kEntries[] = {
    {1, 1, P, "middleclick"},
    {2, 2, P, "cmdClick"},
    {3, 3, P, "leftclick"},
    {4, 4, P, "rightclick"},
    {5, 5, S, "expose"},
    {6, 6, S, "applicationExpose"},
    {7, 7, S, "showSpaces"},
    {8, 8, S, "showDashboard"},
    {9, 9, S, "switchToLoginScreen"},
    {10, 10, S, "showFinder"},
    {11, 11, P, "zoomIn"},
    {12, 12, P, "zoomOut"},
    {13, 13, S, "sleepDisplay"},
    {14, 14, S, "sleep"},
    {15, 15, S, "logout"},
    {16, 16, S, "toggleHidden"},
    {17, 17, W, "moveWindowLeft"},
    {18, 18, W, "moveWindowRight"},
    {19, 19, W, "maximizeWindowLeft"},
    {20, 20, W, "maximizeWindowRight"},
    {21, 21, W, "maximizeWindow"},
    {22, 22, S, "mute"},
    {23, 23, S, "play"},
    {24, 24, S, "soundUp"},
    {25, 25, S, "soundDown"},
    {26, 26, S, "previous"},
    {27, 27, S, "next"},
    {28, 28, S, "brightnessUp"},
    {29, 29, S, "brightnessDown"},
    {30, 30, S, "eject"},
    {31, 31, S, "keyboardIlluminationUp"},
    {32, 32, S, "keyboardIlluminationDown"},
    {45, 45, S, "showDesktop"},
    {46, 46, S, "applicationSwitcher", A::Inline},
    {47, 47, W, "windowToNextMonitor"},
    {48, 48, W, "maximizeWindowToNextMonitor"},
    {49, 49, S, "openPath", A::Inline},
    {50, 50, S, "hideAllWindows"},
    {54, 54, P, "doubleClick"},
    {55, 55, S, "restartPVL"},
    {56, 56, S, "quitPVL"},
    {58, 58, X, "oneFingerSearch"},
    {59, 59, X, "openURL:", A::Row},
    {60, 60, S, "performShortcutForBinding:", A::Binding, 0, 0, "116"},
    {61, 61, S, "performShortcutForBinding:", A::Binding, 0, 0, "121"},
    {62, 62, S, "performShortcutForBinding:", A::Binding, 0, 0, "115"},
    {63, 63, S, "performShortcutForBinding:", A::Binding, 0, 0, "119"},
    {64, 64, S, "performShortcutForBinding:", A::Binding, 0, 0, "117"},
    {65, 65, P, "startDrag"},
    {66, 66, P, "stopDrag"},
    {68, 68, S, "toggleTouchpadMode"},
    {69, 69, P, "setMoving:", A::Yes},
    {70, 70, P, "setMoving:", A::No},
    {71, 71, W, "setResizing:", A::Yes},
    {72, 72, W, "setResizing:", A::No},
    {73, 73, W, "toggleResizing"},
    {74, 74, W, "toggleMoving"},
    {75, 75, P, "beginGesture"},
    {76, 76, P, "endGesture"},
    {77, 77, P, "swipeLeft"},
    {78, 78, P, "swipeRight"},
    {79, 79, P, "swipeUp"},
    {80, 80, P, "swipeDown"},
    {81, 81, P, "rotateLeft"},
    {82, 82, P, "rotateRight"},
    {83, 83, P, "endGestureImmediately"},
    {84, 84, W, "restoreWindowSizeAndPosition"},
    {85, 85, S, "createNewFile"},
    {86, 86, S, "freeMenubar"},
    {87, 87, P, "ctrlClick"},
    {88, 88, P, "altClick"},
    {89, 89, P, "shiftClick"},
    {90, 90, W, "moveWindowTopLeft"},
    {91, 91, W, "moveWindowBottomLeft"},
    {92, 92, W, "moveWindowTopRight"},
    {93, 93, W, "moveWindowBottomRight"},
    {94, 94, S, "showColorPicker"},
    {95, 95, W, "moveWindowBottomHalf"},
    {96, 96, W, "moveWindowTopHalf"},
    {97, 97, W, "moveWindowCenter"},
    {98, 98, W, "moveWindowCenterNext"},
    {99, 99, W, "windowSwitcher:", A::Yes},
    {100, 100, W, "windowSwitcher:", A::No},
    {101, 101, S, "pvlToggleOnOff"},
    {102, 102, S, "closeWindowUnderCursor"},
    {103, 103, S, "exposeAndSort"},
    {104, 104, S, "terminateImmediately"},
    {105, 105, S, "openPreferences"},
    {106, 106, S, "minimizeWindowUnderCursor"},
    {107, 107, S, "zoomWindowUnderCursor"},
    {108, 108, W, "moveLeftThird"},
    {109, 109, W, "moveMiddleThird"},
    {110, 110, W, "moveRightThird"},
    {111, 111, P, "cmdShiftClick"},
    {112, 112, S, "makeFullScreen"},
    {113, 113, S, "switchSpaceLeft"},
    {114, 114, S, "switchSpaceRight"},
    {115, 115, S, "launchpad"},
    {116, 116, S, "lookup"},
    {117, 117, S, "smartZoom"},
    {118, 118, X, "customTypePaste:", A::Row},
    {119, 119, P, "performCustomClick:", A::Row},
    {120, 120, S, "brightnessUpOnExternal"},
    {121, 121, S, "brightnessDownOnExternal"},
    {122, 122, S, "notificationCenter"},
    {123, 123, P, "toggleCursorSize"},
    {124, 124, X, "clickMenuItem:", A::LaunchPath},
    {125, 125, W, "showMenubarInContextMenu"},
    {126, 126, P, "toggleSlowMouse", A::Inline},
    {127, 127, S, "enableAirplayMirroring"},
    {128, 128, S, "sendKeyboardShortcut:toApp:bringToFront:switchBack:", A::Inline},
    {130, 130, S, "performShortcutForBinding:", A::Binding, 0, 0, "105"},
    {131, 131, S, "performShortcutForBinding:", A::Binding, 0, 0, "107"},
    {132, 132, S, "performShortcutForBinding:", A::Binding, 0, 0, "113"},
    {133, 133, S, "performShortcutForBinding:", A::Binding, 0, 0, "106"},
    {134, 134, S, "performShortcutForBinding:", A::Binding, 0, 0, "64"},
    {135, 135, S, "performShortcutForBinding:", A::Binding, 0, 0, "79"},
    {136, 136, S, "postDistributedNotification:", A::LaunchPath},
    {137, 137, S, "terminalCommand:", A::LaunchPath},
    {138, 138, S, "startAutomatorWorkflow:input:", A::LaunchPath},
    {139, 139, S, "activatePresetWithDictionaryString:", A::LaunchPath},
    {140, 140, P, "toggleMouseCursorHidden"},
    {142, 142, S, "leapBackwardApplicationSwitcher"},
    {144, 144, S, "disableForSeconds:", A::LaunchPathFloat},
    {149, 149, P, "cmdClickDouble:", A::Yes},
    {150, 150, P, "checkAndActivateDockItem"},
    {151, 151, S, "moveWindowToLeftSpace"},
    {152, 152, S, "moveWindowToRightSpace"},
    {153, 153, P, "moveMouseToPosition:relativeToActiveWindow:", A::PointAndInteger},
    {154, 154, P, "saveCurrentMousePosition"},
    {155, 155, P, "restoreSavedMousePosition"},
    {156, 156, S, "emptyTrash"},
    {157, 157, S, "openFinderSelectionWithApplication:", A::LaunchPath},
    {158, 158, S, "lockScreen"},
    {159, 159, S, "unlockScreen"},
    {160, 160, S, "startRecordingMouseGestureImmediatelyHighlight:", A::Yes},
    {161, 161, S, "stopRecordingMouseGesture"},
    {162, 162, S, "triggerContextMenuAction:", A::LaunchPath},
    {163, 163, S, "elcapitanSplitscreenLeft"},
    {164, 164, S, "elcapitanSplitscreenRight"},
    {165, 165, S, "missionControlAndShowDesktopPreview"},
    {166, 166, S, "toggleTouchpadModeSiriRemote", A::Inline},
    {167, 167, S, "showCharacterPalette"},
    {168, 168, W, "triggerSnapAreaWithGesture:", A::Row},
    {169, 169, S, "screenshot:dateFormat:", A::LaunchPathAndString},
    {170, 170, S, "showScreenshotWindow"},
    {171, 171, S, "takeScreenshotAndEdit"},
    {172, 172, S, "runAppleScript", A::Inline},
    {173, 173, S, "launchSiri"},
    {174, 174, W, "moveLeftTwoThird"},
    {175, 175, W, "moveRightTwoThird"},
    {176, 176, S, "openFinderSelectionWithApplication:folderOnly:", A::LaunchPathAndYes},
    {177, 177, S, "showHideAppWithBundleIdentifier:andTrigger:", A::Inline},
    {178, 178, P, "setShiftStateOld:withFlags:", A::ModifierDown, 0, PVLModifierFlags::kShift},
    {179, 179, P, "setShiftStateOld:withFlags:", A::ModifierUp},
    {180, 180, P, "setFunctionStateOld:withFlags:", A::ModifierDown, 0, PVLModifierFlags::kFn},
    {181, 181, P, "setFunctionStateOld:withFlags:", A::ModifierUp},
    {182, 182, P, "setControlStateOld:withFlags:", A::ModifierDown, 0, PVLModifierFlags::kControl},
    {183, 183, P, "setControlStateOld:withFlags:", A::ModifierUp},
    {184, 184, P, "setOptStateOld:withFlags:", A::ModifierDown, 0, PVLModifierFlags::kOption},
    {185, 185, P, "setOptStateOld:withFlags:", A::ModifierUp},
    {186, 186, P, "setCmdStateOld:withFlags:", A::ModifierDown, 0, PVLModifierFlags::kCommand},
    {187, 187, P, "setCmdStateOld:withFlags:", A::ModifierUp},
    {188, 188, B, "toggleTouchBar:"},
    {189, 189, P, "esc:"},
    {190, 190, B, "toggleShowGlobal"},
    {191, 191, B, "closeGroup:"},
    {193, 193, X, "customTypePaste:", A::Row},
    {194, 194, S, "toggleCapsLock"},
    {195, 195, S, "runAppleScript", A::Inline},
    {196, 196, S, "addNewSpaceToMissionControl"},
    {197, 197, S, "toggleDarkMode"},
    {198, 198, S, "smallSoundUp"},
    {199, 199, S, "smallSoundDown"},
    {200, 200, S, "toggleDoNotDisturb"},
    {201, 201, S, "toggleNightShift"},
    {202, 202, S, "startScreensaver"},
    {203, 203, C, "showClipboardManagerWindow"},
    {204, 204, S, "bringToFrontWindowUnderCursor"},
    {205, 205, B, "showGroupWithName:", A::LaunchPath},
    {206, 206, S, "runShellTask", A::Inline},
    {207, 215, S, "goToSpace%1", A::None, 1},
    {216, 220, S, "moveWindowToSpace:", A::ActionNumber},
    {222, 225, S, "moveWindowToSpace:", A::ActionNumber},
    {226, 232, S, "goToSpace%1", A::None, 10},
    {236, 242, S, "moveWindowToSpace:", A::ActionNumber},
    {246, 246, S, "backgroundTerminalCommand:", A::LaunchPath},
    {247, 247, W, "quitAppUnderCursor"},
    {248, 248, S, "triggerNamedTrigger:withReply:", A::Inline},
    {249, 249, X, "showFloatingWebViewWithConfig:", A::Row},
    {250, 250, C, "pasteItems:withOption:", A::LaunchPathAndActionInteger},
    {251, 251, W, "customResizeAndMove:", A::Row},
    {252, 252, S, "runAppleScript", A::Inline},
    {253, 253, S, "runAppleScript", A::Inline},
    {254, 254, S, "showHudWithBigText:andLittleText:duation:withColor:direction:", A::Inline},
    {255, 255, S, "actuatey:onAllDevices:", A::ActionInteger},
    {256, 256, X, "selectionToClipBoard", A::Inline},
    {257, 257, S, "toggleTrueTone"},
    {258, 258, S, "togglePresetWithJSON:", A::LaunchPath},
    {259, 259, S, "smallBrightnessUp"},
    {260, 260, S, "smallBrightnessDown"},
    {261, 261, S, "smallBrightnessUpOnExternal"},
    {262, 262, S, "smallBrightnessDownOnExternal"},
    {263, 263, S, "takeScreenshotAndEditInMacOS"},
    {265, 265, S, "toggleMenubarIconsHidden", A::Inline},
    {266, 266, S, "toggleDisplayMirroring"},
    {267, 267, W, "moveAllWindowsToMouseMonitor"},
    {268, 268, S, "restoreLayout:", A::ActionString},
    {269, 269, W, "generateAllWindowLayoutDescription:", A::Inline},
    {270, 270, W, "restoreLayout:", A::Inline},
    {271, 271, S, "showBluetoothMIDIAutoConnectWithName:", A::LaunchPath},
    {272, 272, P, "postScrollWheelEventWithOffset:", A::Point},
};

// The entry of every number from 0 to kHighest, built once.
const std::array<const Entry*, kHighest + 1>& entriesByNumber()
{
    // Built by the first call and kept until the program ends; C++ makes the initialisation of a
    // local static safe when several threads arrive at once. The array holds pointers into
    // kEntries, which lives as long as the program, so an entry handed out stays valid and is not
    // the caller's to delete.
    static const auto table = [] {
        // The braces set every slot to null. Numbers that no row covers keep that value, and
        // entryFor passes it on as "no such action"; without the braces those slots would hold
        // arbitrary pointers.
        std::array<const Entry*, kHighest + 1> t{};
        // Both ends of a range count: the row 207 to 215 fills nine slots with the same pointer.
        // Ranges may leave gaps but should not overlap, because a later row would silently replace
        // an earlier one in the shared slots. The loop does not check its index, so a new row must
        // stay between 0 and kHighest; when numbers are added above the present last one, 272,
        // kHighest has to grow with them.
        for (const Entry& e : kEntries)
            for (qint64 n = e.first; n <= e.last; ++n)
                t[size_t(n)] = &e;
        return t;
    }();
    return table;
}

} // namespace

// Gives null both for a number outside the limits and for a gap between rows, such as 33 to 44 or
// 221, so callers have to test the result before using it. All numbers of a range get the same
// entry: 207 and 215 cannot be told apart by it, and the caller must keep the number for
// operationName.
const Entry* entryFor(qint64 action)
{
    // This has to come before the conversion to size_t below: a negative number would turn into a
    // huge index, and the array's operator[] does no check of its own. For the same reason kLowest
    // must not be negative.
    if (action < kLowest || action > kHighest)
        return nullptr;
    return entriesByNumber()[size_t(action)];
}

// The number must lie in the range of the given entry, as it does when the entry came from
// entryFor for that number. This is not checked, and a mismatched pair would give a name with a
// wrong number in it.
QString operationName(const Entry& entry, qint64 action)
{
    const QString name = QString::fromLatin1(entry.operation);
    // Most names have no place marker and are returned as they stand, also for a range such as 216
    // to 220, where the name is the same for each number. Calling arg on such a name would only
    // make Qt print a warning about a missing marker.
    if (!name.contains(QLatin1String("%1")))
        return name;
    // The offset within the range is added to the number the range starts counting from. In the
    // row 207 to 215 with base 1, action 209 gives 209 - 207 + 1 = 3, so "goToSpace3". The row 226
    // to 232 continues with base 10: 226 gives "goToSpace10" and 232 gives "goToSpace16". A range
    // that is moved or split needs its base adjusted to keep these names.
    return name.arg(action - entry.first + entry.base);
}

} // namespace PVLActionNumbers
