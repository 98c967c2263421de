/*
 * Pins the names PVLData gives to trigger types, actions and trigger classes, both in the English
 * form and in the form shown on screen. Tables of number and text drive loops over whole ranges,
 * so a test notices a changed text as well as a number that gained or lost its name. A translator
 * that puts brackets round what it translates tells the two forms apart. Plug-in registry,
 * services and the scrolling switch are changed between calls to show that names follow their
 * present state.
 */
#include "PVLDataTestSupport.h"

using pvl::PVLData;

namespace {

// One number with its expected text, the shape shared by the trigger table, the action table and
// the table of key-named actions. A number stands at most once in each table, since the tests
// build sets and a hash from them.
struct NameRow
{
    // Negative numbers are real entries: the triggers start at -3 and the actions at -1.
    int id;
    // UTF-8, so it is decoded with fromUtf8 before a comparison; action names hold signs such as
    // ⌘. Spaces count as well: trigger 125 ends in one, and action 260 has two before its bracket.
    // As the text is also the key for translation, tidying it here alone would break the match.
    const char* text;
};

// Every trigger type with a name of its own, with its English text (the lookup key).
const NameRow kTriggerNames[] = {
    {-3, "Click here to select mouse button"},
    {-2, "Please click below to select button"},
    {1, "1 Finger Tap"},
    {2, "1 Finger Tap Left"},
    {3, "1 Finger Tap Right"},
    {4, "2 Finger Tap"},
    {5, "2 Finger Swipe Left"},
    {6, "2 Finger Swipe Right"},
    {7, "2 Finger Swipe Up"},
    {8, "2 Finger Swipe Down"},
    {9, "3 Finger Tap"},
    {10, "3 Finger Swipe Left"},
    {11, "3 Finger Swipe Right"},
    {12, "3 Finger Swipe Down"},
    {13, "3 Finger Swipe Up"},
    {14, "Pinch In"},
    {15, "Pinch Out"},
    {16, "TipTap Left (1 Finger Fix)"},
    {17, "TipTap Right (1 Finger Fix)"},
    {18, "Scroll Up (modifier key needed)"},
    {19, "Scroll Down (modifier key needed)"},
    {20, "2 Finger Click"},
    {21, "3 Finger Click"},
    {22, "This gesture is not available anymore"},
    {23, "1 Finger Middle Click"},
    {24, "1 Finger Tap Middle"},
    {25, "4 Finger Click"},
    {26, "4 Finger Swipe Down"},
    {27, "4 Finger Swipe Up"},
    {28, "4 Finger Swipe Left"},
    {29, "4 Finger Swipe Right"},
    {30, "TipTap Left (2 Fingers Fix)"},
    {31, "TipTap Right (2 Fingers Fix)"},
    {32, "1 Finger Tap Above Apple"},
    {33, "1 Finger Swipe Down"},
    {34, "1 Finger Swipe Up"},
    {35, "1 Finger Swipe Left"},
    {36, "1 Finger Swipe Right"},
    {37, "TipTap Middle (2 Fingers Fix)"},
    {38, "2 Finger Touch Top"},
    {39, "3 Finger Touch Top"},
    {40, "1 Finger Touch Top"},
    {41, "TipSwipe Left Finger Down (2 Fingers Fix)"},
    {42, "TipSwipe Left Finger Up (2 Fingers Fix)"},
    {44, "2 Finger Double-Tap"},
    {45, "3 Finger Double-Tap"},
    {100, "3 Finger Swipe Left"},
    {101, "3 Finger Swipe Right"},
    {102, "3 Finger Swipe Up"},
    {103, "3 Finger Swipe Down"},
    {104, "3 Finger Tap"},
    {105, "4 Finger Swipe Left"},
    {106, "4 Finger Swipe Right"},
    {107, "4 Finger Swipe Down"},
    {108, "4 Finger Swipe Up"},
    {110, "4 Finger Tap"},
    {111, "5 Finger Tap"},
    {112, "3 Finger Click"},
    {113, "TipTap Left (1 Finger Fix)"},
    {114, "TipTap Right (1 Finger Fix)"},
    {115, "Pinch In"},
    {116, "Pinch Out"},
    {117, "Rotate Left"},
    {118, "Rotate Right"},
    {119, "Scroll Up (modifier key needed)"},
    {120, "Scroll Down (modifier key needed)"},
    {121, "4 Finger Click"},
    {122, "1 Finger Tap Top Left"},
    {123, "1 Finger Tap Top Right"},
    {124, "1 Finger Tap Top Middle"},
    {125, "1 Finger Tap Bottom Left "},
    {126, "1 Finger Tap Bottom Right"},
    {127, "1 Finger Tap Bottom Middle"},
    {128, "5 Finger Swipe Left"},
    {129, "5 Finger Swipe Right"},
    {130, "5 Finger Swipe Down"},
    {131, "5 Finger Swipe Up"},
    {132, "TipTap Left (2 Fingers Fix)"},
    {133, "TipTap Right (2 Fingers Fix)"},
    {134, "1 Finger Tap Left Side Middle"},
    {135, "1 Finger Tap Right Side Middle"},
    {136, "TipTap Left (3 Fingers Fix)"},
    {137, "TipTap Right (3 Fingers Fix)"},
    {138, "TipTap Middle (2 Fingers Fix)"},
    {139, "3 Finger Tap Bottom"},
    {140, "3 Finger Tap Top"},
    {141, "5 Finger Click"},
    {142, "TipSwipe Left Finger Down (2 Fingers Fix)"},
    {143, "TipSwipe Left Finger Up (2 Fingers Fix)"},
    {145, "TipSwipe Left Finger Right (2 Fingers Fix)"},
    {146, "TipSwipe Left Finger Left (2 Fingers Fix)"},
    {147, "Triangle Swipe Top Left Corner"},
    {148, "Triangle Swipe Top Right Corner"},
    {149, "Triangle Swipe Bottom Left Corner"},
    {150, "Triangle Swipe Bottom Right Corner"},
    {151, "5 Finger Touch/Move"},
    {152, "3 Finger Dragging"},
    {153, "3 Finger Clickswipe Left"},
    {154, "3 Finger Clickswipe Right"},
    {155, "3 Finger Clickswipe Up"},
    {156, "3 Finger Clickswipe Down"},
    {157, "Corner Click Bottom Left"},
    {158, "Corner Click Bottom Right"},
    {159, "2 Finger Swipe Left"},
    {160, "2 Finger Swipe Right"},
    {161, "2 Finger Swipe Up"},
    {162, "2 Finger Swipe Down"},
    {163, "3 Finger Double-Tap"},
    {164, "Custom Tap Sequence (4 Fingers)"},
    {165, "2 Finger Swipe From Left Edge (start outside of the trackpad on the aluminum)"},
    {166, "2 Finger Swipe From Right Edge (start outside of the trackpad on the aluminum)"},
    {167, "2 Finger Swipe From Top Edge"},
    {168, "2 Finger Swipe From Bottom Edge"},
    {169, "4 Finger Double Tap"},
    {170, "3 Finger FORCE Click"},
    {171, "4 Finger FORCE Click"},
    {172, "5 Finger FORCE Click"},
    {173, "2 Finger Tap"},
    {174, "2 Finger Click"},
    {175, "2 Finger Force Click"},
    {176, "2 Finger Click, Left Finger Harder"},
    {177, "2 Finger Click, Right Finger Harder"},
    {179, "2 Finger Double-Tap"},
    {180, "2 Finger FORCE Click, Left Finger Harder"},
    {181, "2 Finger FORCE Click, Right Finger Harder"},
    {182, "Corner Click Top Left"},
    {183, "Corner Click Top Right"},
    {184, "Corner FORCE Click Top Left"},
    {185, "Corner FORCE Click Top Right"},
    {186, "Corner FORCE Click Bottom Left"},
    {187, "Corner FORCE Click Bottom Right"},
    {188, "3 Finger Click (Left Finger Harder)"},
    {189, "3 Finger Click (Middle Finger Harder)"},
    {190, "3 Finger Click (Right Finger Harder)"},
    {191, "3 Finger Force Click (Left Finger Harder)"},
    {192, "3 Finger Force Click (Middle Finger Harder)"},
    {193, "3 Finger Force Click (Right Finger Harder)"},
    {194, "Pinch With Thumb And 3 Fingers"},
    {195, "Spread With Thumb And 3 Fingers"},
    {197, "Pinch With Thumb And 2 Fingers"},
    {198, "Spread With Thumb And 2 Fingers"},
    {199, "11 Finger Tap / Whole Hand"},
    {200, "Pinch With Thumb And 4 Fingers"},
    {201, "Spread With Thumb And 4 Fingers"},
    {203, "Single Finger FORCE Click"},
    {300, "Shake Device"},
    {301, "3 Finger Swipe Left"},
    {302, "3 Finger Swipe Right"},
    {303, "3 Finger Swipe Up"},
    {304, "3 Finger Swipe Down"},
    {305, "Press Volume Button Up"},
    {306, "Press Volume Button Down"},
    {319, "Show Instructions for Controlling the Mouse"},
    {320, "Button: Volume Up"},
    {321, "Button: Volume Down"},
    {322, "Button: Microphone"},
    {323, "Button: Play/Pause"},
    {324, "Button TV Screen"},
    {325, "Button: Menu"},
    {326, "1 Finger Click"},
    {327, "1 Finger Swipe Left"},
    {328, "1 Finger Swipe Right"},
    {329, "1 Finger Swipe Up"},
    {330, "1 Finger Swipe Down"},
    {331, "1 Finger Tap"},
    {332, "Button: Volume Up (Press & Hold)"},
    {333, "Button: Volume Down (Press & Hold)"},
    {334, "Button: Microphone (Press & Hold)"},
    {335, "Button: Play/Pause (Press & Hold)"},
    {336, "Button TV Screen (Press & Hold)"},
    {337, "Button: Menu (Press & Hold)"},
    {338, "1 Finger Click & Hold"},
    {339, "1 Finger Click Left"},
    {340, "1 Finger Click Right"},
    {341, "1 Finger Click Top"},
    {342, "1 Finger Click Bottom"},
    {343, "1 Finger Tap Left"},
    {344, "1 Finger Tap Right"},
    {345, "1 Finger Tap Top"},
    {346, "1 Finger Tap Bottom"},
    {347, "1 Finger Click & Hold Left"},
    {348, "1 Finger Click & Hold Right"},
    {349, "1 Finger Click & Hold Top"},
    {350, "1 Finger Click & Hold Bottom"},
    {400, "2 Finger Up"},
    {401, "2 Finger Left"},
    {402, "2 Finger Right"},
    {403, "2 Finger Down"},
    {404, "1 Finger (Small) Circle Clockwise"},
    {405, "1 Finger (Small) Circle Counter Clockwise"},
    {406, "2 Finger (Small) Circles Clockwise"},
    {407, "2 Finger (Small) Circles Counter Clockwise"},
    {408, "2 Finger Tap"},
    {409, "Clap (Slowly)"},
    {410, "1 Finger Up"},
    {411, "1 Finger Down"},
    {412, "1 Finger Left"},
    {413, "1 Finger Right"},
    {414, "5 Finger Tap"},
    {415, "Push Fist Toward Screen, Then Pull Back "},
    {416, "1 Finger Tap"},
    {417, "3 Finger Tap"},
    {418, "3 Finger Up"},
    {419, "3 Finger Left"},
    {420, "3 Finger Right"},
    {421, "3 Finger Down"},
    {422, "5 Finger Up"},
    {423, "5 Finger Left"},
    {424, "5 Finger Right"},
    {425, "5 Finger Down"},
    {426, "3 Finger Circles Clockwise"},
    {427, "3 Finger Circles Counter Clockwise"},
    {600, "Doubleclick Window Titlebar"},
    {601, "Rightclick Red Window Button"},
    {602, "Rightclick Orange Window Button"},
    {603, "Rightclick Green Window Button"},
    {604, "Rightclick Red Window Button"},
    {605, "Before Mac Goes To Sleep"},
    {606, "After Mac Wakes From Sleep"},
    {607, "Received Distributed Notification With Name"},
    {608, "After Switching To Window"},
    {609, "Move Mouse To Top Left Corner"},
    {610, "Move Mouse To Top Right Corner"},
    {611, "Move Mouse To Bottom Left Corner"},
    {612, "Move Mouse To Bottom Right Corner"},
    {613, "Doubleclick Main Menubar"},
    {614, "Rightclick Full Screen Icon"},
    {615, "Leftclick Green Window Button"},
    {616, "Bluetooth LE Device Came Close"},
    {617, "Bluetooth LE Device Moved Away"},
    {618, "Bluetooth LE Device Went Completely Out Of Range"},
    {619, "Bluetooth LE Device Came Back Into Range"},
    {621, "Leftclick Orange Window Button"},
    {622, "Leftclick Red Window Button"},
    {623, "Leftclick Full Screen Button"},
    {625, "Other (e.g. middle) Click Orange Window Button"},
    {626, "Other (e.g. middle) Click Red Window Button"},
    {627, "Other (e.g. middle) Click Fullscreen Window Button"},
    {628, "Other (e.g. middle) Click Green Window Button"},
    {629, "Touch Bar button"},
    {630, "Group"},
    {631, "Select Widget"},
    {632, "Remaining Battery Time Widget"},
    {633, "Date / Time Widget"},
    {635, "App Switcher Widget"},
    {636, "Volume Slider Widget"},
    {637, "Brightness Slider Widget"},
    {638, "Custom Script Slider Widget"},
    {639, "Script Widget"},
    {640, "Emoji Widget"},
    {641, "After launching on Mac with Serial Number"},
    {642, "Shell Script / Task Widget"},
    {643, "Named Trigger"},
    {644, "Two Finger Swipe Left"},
    {645, "Two Finger Swipe Right"},
    {646, "Three Finger Swipe Left"},
    {647, "Three Finger Swipe Right"},
    {648, "Four Finger Swipe Left"},
    {649, "Four Finger Swipe Right"},
    {650, "Insert existing Widget/Button by UUID"},
    {651, "Weather Widget"},
    {652, "Now Playing Widget"},
    {653, "Control Strip Button"},
    {654, "Conditional Activation Group Activated"},
    {655, "Conditional Activation Group Deactivated"},
    {656, "Dock Widget"},
    {657, "Touch Bar Plugin"},
    {658, "Calendar Widget"},
    {659, "Next Events / Reminders Widget"},
    {660, "Move Mouse To Bottom Edge Of Screen"},
    {661, "Move Mouse To Top Edge Of Screen"},
    {662, "Move Mouse Away From Bottom Screen Edge"},
    {663, "Move Mouse Away From Top Screen Edge"},
    {664, "Move Mouse Away From Top Left Corner"},
    {665, "Move Mouse Away From Top Right Corner"},
    {666, "Move Mouse Away From Bottom Left Corner"},
    {667, "Move Mouse Away From Bottom Right Corner"},
    {668, "Clipboard Manager Widget"},
};

// Every named action number with its English text; 171 is tested on its own.
const NameRow kActionNames[] = {
    {-1, "No Action"},
    {0, "Use the System's Default Or Do Nothing"},
    {1, "Middle Click"},
    {2, "CMD(⌘)+Click"},
    {3, "Left Click"},
    {4, "Right Click"},
    {5, "Mission Control"},
    {6, "Application Expose"},
    {7, "Show Spaces"},
    {8, "Show Dashboard"},
    {9, "Switch to Login Screen"},
    {10, "Open File Manager"},
    {11, "Zoom In"},
    {12, "Zoom Out"},
    {13, "Sleep Display"},
    {14, "Sleep Computer"},
    {15, "Logout"},
    {16, "Show / Hide Hidden Files in the File Manager"},
    {17, "Move Window Left"},
    {18, "Move Window Right"},
    {19, "Maximize Window Left"},
    {20, "Maximize Window Right"},
    {21, "Maximize Window"},
    {22, "Mute"},
    {23, "Play/Pause"},
    {24, "Volume Up"},
    {25, "Volume Down"},
    {26, "Previous"},
    {27, "Next"},
    {28, "Brightness Up"},
    {29, "Brightness Down"},
    {30, "Eject"},
    {31, "Keyboard Illumination Up"},
    {32, "Keyboard Illumination Down"},
    {33,
     "Please delete this gesture and add it again using the shortcuts field. F keys are no longer available as "
     "predefined actions"},
    {34,
     "Please delete this gesture and add it again using the shortcuts field. F keys are no longer available as "
     "predefined actions"},
    {35,
     "Please delete this gesture and add it again using the shortcuts field. F keys are no longer available as "
     "predefined actions"},
    {36,
     "Please delete this gesture and add it again using the shortcuts field. F keys are no longer available as "
     "predefined actions"},
    {37,
     "Please delete this gesture and add it again using the shortcuts field. F keys are no longer available as "
     "predefined actions"},
    {38,
     "Please delete this gesture and add it again using the shortcuts field. F keys are no longer available as "
     "predefined actions"},
    {39,
     "Please delete this gesture and add it again using the shortcuts field. F keys are no longer available as "
     "predefined actions"},
    {40,
     "Please delete this gesture and add it again using the shortcuts field. F keys are no longer available as "
     "predefined actions"},
    {41,
     "Please delete this gesture and add it again using the shortcuts field. F keys are no longer available as "
     "predefined actions"},
    {42,
     "Please delete this gesture and add it again using the shortcuts field. F keys are no longer available as "
     "predefined actions"},
    {43,
     "Please delete this gesture and add it again using the shortcuts field. F keys are no longer available as "
     "predefined actions"},
    {44,
     "Please delete this gesture and add it again using the shortcuts field. F keys are no longer available as "
     "predefined actions"},
    {45, "Show Desktop"},
    {46, "Application Switcher"},
    {47, "Move Window to Next Monitor"},
    {48, "Maximize Window to Next Monitor"},
    {49, "Launch Application / Open File …"},
    {50, "Hide All Windows"},
    {51, "Browser: Back"},
    {52, "Browser: Forward"},
    {53, "Hide Other Applications Windows"},
    {54, "Double Click"},
    {55, "Restart Pivolan"},
    {56, "Quit Pivolan"},
    {58, "Search Selected Text With Google"},
    {59, "Open URL / Open URL With Selection"},
    {60, "Page Up"},
    {61, "Page Down"},
    {62, "Home (Beginning of the Page)"},
    {63, "End (End of the Page)"},
    {64, "Forward Delete"},
    {68, "Magic Mouse Touchpad Mode On / Off"},
    {69, "Start Moving"},
    {71, "Start Resizing"},
    {73, "Start/Stop Resizing"},
    {74, "Start/Stop Moving"},
    {77, "3F Swipe Left (Page Back)"},
    {78, "3F Swipe Right (Page Forward)"},
    {79, "3 Finger Swipe Up"},
    {80, "3 Finger Swipe Down"},
    {81, "Rotate Left"},
    {82, "Rotate Right"},
    {84, "Restore Old Window Size"},
    {85, "Create New File in Current Folder"},
    {86, "Hide Menubar Items Temporarily"},
    {87, "Ctrl(⌃)+Click"},
    {88, "Option(⌥)+Click"},
    {89, "Shift(⇧)+Click"},
    {90, "Resize Window to Top Left Quarter / Corner"},
    {91, "Resize Window to Bottom Left Quarter / Corner"},
    {92, "Resize Window to Top Right Quarter / Corner"},
    {93, "Resize Window to Bottom Right Quarter / Corner"},
    {94, "Show Color Picker"},
    {95, "Maximize Window to Bottom Half"},
    {96, "Maximize Window to Top Half"},
    {97, "Center Window"},
    {98, "Center Window on Next Monitor"},
    {99, "Show Window Switcher for Active App"},
    {100, "Show Window switcher for All Open Apps"},
    {101, "Enable / Disable Pivolan"},
    {102, "Close Window Below Cursor (Works in Mission Control)"},
    {103, "Expose And Sort"},
    {104, "Quit Pivolan"},
    {105, "Show PVL Preferences"},
    {106, "Minimize Window Below Cursor"},
    {107, "Zoom Window Below Cursor"},
    {108, "Resize window to Left Third"},
    {109, "Resize window to Middle Third"},
    {110, "Resize window to Right Third"},
    {111, "CMD(⌘)+Shift(⇧)-Click"},
    {112, "Enter Fullscreen (If Supported)"},
    {113, "Move Left a Space"},
    {114, "Move Right a Space"},
    {115, "Open Launchpad"},
    {116, "Lookup Word Under Cursor"},
    {117, "Smart Zoom"},
    {118, "Insert / Type / Paste Custom Text"},
    {119, "More Mouse Buttons & Modifiers(⌃⌥⇧⌘) / Custom Click"},
    {120, "Brightness Up (External Display)"},
    {121, "Brightness Down (External Display)"},
    {122, "Show Notification Center"},
    {123, "Toggle Between Big and Normal Cursor"},
    {124, "Trigger Menubar Menu-Item"},
    {125, "Show Menubar in Context Menu"},
    {126, "Toggle Mouse Speed"},
    {127, "Enable Airplay Mirroring"},
    {128, "Send Shortcut to Specific App"},
    {129, "Delay Next Action"},
    {130, "F13"},
    {131, "F14"},
    {132, "F15"},
    {133, "F16"},
    {134, "F17"},
    {135, "F18"},
    {136, "Post Distributed Notification with Name"},
    {137, "Execute Terminal Command (Async, non-blocking)"},
    {138, "Start Automator Workflow"},
    {139, "Switch to Preset / Enable Specific Presets"},
    {140, "Show/Hide Mouse Cursor"},
    {141, "Enable / Disable Leap Motion Gestures"},
    {142, "Application Switcher Backward (After Forward)"},
    {143, "Enable / Disable Leap Motion Mouse Control"},
    {144, "Disable Gesture Recognition for X Seconds"},
    {149, "CMD(⌘)+Double Click (Open in New File Manager Tab)"},
    {150, "Activated Currently Hovered App in Dock"},
    {151, "Move Window One Space/Desktop Left"},
    {152, "Move Window One Space/Desktop Right"},
    {153, "Move Mouse To Position"},
    {154, "Save Current Mouse Position"},
    {155, "Restore Saved Mouse Position"},
    {156, "Empty Trash"},
    {157, "Open Current File Manager Selection With Specific App"},
    {158, "Lock Screen"},
    {159, "Unlock Screen"},
    {160, "Start Recording Drawing / Mouse Gesture"},
    {161, "Stop Recording Drawing / Mouse Gesture"},
    {162, "Trigger Context Menu Item"},
    {163, "Open Split View for Window (Left)"},
    {164, "Open Split View for Window (Right)"},
    {165, "Mission Control & Immediately Show Desktop Preview"},
    {166, "Toggle Siri Remote Mouse Control Mode On/Off"},
    {167, "Show Emoji & Symbol / Character Palette"},
    {168, "Trigger Snap Area"},
    {169, "Capture Screenshot (Configurable)"},
    {170, "Show Screenshot Tool Window"},
    {172, "Run Script (blocking)"},
    {173, "Start Siri"},
    {174, "Resize window to Left Two Thirds"},
    {175, "Resize window to Right Two Thirds"},
    {176, "Open Active/Selected Folder With Specific App"},
    {177, "Show / Hide Specific Application"},
    {178, "⇧ Shift Key Down"},
    {179, "⇧ Shift Key Up"},
    {180, "fn Key Down"},
    {181, "fn Key Up"},
    {182, "⌃ Ctrl Key Down"},
    {183, "⌃ Ctrl Key Up"},
    {184, "⌥ Opt Key Down"},
    {185, "⌥ Opt Key Up"},
    {186, "⌘ CMD Key Down"},
    {187, "⌘ CMD Key Up"},
    {188, "Toggle Pivolan Touch Bar"},
    {189, "ESC (Escape Key, respects pressed modifiers)"},
    {190, "Force Show/Hide Global PVL Touch Bar Actions"},
    {191, "Close currently open Touch Bar group"},
    {193, "Type Custom Text"},
    {194, "Toggle Caps Lock On/Off"},
    {195, "Run Script (async in background)"},
    {196, "Add New Space to Mission Control"},
    {197, "Toggle Dark Mode"},
    {198, "Volume Up (Small Step)"},
    {199, "Volume Down (Small Step)"},
    {200, "Toggle Do Not Disturb On/Off"},
    {201, "Toggle Night Shift"},
    {202, "Start Screen Saver"},
    {203, "Show Clipboard / Pasteboard History"},
    {204, "Activate/Bring to Front Window Under Cursor"},
    {205, "Open Touch Bar Group With Name"},
    {206, "Execute Shell Script / Task"},
    {207, "Switch To Desktop 1"},
    {208, "Switch To Desktop 2"},
    {209, "Switch To Desktop 3"},
    {210, "Switch To Desktop 4"},
    {211, "Switch To Desktop 5"},
    {212, "Switch To Desktop 6"},
    {213, "Switch To Desktop 7"},
    {214, "Switch To Desktop 8"},
    {215, "Switch To Desktop 9"},
    {216, "Move Window To Desktop 1"},
    {217, "Move Window To Desktop 2"},
    {218, "Move Window To Desktop 3"},
    {219, "Move Window To Desktop 4"},
    {220, "Move Window To Desktop 5"},
    {222, "Move Window To Desktop 6"},
    {223, "Move Window To Desktop 7"},
    {224, "Move Window To Desktop 8"},
    {225, "Move Window To Desktop 9"},
    {226, "Switch To Desktop 10"},
    {227, "Switch To Desktop 11"},
    {228, "Switch To Desktop 12"},
    {229, "Switch To Desktop 13"},
    {230, "Switch To Desktop 14"},
    {231, "Switch To Desktop 15"},
    {232, "Switch To Desktop 16"},
    {233, "Switch To Desktop 17"},
    {234, "Switch To Desktop 18"},
    {235, "Switch To Desktop 19"},
    {236, "Move Window To Desktop 10"},
    {237, "Move Window To Desktop 11"},
    {238, "Move Window To Desktop 12"},
    {239, "Move Window To Desktop 13"},
    {240, "Move Window To Desktop 14"},
    {241, "Move Window To Desktop 15"},
    {242, "Move Window To Desktop 16"},
    {243, "Move Window To Desktop 17"},
    {244, "Move Window To Desktop 18"},
    {245, "Move Window To Desktop 19"},
    {246, "Execute Terminal Command (Synchronous, blocking)"},
    {247, "Quit App Under Cursor"},
    {248, "Trigger Named Trigger (Configured in Other Tab)"},
    {249, "Show Floating WebView/HTML Menu"},
    {250, "Paste specific items from Clipboard Manager (customizable)"},
    {251, "Custom Move / Resize Window"},
    {252, "Run Java Script (async in background)"},
    {253, "Run Java Script (blocking)"},
    {254, "Show HUD Overlay"},
    {255, "Perform Haptic Feedback on Trackpad"},
    {256, "Save selected text to variable selected_text"},
    {257, "Toggle True Tone (only on supported systems)"},
    {258, "Toggle Presets Enabled/Disabled"},
    {259, "Brightness Up (Small Step)"},
    {260, "Brightness Down  (Small Step)"},
    {261, "Brightness Up (Small Step, External Display)"},
    {262, "Brightness Down  (Small Step, External Display)"},
    {263, "Capture & Edit Screenshot or Video (using new Mojave tools)"},
    {265, "Show / Hide Menu Bar Icons left of PVL Icon"},
    {266, "Toggle Display Mirroring On/Off"},
    {267, "Move & maximize all windows to mouse display"},
    {268, "Save / restore specific window layout"},
    {269, "Save current window layout"},
    {270, "Restore last saved window layout"},
    {271, "Connect Bluetooth MIDI Device with Name"},
    {272, "Send Scroll Event"},
};

// Actions named after modifier keys: on screen the keys of this keyboard under the role
// mapping (command is Ctrl, option Alt, control Super), the rest of the name translated.
const NameRow kKeyNamedActions[] = {
    {2, "Ctrl+Click"},
    {87, "Super+Click"},
    {88, "Alt+Click"},
    {89, "Shift+Click"},
    {111, "Ctrl+Shift+Click"},
    {119, "More Mouse Buttons & Modifiers (Super, Ctrl, Alt, Shift) / Custom Click"},
    {149, "Ctrl+Double Click (Open in New File Manager Tab)"},
    {178, "Shift Key Down"},
    {179, "Shift Key Up"},
    {180, "Fn Key Down"},
    {181, "Fn Key Up"},
    {182, "Super Key Down"},
    {183, "Super Key Up"},
    {184, "Alt Key Down"},
    {185, "Alt Key Up"},
    {186, "Ctrl Key Down"},
    {187, "Ctrl Key Up"},
};

// The older form's text for a type without a name, including its trailing space. It is translated
// for display like any name, as the bracketed result for type 0 shows.
const char* const kNotFoundLegacy = "Please Select a Trigger ";
// The newer form, given when the second argument is true, adds a right-pointing triangle after the
// space. Being a different text, it is a translation key of its own.
const char* const kNotFoundNew = "Please Select a Trigger \u25BA";

// Gives the English name a test should expect. For two types that name differs from the lookup key
// in the table, so they are answered here; the others use the table's text as it is.
QString englishTriggerName(int type, const char* key)
{
    // The lookup key of 659 stops at Reminders Widget, while the English form goes on to mention
    // the current day.
    if (type == 659)
        return "Next Events / Reminders Widget / Current Day Widget";
    // The difference is a single space at the end, which a QString comparison does not forgive.
    if (type == 663)
        return "Move Mouse Away From Top Screen Edge ";
    return QString::fromUtf8(key);
}

// What the marking translator makes of a text: Group becomes [Group]. Expecting this result proves
// that the text went through translation, and expecting the bare text proves that it did not.
QString marked(const QString& key)
{
    return "[" + key + "]";
}

} // namespace

