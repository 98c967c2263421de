/*
 * Edits the settings of one Touch Bar item, held as named properties between opening and saving.
 * The table in keyRows() drives both directions: each row ties a JSON key to a property, with one
 * rule for opening and one for saving. Opening sets fallbacks first, then the gesture's own
 * values, then the trait and its JSON, so later steps overwrite earlier ones. Saving strips the
 * table's keys from the stored JSON, writes them again by rule, stores the result and schedules a
 * rebuild of the Touch Bar. The shell script editor extends loading, saving and the actions with
 * its launch command, parameters and script.
 */
#include "legacyprefs/PVLTouchBarTraitsController.h"

#include "actions/PVLActionTopics.h"
#include "app/PVLColor.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLColorPanel.h"
#include "app/ui/PVLImageHelpers.h"
#include "legacyprefs/PVLAppleScriptEditorWC.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/Trait.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "preferences/ConfigDicts/PVLTouchBarItemWriting.h"
#include "preferences/forms/PVLFormButton.h"
#include "preferences/forms/PVLFormScriptCells.h"
#include "touchbar/PVLTouchBarItemSettings.h"
#include "touchbar/PVLTouchBarItemSettingsKeys.h"
#include "widgets/PVLWeatherService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QUrl>

#include <cmath>

namespace {

namespace Keys = PVLTouchBarItemSettingsKeys;
namespace Writing = PVLTouchBarItemWriting;
using Row = PVLTouchBarTraitsController::KeyRow;
using V = PVLTouchBarTraitsController::Value;
using O = PVLTouchBarTraitsController::Open;
using S = PVLTouchBarTraitsController::Save;
using Field = PVLSheetField;

constexpr qint64 kGroup = 630;
constexpr qint64 kDateWidget = 633;
constexpr qint64 kScriptSlider = 638;
constexpr qint64 kScriptWidget = 639;
constexpr qint64 kShellWidget = 642;
constexpr qint64 kWeather = 651;
constexpr qint64 kControlStrip = 653;
const QString kGlobalApp = QStringLiteral("PV.G");
const QString kNothingReturned = QStringLiteral("Error/Nothing was returned");

// Used as the type filter of the slider rows in the key table.
const QList<qint64> kSliders = {636, 637, 638};
// The types whose placement opens as 1 when the trait holds none.
const QList<qint64> kPlacedTypes = {635, 636, 637, 638, 656, 658, 668};
// The same types as kPlacedTypes plus 640; they decide whether showAppSwitcherWidth is set.
const QList<qint64> kWidthTypes = {635, 636, 637, 638, 640, 656, 658, 668};

// The colour wells.
const QStringList kColourFields = {"buttonColorString", "buttonColor2String", "fontColor", "fontColorAlternate"};

// Text fields that edit numbers.
const QStringList kNumberFields = {"fontSize",      "cornerRadius",  "iconTextOffset", "freeSpaceAfter",
                                   "itemPadding",   "iconWidth",     "iconHeight",     "repeatRate",
                                   "repeatDelay",   "timeZone",      "updateInterval", "slideTriggerPercentage",
                                   "line1MaxChars", "line2MaxChars", "modifierKeys",   "displayOrder"};

// Wraps a Latin-1 literal as the QString that property names are passed as.
QString name(const char* s)
{
    return QLatin1String(s);
}

// The weather icon properties by tag (10 + position).
QString weatherProperty(qsizetype index)
{
    // Takes a position in the icon list, so a caller holding a tag subtracts 10 first: tag 12 is
    // position 2.
    return QLatin1String(Writing::weatherIcons().at(index).fieldID);
}

QString colourString(const QColor& c)
{
    return PVLColor::stringFromColor(c);
}

} // namespace

