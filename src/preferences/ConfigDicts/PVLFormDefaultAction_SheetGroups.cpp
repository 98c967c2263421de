// The action form's groups whose parameters are too rich for rows: the window layout
// captured into the row, and the two actions configured in sheets of their own.

#include "preferences/ConfigDicts/PVLFormDefaultAction.h"

#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/store/ManagedObject.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/forms/PVLFormService.h"
#include "preferences/forms/PVLFormSheets.h"
#include "preferences/forms/PVLWindowFormServiceBridge.h"
#include "windows/VXMacWinHandler.h"

#include <QJsonDocument>

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;

// Builds the form groups for capturing the window layout and for actions set up in a separate
// sheet. A capture runs from the button's action block into the form values as compact JSON. From
// there the loading block hands it to the text area and the save block writes it to the row's
// additionalActionString. The sheet groups hold no parameters themselves: their button opens the
// sheet over the preferences window, and a summary line is read back from the row at loading.
const QString kCaptured = QStringLiteral("captured");
const QString kWindowJSON = QStringLiteral("windowJSON");
const QString kActionString = QStringLiteral("additionalActionString");
const QString kMopo = QStringLiteral("mopo");

// A layout provider set in PVLActionFormParts takes precedence over the window handler. Without a
// handler the list is empty, which captureLayout turns into the text "[]".
QList<QVariantMap> currentWindowLayout()
{
    if (const PVLActionFormParts::WindowLayout& layout = PVLActionFormParts::shared().windowLayout)
        return layout();
    VXMacWinHandler* windows = VXMacWinHandler::sharedInstance();
    return windows ? windows->generateAllWindowLayoutDescription(false) : QList<QVariantMap>();
}

QVariant captureLayout(PVLFormService* service, pvl::ManagedObject*)
{
    // The list is rebuilt as a QVariantList because QJsonDocument::fromVariant does not accept a
    // QList<QVariantMap>; it would give a null document and so an empty text.
    QVariantList layout;
    for (const QVariantMap& window : currentWindowLayout())
        layout << window;
    const QString json = QString::fromUtf8(QJsonDocument::fromVariant(layout).toJson(QJsonDocument::Compact));
    // The same text goes into the form values for the text area and out as the button's own value,
    // so both items hold the same capture when saveLayout reads them.
    if (service)
        service->currentFormValues().insert(kWindowJSON, json);
    return json;
}

bool holdsText(const PVLFormValues& values, const QString& key)
{
    // The type test comes first so that a cleared value, which may be a null object rather than a
    // string, does not count as text.
    const QVariant v = values.value(key);
    return v.typeId() == QMetaType::QString && !v.toString().isEmpty();
}

// A fresh capture wins over edits of the data area until the next save; an emptied area
// keeps the stored layout. A hand-edited text is stored as typed: the restore checks it.
void saveLayout(PVLFormValues& values, pvl::ManagedObject* row)
{
    if (!row)
        return;
    // The capture is tested first, and its text is stored unchanged. A capture of no windows is
    // "[]", which is not empty, so it replaces the stored layout too.
    if (holdsText(values, kCaptured))
        row->setValueForKey(kActionString, values.value(kCaptured).toString());
    else if (holdsText(values, kWindowJSON))
        row->setValueForKey(kActionString, values.value(kWindowJSON).toString());
}

void loadLayout(PVLFormValues& values, pvl::ManagedObject* row)
{
    // A text already in the form may be an unsaved edit or a new capture, so a reload must not
    // replace it with the row's older one.
    if (values.contains(kWindowJSON))
        return;
    if (values.contains(kCaptured)) {
        values.insert(kWindowJSON, values.value(kCaptured));
        return;
    }
    // Null means that the row has no layout, and then no value is inserted. A stored empty string
    // is not null and is still passed on.
    const QString stored = row ? row->valueForKey(kActionString).toString() : QString();
    if (!stored.isNull())
        values.insert(kWindowJSON, stored);
}

QWidget* preferencesWindowOf(PVLFormService* service)
{
    // Each link may be missing: no service, a window that is not this bridge, or a bridge without
    // a root controller. In each case the result is null, and the sheet is opened with a null
    // parent.
    auto* bridge = service ? dynamic_cast<PVLWindowFormServiceBridge*>(service->window()) : nullptr;
    PVLRootPreferencesWC* root = bridge ? bridge->rootWC() : nullptr;
    return root ? root->window() : nullptr;
}

