/*
 * Writes the values of a Touch Bar item form back to its trigger row, and prepares the form when
 * the item's type changes. A save first copies plain attributes onto the trigger, then parses the
 * trigger's JSON settings, merges common and type-specific keys into them, stores the result and
 * schedules a rebuild of the Touch Bar. A type change puts starting values for the new type into
 * the changed form values, sets a few attributes at once and schedules delayed list refreshes.
 * Form values are looked up by field id, and in most places an absent field or one of the wrong
 * kind leaves the stored value alone.
 */
#include "preferences/ConfigDicts/PVLFormTouchBarSaveBlock.h"

#include "preferences/ConfigDicts/PVLTouchBarItemWriting.h"
#include "preferences/PVLPreferencesColumns.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/forms/PVLFormService.h"
#include "preferences/forms/PVLWindowFormServiceBridge.h"

#include "app/PVLColor.h"
#include "app/PVLLog.h"
#include "model/Gesture.h"
#include "model/Trait.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "touchbar/PVLTouchBarItemSettings.h"
#include "touchbar/PVLTouchBarItemSettingsKeys.h"

#include <QColor>
#include <QPointer>

#include <cmath>

namespace {

namespace Keys = PVLTouchBarItemSettingsKeys;
using Kind = PVLFormTouchBarSaveBlock::Kind;
using JsonRow = PVLFormTouchBarSaveBlock::JsonRow;

// Trigger types as gestureType() returns them. typeRows() and seedsForType() repeat several of
// these as plain numbers (651, 652 and 633, for instance), so a changed number has to be changed
// there too.
constexpr qint64 kSeparator = 202;
constexpr qint64 kGroup = 630;
constexpr qint64 kDateWidget = 633;
constexpr qint64 kScriptSlider = 638;
constexpr qint64 kScriptWidget = 639;
constexpr qint64 kShellWidget = 642;
constexpr qint64 kWeather = 651;
constexpr qint64 kNowPlaying = 652;
constexpr qint64 kPlugin = 657;

// Action numbers that changeType() assigns to a trigger when its new type needs a matching action.
constexpr qint64 kRunAppleScriptAction = 195;
constexpr qint64 kPlayPauseAction = 23;

// Booleans count as numbers, so that a switch field passes Kind::Number. copyRows() then stores
// such a value in the JSON as the boolean it is.
bool isNumber(const QVariant& v)
{
    return PVLFormIsNumber(v) || v.typeId() == QMetaType::Bool;
}

// Decides whether a form value may be used for a field of the given kind. A rejected value is
// treated by field() just like an absent one.
bool takes(const QVariant& v, Kind kind)
{
    // An invalid variant means that the form did not supply the field, so it fails even for
    // Kind::Any.
    if (!v.isValid())
        return false;
    // The null object passes for every kind because it is a request to clear. Callers that need a
    // real number must therefore test isNumber() again after field().
    if (PVLFormIsNullObject(v))
        return true;
    switch (kind) {
    case Kind::Any:
        return true;
    case Kind::Number:
        return isNumber(v);
    case Kind::String:
        return v.typeId() == QMetaType::QString;
    case Kind::Data:
        return v.typeId() == QMetaType::QByteArray;
    case Kind::Map:
        return v.typeId() == QMetaType::QVariantMap;
    }
    return false;
}

// The field's value when present and of the kind; invalid otherwise.
QVariant field(const PVLFormValues& values, const char* id, Kind kind = Kind::Any)
{
    const QVariant v = values.value(QLatin1String(id));
    return takes(v, kind) ? v : QVariant();
}

// A form value as a stored attribute takes it: the null object clears.
QVariant storable(const QVariant& v)
{
    // An invalid variant is what clears an attribute, so the null object must not reach
    // setValueForKey() itself.
    return PVLFormIsNullObject(v) ? QVariant() : v;
}

// A form value as a settings value: colours as colour strings, the null object as JSON null.
QVariant jsonValue(const QVariant& v)
{
    if (v.typeId() == QMetaType::QColor)
        return PVLColor::stringFromColor(v.value<QColor>());
    return v;
}

// ---- table G ---------------------------------------------------------------------------------

struct AttributeRow
{
    // Links a form field to the attribute name given to setValueForKey(). The kind keeps a value
    // of another type out of the attribute.
    const char* fieldID;
    const char* attribute;
    Kind kind;
};

// Copied when present, in this order (before the repeat switch).
const AttributeRow kAttributeRows[] = {
    {"SeparatorBackgroundColor", "gestureConfig", Kind::String},
    {"SeparatorFontColor", "additionalString", Kind::String},
    {"SeparatorBackgroundColorDark", "additionalActionString", Kind::String},
    {"SeparatorFontColorDark", "additionalInteger", Kind::String},
    {"mergeIntoGroup", "merge", Kind::Number},
    {"displayOrder", "displayOrder", Kind::Number},
    {"gestureName", "desc", Kind::String},
    {"iconData", "icondata", Kind::Data},
    {"alternateIconData", "icondata2", Kind::Data},
    {"knobIconData", "icondata3", Kind::Data},
    {"repeatRate", "repeatRate", Kind::Number},
    {"repeatDelay", "repeatDelay", Kind::Number},
};

// The gestures on the bar itself; they win over the rows above.
const AttributeRow kGestureRows[] = {
    {"tbGestureGlobal", "triggerOnDown", Kind::Number},
    {"tbGestureRepeat", "repeatRate", Kind::Number},
    {"tbGestureMods", "modifierKeys", Kind::Number},
};

// Attributes whose field is absent or of the wrong kind keep their value, while the null object
// clears them. The rows parameter is generic so that arrays of different lengths can be passed by
// reference and still be looped over.
void copyAttributes(Gesture* trigger, const PVLFormValues& values, const auto& rows)
{
    for (const AttributeRow& row : rows)
        if (const QVariant v = field(values, row.fieldID, row.kind); v.isValid())
            trigger->setValueForKey(QLatin1String(row.attribute), storable(v));
}

// The order of the steps matters, because several of them write the same attribute and the last
// one wins. With repeatRate 0.5 and repeatEnabled false, the rows store 0.5 and the switch then
// sets 0; a tbGestureRepeat of 1 would finally make it 1.
void writeAttributes(Gesture* trigger, const PVLFormValues& values)
{
    // The type arrives either as a plain number or as a catalogue entry whose "tag" holds the
    // number. Anything else leaves the trigger's type unchanged.
    const QVariant type = field(values, "triggerType");
    if (isNumber(type))
        trigger->setGestureType(type.toLongLong());
    else if (type.typeId() == QMetaType::QVariantMap && isNumber(type.toMap().value(QStringLiteral("tag"))))
        trigger->setGestureType(type.toMap().value(QStringLiteral("tag")).toLongLong());

    // The mode decides whether modifiers are written at all. The keys are passed on in three
    // states: no optional when the field is absent, an optional holding an invalid variant when it
    // is null, and otherwise the value.
    if (const QVariant mode = field(values, "modifierMode", Kind::Number); isNumber(mode)) {
        const QVariant keys = field(values, "modifierKeys", Kind::Number);
        PVLTouchBarItemWriting::writeModifiers(trigger, mode.toLongLong(),
                                               keys.isValid() ? std::optional<QVariant>(storable(keys)) : std::nullopt);
    }
    copyAttributes(trigger, values, kAttributeRows);

    // Without a usable repeatEnabled value, whatever the rows above stored stays in place.
    if (const QVariant repeat = field(values, "repeatEnabled", Kind::Number); isNumber(repeat)) {
        if (repeat.toBool()) {
            // Written again although the rows have already copied it: with repeating on, a missing
            // rate or delay is passed on as an invalid variant, where the rows would have skipped
            // it.
            trigger->setValueForKey(QStringLiteral("repeatRate"), storable(field(values, "repeatRate", Kind::Number)));
            trigger->setValueForKey(QStringLiteral("repeatDelay"),
                                    storable(field(values, "repeatDelay", Kind::Number)));
        } else {
            // Switching the repeat off overrides a rate and delay that came with the same form
            // values.
            trigger->setRepeatRate(0);
            trigger->setRepeatDelay(0);
        }
    }
    // Has to run after the repeat switch, since tbGestureRepeat and the switch both write
    // repeatRate.
    copyAttributes(trigger, values, kGestureRows);
}

// ---- table J and the per-type keys ------------------------------------------------------------

void copyRows(QVariantMap& json, const PVLFormValues& values, const QList<JsonRow>& rows)
{
    for (const JsonRow& row : rows)
        if (const QVariant v = field(values, row.fieldID, row.kind); v.isValid())
            json.insert(row.key, jsonValue(v));
}

// A size field: a positive number as it is, else the default's whole number.
void writeIconSize(QVariantMap& json, const PVLFormValues& values, const char* id, const QString& key,
                   const char* defaultKey)
{
    // Read without a kind check, because a value that cannot be converted gives 0 and so ends up
    // at the default. Only an absent field leaves the stored size alone.
    const QVariant v = values.value(QLatin1String(id));
    if (!v.isValid())
        return;
    const double size = v.toDouble();
    // Infinity would pass the comparison with zero, hence the separate test. A size of 22 is
    // stored as 22, while 0, -5 and infinity all take the default.
    if (std::isfinite(size) && size > 0)
        json.insert(key, size);
    else
        json.insert(key, pvl::UserDefaults::standard().integerForKey(QLatin1String(defaultKey)));
}

// Writes the settings that do not depend on the item's type. Some go to the trait as well as to
// the JSON, so the trait must exist already; save() makes sure of that first.
void writeCommonKeys(QVariantMap& json, Trait* trait, const PVLFormValues& values)
{
    // An empty name clears the label.
    if (const QVariant name = field(values, "gestureName", Kind::String); name.isValid()) {
        // The key is removed instead of being stored as an empty string, so the settings then hold
        // no label at all. The desc attribute is written separately, by the attribute rows.
        if (name.toString().isEmpty() || PVLFormIsNullObject(name))
            json.remove(Keys::kButtonName);
        else
            json.insert(Keys::kButtonName, name.toString());
    }
    // A width of 200 is stored; 0, a negative width or the null object leaves the earlier width in
    // the settings.
    if (const QVariant width = field(values, "appSwitcherWidth", Kind::Number); isNumber(width) && width.toDouble() > 0)
        json.insert(Keys::kWidgetWidth, width.toDouble());
    copyRows(json, values, PVLFormTouchBarSaveBlock::commonRows());
    writeIconSize(json, values, "iconWidth", Keys::kItemIconWidth, "PVLDefaultTBIconWidth");
    writeIconSize(json, values, "iconHeight", Keys::kItemIconHeight, "PVLDefaultTBIconHeight");
    // The placement is kept in two places that must agree. A null object is put into the JSON as
    // it is but clears the trait's attribute, which is why only the second write goes through
    // storable().
    if (const QVariant placement = field(values, "itemPlacement", Kind::Number); placement.isValid()) {
        json.insert(Keys::kItemPlacement, placement);
        trait->setValueForKey(QStringLiteral("itemPlacement"), storable(placement));
    }
    // Kept both in the JSON and in the trait's own attribute, with null handled as for the
    // placement.
    if (const QVariant name = field(values, "namedTriggerName", Kind::String); name.isValid()) {
        json.insert(Keys::kLongPressActionName, name);
        trait->setValueForKey(QStringLiteral("trait"), storable(name));
    }
}

void writeDateWidget(QVariantMap& json, const PVLFormValues& values)
{
    // Only when the field came with the values: a multi-selection save that did not
    // touch it leaves each item's zone as it was.
    if (values.contains(QStringLiteral("timeZoneGMT"))) {
        // Once the field is present, something is always stored: a null, non-numeric or non-finite
        // offset counts as 0 hours.
        const QVariant offset = field(values, "timeZoneGMT", Kind::Number);
        const double hours = isNumber(offset) && std::isfinite(offset.toDouble()) ? offset.toDouble() : 0;
        json.insert(Keys::kDateWidgetTimeZone, PVLTouchBarItemWriting::storedTimeZone(hours));
    }
    // The form holds a position in the zone list and the settings hold the zone's name. A position
    // for which timeZoneName() gives no name leaves the stored name in place.
    if (const QVariant index = field(values, "selectedTimeZone", Kind::Number); isNumber(index)) {
        if (const std::optional<QString> zone = PVLTouchBarItemWriting::timeZoneName(index.toLongLong()))
            json.insert(Keys::kTimeZoneLocation, *zone);
    }
}

// Copies the script part of the form into flat settings keys. If the field is present but is no
// map, an empty map is used, so the script text stays as it was and the use-path flag becomes 0.
void writeScriptSettings(QVariantMap& json, const PVLFormValues& values)
{
    if (!values.contains(QStringLiteral("scriptSettings")))
        return;
    const QVariantMap script = field(values, "scriptSettings", Kind::Map).toMap();
    for (const QString& key : {Keys::kAppleScriptString, Keys::kScriptType})
        if (script.contains(key))
            json.insert(key, script.value(key));
    // The flag is rewritten as 1 or 0 on each pass through here. With the flag off, a path that is
    // already in the settings is left there and not updated.
    if (script.value(Keys::kAppleScriptUsePath).toBool()) {
        if (script.contains(Keys::kAppleScriptPath))
            json.insert(Keys::kAppleScriptPath, script.value(Keys::kAppleScriptPath));
        json.insert(Keys::kAppleScriptUsePath, 1);
    } else {
        json.insert(Keys::kAppleScriptUsePath, 0);
    }
}

// The config goes to the trigger's gestureConfig attribute, and only the script text goes to the
// JSON.
void writeShellSettings(QVariantMap& json, Gesture* trigger, const PVLFormValues& values)
{
    const QVariant settings = field(values, "shellScriptSettings", Kind::Map);
    if (!settings.isValid())
        return;
    const QVariantMap shell = settings.toMap();
    // Written even when the map has no config entry, whereas the script text is skipped if
    // missing. Code that fills shellScriptSettings should therefore supply the config along with
    // the text, as the seeds for this type do.
    trigger->setValueForKey(QStringLiteral("gestureConfig"), shell.value(Keys::kShellScriptConfig));
    if (shell.contains(Keys::kShellScriptString))
        json.insert(Keys::kShellScriptString, shell.value(Keys::kShellScriptString));
}

void writeWeatherIcons(QVariantMap& json, Gesture* trigger, const PVLFormValues& values)
{
    // Holds only icons that carry data, keyed by archive key; absent and null ones are left out.
    // The decision whether the set is complete is left to the shared writer.
    QVariantMap icons;
    for (const PVLTouchBarItemWriting::WeatherIcon& icon : PVLTouchBarItemWriting::weatherIcons())
        if (const QVariant v = field(values, icon.fieldID, Kind::Data); v.isValid() && !PVLFormIsNullObject(v))
            icons.insert(QLatin1String(icon.archiveKey), v);
    using Result = PVLTouchBarItemWriting::WeatherIconsResult;
    // The custom-icons flag is set only when a full set is in place, whether just written or
    // already there. The other two results leave the flag as it was.
    switch (PVLTouchBarItemWriting::writeWeatherIcons(trigger, icons)) {
    case Result::Incomplete:
        PVLLog("FORM", "there is not all icons set");
        break;
    case Result::Unchanged:
    case Result::Written:
        json.insert(Keys::kWeatherWidgetCustomIcons, true);
        break;
    case Result::Failed:
        break;
    }
}

// Adds the keys that belong to the trigger's current type. The type is read from the trigger and
// not from the form, so writeAttributes() must have run first to store a newly chosen one.
void writeTypeKeys(QVariantMap& json, Gesture* trigger, const PVLFormValues& values)
{
    const qint64 type = trigger->gestureType();
    // There is no early exit, because a type may appear in more than one group: 638 gets both the
    // slider rows and the script interval rows.
    for (const PVLFormTouchBarSaveBlock::TypeRows& rows : PVLFormTouchBarSaveBlock::typeRows())
        if (rows.types.contains(type))
            copyRows(json, values, rows.rows);
    // Plugin variables have no table: the form's field id is also the settings key, and the prefix
    // alone selects them. No kind is checked, so a value of any type is passed on.
    if (type == kPlugin) {
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it.key().startsWith(Keys::kPluginVariablePrefix))
                json.insert(it.key(), jsonValue(it.value()));
    }
    if (type == kWeather)
        writeWeatherIcons(json, trigger, values);
    if (type == kDateWidget)
        writeDateWidget(json, values);
    if (type == kScriptSlider || type == kScriptWidget)
        writeScriptSettings(json, values);
    if (type == kShellWidget)
        writeShellSettings(json, trigger, values);
    // Only when the field came with the values (see the date widget).
    if (type == kGroup && values.contains(QStringLiteral("keepGroupOpen")))
        json.insert(Keys::kKeepGroupOpenWhileSwitchingApps, field(values, "keepGroupOpen", Kind::Number).toBool());
}

