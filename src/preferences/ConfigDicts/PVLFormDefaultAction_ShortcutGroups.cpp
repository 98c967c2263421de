// The action form's groups of the actions that send keys: the keyboard-shortcut action
// (-1) and "Send Shortcut to Specific App" (128).

#include "preferences/ConfigDicts/PVLFormDefaultAction.h"

#include "app/ui/PVLValueStrings.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/desktop/AppResolver.h"
#include "platform/desktop/Desktop.h"
#include "platform/store/ManagedObject.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/forms/PVLFormButton.h"
#include "preferences/forms/PVLFormService.h"

#include <QUrl>

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;

// Builds the form groups for the keyboard-shortcut action and for sending a shortcut to a chosen
// application. Several controls share one stored field, so load blocks split a field into form
// values and save blocks join them again. Load blocks mostly leave a value alone when the form
// already has it, which keeps unsaved choices through a reload. Choosing an application is
// asynchronous: the panel's answer is passed to the forms that edit the row at that moment.
const QString kLaunchPath = QStringLiteral("launchPath");
const QString kAdditionalString = QStringLiteral("additionalString");
const QString kAdditionalInteger = QStringLiteral("additionalInteger");
const QString kShortcutSettings = QStringLiteral("shortcutSettings");
const QString kAutoAdaptLayout = QStringLiteral("autoAdaptLayout");
const QString kAutoAdapt = QStringLiteral("autoAdapt");
const QString kUnderCursor = QStringLiteral("sendToAppUnderCursor");
const QString kAppPath = QStringLiteral("appPath");
const QString kAppBundleIdentifier = QStringLiteral("appBundleIdentifier");
const QString kSelectedAppDisplay = QStringLiteral("selectedAppPathDisplay");
const QString kBringToFront = QStringLiteral("bringToFront");
const QString kSwitchBack = QStringLiteral("switchBack");
const QVariantMap kRecordActionShortcut{{QStringLiteral("RecordActionShortcut"), true}};

// Gives a null string for a missing row as well as for an unset field. Callers that use isNull can
// thus tell "nothing stored" from a stored empty text.
QString rowString(pvl::ManagedObject* row, const QString& key)
{
    return row ? row->valueForKey(key).toString() : QString();
}

bool isOn(const PVLFormValues& values, const QString& key)
{
    return PVLValueStrings::integerValue(values.value(key)) != 0;
}

