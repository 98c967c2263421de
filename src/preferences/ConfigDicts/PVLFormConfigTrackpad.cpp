/*
 * Builds the form of a trackpad gesture as one flat list of rows, in the order they are laid out.
 * The same list is built for every row; what shows is decided later by the hide rules attached to
 * the items. Tap sequence rows look at the gesture type stored in the edited row, while the rows
 * wrapped in onTab depend on the tab chosen under the shared tab key. Loading and saving of the
 * form as a whole are handed to the repeat functions of the Magic Mouse form.
 */
#include "preferences/ConfigDicts/PVLFormConfigTrackpad.h"

#include "app/PVLNotAvailable.h"
#include "legacyprefs/PVLCustomFourFingerGestureWC.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/store/ManagedObject.h"
#include "preferences/ConfigDicts/PVLFormCommonItems.h"
#include "preferences/ConfigDicts/PVLFormConfigMagicMouse.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/ConfigDicts/PVLFormTriggerParts.h"

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;
using namespace PVLFormTriggerParts;

// Bound to the class's own key, so the tab row and the rules made in onTab cannot drift apart.
const QString& kMainTab = PVLFormConfigTrackpad::kMainTab;
const QString kCurrentSequence = QStringLiteral("CurrentSequence");

// Tab 0 is the first tab and every other number the second. The item passed in is changed and
// handed back, so calls can be nested while the list is put together.
PVLFormItemPtr onTab(PVLFormItemPtr i, int tab)
{
    addHiddenRule(i, tab == 0 ? onFirstTab(kMainTab) : onSecondTab(kMainTab));
    return i;
}

// Reads the stored row, not the form's values, so a gesture type picked but not yet written does
// not count. Without a row the answer is false, which hides the tap sequence rows.
bool isTapSequence(pvl::ManagedObject* row)
{
    return row &&
        row->valueForKey(QStringLiteral("gestureType")).toLongLong() == PVLFormConfigTrackpad::kTapSequenceType;
}

QString storedSequence(pvl::ManagedObject* row)
{
    return row ? row->valueForKey(QStringLiteral("gestureConfig")).toString() : QString();
}

// Rows of the tap sequence: shown for trigger 164 only.
PVLFormItemPtr forTapSequence(PVLFormItemPtr i)
{
    // This assignment replaces a hide block the item already has, so it suits only items without a
    // rule of their own.
    i->isHiddenBlock = [](const PVLFormValues&, pvl::ManagedObject* row) { return !isTapSequence(row); };
    return i;
}

PVLFormItemPtr currentSequenceRow()
{
    // The row has no key path; its text comes from the loading block below, which turns the stored
    // sequence into readable words.
    PVLFormItemPtr current =
        item(PVLFormTypeTitleField, kCurrentSequence, {}, localizedString("Click here record custom tap sequence:"));
    // Nothing is inserted when the sequence has no readable form, so the values then get no entry
    // for this row from here.
    current->loadingBlock = [](PVLFormValues& values, pvl::ManagedObject* row) {
        const QString readable =
            PVLCustomFourFingerGestureWC::createUserReadableStringFromTapSequence(storedSequence(row));
        if (!readable.isEmpty())
            values.insert(kCurrentSequence, readable);
    };
    // The row needs the right gesture type, at least four stored characters and a readable text. A
    // stored "123" is hidden by its length alone; a longer string that cannot be made readable is
    // hidden by the same conversion that the loading block uses, so the row does not appear
    // without its text.
    current->isHiddenBlock = [](const PVLFormValues&, pvl::ManagedObject* row) {
        const QString sequence = storedSequence(row);
        return !isTapSequence(row) || sequence.size() < 4 ||
            PVLCustomFourFingerGestureWC::createUserReadableStringFromTapSequence(sequence).isEmpty();
    };
    return current;
}

PVLFormItemPtr tapSequenceButton()
{
    PVLFormItemPtr button =
        item(PVLFormTypeButton, QStringLiteral("customMoveResize"), {}, localizedString("Configure Tap Sequence"));
    button->canSaveWithoutKeyPath = true;
    button->shouldTriggerReload = true;
    button->autoSave = true;
    // The row argument is not used: the sheet is picked by its name and reached through the form's
    // service.
    button->actionBlock = [](PVLFormService* service, pvl::ManagedObject*) {
        return openSheet(PVLFormConfigTrackpad::kTapSequenceSheet, service);
    };
    return forTapSequence(button);
}

PVLFormItemPtr trackpadTypePopup()
{
    // The choice numbers are what is kept under isTouchpad, so they must stay as they are while
    // labels and order may change. Magic Trackpad 2, for example, is -20 although it stands
    // between 5 and 6.
    PVLFormItemPtr popup = item(PVLFormTypePopupButton, QStringLiteral("IsTouchpad"), QStringLiteral("isTouchpad"));
    setChoices(popup,
               {{1, localizedString("All Supported Trackpads")},
                {4, localizedString("Built-In Trackpad Only")},
                {5, localizedString("Magic Trackpad 1 Only")},
                {-20, localizedString("Magic Trackpad 2 Only")},
                {6, localizedString("Other Trackpads/Tablets Only")}});
    return popup;
}