// ---- type change ------------------------------------------------------------------------------

PVLRootPreferencesWC* rootOf(PVLFormService* service)
{
    // Gives null when there is no service, when it has no window, or when the window is not a
    // bridge of this type.
    auto* bridge = service ? dynamic_cast<PVLWindowFormServiceBridge*>(service->window()) : nullptr;
    return bridge ? bridge->rootWC() : nullptr;
}

// The window is taken now; a window closed before the refresh is not used.
void scheduleListRefresh(PVLFormService* service, bool outline)
{
    // The guarded pointer turns null if the window object is destroyed during the delay, so the
    // refresh function must accept null. The service itself is not captured, so it need not
    // outlive the delay.
    const QPointer<PVLRootPreferencesWC> root = rootOf(service);
    pvl::clock().callAfter(PVLFormTouchBarSaveBlock::kListRefreshDelay, [root, outline] {
        // The functions are looked up when the delay ends and not when the refresh is scheduled,
        // so a replacement made in between takes effect. An empty function means no refresh.
        const PVLFormTouchBarSaveBlock::ListRefresh& lists = PVLFormTouchBarSaveBlock::listRefresh();
        const auto& refresh = outline ? lists.refreshOutline : lists.reloadLevel3;
        if (refresh)
            refresh(root.data());
    });
}