// The chosen application's reference in a button value (the whole dictionary, or the
// reference itself); empty for the null object and for none.
QString chosenReference(const PVLFormValues& values)
{
    // buttonDictForAppPath puts the reference under kResult unchanged, so reading the dictionary
    // gives back the string that was stored in the row.
    const QVariant v = values.value(kAppPath);
    if (v.typeId() == QMetaType::QVariantMap)
        return v.toMap().value(PVLFormButton::kResult).toString();
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// ---- keyboard shortcut (-1) ----------------------------------------------------------------

void loadShortcutSettings(PVLFormValues& values, pvl::ManagedObject* row)
{
    // A shortcut recorded but not yet saved stays in the form when it reloads.
    if (values.contains(kShortcutSettings) || !row)
        return;
    const QVariant shortcut = row->valueForKey(QStringLiteral("shortcut"));
    // A stored value that reads as a negative number is not a binding to show, so the recorder
    // then gets no value.
    if (shortcut.isValid() && PVLValueStrings::integerValue(shortcut) >= 0)
        values.insert(kShortcutSettings, shortcut.toString());
}

void loadAutoAdapt(PVLFormValues& values, pvl::ManagedObject* row)
{
    // The checkbox has no field of its own: launchPath holding the text "autoAdapt" means on, and
    // anything else, unset included, means off.
    if (!values.contains(kAutoAdaptLayout))
        values.insert(kAutoAdaptLayout, rowString(row, kLaunchPath) == kAutoAdapt);
}

void saveAutoAdapt(PVLFormValues& values, pvl::ManagedObject* row)
{
    // Switching the box off clears launchPath instead of storing a second marker, which
    // loadAutoAdapt reads back as off.
    if (row)
        row->setValueForKey(kLaunchPath, isOn(values, kAutoAdaptLayout) ? QVariant(kAutoAdapt) : QVariant());
}

// ---- send shortcut to a specific app (128) -------------------------------------------------

void loadUnderCursor(PVLFormValues& values, pvl::ManagedObject* row)
{
    // The marker for the application under the cursor takes the place of an application reference
    // in additionalString, so this one field decides between the two.
    if (!values.contains(kUnderCursor))
        values.insert(kUnderCursor, rowString(row, kAdditionalString) == PVLFormDefaultAction::kAppUnderMouseCursor);
}

void loadAppPath(PVLFormValues& values, pvl::ManagedObject* row)
{
    if (values.contains(kAppPath) || !row)
        return;
    const QString reference = rowString(row, kAdditionalString);
    // The marker is not a path, so it must not be turned into a button value with a name and an
    // icon.
    if (!reference.isNull() && reference != PVLFormDefaultAction::kAppUnderMouseCursor)
        values.insert(kAppPath, PVLFormDefaultAction::buttonDictForAppPath(reference));
    // The stored identifier is kept in the form values because saveTargetApp may need it when it
    // cannot read one from the application's bundle.
    const QString identifier = rowString(row, kLaunchPath);
    if (!identifier.isNull())
        values.insert(kAppBundleIdentifier, identifier);
}

void loadSelectedAppDisplay(PVLFormValues& values, pvl::ManagedObject*)
{
    // Reads the values of the under-cursor box and of the application button, which stand before
    // this item in the group. With neither set, the old text is removed so that it does not
    // outlast the choice.
    if (isOn(values, kUnderCursor))
        values.insert(kSelectedAppDisplay, localizedString("Selected App: App under cursor"));
    else if (const QString reference = chosenReference(values); !reference.isEmpty())
        values.insert(kSelectedAppDisplay, localizedString("Saved Selected App:") + QLatin1Char(' ') + reference);
    else
        values.remove(kSelectedAppDisplay);
}

// The target application, from the under-cursor box and the chosen application together:
// both items run this one save, so their order does not matter. An application whose
// bundle cannot be read here keeps the identifier stored with it.
void saveTargetApp(PVLFormValues& values, pvl::ManagedObject* row)
{
    // generalActionSaveWithFormValues also writes additionalString, with the key character of the
    // shortcut. The target written here survives only if this save runs after it.
    if (!row)
        return;
    // The box is tested before the button because switching it on only disables the button; an
    // application chosen earlier may still be among the values.
    if (isOn(values, kUnderCursor)) {
        row->setValueForKey(kLaunchPath, PVLFormDefaultAction::kAppUnderMouseCursor);
        row->setValueForKey(kAdditionalString, PVLFormDefaultAction::kAppUnderMouseCursor);
        return;
    }
    const QString reference = chosenReference(values);
    // With no application chosen both fields are cleared together, so no identifier stays behind
    // without its reference.
    if (reference.isEmpty()) {
        row->setValueForKey(kAdditionalString, QVariant());
        row->setValueForKey(kLaunchPath, QVariant());
        return;
    }
    QString identifier = pvl::AppResolver::bundleIdentifierForPath(reference);
    if (identifier.isEmpty() && reference == rowString(row, kAdditionalString))
        identifier = values.value(kAppBundleIdentifier).toString();
    row->setValueForKey(kAdditionalString, reference);
    // An unknown identifier is stored as nil and not as an empty string; loadAppPath tells the two
    // apart with isNull.
    row->setValueForKey(kLaunchPath, identifier.isEmpty() ? QVariant() : QVariant(identifier));
}

void loadBringToFront(PVLFormValues& values, pvl::ManagedObject* row)
{
    // One number holds both boxes: unset or 0 is neither, 1 is bring to front, 2 is bring to front
    // and switch back. So a stored "2" ticks both, and "1" only the first.
    const qint64 mode = PVLValueStrings::integerValue(rowString(row, kAdditionalInteger));
    if (!values.contains(kBringToFront))
        values.insert(kBringToFront, mode > 0);
    // Each box has its own test because both items run this loader, and one may already have a
    // value from the user while the other has none.
    if (!values.contains(kSwitchBack))
        values.insert(kSwitchBack, mode == 2);
}

void saveBringToFront(PVLFormValues& values, pvl::ManagedObject* row)
{
    if (!row)
        return;
    const bool bring = isOn(values, kBringToFront);
    const bool back = isOn(values, kSwitchBack);
    // Switching back counts only together with bringing to front. Both on gives "2", only the
    // first gives "1", and with the first off the field is cleared whatever the second says.
    row->setValueForKey(kAdditionalInteger,
                        !bring ? QVariant() : QVariant(back ? QStringLiteral("2") : QStringLiteral("1")));
}

// "Select App": the chosen application arrives later, from the open panel; the button
// keeps its value meanwhile, and a cancelled panel keeps the chosen application.
QVariant selectApp(PVLFormService* service, pvl::ManagedObject* row)
{
    // The value is read before the panel opens and returned at once, so the button's value does
    // not change while the panel is up.
    const QVariant current = service ? service->currentFormValues().value(kAppPath) : QVariant();
    // Only the row is captured. The forms editing it are looked up when the answer comes, because
    // the form that opened the panel may be closed by then.
    pvl::desktop().beginOpenPanel(pvl::AppResolver::applicationOpenPanel(), [row](const pvl::OpenPanelResponse& r) {
        if (!r.ok || r.paths.isEmpty())
            return;
        const QString url = QUrl::fromLocalFile(r.paths.first()).toString(QUrl::FullyEncoded);
        for (PVLFormService* s : PVLFormService::servicesEditing(row)) {
            if (PVLFormItemPtr button = s->formItemWithID(kAppPath)) {
                s->changeValueForFormElement(button, PVLFormDefaultAction::buttonDictForAppPath(url));
                // The new value arrives outside the normal handling of a click, so visibility is
                // evaluated again here for each form that was changed.
                s->evaluateFormVisibility();
            }
        }
    });
    return current;
}

PVLFormItemPtr checkbox(const QString& id, const char* label, bool reloads)
{
    PVLFormItemPtr box = item(PVLFormTypeCheckbox, id, {}, localizedString(label));
    box->canSaveWithoutKeyPath = true;
    // Boxes that other items depend on must reload the form: the under-cursor box disables the
    // application button, and bring to front enables switch back.
    box->shouldTriggerReload = reloads;
    return box;
}

} // namespace

