/*
 * Fills a form's current values from a Touch Bar trigger when the form loads. The rule returned by
 * loadingBlock first runs loadFromRow, which reads the row's own attributes, and then
 * loadFromSettings, which reads the row's settings object. That order matters, because the second
 * step replaces defaults set by the first. Most settings are described in tables that name the
 * form field, the key, the expected kind and the conversion; loadRows walks a table and Settings
 * checks and converts the values. Copied values leave no key behind when they are absent, whereas
 * converted ones are always written.
 */
#include "preferences/ConfigDicts/PVLFormTouchBarLoadingBlock.h"

#include "preferences/ConfigDicts/PVLFormConfigTouchBar.h"
#include "preferences/ConfigDicts/PVLTouchBarItemWriting.h"

#include "app/PVLColor.h"
#include "app/PVLLog.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/PVLFile.h"
#include "platform/archive/Archive.h"
#include "platform/core/UserDefaults.h"
#include "touchbar/PVLTouchBarItemSettings.h"
#include "touchbar/PVLTouchBarItemSettingsKeys.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <cmath>

namespace {

namespace Keys = PVLTouchBarItemSettingsKeys;

// Trigger types with loading steps of their own. Further types are compared as plain numbers where
// they matter, and the type lists in kWidgetRows use plain numbers too, among them 651, the same
// as kWeather.
constexpr qint64 kSeparator = 202;
constexpr qint64 kWeather = 651;
constexpr qint64 kPlugin = 657;
constexpr qint64 kClipboard = 668;

// What a settings value must be to count as present.
enum class Kind
{
    // Passes on whatever is stored, with no check of its type.
    Any,
    Number,
    String,
    Bool
};
// How it becomes a form value: copied as stored (only when present), or converted and
// always written (false or 0 when absent).
enum class Conversion
{
    Copied,
    Boolean,
    Integer,
    Float
};

// One line of a loading table. The kind is consulted for Copied rows only, since the other
// conversions read through number or truth directly. The key is a reference, so the table copies
// no string and can be built before the constant itself is; it must refer to an object that
// outlives the table, as the Keys constants do.
struct SettingsRow
{
    const char* fieldID;
    const QString& key;
    Kind kind;
    Conversion conversion = Conversion::Copied;
    QList<qint64> types = {}; // none: every type
};

// One reading of the settings object with the kinds checked.
class Settings
{
public:
    // Takes the trigger's settings once and keeps them, so all the reads of one load go to the
    // same settings object.
    explicit Settings(const Gesture* trigger) : m_settings(PVLTouchBarItemSettings::of(trigger)) { }

    // The stored value when it is of the kind; invalid otherwise.
    QVariant value(const QString& key, Kind kind) const
    {
        // The typed getters serve as a test only. What is returned is the stored JSON value, so a
        // number or boolean reaches the form in the type it was saved in.
        switch (kind) {
        case Kind::Any:
            return m_settings.json().value(key);
        case Kind::Number:
        case Kind::Bool:
            // Truth values are stored as JSON booleans or numbers.
            return m_settings.number(key) ? m_settings.json().value(key) : QVariant();
        case Kind::String:
            return m_settings.string(key) ? m_settings.json().value(key) : QVariant();
        }
        return {};
    }
    // Absent and wrongly typed values can't be told from a stored 0 here. Where that difference
    // matters, value has to be used.
    double number(const QString& key) const { return m_settings.number(key).value_or(0); }
    bool truth(const QString& key) const { return m_settings.truth(key); }
    const QVariantMap& json() const { return m_settings.json(); }

