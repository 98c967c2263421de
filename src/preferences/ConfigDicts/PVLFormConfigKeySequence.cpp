/*
 * Builds the key sequence form and makes changed sequences take effect. The record button opens a
 * configurator sheet, and both an accepted sheet and a save of the form end in
 * saveAndRegisterHotKeys. That function saves the store at once and rebuilds the registrations
 * after a short delay. The sequence shown as text is derived from the row on loading and is
 * display only.
 */
#include "preferences/ConfigDicts/PVLFormConfigKeySequence.h"

#include "app/PivolanAppDelegate.h"
#include "input/keyboard/PVLKeySequenceTransformer.h"
#include "input/keyboard/PVLKeyboardInput.h"
#include "model/Gesture.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "preferences/ConfigDicts/PVLFormCommonItems.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/ConfigDicts/PVLFormTriggerParts.h"
#include "preferences/forms/PVLFormSheets.h"

#include <QDialog>

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;
using namespace PVLFormTriggerParts;

const QString kRecordedSequence = QStringLiteral("RecordedSequence");

// A row that is not a Gesture passes a null sequence to the transformer, so the text with its
// prefix is inserted in either case.
void loadRecordedSequence(PVLFormValues& values, pvl::ManagedObject* row)
{
    auto* gesture = dynamic_cast<Gesture*>(row);
    values.insert(kRecordedSequence,
                  localizedString("Recorded Sequence: ") +
                      PVLKeySequenceTransformer::stringFromKeySequence(gesture ? gesture->keySequence() : nullptr));
}

QVariant openConfigurator(PVLFormService* service, pvl::ManagedObject*)
{
    return openSheet(PVLFormConfigKeySequence::kConfiguratorSheet, service, [](QDialog* sheet) {
        // The sequence the sheet wrote is stored, and recognised, at once.
        QObject::connect(sheet, &QDialog::finished, sheet, [](int code) {
            // Code 1 is QDialog::Accepted; a cancelled sheet finishes with 0 and neither saves nor
            // rebuilds anything.
            if (code == 1)
                PVLFormConfigKeySequence::saveAndRegisterHotKeys();
        });
    });
}

} // namespace

void PVLFormConfigKeySequence::saveAndRegisterHotKeys()
{
    // Without a delegate only the save is skipped; the rebuild below is still scheduled.
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->saveAction();
    // The keyboard input is looked up when the callback runs, not when it is scheduled, so an
    // input that does not exist by then is simply skipped. Two saves within 0.1 s schedule two
    // rebuilds, but each one unregisters before it registers, so the second does not add to the
    // first.
    pvl::clock().callAfter(kHotKeyDelay, [] {
        if (PVLKeyboardInput* input = PVLKeyboardInput::shared()) {
            input->registrator.unregisterAll();
            input->registrator.registerAllHotKeys();
        }
    });
}

QList<PVLFormItemPtr> PVLFormConfigKeySequence::keySequenceGroup(pvl::ManagedObject* row)
{
    auto* gesture = dynamic_cast<Gesture*>(row);
    // Decides the button's label when the form is built. A sequence recorded afterwards changes
    // "Record" to "Change" only once the items are built again.
    const bool recorded = gesture && gesture->keySequence();
    PVLFormItemPtr button = item(PVLFormTypeButton, QStringLiteral("customMoveResize"), {},
                                 localizedString(recorded ? "Change Key Sequence" : "Record Key Sequence"));
    // The button has no key path, since the sheet and not the form value carries the sequence.
    button->canSaveWithoutKeyPath = true;
    button->autoSave = true;
    button->doubleClickActivate = true;
    button->doubleClickFocus = true;
    button->actionBlock = openConfigurator;

    // The identifier is the key loadRecordedSequence fills; the label stays empty because the
    // whole text, prefix included, arrives as the value.
    PVLFormItemPtr sequence = item(PVLFormTypeTitleField, kRecordedSequence, {}, QString(""));
    sequence->loadingBlock = loadRecordedSequence;

    // The key path names the row's attribute, so this checkbox needs no load or save block of its
    // own.
    PVLFormItemPtr active = item(PVLFormTypeCheckbox, QStringLiteral("isEnabled"), QStringLiteral("isEnabled"),
                                 localizedString("Key Sequence is Active"));
    active->autoSave = true;
    return {button,
            sequence,
            titleRow(localizedString("Key Sequences allow you to trigger actions after typing any specific sequence of "
                                     "keys on your keyboard. This includes not only character keys but also modifiers "
                                     "or special keys. In contrast to keyboard shortcuts, key sequences do not block "
                                     "the input but analyze it constantly. This allows for things like automatic text "
                                     "expansion / replacement or various advanced keyboard triggers."),
                     true),
            PVLFormItem::separatorItem(),
            active,
            PVLFormItem::separatorItem(),
            PVLFormCommonItems::notesGroup(),
            PVLFormCommonItems::hudGroup(localizedString("Show when Key Sequence is triggered"))};
}

PVLFormDescription PVLFormConfigKeySequence::configForTrigger(pvl::ManagedObject* row, bool)
{
    auto form = std::make_shared<PVLFormDictionary>();
    form->header.insert(PVLFormTypeTitleField, localizedString("Key Sequence Configuration"));
    form->header.insert(PVLFormTypeDetailTitleField,
                        localizedString("Record key sequences / typed words to trigger custom actions."));
    form->header.insert(PVLFormTypeImagePicker, PVLFormImage(QStringLiteral("typed_pop"), false));
    form->items = keySequenceGroup(row);
    // Both arguments are ignored because the work concerns the whole store and all registrations,
    // not just this row.
    form->saveBlock = [](PVLFormValues&, pvl::ManagedObject*) { PVLFormConfigKeySequence::saveAndRegisterHotKeys(); };
    return form;
}