PVLFormItemPtr hapticPopup()
{
    // The key path goes through the row's trait to its triggerPattern. The numbers are stored
    // values, not positions: 16 comes second in the menu, and 11 has no entry.
    PVLFormItemPtr popup =
        item(PVLFormTypePopupButton, QStringLiteral("HapticFeedback"), QStringLiteral("trait.triggerPattern"));
    setChoices(popup,
               {{0, localizedString("No Feedback")},
                {16, localizedString("Very Light Feedback")},
                {1, localizedString("Light Feedback")},
                {2, localizedString("Strong Feedback")},
                {3, localizedString("Light Then Strong Feedback")},
                {4, localizedString("Double Strong Feedback")},
                {5, localizedString("Double Light Feedback")},
                {6, localizedString("Spring Light Feedback")},
                {7, localizedString("Spring Strong Feedback")},
                {8, localizedString("Triple Strong Feedback")},
                {9, localizedString("Triple Light Feedback")},
                {10, localizedString("Light 2 Feedback")},
                {12, localizedString("Normal Click Feedback")},
                {13, localizedString("Force Click Feedback")},
                {14, localizedString("Silent Click Feedback")},
                {15, localizedString("Silent Force Click")}});
    return popup;
}

} // namespace

QList<PVLFormItemPtr> PVLFormConfigTrackpad::trackpadItems()
{
    // The description and the selector below it share this colour, so the two read as one band.
    const QVariant band = headerBackgroundColour();
    QList<PVLFormItemPtr> items;
    PVLFormItemPtr description =
        item(PVLFormTypeDescription, {}, {}, localizedString("Trackpad Gesture Configuration"));
    description->formLabel2 = QString("");
    description->formOption = QVariantMap{{QStringLiteral("BackgroundColor"), band}};
    items << description;

    PVLFormItemPtr selector =
        item(PVLFormTypeSelectorPopover, QStringLiteral("gestureType"), QStringLiteral("gestureType"));
    selector->formOption = QVariantMap{{QStringLiteral("SelectorType"), 1}, {QStringLiteral("BackgroundColor"), band}};
    selector->doubleClickFocus = true;
    selector->doubleClickActivate = true;
    selector->afterChangeBlock = saveWhenTypeWasStored(QStringLiteral("gestureType"));
    items << selector;

    // currentSequenceRow is not wrapped in forTapSequence because it brings a stricter hide block,
    // which the wrapper would overwrite; the row would then show even without a recorded sequence.
    items << currentSequenceRow() << forTapSequence(titleRow(localizedString("Click here record custom tap sequence:")))
          << tapSequenceButton() << forTapSequence(PVLFormItem::separatorItem());

    PVLFormItemPtr enabled = item(PVLFormTypeCheckbox, QStringLiteral("enabledNew"), QStringLiteral("enabledNew"),
                                  localizedString("Gesture is Enabled"));
    enabled->autoSave = true;
    // The rows up to and including the tab switch get no tab rule, so they stay in view whichever
    // tab is chosen.
    items << enabled << PVLFormItem::separatorItem() << PVLFormCommonItems::notesGroup();
    items << tabs(kMainTab, localizedString("Basic Config"), localizedString("Advanced"));

    PVLFormItemPtr modifiers =
        item(PVLFormTypeModifiers, QStringLiteral("gestureModifiers"), QStringLiteral("modifierKeys"));
    modifiers->autoSave = true;
    // A title and its control are separate rows, so both need the same tab number; otherwise the
    // title would be left standing on the other tab.
    items << onTab(titleRow(localizedString("Trigger only while holding these keys:")), 0) << onTab(modifiers, 0);
    items << onTab(PVLFormCommonItems::whereToTrigger(), 1)
          << onTab(titleRow(localizedString("Required Trackpad Type:")), 1) << onTab(trackpadTypePopup(), 1)
          << onTab(titleRow(PVLHapticChoiceTitle(localizedString("Additional Haptic Feedback:"))), 1)
          << onTab(hapticPopup(), 1);
    // These first-tab rows may follow second-tab rows in the list, since only the order within one
    // tab is seen.
    items << onTab(PVLFormItem::separatorItem(), 0)
          << onTab(PVLFormCommonItems::hudGroup(localizedString("Show when gesture is triggered")), 0)
          << onTab(repeatGroup(localizedString("Repeat assigned action while fingers are touching")), 0);
    // The helper gives loose rows instead of one group, so each needs its own tab rule.
    for (const PVLFormItemPtr& row : namedTriggerAfterReleaseRows())
        items << onTab(row, 1);
    return items;
}

// Each call makes a new form with new items, so a form can be changed without touching another.
// Differences between gestures are left to the blocks that receive the row later.
PVLFormDescription PVLFormConfigTrackpad::configForTrigger(pvl::ManagedObject*, bool)
{
    auto form = std::make_shared<PVLFormDictionary>();
    form->header.insert(PVLFormTypeTitleField, localizedString("Trackpad Gesture Configuration"));
    form->header.insert(PVLFormTypeDetailTitleField, QString(""));
    form->header.insert(PVLFormTypeImagePicker, PVLFormImage(QStringLiteral("trackpad_pop"), false));
    form->items = trackpadItems();
    // Both functions are shared with the Magic Mouse form, so a change to either of them reaches
    // this form too.
    form->loadingBlock = PVLFormConfigMagicMouse::loadRepeatForm;
    form->saveBlock = PVLFormConfigMagicMouse::saveRepeatForm;
    return form;
}

bool PVLFormConfigTrackpad::saveTransformWithValues(const PVLFormValues&, pvl::ManagedObject*)
{
    return false;
}
