/*
 * Holds the tables that tie the JSON keys of trigger records to attributes of the trigger, its
 * trait, its key sequence and its keys, together with helpers that check values and classify
 * trigger ids. The tables are static, built on first call and constant afterwards, and callers get
 * references to them. Several keys share one attribute, so the action or trigger number, or the
 * order of rows, decides what a stored value means. kindOfAttribute and the item table supply a
 * kind, and valueAsKind accepts, converts or refuses a JSON value for it.
 */
#include "presets/PVLTriggerRecordVocabulary.h"

#include "model/Gesture.h"
#include "model/Key.h"
#include "model/KeySequence.h"
#include "model/Trait.h"

#include <QLocale>

#include <cmath>

namespace PVLTriggerRecord {

namespace {

using L = QLatin1String;
using W = WrittenWhen;
using V = ValueKind;

// These trigger attributes are general-purpose slots: launchPath holds a URL for action 59, a
// delay for 129 and a UUID for 168. The short names keep the tables readable. Changing what one
// refers to changes every row that uses it.
constexpr int kLaunchPath = Gesture::Attr_launchPath;
constexpr int kAdditionalString = Gesture::Attr_additionalString;
constexpr int kAdditionalActionString = Gesture::Attr_additionalActionString;
constexpr int kAdditionalInteger = Gesture::Attr_additionalInteger;
constexpr int kGestureConfig = Gesture::Attr_gestureConfig;

} // namespace

// Each row lists the actions it applies to, the key and the attribute. An action with several
// parameters has several rows: 249 uses launchPath, additionalString and additionalActionString.
// Two rows for the same action must not share an attribute, or one parameter would appear under
// two keys. An example is action 168, where launchPath goes under "PVLDragPointUUID" and
// additionalString under "PVLResizeWindowToRect". Keys must be spelled as in the reader tables, or
// a written value would not be found again.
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

// Rows here carry no action number, so the key alone selects the attribute. Several keys lead to
// the same one; "PVLActionURLToLoad" and "PVLActionItemsToPaste" both fill launchPath. W::Set is
// spelled out in the first row because the members are initialised by position and ReadAs comes
// after it.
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

// Some attributes have more than one key because their meaning depends on the kind of trigger: the
// merge attribute is fed by "PVLMIDIValue", "PVLAutoAdaptToKeyboardLayout" and
// "PVLMergeIntoTouchBarGroups", and repeatDelay by "PVLRepeatDelay" and
// "PVLDelayBeforeTriggering". Moving such rows past each other can change which value remains when
// a record holds both keys.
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

// The reading side of actionParameters(), without action numbers, plus keys that table does not
// have, such as the widget and button names that fill the description. A new action parameter
// needs a row in both directions, unless another reader table already has its key. Many rows fill
// launchPath, so their relative order counts as soon as a record holds two of these keys.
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

// The two threshold attributes also serve drawings: leaveRSSI holds the required certainty and
// comeRSSI the direction setting. The trait attribute is shared as well, by the long-press action
// name and the trigger restrictions.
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

// Conditions differ by the kind of value. A pause of 0.25 seconds is positive and gets written,
// but its integer part is 0, so the condition used for the key count would have dropped it.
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

// Kept apart from keySequenceKeys() because these entries name relationships, not attributes: each
// key holds an array of key records, whose own keys are listed in keyKeys().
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

// The item settings that are retained, each with the kind its value must have. The kind decides
// what valueAsKind does with a mismatch: a font size given as "15" becomes the number 15, while a
// date format given as true is refused. V::Kept takes a value of any shape unchanged. A key
// missing from this table has no kind to be checked against, so a new item setting needs a row
// here.
const std::vector<ItemKey>& retainedItemKeys()
{
    static const std::vector<ItemKey> table = {
        {L("PVLTBName"), V::Kept},
        {L("PVLTouchBarTimeZoneLocation"), V::Text},
        {L("PVLTouchBarDefaultPlayer"), V::Number},
        {L("PVLTouchBarHideWhenNoPlayer"), V::Flag},
        {L("PVLTouchBarButtonTextAlignment"), V::Number},
        {L("PVLTouchBarIconTextOffset"), V::Number},
        {L("PVLTouchBarEmojiHideBackButton"), V::Flag},
        {L("PVLTBWidgetWidth"), V::Number},
        {L("PVLTouchBarButtonFontSize"), V::Number},
        {L("PVLTouchBarFontSize"), V::Kept},
        {L("PVLTouchBarBringPlayerToFront"), V::Number},
        {L("PVLTouchBarHideCover"), V::Number},
        {L("PVLTouchBarFontColorAlternate"), V::Text},
        {L("PVLTouchBarFontColor"), V::Text},
        {L("PVLTouchBarLine1Format"), V::Text},
        {L("PVLTouchBarLine2Format"), V::Text},
        {L("PVLTouchBarHideWhenPaused"), V::Number},
        {L("PVLTouchBarLine1MaxChars"), V::Number},
        {L("PVLTouchBarLine2MaxChars"), V::Number},
        {L("PVLTBWeatherWidgetCustomIcons"), V::Kept},
        {L("PVLTouchBarWeatherFormat"), V::Text},
        {L("PVLTouchBarWeatherUnit"), V::Number},
        {L("PVLTouchBarWeatherUseFahrenheit"), V::Kept},
        {L("PVLTouchBarWeatherAutoLocation"), V::Flag},
        {L("PVLTouchBarWeatherLatLon"), V::Text},
        {L("PVLTouchBarButtonCornerRadius"), V::Number},
        {L("PVLTouchBarApplyCornerRadiusTo"), V::Number},
        {L("PVLTouchBarAppleScriptStringRunOnInit"), V::Flag},
        {L("PVLTouchBarBatteryHideOnCharging"), V::Flag},
        {L("PVLTouchBarWeatherDay"), V::Number},
        {L("PVLTouchBarHideBatteryIcon"), V::Flag},
        {L("PVLTouchBarCalendarDateFormat"), V::Text},
        {L("PVLTouchBarCalendarUseCalendarColor"), V::Flag},
        {L("PVLTouchBarCalendarTodayView"), V::Flag},
        {L("PVLTouchBarCalendarDisplayFormat"), V::Text},
        {L("PVLTouchBarCalendarShowDate"), V::Flag},
        {L("PVLTouchBarCalendarOnlyCalendarsWithNames"), V::Text},
        {L("PVLTouchBarCalendarItemsToShow"), V::Number},
        {L("PVLTouchBarCalendarShowNextEventAlways"), V::Flag},
        {L("PVLTouchBarClipboardManagerShowNormalItems"), V::Number},
        {L("PVLTouchBarClipboardManagerShowFavoriteItems"), V::Number},
        {L("PVLTouchBarClipboardManagerShowFavoriteItemsLast"), V::Flag},
        {L("PVLTouchBarClipboardManagerMovePastedToFront"), V::Flag},
        {L("PVLTouchBarClipboardManagerRestoreContent"), V::Flag},
        {L("PVLTouchBarClipboardDefaultPasteOption"), V::Number},
        {L("PVLTouchBarClipboardMaxChars"), V::Number},
        {L("PVLTouchBarCalendarShowNextEvent"), V::Number},
        {L("PVLTouchBarCalendarTimeFormat"), V::Text},
        {L("PVLTouchBarCalendarDefaultApp"), V::Number},
        {L("PVLTouchBarReminderDefaultApp"), V::Number},
        {L("PVLTouchBarCalendarShowStatus"), V::Flag},
        {L("PVLTouchBarCalendarTodayHighlightColor"), V::Text},
        {L("PVLTouchBarCalendarWeekendHighlightColor"), V::Text},
        {L("PVLTouchBarDateWidgetTimeZone"), V::Number},
        {L("PVLTouchBarSliderTriggerPercentage"), V::Number},
        {L("PVLTBDrawKnobWithoutPadding"), V::Flag},
        {L("PVLTouchBarSliderDrawKnobBackground"), V::Flag},
        {L("PVLKeepGroupOpenWhileSwitchingApps"), V::Flag},
        {L("PVLTouchBarSliderDrawKnobIconWhite"), V::Flag},
        {L("PVLTouchBarDateFormat"), V::Text},
        {L("PVLTouchBarItemIconWidth"), V::Number},
        {L("PVLTouchBarItemIconHeight"), V::Number},
        {L("PVLTouchBarItemPlacement"), V::Number},
        {L("PVLTouchBarItemPadding"), V::Number},
        {L("PVLTBWidgetDockOrder1"), V::Number},
        {L("PVLTBWidgetDockItemsToShow"), V::Text},
        {L("PVLTBWidgetDockHideFolders"), V::Flag},
        {L("PVLTBWidgetDockHideQuit"), V::Flag},
        {L("PVLTBWidgetDockHideRunning"), V::Flag},
        {L("PVLTouchBarButtonWidth"), V::Number},
        {L("PVLTouchBarButtonUseFixedWidth"), V::Flag},
        {L("PVLTouchBarFreeSpaceAfterButton"), V::Number},
        {L("PVLTouchBarButtonFontSizeLine2"), V::Number},
        {L("PVLTouchBarShowRemainingBatteryTime"), V::Flag},
        {L("PVLTouchBarShowBatteryPercentage"), V::Flag},
        {L("PVLTouchBarShowLeftIconForSlider"), V::Flag},
        {L("PVLTouchBarShowRightIconForSlider"), V::Flag},
        {L("PVLTouchBarButtonColor"), V::Text},
        {L("PVLTouchBarAlwaysShowButton"), V::Flag},
        {L("PVLTouchBarShellScriptString"), V::Text},
        {L("PVLTouchBarAppleScriptString"), V::Text},
        {L("PVLTouchBarAppleScriptPath"), V::Text},
        {L("PVLTouchBarColorRegex"), V::Text},
        {L("PVLTouchBarAlternateBackgroundColor"), V::Text},
        {L("PVLTouchBarOnlyShowIcon"), V::Flag},
        {L("PVLTouchBarScriptUpdateInterval"), V::Number},
        {L("PVLTouchBarLongPressActionName"), V::Text},
        // Written by every writer and dropped by older readers.
        {L("PVLTBAppSwitcherHideActiveApp"), V::Flag},
        {L("PVLTouchBarShellScriptConfig"), V::Kept},
        {L("PVLTouchBarFavoriteEmoji"), V::Text},
        {L("PVLTouchBarHideRecentlyUsedEmoji"), V::Flag},
    };
    return table;
}

// Returns the value in a form that fits the kind, or none with the reason in why. The reason is
// set only on refusal, and why must not be null then, as it is written through unchecked. Arrays
// and objects pass for Kept alone.
std::optional<QJsonValue> valueAsKind(const QJsonValue& value, ValueKind kind, QString* why)
{
    // Null passes for every kind, so a key that is present without a value does not count as an
    // error.
    if (kind == ValueKind::Kept || value.isNull())
        return value;
    if (kind == ValueKind::Text) {
        if (value.isString())
            return value;
        if (value.isDouble()) {
            // The shortest text that reads back as the same number: 0.46, not 0.46000000000000002.
            const double d = value.toDouble();
            // A whole number below 1e15 in size is printed as an integer, so 5.0 becomes "5"
            // rather than a form with an exponent. The bound keeps the cast within qint64 and in
            // the range where a double holds whole numbers exactly. Larger numbers and fractions
            // take the shortest form.
            return QJsonValue(d == std::trunc(d) && std::fabs(d) < 1e15 ? QString::number(qint64(d))
                                                                        : QString::number(d, 'g', QLocale::FloatingPointShortest));
        }
        *why = QStringLiteral("not text");
        return std::nullopt;
    }
    // Readers of numbers take true and false as 1 and 0, readers of flags any number.
    if (value.isDouble() || value.isBool())
        return value;
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        bool numeric = false;
        const double d = text.toDouble(&numeric);
        if (numeric && std::isfinite(d))
            return d == std::trunc(d) && std::fabs(d) < 1e15 ? QJsonValue(qint64(d)) : QJsonValue(d);
        // Just the exact lower-case words count, and for flags only: "True" is refused, and the
        // text "true" is refused where a number is wanted, although the JSON value true passes
        // there.
        if (kind == ValueKind::Flag && (text == QLatin1String("true") || text == QLatin1String("false")))
            return QJsonValue(text == QLatin1String("true"));
    }
    *why = kind == ValueKind::Flag ? QStringLiteral("not true or false") : QStringLiteral("not a number");
    return std::nullopt;
}