// A row gives the JSON key, the property, the value type, the opening rule, the saving rule, an
// optional default and the item types it is saved for. An empty type list means every type, and an
// empty property means the rule works without one. The default is the opening value for ReadOr
// rows, but for the icon sizes it names a user-defaults key. The type list limits saving only:
// parseJSON reads a row whatever the item's type.
const QList<Row>& PVLTouchBarTraitsController::keyRows()
{
    static const QList<Row> kRows = {
        {Keys::kButtonName, "gestureName", V::String, O::NotRead, S::NameNonEmpty},
        {Keys::kAppSwitcherHideActiveApp, "appSwitcherHideActiveApp", V::Bool, O::Read, S::WhenTrue},
        {Keys::kWidgetWidth, "appSwitcherWidth", V::String, O::WidthText, S::WidgetWidth},
        {Keys::kButtonFontSize, "fontSize", V::Float, O::ReadOr, S::FontSize},
        {Keys::kButtonCornerRadius, "cornerRadius", V::Float, O::ReadOr, S::Always, 6},
        {Keys::kIconTextOffset, "iconTextOffset", V::Float, O::ReadOr, S::Always, 5, {kWeather}},
        {Keys::kWeatherDay, "weatherDay", V::Integer, O::ReadOr, S::Always, 0, {kWeather}},
        {Keys::kWeatherAutoLocation, "autoLocation", V::Bool, O::AutoLocation, S::WhenTrue, {}, {kWeather}},
        {Keys::kWeatherLatLon, "latitudeLongitude", V::String, O::Read, S::LatLon, {}, {kWeather}},
        {Keys::kWeatherUnit, "useFahrenheit", V::Integer, O::Read, S::WhenNonZero, {}, {kWeather}},
        {Keys::kWeatherWidgetCustomIcons, "", V::Bool, O::NotRead, S::WeatherIcons, {}, {kWeather}},
        {Keys::kBringPlayerToFront, "bringPlayerToFront", V::Integer, O::Read, S::WhenNonZero},
        {Keys::kButtonTextAlignment, "textAlignment", V::Integer, O::Read, S::WhenPositive},
        {Keys::kHideWhenNoPlayer, "hideWhenNoPlayer", V::Bool, O::Read, S::WhenTrue},
        {Keys::kHideCover, "hideCover", V::Integer, O::Read, S::WhenNonZero},
        {Keys::kLine1Format, "line1Format", V::String, O::Read, S::WhenSet},
        {Keys::kLine2Format, "line2Format", V::String, O::Read, S::WhenSet},
        {Keys::kHideWhenPaused, "hideWhenPaused", V::Integer, O::Read, S::WhenNonZero},
        {Keys::kLine1MaxChars, "line1MaxChars", V::Number, O::Read, S::WhenSet},
        {Keys::kLine2MaxChars, "line2MaxChars", V::Number, O::Read, S::WhenSet},
        {Keys::kDateWidgetTimeZone, "timeZone", V::Float, O::TimeZone, S::TimeZone, {}, {kDateWidget}},
        {Keys::kDefaultPlayer, "defaultPlayer", V::Integer, O::Read, S::WhenNonZero},
        {Keys::kFavoriteEmoji, "favoriteEmoji", V::String, O::Read, S::WhenSet},
        {Keys::kHideRecentlyUsedEmoji, "hideRecentlyUsed", V::Bool, O::Read, S::WhenTrue},
        {Keys::kWeatherFormat, "weatherDisplayFormat", V::String, O::Read, S::WhenSet},
        {Keys::kButtonColor, "buttonColorString", V::String, O::Read, S::WhenSet},
        {Keys::kAlternateBackgroundColor, "buttonColor2String", V::String, O::Read, S::WhenSet},
        {Keys::kTimeZoneLocation, "selectedTimeZone", V::Integer, O::ZoneLocation, S::ZoneLocation},
        {Keys::kApplyCornerRadiusTo, "applyCornerRadiusTo", V::Integer, O::Read, S::WhenNonZero},
        {Keys::kBatteryHideOnCharging, "hideWhileCharging", V::Bool, O::Read, S::WhenTrue},
        {Keys::kDateFormat, "dateTimeFormat", V::String, O::DateFormat, S::WhenSet},
        {Keys::kEmojiHideBackButton, "hideScrollbackButton", V::Bool, O::Read, S::WhenTrue},
        {Keys::kFontColor, "fontColor", V::String, O::Read, S::WhenSet},
        {Keys::kFontColorAlternate, "fontColorAlternate", V::String, O::Read, S::WhenSet},
        {Keys::kFreeSpaceAfterButton, "freeSpaceAfter", V::Float, O::ReadOr, S::Always, 5},
        {Keys::kAlwaysShowButton, "alwaysShow", V::Bool, O::Read, S::WhenTrue},
        {Keys::kItemIconWidth, "iconWidth", V::Integer, O::IconSize, S::IconSize, "PVLDefaultTBIconWidth"},
        {Keys::kItemIconHeight, "iconHeight", V::Integer, O::IconSize, S::IconSize, "PVLDefaultTBIconHeight"},
        {Keys::kOnlyShowIcon, "onlyShowIcon", V::Bool, O::Read, S::WhenTrue},
        {Keys::kItemPlacement, "itemPlacement", V::Integer, O::Read, S::Placement},
        {Keys::kItemPadding, "itemPadding", V::Float, O::Read, S::Always},
        {Keys::kLongPressActionName, "namedTriggerName", V::String, O::Read, S::LongPress},
        {Keys::kColorRegex, "regex", V::String, O::Read, S::WhenSet},
        {Keys::kScriptUpdateInterval, "updateInterval", V::Float, O::Read, S::Always, {}, {638, 639, 642}},
        {Keys::kAppleScriptString, "scriptString", V::String, O::ScriptSource, S::ScriptSource, {}, {638, 639, 642}},
        {Keys::kScriptType, "appleScriptOrJavaScript", V::Integer, O::Read, S::Always, {}, {639, 642}},
        {Keys::kAppleScriptStringRunOnInit, "alwaysRunOnInit", V::Bool, O::Read, S::Always, {}, {639, 642}},
        {Keys::kAppleScriptUsePath, "appleScriptSourceTab", V::Integer, O::Read, S::UsePath, {}, {639}},
        {Keys::kAppleScriptPath, "chosenPath", V::String, O::Read, S::ScriptPath, {}, {639}},
        {Keys::kShellScriptString, "", V::String, O::NotRead, S::ShellScript},
        {Keys::kShowLeftIconForSlider, "showLeftIconForSlider", V::Bool, O::Read, S::Always, {}, kSliders},
        {Keys::kShowRightIconForSlider, "showRightIconForSlider", V::Bool, O::Read, S::Always, {}, kSliders},
        {Keys::kSliderTriggerPercentage, "slideTriggerPercentage", V::Float, O::Read, S::Always, {}, kSliders},
        {Keys::kSliderDrawKnobIconWhite, "drawKnobIconWhite", V::Bool, O::Read, S::Always, {}, kSliders},
        {Keys::kSliderDrawKnobBackground, "drawKnobBackground", V::Bool, O::Read, S::Always, {}, kSliders},
        {Keys::kDrawKnobWithoutPadding, "doNotDrawKnobWithPadding", V::Bool, O::WholeNonZero, S::Always, {}, kSliders},
        {Keys::kShowRemainingBatteryTime, "showRemainingBatteryTimeB", V::Bool, O::Read, S::Always, {}, {632}},
        {Keys::kShowBatteryPercentage, "showBatteryPercentageB", V::Bool, O::Read, S::Always, {}, {632}},
        {Keys::kKeepGroupOpenWhileSwitchingApps, "keepGroupOpen", V::Bool, O::Read, S::Always, {}, {kGroup}},
    };
    return kRows;
}

QString PVLTouchBarTraitsController::touchbarTraitVCClassForGesture(const Gesture* gesture)
{
    // A null gesture counts as an ordinary item and gets the general class.
    return gesture && gesture->gestureType() == kShellWidget ? kShellClassName : kClassName;
}

