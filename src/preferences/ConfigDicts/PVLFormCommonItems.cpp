/*
 * Builds form pieces as plain descriptions: two complete forms and three groups of items to insert
 * into others. An item ties an id, under which the form's current values are looked up, to a key
 * path, under which the value is stored; the two often differ. Behaviour that depends on other
 * fields is attached as blocks that read those current values. Items are changed after they are
 * made, so they are built anew and not shared between forms.
 */
#include "preferences/ConfigDicts/PVLFormCommonItems.h"

#include "preferences/ConfigDicts/PVLFormItemMaking.h"

#include "model/vocabulary/PVLLocalization.h"

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;

// Changes the given item and returns the same pointer, so that it can wrap an item() call in
// place. It replaces the whole formOption, so options set earlier would be lost.
PVLFormItemPtr withEmojiPicker(PVLFormItemPtr i)
{
    i->formOption = QVariantMap{{QStringLiteral("ShowEmojiPicker"), true}};
    return i;
}

std::shared_ptr<PVLFormDictionary> header(const char* title, const char* detail)
{
    auto form = std::make_shared<PVLFormDictionary>();
    form->header.insert(PVLFormTypeTitleField, localizedString(title));
    form->header.insert(PVLFormTypeDetailTitleField, localizedString(detail));
    form->header.insert(PVLFormTypeImagePicker, PVLFormImage(PVLFormCommonItems::kFolderImage, false));
    return form;
}

// The separator's colour rows: stored as colour strings, each remembered as the colour
// the next new separator starts with.
struct ColourRow
{
    const char* id;
    const char* keyPath;
    const char* label;
};
// The key paths do not tell what they hold: the dark background lies in additionalActionString and
// the dark font colour in additionalInteger, as a string like the others. Changing a key path
// would leave colours already stored behind.
const ColourRow kSeparatorColours[] = {
    {"SeparatorBackgroundColor", "gestureConfig", "Background:"},
    {"SeparatorBackgroundColorDark", "additionalActionString", "Background Dark Mode:"},
    {"SeparatorFontColor", "additionalString", "Font Color:"},
    {"SeparatorFontColorDark", "additionalInteger", "Font Color Dark Mode:"},
};

struct WhereChoice
{
    int value;
    const char* title;
};
// The number is what gets stored and the order here is the order of the choices, so rows may move
// but must keep their numbers.
const WhereChoice kWhereToTrigger[] = {
    {0, "Trigger Anywhere"},
    {1, "Trigger while mouse over Dock"},
    {2, "Trigger while mouse over menubar"},
    {3, "Trigger while mouse is NOT over Dock or menubar"},
};

} // namespace

PVLFormDescription PVLFormCommonItems::separatorConfigForTrigger(pvl::ManagedObject*)
{
    auto form = header("Visual Separator",
                       "Visual Separators do not have any real functionality, however they allow you to structure "
                       "your PVL setup by separating section.");
    form->items << titleRow(localizedString("Separator Text:"));
    // The label is empty because the title row above already names the field.
    form->items << item(PVLFormTypeTextArea, QStringLiteral("desc"), QStringLiteral("desc"), QStringLiteral(""));
    for (const ColourRow& c : kSeparatorColours) {
        PVLFormItemPtr colour =
            item(PVLFormTypeColorPicker, QLatin1String(c.id), QLatin1String(c.keyPath), localizedString(c.label));
        colour->formOption = QVariantMap{{QStringLiteral("SaveAsString"), true}};
        colour->saveLastStateToUserDefaults = true;
        form->items << colour;
    }
    form->items << titleRow(localizedString("Hint: Use colors with transparency for the separator, then it will "
                                            "look good in dark and in light-mode."),
                            true);
    return form;
}

