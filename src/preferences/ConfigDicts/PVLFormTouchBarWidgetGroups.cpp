/*
 * Builds the settings rows that belong to individual Touch Bar widgets and hands the builders,
 * with the save rule and the type rule, to the form's shared parts object. Small helpers turn a
 * field ID and a label into a configured item; each builder lists such items and wraps them in a
 * group tied to one item type. The field IDs are the only link between a row and the rule that
 * saves it, so an ID changed here must change there too. Registration stores function pointers, so
 * a group is made only when a builder is called.
 */
#include "preferences/ConfigDicts/PVLFormTouchBarWidgetGroups.h"

#include "preferences/ConfigDicts/PVLFormConfigTouchBar.h"
#include "preferences/ConfigDicts/PVLFormTouchBarSaveBlock.h"
#include "preferences/ConfigDicts/PVLTouchBarFormItems.h"
#include "preferences/ConfigDicts/PVLTouchBarItemWriting.h"

#include "model/vocabulary/PVLLocalization.h"

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;
using namespace PVLTouchBarFormItems;

// The script slider has no builder of its own here. It borrows the AppleScript group, whose rows
// are shown or hidden by comparing the type with this number.
constexpr qint64 kScriptSlider = 638;

// Starts from a plain group, then changes its field type and ties its visibility to one type. The
// rule sits on the group, so the children need no type rule unless the group is also used for a
// second type, as the AppleScript one is. An item holds a single hidden rule: assigning another
// replaces this one.
PVLFormItemPtr widgetGroup(qint64 type, const QList<PVLFormItemPtr>& children)
{
    PVLFormItemPtr g = plainGroup(children);
    g->formFieldType = PVLFormTypeFormGroup;
    g->isHiddenBlock = hiddenUnlessTypes({type});
    return g;
}

PVLFormItemPtr infoText(const QString& text)
{
    return titleRow(text, true);
}

// A null label gives an item with an empty label and never reaches localizedString; callers use
// that when a title row above already names the field. The empty third argument is the key path,
// which is why the item has to be marked as savable without one.
PVLFormItemPtr textField(const char* id, const char* label, bool emojiPicker)
{
    PVLFormItemPtr f = item(PVLFormTypeTextField, QLatin1String(id), {}, label ? localizedString(label) : QString());
    f->formOption = QVariantMap{{QStringLiteral("ShowEmojiPicker"), emojiPicker}};
    f->canSaveWithoutKeyPath = true;
    return f;
}

// Entries are written title first so the lists below read naturally, while Choice takes the value
// first, so the loop swaps them. The order of entries is the order handed to the popup; the number
// beside a title is what gets chosen, so entries may be reordered but not renumbered.
PVLFormItemPtr choices(const char* id, const char* label, const QList<std::pair<const char*, int>>& entries,
                       bool autoSave)
{
    QList<Choice> list;
    for (const auto& [title, value] : entries)
        list << Choice{value, localizedString(title)};
    PVLFormItemPtr p = popup(QLatin1String(id), list);
    p->formLabel1 = localizedString(label);
    p->canSaveWithoutKeyPath = true;
    p->autoSave = autoSave;
    return p;
}

// autoSave stays off unless asked for; in this code only the two clipboard checkboxes ask for it.
PVLFormItemPtr box(const char* id, const char* label, bool autoSave = false)
{
    PVLFormItemPtr b = checkbox(QLatin1String(id), localizedString(label));
    b->autoSave = autoSave;
    return b;
}

// The unit also goes through localizedString, so it must be a string and not null. The default
// value is 0 except where a caller passes another, such as 25 for the line lengths of the now
// playing widget.
PVLFormItemPtr stepper(const char* id, const char* label, const char* unit = "", qint64 defaultValue = 0)
{
    PVLFormItemPtr s = numberField(QLatin1String(id), localizedString(label), localizedString(unit));
    s->defaultValue = defaultValue;
    return s;
}