class PVLDataNamesTest : public PVLDataFixture
{ };

// Goes through the table twice, before and after the translator is installed. In the first pass
// the shown name must equal the lookup key, as nothing translates it; in the second it must come
// back in brackets while the English name stays as it was.
TEST_F(PVLDataNamesTest, EveryTriggerTypeEntryInBothForms)
{
    for (const NameRow& row : kTriggerNames) {
        SCOPED_TRACE(row.id);
        // The flag chooses between the two not-found texts and matters for type 202, but a type
        // with a row in the table must read the same under both values.
        for (bool newPrefs : {false, true}) {
            // The two forms are held against different texts on purpose of the comparison: for 663
            // the English name has the trailing space and the shown name has not.
            EXPECT_EQ(PVLData::getEnglishGestureNameForID(row.id, newPrefs), englishTriggerName(row.id, row.text));
            EXPECT_EQ(PVLData::getGestureNameForID(row.id, newPrefs), QString::fromUtf8(row.text));
        }
    }
    installMarkingTranslator();
    for (const NameRow& row : kTriggerNames) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(PVLData::getGestureNameForID(row.id), marked(QString::fromUtf8(row.text)));
        // With the translator active the English name must still come without brackets, so it
        // cannot be derived from the shown one.
        EXPECT_EQ(PVLData::getEnglishGestureNameForID(row.id, true), englishTriggerName(row.id, row.text));
    }
}

