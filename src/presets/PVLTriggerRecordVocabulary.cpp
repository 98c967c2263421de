#include "presets/PVLTriggerRecordVocabulary.h"

#include "model/Gesture.h"
#include "model/Key.h"
#include "model/KeySequence.h"
#include "model/Trait.h"

namespace PVLTriggerRecord {

namespace {

using L = QLatin1String;
using W = WrittenWhen;

constexpr int kLaunchPath = Gesture::Attr_launchPath;
constexpr int kAdditionalString = Gesture::Attr_additionalString;
constexpr int kAdditionalActionString = Gesture::Attr_additionalActionString;
constexpr int kAdditionalInteger = Gesture::Attr_additionalInteger;
constexpr int kGestureConfig = Gesture::Attr_gestureConfig;

} // namespace

const std::vector<ActionParameter>& actionParameters()
{
    static const std::vector<ActionParameter> table = {
        {{49, 138, 157, 176}, L("PVLLaunchPath"), kLaunchPath},
        {{59}, L("PVLOpenURL"), kLaunchPath},
        {{118, 193}, L("PVLStringToType"), kLaunchPath},
        {{118, 193}, L("PVLMoveCursorLeftBy"), kAdditionalInteger},
        {{119}, L("PVLCustomClickConfig"), kLaunchPath},
        {{119}, L("PVLCustomClickUpDownConfig"), kAdditionalActionString},
        {{124}, L("PVLMenubarPath"), kLaunchPath},
        {{128}, L("PVLShortcutApp"), kAdditionalString},
        {{128}, L("PVLShortcutSwitchToAppFirst"), kAdditionalInteger},
        {{128}, L("PVLShortcutAppUnderCursor"), kLaunchPath},
        {{129}, L("PVLDelayNextActionBy"), kLaunchPath},
        {{136}, L("PVLPostDistributedNotificationName"), kLaunchPath},
        {{137, 246}, L("PVLTerminalCommand"), kLaunchPath},
        {{139, 258}, L("PVLPresetSwitchConfig"), kLaunchPath},
        {{139, 258}, L("PVLMasterPesetName"), kAdditionalActionString},
        {{144}, L("PVLDisableGestureRecognitionFor"), kLaunchPath},
        {{153}, L("PVLMoveMouseToPosition"), kLaunchPath},
        {{153}, L("PVLMoveMouseRelative"), kAdditionalInteger},
        {{162}, L("PVLTriggerContextMenuPath"), kLaunchPath},
        {{168}, L("PVLDragPointUUID"), kLaunchPath},
        {{168}, L("PVLResizeWindowToRect"), kAdditionalString},
        {{169}, L("PVLScreenshotOptions"), kLaunchPath},
        {{169}, L("PVLScreenshotDateFormat"), kAdditionalString},
        {{172, 195, 252, 253}, L("PVLAppleScriptFilePath"), kAdditionalActionString},
        {{172, 195, 252, 253}, L("PVLInlineAppleScript"), kLaunchPath},
        {{177}, L("PVLAppToShowOrHide"), kLaunchPath},
        {{177}, L("PVLShowHideAppConfig"), kAdditionalActionString},
        {{205}, L("PVLOpenGroupWithName"), kLaunchPath},
        {{206}, L("PVLShellTaskActionScript"), kLaunchPath},
        {{206}, L("PVLShellTaskActionConfig"), kAdditionalActionString},
        {{248}, L("PVLNamedTriggerToTrigger"), kLaunchPath},
        {{249}, L("PVLActionURLToLoad"), kLaunchPath},
        {{249}, L("PVLActionFloatingHTMLName"), kAdditionalString},
        {{249}, L("PVLActionFloatingHTMLConfig"), kAdditionalActionString},
        {{250}, L("PVLActionItemsToPaste"), kLaunchPath},
        {{250}, L("PVLActionPasteOptions"), kAdditionalActionString},
        {{251}, L("PVLActionMoveResizeConfig"), kLaunchPath},
        {{251}, L("PVLActionMoveResizeName"), kAdditionalActionString},
        {{254}, L("PVLHUDActionConfiguration"), kLaunchPath},
        {{kActionHapticFeedback}, L("PVLHapticFeedbackAction"), kAdditionalActionString, true},
        {{268}, L("PVLWindowLayoutName"), kLaunchPath},
        {{268}, L("PVLWindowLayout"), kAdditionalActionString},
    };
    return table;
}

const std::vector<AttributeKey>& readerSettingsAndColours()
{
    static const std::vector<AttributeKey> table = {
        {L("PVLHideActiveAppInAppSwitcher"), kAdditionalString, W::Set, ReadAs::DecimalText},
        {L("PVLShowHideAppConfig"), kAdditionalActionString},
        {L("PVLSeparatorBackgroundColorDark"), kAdditionalActionString},
        {L("PVLSeparatorFontColorDark"), kAdditionalInteger},
        {L("PVLSeparatorFontColor"), kAdditionalString},
        {L("PVLSeparatorBackgroundColor"), kGestureConfig},
        {L("PVLActionMoveResizeConfig"), kLaunchPath},
        {L("PVLAppleScriptFilePath"), kAdditionalActionString},
        {L("PVLActionMoveResizeName"), kAdditionalActionString},
        {L("PVLActionItemsToPaste"), kLaunchPath},
        {L("PVLActionPasteOptions"), kAdditionalActionString},
        {L("PVLActionWebViewSize"), kAdditionalString},
        {L("PVLActionFloatingHTMLName"), kAdditionalString},
        {L("PVLActionFloatingHTMLConfig"), kAdditionalActionString},
        {L("PVLActionURLToLoad"), kLaunchPath},
    };
    return table;
}

const std::vector<AttributeKey>& readerCommonProperties()
{
    static const std::vector<AttributeKey> table = {
        {L("PVLRepeatRate"), Gesture::Attr_repeatRate},
        {L("PVLEnabled2"), Gesture::Attr_enabledNew},
        {L("PVLShortcutSwitchToAppFirst"), kAdditionalInteger},
        {L("PVLShortcutAppUnderCursor"), kLaunchPath},
        {L("PVLTriggerOnDown"), Gesture::Attr_triggerOnDown},
        {L("PVLAutoAdaptActionToKeyboardLayout"), kLaunchPath, W::Set, ReadAs::AutoAdapt},
        {L("PVLNotes"), Gesture::Attr_notes},
        {L("PVLLayoutIndependentChar"), Gesture::Attr_notes},
        {L("PVLLayoutIndependentActionChar"), kAdditionalString},
        {L("PVLNotesInsteadOfDescription"), Gesture::Attr_notesInstead},
        {L("PVLEnabled"), Gesture::Attr_isEnabled},
        {L("PVLShortcutKeyCode"), Gesture::Attr_keycode},
        {L("PVLShortcutModifierKeys"), Gesture::Attr_modifierKeys},
        {L("PVLModifierMode"), Gesture::Attr_modifierMode},
        {L("PVLAlternateModifierKeys"), Gesture::Attr_modifierKeysAlternate},
        // Written for keyboard shortcuts in place of the alternate modifiers.
        {L("PVLKeyboardShortcutKeyboardType"), Gesture::Attr_modifierKeysAlternate},
        {L("PVLRepeatDelay"), Gesture::Attr_repeatDelay},
        {L("PVLDelayBeforeTriggering"), Gesture::Attr_repeatDelay},
        {L("PVLAllowDragging"), Gesture::Attr_triggerOnDown},
        {L("PVLRequiredModifierKeys"), Gesture::Attr_modifierKeys},
        {L("PVLOrder"), Gesture::Attr_order},
        {L("PVLMIDIValue"), Gesture::Attr_merge},
        {L("PVLAutoAdaptToKeyboardLayout"), Gesture::Attr_merge},
        {L("PVLMergeIntoTouchBarGroups"), Gesture::Attr_merge},
        {L("PVLDisplayOrder"), Gesture::Attr_displayOrder},
    };
    return table;
}

const std::vector<AttributeKey>& readerActionParameters()
{
    static const std::vector<AttributeKey> table = {
        {L("PVLMoveMouseToPosition"), kLaunchPath},
        {L("PVLMoveMouseRelative"), kAdditionalInteger},
        {L("PVLMenubarPath"), kLaunchPath},
        {L("PVLHapticFeedbackAction"), kAdditionalActionString, W::Set, ReadAs::DecimalText},
        {L("PVLHUDActionConfiguration"), kLaunchPath},
        {L("PVLDelayNextActionBy"), kLaunchPath},
        {L("PVLShellTaskActionConfig"), kAdditionalActionString},
        {L("PVLShellScriptWidgetGestureConfig"), kGestureConfig},
        {L("PVLShellTaskActionScript"), kLaunchPath},
        {L("PVLShellTaskScript"), kLaunchPath},
        {L("PVLScreenshotOptions"), kLaunchPath},
        {L("PVLInlineAppleScript"), kLaunchPath},
        {L("PVLTriggerContextMenuPath"), kLaunchPath},
        {L("PVLPostDistributedNotificationName"), kLaunchPath},
        {L("PVLTerminalCommand"), kLaunchPath},
        {L("PVLAppToShowOrHide"), kLaunchPath},
        {L("PVLScreenshotDateFormat"), kAdditionalString},
        {L("PVLDragPointUUID"), kLaunchPath},
        {L("PVLResizeWindowToRect"), kAdditionalString},
        {L("PVLOpenURL"), kLaunchPath},
        {L("PVLOpenGroupWithName"), kLaunchPath},
        {L("PVLStringToType"), kLaunchPath},
        {L("PVLMoveCursorLeftBy"), kAdditionalInteger},
        {L("PVLActionShowWindowButtons"), kAdditionalInteger},
        {L("PVLActionCloseOnOutsideClick"), kAdditionalActionString},
        {L("PVLCustomClickConfig"), kLaunchPath},
        {L("PVLCustomClickUpDownConfig"), kAdditionalActionString},
        {L("PVLDisableGestureRecognitionFor"), kLaunchPath},
        {L("PVLLaunchPath"), kLaunchPath},
        {L("PVLPresetSwitchConfig"), kLaunchPath},
        {L("PVLMasterPesetName"), kAdditionalActionString},
        {L("PVLShortcutApp"), kAdditionalString},
        {L("PVLLaunchPath"), kLaunchPath},
        // The window-layout action's parameters, written for it and read back with them.
        {L("PVLWindowLayoutName"), kLaunchPath},
        {L("PVLWindowLayout"), kAdditionalActionString},
        {L("PVLWidgetName"), Gesture::Attr_desc},
        {L("PVLNamedTriggerToTrigger"), kLaunchPath},
        {L("PVLTouchBarButtonName"), Gesture::Attr_desc},
        {L("PVLGestureNotes"), Gesture::Attr_desc},
        {L("PVL4FingerTapSequence"), kGestureConfig},
    };
    return table;
}

const std::vector<AttributeKey>& traitKeys()
{
    // "PVLNoTouchNamedTrigger" and "PVLNoTouchTimeout" are read before the item settings;
    // the drawing keys come before the Bluetooth keys, which win for the two thresholds.
    static const std::vector<AttributeKey> table = {
        {L("PVLDrawingName"), Trait::Attr_bezierName},
        {L("PVLDrawingBezierPath"), Trait::Attr_bezierPath},
        {L("PVLRequiredDrawingCertainty"), Trait::Attr_leaveRSSI},
        {L("PVLDrawingDirectionShouldMatter"), Trait::Attr_comeRSSI},
        {L("PVLLeftRightModifierDifferentiation"), Trait::Attr_number1, W::Positive},
        {L("PVLBTLEComeRSSI"), Trait::Attr_comeRSSI},
        {L("PVLBTLELeaveRSSI"), Trait::Attr_leaveRSSI},
        {L("PVLBTLEUUID"), Trait::Attr_message},
        {L("PVLTouchBarLongPressActionName"), Trait::Attr_trait, W::NonEmpty},
        {L("PVLTriggerRestrictions"), Trait::Attr_trait, W::NonEmpty},
        {L("PVLHUDText"), Trait::Attr_hudText, W::NonEmpty},
        {L("PVLHUDImage"), Trait::Attr_hudImage},
        {L("PVLHUDDetailText"), Trait::Attr_hudDetailText, W::NonEmpty},
        {L("PVLShowHUD"), Trait::Attr_showHud, W::Positive},
        {L("PVLGestureForceFeedbackPattern"), Trait::Attr_triggerPattern, W::IntegerPartNonZero},
    };
    return table;
}

const std::vector<AttributeKey>& keySequenceKeys()
{
    static const std::vector<AttributeKey> table = {
        {L("PVLPauseAfter"), KeySequence::Attr_afterTime, W::Positive},
        {L("PVLAllowRetrigger"), KeySequence::Attr_allowRetrigger, W::Positive},
        {L("PVLPauseBefore"), KeySequence::Attr_beforeTime, W::Positive},
        {L("PVLPauseBetween"), KeySequence::Attr_betweenTime, W::Positive},
        {L("PVLCharactersToDeleteAfterwards"), KeySequence::Attr_deleteAfterwards, W::IntegerPartNonZero},
        {L("PVLKeyCount"), KeySequence::Attr_keyCount, W::IntegerPartPositive},
        {L("PVLUndoAfterwards"), KeySequence::Attr_undoAfterwards, W::IntegerPartPositive},
    };
    return table;
}

const std::vector<KeyArray>& keyArrays()
{
    static const std::vector<KeyArray> table = {
        {L("PVLKeySequenceDownKeys"), KeySequence::Rel_downKeys},
        {L("PVLKeySequenceMixedKeys"), KeySequence::Rel_mixedKeys},
        {L("PVLKeySequenceUpKeys"), KeySequence::Rel_upKeys},
    };
    return table;
}

const std::vector<AttributeKey>& keyKeys()
{
    // The key code and the two key times are written whenever they are set: a code of 0
    // is a real key and times below one second are real times.
    static const std::vector<AttributeKey> table = {
        {L("PVLKEYCharacter"), Key::Attr_character, W::NonEmpty},
        {L("PVLKEYCode"), Key::Attr_code, W::Set},
        {L("PVLKEYDown"), Key::Attr_down, W::Positive},
        {L("PVLKEYDownTime"), Key::Attr_downtime, W::Set},
        {L("PVLKEYDownTimeRequired"), Key::Attr_downtimeRequired, W::IntegerPartNonZero},
        {L("PVLKEYMeta"), Key::Attr_meta, W::NonEmpty},
        {L("PVLKEYOrderRelevant"), Key::Attr_orderRelevant, W::IntegerPartNonZero},
        {L("PVLKEYRequired"), Key::Attr_required, W::IntegerPartNonZero},
        {L("PVLKEYTime"), Key::Attr_time, W::Set},
    };
    return table;
}

const std::vector<QLatin1String>& retainedItemKeys()
{
    static const std::vector<QLatin1String> table = {
        L("PVLTBName"),
        L("PVLTouchBarTimeZoneLocation"),
        L("PVLTouchBarDefaultPlayer"),
        L("PVLTouchBarHideWhenNoPlayer"),
        L("PVLTouchBarButtonTextAlignment"),
        L("PVLTouchBarIconTextOffset"),
        L("PVLTouchBarEmojiHideBackButton"),
        L("PVLTBWidgetWidth"),
        L("PVLTouchBarButtonFontSize"),
        L("PVLTouchBarFontSize"),
        L("PVLTouchBarBringPlayerToFront"),
        L("PVLTouchBarHideCover"),
        L("PVLTouchBarFontColorAlternate"),
        L("PVLTouchBarFontColor"),
        L("PVLTouchBarLine1Format"),
        L("PVLTouchBarLine2Format"),
        L("PVLTouchBarHideWhenPaused"),
        L("PVLTouchBarLine1MaxChars"),
        L("PVLTouchBarLine2MaxChars"),
        L("PVLTBWeatherWidgetCustomIcons"),
        L("PVLTouchBarWeatherFormat"),
        L("PVLTouchBarWeatherUnit"),
        L("PVLTouchBarWeatherUseFahrenheit"),
        L("PVLTouchBarWeatherAutoLocation"),
        L("PVLTouchBarWeatherLatLon"),
        L("PVLTouchBarButtonCornerRadius"),
        L("PVLTouchBarApplyCornerRadiusTo"),
        L("PVLTouchBarAppleScriptStringRunOnInit"),
        L("PVLTouchBarBatteryHideOnCharging"),
        L("PVLTouchBarWeatherDay"),
        L("PVLTouchBarHideBatteryIcon"),
        L("PVLTouchBarCalendarDateFormat"),
        L("PVLTouchBarCalendarUseCalendarColor"),
        L("PVLTouchBarCalendarTodayView"),
        L("PVLTouchBarCalendarDisplayFormat"),
        L("PVLTouchBarCalendarShowDate"),
        L("PVLTouchBarCalendarOnlyCalendarsWithNames"),
        L("PVLTouchBarCalendarItemsToShow"),
        L("PVLTouchBarCalendarShowNextEventAlways"),
        L("PVLTouchBarClipboardManagerShowNormalItems"),
        L("PVLTouchBarClipboardManagerShowFavoriteItems"),
        L("PVLTouchBarClipboardManagerShowFavoriteItemsLast"),
        L("PVLTouchBarClipboardManagerMovePastedToFront"),
        L("PVLTouchBarClipboardManagerRestoreContent"),
        L("PVLTouchBarClipboardDefaultPasteOption"),
        L("PVLTouchBarClipboardMaxChars"),
        L("PVLTouchBarCalendarShowNextEvent"),
        L("PVLTouchBarCalendarTimeFormat"),
        L("PVLTouchBarCalendarDefaultApp"),
        L("PVLTouchBarReminderDefaultApp"),
        L("PVLTouchBarCalendarShowStatus"),
        L("PVLTouchBarCalendarTodayHighlightColor"),
        L("PVLTouchBarCalendarWeekendHighlightColor"),
        L("PVLTouchBarDateWidgetTimeZone"),
        L("PVLTouchBarSliderTriggerPercentage"),
        L("PVLTBDrawKnobWithoutPadding"),
        L("PVLTouchBarSliderDrawKnobBackground"),
        L("PVLKeepGroupOpenWhileSwitchingApps"),
        L("PVLTouchBarSliderDrawKnobIconWhite"),
        L("PVLTouchBarDateFormat"),
        L("PVLTouchBarItemIconWidth"),
        L("PVLTouchBarItemIconHeight"),
        L("PVLTouchBarItemPlacement"),
        L("PVLTouchBarItemPadding"),
        L("PVLTBWidgetDockOrder1"),
        L("PVLTBWidgetDockItemsToShow"),
        L("PVLTBWidgetDockHideFolders"),
        L("PVLTBWidgetDockHideQuit"),
        L("PVLTBWidgetDockHideRunning"),
        L("PVLTouchBarButtonWidth"),
        L("PVLTouchBarButtonUseFixedWidth"),
        L("PVLTouchBarFreeSpaceAfterButton"),
        L("PVLTouchBarButtonFontSizeLine2"),
        L("PVLTouchBarShowRemainingBatteryTime"),
        L("PVLTouchBarShowBatteryPercentage"),
        L("PVLTouchBarShowLeftIconForSlider"),
        L("PVLTouchBarShowRightIconForSlider"),
        L("PVLTouchBarButtonColor"),
        L("PVLTouchBarAlwaysShowButton"),
        L("PVLTouchBarShellScriptString"),
        L("PVLTouchBarAppleScriptString"),
        L("PVLTouchBarAppleScriptPath"),
        L("PVLTouchBarColorRegex"),
        L("PVLTouchBarAlternateBackgroundColor"),
        L("PVLTouchBarOnlyShowIcon"),
        L("PVLTouchBarScriptUpdateInterval"),
        L("PVLTouchBarLongPressActionName"),
        // Written by every writer and dropped by older readers.
        L("PVLTBAppSwitcherHideActiveApp"),
        L("PVLTouchBarShellScriptConfig"),
        L("PVLTouchBarFavoriteEmoji"),
        L("PVLTouchBarHideRecentlyUsedEmoji"),
    };
    return table;
}

QLatin1String gestureConfigKeyForTriggerId(qint64 triggerId)
{
    switch (triggerId) {
    case 643:
        return L("PVLTriggerName");
    case 607:
        return L("PVLDistributedNotificationName");
    case 642:
        return L("PVLShellScriptWidgetGestureConfig");
    case 641:
        return L("PVLMachineSerialNumber");
    default:
        return L("PVLAdditionalConfiguration");
    }
}

bool isScreenEdgeTrigger(qint64 triggerId)
{
    return (triggerId >= 609 && triggerId <= 612) || triggerId == 660 || triggerId == 661;
}

bool isProximityTrigger(qint64 triggerId)
{
    return triggerId >= 616 && triggerId <= 619;
}

bool isNamedWidget(qint64 triggerId)
{
    return triggerId == 639 || triggerId == 642 || triggerId == kTriggerWeatherWidget;
}

} // namespace PVLTriggerRecord