QString PVLTouchBarTraitsController::layoutName(qint64 type)
{
    // Types 636 and 637 share one layout, and a type without a case, such as 656, gets the general
    // layout.
    switch (type) {
    case 630:
        return QStringLiteral("PVLTouchBarGroupTraits");
    case 632:
        return QStringLiteral("PVLTouchBarBatteryWidgetTraits");
    case 633:
        return QStringLiteral("PVLTouchBarDateTimeWidgetTraits");
    case 635:
        return QStringLiteral("PVLTouchBarAppSwitcherTraitsController");
    case 636:
    case 637:
        return QStringLiteral("PVLTouchBarSliderTraitsController");
    case 638:
        return QStringLiteral("PVLTouchBarCustomSliderTraitsController");
    case 639:
        return QStringLiteral("PVLTouchBarRunScripTraits");
    case 640:
        return QStringLiteral("PVLTouchBarEmojiWidget");
    case 642:
        return QStringLiteral("PVLTouchBarRunShellScripTraits");
    case 650:
        return QStringLiteral("PVLTouchBarReferenceUUID");
    case 651:
        return QStringLiteral("PVLTouchBarWeatherWidgetTraits");
    case 652:
        return QStringLiteral("PVLTouchBarNowPlayingTraits");
    case 653:
        return QStringLiteral("PVLTouchBarControlStripTraits");
    default:
        return QStringLiteral("PVLTouchBarTraitsController");
    }
}

// Only stores the two pointers; the properties stay unset until loadFromRow has run, which make()
// takes care of.
PVLTouchBarTraitsController::PVLTouchBarTraitsController(Gesture* gesture, APP* selectedApp)
    : m_gesture(gesture), m_app(selectedApp)
{ }

std::unique_ptr<PVLTouchBarTraitsController> PVLTouchBarTraitsController::make(Gesture* gesture, APP* selectedApp)
{
    std::unique_ptr<PVLTouchBarTraitsController> editor;
    if (touchbarTraitVCClassForGesture(gesture) == kShellClassName)
        editor = std::make_unique<PVLTouchBarShellScriptController>(gesture, selectedApp);
    else
        editor = std::make_unique<PVLTouchBarTraitsController>(gesture, selectedApp);
    // Loading is a separate step after construction, so the editor is complete before its
    // properties are filled.
    editor->loadFromRow(gesture);
    return editor;
}

// These are the types for which confirm() insists on a name.
bool PVLTouchBarTraitsController::hasScriptView() const
{
    return m_type == kScriptSlider || m_type == kScriptWidget || m_type == kShellWidget;
}

// ---- opening ----------------------------------------------------------------------------------

void PVLTouchBarTraitsController::loadFromRow(Gesture* row)
{
    if (!row)
        return;
    // The gesture, type and parsed JSON have to be set before the two loaders below, which read
    // them from the members.
    m_gesture = row;
    m_type = row->gestureType();
    m_json = PVLTouchBarItemSettings::parse(row);
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    // These fallbacks matter when the item has no trait, since parseJSON is then not run. The font
    // size is also the value its ReadOr row falls back to when the JSON has none.
    setProperty(name("cornerRadius"), 6.0);
    setProperty(name("fontSize"), defaults.doubleForKey(QStringLiteral("PVLTouchBarFontSize")));
    // This has to run before loadTrait: it sets the user's default icon sizes, which the JSON then
    // overwrites where it holds its own.
    loadGeneralConfig(m_app);
    loadTrait(row);

    // The placement of widgets that sit at a side starts at 1 when the trait has none.
    const qint64 stored = row->trait() ? row->trait()->valueForKey(QStringLiteral("itemPlacement")).toLongLong() : 0;
    // The test looks at the trait's own value, which the Placement saving rule writes together
    // with the JSON key. A 636 item with 0 there opens with placement 1, while a 630 item keeps
    // what was read.
    if (stored == 0 && kPlacedTypes.contains(m_type))
        setProperty(name("itemPlacement"), 1);

    // An item without a stored colour gets the one to show: a fixed grey for the control strip,
    // otherwise the user's default if it is a string, otherwise a darkish grey. The property then
    // counts as set, so the next save writes that colour into the JSON.
    if (!property(name("buttonColorString")).isValid()) {
        QColor shown = QColor::fromRgbF(0.23f, 0.23f, 0.23f, 1.0f);
        const QVariant userDefault = defaults.objectForKey(QStringLiteral("PVLDefaultTouchBarButtonColor"));
        if (m_type == kControlStrip)
            shown = QColor::fromRgbF(0.212f, 0.212f, 0.212f, 1.0f);
        else if (userDefault.typeId() == QMetaType::QString)
            shown = PVLColor::colorWithRGBAString(userDefault);
        setProperty(name("buttonColorString"), colourString(shown));
    }
    // The alternate colour has no user default to consult, only this lighter grey.
    if (!property(name("buttonColor2String")).isValid())
        setProperty(name("buttonColor2String"), colourString(QColor::fromRgbF(0.43f, 0.43f, 0.43f, 1.0f)));
}