// Starting texts for new script items. The first three are offered through the form seeds, while
// kSliderAction is written straight to the trigger by changeType().
const QString kExampleAppleScript =
    QStringLiteral("return do shell script \"date\" #example: execute a shell script and use the result");
const QString kExampleShellScript = QStringLiteral("#example:\n{ echo \"Current Time: \" & date; }  | tr -d '\\n'");
const QString kSliderScript = QStringLiteral("#enter your script here:\nreturn 0.5");
const QString kSliderAction = QStringLiteral("on pvlWidgetSliderMoved(sliderValue)\n\n#example to change system "
                                             "volume:\nset volume output volume sliderValue * 100\n\nend "
                                             "pvlWidgetSliderMoved");

} // namespace

// Settings copied for items of any type. Fields that need more than a copy, such as the name, the
// width and the icon sizes, are handled in writeCommonKeys() instead. The list is built once, on
// the first call.
const QList<JsonRow>& PVLFormTouchBarSaveBlock::commonRows()
{
    static const QList<JsonRow> kRows = {
        {"appSwitcherHideActiveApp", Keys::kAppSwitcherHideActiveApp, Kind::Number},
        {"dockOrder1", Keys::kWidgetDockOrder1, Kind::Number},
        {"dockHideRunning", Keys::kWidgetDockHideRunning, Kind::Number},
        {"dockHideQuit", Keys::kWidgetDockHideQuit, Kind::Number},
        {"dockHideFolders", Keys::kWidgetDockHideFolders, Kind::Number},
        {"dockAppNames", Keys::kWidgetDockItemsToShow, Kind::String},
        {"fontSize", Keys::kButtonFontSize, Kind::Number},
        {"fontSizeLine2", Keys::kButtonFontSizeLine2, Kind::Number},
        {"cornerRadius", Keys::kButtonCornerRadius, Kind::Number},
        {"fixedWidth", Keys::kButtonWidth, Kind::Number},
        {"useFixedWidth", Keys::kButtonUseFixedWidth, Kind::Number},
        {"textAlignment", Keys::kButtonTextAlignment, Kind::Number},
        {"buttonColorString", Keys::kButtonColor},
        {"buttonColor2String", Keys::kAlternateBackgroundColor},
        {"applyCornerRadiusTo", Keys::kApplyCornerRadiusTo, Kind::Number},
        {"fontColor", Keys::kFontColor},
        {"fontColorAlternate", Keys::kFontColorAlternate},
        {"freeSpaceAfter", Keys::kFreeSpaceAfterButton, Kind::Number},
        {"alwaysShow", Keys::kAlwaysShowButton, Kind::Number},
        {"onlyShowIcon", Keys::kOnlyShowIcon, Kind::Number},
        {"itemPadding", Keys::kItemPadding, Kind::Number},
        {"regex", Keys::kColorRegex, Kind::String},
    };
    return kRows;
}

