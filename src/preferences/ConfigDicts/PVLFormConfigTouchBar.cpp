/*
 * Builds the Touch Bar item form for a single trigger and a reduced one for a multiple selection.
 * The groups for nearly all item types are created at once, and hide rules that read the trigger's
 * current type and the open tab decide which of them show, so a change of type mostly needs just a
 * new evaluation. The plug-in fields and the first tab's label are the exceptions: they are fixed
 * when the form is built. Widget groups, plug-in fields and the save and type-change rules come
 * from the shared PVLTouchBarFormParts, which has to be filled for them to take effect.
 */
#include "preferences/ConfigDicts/PVLFormConfigTouchBar.h"

#include "preferences/ConfigDicts/PVLFormCommonItems.h"
#include "preferences/ConfigDicts/PVLFormConfigCalendarWidget.h"
#include "preferences/ConfigDicts/PVLFormConfigTBGesture.h"
#include "preferences/ConfigDicts/PVLFormTouchBarLoadingBlock.h"
#include "preferences/ConfigDicts/PVLTouchBarFormItems.h"

#include "app/PVLLog.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"

namespace {

using pvl::localizedString;
using pvl::PVLData;
using namespace PVLFormItemMaking;
using namespace PVLTouchBarFormItems;

constexpr qint64 kNewTrigger = -1;
constexpr qint64 kSeparator = 202;
constexpr qint64 kButton = 629;
constexpr qint64 kGroup = 630;
constexpr qint64 kControlStripButton = 653;
constexpr qint64 kPlugin = 657;
constexpr qint64 kScriptSlider = 638;

// The selector's choices; 0 stands for a separator.
constexpr qint64 kTypeChoices[] = {629, 630, 0,   642, 639, 0, 651, 656, 635, 640, 633, 652, 636,
                                   637, 632, 638, 0,   653, 0, 644, 645, 646, 647, 648, 649};

QString header(const char* text)
{
    return localizedString(text);
}

PVLFormItemPtr headerRow()
{
    PVLFormItemPtr title = titleRow(localizedString("Select Touch Bar Button Type:"));
    title->formOption = QVariantMap{{QStringLiteral("BackgroundColor"), headerColour()}};
    return title;
}

// The save rule and the type rule come from the parts; without them the form still
// shows, and a save says what is missing.
PVLFormSaveRule saveRule()
{
    // The rule is looked up when the save happens and not when the form is built, so a save rule
    // installed in the parts after the form was made is still used.
    return [](PVLFormValues& toSave, pvl::ManagedObject* trigger) {
        const PVLFormSaveRule& save = PVLTouchBarFormParts::shared().saveBlock;
        if (save)
            save(toSave, trigger);
        else
            PVLLog("FORM", "no save rule for Touch Bar items");
    };
}

PVLFormItemPtr typeSelector()
{
    PVLFormItemPtr selector = item(PVLFormTypeSelectorPopover, PVLFormConfigTouchBar::kTriggerType);
    selector->formOption =
        QVariantMap{{QStringLiteral("SelectorType"), 1}, {QStringLiteral("BackgroundColor"), headerColour()}};
    selector->autoSave = true;
    // The type has no key path here, so the selector needs leave to save without one.
    selector->canSaveWithoutKeyPath = true;
    selector->doubleClickFocus = true;
    selector->doubleClickActivate = true;
    // Nearly every hide rule in this form depends on the type, so a new type has to cause a
    // reload, or the groups of the old type would stay on screen.
    selector->shouldTriggerReload = true;
    selector->beforeChangeBlock = [](PVLFormValues& changed, PVLFormValues& current, pvl::ManagedObject* trigger,
                                     PVLFormService* service, const QVariant& newValue) {
        // The rule is fetched from the parts at the moment of the change. When none is installed,
        // the change goes ahead without any preparation.
        if (const PVLFormBeforeChangeRule& rule = PVLTouchBarFormParts::shared().beforeChangeTriggerTypeBlock)
            rule(changed, current, trigger, service, newValue);
    };
    selector->setFormOptions(PVLFormConfigTouchBar::typeChoices());
    return selector;
}

PVLFormItemPtr separatorSettings(pvl::ManagedObject* trigger)
{
    // Only the items of the separator form are borrowed; its header and its loading and save rules
    // are not taken over. If there is no such form the group is simply empty. It is added for
    // every type, so that it can appear when the type changes to 202.
    QList<PVLFormItemPtr> children;
    if (const PVLFormDescription separator = PVLFormCommonItems::separatorConfigForTrigger(trigger))
        children = separator->items;
    PVLFormItemPtr g = plainGroup(children);
    g->isHiddenBlock = hiddenUnlessTypes({kSeparator});
    return g;
}

PVLFormItemPtr tabBar(pvl::ManagedObject* trigger)
{
    PVLFormItemPtr tabs = item(PVLFormTypeTabs, PVLFormConfigTouchBar::kMainTab);
    // The tabs count from 1, unlike tab bars that start at 0, and tabOpen relies on that number
    // for the first tab.
    tabs->formOption = 1;
    tabs->saveLastStateToUserDefaults = true;
    tabs->shouldTriggerReload = true;
    // The label is chosen once, from the type at build time: 630 gives "Group Specific" and any
    // other type "Widget Specific". The hide rule below, in contrast, looks at the type each time
    // it runs.
    setChoices(tabs,
               {{1, localizedString(typeOf(trigger) == kGroup ? "Group Specific" : "Widget Specific")},
                {2, localizedString("Common")}});
    tabs->isHiddenBlock = [](const PVLFormValues&, pvl::ManagedObject* t) {
        const qint64 type = typeOf(t);
        // These types show no tab bar. For instance 629 has its title outside the tabs, and the
        // swipes have a settings group of their own that does not depend on a tab.
        return type == kSeparator || type == kNewTrigger || type == kButton || type == kControlStripButton ||
            PVLData::isTouchBarGesture(type);
    };
    return tabs;
}

// The plug-in's own fields: only for a plug-in item whose bundle is loaded and describes
// some; they show while the first tab is open and the item still names that bundle.
PVLFormItemPtr pluginItems(pvl::ManagedObject* trigger)
{
    // The fields are looked up only for the type the form is built for, so an item that turns into
    // a plug-in item afterwards gets them when its form is built again.
    if (typeOf(trigger) != kPlugin)
        return nullptr;
    const QString identifier = trigger->valueForKey(QStringLiteral("gestureConfig")).toString();
    const PVLTouchBarFormParts::PluginFields& fields = PVLTouchBarFormParts::shared().pluginFields;
    if (identifier.isEmpty() || !fields)
        return nullptr;
    const std::shared_ptr<const PVLPluginFormItem> description = fields(identifier);
    // The description is needed only for the conversion and is released at the end of this method.
    // A conversion without a result leaves the form without plug-in rows.
    PVLFormItemPtr converted = PVLFormItem::formItemFromPluginFormItem(description.get());
    if (!converted)
        return nullptr;
    // The identifier is copied into the rule, because the rule outlives this method. Comparing it
    // with the row's present value hides the fields as soon as the item names another bundle,
    // whose settings these rows would not match.
    converted->isHiddenBlock = [identifier](const PVLFormValues& values, pvl::ManagedObject* t) {
        return !PVLFormConfigTouchBar::tabOpen(values) || !t ||
            t->valueForKey(QStringLiteral("gestureConfig")).toString() != identifier;
    };
    return converted;
}

PVLFormItemPtr groupSettings()
{
    // The id gestureName is used again in buttonTitle. The two fields don't show together, because
    // this group is for type 630 and the other for 629, 639 and 642; widening either set of types
    // so that they overlap would put two editors for one value on the form.
    PVLFormItemPtr name = item(PVLFormTypeTextField, QStringLiteral("gestureName"), {}, QString());
    name->formOption = QVariantMap{{QStringLiteral("ShowEmojiPicker"), true}};
    name->canSaveWithoutKeyPath = true;
    name->isHiddenBlock = [](const PVLFormValues&, pvl::ManagedObject* t) {
        const qint64 type = typeOf(t);
        return PVLData::isWidget(type) || type == kSeparator;
    };
    PVLFormItemPtr g =
        plainGroup({titleRow(localizedString("Group Name:")), name, PVLFormItem::separatorItem(),
                    checkbox(QStringLiteral("keepGroupOpen"), localizedString("Keep group open while switching apps.")),
                    PVLFormItem::separatorItem()});
    g->isHiddenBlock = [](const PVLFormValues& values, pvl::ManagedObject* t) {
        return !PVLFormConfigTouchBar::tabOpen(values) || typeOf(t) != kGroup;
    };
    return g;
}

PVLFormItemPtr buttonTitle()
{
    PVLFormItemPtr title = titleRow(localizedString("Button Title:"));
    title->formOption = QVariantMap{{QStringLiteral("ShowEmojiPicker"), true}};
    PVLFormItemPtr name = item(PVLFormTypeTextArea, QStringLiteral("gestureName"), {}, QString());
    name->formOption = QVariantMap{{QStringLiteral("ShowEmojiPicker"), true}};
    name->doubleClickFocus = true;
    name->canSaveWithoutKeyPath = true;
    PVLFormItemPtr g = plainGroup({title, name, PVLFormItem::separatorItem()});
    // The open tab is not consulted, so for 639 and 642 the title stays visible on both tabs.
    g->isHiddenBlock = hiddenUnlessTypes({629, 639, 642});
    return g;
}

PVLFormItemPtr batteryGroup()
{
    PVLFormItemPtr g =
        plainGroup({checkbox(QStringLiteral("showBatteryPercentageB"), localizedString("Show Battery Percentage")),
                    checkbox(QStringLiteral("showRemainingBatteryTimeB"), localizedString("Show Remaining Time")),
                    checkbox(QStringLiteral("hideWhileCharging"), localizedString("Hide While Charging")),
                    checkbox(QStringLiteral("hideBatteryIcon"), localizedString("Hide Battery Icon"))});
    g->isHiddenBlock = hiddenUnlessTypes({632});
    return g;
}

bool isSliderType(const pvl::ManagedObject* trigger)
{
    return typeIn(trigger, {636, 637, 638});
}

// An image picker that shows while its switch is on, for slider types.
PVLFormItemPtr sliderIcon(const QString& id, const char* label, const QString& switchID)
{
    // Two conditions have to hold for the picker to show: its switch is on and the type is 636,
    // 637 or 638. The switch's id is copied into the rule, as the rule is run after this call.
    PVLFormItemPtr picker = imagePicker(id, localizedString(label));
    picker->isHiddenBlock = [switchID](const PVLFormValues& values, pvl::ManagedObject* t) {
        return !isOn(values.value(switchID)) || !isSliderType(t);
    };
    return picker;
}

PVLFormItemPtr sliderGroup(pvl::ManagedObject* trigger)
{
    // This is a second AppleScript group besides the one typeSpecificSettings asks for. Its hide
    // rule is replaced so that it shows for the script slider, 638, instead of its usual type. A
    // builder registered for this widget must therefore return a new group on each call; if it
    // handed out one shared group, the new rule would hit the other place as well.
    PVLFormItemPtr scriptGroup =
        PVLTouchBarFormParts::shared().widgetGroup(PVLTouchBarFormParts::kAppleScriptWidget, trigger);
    scriptGroup->isHiddenBlock = hiddenUnlessTypes({kScriptSlider});

    PVLFormItemPtr trackColour =
        colourPicker(QStringLiteral("buttonColorString"), localizedString("Active Track Color"), true);
    const QString left = QStringLiteral("showLeftIconForSlider");
    const QString right = QStringLiteral("showRightIconForSlider");
    PVLFormItemPtr showLeft = checkbox(left, localizedString("Show Left Icon"));
    // The icon pickers are shown or hidden by these two switches, so flipping one has to reload
    // the form.
    showLeft->shouldTriggerReload = true;
    PVLFormItemPtr showRight = checkbox(right, localizedString("Show Right Icon"));
    showRight->shouldTriggerReload = true;
    // One separator, placed three times, that shows for slider types.
    PVLFormItemPtr sliderSeparator = PVLFormItem::separatorItem();
    // All three places hold the same object, so a change made to it for one place shows in the
    // others too.
    sliderSeparator->isHiddenBlock = [](const PVLFormValues&, pvl::ManagedObject* t) { return !isSliderType(t); };
    // Sets the flag on the item it is given and returns that same item, which lets the checkboxes
    // below be made and marked in one expression.
    auto autoSaved = [](PVLFormItemPtr i) {
        i->autoSave = true;
        return i;
    };

    PVLFormItemPtr g =
        plainGroup({PVLFormItem::separatorItem(), scriptGroup,
                    numberField(QStringLiteral("slideTriggerPercentage"), localizedString("Trigger after sliding:"),
                                QStringLiteral("%")),
                    PVLFormItem::separatorItem(), trackColour, PVLFormItem::separatorItem(), showLeft,
                    sliderIcon(QStringLiteral("iconData"), "Left Icon:", left), sliderSeparator, showRight,
                    sliderIcon(QStringLiteral("alternateIconData"), "Right Icon:", right), sliderSeparator,
                    imagePicker(QStringLiteral("knobIconData"), localizedString("Knob Icon:")), sliderSeparator,
                    autoSaved(checkbox(QStringLiteral("drawKnobBackground"), localizedString("Draw Knob Background"))),
                    autoSaved(checkbox(QStringLiteral("drawKnobIconWhite"), localizedString("Draw Knob Icon White"))),
                    autoSaved(checkbox(QStringLiteral("doNotDrawKnobWithPadding"),
                                       localizedString("Draw Knob Without Padding")))});
    g->isHiddenBlock = hiddenUnlessTypes({636, 637, 638});
    return g;
}

PVLFormItemPtr emojiGroup()
{
    PVLFormItemPtr favourites =
        item(PVLFormTypeTextField, QStringLiteral("favoriteEmoji"), {}, localizedString("Favorite Emojis"));
    favourites->formOption = QVariantMap{{QStringLiteral("ShowEmojiPicker"), true}};
    favourites->canSaveWithoutKeyPath = true;
    QList<PVLFormItemPtr> rows{
        checkbox(QStringLiteral("hideRecentlyUsed"), localizedString("Don't show recently used")),
        checkbox(QStringLiteral("hideScrollbackButton"), localizedString("Hide scroll back button")), favourites};
    // Each row carries the type rule itself, and the group around them has none. A row added
    // outside this list would show for every widget type.
    for (const PVLFormItemPtr& r : rows)
        r->isHiddenBlock = hiddenUnlessTypes({640});
    return plainGroup(rows);
}

PVLFormItemPtr dateTimeGroup()
{
    PVLFormItemPtr format = item(PVLFormTypeTextArea, QStringLiteral("dateTimeFormat"), {}, QString());
    format->formOption = QVariantMap{{QStringLiteral("ShowEmojiPicker"), false}};
    format->canSaveWithoutKeyPath = true;

    PVLFormItemPtr zone = item(PVLFormTypePopupButton, PVLFormConfigTouchBar::kSelectedTimeZone);
    zone->autoSave = true;
    zone->canSaveWithoutKeyPath = true;
    QList<Choice> zones;
    const QStringList names = PVLData::timeZoneStrings();
    // The value of a choice is its position in the list and not the name of the zone. A selection
    // of 3 means whatever stands fourth in timeZoneStrings, so reordering that list or inserting
    // into it changes what saved selections mean.
    for (int i = 0; i < names.size(); ++i)
        zones << Choice{i, names[i]};
    setChoices(zone, zones);

    PVLFormItemPtr offset = numberField(QStringLiteral("timeZoneGMT"), localizedString("GMT +"));
    offset->isHiddenBlock = [](const PVLFormValues& values, pvl::ManagedObject* t) {
        const QVariant selected = values.value(PVLFormConfigTouchBar::kSelectedTimeZone);
        // The offset field is offered while no zone is selected, which covers a missing value, a
        // null object and entry 0. With entry 3 selected it is hidden, and so it is for any type
        // other than 633.
        const bool manual = !selected.isValid() || PVLFormIsNullObject(selected) || selected.toLongLong() == 0;
        return !manual || typeOf(t) != 633;
    };

    PVLFormItemPtr g = plainGroup(
        {titleRow(localizedString("Date/Time Format:")), format,
         titleRow(localizedString(
                      "Additional text must be in single quotes. For more info on the formatting options, see ") +
                      QLatin1String(kDateFormatReference),
                  true),
         titleRow(localizedString("Choose Time Zone:")), zone, offset});
    g->isHiddenBlock = hiddenUnlessTypes({633});
    return g;
}

PVLFormItemPtr dockGroup()
{
    PVLFormItemPtr order = popup(QStringLiteral("dockOrder1"),
                                 {{0, localizedString("Show like in a dock")},
                                  {1, localizedString("Running Apps First")},
                                  {2, localizedString("Quit Apps First")},
                                  {3, localizedString("Folders First")}});
    order->formLabel1 = localizedString("Display Order");
    order->autoSave = true;
    order->shouldTriggerReload = true;
    QList<PVLFormItemPtr> rows{PVLFormItem::separatorItem(), order};
    // Each pair holds the id of a value and the label of its checkbox. The ids serve as the keys
    // of the saved values, so renaming one cuts it off from what was saved under the old name.
    for (const auto& [id, label] :
         {std::pair{"dockHideRunning", "Hide Running Apps"}, std::pair{"dockHideQuit", "Hide Quit Apps"},
          std::pair{"dockHideFolders", "Hide Folders"}}) {
        PVLFormItemPtr box = checkbox(QLatin1String(id), localizedString(label));
        box->autoSave = true;
        rows << box;
    }
    PVLFormItemPtr names = item(PVLFormTypeTextArea, QStringLiteral("dockAppNames"), {}, QString());
    names->formOption = QVariantMap{{QStringLiteral("ShowEmojiPicker"), false}};
    names->canSaveWithoutKeyPath = true;
    rows << PVLFormItem::separatorItem()
         << titleRow(localizedString("Only show items with these names (separated by commas):")) << names;
    PVLFormItemPtr g = plainGroup(rows);
    g->isHiddenBlock = hiddenUnlessTypes({656});
    return g;
}

PVLFormItemPtr typeSpecificSettings(pvl::ManagedObject* trigger)
{
    const PVLTouchBarFormParts& parts = PVLTouchBarFormParts::shared();
    PVLFormItemPtr width =
        numberField(QStringLiteral("appSwitcherWidth"), localizedString("Widget Width:"), QStringLiteral("px"));
    // The width is shared by several widget types and so stands beside their groups rather than
    // inside one of them. A new widget with an adjustable width has to be added to this list.
    width->isHiddenBlock = hiddenUnlessTypes({635, 636, 637, 638, 640, 656, 658, 668});
    PVLFormItemPtr hideActive =
        checkbox(QStringLiteral("appSwitcherHideActiveApp"), localizedString("Hide active app"));
    hideActive->isHiddenBlock = hiddenUnlessTypes({635});

    PVLFormItemPtr g = plainGroup({titleRow(localizedString("Widget Specific Config:")),
                                   parts.widgetGroup(PVLTouchBarFormParts::kShellScriptWidget, trigger),
                                   parts.widgetGroup(PVLTouchBarFormParts::kAppleScriptWidget, trigger),
                                   parts.widgetGroup(PVLTouchBarFormParts::kNowPlayingWidget, trigger),
                                   parts.widgetGroup(PVLTouchBarFormParts::kWeatherWidget, trigger), width,
                                   PVLFormConfigCalendarWidget::calendarWidget(trigger),
                                   PVLFormConfigCalendarWidget::calendarWidgetTodayButton(trigger),
                                   parts.widgetGroup(PVLTouchBarFormParts::kClipboardWidget, trigger), hideActive,
                                   batteryGroup(), sliderGroup(trigger), emojiGroup(), dateTimeGroup(), dockGroup()});
    // The outer rule settles what all the rows have in common: the type is a widget, it is not a
    // swipe, and the first tab is open. The rows and groups inside therefore mostly test just
    // their own type.
    g->isHiddenBlock = [](const PVLFormValues& values, pvl::ManagedObject* t) {
        const qint64 type = typeOf(t);
        return !PVLData::isWidget(type) || PVLData::isTouchBarGesture(type) || !PVLFormConfigTouchBar::tabOpen(values);
    };
    return g;
}

// The form for one trigger saves the box as soon as it changes. The form for several passes false,
// since the state it shows there is a standard value and not that of the selected items.
PVLFormItemPtr enabledCheckbox(bool autoSave)
{
    PVLFormItemPtr enabled = item(PVLFormTypeCheckbox, QStringLiteral("enabledNew"), QStringLiteral("enabledNew"),
                                  localizedString("Enabled / Visible on Touch Bar"));
    enabled->autoSave = autoSave;
    return enabled;
}

// Shared by the checkbox and the separator line below it, so that the two disappear together and
// no stray line is left behind for types -1 and 202.
bool hiddenForNewOrSeparator(const PVLFormValues&, pvl::ManagedObject* t)
{
    const qint64 type = typeOf(t);
    return type == kNewTrigger || type == kSeparator;
}

} // namespace

