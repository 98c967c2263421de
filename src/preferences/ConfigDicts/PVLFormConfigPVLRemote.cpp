/*
 * Builds the form as a tab bar over two groups whose hide rules test the same tab value in
 * opposite senses, so one of the two shows at a time. The name, the icon and the gesture popup
 * each carry a key path of their own. saveForm adds what those paths can't express: it turns a row
 * that is saved with a name into a remote action, and then passes the news on through the callback
 * held by the preferences environment.
 */
#include "preferences/ConfigDicts/PVLFormConfigPVLRemote.h"

#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/store/ManagedObject.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/ConfigDicts/PVLFormTriggerParts.h"
#include "preferences/PVLPreferencesEnvironment.h"

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;
using namespace PVLFormTriggerParts;

const QString kAttributeName = QStringLiteral("attributeName");
// The two constants share the value -1 but serve different ends: kRemoteAction is a trigger type
// written to the row, while kSeparator is a marker inside kSpecialGestures. An entry of -1 in that
// list turns into a separator line, so it can't be used there to offer the remote action.
constexpr qint64 kRemoteAction = -1;
constexpr qint64 kSeparator = -1;
// The phone's special gestures in menu order; kSeparator marks the menu separator.
const qint64 kSpecialGestures[] = {300, 305, 306, kSeparator, 303, 304, 301, 302};

void saveForm(PVLFormValues& toSave, pvl::ManagedObject* row)
{
    // Without a row nothing is written, and nothing is sent either.
    if (!row)
        return;
    // The type is forced to -1 only when the name is among the values being saved. A save that
    // carries just a gesture from the popup, say 303, passes by here with its type untouched;
    // without the test the picked gesture would be overwritten by -1.
    if (toSave.contains(kAttributeName))
        row->setValueForKey(QStringLiteral("gestureType"), kRemoteAction);
    row->setValueForKey(QStringLiteral("desc"), storedValue(toSave.value(kAttributeName)));
    // Nothing is sent while the remote server is off.
    if (const auto& send = PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary)
        send();
}

PVLFormItemPtr standardGroup()
{
    PVLFormItemPtr name = item(PVLFormTypeTextField, kAttributeName, QStringLiteral("desc"), QString(""));
    name->formOption = QVariantMap{{QStringLiteral("ShowEmojiPicker"), false}};
    name->doubleClickFocus = true;
    PVLFormItemPtr icon = item(PVLFormTypeImagePicker, QStringLiteral("icondata"), QStringLiteral("icondata"),
                               localizedString("PVL Remote Action Icon:"));
    icon->formOption = QVariantMap{{QStringLiteral("SaveAsData"), true}};
    icon->autoSave = true;
    PVLFormItemPtr g = plainGroup({titleRow(localizedString("Remote Action Name:")), name, icon});
    g->isHiddenBlock = [](const PVLFormValues& values, pvl::ManagedObject*) {
        return isTrue(values.value(PVLFormConfigPVLRemote::kMainTab));
    };
    return g;
}

PVLFormItemPtr specialGroup()
{
    PVLFormItemPtr popup = item(PVLFormTypePopupButton, QStringLiteral("gestureType"), QStringLiteral("gestureType"));
    PVLFormItemPtr none = PVLFormItem::item();
    none->formOption = 0;
    none->formLabel1 = localizedString("Select Special Trigger");
    QVariantList options{PVLFormItem::option(none)};
    // Id 300 becomes an option labelled with its gesture name, while the -1 between 306 and 303
    // becomes a separator without a label. The menu follows the order of the array, not the order
    // of the numbers.
    for (qint64 id : kSpecialGestures) {
        PVLFormItemPtr option = PVLFormItem::item();
        option->formOption = id;
        if (id == kSeparator)
            option->formFieldType = PVLFormTypeSeparator;
        else
            option->formLabel1 = pvl::PVLData::getGestureNameForID(id);
        options << PVLFormItem::option(option);
    }
    popup->setFormOptions(options);
    PVLFormItemPtr g = plainGroup({titleRow(localizedString("Select Special Trigger for your iOS device:")), popup});
    g->isHiddenBlock = [](const PVLFormValues& values, pvl::ManagedObject*) {
        return !isTrue(values.value(PVLFormConfigPVLRemote::kMainTab));
    };
    return g;
}

} // namespace

QList<PVLFormItemPtr> PVLFormConfigPVLRemote::pvlremoteGroup(pvl::ManagedObject*)
{
    return {plainGroup({tabs(kMainTab, localizedString("Standard"), localizedString("Gestures & Special")),
                        standardGroup(), specialGroup()})};
}

PVLFormDescription PVLFormConfigPVLRemote::configForTrigger(pvl::ManagedObject* row, bool)
{
    auto form = std::make_shared<PVLFormDictionary>();
    form->header.insert(PVLFormTypeTitleField, localizedString("PVL Remote Configuration"));
    form->header.insert(PVLFormTypeDetailTitleField,
                        localizedString("Configure the triggers shown in the PVL Remote iOS app."));
    form->header.insert(PVLFormTypeImagePicker, PVLFormImage(QStringLiteral("pvl_pop"), false));
    form->items = pvlremoteGroup(row);
    form->saveBlock = saveForm;
    return form;
}