    // Loads one table line. A Copied value that is absent writes nothing and so keeps what an
    // earlier step has put under the id; the other three conversions overwrite it, if need be with
    // false or 0.
    void load(PVLFormValues& current, const SettingsRow& row) const
    {
        const QString id = QLatin1String(row.fieldID);
        switch (row.conversion) {
        case Conversion::Copied:
            if (const QVariant v = value(row.key, row.kind); v.isValid())
                current.insert(id, v);
            break;
        case Conversion::Boolean:
            current.insert(id, truth(row.key));
            break;
        case Conversion::Integer:
            // The cast cuts off the fraction toward zero: 2.7 becomes 2 and -2.7 becomes -2.
            current.insert(id, qint64(number(row.key)));
            break;
        case Conversion::Float:
            current.insert(id, number(row.key));
            break;
        }
    }
    // Copied, or the default when absent.
    void load(PVLFormValues& current, const char* fieldID, const QString& key, Kind kind,
              const QVariant& fallback) const
    {
        // An invalid fallback means there is no default: when the setting is absent too, the field
        // keeps what is already in the form. The load of iconTextOffset relies on this.
        const QVariant v = value(key, kind);
        if (v.isValid())
            current.insert(QLatin1String(fieldID), v);
        else if (fallback.isValid())
            current.insert(QLatin1String(fieldID), fallback);
    }

private:
    PVLTouchBarItemSettings m_settings;
};

// Rows 30 to 35 of the settings table: copied when present.
const SettingsRow kDisplayRows[] = {
    {"weatherDisplayFormat", Keys::kWeatherFormat, Kind::String},
    {"dockOrder1", Keys::kWidgetDockOrder1, Kind::Number},
    {"dockAppNames", Keys::kWidgetDockItemsToShow, Kind::String},
    {"dockHideRunning", Keys::kWidgetDockHideRunning, Kind::Bool},
    {"dockHideQuit", Keys::kWidgetDockHideQuit, Kind::Bool},
    {"dockHideFolders", Keys::kWidgetDockHideFolders, Kind::Bool},
};

// The clipboard widget's values (its font size is loaded on its own).
const SettingsRow kClipboardRows[] = {
    {"normalItems", Keys::kClipboardManagerShowNormalItems, Kind::Any},
    {"showFavoritesAt", Keys::kClipboardManagerShowFavoriteItemsLast, Kind::Any},
    {"movePastedToFront", Keys::kClipboardManagerMovePastedToFront, Kind::Any},
    {"restorePreviousClipboardContentAfterPasting", Keys::kClipboardManagerRestoreContent, Kind::Any},
    {"favoriteItems", Keys::kClipboardManagerShowFavoriteItems, Kind::Any},
    {"defaultPasteAction", Keys::kClipboardDefaultPasteOption, Kind::Any},
    {"numberOfCharsPerLine", Keys::kClipboardMaxChars, Kind::Any},
};

// Loaded for the two calendar types only, a choice made by the caller, so the lines need no type
// lists.
const SettingsRow kCalendarRows[] = {
    {"defaultCalendarApp", Keys::kCalendarDefaultApp, Kind::Number},
    {"defaultReminderApp", Keys::kReminderDefaultApp, Kind::Number},
    {"displayFormat", Keys::kCalendarDisplayFormat, Kind::String},
    {"showDate", Keys::kCalendarShowDate, Kind::Bool},
    {"useCalendarColor", Keys::kCalendarUseCalendarColor, Kind::Bool},
    {"calTimeFormat", Keys::kCalendarTimeFormat, Kind::String},
    {"calDateFormat", Keys::kCalendarDateFormat, Kind::String},
    {"calendarItemsToShow", Keys::kCalendarItemsToShow, Kind::Number},
    {"showNextEvent", Keys::kCalendarShowNextEvent, Kind::Number},
    {"calNames", Keys::kCalendarOnlyCalendarsWithNames, Kind::String},
    {"showNextEventEvenIf", Keys::kCalendarShowNextEventAlways, Kind::Bool},
    {"openTodayView", Keys::kCalendarTodayView, Kind::Bool},
    {"showEventStatus", Keys::kCalendarShowStatus, Kind::Bool},
    {"weekendHighlightColor", Keys::kCalendarWeekendHighlightColor, Kind::String},
    {"todayHighlightColor", Keys::kCalendarTodayHighlightColor, Kind::String},
};

// Rows 42 to 45 of the settings table.
const SettingsRow kColourRows[] = {
    {"favoriteEmoji", Keys::kFavoriteEmoji, Kind::String},
    {"buttonColor2String", Keys::kAlternateBackgroundColor, Kind::String},
    {"applyCornerRadiusTo", Keys::kApplyCornerRadiusTo, Kind::Number},
};

// Rows 48 to 86 of the settings table, but for the fixed width and the script settings.
const SettingsRow kItemRows[] = {
    {"cornerRadius", Keys::kButtonCornerRadius, Kind::Number},
    {"useFixedWidth", Keys::kButtonUseFixedWidth, Kind::Bool},
    {"fontColor", Keys::kFontColor, Kind::String},
    {"fontColorAlternate", Keys::kFontColorAlternate, Kind::String},
    {"latitudeLongitude", Keys::kWeatherLatLon, Kind::String},
    {"namedTriggerName", Keys::kLongPressActionName, Kind::String},
    {"regex", Keys::kColorRegex, Kind::String},
    {"line1Format", Keys::kLine1Format, Kind::String},
    {"line2Format", Keys::kLine2Format, Kind::String},
    {"line1MaxChars", Keys::kLine1MaxChars, Kind::Number},
    {"line2MaxChars", Keys::kLine2MaxChars, Kind::Number},
    {"onlyShowIcon", Keys::kOnlyShowIcon, Kind::Bool, Conversion::Boolean},
    {"itemPlacement", Keys::kItemPlacement, Kind::Number, Conversion::Integer},
    {"itemPadding", Keys::kItemPadding, Kind::Number, Conversion::Float},
};

// Lines without a type list are written for every trigger, even when nothing is stored. A trigger
// of type 651 with empty settings gets "alwaysShow" false and "useFahrenheit" 0, but no
// "hideCover", which is kept to type 652.
const SettingsRow kWidgetRows[] = {
    {"updateInterval", Keys::kScriptUpdateInterval, Kind::Number, Conversion::Float},
    {"alwaysShow", Keys::kAlwaysShowButton, Kind::Bool, Conversion::Boolean},
    {"hideWhileCharging", Keys::kBatteryHideOnCharging, Kind::Bool, Conversion::Boolean},
    {"defaultPlayer", Keys::kDefaultPlayer, Kind::Number, Conversion::Integer},
    {"textAlignment", Keys::kButtonTextAlignment, Kind::Number, Conversion::Integer},
    {"useFahrenheit", Keys::kWeatherUnit, Kind::Number, Conversion::Integer, {651}},
    {"bringPlayerToFront", Keys::kBringPlayerToFront, Kind::Number, Conversion::Integer, {652}},
    {"hideWhenNoPlayer", Keys::kHideWhenNoPlayer, Kind::Bool, Conversion::Boolean, {652}},
    {"hideCover", Keys::kHideCover, Kind::Number, Conversion::Integer, {652}},
    {"hideWhenPaused", Keys::kHideWhenPaused, Kind::Number, Conversion::Integer, {652}},
    {"hideRecentlyUsed", Keys::kHideRecentlyUsedEmoji, Kind::Bool, Conversion::Boolean, {640}},
    {"hideScrollbackButton", Keys::kEmojiHideBackButton, Kind::Bool, Conversion::Boolean, {640}},
    {"alwaysRunOnInit", Keys::kAppleScriptStringRunOnInit, Kind::Bool, Conversion::Boolean},
    {"showLeftIconForSlider", Keys::kShowLeftIconForSlider, Kind::Bool, Conversion::Boolean},
    {"showRightIconForSlider", Keys::kShowRightIconForSlider, Kind::Bool, Conversion::Boolean},
    {"slideTriggerPercentage", Keys::kSliderTriggerPercentage, Kind::Number, Conversion::Float},
    {"drawKnobIconWhite", Keys::kSliderDrawKnobIconWhite, Kind::Bool, Conversion::Boolean},
    {"drawKnobBackground", Keys::kSliderDrawKnobBackground, Kind::Bool, Conversion::Boolean},
    {"doNotDrawKnobWithPadding", Keys::kDrawKnobWithoutPadding, Kind::Number, Conversion::Float},
    {"showRemainingBatteryTimeB", Keys::kShowRemainingBatteryTime, Kind::Bool, Conversion::Boolean},
    {"hideBatteryIcon", Keys::kHideBatteryIcon, Kind::Bool, Conversion::Boolean},
    {"showBatteryPercentageB", Keys::kShowBatteryPercentage, Kind::Bool, Conversion::Boolean},
    {"keepGroupOpen", Keys::kKeepGroupOpenWhileSwitchingApps, Kind::Bool, Conversion::Boolean},
};

// A template, so that tables of different lengths can be passed as arrays and still be walked by a
// range loop.
template <typename Rows> void loadRows(PVLFormValues& current, const Settings& settings, const Rows& rows, qint64 type)
{
    for (const SettingsRow& row : rows)
        if (row.types.isEmpty() || row.types.contains(type))
            settings.load(current, row);
}

QVariant attribute(const Gesture* trigger, const char* name)
{
    return trigger->valueForKey(QLatin1String(name));
}

// Leaves the form untouched when the row has no such attribute, so a default inserted before the
// call survives.
void copyAttribute(PVLFormValues& current, const char* fieldID, const Gesture* trigger, const char* name)
{
    const QVariant v = attribute(trigger, name);
    if (v.isValid())
        current.insert(QLatin1String(fieldID), v);
}

// Settles the mode and the keys together. A mode above 0 takes the keys from the alternate
// attribute. Otherwise the main keys count, and if these are 0 or less both fields become -1: a
// row with mode 0 and keys 0 loads as -1 and -1, while mode 0 with keys 8 keeps mode 0 and loads
// the 8.
void loadModifiers(PVLFormValues& current, const Gesture* trigger)
{
    const qint64 mode = trigger->modifierMode();
    current.insert(QStringLiteral("modifierMode"), mode);
    if (mode > 0) {
        copyAttribute(current, "modifierKeys", trigger, "modifierKeysAlternate");
    } else if (trigger->modifierKeys() <= 0) {
        current.insert(QStringLiteral("modifierMode"), qint64(-1));
        current.insert(QStringLiteral("modifierKeys"), qint64(-1));
    } else {
        copyAttribute(current, "modifierKeys", trigger, "modifierKeys");
    }
}

// The custom icons of a weather widget, from the archive in its first attached file.
void loadWeatherIcons(PVLFormValues& current, const Gesture* trigger)
{
    // Goes by the known list of icons, not by the archive's content, so unknown archive entries
    // are ignored and icons that aren't in the archive leave their fields unset.
    const QVariantMap icons = PVLTouchBarItemWriting::readWeatherIcons(trigger);
    for (const PVLTouchBarItemWriting::WeatherIcon& icon : PVLTouchBarItemWriting::weatherIcons())
        if (icons.contains(QLatin1String(icon.archiveKey)))
            current.insert(QLatin1String(icon.fieldID), icons.value(QLatin1String(icon.archiveKey)));
}

// Reads the attributes of the row itself. It has to run before loadFromSettings, which may replace
// some of the values set here.
void loadFromRow(PVLFormValues& current, Gesture* trigger)
{
    const qint64 type = trigger->gestureType();
    current.insert(QStringLiteral("MainTab"), 1);
    current.insert(QStringLiteral("triggerType"), type);
    loadModifiers(current, trigger);
    // A separator keeps its four colors in general attributes whose names don't mention color, so
    // the pairs must stay as they are for stored rows to load correctly.
    if (type == kSeparator) {
        copyAttribute(current, "SeparatorBackgroundColor", trigger, "gestureConfig");
        copyAttribute(current, "SeparatorFontColor", trigger, "additionalString");
        copyAttribute(current, "SeparatorBackgroundColorDark", trigger, "additionalActionString");
        copyAttribute(current, "SeparatorFontColorDark", trigger, "additionalInteger");
    }
    // A default for now: loadFromSettings replaces it when the settings hold a number for the
    // offset.
    current.insert(QStringLiteral("iconTextOffset"), 5);
    copyAttribute(current, "mergeIntoGroup", trigger, "merge");
    const QVariant icon = attribute(trigger, "icondata");
    // The icon's key is always present, with the form's null object standing for no icon, unlike
    // the other icon fields, which stay absent.
    current.insert(QStringLiteral("iconData"), icon.isValid() ? icon : PVLFormNullObject());
    // Weather triggers have a whole set of custom icons in an archive, so the single alternate
    // icon is read for the other types only.
    if (type == kWeather)
        loadWeatherIcons(current, trigger);
    else
        copyAttribute(current, "alternateIconData", trigger, "icondata2");
    const QVariant order = attribute(trigger, "displayOrder");
    // A row without an order counts as 0, so the form always has a number here.
    current.insert(QStringLiteral("displayOrder"), order.isValid() ? order : QVariant(qint64(0)));
    copyAttribute(current, "knobIconData", trigger, "icondata3");
    copyAttribute(current, "repeatDelay", trigger, "repeatDelay");
    copyAttribute(current, "repeatRate", trigger, "repeatRate");
    // Not stored as such, but worked out from the repeat rate each time the form loads, by the
    // same test that repeats offers to callers elsewhere.
    current.insert(QStringLiteral("repeatEnabled"),
                   PVLFormTouchBarLoadingBlock::repeats(attribute(trigger, "repeatRate")) ? 1 : 0);
    copyAttribute(current, "gestureName", trigger, "desc");
    // Gesture triggers show some of the same attributes under field ids of their own. The repeat
    // rate therefore lands in the form twice, as "repeatRate" and as "tbGestureRepeat".
    if (pvl::PVLData::isTouchBarGesture(type)) {
        copyAttribute(current, "tbGestureRepeat", trigger, "repeatRate");
        copyAttribute(current, "tbGestureMods", trigger, "modifierKeys");
        copyAttribute(current, "tbGestureGlobal", trigger, "triggerOnDown");
    }
}

// Hours east of GMT: the stored manual offset (stored + 1000), or the system's whole
// hours when none is set (a stored value below 974).
QVariant timeZoneOffset(const Settings& settings)
{
    // An absent value (or one of another kind) reads as 0: no manual offset.
    const double t = settings.number(Keys::kDateWidgetTimeZone) - 1000;
    // A stored 1002 gives 2 and a stored 995 gives -5. An absent value gives -1000 and so falls to
    // the system's zone. The limit itself still counts as manual: 974 gives -26 and is returned,
    // 973 gives -27 and is not.
    if (t < -26) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Takes the offset valid right now, so daylight saving time is included. The whole-number
        // division drops part hours toward zero: 19800 seconds, five and a half hours, give 5, and
        // -12600 seconds give -3.
        return qint64(QTimeZone::systemTimeZone().offsetFromUtc(now) / 3600);
    }
    return t;
}