// ---- parts ------------------------------------------------------------------------------------

PVLTouchBarFormParts& PVLTouchBarFormParts::shared()
{
    // The one instance is created on the first call and handed out by reference, so whatever is
    // installed through it is seen by every form. Until then its rules and builders are empty, and
    // the code that uses them checks for that.
    static PVLTouchBarFormParts parts;
    return parts;
}

// Does not return null, which is why callers may set rules on the result or add it to a group
// without a check.
PVLFormItemPtr PVLTouchBarFormParts::widgetGroup(const QString& name, pvl::ManagedObject* trigger) const
{
    static const QHash<QString, qint64> kWidgetTypes{{kShellScriptWidget, 642},
                                                     {kAppleScriptWidget, 639},
                                                     {kNowPlayingWidget, 652},
                                                     {kWeatherWidget, 651},
                                                     {kClipboardWidget, 668}};
    // A name nobody registered yields an empty function, which is treated like a builder that
    // returns null.
    const WidgetGroup builder = widgetGroups.value(name);
    PVLFormItemPtr group = builder ? builder(trigger) : nullptr;
    if (!group) {
        group = PVLFormItem::groupItem();
        const qint64 type = kWidgetTypes.value(name);
        group->isHiddenBlock = [type](const PVLFormValues&, pvl::ManagedObject* t) { return typeOf(t) != type; };
    }
    return group;
}