PVLFormDescription PVLFormCommonItems::groupConfigForTrigger(pvl::ManagedObject*)
{
    auto form = header("Group Configuration", "Groups allow you to organize your setup.");
    form->items << titleRow(localizedString(" Open a group by double-clicking it."), true);
    form->items << titleRow(localizedString("Group Name:"));
    // A group keeps its name under "notes", while the separator's text and the field of
    // notesGroup() are kept under "desc".
    form->items << withEmojiPicker(
        item(PVLFormTypeTextField, QStringLiteral("notes"), QStringLiteral("notes"), QStringLiteral("")));
    return form;
}

PVLFormItemPtr PVLFormCommonItems::whereToTrigger()
{
    PVLFormItemPtr popup = item(PVLFormTypePopupButton, QStringLiteral("whereToTrigger"), QStringLiteral("trait.trait"),
                                QStringLiteral(""));
    popup->autoSave = true;
    QList<Choice> choices;
    // The popup shows the translated title but carries the number from the table, so a change of
    // language leaves the stored value alone.
    for (const WhereChoice& c : kWhereToTrigger)
        choices << Choice{c.value, localizedString(c.title)};
    setChoices(popup, choices);
    return group({titleRow(localizedString("Trigger Conditions:")), popup});
}

PVLFormItemPtr PVLFormCommonItems::notesGroup()
{
    // The id "Notes" and the key path "desc" differ here; code that reads the current form values
    // must use the id.
    return group({withEmojiPicker(item(PVLFormTypeTextField, QStringLiteral("Notes"), QStringLiteral("desc"),
                                       localizedString("Notes:"))),
                  item(PVLFormTypeCheckbox, QStringLiteral("notesInstead"), QStringLiteral("notesInstead"),
                       localizedString("Show notes instead of description"))});
}

PVLFormItemPtr PVLFormCommonItems::hudGroup(const QString& checkboxLabel)
{
    // Only a null label selects the default; an empty string that is not null is kept and leaves
    // the check box without a title.
    PVLFormItemPtr show = item(PVLFormTypeCheckbox, QStringLiteral("ShowHud"), QStringLiteral("trait.showHud"),
                               checkboxLabel.isNull() ? localizedString("Show when button is pressed") : checkboxLabel);
    // The two text fields below depend on this box, so a change of it asks for a reload of the
    // form.
    show->shouldTriggerReload = true;

    // The HUD texts are edited only while the HUD is on.
    const PVLFormDisabledRule hudOff = [](const PVLFormValues& values, pvl::ManagedObject*) {
        // Looked up by the item's id, not by trait.showHud. A value that is missing or null counts
        // as off, so the texts start disabled on a new trigger.
        const QVariant on = values.value(QStringLiteral("ShowHud"));
        return !on.isValid() || PVLFormIsNullObject(on) || !on.toBool();
    };
    PVLFormItemPtr title = withEmojiPicker(item(PVLFormTypeTextField, QStringLiteral("HudText"),
                                                QStringLiteral("trait.hudText"), localizedString("HUD Title:")));
    title->isDisabledBlock = hudOff;
    PVLFormItemPtr detail =
        withEmojiPicker(item(PVLFormTypeTextField, QStringLiteral("HudDetailText"),
                             QStringLiteral("trait.hudDetailText"), localizedString("HUD Detail Text:")));
    detail->isDisabledBlock = hudOff;

    // The hint shows on a form's first tab only (and always in forms without tabs).
    PVLFormItemPtr hint =
        titleRow(localizedString("Can also contain PVL scripting variables wrapped in curly braces {}"), true);
    hint->isHiddenBlock = [](const PVLFormValues& values, pvl::ManagedObject*) {
        // Tab 0 shows the hint and tab 1 hides it; without a "MainTab" value the first test fails
        // and the hint stays visible.
        const QVariant tab = values.value(QStringLiteral("MainTab"));
        return tab.isValid() && !PVLFormIsNullObject(tab) && tab.toLongLong() != 0;
    };
    return group({titleRow(localizedString("HUD Overlay")), show, title, detail, hint});
}