// Covers the numbers between and after the named types. The set of names is filled from the table,
// so a new row takes its number out of this loop, and the expected count below has to be lowered
// with it.
TEST_F(PVLDataNamesTest, TypesWithoutEntryGetTheNotFoundText)
{
    QSet<int> named;
    for (const NameRow& row : kTriggerNames)
        named.insert(row.id);
    // 202 has no row but is no gap either: it is empty in the older form and has a text in the
    // newer one, which the test of special types checks.
    named.insert(202);
    int unnamed = 0;
    for (int type = -3; type <= 999; ++type) {
        // 996 to 999 are the wheel types. Their names depend on the scrolling switch, so they have
        // a test of their own.
        if (named.contains(type) || (type >= 996 && type <= 999))
            continue;
        ++unnamed;
        SCOPED_TRACE(type);
        // The shown and the English name fall back to the same text here, as no translator is
        // installed in this test.
        EXPECT_EQ(PVLData::getGestureNameForID(type), kNotFoundLegacy);
        EXPECT_EQ(PVLData::getGestureNameForID(type, true), kNotFoundNew);
        EXPECT_EQ(PVLData::getEnglishGestureNameForID(type, false), kNotFoundLegacy);
    }
    // From -3 to 668 there are 672 numbers; the table's 278 rows and type 202 take 279 of them,
    // which leaves 393. 669 to 995 adds 327, so 720 types get the not-found text. A different
    // total means that the table and the loop's bounds no longer fit together.
    EXPECT_EQ(unnamed, 393 + 327); // the gaps of -3..668, then 669..995
    // Numbers outside the loop: below the first entry, just after the last button type, which is
    // 2000, and far away. The two limits of qint64 exercise arithmetic on the type, where
    // subtracting or adding an offset could overflow.
    for (qint64 type : {qint64(-4), qint64(-1000), qint64(5000), qint64(2001), std::numeric_limits<qint64>::max(),
                        std::numeric_limits<qint64>::min()})
        EXPECT_EQ(PVLData::getGestureNameForID(type), kNotFoundLegacy) << type;
}

