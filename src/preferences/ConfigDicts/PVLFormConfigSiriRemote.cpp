/*
 * Assembles the Siri Remote form and keeps the type, the repeat checkbox and the stored repeat
 * rate in step with each other. Loading derives the checkbox from the stored rate, changing the
 * type clears the repeat in the row, and saving with the box unchecked puts the "no repeat" rate
 * in place of the slider's value. The form's rows are arranged in three tab groups under the type
 * selector, each hidden by a rule on the tab value. The help tab's buttons act outside the form:
 * one opens the pairing sheet, whose name has to be registered first through registerSheets, and
 * the other adds example triggers to the app selected in the preferences window.
 */
#include "preferences/ConfigDicts/PVLFormConfigSiriRemote.h"

#include "app/PivolanAppDelegate.h"
#include "input/devices/PVLSiriExampleGestures.h"
#include "input/devices/PVLSiriRemoteInfo.h"
#include "model/APP.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/store/ManagedObject.h"
#include "preferences/ConfigDicts/PVLFormCommonItems.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/ConfigDicts/PVLFormTriggerParts.h"
#include "preferences/PVLPreferencesColumns.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/forms/PVLFormService.h"
#include "preferences/forms/PVLFormSheets.h"
#include "preferences/forms/PVLWindowFormServiceBridge.h"

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;
using namespace PVLFormTriggerParts;

const QString& kMainTab = PVLFormConfigSiriRemote::kMainTab;
const QString kGestureType = QStringLiteral("gestureType");
const QString kRepeatEnabledID = QStringLiteral("repeatEnabled");
const QString kRateID = QStringLiteral("RepeatRate");
const QString kDelayID = QStringLiteral("RepeatDelay");

// Surface gestures that last: the one-finger swipes and tap (327-331) and the click and
// hold and edge gestures (338-350). Indexed by type minus 327.
constexpr bool kRepeatingTypes[24] = {true, true, true, true, true, false, false, false, false, false, false, true,
                                      true, true, true, true, true, true,  true,  true,  true,  true,  true,  true};

// The tab number is captured by value, because the rule runs long after this call has returned. A
// tab value that is missing converts to 0, so an item tied to tab 2 stays hidden until that tab is
// really chosen.
PVLFormItemPtr hiddenUnlessTab(PVLFormItemPtr i, qint64 tab)
{
    i->isHiddenBlock = [tab](const PVLFormValues& values, pvl::ManagedObject*) {
        return values.value(kMainTab).toLongLong() != tab;
    };
    return i;
}

// Checked when the stored rate is above 0. The rows load again whenever the form is
// evaluated: a box the user set keeps its state.
void loadRepeatEnabled(PVLFormValues& values, pvl::ManagedObject*)
{
    // A stored rate of 0.5 checks the box, while -1, 0 or a missing rate inserts nothing and
    // leaves it unchecked. The test is for the key and not for its value, so a box the user has
    // unchecked, stored as false, is not checked again by a rate that is still above 0.
    if (!values.contains(kRepeatEnabledID) && values.value(kRateID).toDouble() > 0)
        values.insert(kRepeatEnabledID, true);
}

// The slider runs from 0 to 2, so the stored "no repeat" rate of -1 lies outside what it can show.
// That state is carried by the checkbox instead, and the slider is disabled while the box is off.
PVLFormItemPtr repeatSlider(const QString& id, const char* keyPath, const char* label)
{
    PVLFormItemPtr slider = item(PVLFormTypeSlider, id, QLatin1String(keyPath), localizedString(label));
    slider->minValue = 0;
    slider->maxValue = 2;
    slider->isDisabledBlock = [](const PVLFormValues& values, pvl::ManagedObject*) {
        return !isTrue(values.value(kRepeatEnabledID));
    };
    return slider;
}

PVLFormItemPtr repeatRows()
{
    PVLFormItemPtr enabled = item(PVLFormTypeCheckbox, kRepeatEnabledID, {}, localizedString("Repeat assigned action"));
    enabled->shouldTriggerReload = true;
    // The box has no property of the row behind it, but saveForm looks for its id among the values
    // to save, so it has to be allowed to take part in a save.
    enabled->canSaveWithoutKeyPath = true;
    enabled->loadingBlock = loadRepeatEnabled;
    PVLFormItemPtr rate = repeatSlider(kRateID, "repeatRate", "Repeat Rate:");
    // The rate row carries the same loading rule as the checkbox, since the box is derived from
    // the rate. A second run changes nothing once the box has a value.
    rate->loadingBlock = loadRepeatEnabled;
    PVLFormItemPtr g = group({titleRow(localizedString("Repeat assigned action while touching")), enabled, rate,
                              repeatSlider(kDelayID, "repeatDelay", "Repeat Delay:")});
    // The type is read from the row and not from the form's values, so the group follows the
    // stored gesture. Without a row it is hidden.
    g->isHiddenBlock = [](const PVLFormValues&, pvl::ManagedObject* row) {
        return !row || !PVLFormConfigSiriRemote::repeats(row->valueForKey(kGestureType).toLongLong());
    };
    return g;
}

