/*
 * Builds the form for MIDI triggers and carries its values to and from the trigger row.
 * configForTrigger puts midiGroup's items into a new form and attaches loadForm and saveForm.
 * Items with a key path name their row attribute themselves; the command, the condition, its X,
 * the held notes and the device name have none, so loadForm and saveForm must translate them in
 * matching ways. Picking a command first runs beforeCommandChange, which may give the row a
 * starter script. The learn button runs autoConfigure, which fills the form from the MIDI centre's
 * last message.
 */
#include "preferences/ConfigDicts/PVLFormConfigMIDI.h"

#include "app/PVLLog.h"
#include "input/devices/PVLMidiCenter.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/Trait.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/store/ObjectContext.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/ConfigDicts/PVLFormTriggerParts.h"
#include "preferences/forms/PVLFormService.h"

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;
using namespace PVLFormTriggerParts;

const QString kGestureType = QStringLiteral("gestureType");
const QString kGestureConfig = QStringLiteral("gestureConfig");
const QString kDeviceName = QStringLiteral("deviceName");
const QString kAnyDevice = QStringLiteral("*");

// The form values the trigger row stores under attributes of other names, as they are.
struct PlainValue
{
    const char* id;
    const char* attribute;
};
// One table serves both directions, so an entry added here is loaded and saved alike. With "Equal
// to X:" chosen and 64 typed as X, the row holds 1 under keycode and 64 under merge.
const PlainValue kPlainValues[] = {
    {"activeNotes", "notes"},
    {"triggerIfValue", "keycode"},
    {"triggerValue", "merge"},
};

// These are form values; the row holds them with kTypeBase added, so Note On is 159 here and 5159
// there. In the MIDI standard each is the last status byte of its message, the one for channel 16,
// hence the steps of 16. Titles are translated when the form is built, not here.
const Choice kCommands[] = {
    {143, QStringLiteral("Note Off")},
    {159, QStringLiteral("Note On")},
    {175, QStringLiteral("Polyphonic Key Pressure")},
    {191, QStringLiteral("Control Change")},
    {207, QStringLiteral("Program Change")},
    {223, QStringLiteral("Channel Pressure")},
    {239, QStringLiteral("Pitch Wheel Change")},
};

// The order is that of the menu, not of the numbers: 6 comes right after the prompt. The numbers
// are what the row stores under keycode, so renumbering an entry would change the meaning of saved
// triggers.
const Choice kConditions[] = {
    {-1, QStringLiteral("Select when to trigger:")},
    {6, QStringLiteral("On Every Change")},
    {1, QStringLiteral("Equal to X:")},
    {2, QStringLiteral("Smaller than X:")},
    {3, QStringLiteral("Greater than X:")},
    {4, QStringLiteral("By X smaller than previous value:")},
    {5, QStringLiteral("By X greater than previous value:")},
    {7, QStringLiteral("By X different than previous value:")},
};

// A row that runs nothing yet: no action of its own, no attached actions, no script.
bool hasNoAction(const Gesture* row)
{
    // A null row gives false, so a caller that fills in defaults leaves it alone.
    return row && !pvl::PVLData::triggerHasActionConfigured(row) && row->children().isEmpty() &&
        row->launchPath().isEmpty();
}

// Acts on the row alone and leaves both value maps as they are. Only a change to Control Change
// (191) matters; a null value, another command or a row that is not a Gesture ends it at once.
void beforeCommandChange(PVLFormValues&, PVLFormValues&, pvl::ManagedObject* row, PVLFormService*,
                         const QVariant& newValue)
{
    auto* gesture = dynamic_cast<Gesture*>(row);
    if (!gesture || PVLFormIsNullObject(newValue) || newValue.toLongLong() != PVLFormConfigMIDI::kControlChange)
        return;
    // The template is where a new Control Change trigger starts; a configured action or
    // script stays as the user made it.
    if (!hasNoAction(gesture)) {
        PVLLog("FORM", "MIDI trigger %1 keeps its action: no Control Change template", gesture->uniqueIdentifier());
        return;
    }
    // Once the script is set, hasNoAction is false for this row, so choosing Control Change again
    // later keeps whatever the user has made of the script.
    gesture->setLaunchPath(PVLFormConfigMIDI::controlChangeTemplate());
    gesture->setAction(PVLFormConfigMIDI::kRunAppleScriptAsync);
}