// Later steps may write a field again, so their order counts: the clipboard's font size has to
// follow the general one, and the plugin variables come last.
void loadFromSettings(PVLFormValues& current, const Gesture* trigger)
{
    const qint64 type = trigger->gestureType();
    const bool calendar = type == 658 || type == 659;
    const Settings settings(trigger);
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();

    // The check only decides whether the field is written at all. The value then goes in as a
    // plain boolean, even if it was stored as a number.
    if (const QVariant hide = settings.value(Keys::kAppSwitcherHideActiveApp, Kind::Bool); hide.isValid())
        current.insert(QStringLiteral("appSwitcherHideActiveApp"), settings.truth(Keys::kAppSwitcherHideActiveApp));
    settings.load(current, "appSwitcherWidth", Keys::kWidgetWidth, Kind::Number, 400);
    settings.load(current, "freeSpaceAfter", Keys::kFreeSpaceAfterButton, Kind::Number, 5);
    // Has no fallback, so that the 5 put in by loadFromRow stays when no offset is stored.
    settings.load(current, "iconTextOffset", Keys::kIconTextOffset, Kind::Number, QVariant());
    settings.load(current, "fontSizeLine2", Keys::kButtonFontSizeLine2, Kind::Number,
                  calendar ? QVariant(11) : QVariant());
    // Calendars start at 13, other types at the font size from the user defaults. If that one is
    // invalid too, the field stays unset.
    settings.load(current, "fontSize", Keys::kButtonFontSize, Kind::Number,
                  calendar ? QVariant(13) : defaults.objectForKey(QStringLiteral("PVLTouchBarFontSize")));
    settings.load(current, "iconWidth", Keys::kItemIconWidth, Kind::Number,
                  defaults.objectForKey(QStringLiteral("PVLDefaultTBIconWidth")));
    settings.load(current, "iconHeight", Keys::kItemIconHeight, Kind::Number,
                  defaults.objectForKey(QStringLiteral("PVLDefaultTBIconHeight")));
    loadRows(current, settings, kDisplayRows, type);

    if (type == kClipboard) {
        loadRows(current, settings, kClipboardRows, type);
        // The general load above has already put a size here, possibly the one from the user
        // defaults. Loading again keeps a stored size but replaces that default by 12.
        settings.load(current, "fontSize", Keys::kButtonFontSize, Kind::Number, 12);
    }
    if (calendar)
        loadRows(current, settings, kCalendarRows, type);
    if (type == 642) {
        // The shell script's text comes first, and the AppleScript text is used only when there is
        // no shell string at all. The test is for validity, not for emptiness, and with neither
        // present the script is an empty text.
        QString script = settings.value(Keys::kShellScriptString, Kind::String).toString();
        if (!settings.value(Keys::kShellScriptString, Kind::String).isValid())
            script = settings.value(Keys::kAppleScriptString, Kind::String).toString();
        // Joins two sources into one form value: the text comes from the settings, the
        // configuration from the row's own gestureConfig.
        current.insert(
            QStringLiteral("shellScriptSettings"),
            QVariantMap{{Keys::kShellScriptString, script}, {Keys::kShellScriptConfig, trigger->gestureConfig()}});
    }
    settings.load(current, "autoLocation", Keys::kWeatherAutoLocation, Kind::Bool, QVariant());
    if (type == 633)
        settings.load(current, "dateTimeFormat", Keys::kDateFormat, Kind::String, QStringLiteral("E hh:mm a"));
    // Always written, as a whole number for the system's zone or as a floating-point one for a
    // manual offset.
    current.insert(QStringLiteral("timeZoneGMT"), timeZoneOffset(settings));
    loadRows(current, settings, kColourRows, type);
    // Without a stored color the button starts as an opaque dark gray, passed as text in the same
    // format as the other color strings.
    settings.load(current, "buttonColorString", Keys::kButtonColor, Kind::String,
                  PVLColor::stringFromColor(QColor::fromRgbF(0.23f, 0.23f, 0.23f, 1.0f)));
    settings.load(current, "weatherDay", Keys::kWeatherDay, Kind::Number, 0);
    // The form holds the zone's position in the list, not its name. A stored name that isn't in
    // the list gives kNotFound, while no stored name leaves the field unset.
    if (const QVariant zone = settings.value(Keys::kTimeZoneLocation, Kind::String); zone.isValid()) {
        const qsizetype at = pvl::PVLData::timeZoneStrings().indexOf(zone.toString());
        current.insert(PVLFormConfigTouchBar::kSelectedTimeZone,
                       at < 0 ? PVLFormTouchBarLoadingBlock::kNotFound : qint64(at));
    }
    loadRows(current, settings, kItemRows, type);
    settings.load(current, "fixedWidth", Keys::kButtonWidth, Kind::Number, 100);

    // Collects the script settings in a single map under their settings keys, for a form field
    // that takes them as one value. Keys that are absent or of the wrong kind are left out.
    QVariantMap script;
    // The pairs hold pointers to the key constants, so the list copies no strings.
    for (const auto& [key, kind] :
         {std::pair{&Keys::kAppleScriptUsePath, Kind::Bool}, std::pair{&Keys::kAppleScriptPath, Kind::String},
          std::pair{&Keys::kScriptType, Kind::Number}, std::pair{&Keys::kAppleScriptString, Kind::String}}) {
        if (const QVariant v = settings.value(*key, kind); v.isValid())
            script.insert(*key, v);
    }
    // Inserted even when empty, so the field always finds a map.
    current.insert(QStringLiteral("scriptSettings"), script);
    loadRows(current, settings, kWidgetRows, type);

    if (type == kPlugin) {
        // A plugin's variables can't be listed in a table, so they are recognized by the prefix of
        // their key. The full key, prefix included, becomes the field id, and the values are
        // copied with no check of their kind.
        for (auto it = settings.json().begin(); it != settings.json().end(); ++it)
            if (it.key().startsWith(Keys::kPluginVariablePrefix))
                current.insert(it.key(), it.value());
    }
}

} // namespace

// Tells whether a rate means repeating. The null object does not, nor does an infinite rate or one
// that is not a number, and a rate equal to kNoRepeatRate doesn't either, since the comparison is
// strict. Text that can't be read as a number counts as 0 in the comparison.
bool PVLFormTouchBarLoadingBlock::repeats(const QVariant& repeatRate)
{
    if (PVLFormIsNullObject(repeatRate))
        return false;
    const double rate = repeatRate.toDouble();
    return std::isfinite(rate) && rate > kNoRepeatRate;
}

// The returned rule captures nothing, so it can be kept and used for any number of rows. The
// second set of values it receives is ignored, and a row that is null or not a Gesture leaves the
// form as it was.
PVLFormLoadingRule PVLFormTouchBarLoadingBlock::loadingBlock()
{
    return [](PVLFormValues& current, PVLFormValues&, pvl::ManagedObject* row) {
        auto* trigger = dynamic_cast<Gesture*>(row);
        if (!trigger)
            return;
        // Attributes first, settings second: the other way round, the fixed icon text offset of
        // loadFromRow would replace the stored one.
        loadFromRow(current, trigger);
        loadFromSettings(current, trigger);
    };
}