void PVLTouchBarTraitsController::loadGeneralConfig(APP* app)
{
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    Gesture* g = m_gesture;
    // The always-show option is hidden unless the selected app is the one with the global
    // identifier; with no app at all it is hidden too.
    setProperty(name("hideAlwaysShowButton"), !(app && app->bundleIdentifier() == kGlobalApp));
    setProperty(name("iconWidth"), defaults.integerForKey(QStringLiteral("PVLDefaultTBIconWidth")));
    setProperty(name("iconHeight"), defaults.integerForKey(QStringLiteral("PVLDefaultTBIconHeight")));
    setProperty(name("iconTextOffset"), 5.0);
    setProperty(name("iconData"), g->valueForKey(QStringLiteral("icondata")));
    setProperty(name("displayOrder"), g->displayOrder());
    setProperty(name("mergeIntoGroup"), g->merge() != 0);
    qint64 mode = g->modifierMode();
    // Selection counts as enabled when either the mode or the keys are above 0. With both 0 the
    // mode becomes -1 and modifierKeys reads -1; with mode 0 and keys 5 the mode stays 0 and the
    // keys read 5; with mode 2 the keys come from modifierKeysAlternate instead.
    const bool enabled = mode > 0 || g->modifierKeys() > 0;
    if (!enabled)
        mode = -1;
    setProperty(name("modifierMode"), mode);
    setProperty(name("modifierSelectionEnabled"), enabled);
    // A weather item has one icon per condition in the list, each with its own property, so
    // alternateIconData stays unset for it. The saving side skips the icondata2 write for the same
    // type.
    if (m_type == kWeather) {
        const QVariantMap icons = Writing::readWeatherIcons(g);
        for (qsizetype i = 0; i < Writing::weatherIcons().size(); ++i)
            setProperty(weatherProperty(i), icons.value(QLatin1String(Writing::weatherIcons().at(i).archiveKey)));
    } else {
        setProperty(name("alternateIconData"), g->valueForKey(QStringLiteral("icondata2")));
    }
    setProperty(name("knobIconData"), g->valueForKey(QStringLiteral("icondata3")));
    setProperty(name("repeatDelay"), g->repeatDelay());
    setProperty(name("repeatRate"), g->repeatRate());
    // Repeating has no stored flag; a rate above this small threshold means on. Saving writes a
    // rate of 0 when it is off, so the switch reopens as it was left.
    setProperty(name("repeatEnabled"), g->repeatRate() > 0.001);
    setProperty(name("showAppSwitcherWidth"), kWidthTypes.contains(m_type));
    if (mode > 0)
        setProperty(name("modifierKeys"), g->valueForKey(QStringLiteral("modifierKeysAlternate")));
    else if (mode == -1)
        setProperty(name("modifierKeys"), qint64(-1));
    else
        setProperty(name("modifierKeys"), g->modifierKeys());
}

void PVLTouchBarTraitsController::loadTrait(Gesture* gesture)
{
    Trait* trait = gesture->trait();
    // Without a trait there is no JSON to parse, so the name and the values that parsing would
    // otherwise fill in are set here: automatic location, 5 points of free space and the system's
    // time zone offset.
    if (!trait) {
        setProperty(name("gestureName"), gesture->desc());
        setProperty(name("autoLocation"), true);
        setProperty(name("freeSpaceAfter"), 5.0);
        setProperty(name("timeZone"), double(Writing::systemOffsetHours()));
        return;
    }
    // The HUD values are stored on the trait itself and not in the JSON, so they are read apart
    // from the key table.
    setProperty(name("hudTitle"), trait->valueForKey(QStringLiteral("hudText")));
    setProperty(name("hudDetailText"), trait->valueForKey(QStringLiteral("hudDetailText")));
    setProperty(name("showHUDOverlay"), trait->valueForKey(QStringLiteral("showHud")).toBool());
    parseJSON();
}

// Walks the key table once: each stored value is first converted to the row's type, leaving read
// invalid when the key is missing, and the row's opening rule then decides what reaches the
// property.
void PVLTouchBarTraitsController::parseJSON()
{
    // The name always comes from the gesture. The table's name row is marked NotRead, so the JSON
    // copy cannot replace it.
    setProperty(name("gestureName"), m_gesture->desc());
    const PVLTouchBarItemSettings settings(m_json);
    for (const Row& row : keyRows()) {
        const QString prop = QLatin1String(row.property);
        if (prop.isEmpty())
            continue;
        const std::optional<double> number = settings.number(row.key);
        const std::optional<QString> text = settings.string(row.key);
        QVariant read;
        // Whole numbers are cut, not rounded, so 2.9 reads as 2. A switch is judged only if the
        // key holds a number, and V::Number passes the stored variant through unchanged.
        switch (row.value) {
        case V::String:
            read = text ? QVariant(*text) : QVariant();
            break;
        case V::Integer:
            read = number ? QVariant(qint64(*number)) : QVariant();
            break;
        case V::Float:
            read = number ? QVariant(*number) : QVariant();
            break;
        case V::Bool:
            read = number ? QVariant(settings.truth(row.key)) : QVariant();
            break;
        case V::Number:
            read = number ? m_json.value(row.key) : QVariant();
            break;
        }
        switch (row.open) {
        case O::NotRead:
            break;
        // The zero fallback applies only while the property is still unset, so a value given by an
        // earlier loading step survives a missing key.
        case O::Read:
            // An absent number or switch reads as 0 or false; an absent text stays unset.
            if (read.isValid())
                setProperty(prop, read);
            else if (!property(prop).isValid() && (row.value == V::Integer || row.value == V::Bool))
                setProperty(prop, row.value == V::Bool ? QVariant(false) : QVariant(qint64(0)));
            else if (!property(prop).isValid() && row.value == V::Float)
                setProperty(prop, 0.0);
            break;
        // The order is stored value, then the row's default, then whatever the property already
        // holds. A missing corner radius gives 6, while a missing font size keeps the user default
        // set in loadFromRow.
        case O::ReadOr:
            setProperty(prop, read.isValid() ? read : (row.openDefault.isValid() ? row.openDefault : property(prop)));
            break;
        // The format, and the flag that shows its field, are set for the date widget only; other
        // types leave both alone.
        case O::DateFormat:
            if (m_type == kDateWidget) {
                setProperty(name("showDateTimeFormat"), true);
                if (read.isValid())
                    setProperty(prop, read);
            }
            break;
        // The offset is stored with 1000 added, so 1002 opens as 2. A missing key counts as 0 and
        // gives -1000, which is below -26 and therefore means the system's own offset.
        case O::TimeZone: {
            const double t = number.value_or(0) - 1000;
            setProperty(prop, t < -26 ? double(Writing::systemOffsetHours()) : t);
            break;
        }
        // A zone name that is not in the list becomes -1, which the saving rule takes as the sign
        // to keep the loaded name. Without any name the property stays unset.
        case O::ZoneLocation:
            if (text)
                setProperty(prop, Writing::timeZoneIndex(*text).value_or(-1));
            break;
        // When the key is missing, the user's default size from loadGeneralConfig stays in place.
        case O::IconSize:
            if (number)
                setProperty(prop, qint64(*number));
            break;
        // The fraction is dropped before the test, so 0.5 reads as false, as does a missing key.
        case O::WholeNonZero:
            setProperty(prop, number && qint64(*number) != 0);
            break;
        // Falls back to the shell script text when there is no AppleScript text. The shell editor
        // relies on this, as it copies scriptString into its own property after loading.
        case O::ScriptSource:
            if (text)
                setProperty(prop, *text);
            else if (const std::optional<QString> shell = settings.string(Keys::kShellScriptString))
                setProperty(prop, *shell);
            break;
        // Only a true value is ever saved, so a missing key has to be interpreted: a weather item
        // without stored coordinates opens with automatic location on, and one with coordinates
        // opens with it off unless it was set before.
        case O::AutoLocation:
            if (read.isValid())
                setProperty(prop, read);
            else if (!m_json.contains(Keys::kWeatherLatLon) && m_type == kWeather)
                setProperty(prop, true);
            break;
        // The width is edited as whole-number text: 80.7 opens as "80" and a missing width as "0",
        // which the saving rule then leaves out.
        case O::WidthText:
            setProperty(prop, QString::number(qint64(number.value_or(0))));
            break;
        }
    }
}

