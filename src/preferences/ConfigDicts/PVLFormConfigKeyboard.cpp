/*
 * Builds the keyboard shortcut form, copies the recorded shortcut between form values and row
 * attributes, and renews the hot keys after a change. The recorder item loads and saves the
 * shortcut together with the key-up or key-down choice and rebuilds the hot keys right away. The
 * form's own blocks handle the repeat values, save the store and register the hot keys again after
 * a delay. Both paths reach the keyboard input through PVLKeyboardHotKeyOperations::shared(),
 * which can be replaced by another object.
 */
#include "preferences/ConfigDicts/PVLFormConfigKeyboard.h"

#include "actions/PVLKeyNames.h"
#include "app/PivolanAppDelegate.h"
#include "input/keyboard/PVLKeyboardInput.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "platform/events/KeyLabels.h"
#include "preferences/ConfigDicts/PVLFormCommonItems.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/ConfigDicts/PVLFormTriggerParts.h"
#include "preferences/forms/PVLFormShortcutRecorderCell.h"

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;
using namespace PVLFormTriggerParts;
using Recorder = PVLFormShortcutRecorderCell;

// Serves both as the popup's identifier in the form values and as the row's attribute name, so the
// two cannot drift apart.
const QString kTriggerOnDown = QStringLiteral("triggerOnDown");

// Returns a reference to the pointer, so setShared can assign through it. Null means that nothing
// is installed and the program's own operations are used.
PVLKeyboardHotKeyOperations*& installedOperations()
{
    static PVLKeyboardHotKeyOperations* operations = nullptr;
    return operations;
}

// The row's attributes under the keys of the shortcut dictionary, each only when the row
// has it.
struct ShortcutKey
{
    // A reference and not a copy, so the strings named in the table must live as long as the
    // table.
    const QString& key;
    const char* attribute;
};
// Used for loading only. storeShortcut writes the same four attributes one by one, so a changed
// pairing here has to be changed there too.
const ShortcutKey kShortcutKeys[] = {
    {Recorder::kKeyModifiers, "modifierKeys"},
    {Recorder::kKeyAdvancedModifiers, "gestureConfig"},
    {Recorder::kKeyCode, "keycode"},
    {Recorder::kKeyboardType, "modifierKeysAlternate"},
};

void loadRecorder(PVLFormValues& current, pvl::ManagedObject* row)
{
    if (!row)
        return;
    QVariantMap shortcut;
    for (const ShortcutKey& k : kShortcutKeys) {
        const QVariant v = row->valueForKey(QLatin1String(k.attribute));
        // An attribute without a value stays out of the map instead of becoming 0. For a row
        // without a key code the map then lacks kKeyCode, which is how storeShortcut tells
        // "nothing recorded" from key code 0.
        if (v.isValid())
            shortcut.insert(k.key, v.toLongLong());
    }
    current.insert(PVLFormConfigKeyboard::kShortcutSettings, shortcut);
    // Reduced to 0 or 1, the two numbers the key-up/key-down popup offers; a missing value counts
    // as 0, key up.
    current.insert(kTriggerOnDown, row->valueForKey(kTriggerOnDown).toLongLong() != 0 ? 1 : 0);
}

// Saves more than the recorder's own value: the trigger moment and the repeat settings are taken
// from the same form values, because they belong to the same hot key.
void saveRecorder(PVLFormValues& toSave, pvl::ManagedObject* row)
{
    if (!row)
        return;
    PVLFormConfigKeyboard::storeShortcut(row, toSave.value(PVLFormConfigKeyboard::kShortcutSettings).toMap());
    // Repeat overrides the popup. With the popup at 0 (key up) and repeat switched on, 1 is
    // stored; with repeat off, the popup's own choice is stored.
    if (isTrue(toSave.value(kRepeatEnabled))) {
        // A repeating shortcut fires on key down.
        row->setValueForKey(kTriggerOnDown, 1);
        row->setValueForKey(kRepeatDelay, storedValue(toSave.value(kRepeatDelay)));
        row->setValueForKey(kRepeatRate, storedValue(toSave.value(kRepeatRate)));
    } else {
        row->setValueForKey(kTriggerOnDown, isTrue(toSave.value(kTriggerOnDown)) ? 1 : 0);
        // With repeat off both numbers are cleared, so no earlier rate or delay stays on the row.
        row->setValueForKey(kRepeatRate, 0.0);
        row->setValueForKey(kRepeatDelay, 0.0);
    }
    // Has to come last, so that the registration starts after the row has its new attributes.
    PVLFormConfigKeyboard::rebuildHotKeysNow();
}