// Settings copied only for the listed types. A field added here is stored on save, but its
// starting value for a new item belongs in seedsForType(). Fields that need converting, such as
// the time zone, are handled in writeTypeKeys().
const QList<PVLFormTouchBarSaveBlock::TypeRows>& PVLFormTouchBarSaveBlock::typeRows()
{
    static const QList<TypeRows> kRows = {
        {{668},
         {{"normalItems", Keys::kClipboardManagerShowNormalItems},
          {"favoriteItems", Keys::kClipboardManagerShowFavoriteItems},
          {"showFavoritesAt", Keys::kClipboardManagerShowFavoriteItemsLast},
          {"defaultPasteAction", Keys::kClipboardDefaultPasteOption},
          {"numberOfCharsPerLine", Keys::kClipboardMaxChars},
          {"restorePreviousClipboardContentAfterPasting", Keys::kClipboardManagerRestoreContent},
          {"movePastedToFront", Keys::kClipboardManagerMovePastedToFront}}},
        {{658, 659},
         {{"calDateFormat", Keys::kCalendarDateFormat},
          {"calTimeFormat", Keys::kCalendarTimeFormat},
          {"useCalendarColor", Keys::kCalendarUseCalendarColor},
          {"openTodayView", Keys::kCalendarTodayView},
          {"displayFormat", Keys::kCalendarDisplayFormat},
          {"showDate", Keys::kCalendarShowDate},
          {"showNextEvent", Keys::kCalendarShowNextEvent},
          {"calNames", Keys::kCalendarOnlyCalendarsWithNames},
          {"showNextEventEvenIf", Keys::kCalendarShowNextEventAlways},
          {"defaultCalendarApp", Keys::kCalendarDefaultApp},
          {"defaultReminderApp", Keys::kReminderDefaultApp},
          {"showEventStatus", Keys::kCalendarShowStatus},
          {"todayHighlightColor", Keys::kCalendarTodayHighlightColor},
          {"calendarItemsToShow", Keys::kCalendarItemsToShow},
          {"weekendHighlightColor", Keys::kCalendarWeekendHighlightColor}}},
        {{651},
         {{"iconTextOffset", Keys::kIconTextOffset, Kind::Number},
          {"weatherDay", Keys::kWeatherDay, Kind::Number},
          {"autoLocation", Keys::kWeatherAutoLocation, Kind::Number},
          {"latitudeLongitude", Keys::kWeatherLatLon, Kind::String},
          {"useFahrenheit", Keys::kWeatherUnit, Kind::Number},
          {"weatherDisplayFormat", Keys::kWeatherFormat, Kind::String}}},
        {{652},
         {{"bringPlayerToFront", Keys::kBringPlayerToFront, Kind::Number},
          {"hideWhenNoPlayer", Keys::kHideWhenNoPlayer, Kind::Number},
          {"hideCover", Keys::kHideCover, Kind::Number},
          {"line1Format", Keys::kLine1Format, Kind::String},
          {"line2Format", Keys::kLine2Format, Kind::String},
          {"hideWhenPaused", Keys::kHideWhenPaused, Kind::Number},
          {"line1MaxChars", Keys::kLine1MaxChars, Kind::Number},
          {"line2MaxChars", Keys::kLine2MaxChars, Kind::Number},
          {"defaultPlayer", Keys::kDefaultPlayer, Kind::Number}}},
        {{633}, {{"dateTimeFormat", Keys::kDateFormat, Kind::String}}},
        {{640},
         {{"favoriteEmoji", Keys::kFavoriteEmoji, Kind::String},
          {"hideRecentlyUsed", Keys::kHideRecentlyUsedEmoji, Kind::Number},
          {"hideScrollbackButton", Keys::kEmojiHideBackButton, Kind::Number}}},
        {{632},
         {{"hideWhileCharging", Keys::kBatteryHideOnCharging, Kind::Number},
          {"showRemainingBatteryTimeB", Keys::kShowRemainingBatteryTime, Kind::Number},
          {"showBatteryPercentageB", Keys::kShowBatteryPercentage, Kind::Number},
          {"hideBatteryIcon", Keys::kHideBatteryIcon, Kind::Number}}},
        {{636, 637, 638},
         {{"showLeftIconForSlider", Keys::kShowLeftIconForSlider, Kind::Number},
          {"showRightIconForSlider", Keys::kShowRightIconForSlider, Kind::Number},
          {"slideTriggerPercentage", Keys::kSliderTriggerPercentage, Kind::Number},
          {"drawKnobIconWhite", Keys::kSliderDrawKnobIconWhite, Kind::Number},
          {"drawKnobBackground", Keys::kSliderDrawKnobBackground, Kind::Number},
          {"doNotDrawKnobWithPadding", Keys::kDrawKnobWithoutPadding, Kind::Number}}},
        {{638, 639, 642},
         {{"updateInterval", Keys::kScriptUpdateInterval, Kind::Number},
          {"alwaysRunOnInit", Keys::kAppleScriptStringRunOnInit, Kind::Number}}},
    };
    return kRows;
}