// ---- the form ---------------------------------------------------------------------------------

bool PVLFormConfigTouchBar::tabOpen(const PVLFormValues& values)
{
    // A tab value that is missing or null counts as the first tab, in keeping with the default of
    // 1 set in tabBar. Without this, the type's own settings would be hidden until a tab had been
    // stored. A value of 2 closes them.
    const QVariant tab = values.value(kMainTab);
    return !tab.isValid() || PVLFormIsNullObject(tab) || tab.toLongLong() == 1;
}

QVariantList PVLFormConfigTouchBar::typeChoices()
{
    QVariantList choices;
    for (qint64 type : kTypeChoices) {
        // A 0 in the table becomes a separator and skips the name lookup. The entry 651, by
        // contrast, becomes a choice that is labelled with the gesture name for 651 and has 651 as
        // its value.
        if (type == 0) {
            choices << PVLFormItem::option(PVLFormItem::separatorItem());
            continue;
        }
        PVLFormItemPtr choice = PVLFormItem::item();
        choice->formLabel1 = PVLData::getGestureNameForID(type, true);
        choice->formOption = type;
        choices << PVLFormItem::option(choice);
    }
    return choices;
}

PVLFormDescription PVLFormConfigTouchBar::configForTrigger(pvl::ManagedObject* trigger, bool)
{
    auto form = std::make_shared<PVLFormDictionary>();
    form->header.insert(PVLFormTypeTitleField, header("Touch Bar Trigger Configuration"));
    form->header.insert(PVLFormTypeDetailTitleField, QString());
    form->header.insert(PVLFormTypeImagePicker, PVLFormImage(QStringLiteral("touchbar_pop"), false));

    // The checkbox and the line beneath it are left out for an item without a chosen type and for
    // separators, through one common rule.
    PVLFormItemPtr enabled = enabledCheckbox(true);
    enabled->isHiddenBlock = hiddenForNewOrSeparator;
    PVLFormItemPtr separator = PVLFormItem::separatorItem();
    separator->isHiddenBlock = hiddenForNewOrSeparator;

    // The items are appended in the order in which the form lists them: type first, then the
    // separator settings and the tab bar, then the groups that depend on both. The plug-in rows
    // are the only ones added conditionally, as a null item must not get into the list.
    form->items << headerRow() << typeSelector() << separatorSettings(trigger) << tabBar(trigger) << enabled
                << separator;
    if (PVLFormItemPtr plugin = pluginItems(trigger))
        form->items << plugin;
    form->items << groupSettings() << buttonTitle() << typeSpecificSettings(trigger) << commonGroup(trigger)
                << PVLFormConfigTBGesture::gestureSettingsForTouchbarTrigger(trigger);
    form->loadingBlock = PVLFormTouchBarLoadingBlock::loadingBlock();
    form->saveBlock = saveRule();
    return form;
}