// Types named by a rule or by the chosen form. The translator is installed throughout, so brackets
// in an expected value mark translated text, and their absence, as with the numbered buttons, text
// that is put together without a lookup.
TEST_F(PVLDataNamesTest, SpecialTypes)
{
    installMarkingTranslator();
    // The two expected names are kept apart because they can differ by more than brackets: in the
    // newer form 202 is shown as Visual Separator while its English name is empty.
    struct Case
    {
        qint64 type;
        bool newPrefs;
        QString localized;
        QString english;
    };
    // From 1003 on, the label's number is the type minus 995: 1003 gives 8, 1500 gives 505 and
    // 2000 gives 1005. 2000 is the last button, so 2001 drops to the not-found text. The first
    // three buttons have names of their own, and these are translated.
    const Case cases[] = {
        {0, false, marked(kNotFoundLegacy), kNotFoundLegacy},
        {0, true, marked(kNotFoundNew), kNotFoundNew},
        {202, false, "", ""},
        {202, true, marked("Visual Separator"), ""},
        {1000, false, marked("Leftclick (needs modifier key)"), "Leftclick (needs modifier key)"},
        {1001, true, marked("Rightclick (needs modifier key)"), "Rightclick (needs modifier key)"},
        {1002, false, marked("Middle Mouse Button"), "Middle Mouse Button"},
        // Named by the X server's numbers (xev): event button 3 is X button 8.
        {1003, false, "Button 8", "Button 8"},
        {1004, false, "Button 9", "Button 9"},
        {1500, true, "Button 505", "Button 505"},
        {2000, false, "Button 1005", "Button 1005"},
        {2001, false, marked(kNotFoundLegacy), kNotFoundLegacy},
        {657, false, marked("Touch Bar Plugin"), "Touch Bar Plugin"},
    };
    // No plug-in is registered by this test, so 2001, which lies in the range where plug-in
    // triggers begin, finds no name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(PVLData::getGestureNameForID(c.type, c.newPrefs), c.localized);
        EXPECT_EQ(PVLData::getEnglishGestureNameForID(c.type, c.newPrefs), c.english);
    }
}