// The text under the script editors: what a script may return.
QString scriptResultText()
{
    // The sample is shown in escaped form, so the backslashes are part of the text: the first line
    // reaches the user as {\"text\":\"newTitle\", with its backslashes visible.
    static const QStringList kLines = {
        QStringLiteral("{\\\"text\\\":\\\"newTitle\\\","),
        QStringLiteral("\\\"icon_data\\\":\\\"base64_icon_data\\\","),
        QStringLiteral("\\\"icon_path\\\":\\\"path_to_new_icon\\\","),
        QStringLiteral("\\\"background_color\\\":\\\"255,85,100,255\\\","),
        QStringLiteral("\\\"font_color\\\":\\\"100,200,100,255\\\","),
        QStringLiteral("\\\"font_size\\\":10}"),
    };
    // Every sample line but the last is followed by 49 spaces and a line break. With six lines
    // that makes five breaks, and the closing quote added below lands directly after the final
    // brace.
    const QString padding(49, QLatin1Char(' '));
    QString example;
    for (qsizetype i = 0; i < kLines.size(); ++i)
        example += kLines[i] + (i + 1 < kLines.size() ? padding + QLatin1Char('\n') : QString());
    // Only the sentence is localized. The sample is appended untouched because its keys are
    // literal names a script has to return.
    return localizedString("In the script you can either return a simple string which will then be shown on the "
                           "widget, or you can return a JSON string like this (must be escaped):") +
        QLatin1Char('\n') + QLatin1Char('"') + example + QLatin1Char('"');
}

// Sets the rule on the item it was given and returns the same pointer, so it can wrap a row in
// place inside a list. It overwrites a hidden rule the item already has, so it must not be used on
// a row such as the slider hint, which carries its own.
PVLFormItemPtr hiddenFor638(PVLFormItemPtr i)
{
    i->isHiddenBlock = hiddenForTypes({kScriptSlider});
    return i;
}

// Used by both script groups, so the two rows share the field ID and feed the same form value. It
// has no label because a title row stands above it.
PVLFormItemPtr regexField()
{
    return textField("regex", nullptr, false);
}

} // namespace

// Location, format, unit, day and icon rows for type 651. The icon pickers are appended in a loop
// so that their field IDs come from the same table the item writing code provides.
PVLFormItemPtr PVLFormConfigTBWeatherWidget::weatherWidgetForTrigger(pvl::ManagedObject*)
{
    PVLFormItemPtr name = textField("gestureName", nullptr, true);
    name->doubleClickFocus = true;
    name->doubleClickActivate = true;
    PVLFormItemPtr autoLocation = box("autoLocation", "Automatically get location");
    // Changing this box has to reload the form, because the coordinates field below is enabled or
    // disabled from its value.
    autoLocation->shouldTriggerReload = true;
    PVLFormItemPtr latLon = textField("latitudeLongitude", "Latitude,Longitude", false);
    // Drops the emoji picker setting that textField always adds, leaving the coordinates field
    // with no option at all.
    latLon->formOption = QVariant();
    // Reads the form's current values and not the trigger, so the field follows the checkbox
    // before anything has been saved.
    latLon->isDisabledBlock = [](const PVLFormValues& values, pvl::ManagedObject*) {
        return isOn(values.value(QStringLiteral("autoLocation")));
    };
    // Built directly because textField makes single-line fields; the flag that helper would have
    // set must therefore be set by hand.
    PVLFormItemPtr format = item(PVLFormTypeTextArea, QStringLiteral("weatherDisplayFormat"), {}, QString());
    format->canSaveWithoutKeyPath = true;

    // In the day list the number is the offset from today: 0 is today and 3 is "Today +3". Current
    // conditions are not a forecast day and use -1.
    QList<PVLFormItemPtr> rows{
        titleRow(localizedString("Widget Name:")),
        name,
        autoLocation,
        latLon,
        titleRow(localizedString("Optional Display Format")),
        format,
        infoText(localizedString("Allowed variables: {day} {icon} {temp} {temp_rounded} {unit} {moonphase}, "
                                 "{humidity}, {temperatureLow}, {apparentTemperatureHigh}, {lineBreak},  "
                                 "{apparentTemperatureLow}, {sunriseTime}, {sunsetTime}, {windSpeed}")),
        PVLFormItem::separatorItem(),
        choices("useFahrenheit", "Unit", {{"Celsius", 0}, {"Fahrenheit", 1}, {"Use System Settings", 2}}, true),
        choices("weatherDay", "When?",
                {{"Show Current Weather", -1},
                 {"Show today's weather", 0},
                 {"Today +1 weather forecast", 1},
                 {"Today +2 weather forecast", 2},
                 {"Today +3 weather forecast", 3},
                 {"Today +4 weather forecast", 4},
                 {"Today +5 weather forecast", 5},
                 {"Today +6 weather forecast", 6},
                 {"Today +7 weather forecast", 7}},
                true),
        PVLFormItem::separatorItem(),
        titleRow(localizedString("Weather Icons:")),
        infoText(localizedString("You can set custom weather icons. Otherwise PVL will use the emoji shown below. If "
                                 "you want to use custom icons make sure to provide an image for ALL of them."))};
    // Matched to weatherIcons() by position alone: index 5 labels the sixth icon as rain. An icon
    // added, removed or moved in that table needs the same change here, and this array must never
    // be the shorter one, since the loop runs to the table's size. The emoji are non-ASCII, hence
    // fromUtf8 when the label is made.
    static const char* const kLabels[] = {"\u2600\uFE0F clear day",
                                          "\U0001F319 clear night",
                                          "\u26C5\uFE0F partly cloudy day",
                                          "\u26C5\uFE0F partly cloudy night",
                                          "\u2601\uFE0F cloudy",
                                          "\U0001F327 rain",
                                          "\U0001F328\uFE0F sleet",
                                          "\u2601\uFE0F fog",
                                          "\U0001F300 wind",
                                          "\u2744\uFE0F snow"};
    const QList<PVLTouchBarItemWriting::WeatherIcon>& icons = PVLTouchBarItemWriting::weatherIcons();
    for (qsizetype i = 0; i < icons.size(); ++i) {
        // The ID is read as Latin-1, so field IDs in the icon table must stay plain ASCII.
        PVLFormItemPtr picker = item(PVLFormTypeImagePicker, QLatin1String(icons[i].fieldID), {},
                                     localizedString(QString::fromUtf8(kLabels[i])));
        picker->formOption = QVariantMap{{QStringLiteral("SaveAsData"), true}};
        picker->canSaveWithoutKeyPath = true;
        rows << picker;
    }
    rows << stepper("iconHeight", "Icon Height", "pt") << stepper("iconTextOffset", "Icon Text Offset", "pt");
    return widgetGroup(651, rows);
}