// Only the repeat values are loaded here; the shortcut and the trigger moment come from the
// recorder's block. The second set of values is not used.
void loadForm(PVLFormValues& current, PVLFormValues&, pvl::ManagedObject* row)
{
    loadRepeatValues(current, row);
}

void saveForm(PVLFormValues& toSave, pvl::ManagedObject* row)
{
    if (!row)
        return;
    // Comes before the save, so that the repeat values are on the row when the store is written.
    saveRepeatValues(toSave, row);
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->saveAction();
    // The operations are fetched inside the callback, so an object installed or removed during the
    // delay is respected. Unregistering first keeps the new registrations from being added to the
    // old ones.
    pvl::clock().callAfter(PVLFormConfigKeyboard::kRebuildDelay, [] {
        PVLKeyboardHotKeyOperations& hotKeys = PVLKeyboardHotKeyOperations::shared();
        hotKeys.unregisterAll();
        hotKeys.registerAllHotKeys();
    });
}

// The key path may lead through a related object, as "trait.number1" does, and need not resemble
// the identifier.
PVLFormItemPtr checkbox(const char* id, const char* keyPath, const char* label)
{
    return item(PVLFormTypeCheckbox, QLatin1String(id), QLatin1String(keyPath), localizedString(label));
}

} // namespace

// ---- the recorded shortcut of a row ---------------------------------------------------------

void PVLFormConfigKeyboard::storeShortcut(pvl::ManagedObject* row, const QVariantMap& shortcut)
{
    // A row that never had a key recorded keeps none: a missing key code is no key 0.
    if (!row || !shortcut.contains(Recorder::kKeyCode))
        return;
    // The key code is known to be present here, so a 0 is a recorded key. The other three entries
    // may be missing and are then stored as 0.
    const qint64 keyCode = shortcut.value(Recorder::kKeyCode).toLongLong();
    row->setValueForKey(QStringLiteral("modifierKeysAlternate"), shortcut.value(Recorder::kKeyboardType).toLongLong());
    row->setValueForKey(QStringLiteral("gestureType"), 0);
    row->setValueForKey(QStringLiteral("modifierKeys"), shortcut.value(Recorder::kKeyModifiers).toLongLong());
    // Kept as decimal text: a value of 256 is stored as "256", and loadRecorder turns it back into
    // the number 256.
    row->setValueForKey(QStringLiteral("gestureConfig"),
                        QString::number(shortcut.value(Recorder::kKeyAdvancedModifiers).toLongLong()));
    row->setValueForKey(QStringLiteral("keycode"), keyCode);
    // The name lookup takes 16 bits, so only the low part of the code counts for it: 65537 would
    // be looked up as key 1, while "keycode" above keeps the full number.
    row->setValueForKey(QStringLiteral("notes"), PVLKeyNames::characterForKey(quint16(keyCode)));
}

void PVLFormConfigKeyboard::rebuildHotKeysNow()
{
    // Both resets run before the two registrations, since a reset afterwards would undo them. The
    // general hot keys are registered first, then those for the current application.
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([] {
        PVLKeyboardHotKeyOperations& hotKeys = PVLKeyboardHotKeyOperations::shared();
        hotKeys.resetKeyboardHandler();
        hotKeys.resetHotkeys();
        hotKeys.registerAllHotKeys();
        hotKeys.registerAllHotkeysForCurrentApp();
    });
}

// ---- hot-key operations of the program ------------------------------------------------------

void PVLKeyboardHotKeyOperations::resetKeyboardHandler()
{
    // Does nothing when there is no keyboard input; the four operations below have the same check,
    // so the form can be saved without one.
    if (PVLKeyboardInput* input = PVLKeyboardInput::shared())
        input->handler.reset();
}

void PVLKeyboardHotKeyOperations::resetHotkeys()
{
    if (PVLKeyboardInput* input = PVLKeyboardInput::shared())
        input->center.resetHotkeys();
}

void PVLKeyboardHotKeyOperations::registerAllHotKeys()
{
    if (PVLKeyboardInput* input = PVLKeyboardInput::shared())
        input->registrator.registerAllHotKeys();
}

void PVLKeyboardHotKeyOperations::registerAllHotkeysForCurrentApp()
{
    if (PVLKeyboardInput* input = PVLKeyboardInput::shared())
        input->registrator.registerAllHotkeysForCurrentApp();
}

void PVLKeyboardHotKeyOperations::unregisterAll()
{
    if (PVLKeyboardInput* input = PVLKeyboardInput::shared())
        input->registrator.unregisterAll();
}

