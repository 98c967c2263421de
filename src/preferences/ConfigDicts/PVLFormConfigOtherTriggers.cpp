/*
 * Builds one form for triggers of many unrelated kinds. otherTriggersGroup adds a settings group
 * for each kind it supports, whatever the row's type, and typeGroup gives each a rule that hides
 * it unless the row's stored type is on its list. The selector saves its choice into gestureType
 * at once, which is what lets those rules follow it. The lists do not overlap, so at most one
 * settings group shows at a time.
 */
#include "preferences/ConfigDicts/PVLFormConfigOtherTriggers.h"

#include "model/vocabulary/PVLLocalization.h"
#include "platform/store/ManagedObject.h"
#include "preferences/ConfigDicts/PVLFormCommonItems.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/ConfigDicts/PVLFormTriggerParts.h"

#include <initializer_list>

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;
using namespace PVLFormTriggerParts;

const QString kMainTab = QStringLiteral("MainTab");

// A type group: shown only while the row's stored trigger type (not a form value: the
// selector saves at once) is one of ids.
PVLFormItemPtr typeGroup(std::initializer_list<qint64> ids, QList<PVLFormItemPtr> children)
{
    PVLFormItemPtr g = group(std::move(children));
    // The ids are copied into a list that the lambda owns. An initializer_list only refers to an
    // array that is gone soon after the call, while the rule runs as long as the item lives.
    const QList<qint64> types(ids);
    g->isHiddenBlock = [types](const PVLFormValues&, pvl::ManagedObject* row) {
        // Without a row each type group is hidden. An unset type reads as 0, which is on none of
        // the lists, and hides them as well.
        return !row || !types.contains(row->valueForKey(QStringLiteral("gestureType")).toLongLong());
    };
    return g;
}

// The text field on gestureConfig of a type group, without emoji picker.
PVLFormItemPtr configField(const char* id)
{
    // The text types share the one attribute gestureConfig but have ids of their own, so their
    // form values stay apart. As only the group of the stored type is visible, one field at a time
    // edits the attribute.
    PVLFormItemPtr field = item(PVLFormTypeTextField, QLatin1String(id), QStringLiteral("gestureConfig"), QString(""));
    field->formOption = QVariantMap{{QStringLiteral("ShowEmojiPicker"), false}};
    return field;
}

// Called anew for each type group, so that a group has its own HUD item.
PVLFormItemPtr showWhenTriggered()
{
    return PVLFormCommonItems::hudGroup(localizedString("Show when triggered"));
}

// The groups of the text-parameter types: a title, the field, a light hint, a separator
// and the HUD group.
PVLFormItemPtr textTypeGroup(std::initializer_list<qint64> ids, const char* title, const char* id, const QString& hint,
                             const PVLFormItemPtr& hud)
{
    // The HUD group is passed in, not built here, because one of the types needs a different
    // label. The ids are handed on to typeGroup, which makes the copy that lasts.
    return typeGroup(
        ids,
        {titleRow(localizedString(title)), configField(id), titleRow(hint, true), PVLFormItem::separatorItem(), hud});
}

PVLFormItemPtr withHeaderColour(PVLFormItemPtr i)
{
    // Replaces the item's whole formOption, so options set before this call are lost; anything
    // further has to be added afterwards.
    i->formOption =
        QVariantMap{{QStringLiteral("SelectorType"), 6}, {QStringLiteral("BackgroundColor"), headerBackgroundColour()}};
    return i;
}

} // namespace

// Shown for type 643. The hint is put together from separately translated sentences, so a change
// to one of them affects only that translation.
PVLFormItemPtr PVLFormConfigOtherTriggers::namedTriggerGroupForTrigger(pvl::ManagedObject*)
{
    return textTypeGroup(
        {643}, "Named Trigger Name:", "namedTrigger",
        localizedString("Named triggers are quite powerful.") + QLatin1Char(' ') +
            localizedString("They can be triggered from many places in PVL, for example from the scripting command, when "
                            "long-pressing a Touch Bar button or after finishing a gesture.") +
            QLatin1Char(' ') +
            localizedString(
                "For more information please have a look at the documentation "
                "(https://docs.pivolan.app/) or ask in the community forum (https://community.pivolan.app/)."),
        showWhenTriggered());
}

// Two types, 654 and 655, share this group, since both need just a group name. The flag is not
// consulted and does not choose between them.
PVLFormItemPtr PVLFormConfigOtherTriggers::conditionalActivationGroupActivated(bool, pvl::ManagedObject*)
{
    return textTypeGroup({654, 655}, "Conditional Activation Group Name:", "cag",
                         localizedString("Conditional Activation Groups can be configured via the left side-bar - just "
                                         "like apps. They can be very powerful."),
                         showWhenTriggered());
}

PVLFormItemPtr PVLFormConfigOtherTriggers::afterLaunchingOnMacWithSerialNumberForTrigger(pvl::ManagedObject*)
{
    return textTypeGroup({641}, "Serial Number:", "sn",
                         localizedString("This trigger can e.g. be used to switch to a specific preset after launching "
                                         "Pivolan on a specific Mac."),
                         showWhenTriggered());
}