// The numbers under "If Paused:" run 0, 1, 5, 2, 4 because they identify a behaviour and not a
// position; renumbering them to match the list would change what an already saved choice means. No
// row here saves automatically, unlike the clipboard popups.
PVLFormItemPtr PVLFormConfigTBNowPlaying::nowPlayingWidgetForTrigger(pvl::ManagedObject*)
{
    return widgetGroup(
        652,
        {textField("line1Format", "Line 1:", true), textField("line2Format", "Line 2:", true),
         infoText(localizedString("Allowed variables: {album} {title} {artist} {duration}  {paused} {playing} "
                                  "{pausedShowPlay} {playingShowPause}")),
         stepper("line1MaxChars", "Max Length Line 1:", "", 25), stepper("line2MaxChars", "Max Length Line 2:", "", 25),
         PVLFormItem::separatorItem(),
         choices("defaultPlayer", "Default Player", {{"iTunes / Music", 0}, {"Spotify", 1}, {"No Default", 2}}, false),
         choices("hideWhenPaused", "If Paused:",
                 {{"Show Play Icon", 0},
                  {"Play Icon & Paused Text", 1},
                  {"Cover & Paused Text", 5},
                  {"Hide", 2},
                  {"Do Nothing", 4}},
                 false),
         choices("hideCover", "Icon",
                 {{"Album art, fallback to app icon if not available", 0}, {"Only App Icon", 1}, {"Nothing", 2}},
                 false),
         choices("bringPlayerToFront", "When tapped",
                 {{"No special handling", 0},
                  {"Bring Default Player to Front", 1},
                  {"Launch Default Player (if not running)", 2},
                  {"If no player is running start default player, otherwise activate current player.", 3}},
                 false),
         box("hideWhenNoPlayer", "Hide if no player is running")});
}

// One list serves two types. For 639 all rows but the slider hint show. For 638 the run-on-visible
// box, the regex rows and the result help are hidden, leaving the interval, the slider hint and
// the script editor; this requires the slider's form to replace the group rule, which on its own
// admits only 639.
PVLFormItemPtr PVLFormConfigTBAppleScript::appleScriptWidgetForTrigger(pvl::ManagedObject*)
{
    PVLFormItemPtr sliderInfo = infoText(localizedString(
        "This script should only return the initial value of the slider. The initial value must lie between 0 and "
        "1. \n\nMoving the slider will trigger predefined action that is assigned to it (currently you can only "
        "assign the Run Script action, which will receive the slider value as a parameter)."));
    // The opposite of hiddenFor638: this hint concerns the slider's initial value and would
    // mislead for an ordinary script widget.
    sliderInfo->isHiddenBlock = hiddenUnlessTypes({kScriptSlider});
    PVLFormItemPtr script = item(PVLFormTypeAppleScript, QStringLiteral("scriptSettings"));
    script->canSaveWithoutKeyPath = true;
    return widgetGroup(639,
                       {stepper("updateInterval", "Execute script every", "seconds"),
                        hiddenFor638(box("alwaysRunOnInit", "Always run when widget becomes visible")),
                        PVLFormItem::separatorItem(), sliderInfo, PVLFormItem::separatorItem(),
                        hiddenFor638(titleRow(localizedString("Alternate Color Regex:"))), hiddenFor638(regexField()),
                        hiddenFor638(infoText(localizedString(
                            "If this regex / search matches the script result, it will activate the "
                            "alternate colors and icons defined for this widget."))),
                        PVLFormItem::separatorItem(), script, hiddenFor638(infoText(scriptResultText()))});
}

