/*
 * Builds the form that picks an action and edits its parameters. The selector's value is either an
 * action number or a shortcut string, and two functions translate between that value and the row.
 * Below it comes one group for each table entry, shown or hidden by the action stored in the row,
 * not by the pending form values. Changing the selection first clears the old action's parameters
 * in the row; saving then writes the form's values into the row before the application delegate is
 * called to save and the active gestures are checked again.
 */
#include "preferences/ConfigDicts/PVLFormDefaultAction.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLValueStrings.h"
#include "dispatch/PVLSwitchObserver.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/PVLFile.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/store/ObjectContext.h"
#include "preferences/ConfigDicts/PVLFormDefaultActionNumbers.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"

#include <QColor>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointF>
#include <QRegularExpression>
#include <QSizeF>
#include <QStringDecoder>

namespace {

using pvl::localizedString;

// These five keys are the ones clearActionParameters resets. A parameter stored under another key
// would survive a change of action unless it is added there too.
const QString kLaunchPath = QStringLiteral("launchPath");
const QString kActionString = QStringLiteral("additionalActionString");
const QString kAdditionalString = QStringLiteral("additionalString");
const QString kAdditionalInteger = QStringLiteral("additionalInteger");
const QString kActionData = QStringLiteral("actionData");

using namespace PVLFormDefaultActionNumbers;

// Gives 0 both without a row and for a row with no action set. No table entry lists 0, so the
// table's groups stay hidden then.
qint64 storedAction(pvl::ManagedObject* row)
{
    return row ? row->valueForKey(QStringLiteral("action")).toLongLong() : 0;
}

QString storedShortcut(pvl::ManagedObject* row)
{
    return row ? row->valueForKey(QStringLiteral("shortcut")).toString() : QString();
}

// An empty shortcut and one that reads as -1 both mean that nothing was recorded.
bool holdsRecordedShortcut(pvl::ManagedObject* row)
{
    const QString shortcut = storedShortcut(row);
    return !shortcut.isEmpty() && PVLValueStrings::integerValue(shortcut) != -1;
}

// ---- the groups, in form order -------------------------------------------------------------

struct GroupEntry
{
    const char* builder; // the builder's name, also the key of an installed one
    // Actions that share one group; 195 and 252, for instance, show the same script rows.
    QList<qint64> actions;
    PVLFormItemPtr (*own)(); // built in this folder; null: installed by another form
};

// The table holds pointers to functions without arguments, so each two-way builder needs a small
// wrapper for either value of its background argument.
PVLFormItemPtr terminalBackground()
{
    return PVLFormDefaultAction::runTerminalCommandInBackground(true);
}
PVLFormItemPtr terminalBlocking()
{
    return PVLFormDefaultAction::runTerminalCommandInBackground(false);
}
PVLFormItemPtr scriptBackground()
{
    return PVLFormDefaultAction::runAppleScriptInBackground(true);
}
PVLFormItemPtr scriptBlocking()
{
    return PVLFormDefaultAction::runAppleScriptInBackground(false);
}

// The order here is the order of the groups in the form. No action number is listed twice, which
// keeps two entries from claiming the same action; a new entry should keep to that. An action
// missing from the table gets no group of parameters.
const GroupEntry kGroups[] = {
    {"connectBluetoothMIDI", {271}, &PVLFormDefaultAction::connectBluetoothMIDI},
    {"triggerNamedTriggerGroup", {248}, &PVLFormDefaultAction::triggerNamedTriggerGroup},
    {"openTouchBarGroupWithName", {205}, &PVLFormDefaultAction::openTouchBarGroupWithName},
    {"delayNextAction", {129}, &PVLFormDefaultAction::delayNextAction},
    {"disableGestureRecognitionForXSeconds", {144}, &PVLFormDefaultAction::disableGestureRecognitionForXSeconds},
    {"sendShortcutToSpecificApp", {128}, &PVLFormDefaultAction::sendShortcutToSpecificApp},
    {"showHUDAction", {254}, &PVLFormDefaultAction::showHUDAction},
    {"performHapticFeedbackAction", {255}, &PVLFormDefaultAction::performHapticFeedbackAction},
    {"switchToPresetAndEnablePresets", {139}, &PVLFormDefaultAction::switchToPresetAndEnablePresets},
    {"togglePresetAction", {258}, &PVLFormDefaultAction::togglePresetAction},
    {"triggerSnapAreaAction", {168}, &PVLFormDefaultAction::triggerSnapAreaAction},
    {"customClick", {119}, &PVLFormDefaultAction::customClick},
    {"keyboardShortcutGroup", {kKeyboardShortcutAction}, &PVLFormDefaultAction::keyboardShortcutGroup},
    {"moveMouseToPositionAction", {153}, &PVLFormDefaultAction::moveMouseToPositionAction},
    {"triggerMenubarMenuItemAction", {124}, &PVLFormDefaultAction::triggerMenubarMenuItemAction},
    {"triggerContextMenuItemAction", {162}, &PVLFormDefaultAction::triggerContextMenuItemAction},
    {"launchApplicationFileOrWhateverAction", {49}, &PVLFormDefaultAction::launchApplicationFileOrWhateverAction},
    {"showHideSpecificApplication", {177}, &PVLFormDefaultAction::showHideSpecificApplication},
    {"runAppleScriptInBackground:YES", {195, 252}, &scriptBackground},
    {"runAppleScriptInBackground:NO", {172, 253}, &scriptBlocking},
    {"runTerminalCommandInBackground:YES", {137}, &terminalBackground},
    {"runTerminalCommandInBackground:NO", {246}, &terminalBlocking},
    {"runShellTaskScript", {206}, &PVLFormDefaultAction::runShellTaskScript},
    {"postDistributedNotificationWithName", {136}, &PVLFormDefaultAction::postDistributedNotificationWithName},
    {"startAutomatorWorkflow", {138}, &PVLFormDefaultAction::startAutomatorWorkflow},
    {"openFinderSelectionWithApp", {157, 176}, &PVLFormDefaultAction::openFinderSelectionWithApp},
    {"screenCaptureConfigurable", {169}, &PVLFormDefaultAction::screenCaptureConfigurable},
    {"customMoveResize", {251}, &PVLFormDefaultAction::customMoveResize},
    {"openURLInBrowser", {59}, &PVLFormDefaultAction::openURLInBrowser},
    {"unlockScreen", {159}, &PVLFormDefaultAction::unlockScreen},
    {"customPaste", {250}, &PVLFormDefaultAction::customPaste},
    {"pasteCustomText", {118, 193}, &PVLFormDefaultAction::pasteCustomText},
    {"saveCurrentWindowLayout", {268}, &PVLFormDefaultAction::saveCurrentWindowLayout},
    {"scrollAction", {272}, &PVLFormDefaultAction::scrollAction},
    {"floatingWebView", {kFloatingWebView}, &PVLFormDefaultAction::floatingWebView},
};

// The rules look at the stored action, so a new selection changes the visible groups only once it
// has reached the row. The special case applies only to a list holding exactly the keyboard
// shortcut action; a longer list that contains it falls under the general rule.
PVLFormHiddenRule hiddenUnlessAction(const QList<qint64>& actions)
{
    // The keyboard-shortcut group needs a binding to show.
    if (actions == QList<qint64>{kKeyboardShortcutAction})
        return [](const PVLFormValues&, pvl::ManagedObject* row) {
            // A row with action -1 and shortcut "-1" therefore hides the group, while the same
            // action with a recorded binding shows it.
            return storedAction(row) != kKeyboardShortcutAction || !holdsRecordedShortcut(row);
        };
    // The list is captured by copy, since the rule is called long after this function's argument
    // is gone.
    return [actions](const PVLFormValues&, pvl::ManagedObject* row) { return !actions.contains(storedAction(row)); };
}

PVLFormItemPtr groupFor(const GroupEntry& entry)
{
    PVLFormItemPtr group;
    if (entry.own) {
        // A builder named in the table wins over an installed one of the same name, which is
        // looked up only when the pointer is null.
        group = entry.own();
    } else if (const auto builder = PVLActionFormParts::shared().groups.value(QLatin1String(entry.builder))) {
        group = builder();
    }
    // An empty group keeps the entry's place, so the form always has one group per table entry and
    // no null items.
    if (!group)
        group = PVLFormItem::groupItem();
    // A group made by actionGroup already has its rule, and that one is kept. For such a group the
    // action list given to actionGroup decides, so a change of numbers has to be made there as
    // well as in the table.
    if (!group->isHiddenBlock)
        group->isHiddenBlock = hiddenUnlessAction(entry.actions);
    return group;
}

// ---- the selector --------------------------------------------------------------------------

QVariant bandColour()
{
    // Dark mode gets an opaque dark grey, light mode white at 60 percent. The colour is fixed when
    // the form is built, so a later change of mode shows only in a new form.
    return pvl::PVLData::isDarkMode() ? QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f) : QColor::fromRgbF(1, 1, 1, 0.6f);
}