// ---- saving -----------------------------------------------------------------------------------

void PVLTouchBarTraitsController::confirm()
{
    // Stops before save() when a script item has no name, so the editor stays with its edits and
    // the user can add one. Other item types are saved without a name.
    if (hasScriptView() && property(name("gestureName")).toString().isEmpty()) {
        alert(QStringLiteral("Add Name"),
              QStringLiteral("Please enter a name for your script widget, otherwise it won't show up"));
        return;
    }
    save();
}

// Keeps the title and text in the members as well as showing them, so the last alert can still be
// read from the editor afterwards.
void PVLTouchBarTraitsController::alert(const QString& title, const QString& text)
{
    alertTitle = title;
    alertText = text;
    pvl::AlertRequest request;
    request.messageText = title;
    request.informativeText = text;
    request.buttons = {QStringLiteral("Ok")};
    request.style = pvl::AlertStyle::Informational;
    pvl::desktop().runModalAlert(request);
}

// Writes the gesture's own fields first, then rebuilds the JSON from the key table, and only then
// stores and announces it. The trait is ensured up front because the HUD texts and some table
// rules write to it; without one nothing is written at all.
void PVLTouchBarTraitsController::saveToGesture(Gesture* gesture)
{
    if (!gesture)
        return;
    Trait* trait = Writing::ensureTrait(gesture);
    if (!trait)
        return;
    const auto p = [this](const char* n) { return property(QLatin1String(n)); };
    // A name property that was never set leaves the gesture's description untouched.
    if (p("gestureName").isValid())
        gesture->setDesc(p("gestureName").toString());
    const qint64 mode = p("modifierMode").toLongLong();
    Writing::writeModifiers(gesture, mode, std::optional<QVariant>(p("modifierKeys")));
    gesture->setValueForKey(QStringLiteral("icondata"), p("iconData"));
    if (m_type != kWeather)
        gesture->setValueForKey(QStringLiteral("icondata2"), p("alternateIconData"));
    gesture->setValueForKey(QStringLiteral("icondata3"), p("knobIconData"));
    gesture->setMerge(p("mergeIntoGroup").toBool() ? 1 : 0);
    gesture->setDisplayOrder(p("displayOrder").toLongLong());
    // The typed rate is dropped when repeating is off, because the stored rate is also what tells
    // the two states apart on opening.
    gesture->setRepeatRate(p("repeatEnabled").toBool() ? p("repeatRate").toDouble() : 0);
    gesture->setRepeatDelay(p("repeatDelay").toDouble());
    trait->setValueForKey(QStringLiteral("showHud"), p("showHUDOverlay").toBool());
    trait->setValueForKey(QStringLiteral("hudText"), p("hudTitle").toString());
    trait->setValueForKey(QStringLiteral("hudDetailText"), p("hudDetailText").toString());

    // The loaded object without the keys this editor manages; those are written anew.
    QVariantMap json = PVLTouchBarItemSettings::parse(gesture);
    // Kept as it was before the removal below, because the zone rule may have to put an old name
    // back.
    const QVariantMap loaded = json;
    // Keys are removed for every row, whatever the item's type, while keys unknown to the table
    // pass through untouched. A listed key that belongs to another type, such as a script interval
    // on a 633 item, therefore disappears on saving.
    for (const Row& row : keyRows())
        json.remove(row.key);
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    for (const Row& row : keyRows()) {
        if (!row.types.isEmpty() && !row.types.contains(m_type))
            continue;
        const QVariant v = row.property[0] ? property(QLatin1String(row.property)) : QVariant();
        // A null string counts as not set and leaves its key out. An empty but non-null string
        // counts as set and is written.
        const bool set = v.isValid() && !(v.typeId() == QMetaType::QString && v.toString().isNull());
        switch (row.save) {
        // Writes the key even for an unset property, which then becomes false or 0. Anything that
        // is neither a switch nor an integer is stored as a double.
        case S::Always:
            json.insert(row.key,
                        row.value == V::Bool          ? QVariant(v.toBool())
                            : row.value == V::Integer ? QVariant(v.toLongLong())
                                                      : QVariant(v.toDouble()));
            break;
        case S::WhenTrue:
            if (v.toBool())
                json.insert(row.key, true);
            break;
        // As the key was already removed, skipping the insert is what clears a setting, for
        // example a colour that was reset to an invalid value.
        case S::WhenSet:
            if (set)
                json.insert(row.key, v);
            break;
        case S::WhenNonZero:
            if (v.toLongLong() != 0)
                json.insert(row.key, v.toLongLong());
            break;
        case S::WhenPositive:
            if (v.toLongLong() > 0)
                json.insert(row.key, v.toLongLong());
            break;
        case S::NameNonEmpty:
            if (!v.toString().isEmpty())
                json.insert(row.key, v.toString());
            break;
        // A size equal to the user default is not stored, so the item goes on following that
        // default when it changes later.
        case S::FontSize:
            if (v.toDouble() != defaults.doubleForKey(QStringLiteral("PVLTouchBarFontSize")))
                json.insert(row.key, v.toDouble());
            break;
        // The text "80" is stored as 80, while "", "abc", "0" and negative widths store nothing.
        case S::WidgetWidth:
            if (const double width = v.toString().toDouble(); std::isfinite(width) && width > 0)
                json.insert(row.key, width);
            break;
        // A size of 0 or less is replaced by the user's default, looked up under the key that the
        // row carries in openDefault.
        case S::IconSize:
            json.insert(row.key,
                        v.toLongLong() > 0 ? v.toLongLong() : defaults.integerForKey(row.openDefault.toString()));
            break;
        // A value that is not finite is stored as offset 0.
        case S::TimeZone:
            json.insert(row.key, Writing::storedTimeZone(std::isfinite(v.toDouble()) ? v.toDouble() : 0));
            break;
        // An index above 0 is stored as its zone name, and if it has no name the loaded one is put
        // back. A negative index stands for a loaded name outside the list. Index 0 means no
        // location, so the key stays out and the plain offset applies.
        case S::ZoneLocation:
            if (v.isValid() && v.toLongLong() > 0) {
                if (const std::optional<QString> zone = Writing::timeZoneName(v.toLongLong()))
                    json.insert(row.key, *zone);
                else if (loaded.contains(row.key))
                    json.insert(row.key, loaded.value(row.key));
            } else if (v.isValid() && v.toLongLong() < 0 && loaded.contains(row.key)) {
                json.insert(row.key, loaded.value(row.key)); // a name not in the list stays
            }
            break;
        // Both copies are written together, since the JSON fills the property on opening and the
        // trait decides whether the fallback of 1 applies.
        case S::Placement:
            json.insert(row.key, v.toLongLong());
            trait->setValueForKey(QStringLiteral("itemPlacement"), v.toLongLong());
            break;
        // The trait receives the value in any case, set or not, while the JSON key appears only
        // for a set value.
        case S::LongPress:
            if (set)
                json.insert(row.key, v);
            trait->setValueForKey(QStringLiteral("trait"), v);
            break;
        // Coordinates are stored only with automatic location off. This pairs with opening, where
        // missing coordinates turn automatic location on for a weather item.
        case S::LatLon:
            if (!p("autoLocation").toBool() && set)
                json.insert(row.key, v);
            break;
        case S::ScriptSource:
            if (set)
                json.insert(row.key, v);
            break;
        // Anything other than 1 is stored as 0, so the key always holds one of these two numbers.
        case S::UsePath:
            json.insert(row.key, v.toLongLong() == 1 ? 1 : 0);
            break;
        // The path is kept only while the file source is chosen; saving with the other source
        // selected drops it from the JSON.
        case S::ScriptPath:
            if (p("appleScriptSourceTab").toLongLong() == 1 && set)
                json.insert(row.key, v);
            break;
        // Collects the non-empty icons under their archive keys and hands them over as one set.
        // The flag is written only when that succeeds: an incomplete set is logged, a failed write
        // is not, and in both cases the key stays absent.
        case S::WeatherIcons: {
            QVariantMap icons;
            QStringList shown;
            for (qsizetype i = 0; i < Writing::weatherIcons().size(); ++i) {
                const QVariant icon = property(weatherProperty(i));
                shown << (icon.isValid() ? QStringLiteral("set") : QStringLiteral("(null)"));
                if (icon.typeId() == QMetaType::QByteArray && !icon.toByteArray().isEmpty())
                    icons.insert(QLatin1String(Writing::weatherIcons().at(i).archiveKey), icon);
            }
            const Writing::WeatherIconsResult result = Writing::writeWeatherIcons(gesture, icons);
            if (result == Writing::WeatherIconsResult::Incomplete)
                PVLLog("TB", "there is not all icons set %1", shown.join(QLatin1Char(' ')));
            else if (result != Writing::WeatherIconsResult::Failed)
                json.insert(row.key, true);
            break;
        }
        // The row is in the table so that the old key gets removed above; the shell editor writes
        // the new value in writeOwnSettings.
        case S::ShellScript:
            break;
        }
    }
    // The order matters: a subclass adds its keys before the JSON is stored, the store is saved
    // after that, and the delayed rebuild is scheduled last so that it finds the new settings.
    writeOwnSettings(json, gesture);
    Writing::storeSettings(gesture, json);
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->saveAction();
    Writing::scheduleTouchBarRebuild(kRebuildDelay);
}