PVLKeyboardHotKeyOperations& PVLKeyboardHotKeyOperations::shared()
{
    // Created on the first call and kept until the program ends, so the returned reference stays
    // valid. An installed object takes precedence over it.
    static PVLKeyboardHotKeyOperations programOperations;
    return installedOperations() ? *installedOperations() : programOperations;
}

void PVLKeyboardHotKeyOperations::setShared(PVLKeyboardHotKeyOperations* operations)
{
    // Only the pointer is kept and ownership stays with the caller. The object must outlive its
    // use, including the delayed callback of saveForm, or be taken out first; passing null brings
    // back the program's own operations.
    installedOperations() = operations;
}

// ---- the form ---------------------------------------------------------------------------------

QList<PVLFormItemPtr> PVLFormConfigKeyboard::keyboardForm()
{
    QList<PVLFormItemPtr> items;
    items << titleRow(localizedString("Click here to record a shortcut:"));

    // Has no key path because one shortcut spreads over several attributes; the two blocks below
    // do the translation in both directions.
    PVLFormItemPtr recorder = item(PVLFormShortcutRecorder, kShortcutSettings);
    recorder->formOption = QVariantMap{{QStringLiteral("RecordRawShortcut"), true}};
    recorder->canSaveWithoutKeyPath = true;
    recorder->autoSave = true;
    recorder->doubleClickFocus = true;
    recorder->doubleClickActivate = true;
    recorder->loadingBlock = loadRecorder;
    recorder->saveBlock = saveRecorder;
    items << recorder;

    // The modifier names are filled in after translation, so a translated text must keep its %1.
    items << titleRow(localizedString("Keyboard shortcuts can be a combination of any amount of modifier keys (%1) "
                                      "and one normal key.")
                          .arg(pvl::KeyLabels::modifierNames(pvl::KeyLabels::kRoles).join(QLatin1String(", "))),
                      true);
    items << PVLFormItem::separatorItem();
    PVLFormItemPtr enabled = checkbox("isEnabled", "isEnabled", "Shortcut is Enabled");
    enabled->autoSave = true;
    items << enabled;
    items << PVLFormItem::separatorItem();
    items << PVLFormCommonItems::notesGroup();
    items << PVLFormCommonItems::hudGroup(localizedString("Show when shortcut is triggered"));
    items << titleRow(localizedString("Trigger Conditions:"));

    // The identifier and the storage place differ: the choice appears as "modifierMode" in the
    // form but lives in the trait's number2.
    PVLFormItemPtr scope =
        item(PVLFormTypePopupButton, QStringLiteral("modifierMode"), QStringLiteral("trait.number2"));
    setChoices(scope,
               {{0, localizedString("Works on all Keyboards")},
                {1, localizedString("Works on keyboards with same type as used for recording")}});
    items << scope;
    items << checkbox("leftRightDifferentiation", "trait.number1", "Differentiate left/right modifier keys.");
    items << checkbox("merge", "merge", "Auto adapt to current keyboard layout.");
    items << checkbox("preventRecursiveTriggers", "trait.preventRecursiveTriggers", "Prevent recursive triggers");

    // Has no blocks of its own. loadRecorder supplies its value and saveRecorder stores it, so
    // this popup depends on the recorder item being in the same form.
    PVLFormItemPtr onDown = item(PVLFormTypePopupButton, kTriggerOnDown);
    setChoices(onDown, {{0, localizedString("Trigger on Key Up")}, {1, localizedString("Trigger on Key Down")}});
    onDown->canSaveWithoutKeyPath = true;
    items << onDown;
    items << PVLFormItem::separatorItem();
    // Its values are loaded by loadForm, and both saveRecorder and saveForm handle them on saving,
    // so a change to the repeat settings concerns all three.
    items << repeatGroup(localizedString("Repeat assigned action while pressing"),
                         localizedString("Enabling key repeat will automatically enable the \"Trigger on Key Down\" "
                                         "option"));
    return items;
}

PVLFormDescription PVLFormConfigKeyboard::configForTrigger(pvl::ManagedObject*, bool)
{
    auto form = std::make_shared<PVLFormDictionary>();
    form->header.insert(PVLFormTypeTitleField, localizedString("Keyboard Shortcuts"));
    form->header.insert(PVLFormTypeDetailTitleField, QString());
    form->header.insert(PVLFormTypeImagePicker, PVLFormImage(QStringLiteral("keyboard_pop"), false));
    // The items are built without looking at the row; what differs between rows arrives through
    // the loading blocks and key paths.
    form->items = keyboardForm();
    form->loadingBlock = loadForm;
    form->saveBlock = saveForm;
    return form;
}