// A new type starts without repeat.
void resetRepeatOnTypeChange(PVLFormValues&, PVLFormValues&, pvl::ManagedObject* row, PVLFormService*,
                             const QVariant& newValue)
{
    // The comparison needs the row to hold the old type still, which is why this is hooked up as a
    // before-change rule; once the new type is stored the two would be equal and the old repeat
    // would survive. Choosing the same type again keeps the repeat settings.
    if (!row || newValue.toLongLong() == row->valueForKey(kGestureType).toLongLong())
        return;
    row->setValueForKey(QStringLiteral("repeatRate"), PVLFormConfigSiriRemote::kNoRepeat);
    row->setValueForKey(QStringLiteral("repeatDelay"), 0.0);
}

// The repeat box has no key path: unchecked, the rate written is "no repeat" whatever
// the slider shows, so that the action stops repeating.
void saveForm(PVLFormValues& toSave, pvl::ManagedObject* row)
{
    // The rate is left alone when the box is not part of this save or is checked. Otherwise, with
    // the slider at 0.5 and the box off, both the row and the pending value become -1, so that no
    // 0.5 is left in toSave to contradict the row.
    if (!row || !toSave.contains(kRepeatEnabledID) || isTrue(toSave.value(kRepeatEnabledID)))
        return;
    row->setValueForKey(QStringLiteral("repeatRate"), PVLFormConfigSiriRemote::kNoRepeat);
    toSave.insert(kRateID, PVLFormConfigSiriRemote::kNoRepeat);
}

PVLFormItemPtr helpButton(const char* label)
{
    PVLFormItemPtr button = item(PVLFormTypeButton, {}, {}, localizedString(label));
    button->formOption = QVariantMap{{QStringLiteral("DoNotHighlight"), true}};
    return button;
}

QVariant showPairingInfo(PVLFormService* service, pvl::ManagedObject*)
{
    openSheet(PVLFormConfigSiriRemote::kPairingInfo, service);
    return {};
}

// Walks from the form's window through the bridge to the preferences window and its selected app.
// If any link is null, such as a window that is not a bridge or a list without a selection, it
// returns before anything is added.
QVariant addExampleConfiguration(PVLFormService* service, pvl::ManagedObject*)
{
    auto* bridge = service ? dynamic_cast<PVLWindowFormServiceBridge*>(service->window()) : nullptr;
    PVLRootPreferencesWC* root = bridge ? bridge->rootWC() : nullptr;
    APP* app = root && root->appList() ? root->appList()->selectedApp() : nullptr;
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    pvl::ObjectContext* context = delegate ? delegate->managedObjectContext() : nullptr;
    if (!app || !context)
        return {};
    // The example builder gets its gesture ids and the master preset through these two callbacks.
    // They capture the delegate as a plain pointer, which was checked above by way of the context:
    // without a delegate there is no context and the method has already returned.
    PVLSiriExampleGestures::Neighbours neighbours;
    neighbours.nextGestureID = [delegate](pvl::ObjectContext& c) { return delegate->nextGestureID(c); };
    neighbours.masterPreset = [delegate] { return delegate->masterPreset(); };
    PVLSiriExampleGestures::addExampleGesturesToContext(*context, {}, {app}, neighbours);
    // The columns are refreshed after the triggers have been added, since they would otherwise go
    // on showing the state from before. Either column may be absent.
    if (PVLLevel1Column* level1 = root->level1())
        level1->reloadTableViewKeepingSelection();
    if (PVLOutlineColumn* outline = root->outline())
        outline->refreshRootTriggers();
    return {};
}

QList<PVLFormItemPtr> helpRows()
{
    PVLFormItemPtr connect = helpButton("How to Connect");
    connect->actionBlock = showPairingInfo;
    PVLFormItemPtr example = helpButton("Add Example Configuration");
    example->actionBlock = addExampleConfiguration;
    return {
        titleRow(localizedString("How to Connect Siri Remote")),
        connect,
        PVLFormItem::separatorItem(),
        titleRow(localizedString("Example Configuration:")),
        titleRow(localizedString("Clicking this will add a basic usable Siri Remote setup to Pivolan:"), true),
        example,
        PVLFormItem::separatorItem(),
        titleRow(localizedString("Mouse Control Help:")),
        titleRow(
            localizedString(
                "You can control this computer's mouse cursor using the Siri Remote Control's touchpad\n\n1.) Click "
                "the \"Add New Trigger\" button\n\n2.) Select a remote control button from the drop-down menu. "
                "You will later use this button to enable/disable mouse control mode\n\n3.) Assign the "
                "predefined action \"Toggle Siri Remote Mouse Control Mode On/Off\"\n\n4.) Now after pressing "
                "the button you'll be able to use the remote's trackpad to move your mouse cursor. To do a "
                "left-click just tap on the remote's trackpad (tap, not click!), to right-click tap on the "
                "right edge of the trackpad. To scroll click the trackpad (clicking the top will scroll up, "
                "bottom will scroll down ...)"),
            true)};
}

} // namespace