PVLFormItemPtr PVLFormDefaultAction::keyboardShortcutGroup()
{
    // The recorder has no key path and no save block. generalActionSaveWithFormValues copies
    // shortcutSettings into the row's shortcut field, and so decides between this binding and one
    // picked in the selector.
    PVLFormItemPtr recorder = item(PVLFormShortcutRecorder, kShortcutSettings);
    recorder->formOption = kRecordActionShortcut;
    recorder->canSaveWithoutKeyPath = true;
    recorder->autoSave = true;
    recorder->doubleClickFocus = true;
    recorder->doubleClickActivate = true;
    recorder->loadingBlock = loadShortcutSettings;

    PVLFormItemPtr adapt = checkbox(kAutoAdaptLayout, "Auto adapt to current keyboard layout.", false);
    adapt->loadingBlock = loadAutoAdapt;
    adapt->saveBlock = saveAutoAdapt;

    return actionGroup({-1},
                       {titleRow(localizedString("Click here to record a different shortcut:")), recorder, adapt});
}

PVLFormItemPtr PVLFormDefaultAction::sendShortcutToSpecificApp()
{
    // Unlike the recorder of the keyboard-shortcut group, this one is bound directly to the
    // shortcut field.
    PVLFormItemPtr recorder = item(PVLFormShortcutRecorder, QStringLiteral("shortcut"), QStringLiteral("shortcut"));
    recorder->formOption = kRecordActionShortcut;

    PVLFormItemPtr underCursor = checkbox(kUnderCursor, "Send to app under cursor", true);
    underCursor->loadingBlock = loadUnderCursor;
    underCursor->saveBlock = saveTargetApp;

    PVLFormItemPtr app = item(PVLFormTypeButton, kAppPath, {}, localizedString("Select App"));
    app->formOption = QVariantMap{{QStringLiteral("SaveAsDict"), true}};
    app->canSaveWithoutKeyPath = true;
    app->isDisabledBlock = [](const PVLFormValues& values, pvl::ManagedObject*) { return isOn(values, kUnderCursor); };
    app->loadingBlock = loadAppPath;
    app->actionBlock = selectApp;
    app->saveBlock = saveTargetApp;

    PVLFormItemPtr display = item(PVLFormTypeTitleField, kSelectedAppDisplay, {}, localizedString("Selected App:"));
    display->formOption = QVariantMap{{QStringLiteral("lightInfoText"), true}};
    display->loadingBlock = loadSelectedAppDisplay;

    PVLFormItemPtr bring = checkbox(kBringToFront, "Bring app to front before sending", true);
    bring->loadingBlock = loadBringToFront;
    bring->saveBlock = saveBringToFront;
    // Both boxes use the same load and save blocks because they share additionalInteger; saving
    // either one alone would lose the other's part.
    PVLFormItemPtr back = checkbox(kSwitchBack, "Immediately switch back after sending", false);
    back->isDisabledBlock = [](const PVLFormValues& values, pvl::ManagedObject*) {
        return !isOn(values, kBringToFront);
    };
    back->loadingBlock = loadBringToFront;
    back->saveBlock = saveBringToFront;

    return actionGroup({128},
                       {titleRow(localizedString("Record Shortcut:")), recorder, PVLFormItem::separatorItem(),
                        titleRow(localizedString("Send to App:")), underCursor, app, display,
                        PVLFormItem::separatorItem(), bring, back});
}
