/*
 * Builds the form for ordinary mouse buttons, or hands over to the group form when the row is a
 * trigger group. The two tabs are two groups that test the same tab value in opposite senses. The
 * mouse-down choice and the repeat values depend on each other, so saveForm settles them in order:
 * first the choice, then the repeat, which may overrule it, and last the per-app recomputation.
 */
#include "preferences/ConfigDicts/PVLFormConfigNormalMouse.h"

#include "app/PVLLog.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/desktop/Desktop.h"
#include "platform/store/ManagedObject.h"
#include "preferences/ConfigDicts/PVLFormCommonItems.h"
#include "preferences/ConfigDicts/PVLFormConfigMagicMouse.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/ConfigDicts/PVLFormTriggerParts.h"

#include <QUrl>

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;
using namespace PVLFormTriggerParts;

const QString& kMainTab = PVLFormConfigNormalMouse::kMainTab;
// Serves both as the id of the form value and as the name of the row's attribute.
const QString kTriggerOnDown = QStringLiteral("triggerOnDown");
constexpr qint64 kGroupType = 630;

void loadForm(PVLFormValues& current, PVLFormValues&, pvl::ManagedObject* row)
{
    if (!row)
        return;
    loadRepeatValues(current, row);
    const QVariant onDown = row->valueForKey(kTriggerOnDown);
    // The menu item has no key path, so its value is loaded by hand; an attribute never set gets
    // no entry.
    if (onDown.isValid())
        current.insert(kTriggerOnDown, onDown);
}

void saveForm(PVLFormValues& toSave, pvl::ManagedObject* row)
{
    PVLLog("FORM", "GESTURE SAVE BLOCK CALLED");
    if (!row)
        return;
    // take also removes the value from toSave, so a later reader of that map cannot bring back a
    // choice that the repeat overrules below.
    if (toSave.contains(kTriggerOnDown))
        row->setValueForKey(kTriggerOnDown, storedValue(toSave.take(kTriggerOnDown)));
    // Must come after the choice was stored. With "Trigger on Mouse Up" and repeat both selected,
    // the row first gets 1 and then 0, so the button fires on mouse down.
    if (isTrue(toSave.value(kRepeatEnabled))) {
        // A repeating button fires on mouse down.
        row->setValueForKey(kTriggerOnDown, 0);
        // A delay or rate missing from toSave keeps its stored value.
        for (const QString& key : {kRepeatDelay, kRepeatRate})
            if (toSave.contains(key))
                row->setValueForKey(key, storedValue(toSave.value(key)));
    } else {
        // With repeat off both numbers are zeroed, so no earlier rate stays behind in the row.
        row->setValueForKey(kRepeatRate, 0.0);
        row->setValueForKey(kRepeatDelay, 0.0);
    }
    PVLFormConfigMagicMouse::checkActivatedGesturesForCurrentApp();
}

// The first tab: the recorder writes the recorded button to gestureType through its key path,
// while the modifiers are saved at once.
PVLFormItemPtr basicGroup()
{
    PVLFormItemPtr recognizer = item(PVLFormTypeMouseClickRecognizer, QStringLiteral("clickType"),
                                     QStringLiteral("gestureType"), localizedString("Click to Record"));
    PVLFormItemPtr modifiers =
        item(PVLFormTypeModifiers, QStringLiteral("clickModifiers"), QStringLiteral("modifierKeys"));
    modifiers->autoSave = true;
    PVLFormItemPtr help = item(PVLFormTypeButton, {}, {}, localizedString("Problems with click recognition?"));
    help->formOption = QVariantMap{{QStringLiteral("DoNotHighlight"), true}};
    help->actionBlock = [](PVLFormService*, pvl::ManagedObject*) {
        pvl::desktop().openURL(QUrl(PVLFormConfigNormalMouse::kProblemsPage));
        return QVariant();
    };
    PVLFormItemPtr g =
        plainGroup({titleRow(localizedString("Click to record a mouse button:")), recognizer,
                    titleRow(localizedString("Select Required Modifiers:")), modifiers, PVLFormItem::separatorItem(),
                    PVLFormItem::separatorItem(), PVLFormCommonItems::notesGroup(), help});
    // The whole tab is hidden by one rule on its group, so the rows inside need none.
    g->isHiddenBlock = [](const PVLFormValues& values, pvl::ManagedObject*) { return isTrue(values.value(kMainTab)); };
    return g;
}

PVLFormItemPtr advancedGroup()
{
    PVLFormItemPtr onDown = item(PVLFormTypePopupButton, kTriggerOnDown);
    // The numbers run against the attribute's name: in triggerOnDown, 0 means mouse down and 1
    // means mouse up. saveForm relies on this when it writes 0 for a repeating button.
    setChoices(onDown, {{0, localizedString("Trigger on Mouse Down")}, {1, localizedString("Trigger on Mouse Up")}});
    onDown->canSaveWithoutKeyPath = true;
    onDown->autoSave = true;
    PVLFormItemPtr g = plainGroup(
        {PVLFormCommonItems::hudGroup(localizedString("Show HUD when button is clicked")),
         PVLFormCommonItems::whereToTrigger(), onDown, PVLFormItem::separatorItem(),
         repeatGroup(
             localizedString("Repeat assigned action while pressing"),
             localizedString("Enabling repeat will automatically enable the \"Trigger on Mouse Down\" option"))});
    // The exact opposite of basicGroup's rule, so one of the two groups is visible at a time.
    g->isHiddenBlock = [](const PVLFormValues& values, pvl::ManagedObject*) { return !isTrue(values.value(kMainTab)); };
    return g;
}

} // namespace

QList<PVLFormItemPtr> PVLFormConfigNormalMouse::normalMouseGroup(pvl::ManagedObject*)
{
    return {tabs(kMainTab, localizedString("Basic Config"), localizedString("Advanced")), PVLFormItem::separatorItem(),
            basicGroup(), advancedGroup()};
}

PVLFormDescription PVLFormConfigNormalMouse::configForTrigger(pvl::ManagedObject* row, bool)
{
    // Checked before the normal form is built, since a group is no button. A null row skips the
    // check and gets the normal form.
    if (row && row->valueForKey(QStringLiteral("gestureType")).toLongLong() == kGroupType)
        return PVLFormCommonItems::groupConfigForTrigger(row);
    auto form = std::make_shared<PVLFormDictionary>();
    form->header.insert(PVLFormTypeTitleField, localizedString("Normal Mouse Configuration"));
    form->header.insert(PVLFormTypeDetailTitleField, QString(""));
    form->header.insert(PVLFormTypeImagePicker, PVLFormImage(QStringLiteral("normal_mouse_pop"), false));
    form->items = normalMouseGroup(row);
    form->loadingBlock = loadForm;
    form->saveBlock = saveForm;
    return form;
}