// Starting form values for an item that has just become the given type. The keys are form field
// ids, not settings keys, so the values reach the trigger only through a later save.
PVLFormValues PVLFormTouchBarSaveBlock::seedsForType(qint64 type)
{
    switch (type) {
    case 633:
        return {{"dateTimeFormat", QStringLiteral("E hh:mm a")},
                {"timeZoneGMT", 0},
                {"selectedTimeZone", 1},
                {"onlyShowIcon", false}};
    case 635:
    case 636:
    case 637:
    case 638:
    case 656:
    case 658: {
        // One set serves six types, and save() stores only what suits the type: scriptSettings,
        // for example, is written for 638 but ignored for 636.
        PVLFormValues seeds{{"appSwitcherWidth", 200},
                            {"showLeftIconForSlider", true},
                            {"showRightIconForSlider", true},
                            {"drawKnobBackground", true},
                            {"doNotDrawKnobWithPadding", false},
                            {"buttonColorString", QStringLiteral("221.000000, 0.000000, 0.000000, 255.000000")},
                            {"itemPlacement", 1},
                            {"scriptSettings", QVariantMap{{Keys::kAppleScriptString, kSliderScript}}},
                            {"onlyShowIcon", false}};
        // The insert replaces the shared width, so this type starts at 500 and not at 200.
        if (type == 658) {
            seeds.insert(QStringLiteral("appSwitcherWidth"), 500);
            seeds.insert(QStringLiteral("showNextEvent"), true);
        }
        return seeds;
    }
    case 639:
        // The map names no use-path flag, so a save stores the flag as 0 and the script text is
        // what gets updated.
        return {{"scriptSettings", QVariantMap{{Keys::kAppleScriptString, kExampleAppleScript}}},
                {"updateInterval", 5},
                {"onlyShowIcon", false}};
    case 640:
        return {{"favoriteEmoji", QString::fromUtf8("\U0001F44D\U0001F937\u200D\u2642\uFE0F\U0001F602")},
                {"itemPlacement", 1},
                {"appSwitcherWidth", 200},
                {"onlyShowIcon", false}};
    case 642:
        // Both the text and the config are supplied, because writeShellSettings() writes the
        // config whether or not the map has one.
        return {{"gestureName", QStringLiteral("No Name")},
                {"shellScriptSettings",
                 QVariantMap{{Keys::kShellScriptString, kExampleShellScript},
                             {Keys::kShellScriptConfig, QStringLiteral("/bin/bash:::-c")}}},
                {"updateInterval", 5},
                {"onlyShowIcon", false}};
    case 644:
    case 645:
    case 646:
    case 647:
    case 648:
    case 649:
        // On save this value lands in the repeatRate attribute, through the gesture rows.
        return {{"tbGestureRepeat", 1}};
    case 651:
        return {{"gestureName", QStringLiteral("Current Weather")},
                {"autoLocation", true},
                {"useFahrenheit", 2},
                {"weatherDay", -1},
                {"onlyShowIcon", false}};
    case 652:
        return {{"line1Format", QStringLiteral("{title}")},
                {"line2Format", QStringLiteral("{artist} | {album}")},
                {"hideWhenPaused", false},
                {"line1MaxChars", 25},
                {"line2MaxChars", 35},
                {"fontSize", 14},
                {"onlyShowIcon", false}};
    case 659:
        return {{"showNextEvent", true}, {"showDate", true}};
    case 668:
        return {{"appSwitcherWidth", 900}, {"itemPlacement", 1},         {"normalItems", 10},
                {"favoriteItems", 10},     {"numberOfCharsPerLine", 40}, {"movePastedToFront", true}};
    case kSeparator: {
        // The separator form keeps its last colours in the user defaults.
        PVLFormValues seeds;
        for (const char* key : {"SeparatorBackgroundColor", "SeparatorFontColor", "SeparatorBackgroundColorDark",
                                "SeparatorFontColorDark"}) {
            // A colour with no stored default adds no seed, so changeType() does not touch that
            // field.
            const QVariant v = pvl::UserDefaults::standard().objectForKey(QLatin1String(key));
            if (v.isValid())
                seeds.insert(QLatin1String(key), v);
        }
        return seeds;
    }
    default:
        // Types without starting values give an empty set, and changeType() then leaves the
        // changed values as they are.
        return {};
    }
}