void clearActionParameters(pvl::ManagedObject* row)
{
    // An invalid QVariant stands for no value. The row itself is changed here, not the form's
    // pending values.
    for (const QString& key : {kLaunchPath, kActionString, kAdditionalString, kAdditionalInteger, kActionData})
        row->setValueForKey(key, QVariant());
    // The attached files belong to the old action's parameters as well.
    if (auto* gesture = dynamic_cast<Gesture*>(row)) {
        // The loop runs over its own list because removing a file changes the gesture's files on
        // the way.
        const QList<PVLFile*> files = gesture->files();
        for (PVLFile* file : files) {
            // The file is detached before it is deleted, so the gesture does not keep pointing at
            // a deleted object. A file without a context is only detached.
            gesture->removeFilesObject(file);
            if (pvl::ObjectContext* context = file->managedObjectContext())
                context->deleteObject(file);
        }
    }
}

// Action numbers are compared, not the selector values: going from 49 to 59 clears the parameters,
// while replacing one shortcut with another is -1 to -1 and keeps them.
void beforeSelectionChange(PVLFormValues&, PVLFormValues&, pvl::ManagedObject* row, PVLFormService*,
                           const QVariant& newValue)
{
    if (!row)
        return;
    // A new action starts without the old one's parameters: a cursor offset or a rich
    // text kept from before would change what the new action does.
    if (storedAction(row) != PVLFormDefaultAction::actionNumberOfSelection(newValue))
        clearActionParameters(row);
    // A shortcut chosen for a send-to-app row makes it a plain keyboard-shortcut row.
    if (storedAction(row) == kSendShortcutToApp && newValue.typeId() == QMetaType::QString) {
        // This has to follow the comparison above. With -1 already stored, the change from 128
        // would go unnoticed and the target application's parameters would stay in the row.
        row->setValueForKey(QStringLiteral("action"), kKeyboardShortcutAction);
        row->setValueForKey(QStringLiteral("shortcut"), newValue.toString());
    }
}