// Serves one type, so its rows need no rules of their own. The interval, run-on-visible and regex
// IDs equal those of the AppleScript group, so both groups edit the same values; only the script
// editor has a separate ID, which keeps the two kinds of script apart.
PVLFormItemPtr PVLFormConfigTBShellScript::shellScriptWidgetForTrigger(pvl::ManagedObject*)
{
    PVLFormItemPtr script = item(PVLFormTypeShellScript, QStringLiteral("shellScriptSettings"));
    script->canSaveWithoutKeyPath = true;
    return widgetGroup(642,
                       {PVLFormItem::separatorItem(), stepper("updateInterval", "Execute script every", "seconds"),
                        box("alwaysRunOnInit", "Always run when widget becomes visible"), script,
                        infoText(scriptResultText()), titleRow(localizedString("Alternate Color Regex:")),
                        regexField()});
}

// The popups and checkboxes save on change, while the two number fields are made without that
// setting.
PVLFormItemPtr PVLFormConfigClipboardWidget::clipboardWidget(pvl::ManagedObject*)
{
    return widgetGroup(
        668,
        {choices("showFavoritesAt", "Show Favorites:", {{"First", 0}, {"Last", 1}}, true),
         stepper("favoriteItems", "Number of Favorite Items to Show:"), PVLFormItem::separatorItem(),
         stepper("numberOfCharsPerLine", "Max Characters per Line:"), PVLFormItem::separatorItem(),
         choices("defaultPasteAction", "On Tap:",
                 {{"Paste With Format", 0},
                  {"Plain Text", 1},
                  {"As File", 2},
                  {"Just Copy to Clipboard", 3},
                  {"Type Content (Works in Password Fields)", 4},
                  {"One Line Plain Text", 5}},
                 true),
         box("movePastedToFront", "Move Pasted Item to Front", true),
         box("restorePreviousClipboardContentAfterPasting", "Restore Previous Clipboard Content After Pasting", true),
         PVLFormItem::separatorItem(),
         infoText(localizedString("Long press items (or tap icon) for more options!\n\nI recommend to put this widget "
                                  "into its own group and make it use the full available width."))});
}

// Must run before the form reads its parts. Inserting under an existing key replaces the entry, so
// a second call leaves the same five groups.
void PVLRegisterTouchBarFormParts()
{
    // Bound by reference: a copy would take the assignments below and leave the shared object
    // empty.
    PVLTouchBarFormParts& parts = PVLTouchBarFormParts::shared();
    parts.saveBlock = PVLFormTouchBarSaveBlock::saveBlock();
    parts.beforeChangeTriggerTypeBlock = PVLFormTouchBarSaveBlock::beforeChangeTriggerTypeBlock();
    // Each key must be paired with the builder of the same widget; all builders have the same
    // signature, so the compiler would accept a mix-up.
    parts.widgetGroups.insert(PVLTouchBarFormParts::kWeatherWidget,
                              &PVLFormConfigTBWeatherWidget::weatherWidgetForTrigger);
    parts.widgetGroups.insert(PVLTouchBarFormParts::kNowPlayingWidget,
                              &PVLFormConfigTBNowPlaying::nowPlayingWidgetForTrigger);
    parts.widgetGroups.insert(PVLTouchBarFormParts::kAppleScriptWidget,
                              &PVLFormConfigTBAppleScript::appleScriptWidgetForTrigger);
    parts.widgetGroups.insert(PVLTouchBarFormParts::kShellScriptWidget,
                              &PVLFormConfigTBShellScript::shellScriptWidgetForTrigger);
    parts.widgetGroups.insert(PVLTouchBarFormParts::kClipboardWidget, &PVLFormConfigClipboardWidget::clipboardWidget);
}