// Natural scrolling swaps the names inside each pair, 996 with 997 and 998 with 999. Both forms
// must follow it, the English one included, so even that name is not constant for a given type.
TEST_F(PVLDataNamesTest, WheelTypesFollowTheNaturalScrollingSwitch)
{
    struct Case
    {
        // No value stands for a switch without a setting, and its names must be those of false.
        std::optional<bool> natural;
        const char* names[4]; // 996..999
    };
    const Case cases[] = {
        {std::nullopt, {"Scroll Down", "Scroll Up", "Scroll Left", "Scroll Right"}},
        {false, {"Scroll Down", "Scroll Up", "Scroll Left", "Scroll Right"}},
        {true, {"Scroll Up", "Scroll Down", "Scroll Right", "Scroll Left"}},
    };
    for (const Case& c : cases) {
        setNaturalScrolling(c.natural);
        // The index picks both the type and the expected column: 2 is type 998, which reads Scroll
        // Left until natural scrolling is on and Scroll Right after that.
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << (996 + i) << " natural " << c.natural.value_or(false));
            EXPECT_EQ(PVLData::getGestureNameForID(996 + i), c.names[i]);
            EXPECT_EQ(PVLData::getEnglishGestureNameForID(996 + i, true), c.names[i]);
        }
    }
    // The switch is read on every call, never kept from an earlier one.
    setNaturalScrolling(false);
    EXPECT_EQ(PVLData::getGestureNameForID(996), "Scroll Down");
    // Written straight into the defaults and not through the helper, with no call that would tell
    // PVLData about it. The very next lookup must already give the swapped name.
    defaults->setBool("com.apple.swipescrolldirection", true);
    EXPECT_EQ(PVLData::getGestureNameForID(996), "Scroll Up");
}