// Returns false, with no form value written, if the row is no trigger or a trait cannot be
// ensured. The form values themselves are only read.
bool PVLFormTouchBarSaveBlock::save(PVLFormValues& values, pvl::ManagedObject* row)
{
    auto* trigger = dynamic_cast<Gesture*>(row);
    if (!trigger) {
        PVLLog("FORM", "NO TRIGGER LOADED");
        return false;
    }
    // Comes before the writers because the common keys are also written to trigger->trait().
    if (!PVLTouchBarItemWriting::ensureTrait(trigger))
        return false;
    // Must come before the type keys, which depend on the type stored here.
    writeAttributes(trigger, values);
    // Settings from presets: a value that is no object starts empty (logged by the parse).
    QVariantMap json = PVLTouchBarItemSettings::parse(trigger);
    // Both writers work on a local copy that started from the existing settings, so keys the form
    // does not know survive. Nothing they put into the map reaches the trigger until
    // storeSettings().
    writeCommonKeys(json, trigger->trait(), values);
    writeTypeKeys(json, trigger, values);
    PVLTouchBarItemWriting::storeSettings(trigger, json);
    PVLTouchBarItemWriting::scheduleTouchBarRebuild(PVLTouchBarItemWriting::kRebuildDelay);
    return true;
}

// Returns true only if the type really differs. The trigger's type is not set here; that happens
// in writeAttributes() on save. Some other attributes are changed at once, though, even before the
// form is saved.
bool PVLFormTouchBarSaveBlock::changeType(PVLFormValues& changed, PVLFormValues& current, pvl::ManagedObject* row,
                                          PVLFormService* service, const QVariant& newValue)
{
    auto* trigger = dynamic_cast<Gesture*>(row);
    if (!trigger)
        return false;
    const qint64 oldType = trigger->gestureType();
    const bool fromCatalogue = newValue.typeId() == QMetaType::QVariantMap;
    qint64 newType = 0;
    if (fromCatalogue) {
        const QVariantMap entry = newValue.toMap();
        newType = entry.value(QStringLiteral("tag")).toLongLong();
        // Done before the comparison of types, so choosing another catalogue entry with the same
        // tag still updates the identifier, although the method then returns false.
        trigger->setValueForKey(QStringLiteral("gestureConfig"), entry.value(QStringLiteral("itemIdentifier")));
    } else {
        newType = newValue.toLongLong();
        // True only when exactly one of the two types is a group: 630 to 639 refreshes the list,
        // 639 to 642 does not. A choice from the catalogue skips this refresh.
        if ((oldType == kGroup) != (newType == kGroup))
            scheduleListRefresh(service, false);
    }
    if (newType == oldType)
        return false;
    // Leaving the group type also affects the outline. A change from 630 to 639 by number
    // therefore schedules both refreshes.
    if (oldType == kGroup)
        scheduleListRefresh(service, true);

    const PVLFormValues seeds = seedsForType(newType);
    // Seeds replace values already present in the changed set under the same ids; other entries
    // are kept.
    for (auto it = seeds.begin(); it != seeds.end(); ++it)
        changed.insert(it.key(), it.value());
    // The shell settings are also put into the current values, so that they hold the example
    // script and its config straight away.
    if (newType == kShellWidget)
        current.insert(QStringLiteral("shellScriptSettings"), seeds.value(QStringLiteral("shellScriptSettings")));
    if (newType == kScriptSlider) {
        // The slider needs an action that handles its movement, so its handler script and the
        // action that runs it are set together, replacing the trigger's earlier ones.
        trigger->setLaunchPath(kSliderAction);
        trigger->setAction(kRunAppleScriptAction);
    }
    if (newType == kNowPlaying)
        trigger->setAction(kPlayPauseAction);
    if (newType == kSeparator)
        scheduleListRefresh(service, true);
    return true;
}