// The range test has to come before the table lookup, because the type serves as an index. Type
// 327 reads entry 0 (true), 332 reads entry 5 (false) and 338 reads entry 11 (true); 351 would be
// entry 24, past the end, and is rejected by the bound. Adding a type means extending the table
// without shifting its entries.
bool PVLFormConfigSiriRemote::repeats(qint64 type)
{
    return type >= 327 && type < 327 + qint64(std::size(kRepeatingTypes)) && kRepeatingTypes[type - 327];
}

QList<PVLFormItemPtr> PVLFormConfigSiriRemote::siriRemoteGroup(pvl::ManagedObject*)
{
    PVLFormItemPtr selector = item(PVLFormTypeSelectorPopover, kGestureType, kGestureType);
    selector->formOption =
        QVariantMap{{QStringLiteral("SelectorType"), 1}, {QStringLiteral("BackgroundColor"), headerBackgroundColour()}};
    selector->doubleClickFocus = true;
    selector->doubleClickActivate = true;
    // The repeat is reset before the type changes, and the after-change rule takes over once it
    // has.
    selector->beforeChangeBlock = resetRepeatOnTypeChange;
    selector->afterChangeBlock = saveWhenTypeWasStored(kGestureType);

    PVLFormItemPtr tabItem = item(PVLFormTypeTabs, kMainTab);
    tabItem->formOption = 0;
    tabItem->shouldTriggerReload = true;
    tabItem->saveLastStateToUserDefaults = true;
    setChoices(tabItem,
               {{0, localizedString("Basic Config")}, {1, localizedString("Advanced")}, {2, localizedString("Help")}});

    // The repeat rows sit in the basic tab but keep a hide rule of their own, so for a gesture
    // that can't last this tab shows just the HUD settings and the notes.
    PVLFormItemPtr basic = plainGroup({PVLFormCommonItems::hudGroup(localizedString("Show HUD when triggered")),
                                       PVLFormCommonItems::notesGroup(), repeatRows()});
    basic->isHiddenBlock = onFirstTab(kMainTab);
    QList<PVLFormItemPtr> advancedRows{PVLFormCommonItems::whereToTrigger()};
    advancedRows << namedTriggerAfterReleaseRows();
    PVLFormItemPtr advanced = plainGroup(advancedRows);
    advanced->isHiddenBlock = onSecondTab(kMainTab);
    return {selector, tabItem,  PVLFormItem::separatorItem(),
            basic,    advanced, hiddenUnlessTab(plainGroup(helpRows()), 2)};
}

PVLFormDescription PVLFormConfigSiriRemote::configForTrigger(pvl::ManagedObject* row, bool)
{
    auto form = std::make_shared<PVLFormDictionary>();
    form->header.insert(PVLFormTypeTitleField, localizedString("Siri Remote Configuration"));
    form->header.insert(PVLFormTypeDetailTitleField, QString(""));
    form->header.insert(PVLFormTypeImagePicker, PVLFormImage(QStringLiteral("siri_remote_pop"), false));
    form->items = siriRemoteGroup(row);
    form->saveBlock = saveForm;
    return form;
}

void PVLFormConfigSiriRemote::registerSheets()
{
    // The factory builds a new dialog for each call and ignores the gesture it is given. The
    // dialog has no parent, so it belongs to whoever receives the pointer, while the panel, the
    // layout and the button are its children and are destroyed with it.
    PVLFormSheets::shared().registerSheet(kPairingInfo, [](Gesture*) -> QDialog* {
        auto* dialog = new QDialog;
        dialog->setObjectName(kPairingInfo);
        auto* layout = new QVBoxLayout(dialog);
        auto* info = new PVLSiriRemotePairingInfo(dialog);
        // The plain widget flag keeps the pairing panel embedded in the dialog's layout instead of
        // opening as a window of its own. Its title would then not be seen anywhere, so the dialog
        // takes it over.
        info->setWindowFlags(Qt::Widget);
        dialog->setWindowTitle(info->windowTitle());
        layout->addWidget(info);
        auto* close = new QPushButton(localizedString("Close"), dialog);
        close->setObjectName(QStringLiteral("closeButton"));
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
        layout->addWidget(close);
        return dialog;
    });
}