// The general editor has nothing to add; this is the hook that the shell editor fills.
void PVLTouchBarTraitsController::writeOwnSettings(QVariantMap&, Gesture*) { }

// ---- the view's values --------------------------------------------------------------------

QVariant PVLTouchBarTraitsController::fieldValue(const QString& id) const
{
    // Numbers are shown with up to ten significant digits and without trailing zeros, so 6.0 reads
    // "6" and 0.25 reads "0.25". An unset number shows as empty text, not as 0.
    if (kNumberFields.contains(id)) {
        const QVariant v = property(id);
        return v.isValid() ? QVariant(QString::number(v.toDouble(), 'g', 10)) : QVariant(QString());
    }
    if (id.startsWith(QLatin1String("showIcons"))) {
        // The id ends in the icon's tag after the nine letters of "showIcons": "showIcons1" is the
        // alternate icon, and "showIcons12" the weather icon at position 2.
        const qsizetype tag = id.mid(9).toLongLong();
        const QString prop = tag == 0 ? name("iconData")
            : tag == 1                ? name("alternateIconData")
            : tag == 2                ? name("knobIconData")
                                      : weatherProperty(tag - 10);
        // Without stored data the load fails and the button receives a null image.
        QImage image;
        image.loadFromData(property(prop).toByteArray());
        return QVariantMap{{PVLFormButton::kIcon, image}};
    }
    return property(id);
}