// Wraps save() as a form rule. Its result is dropped, so a caller that needs to know whether the
// save went through has to call save() directly.
PVLFormSaveRule PVLFormTouchBarSaveBlock::saveBlock()
{
    return [](PVLFormValues& values, pvl::ManagedObject* trigger) { save(values, trigger); };
}

// Wraps changeType() in the same way; whether the type really changed is not reported to the form.
PVLFormBeforeChangeRule PVLFormTouchBarSaveBlock::beforeChangeTriggerTypeBlock()
{
    return [](PVLFormValues& changed, PVLFormValues& current, pvl::ManagedObject* trigger, PVLFormService* service,
              const QVariant& newValue) { changeType(changed, current, trigger, service, newValue); };
}

// Returns a reference to one shared set, so a caller can replace the functions for the whole
// program. Refreshes that are already scheduled use the replacement too.
PVLFormTouchBarSaveBlock::ListRefresh& PVLFormTouchBarSaveBlock::listRefresh()
{
    static ListRefresh lists = defaultListRefresh();
    return lists;
}

// Builds a fresh set on each call, which can also be used to restore listRefresh() after a
// replacement.
PVLFormTouchBarSaveBlock::ListRefresh PVLFormTouchBarSaveBlock::defaultListRefresh()
{
    ListRefresh lists;
    // The root is null if the window has gone by the time the delay ends, and the column may be
    // missing as well, so both are tested.
    lists.reloadLevel3 = [](PVLRootPreferencesWC* root) {
        if (root)
            if (PVLLevel3Column* level3 = root->level3())
                level3->reloadTableViewKeepingSelection();
    };
    lists.refreshOutline = [](PVLRootPreferencesWC* root) {
        if (root)
            if (PVLOutlineColumn* outline = root->outline())
                outline->refreshRootTriggers();
    };
    return lists;
}