// A plug-in trigger's type is (plug-in number + 1) * 1000 + trigger number: plug-in 1 with trigger
// 7 is 2007, and plug-in 2 with trigger 7 is 3007. The registered names come back without brackets
// although the translator is installed, so they are passed on as the plug-in wrote them.
TEST_F(PVLDataNamesTest, PluginTriggersAreNamedRawInBothForms)
{
    installMarkingTranslator();
    // Trigger 7 occurs in two plug-ins, so a lookup that ignored the plug-in's number would give a
    // wrong name for one of them. The third has the largest qint64 as its number: adding 1 to it
    // or multiplying it would overflow, and its presence must not disturb the lookups of the
    // others.
    registry.plugins = {
        {1, "First", {{7, "One-Seven"}}},
        {2, "Remote", {{3, "Two-Three"}, {7, "Knob Turned"}}},
        {std::numeric_limits<qint64>::max(), "Huge", {{1, "Overflow"}}},
    };
    // Registered once by address. The list inside is replaced twice further down, and the lookups
    // after that must read the new list without another call of this kind.
    PVLData::setPluginRegistry(&registry);
    EXPECT_EQ(PVLData::getGestureNameForID(3007), "Knob Turned");
    EXPECT_EQ(PVLData::getEnglishGestureNameForID(3007, true), "Knob Turned");
    EXPECT_EQ(PVLData::getGestureNameForID(2007), "One-Seven");
    EXPECT_EQ(PVLData::getGestureNameForID(3003), "Two-Three");
    // Plug-in 2 is there but has no trigger 8. The result is the ordinary not-found text, which is
    // translated, unlike a plug-in's own names.
    EXPECT_EQ(PVLData::getGestureNameForID(3008), marked(kNotFoundLegacy));
    // Wheel and button ranges come first: a plug-in cannot take them over.
    registry.plugins = {{0, "Shadow", {{3, "Shadow Button"}, {-4, "Shadow Wheel"}}}};
    // By the formula, plug-in 0 with trigger 3 falls on 1003 and with trigger -4 on 996, so both
    // entries really collide with a built-in type and would show if the order of the checks
    // changed.
    EXPECT_EQ(PVLData::getGestureNameForID(1003), "Button 8");
    EXPECT_EQ(PVLData::getEnglishGestureNameForID(996, false), "Scroll Down");
    // The first match in the registry's order wins.
    registry.plugins = {{2, "A", {{7, "From A"}}}, {2, "B", {{7, "From B"}}}};
    // Both plug-ins have number 2 and trigger 7, hence the same type 3007; the later one cannot be
    // reached by it.
    EXPECT_EQ(PVLData::getGestureNameForID(3007), "From A");
}