// Title, the button that opens the sheet (and saves the form first), the action's summary.
PVLFormItemPtr sheetGroup(qint64 action, const char* title, const char* buttonID, const char* buttonLabel,
                          const QString& sheetClass)
{
    PVLFormItemPtr button =
        PVLFormDefaultAction::sheetButton(QLatin1String(buttonID), localizedString(buttonLabel), sheetClass);
    // The summary has no key path and no save block; its text is worked out from the row at each
    // loading.
    PVLFormItemPtr summary = item(PVLFormTypeTitleField, kMopo);
    summary->loadingBlock = [](PVLFormValues& values, pvl::ManagedObject* row) {
        // Only a Gesture has an action name to show. For another kind of row, or none, the value
        // is left as it is.
        if (auto* gesture = dynamic_cast<Gesture*>(row))
            values.insert(kMopo, pvl::PVLData::actionNameForGesture(gesture));
    };
    return PVLFormDefaultAction::actionGroup({action}, {titleRow(localizedString(title)), button, summary});
}

} // namespace

// The value of this button is not a parameter to store, so it has no key path. What the sheet
// changes reaches the row through the sheet.
PVLFormItemPtr PVLFormDefaultAction::sheetButton(const QString& id, const QString& label, const QString& sheetClass)
{
    PVLFormItemPtr button = item(PVLFormTypeButton, id, {}, label);
    button->canSaveWithoutKeyPath = true;
    button->autoSave = true;
    // The block copies the class name because it runs on a later click, after this call and its
    // reference argument are gone.
    button->actionBlock = [sheetClass](PVLFormService* service, pvl::ManagedObject*) -> QVariant {
        if (service)
            PVLFormSheets::shared().showSheet(sheetClass, *service, preferencesWindowOf(service));
        // The button saves at once: the sheet edits the row as stored.
        return QStringLiteral("changed");
    };
    return button;
}

PVLFormItemPtr PVLFormDefaultAction::moveMouseToPositionAction()
{
    return sheetGroup(153, "Click here to record a specific mouse position:", "mousePos", "Record New Position",
                      QStringLiteral("MoveMouseToPositionWindowController"));
}

PVLFormItemPtr PVLFormDefaultAction::saveCurrentWindowLayout()
{
    // The name is bound straight to launchPath and needs no blocks, while the layout itself goes
    // to additionalActionString.
    PVLFormItemPtr name = item(PVLFormTypeTextField, QStringLiteral("snapshotName"), QStringLiteral("launchPath"),
                               localizedString("Window Layout Name:"));
    name->formOption = QVariantMap{{QStringLiteral("ShowEmojiPicker"), false}};

    PVLFormItemPtr capture = item(PVLFormTypeButton, kCaptured, {}, localizedString("Capture current window layout"));
    capture->canSaveWithoutKeyPath = true;
    // The reload makes the text area pick up the new capture.
    capture->shouldTriggerReload = true;
    capture->actionBlock = captureLayout;
    // The button and the text area share one save block. It looks at both values, so running it
    // twice, in either order, writes the same text.
    capture->saveBlock = saveLayout;

    PVLFormItemPtr data = item(PVLFormTypeTextArea, kWindowJSON);
    data->canSaveWithoutKeyPath = true;
    data->loadingBlock = loadLayout;
    data->saveBlock = saveLayout;

    return actionGroup(
        {268},
        {titleRow(localizedString("Capture Current Window Layout")), name, capture,
         titleRow(localizedString("Pivolan will try to restore the saved layout as good as possible. Unfortunately "
                                  "sometimes it's not possible to identify windows at a later point, then it may not "
                                  "be able to restore the position correctly.") +
                      QStringLiteral("\n\n") +
                      localizedString("This will save ALL currently open windows. If you don't want to include all of "
                                      "them, please close them before saving."),
                  true),
         PVLFormItem::separatorItem(),
         titleRow(localizedString("This shows the captured data. You should not need to edit this.")), data});
}

PVLFormItemPtr PVLFormDefaultAction::customMoveResize()
{
    return sheetGroup(251, "Click here to configure the custom move / resize:", "customMoveResize",
                      "Configure Move / Resize", QStringLiteral("PVLCustomResizeConfigurator"));
}

PVLFormItemPtr PVLFormDefaultAction::screenCaptureConfigurable()
{
    return sheetGroup(169, "Click here to configure the screen capture:", "screenCapture", "Configure Screen Capture",
                      QStringLiteral("PVLScreencaptureConfig"));
}