// Has no value to hand back, so it returns an invalid QVariant whether or not the viewer could be
// opened.
QVariant showViewer(PVLFormService*, pvl::ManagedObject*)
{
    if (PVLMidiCenter* center = PVLMidiCenter::sharedInstance())
        center->showMidiViewer();
    else
        PVLLog("FORM", "no MIDI centre: no event viewer");
    return {};
}

// Copies the last received note, command and device name into the form values, so the user can
// play a key instead of looking up numbers. Without a form service there is nothing to fill.
QVariant autoConfigure(PVLFormService* service, pvl::ManagedObject* row)
{
    if (!service)
        return {};
    // Without a MIDI centre nothing was received: as before the first message.
    const PVLMidiCenter* center = PVLMidiCenter::sharedInstance();
    // The note is kept as text because it belongs to the text field on gestureConfig: note 60
    // becomes "60".
    const QString note = QString::number(center ? center->lastNote() : 0);
    // Taken without kTypeBase, as the form's own value; saveForm adds the base.
    const qint64 command = center ? center->lastCommand() : 0;
    // Both maps get the same values, so that what the form shows and what counts as changed agree.
    for (PVLFormValues* values : {&service->currentFormValues(), &service->changedFormValues()}) {
        values->insert(PVLFormDidEdit, true);
        values->insert(kGestureConfig, note);
        values->insert(kGestureType, command);
    }
    // saveForm does not write gestureConfig, so the note goes into the row here. The command and
    // the device name can wait, since saveForm takes them from the form values.
    if (row)
        row->setValueForKey(kGestureConfig, note);
    const QString device = center ? center->lastDeviceName() : QString();
    // A null name means no device is known and leaves the present filter untouched.
    if (!device.isNull()) {
        service->currentFormValues().insert(kDeviceName, device);
        service->changedFormValues().insert(kDeviceName, device);
    }
    return {};
}

// Fills the form values from the row, undoing the translations of saveForm. A row that is not a
// Gesture adds nothing.
void loadForm(PVLFormValues& current, PVLFormValues&, pvl::ManagedObject* row)
{
    auto* gesture = dynamic_cast<Gesture*>(row);
    if (!gesture)
        return;
    loadRepeatValues(current, row);
    const qint64 type = gesture->gestureType();
    // A stored 5191 loads as 191. A type below 5000 is no MIDI command, so no command is entered
    // and the repeat group's rule keeps that group hidden.
    if (type >= PVLFormConfigMIDI::kTypeBase)
        current.insert(kGestureType, type - PVLFormConfigMIDI::kTypeBase);
    for (const PlainValue& v : kPlainValues) {
        const QVariant stored = row->valueForKey(QLatin1String(v.attribute));
        // An attribute that was never set gets no entry at all, rather than an invalid value.
        if (stored.isValid())
            current.insert(QLatin1String(v.id), stored);
    }
    // The device filter is kept in the trait's bezierName. Without a trait or a name the form
    // shows "*".
    const Trait* trait = gesture->trait();
    const QString name = trait ? trait->bezierName() : QString();
    current.insert(kDeviceName, name.isNull() ? kAnyDevice : name);
}

// Writes the form values without a key path into the row. It reads the ids without asking whether
// they are present, so toSave has to hold the complete set and not just the edited values.
void saveForm(PVLFormValues& toSave, pvl::ManagedObject* row)
{
    auto* gesture = dynamic_cast<Gesture*>(row);
    if (!gesture)
        return;
    // The inverse of loadForm's subtraction: 159 is stored as 5159.
    gesture->setGestureType(storedValue(toSave.value(kGestureType)).toLongLong() + PVLFormConfigMIDI::kTypeBase);
    for (const PlainValue& v : kPlainValues)
        row->setValueForKey(QLatin1String(v.attribute), storedValue(toSave.value(QLatin1String(v.id))));
    saveRepeatValues(toSave, row);
    const QVariant device = toSave.value(kDeviceName);
    // An empty name or a value that is not a string leaves the stored name as it is and creates no
    // trait.
    if (device.typeId() == QMetaType::QString && !device.toString().isEmpty()) {
        Trait* trait = gesture->trait();
        pvl::ObjectContext* context = gesture->managedObjectContext();
        // The trait is created only when there is a name to keep, and in the row's own context so
        // that both objects belong together. A row with neither trait nor context stores no name.
        if (!trait && context) {
            trait = context->insert<Trait>();
            gesture->setTrait(trait);
        }
        if (trait)
            trait->setBezierName(device.toString());
    }
}