// ---- loading and saving --------------------------------------------------------------------

void loadForm(PVLFormValues& current, PVLFormValues&, pvl::ManagedObject* row)
{
    if (!row)
        return;
    if (storedAction(row) == kFloatingWebView)
        PVLFormDefaultAction::loadFloatingWebView(current, row);
    // The selector has no key path to load from, so its value is worked out from the row and
    // inserted here.
    current.insert(PVLFormDefaultAction::kSelectedAction, PVLFormDefaultAction::selectedActionForRow(row));
}

void saveForm(PVLFormValues& toSave, pvl::ManagedObject* row)
{
    if (!row)
        return;
    // The row must hold the form's values before the delegate saves, and the observer comes last
    // so that it checks the gestures as they now are. Without a delegate the row is still updated,
    // but neither of the later steps runs.
    PVLFormDefaultAction::generalActionSaveWithFormValues(toSave, row);
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared()) {
        delegate->saveAction();
        if (PVLSwitchObserver* observer = delegate->switchObserver())
            observer->checkActivatedGesturesForCurrentApp();
    }
}

} // namespace

// Created on first use and returned by reference, so builders installed here are seen by every
// later form. A form built earlier keeps the groups it has.
PVLActionFormParts& PVLActionFormParts::shared()
{
    static PVLActionFormParts parts;
    return parts;
}

QVariant PVLFormDefaultAction::selectedActionForRow(pvl::ManagedObject* row)
{
    const qint64 action = storedAction(row);
    // This test must come first: a 128 row also holds a shortcut, the one to be sent, and would
    // otherwise appear as a plain keyboard shortcut.
    if (action == kSendShortcutToApp)
        return action;
    const QString shortcut = storedShortcut(row);
    // A recorded binding wins over the action number: action 59 with a binding gives the binding,
    // and with "-1" it gives 59.
    if (!shortcut.isEmpty() && shortcut != kNoShortcut)
        return shortcut;
    return action;
}

// The type decides, not the content: the number 59 gives 59, but the string "59" counts as a
// binding and gives -1. An invalid value gives 0.
qint64 PVLFormDefaultAction::actionNumberOfSelection(const QVariant& selection)
{
    if (selection.typeId() == QMetaType::QString)
        return kKeyboardShortcutAction;
    return selection.toLongLong();
}

// Sets the hide rule at once, which makes groupFor leave the group's visibility alone. An empty
// action list would hide the group for every row.
PVLFormItemPtr PVLFormDefaultAction::actionGroup(QList<qint64> actions, QList<PVLFormItemPtr> children)
{
    PVLFormItemPtr g = PVLFormItemMaking::group(std::move(children));
    g->isHiddenBlock = hiddenUnlessAction(actions);
    return g;
}

PVLFormDescription PVLFormDefaultAction::configForTrigger(pvl::ManagedObject*, bool)
{
    using namespace PVLFormItemMaking;
    auto form = std::make_shared<PVLFormDictionary>();
    form->header.insert(PVLFormTypeTitleField, localizedString("Action Configuration"));
    form->header.insert(PVLFormTypeImagePicker, PVLFormImage(QStringLiteral("NSActionTemplate"), true));

    PVLFormItemPtr title = titleRow(localizedString("Select a predefined action or keyboard shortcut"));
    title->formOption = QVariantMap{{QStringLiteral("BackgroundColor"), bandColour()}};
    form->items << title;

    // With no key path, the selection reaches the row through the form's save block. It is saved
    // at once and followed by a reload because the groups' hide rules read the stored action;
    // without both, the old action's group would stay in view.
    PVLFormItemPtr selector = item(PVLFormTypeSelectorPopover, kSelectedAction);
    selector->canSaveWithoutKeyPath = true;
    selector->autoSave = true;
    selector->doubleClickActivate = true;
    selector->doubleClickFocus = true;
    selector->shouldTriggerReload = true;
    selector->formOption =
        QVariantMap{{QStringLiteral("SelectorType"), 0}, {QStringLiteral("BackgroundColor"), bandColour()}};
    // Runs before the new value is taken over, while the row still has the old action to compare
    // with.
    selector->beforeChangeBlock = beforeSelectionChange;
    form->items << selector;

    for (const GroupEntry& entry : kGroups)
        form->items << groupFor(entry);
    form->loadingBlock = loadForm;
    form->saveBlock = saveForm;
    return form;
}