bool PVLTouchBarTraitsController::isFieldEnabled(const QString& id) const
{
    if (id == QLatin1String("modifierKeys"))
        return property(name("modifierSelectionEnabled")).toBool();
    if (id == QLatin1String("latitudeLongitude"))
        return !property(name("autoLocation")).toBool();
    // The offset can be edited only while no zone location is chosen; an unset location also
    // counts as 0.
    if (id == QLatin1String("timeZone"))
        return property(name("selectedTimeZone")).toLongLong() == 0;
    // Both repeat fields follow the one switch.
    if (id == QLatin1String("repeatRate") || id == QLatin1String("repeatDelay"))
        return property(name("repeatEnabled")).toBool();
    return true;
}

void PVLTouchBarTraitsController::setFieldValue(const QString& id, const QVariant& value)
{
    if (kNumberFields.contains(id)) {
        bool ok = false;
        // Text that is not a finite number is ignored and the last good value stays. That includes
        // empty text, so a number cannot be cleared by deleting it.
        const double n = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(n))
            setProperty(id, n);
        return;
    }
    if (kColourFields.contains(id)) {
        setColor(id, value.toString());
        return;
    }
    // The new mode has to be stored before changedModifierMode runs, because that method reads it
    // back from the property.
    setProperty(id, value);
    if (id == QLatin1String("modifierMode"))
        changedModifierMode();
}

void PVLTouchBarTraitsController::changedModifierMode()
{
    const qint64 mode = property(name("modifierMode")).toLongLong();
    // Selecting keys is off for a negative mode and for mode 3. Only the enabled flag changes; the
    // chosen keys stay in their property.
    setProperty(name("modifierSelectionEnabled"), !(mode < 0 || mode == 3));
}

void PVLTouchBarTraitsController::performAction(const QString& id)
{
    if (id.startsWith(QLatin1String("showIcons"))) {
        // The tag is remembered because the image arrives later, through userDidSelectIcon, which
        // has no other way to know which icon was clicked.
        setProperty(name("iconButtonTag"), id.mid(9).toLongLong());
        if (chooseIcon)
            chooseIcon(id);
    } else if (id == QLatin1String("resetIcon")) {
        // An invalid value stands for no icon, and fieldValue then shows an empty image.
        setProperty(name("iconData"), QVariant());
    } else if (id == QLatin1String("resetIcon2")) {
        setProperty(name("alternateIconData"), QVariant());
    } else if (id == QLatin1String("resetKnobIcon")) {
        setProperty(name("knobIconData"), QVariant());
    } else if (id == QLatin1String("resetWeatherIcons")) {
        resetWeatherIcons();
    } else if (id == QLatin1String("resetColor") || id == QLatin1String("resetColor2")) {
        // Both wells go back to the same grey (the alternate one opens with a lighter one).
        setProperty(id == QLatin1String("resetColor") ? name("buttonColorString") : name("buttonColor2String"),
                    colourString(QColor::fromRgbF(0.23f, 0.23f, 0.23f, 1.0f)));
    } else if (id == QLatin1String("resetFontColor")) {
        resetFontColor(name("fontColor"));
    } else if (id == QLatin1String("resetFontColor2")) {
        resetFontColor(name("fontColorAlternate"));
    } else if (id == QLatin1String("selectScriptFile")) {
        selectScriptFile();
    } else if (id == QLatin1String("showDateFormatterHelp")) {
        showDateFormatterHelp();
    } else if (id == QLatin1String("openDarksky")) {
        openWeatherProvider();
    } else if (id == QLatin1String("runScript")) {
        runScript();
    } else if (id == QLatin1String("runScriptFile")) {
        runScriptFile();
    }
    // Announced after every action, even one that changed nothing or has an unknown id, so the
    // branches above need no call of their own. Script results arrive later and are announced by
    // scriptReply.
    changed();
}

void PVLTouchBarTraitsController::userDidSelectIcon(const QImage& image)
{
    // The image is reduced to a thumbnail for a 100 by 100 area before it is kept, so the
    // properties and the gesture hold that data and not the picked image.
    const QByteArray data = PVLImageHelpers::thumbnailImage(image, QRectF(0, 0, 100, 100), true);
    const qint64 tag = property(name("iconButtonTag")).toLongLong();
    if (tag == 0)
        setProperty(name("iconData"), data);
    else if (tag == 1)
        setProperty(name("alternateIconData"), data);
    else if (tag == 2)
        setProperty(name("knobIconData"), data);
    else if (tag >= 10 && tag < 10 + Writing::weatherIcons().size())
        setProperty(weatherProperty(tag - 10), data);
    changed();
}

void PVLTouchBarTraitsController::setColor(const QString& property, const QString& colorString)
{
    // The well shows the colour read back from its string, so what it shows is what is stored.
    setProperty(property, colourString(PVLColor::colorWithRGBAStringX(colorString)));
}

// Clearing the property makes the colour unset, so the next save leaves its key out. A colour
// panel that is still open is closed first.
void PVLTouchBarTraitsController::resetFontColor(const QString& property)
{
    PVLColorPanel& panel = PVLColorPanel::sharedColorPanel();
    if (panel.isVisible())
        panel.close();
    setProperty(property, QVariant());
}

void PVLTouchBarTraitsController::selectScriptFile()
{
    // No value means nothing was chosen and the old path stays. An empty string means the file
    // could not be accessed: the path is cleared and the alert members are set, without the modal
    // alert that alert() runs.
    const std::optional<QString> chosen = PVLAppleScriptEditorWC::askForScriptFile();
    if (!chosen)
        return;
    setProperty(name("chosenPath"), chosen->isEmpty() ? QVariant() : QVariant(*chosen));
    if (chosen->isEmpty()) {
        alertTitle = QStringLiteral("File not accessible");
        alertText = QStringLiteral("For some unknown reason Pivolan can't access the selected file :-(");
    }
}

void PVLTouchBarTraitsController::showDateFormatterHelp()
{
    pvl::desktop().openURL(QUrl(kDateFormatHelpURL));
}