// Derives the kind to check from the type of the attribute that a key feeds. The three numeric
// types share one kind, so a fraction is not refused for an integer attribute at this stage. Types
// outside the list become Kept and pass unchecked.
ValueKind kindOfAttribute(pvl::AttributeType type)
{
    switch (type) {
    case pvl::AttributeType::String:
        return ValueKind::Text;
    case pvl::AttributeType::Boolean:
        return ValueKind::Flag;
    case pvl::AttributeType::Integer:
    case pvl::AttributeType::Double:
    case pvl::AttributeType::Number:
        return ValueKind::Number;
    default:
        return ValueKind::Kept;
    }
}

// One configuration value goes by different keys depending on the trigger id: 643 gives
// "PVLTriggerName", 641 "PVLMachineSerialNumber", and an id without a case falls back to
// "PVLAdditionalConfiguration". The key for 642 also stands in readerActionParameters(), where it
// feeds gestureConfig. A new case therefore needs its key in a reader table as well.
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

// Both ends of the range count, so 609 and 612 match and 613 does not; 660 and 661 lie outside the
// block and are tested singly.
bool isScreenEdgeTrigger(qint64 triggerId)
{
    return (triggerId >= 609 && triggerId <= 612) || triggerId == 660 || triggerId == 661;
}

// Covers the four ids from 616 to 619, both ends included.
bool isProximityTrigger(qint64 triggerId)
{
    return triggerId >= 616 && triggerId <= 619;
}

// Id 642 is also a case of gestureConfigKeyForTriggerId, so a change to that id has to be made in
// both places.
bool isNamedWidget(qint64 triggerId)
{
    return triggerId == 639 || triggerId == 642 || triggerId == kTriggerWeatherWidget;
}

} // namespace PVLTriggerRecord