// The hint is two translated texts with a blank line between them, kept outside the translations.
PVLFormItemPtr PVLFormConfigOtherTriggers::receivedDistributedNotification(pvl::ManagedObject*)
{
    // The HUD check box's label is the one text of this form that is not translated.
    return textTypeGroup({607}, "Distributed Notification Name:", "dibuNo",
                         localizedString("For more information about distributed notifications, please see the "
                                         "documentation from Apple.") +
                             QStringLiteral("\n\n") +
                             localizedString("This is a advanced feature and not useful for most users."),
                         PVLFormCommonItems::hudGroup(QStringLiteral("Show when notification received")));
}

PVLFormItemPtr PVLFormConfigOtherTriggers::moveMouseToCorner(pvl::ManagedObject*)
{
    // Uses triggerOnDown as a plain yes or no, unlike the normal-mouse form, where the same
    // attribute chooses between mouse down and mouse up.
    PVLFormItemPtr whileClicked =
        item(PVLFormTypeCheckbox, QStringLiteral("triggerOnDown"), QStringLiteral("triggerOnDown"),
             localizedString("Allow trigger while mouse clicked"));
    whileClicked->shouldTriggerReload = true;
    // The waiting time has no attribute of its own: the slider's "delay" is stored in repeatDelay,
    // limited to 0 to 5 seconds.
    PVLFormItemPtr delay =
        item(PVLFormTypeSlider, QStringLiteral("delay"), QStringLiteral("repeatDelay"), localizedString("Delay:"));
    delay->formLabel2 = localizedString("seconds");
    delay->minValue = 0;
    delay->maxValue = 5;
    // Six types use the same settings, so what sets one apart from another is the stored type
    // alone.
    return typeGroup({609, 610, 611, 612, 660, 661},
                     {whileClicked, titleRow(localizedString("Delay before triggering:")), delay,
                      PVLFormItem::separatorItem(), showWhenTriggered()});
}

PVLFormItemPtr PVLFormConfigOtherTriggers::bluetoothLEForTrigger(pvl::ManagedObject*)
{
    // The thresholds and the device are edited in the sheet, which writes them itself.
    PVLFormItemPtr setup =
        item(PVLFormTypeButton, QStringLiteral("customMoveResize"), {}, localizedString("Setup Bluetooth LE Trigger"));
    setup->formOption = QVariantMap{{QStringLiteral("DoNotHighlight"), true}};
    setup->canSaveWithoutKeyPath = true;
    setup->autoSave = true;
    // Passes on whatever openSheet returns. The rule needs only the service, as this button itself
    // has no value to store.
    setup->actionBlock = [](PVLFormService* service, pvl::ManagedObject*) {
        return openSheet(kBluetoothLESheet, service);
    };
    return typeGroup({616, 617, 618, 619},
                     {titleRow(localizedString("Click here to configure this:")), setup, PVLFormItem::separatorItem(),
                      showWhenTriggered()});
}

// All type groups are added whatever the row's present type, so choosing another trigger changes
// only what is visible and the list need not be built again. A new kind of trigger needs its group
// added here, with ids that no other group uses.
QList<PVLFormItemPtr> PVLFormConfigOtherTriggers::otherTriggersGroup(pvl::ManagedObject* row)
{
    QList<PVLFormItemPtr> items;
    items << withHeaderColour(titleRow(localizedString("Select Trigger:")));
    PVLFormItemPtr selector = withHeaderColour(
        item(PVLFormTypeSelectorPopover, QStringLiteral("gestureType"), QStringLiteral("gestureType")));
    // Saving at once is essential: the type groups read gestureType from the row, so a choice held
    // only in the form would leave the old group showing.
    selector->autoSave = true;
    selector->doubleClickFocus = true;
    selector->doubleClickActivate = true;
    items << selector;
    items << namedTriggerGroupForTrigger(row) << conditionalActivationGroupActivated(true, row)
          << afterLaunchingOnMacWithSerialNumberForTrigger(row) << moveMouseToCorner(row) << bluetoothLEForTrigger(row)
          << receivedDistributedNotification(row);
    items << PVLFormItem::separatorItem();
    PVLFormItemPtr modifiersTitle = titleRow(localizedString("Trigger only while holding these keys:"));
    // The title and the modifier field carry the same rule, so that the heading never stands
    // without its field.
    modifiersTitle->isHiddenBlock = onFirstTab(kMainTab);
    PVLFormItemPtr modifiers =
        item(PVLFormTypeModifiers, QStringLiteral("gestureModifiers"), QStringLiteral("modifierKeys"));
    modifiers->autoSave = true;
    modifiers->isHiddenBlock = onFirstTab(kMainTab);
    items << modifiersTitle << modifiers << PVLFormItem::separatorItem() << PVLFormCommonItems::notesGroup();
    return items;
}

// Sets neither a loading nor a save block: the fields built here are tied to row attributes by key
// path, and the Bluetooth sheet writes its own values. A field without a key path would need such
// blocks, as in the MIDI form.
PVLFormDescription PVLFormConfigOtherTriggers::configForTrigger(pvl::ManagedObject* row, bool)
{
    auto form = std::make_shared<PVLFormDictionary>();
    form->header.insert(PVLFormTypeTitleField, localizedString("Other Configuration"));
    form->header.insert(
        PVLFormTypeDetailTitleField,
        localizedString("Select and configure special triggers that do not  fit into any other category"));
    form->header.insert(PVLFormTypeImagePicker, PVLFormImage(QStringLiteral("other_pop"), false));
    form->items = otherTriggersGroup(row);
    return form;
}