void PVLTouchBarTraitsController::openWeatherProvider()
{
    // Only the scheme, host and port of the configured service are used for the page; its path and
    // query are left out. Without a valid address that has a host, the reason is logged and
    // nothing opens.
    const QUrl service(pvl::UserDefaults::standard().stringForKey(QLatin1String(PVLWeatherService::kServiceURLKey)));
    if (!service.isValid() || service.host().isEmpty()) {
        PVLLog("TB", "no weather service is set (%1): there is no provider page to open",
               QLatin1String(PVLWeatherService::kServiceURLKey));
        return;
    }
    QUrl site;
    site.setScheme(service.scheme());
    site.setHost(service.host());
    site.setPort(service.port());
    pvl::desktop().openURL(site);
}

void PVLTouchBarTraitsController::resetWeatherIcons()
{
    // Only the properties are cleared here; the gesture keeps its icons until the editor is saved.
    for (qsizetype i = 0; i < Writing::weatherIcons().size(); ++i)
        setProperty(weatherProperty(i), QVariant());
}

// Puts a result into scriptResult for every outcome: a reply that is empty or not a string shows
// the fixed error text. The run methods pass an invalid value here when they cannot start, so the
// user still sees a response.
void PVLTouchBarTraitsController::scriptReply(const QVariant& reply)
{
    const QString text =
        reply.typeId() == QMetaType::QString && !reply.toString().isEmpty() ? reply.toString() : kNothingReturned;
    setProperty(name("scriptResult"), text);
    changed();
}

// Builds the callback shared by the script runs. The weak pointer is tested inside the posted
// block and not when the reply arrives, since the editor can be destroyed in between.
PVLReply PVLTouchBarTraitsController::mainThreadReply()
{
    // Replies arrive on the runners' threads; the editor may be gone by then.
    return [this, weak = std::weak_ptr<int>(m_alive)](const QVariant& reply) {
        pvl::MainThread::post([this, weak, reply] {
            if (weak.lock())
                scriptReply(reply);
        });
    };
}

void PVLTouchBarTraitsController::runScript()
{
    PVLScriptActions* scripts = PVLFormScriptRunners::scripts();
    if (!scripts) {
        scriptReply(QVariant());
        return;
    }
    // Runs the text now in the editor, saved or not. A non-zero appleScriptOrJavaScript is passed
    // on as true.
    scripts->runAppleScriptInBackground(property(name("scriptString")).toString(),
                                        property(name("appleScriptOrJavaScript")).toLongLong() != 0, mainThreadReply());
}

void PVLTouchBarTraitsController::runScriptFile()
{
    PVLScriptActions* scripts = PVLFormScriptRunners::scripts();
    QString path = property(name("chosenPath")).toString();
    // Only the leading tilde is replaced, so "~/a.scpt" becomes the home path followed by
    // "/a.scpt".
    if (path.startsWith(QLatin1Char('~')))
        path = QDir::homePath() + path.mid(1);
    if (!scripts || path.isEmpty()) {
        scriptReply(QVariant());
        return;
    }
    scripts->runAppleScripWithPathInBackground(path, mainThreadReply());
}

// ---- the shell editor -------------------------------------------------------------------------

void PVLTouchBarShellScriptController::loadFromRow(Gesture* row)
{
    // The general loading has to come first, because it fills scriptString, which is copied below.
    PVLTouchBarTraitsController::loadFromRow(row);
    if (!row)
        return;
    // Without a trait no JSON was parsed, so there is no stored script to take over and
    // shellScript stays unset.
    if (row->trait() && property(name("scriptString")).isValid())
        setProperty(name("shellScript"), property(name("scriptString")));
    QString command;
    QString parameters;
    // Only a text of exactly two parts is accepted, for example "/bin/zsh:::-c". One part, three
    // parts or an empty text leave both values empty, so the defaults below apply.
    const QStringList parts = row->gestureConfig().split(QStringLiteral(":::"));
    if (parts.size() == 2) {
        command = parts.first();
        parameters = parts.last();
    }
    // The default parameter comes only with the default command. Stored as ":::-x", the command
    // becomes "/bin/bash" and "-x" is kept; a stored command with empty parameters keeps them
    // empty.
    if (command.isEmpty()) {
        command = QStringLiteral("/bin/bash");
        if (parameters.isEmpty())
            parameters = QStringLiteral("-c");
    }
    setProperty(name("launchCommand"), command);
    setProperty(name("launchParameters"), parameters);
}

// Called from saveToGesture after the table has removed the old script key, so an unset script
// leaves the key out.
void PVLTouchBarShellScriptController::writeOwnSettings(QVariantMap& json, Gesture* gesture)
{
    // Before the settings are stored and announced: the widget reads both at once.
    if (const QVariant script = property(name("shellScript")); script.isValid())
        json.insert(Keys::kShellScriptString, script.toString());
    // Both values go through one arg() call, so a "%2" typed into the command is not taken for a
    // placeholder. The separator is always written, which gives the two parts that loadFromRow
    // looks for.
    gesture->setGestureConfig(QStringLiteral("%1:::%2").arg(property(name("launchCommand")).toString(),
                                                            property(name("launchParameters")).toString()));
}

void PVLTouchBarShellScriptController::performAction(const QString& id)
{
    // This branch announces the change itself because it returns early; every other id goes to the
    // general editor, which does so at its end.
    if (id == QLatin1String("runShellScript")) {
        runShellScript();
        changed();
        return;
    }
    PVLTouchBarTraitsController::performAction(id);
}

void PVLTouchBarShellScriptController::runShellScript()
{
    PVLScriptActions* scripts = PVLFormScriptRunners::scripts();
    // With no runner the fixed error text is shown at once, as in the other two run methods.
    if (!scripts) {
        scriptReply(QVariant());
        return;
    }
    // The command, parameters and script are taken from the properties, so edits can be tried
    // before they are saved. The result comes back through scriptReply.
    scripts->runShellTaskWithLaunchPath(property(name("launchCommand")).toString(),
                                        property(name("launchParameters")).toString(),
                                        property(name("shellScript")).toString(), QString(), mainThreadReply());
}