// Checks the table from class number to class name, its inverse, and the description shown for a
// class. Names in the table are identifiers and come without brackets, while descriptions are
// translated.
TEST_F(PVLDataNamesTest, TriggerClasses)
{
    installMarkingTranslator();
    const auto mapping = PVLData::getTriggerTypeMapping();
    const auto reverse = PVLData::getReverseTriggerTypeMapping();
    EXPECT_EQ(mapping.size(), 17);
    EXPECT_EQ(reverse.size(), 17);
    // Equal sizes and this round trip together make the mapping one to one: if two numbers shared
    // a name, one of them would not find its way back. A name absent from the reverse table yields
    // -999, which then fails the comparison.
    for (auto it = mapping.begin(); it != mapping.end(); ++it)
        EXPECT_EQ(reverse.value(it.value(), -999), it.key());
    // The round trip would also pass if two names were swapped in both tables, so some pairs are
    // checked by value. Class numbers may be negative, and they have holes such as 15.
    EXPECT_EQ(mapping.value(6), "PVLTriggerTypeTouchpadWacom");
    EXPECT_EQ(mapping.value(-20), "PVLTriggerTypeTouchpadMagicTrackpad2");
    EXPECT_EQ(mapping.value(1000), "PVLTriggerTypeDrawings");
    EXPECT_FALSE(mapping.contains(15));
    EXPECT_FALSE(reverse.contains("PVLTriggerTypeSomethingElse"));

    // 6 is a class in the mapping and still has no description, so an empty text does not mean
    // that the class is unknown.
    EXPECT_EQ(PVLData::getTriggerDescriptionStringForTriggerType(6), "");
    EXPECT_EQ(PVLData::getTriggerDescriptionStringForTriggerType(10), "");
    EXPECT_EQ(PVLData::getTriggerDescriptionStringForTriggerType(99), "");
    EXPECT_EQ(PVLData::getTriggerDescriptionStringForTriggerType(11), marked("'Other' Trigger"));
    EXPECT_EQ(PVLData::getTriggerDescriptionStringForTriggerType(7), marked("Pivolan Remote Function"));
}