// An empty keyPath makes a field that names no row attribute; the caller must then set
// canSaveWithoutKeyPath and leave the transfer to loadForm and saveForm.
PVLFormItemPtr numberField(const char* id, const QString& keyPath, const char* label, bool stepper)
{
    PVLFormItemPtr field = item(PVLFormTypeTextField, QLatin1String(id), keyPath, localizedString(label));
    field->formLabel2 = QString("");
    field->formOption = QVariantMap{{QStringLiteral("showStepper"), stepper}};
    field->dataType = 2;
    return field;
}

PVLFormItemPtr spacerRow()
{
    return titleRow(QStringLiteral(" "));
}

} // namespace

// AppleScript needs the same handler name after "on" and "end", so both lines must change
// together. The formula scales a controller's 0 to 127 to a percentage: 127 gives 100, and 64
// gives about 50.
QString PVLFormConfigMIDI::controlChangeTemplate()
{
    return QStringList{QStringLiteral("on pvlMIDIValueChanged(midiValue)"),
                       QString(),
                       QStringLiteral("#example to change system volume:"),
                       QStringLiteral("set volume output volume (midiValue / 127) * 100"),
                       QString(),
                       QStringLiteral("end pvlMIDIValueChanged")}
        .join(QLatin1Char('\n'));
}

