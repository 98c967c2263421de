// The common settings group of the Touch Bar form.

#include "preferences/ConfigDicts/PVLFormConfigTouchBar.h"
#include "preferences/ConfigDicts/PVLFormTouchBarLoadingBlock.h"
#include "preferences/ConfigDicts/PVLTouchBarFormItems.h"

#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"

namespace {

using pvl::localizedString;
using pvl::PVLData;
using namespace PVLFormItemMaking;
using namespace PVLTouchBarFormItems;

// Widgets that scroll themselves can sit only at the bar's left or right end.
constexpr std::initializer_list<qint64> kScrollableWidgets = {635, 636, 637, 638, 656, 658, 668};

// Puts a type rule on an item already built and hands the same item back, so it can be used inline
// in a row list. The rule replaces whatever isHiddenBlock the item had, so an item that needs a
// further condition must set its own rule instead.
PVLFormItemPtr shownFor(PVLFormItemPtr i, std::initializer_list<qint64> types)
{
    i->isHiddenBlock = hiddenUnlessTypes(types);
    return i;
}

// Builds one section of the form with a single hidden rule for the whole of it. The callers put
// the closing separator inside the rows, so a hidden section takes its separator along and leaves
// no stray line behind.
PVLFormItemPtr subGroup(const QList<PVLFormItemPtr>& rows, PVLFormHiddenRule hidden)
{
    PVLFormItemPtr g = plainGroup(rows);
    g->isHiddenBlock = std::move(hidden);
    return g;
}

// Ties a row to a checkbox: the row is disabled while the value stored under switchID is off. Only
// isDisabledBlock is set, so the caller can still give the same row a hidden rule.
PVLFormItemPtr disabledWhileOff(PVLFormItemPtr i, const QString& switchID)
{
    // The identifier is captured by value because the rule runs long after this function and its
    // reference parameter are gone. The switch is read from the current form values, not from the
    // trigger, so an unsaved change already counts.
    i->isDisabledBlock = [switchID](const PVLFormValues& values, pvl::ManagedObject*) {
        return !isOn(values.value(switchID));
    };
    return i;
}

PVLFormItemPtr background()
{
    PVLFormItemPtr main =
        colourPicker(QStringLiteral("buttonColorString"), localizedString("Button Background Color"), true);
    // Both pickers start from the same default colour, so the alternate state looks like the
    // normal one until the user picks something else.
    main->defaultValue = defaultButtonColour();
    PVLFormItemPtr alternate =
        colourPicker(QStringLiteral("buttonColor2String"), localizedString("Alternate Background Color"), true);
    alternate->defaultValue = defaultButtonColour();
    // The alternate colour shows for types 639 and 642 only. The section's own list is
    // kScrollableWidgets without 668, so that type keeps its background colour; swapping in the
    // shared constant would take it away.
    return subGroup({titleRow(localizedString("Background Color:")), main, shownFor(alternate, {639, 642}),
                     PVLFormItem::separatorItem()},
                    hiddenForTypes({635, 636, 637, 638, 656, 658}));
}

PVLFormItemPtr icon()
{
    PVLFormItemPtr onlyIcon = checkbox(QStringLiteral("onlyShowIcon"), localizedString("Show only icon, no text"));
    onlyIcon->autoSave = true;
    // The alternate icon follows the same two types as the alternate background and font colours,
    // 639 and 642; a further type with an alternate state has to be added in all three places.
    return subGroup(
        {titleRow(localizedString("Icon:")),
         imagePicker(QStringLiteral("iconData"), localizedString("Select Button Icon:")),
         shownFor(imagePicker(QStringLiteral("alternateIconData"), localizedString("Alternate Button Icon:")),
                  {639, 642}),
         PVLFormItem::separatorItem(), onlyIcon,
         numberField(QStringLiteral("iconWidth"), localizedString("Icon Width"), QStringLiteral("px")),
         numberField(QStringLiteral("iconHeight"), localizedString("Icon Height"), QStringLiteral("px")),
         PVLFormItem::separatorItem()},
        hiddenForTypes({632, 635, 636, 637, 638, 651, 656, 658, 668}));
}

// Makes one segment of the placement tabs; value is what choosing the segment stands for in
// itemPlacement. A segment has either a title or an icon here, and the template flag is set only
// when there is an icon name.
PVLFormItemPtr placementChoice(int value, const QString& title, const QString& iconName)
{
    PVLFormItemPtr choice = PVLFormItem::item();
    choice->formLabel1 = title;
    choice->formOption = value;
    choice->formIconName = iconName;
    choice->formIconIsTemplate = !iconName.isEmpty();
    return choice;
}

// Unlike the other sections, this one looks at the trigger while the form is being built, because
// the number of choices depends on the type. The result is fixed from then on, so a changed type
// takes effect here only when the form is built again.
PVLFormItemPtr placement(pvl::ManagedObject* trigger)
{
    const bool scrollable = typeIn(trigger, kScrollableWidgets);
    PVLFormItemPtr tabs = item(PVLFormTypeTabs, QStringLiteral("itemPlacement"));
    tabs->formOption = 1;
    tabs->canSaveWithoutKeyPath = true;
    tabs->autoSave = true;
    // The choices are added in the order they sit on the bar, not by number: left is 1, centre is
    // 0, right is 2. The centre one must be appended between the other two to keep that order.
    QVariantList choices{
        PVLFormItem::option(placementChoice(1, QString(), QStringLiteral("software_horizontal_align_left")))};
    // For example, type 636 gets only left (1) and right (2), plus the explaining hint below,
    // while type 629 gets 1, 0 and 2 and no hint.
    if (!scrollable)
        choices << PVLFormItem::option(placementChoice(0, localizedString("Scrollable Center"), QString()));
    choices << PVLFormItem::option(placementChoice(2, QString(), QStringLiteral("software_horizontal_align_right")));
    tabs->setFormOptions(choices);

    QList<PVLFormItemPtr> rows{titleRow(localizedString("Item Placement On Touch Bar:")), tabs};
    if (scrollable)
        rows << titleRow(
            localizedString("Widgets that need to be scrollable can only be positioned at the left or right "
                            "side of the Touch Bar - not in the scrollable center area"),
            true);
    rows << numberField(QStringLiteral("displayOrder"), localizedString("Display Order"))
         << PVLFormItem::separatorItem();
    return subGroup(rows, hiddenForTypes({653}));
}

// Has no type rule of its own, so it shows for each type that shows the common group.
PVLFormItemPtr modifierVisibility()
{
    PVLFormItemPtr mode = item(PVLFormTypePopupButton, QStringLiteral("modifierMode"));
    mode->canSaveWithoutKeyPath = true;
    // The modifier row's disabled rule depends on this value, so a new choice has to reload the
    // form for that row to follow.
    mode->shouldTriggerReload = true;
    PVLFormItemPtr separatorChoice = item(PVLFormTypeSeparator);
    // The separator carries a number outside the range of the real choices, -1 to 3, so it cannot
    // be mistaken for one of them.
    separatorChoice->formOption = 6;
    QVariantList choices;
    auto choice = [](int value, const QString& title) {
        PVLFormItemPtr c = PVLFormItem::item();
        c->formLabel1 = title;
        c->formOption = value;
        return PVLFormItem::option(c);
    };
    choices << choice(-1, PVLData::modifierVisibilityTitle()) << PVLFormItem::option(separatorChoice)
            << choice(0, localizedString("Only show while all these modifiers are pressed:"))
            << choice(1, localizedString("Show if some modifier keys are pressed, but NONE of these:"))
            << choice(2, localizedString("Show if NO modifier key is pressed OR if NONE of these are pressed:"))
            << choice(3, localizedString("Show always (don't care about modifiers at all)"));
    mode->setFormOptions(choices);

    PVLFormItemPtr keys = item(PVLFormTypeModifiers, QStringLiteral("modifierKeys"));
    keys->formOption = QVariantMap{{QStringLiteral("DisableFN"), true}};
    keys->canSaveWithoutKeyPath = true;
    // The keys are disabled only when the mode is negative and no modifier is stored. With mode -1
    // and keys 0 the row is disabled; with mode -1 and a positive key mask it stays enabled, so
    // the stored keys can still be changed. An absent mode reads as 0, which leaves the row
    // enabled.
    keys->isDisabledBlock = [](const PVLFormValues& values, pvl::ManagedObject*) {
        return values.value(QStringLiteral("modifierMode")).toLongLong() < 0 &&
            values.value(QStringLiteral("modifierKeys")).toLongLong() <= 0;
    };
    return plainGroup(
        {titleRow(localizedString("Modifier based visibility:")), mode, keys, PVLFormItem::separatorItem()});
}

// Tells whether one of the texts an item may display runs over more than one line. It looks for a
// real newline character, and an absent value reads as an empty string, which has none.
bool holdsLineBreak(const PVLFormValues& values)
{
    for (const char* id : {"gestureName", "weatherDisplayFormat", "dateTimeFormat"})
        if (values.value(QLatin1String(id)).toString().contains(QLatin1Char('\n')))
            return true;
    return false;
}

PVLFormItemPtr font()
{
    PVLFormItemPtr colour = colourPicker(QStringLiteral("fontColor"), localizedString("Font Color"), true);
    colour->isHiddenBlock = hiddenForTypes({658});
    PVLFormItemPtr secondLine =
        stepperField(QStringLiteral("fontSizeLine2"), localizedString("Font Size Second Line"), QStringLiteral("pt"));
    // Types 658 and 659 show the second size regardless of their text. Other types get it only
    // once a text has a line break: a gestureName of "CPU" hides the row, "CPU", newline, "40%"
    // shows it. The type comes from the trigger passed to the rule, not from one captured at build
    // time.
    secondLine->isHiddenBlock = [](const PVLFormValues& values, pvl::ManagedObject* t) {
        return !typeIn(t, {658, 659}) && !holdsLineBreak(values);
    };
    // The numbers are the stored values and the list order is only for display, so centre (3)
    // stands before right (2). Renumbering them to match the order would change the meaning of
    // saved settings.
    PVLFormItemPtr alignment = popup(QStringLiteral("textAlignment"),
                                     {{0, localizedString("Default (Left)")},
                                      {1, localizedString("Align Left")},
                                      {3, localizedString("Align Center")},
                                      {2, localizedString("Align Right")},
                                      {4, localizedString("Align Justified")},
                                      {5, localizedString("Align Natural")}});
    alignment->formLabel1 = localizedString("Font Alignment");
    alignment->autoSave = true;
    alignment->isHiddenBlock = hiddenForTypes({658});
    // For type 658 the colour and alignment rows hide themselves, which leaves only the two font
    // sizes in this section.
    return subGroup(
        {titleRow(localizedString("Font:")), colour,
         shownFor(colourPicker(QStringLiteral("fontColorAlternate"), localizedString("Alternate Font Color"), true),
                  {639, 642}),
         stepperField(QStringLiteral("fontSize"), localizedString("Font Size"), QStringLiteral("pt")), secondLine,
         alignment, PVLFormItem::separatorItem()},
        hiddenForTypes({635, 636, 637, 638, 656}));
}

// Free space and padding show for every type that has the common group. The fixed width pair is
// hidden for the scrollable widgets; for the rest, the width can be edited only while the checkbox
// is on, which is why the checkbox reloads the form.
PVLFormItemPtr size()
{
    const QString fixed = QStringLiteral("useFixedWidth");
    PVLFormItemPtr useFixed = checkbox(fixed, localizedString("Use fixed width"));
    useFixed->shouldTriggerReload = true;
    useFixed->isHiddenBlock = hiddenForTypes(kScrollableWidgets);
    PVLFormItemPtr width = disabledWhileOff(
        stepperField(QStringLiteral("fixedWidth"), localizedString("Fixed Width:"), QStringLiteral("px")), fixed);
    width->isHiddenBlock = hiddenForTypes(kScrollableWidgets);
    return plainGroup(
        {titleRow(localizedString("Size:")),
         stepperField(QStringLiteral("freeSpaceAfter"), localizedString("Free space after button"),
                      QStringLiteral("px")),
         stepperField(QStringLiteral("itemPadding"), localizedString("Extra padding (inside)"), QStringLiteral("px")),
         PVLFormItem::separatorItem(), useFixed, width, PVLFormItem::separatorItem()});
}

PVLFormItemPtr corners()
{
    // By their titles -1 and 0 both mean all edges, but they are separate values: -1 is the
    // default entry, 0 an explicit choice.
    PVLFormItemPtr applyTo = popup(QStringLiteral("applyCornerRadiusTo"),
                                   {{-1, localizedString("Apply corner radius to: (default: all edges)")},
                                    {0, localizedString("Apply corner radius to all edges")},
                                    {1, localizedString("Apply corner radius to left edge")},
                                    {2, localizedString("Apply corner radius to right edge")}});
    applyTo->formOption = QVariantMap();
    applyTo->autoSave = true;
    return subGroup(
        {titleRow(localizedString("Corners:")),
         stepperField(QStringLiteral("cornerRadius"), localizedString("Corner Radius"), QStringLiteral("px")), applyTo,
         PVLFormItem::separatorItem()},
        hiddenForTypes(kScrollableWidgets));
}

PVLFormItemPtr hud()
{
    const QString show = QStringLiteral("ShowHud");
    PVLFormItemPtr showHud = item(PVLFormTypeCheckbox, show, QStringLiteral("trait.showHud"),
                                  localizedString("Show when button is pressed"));
    showHud->shouldTriggerReload = true;
    // Builds a HUD text row that is disabled while the HUD checkbox is off. The lambda captures by
    // reference, which holds because it is called only inside this function; disabledWhileOff
    // keeps its own copy of the identifier.
    auto text = [&](const char* id, const char* keyPath, const char* label) {
        PVLFormItemPtr i =
            item(PVLFormTypeTextField, QLatin1String(id), QLatin1String(keyPath), localizedString(label));
        i->formOption = QVariantMap{{QStringLiteral("ShowEmojiPicker"), true}};
        return disabledWhileOff(i, show);
    };
    PVLFormItemPtr hint =
        titleRow(localizedString("Can also contain PVL scripting variables wrapped in curly braces {}"), true);
    // The hint shows while MainTab is absent or 0, since an absent value converts to 0.
    hint->isHiddenBlock = [](const PVLFormValues& values, pvl::ManagedObject*) {
        return values.value(QStringLiteral("MainTab")).toLongLong() != 0;
    };
    return subGroup({titleRow(localizedString("HUD Overlay")), showHud, text("HudText", "trait.hudText", "HUD Title:"),
                     text("HudDetailText", "trait.hudDetailText", "HUD Detail Text:"), hint,
                     PVLFormItem::separatorItem()},
                    hiddenForTypes({630, 636, 637, 638}));
}

// Makes a slider from 0 to maximum, in seconds, that is disabled until repeatEnabled is on. The
// label arrives untranslated and is localized here, so callers pass the plain key.
PVLFormItemPtr repeatSlider(const QString& id, const char* label, double maximum)
{
    PVLFormItemPtr slider = item(PVLFormTypeSlider, id, {}, localizedString(label));
    slider->formLabel2 = QStringLiteral("sec");
    slider->minValue = 0;
    slider->maxValue = maximum;
    slider->canSaveWithoutKeyPath = true;
    return disabledWhileOff(slider, QStringLiteral("repeatEnabled"));
}

PVLFormItemPtr repeat()
{
    PVLFormItemPtr enabled = checkbox(QStringLiteral("repeatEnabled"), localizedString("Repeat assigned action"));
    enabled->shouldTriggerReload = true;
    PVLFormItemPtr rate = repeatSlider(QStringLiteral("repeatRate"), "Repeat Rate:", 3);
    // The rate switches repeat on by the one threshold the form-level loading uses.
    rate->loadingBlock = [](PVLFormValues& current, pvl::ManagedObject*) {
        // This writes into the values being loaded and only ever switches repeat on. A rate below
        // the threshold leaves repeatEnabled as it was, rather than clearing it.
        if (PVLFormTouchBarLoadingBlock::repeats(current.value(QStringLiteral("repeatRate"))))
            current.insert(QStringLiteral("repeatEnabled"), 1);
    };
    return subGroup({titleRow(localizedString("Repeat assigned action while touching")), enabled, rate,
                     repeatSlider(QStringLiteral("repeatDelay"), "Repeat Delay:", 2), PVLFormItem::separatorItem()},
                    hiddenForTypes({630, 636, 637, 638, 656, 658, 659, 668}));
}

// The action is stored as a trigger name under trait.trait. The type list is that of the repeat
// section without 659, so that type offers a long press but no repeat.
PVLFormItemPtr longPress()
{
    return subGroup({titleRow(localizedString("Long Press Action")),
                     titleRow(localizedString("You can execute a named trigger when long pressing the button."), true),
                     item(PVLFormTypeTextField, QStringLiteral("namedTriggerName"), QStringLiteral("trait.trait"),
                          localizedString("Named Trigger:")),
                     PVLFormItem::separatorItem()},
                    hiddenForTypes({630, 636, 637, 638, 656, 658, 668}));
}

PVLFormItemPtr advancedVisibility()
{
    return subGroup({titleRow(localizedString("Advanced Visibility Options:")),
                     checkbox(QStringLiteral("alwaysShow"),
                              localizedString("Always show, even if other global actions are hidden.")),
                     checkbox(QStringLiteral("mergeIntoGroup"), localizedString("Show in any open Touch Bar Group")),
                     PVLFormItem::separatorItem()},
                    hiddenForTypes({653}));
}

// These two rows have no type rule and no tie to each other: the checkbox can be set while the
// notes are empty.
PVLFormItemPtr notes()
{
    return plainGroup(
        {item(PVLFormTypeTextField, QStringLiteral("Notes"), QStringLiteral("notes"), localizedString("Notes:")),
         item(PVLFormTypeCheckbox, QStringLiteral("notesInstead"), QStringLiteral("notesInstead"),
              localizedString("Show notes instead of description")),
         PVLFormItem::separatorItem()});
}

} // namespace

PVLFormItemPtr PVLFormConfigTouchBar::commonGroup(pvl::ManagedObject* trigger)
{
    // The order here is the order on screen. Only placement needs the trigger now; the other
    // sections decide by the trigger handed to their rules later.
    PVLFormItemPtr g = plainGroup({background(), icon(), placement(trigger), modifierVisibility(), font(), size(),
                                   corners(), hud(), repeat(), longPress(), advancedVisibility(), notes()});
    // The tests go from strongest to weakest. Type 202 and the Touch Bar gestures never show the
    // group. Types 629 and 653 and the multi-selection form, which has no trigger, show it
    // whatever the tab. Other types need tab 2: type 639 hides the group on tab 1, and also when
    // no tab is stored, since that reads as 0.
    g->isHiddenBlock = [](const PVLFormValues& values, pvl::ManagedObject* t) {
        // The type is read before the null test below, so typeOf has to accept a null trigger.
        const qint64 type = typeOf(t);
        if (type == 202 || PVLData::isTouchBarGesture(type))
            return true;
        if (type == 629 || type == 653 || !t)
            return false;
        return values.value(kMainTab).toLongLong() != 2;
    };
    return g;
}
