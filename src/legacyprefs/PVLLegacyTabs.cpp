/*
 * Keeps one constant table that ties each trigger tab to its button, trigger classes, controller,
 * table and commands, plus two lists of tab numbers derived from it. Callers fetch a row with
 * at(), or walk fetchOrder() or buttonTabs() and look each number up. Nothing changes after the
 * first call, so the returned pointers and references stay valid while the program runs.
 */
#include "legacyprefs/PVLLegacyTabs.h"

namespace PVLLegacyTabs {

// A row's position must equal its index field, because at() looks up by position. A row's classes
// and classTest name the same isTouchpad values and have to be changed together: tab 1 has 1, 6,
// 4, 5 and -20 in both.
const std::array<PVLLegacyTab, kCount>& all()
{
    static const std::array<PVLLegacyTab, kCount> tabs{{
        {0,
         "Magic Mouse",
         "mmbutton",
         {0},
         "gesturesController",
         "magicMouseTableView",
         "configureCurrentAction:",
         "isTouchpad == 0",
         "addNewMouseGesture:"},
        {1,
         "trackpads",
         "tpbutton",
         {1, 6, 4, 5, -20},
         "touchpadGesturesController",
         "touchpadTableView",
         "configureCurrentAction:",
         "(isTouchpad == 1 OR isTouchpad == 4 OR isTouchpad == 5 OR isTouchpad == 6 OR isTouchpad == -20)",
         "addNewTouchpadGesture:"},
        {2,
         "keyboard shortcuts",
         "keyboardbutton",
         {9},
         "shortcutController",
         "shortcutTableView",
         "configureCurrentAction:",
         "isTouchpad == 9",
         "addNewShortcut:"},
        {3,
         "normal mouse",
         "normalMouseButton",
         {2},
         "normalMiceController",
         "normalMiceTableView",
         "configureCurrentAction:",
         "isTouchpad == 2",
         "addNewNormalMouseGesture:"},
        {4,
         "infrared remote",
         nullptr,
         {3},
         "pluginController",
         "pluginTableView",
         "configureCurrentAction:",
         "isTouchpad == 3",
         nullptr},
        {5,
         "remote-control app",
         "pvlremotebutton",
         {7},
         "pvlRemoteArrayController",
         "pvlRemoteTableView",
         "configureCurrentAction:",
         "isTouchpad == 7",
         "addPVLRemoteGesture:"},
        {6, "Leap", nullptr, {10}, nullptr, nullptr, nullptr, nullptr, nullptr},
        {7,
         "other triggers",
         "otherbutton",
         {11},
         "otherTriggerTreeController",
         "otherTriggersOutlineView",
         "configureCurrentAction:",
         "isTouchpad == 11",
         "addOtherTrigger:"},
        {8,
         "drawings",
         "drawingButton",
         {1000},
         "drawingTC",
         "drawingOutlineView",
         "configureDrawingGesture:",
         "isTouchpad == 1000",
         "addDrawingGesture:"},
        {9,
         "Siri Remote",
         "siriRemoteButton",
         {8},
         "siriRemoteTC",
         "siriRemoteOutlineView",
         "configureCurrentAction:",
         "isTouchpad == 8",
         "addNewSiriRemoteGesture:"},
        {10,
         "Touch Bar",
         "touchbarButton",
         {12},
         "touchBarTC",
         "touchbarOutlineView",
         "showTouchBarTraitSheet:",
         "isTouchpad == 12",
         "addTouchBarButton:"},
    }};
    return tabs;
}

const PVLLegacyTab* at(qint64 index)
{
    // The range is tested on the signed value, before the cast: -1 as a size_t would be a huge
    // position.
    if (index < 0 || index >= kCount)
        return nullptr;
    return &all()[size_t(index)];
}

const QList<int>& fetchOrder()
{
    // Tab 6 is left out because it has no classTest to fetch with; tab 9 comes before 7.
    static const QList<int> order{0, 1, 2, 3, 4, 5, 9, 7, 8, 10};
    return order;
}

const QList<int>& buttonTabs()
{
    // Tabs 4 and 6 are left out, as their button is null.
    static const QList<int> tabs{0, 1, 2, 3, 5, 7, 8, 9, 10};
    return tabs;
}

} // namespace PVLLegacyTabs
