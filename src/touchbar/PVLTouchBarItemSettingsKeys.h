/*
 * Builds a named QString constant for each settings key from a single X-macro list. The list pairs
 * a C++ name with the key's text, and a short helper macro turns each pair into a constant in this
 * namespace. Code that holds a parsed settings map looks values up by constant, as the row widget
 * does with kWidgetWidth, so a misspelt name stops the build, where a misspelt string would
 * quietly find no value. The helper macro is undefined again at the end, but the list macro stays
 * defined for code that includes this header.
 */
#pragma once

#include <QString>

// The keys of a Touch Bar item's settings object (the JSON object in its trait's
// `bezierPath`), named once for every reader and writer: the bar and its widgets, the
// store's migrations and the item's configuration form.
namespace PVLTouchBarItemSettingsKeys {

// The left side of a pair is free to change along with its uses, but the right side is stored
// data: settings already saved under the old text would no longer be found if it were edited. The
// texts do not share one prefix (PVLTouchBar, PVLTB and plain PVL all occur), so copy them exactly
// and do not derive them from the names. Two pairs with the same name fail to compile, while two
// pairs with the same text compile and make both constants address one entry. The order of the
// pairs does not affect any value.
#define PVL_TB_SETTINGS_KEYS(X)                                                                                        \
    X(kAppSwitcherHideActiveApp, "PVLTBAppSwitcherHideActiveApp")                                                      \
    X(kWidgetWidth, "PVLTBWidgetWidth")                                                                                \
    X(kFreeSpaceAfterButton, "PVLTouchBarFreeSpaceAfterButton")                                                        \
    X(kIconTextOffset, "PVLTouchBarIconTextOffset")                                                                    \
    X(kButtonFontSizeLine2, "PVLTouchBarButtonFontSizeLine2")                                                          \
    X(kButtonFontSize, "PVLTouchBarButtonFontSize")                                                                    \
    X(kItemIconWidth, "PVLTouchBarItemIconWidth")                                                                      \
    X(kItemIconHeight, "PVLTouchBarItemIconHeight")                                                                    \
    X(kWeatherFormat, "PVLTouchBarWeatherFormat")                                                                      \
    X(kWidgetDockOrder1, "PVLTBWidgetDockOrder1")                                                                      \
    X(kWidgetDockItemsToShow, "PVLTBWidgetDockItemsToShow")                                                            \
    X(kWidgetDockHideRunning, "PVLTBWidgetDockHideRunning")                                                            \
    X(kWidgetDockHideQuit, "PVLTBWidgetDockHideQuit")                                                                  \
    X(kWidgetDockHideFolders, "PVLTBWidgetDockHideFolders")                                                            \
    X(kClipboardManagerShowNormalItems, "PVLTouchBarClipboardManagerShowNormalItems")                                  \
    X(kClipboardManagerShowFavoriteItemsLast, "PVLTouchBarClipboardManagerShowFavoriteItemsLast")                      \
    X(kClipboardManagerMovePastedToFront, "PVLTouchBarClipboardManagerMovePastedToFront")                              \
    X(kClipboardManagerRestoreContent, "PVLTouchBarClipboardManagerRestoreContent")                                    \
    X(kClipboardManagerShowFavoriteItems, "PVLTouchBarClipboardManagerShowFavoriteItems")                              \
    X(kClipboardDefaultPasteOption, "PVLTouchBarClipboardDefaultPasteOption")                                          \
    X(kClipboardMaxChars, "PVLTouchBarClipboardMaxChars")                                                              \
    X(kCalendarDefaultApp, "PVLTouchBarCalendarDefaultApp")                                                            \
    X(kReminderDefaultApp, "PVLTouchBarReminderDefaultApp")                                                            \
    X(kCalendarDisplayFormat, "PVLTouchBarCalendarDisplayFormat")                                                      \
    X(kCalendarShowDate, "PVLTouchBarCalendarShowDate")                                                                \
    X(kCalendarUseCalendarColor, "PVLTouchBarCalendarUseCalendarColor")                                                \
    X(kCalendarTimeFormat, "PVLTouchBarCalendarTimeFormat")                                                            \
    X(kCalendarDateFormat, "PVLTouchBarCalendarDateFormat")                                                            \
    X(kCalendarItemsToShow, "PVLTouchBarCalendarItemsToShow")                                                          \
    X(kCalendarShowNextEvent, "PVLTouchBarCalendarShowNextEvent")                                                      \
    X(kCalendarOnlyCalendarsWithNames, "PVLTouchBarCalendarOnlyCalendarsWithNames")                                    \
    X(kCalendarShowNextEventAlways, "PVLTouchBarCalendarShowNextEventAlways")                                          \
    X(kCalendarTodayView, "PVLTouchBarCalendarTodayView")                                                              \
    X(kCalendarShowStatus, "PVLTouchBarCalendarShowStatus")                                                            \
    X(kCalendarWeekendHighlightColor, "PVLTouchBarCalendarWeekendHighlightColor")                                      \
    X(kCalendarTodayHighlightColor, "PVLTouchBarCalendarTodayHighlightColor")                                          \
    X(kAppleScriptString, "PVLTouchBarAppleScriptString")                                                              \
    X(kShellScriptString, "PVLTouchBarShellScriptString")                                                              \
    X(kShellScriptConfig, "PVLTouchBarShellScriptConfig")                                                              \
    X(kWeatherAutoLocation, "PVLTouchBarWeatherAutoLocation")                                                          \
    X(kDateFormat, "PVLTouchBarDateFormat")                                                                            \
    X(kDateWidgetTimeZone, "PVLTouchBarDateWidgetTimeZone")                                                            \
    X(kFavoriteEmoji, "PVLTouchBarFavoriteEmoji")                                                                      \
    X(kButtonColor, "PVLTouchBarButtonColor")                                                                          \
    X(kAlternateBackgroundColor, "PVLTouchBarAlternateBackgroundColor")                                                \
    X(kApplyCornerRadiusTo, "PVLTouchBarApplyCornerRadiusTo")                                                          \
    X(kWeatherDay, "PVLTouchBarWeatherDay")                                                                            \
    X(kTimeZoneLocation, "PVLTouchBarTimeZoneLocation")                                                                \
    X(kButtonCornerRadius, "PVLTouchBarButtonCornerRadius")                                                            \
    X(kButtonWidth, "PVLTouchBarButtonWidth")                                                                          \
    X(kButtonUseFixedWidth, "PVLTouchBarButtonUseFixedWidth")                                                          \
    X(kFontColor, "PVLTouchBarFontColor")                                                                              \
    X(kFontColorAlternate, "PVLTouchBarFontColorAlternate")                                                            \
    X(kWeatherLatLon, "PVLTouchBarWeatherLatLon")                                                                      \
    X(kLongPressActionName, "PVLTouchBarLongPressActionName")                                                          \
    X(kColorRegex, "PVLTouchBarColorRegex")                                                                            \
    X(kLine1Format, "PVLTouchBarLine1Format")                                                                          \
    X(kLine2Format, "PVLTouchBarLine2Format")                                                                          \
    X(kLine1MaxChars, "PVLTouchBarLine1MaxChars")                                                                      \
    X(kLine2MaxChars, "PVLTouchBarLine2MaxChars")                                                                      \
    X(kOnlyShowIcon, "PVLTouchBarOnlyShowIcon")                                                                        \
    X(kItemPlacement, "PVLTouchBarItemPlacement")                                                                      \
    X(kItemPadding, "PVLTouchBarItemPadding")                                                                          \
    X(kAppleScriptUsePath, "PVLTouchBarAppleScriptUsePath")                                                            \
    X(kAppleScriptPath, "PVLTouchBarAppleScriptPath")                                                                  \
    X(kScriptType, "PVLScriptType")                                                                                    \
    X(kScriptUpdateInterval, "PVLTouchBarScriptUpdateInterval")                                                        \
    X(kAlwaysShowButton, "PVLTouchBarAlwaysShowButton")                                                                \
    X(kBatteryHideOnCharging, "PVLTouchBarBatteryHideOnCharging")                                                      \
    X(kDefaultPlayer, "PVLTouchBarDefaultPlayer")                                                                      \
    X(kButtonTextAlignment, "PVLTouchBarButtonTextAlignment")                                                          \
    X(kWeatherUnit, "PVLTouchBarWeatherUnit")                                                                          \
    X(kBringPlayerToFront, "PVLTouchBarBringPlayerToFront")                                                            \
    X(kHideWhenNoPlayer, "PVLTouchBarHideWhenNoPlayer")                                                                \
    X(kHideCover, "PVLTouchBarHideCover")                                                                              \
    X(kHideWhenPaused, "PVLTouchBarHideWhenPaused")                                                                    \
    X(kHideRecentlyUsedEmoji, "PVLTouchBarHideRecentlyUsedEmoji")                                                      \
    X(kEmojiHideBackButton, "PVLTouchBarEmojiHideBackButton")                                                          \
    X(kAppleScriptStringRunOnInit, "PVLTouchBarAppleScriptStringRunOnInit")                                            \
    X(kShowLeftIconForSlider, "PVLTouchBarShowLeftIconForSlider")                                                      \
    X(kShowRightIconForSlider, "PVLTouchBarShowRightIconForSlider")                                                    \
    X(kSliderTriggerPercentage, "PVLTouchBarSliderTriggerPercentage")                                                  \
    X(kSliderDrawKnobIconWhite, "PVLTouchBarSliderDrawKnobIconWhite")                                                  \
    X(kSliderDrawKnobBackground, "PVLTouchBarSliderDrawKnobBackground")                                                \
    X(kDrawKnobWithoutPadding, "PVLTBDrawKnobWithoutPadding")                                                          \
    X(kShowRemainingBatteryTime, "PVLTouchBarShowRemainingBatteryTime")                                                \
    X(kHideBatteryIcon, "PVLTouchBarHideBatteryIcon")                                                                  \
    X(kShowBatteryPercentage, "PVLTouchBarShowBatteryPercentage")                                                      \
    X(kKeepGroupOpenWhileSwitchingApps, "PVLKeepGroupOpenWhileSwitchingApps")                                          \
    X(kButtonName, "PVLTouchBarButtonName")                                                                            \
    X(kWeatherWidgetCustomIcons, "PVLTBWeatherWidgetCustomIcons")                                                      \
    X(kPluginVariablePrefix, "plugin_var_")

// For example, X(kWidgetWidth, "PVLTBWidgetWidth") becomes inline const QString kWidgetWidth =
// QStringLiteral("PVLTBWidgetWidth"); in the namespace. The inline gives the whole program one
// object per key; a plain const at namespace scope would give every source file that includes the
// header its own copy. QStringLiteral lays out the characters at compile time, so the right side
// of a pair must be a string literal and cannot be a variable or a function call. The semicolon
// belongs here because the pairs in the list are written without separators.
#define PVL_TB_DECLARE_SETTINGS_KEY(name, text) inline const QString name = QStringLiteral(text);
// Expands the whole list into declarations. A new key needs just one more pair in the list: every
// pair but the last ends its line with a backslash, so a pair added at the end needs the backslash
// put on the line before it. A // comment between the pairs would swallow the rest of the list,
// because the continued lines are joined before comments are removed.
PVL_TB_SETTINGS_KEYS(PVL_TB_DECLARE_SETTINGS_KEY)
#undef PVL_TB_DECLARE_SETTINGS_KEY

} // namespace PVLTouchBarItemSettingsKeys