// Determines both sets exactly. They overlap: the swipes 644 to 649 count as Touch Bar gestures
// and as widgets, so code that tests for one must not take the other to be excluded.
TEST_F(PVLDataNamesTest, WidgetAndTouchBarGestureSets)
{
    // Neighbouring numbers are easily mistaken for members: 643 (Named Trigger), 653 (Control
    // Strip Button) and 657 (Touch Bar Plugin) are not widgets in this sense.
    const QSet<int> widgets{631, 632, 633, 635, 636, 637, 638, 639, 640, 642, 644, 645,
                            646, 647, 648, 649, 650, 651, 652, 656, 658, 659, 668};
    // Runs over the whole range and not just over the members, so a type that is wrongly answered
    // with true is caught as well.
    for (int type = 0; type <= 1000; ++type) {
        EXPECT_EQ(PVLData::isWidget(type), widgets.contains(type)) << type;
        EXPECT_EQ(PVLData::isTouchBarGesture(type), type >= 644 && type <= 649) << type;
    }
}

// Compares each action's English and shown name with the tables, then walks the number range to
// make sure that the rest have none. Adding an action takes a row in the action table, and one in
// the key-named table too if its shown text differs from the stored one.
TEST_F(PVLDataNamesTest, EveryActionNameInBothForms)
{
    installMarkingTranslator();
    // Holds the shown texts that differ from the stored ones. It is filled with the brackets
    // already on, because the translator gets the text with this keyboard's key names in it.
    QHash<int, QString> shown;
    for (const NameRow& row : kKeyNamedActions)
        shown.insert(row.id, marked(QString::fromUtf8(row.text)));
    // 171 has no row, since its name depends on the services, but it counts as named so that the
    // walk over the gaps leaves it out.
    QSet<int> named{171};
    for (const NameRow& row : kActionNames) {
        SCOPED_TRACE(row.id);
        named.insert(row.id);
        // The stored name stays what searches and exports know.
        EXPECT_EQ(PVLData::getEnglishActionNameForID(row.id), QString::fromUtf8(row.text));
        // Action 2 is stored as CMD(⌘)+Click and must be shown as [Ctrl+Click]. Action 3 has no
        // entry in the hash, so the default applies and it must read [Left Click].
        EXPECT_EQ(PVLData::getActionNameForID(row.id), shown.value(row.id, marked(QString::fromUtf8(row.text))));
    }
    // The key-named table is used above just to override texts, so a wrong number in it would have
    // no effect and go unnoticed without this check.
    for (const NameRow& row : kKeyNamedActions)
        EXPECT_TRUE(named.contains(row.id)) << row.id;
    // Retired and out-of-range numbers have no name, without a lookup.
    const QSet<int> retired{57, 65, 66, 67, 70, 72, 75, 76, 83, 145, 146, 147, 148, 192, 221, 264};
    // Starts below the first action, -1, and runs past the last, 272, so both ends of the range
    // are covered along with the holes inside it.
    for (int action = -5; action <= 300; ++action) {
        if (named.contains(action))
            continue;
        SCOPED_TRACE(action);
        // Ties the two lists together: a number from -1 to 272 without a row must be listed as
        // retired, so a row lost from the table fails here by its number.
        EXPECT_TRUE(retired.contains(action) || action < -1 || action > 272);
        EXPECT_EQ(PVLData::getActionNameForID(action), "");
        EXPECT_EQ(PVLData::getEnglishActionNameForID(action), "");
    }
    // -1 to 272 are 274 numbers. 16 of them are retired, which leaves 258 named ones, 171
    // included. It also fails if a retired number gets a row again, as the loop above would simply
    // pass over it.
    EXPECT_EQ(named.size(), 274 - retired.size());
    // Two numbers share one text, so an action's name does not lead back to a single number.
    EXPECT_EQ(PVLData::getEnglishActionNameForID(104), PVLData::getEnglishActionNameForID(56));
}

namespace {
// Answers the one question this test depends on and inherits the other answers from the base
// class. The answer is a plain member, so it can be changed after the object has been registered.
class GenerationServices : public pvl::PVLDataServices
{
public:
    bool runningOnElCapitan() const override { return elCapitan; }
    bool elCapitan = true;
};
} // namespace

// Action 171 has two names that differ in one word: edit where runningOnElCapitan gives true, open
// where it gives false. That is why it has no row in the action table.
TEST_F(PVLDataNamesTest, ScreenshotActionIsNamedByTheSystemGeneration)
{
    GenerationServices services;
    PVLData::setServices(&services);
    EXPECT_EQ(PVLData::getEnglishActionNameForID(171), "Capture Screenshot then edit in PVL (easiest)");
    // The same object with another answer, not registered again: the name has to be chosen anew on
    // each call and must not be kept from the first one.
    services.elCapitan = false;
    EXPECT_EQ(PVLData::getEnglishActionNameForID(171), "Capture Screenshot then open in PVL (easiest)");
}

TEST_F(PVLDataNamesTest, TheTouchBarsModifierVisibilityNamesThisKeyboardsKeys)
{
    // The keys come in the order Super, Ctrl, Alt, Shift, the same as in the shown name of action
    // 119. No translator is installed here, so the title stands without brackets.
    EXPECT_EQ(PVLData::modifierVisibilityTitle(), "Select modifier key based visibility (Super, Ctrl, Alt, Shift):");
}