// The row is not consulted: the items are the same for each trigger, and what depends on the row
// or the values is decided later by the isHiddenBlock rules.
QList<PVLFormItemPtr> PVLFormConfigMIDI::midiGroup(pvl::ManagedObject*)
{
    QList<PVLFormItemPtr> items;
    items << titleRow(
        localizedString("Using the Event Viewer you can see the exact commands your connected MIDI device "
                        "produces. Using that data you can the configure PVL."),
        true);
    PVLFormItemPtr viewer =
        item(PVLFormTypeButton, QStringLiteral("captured"), {}, localizedString("Show MIDI Event Viewer"));
    viewer->actionBlock = showViewer;
    items << viewer << PVLFormItem::separatorItem();

    items << titleRow(localizedString("Configure MIDI Trigger:"));
    PVLFormItemPtr command = item(PVLFormTypePopupButton, kGestureType, {}, localizedString("Command:"));
    QVariantList commandOptions;
    PVLFormItemPtr placeholder = PVLFormItem::item();
    // -1 is no command; it marks the prompt that heads the list, set off from the real commands by
    // a separator.
    placeholder->formOption = -1;
    placeholder->formLabel1 = localizedString("Select MIDI Command From List:");
    commandOptions << PVLFormItem::option(placeholder) << PVLFormItem::option(item(PVLFormTypeSeparator));
    for (const Choice& c : kCommands) {
        PVLFormItemPtr option = PVLFormItem::item();
        option->formOption = c.value;
        // The number goes in first because it cannot contain a place marker that the second arg
        // would replace. The result reads like "191 (Control Change)".
        option->formLabel1 = QStringLiteral("%1 (%2)").arg(c.value).arg(localizedString(c.title));
        commandOptions << PVLFormItem::option(option);
    }
    command->setFormOptions(commandOptions);
    // No key path fits here, because the row stores the command with 5000 added; saveForm does
    // that conversion.
    command->canSaveWithoutKeyPath = true;
    command->autoSave = true;
    command->shouldTriggerReload = true;
    command->beforeChangeBlock = beforeCommandChange;
    items << command;
    items << numberField("gestureConfig", kGestureConfig, "Note or Control Number:", false);

    PVLFormItemPtr learn = item(PVLFormTypeButton, QStringLiteral("capturedx"), {},
                                localizedString("Auto-configure using last MIDI event"));
    // The button carries the same save and reload flags as the command menu, since its action
    // changes the same values.
    learn->formOption = QVariantMap{{QStringLiteral("DoNotHighlight"), true}, {QStringLiteral("Mini"), true}};
    learn->canSaveWithoutKeyPath = true;
    learn->autoSave = true;
    learn->shouldTriggerReload = true;
    learn->actionBlock = autoConfigure;
    items << learn;

    items << titleRow(localizedString("Only for device with this name:"));
    PVLFormItemPtr device = item(PVLFormTypeTextField, kDeviceName, {}, QString(""));
    device->formOption = QVariantMap{{QStringLiteral("ShowEmojiPicker"), false}};
    device->canSaveWithoutKeyPath = true;
    items << device << PVLFormItem::separatorItem();

    items << spacerRow() << titleRow(localizedString("Trigger if value / velocity / ... is"));
    PVLFormItemPtr condition = item(PVLFormTypePopupButton, QStringLiteral("triggerIfValue"));
    // The table's titles are translated into a fresh list, so kConditions itself stays in its
    // source language.
    QList<Choice> conditions;
    for (const Choice& c : kConditions)
        conditions << Choice{c.value, localizedString(c.title)};
    setChoices(condition, conditions);
    condition->canSaveWithoutKeyPath = true;
    condition->autoSave = true;
    condition->shouldTriggerReload = true;
    items << condition;
    PVLFormItemPtr x = numberField("triggerValue", {}, "X:", true);
    x->canSaveWithoutKeyPath = true;
    // X has no use when each change triggers. The rule reads the row's stored keycode, not the
    // form value, and so relies on the condition menu saving at once and reloading. Without a row
    // X stays visible.
    x->isHiddenBlock = [](const PVLFormValues&, pvl::ManagedObject* row) {
        return row && row->valueForKey(QStringLiteral("keycode")).toLongLong() == kOnEveryChange;
    };
    items << x << PVLFormItem::separatorItem();

    items << titleRow(localizedString("Only if all these notes/controls are on:"));
    PVLFormItemPtr held = item(PVLFormTypeTextField, QStringLiteral("activeNotes"), {}, QString(""));
    held->formOption = QVariantMap{{QStringLiteral("placeholder"), QStringLiteral("e.g. 1,3,5,6")}};
    held->canSaveWithoutKeyPath = true;
    items << held << PVLFormItem::separatorItem();

    PVLFormItemPtr repeat = repeatGroup(localizedString("Repeat assigned action while note on"));
    // Reads the form value, so it compares with the plain 159 and not with the stored 5159. A
    // missing or null command hides the group too.
    repeat->isHiddenBlock = [](const PVLFormValues& values, pvl::ManagedObject*) {
        const QVariant command = values.value(kGestureType);
        return !command.isValid() || PVLFormIsNullObject(command) || command.toLongLong() != kNoteOn;
    };
    items << repeat << spacerRow() << titleRow(localizedString("User Notes:"));
    items << group(
        {item(PVLFormTypeTextField, QStringLiteral("Notes"), QStringLiteral("desc"), localizedString("Comments:")),
         item(PVLFormTypeCheckbox, QStringLiteral("notesInstead"), QStringLiteral("notesInstead"),
              localizedString("Show comments instead of command description"))});
    PVLFormItemPtr icon = item(PVLFormTypeImagePicker, QStringLiteral("icondata"), QStringLiteral("icondata"),
                               localizedString("Icon (only for display):"));
    icon->formOption = QVariantMap{{QStringLiteral("SaveAsData"), true}};
    icon->autoSave = true;
    items << icon;
    return items;
}

PVLFormDescription PVLFormConfigMIDI::configForTrigger(pvl::ManagedObject* row, bool)
{
    auto form = std::make_shared<PVLFormDictionary>();
    form->header.insert(PVLFormTypeTitleField, localizedString("MIDI Trigger Configuration"));
    form->header.insert(PVLFormTypeDetailTitleField, localizedString("This is currently very experimental."));
    form->header.insert(PVLFormTypeImagePicker, PVLFormImage(QStringLiteral("midi_pop"), false));
    form->items = midiGroup(row);
    // These two are a pair: an id without a key path has to be handled in both, or it is lost on
    // saving or on reopening.
    form->loadingBlock = loadForm;
    form->saveBlock = saveForm;
    return form;
}