PVLFormDescription PVLFormConfigTouchBar::configForMultiSelection(const QList<Gesture*>& triggers, bool)
{
    auto form = std::make_shared<PVLFormDictionary>();
    form->header.insert(PVLFormTypeTitleField, header("Touch Bar (Multi Selection)"));
    form->header.insert(
        PVLFormTypeDetailTitleField,
        header("Multiple items are selected. Values you change will be saved to all of them.\nValues "
               "shown below are standard values and do not reflect the state of the selected triggers."));
    form->header.insert(PVLFormTypeImagePicker, PVLFormImage(QStringLiteral("touchbar_pop"), false));

    // One item of another type is enough to clear the flag: 202, 202 and 629 together get the
    // common settings. Null entries are passed over, so an empty list, or one with nothing but
    // nulls, counts as all separators.
    bool allSeparators = true;
    for (const Gesture* g : triggers)
        if (g && g->gestureType() != kSeparator)
            allSeparators = false;

    form->items << enabledCheckbox(false);
    if (!allSeparators) {
        // There is no single trigger to describe, so the common settings are built without one.
        form->items << commonGroup(nullptr);
    } else {
        QList<PVLFormItemPtr> children;
        if (const PVLFormDescription separator = PVLFormCommonItems::separatorConfigForTrigger(nullptr))
            children = separator->items;
        // Unlike separatorSettings, this group has no hide rule, because the selection has been
        // checked already and there is no one trigger whose type a rule could read.
        form->items << PVLFormItem::separatorItem() << plainGroup(children);
    }
    form->loadingBlock = PVLFormTouchBarLoadingBlock::loadingBlock();
    form->saveBlock = saveRule();
    return form;
}
