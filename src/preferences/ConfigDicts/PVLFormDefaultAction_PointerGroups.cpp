// The action form's groups of the actions that click or scroll the pointer: the custom
// click (119) and the scroll event (272). The position of "Move Mouse To Position" (153)
// is recorded in its sheet (the sheet groups).

#include "preferences/ConfigDicts/PVLFormDefaultAction.h"

#include "app/ui/PVLActionSettingsCodecs.h"
#include "app/ui/PVLValueStrings.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/store/ManagedObject.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/forms/PVLFormService.h"

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;

// The groups here pack several controls into few stored texts. A click keeps its button and
// modifiers together in launchPath and its down/up choice in additionalActionString; a scroll
// keeps both amounts as one point in launchPath. Since no control maps to an attribute alone, none
// has a key path, and shared load and save functions translate between the form and the row.
const QString kLaunchPath = QStringLiteral("launchPath");
const QString kActionString = QStringLiteral("additionalActionString");
const QString kModifierKeys = QStringLiteral("modifierKeys");
const QString kUpDownType = QStringLiteral("updownType");
const QString kClickType = QStringLiteral("mouseClickType");
const QString kX = QStringLiteral("x");
const QString kY = QStringLiteral("y");

// Any stored value is converted to text, so a number is accepted as well. Without a row the result
// is a null text.
QString stored(pvl::ManagedObject* row, const QString& key)
{
    return row ? row->valueForKey(key).toString() : QString();
}

// A form value as a number: a number, or a text that reads as one; 0 otherwise.
double numberOf(const QVariant& value)
{
    // Typed amounts go through the form's number reader instead of the variant's own conversion,
    // as the HUD duration does.
    if (value.typeId() == QMetaType::QString)
        return PVLFormService::numberFromText(value.toString()).toDouble();
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok ? d : 0;
}

// ---- custom click ------------------------------------------------------------------------

void loadClick(PVLFormValues& values, pvl::ManagedObject* row)
{
    if (!row)
        return;
    // One text yields both the button and the modifiers. Each form value is then filled on its own
    // and only if it is missing, so editing one control does not stop the others from loading.
    const PVLCustomClick::Click click = PVLCustomClick::fromString(stored(row, kLaunchPath));
    if (!values.contains(kClickType))
        values.insert(kClickType, click.clickType);
    if (!values.contains(kModifierKeys))
        values.insert(kModifierKeys, click.modifiers);
    if (!values.contains(kUpDownType))
        values.insert(kUpDownType, PVLValueStrings::integerValue(stored(row, kActionString)));
}

// Writes both attributes from all three controls, whichever one changed. "Trigger Only Mouse Up"
// is stored as "2" in additionalActionString.
void saveClick(PVLFormValues& values, pvl::ManagedObject* row)
{
    if (!row)
        return;
    const int clickType = int(PVLValueStrings::integerValue(values.value(kClickType)));
    const qint64 modifiers = PVLValueStrings::integerValue(values.value(kModifierKeys));
    row->setValueForKey(kLaunchPath, PVLCustomClick::toString(clickType, modifiers));
    row->setValueForKey(kActionString, QString::number(PVLValueStrings::integerValue(values.value(kUpDownType))));
}

// The popup gets no key path and no blocks, so its choice is stored only if a block on some item
// of the group handles its id.
PVLFormItemPtr popup(const QString& id, const QList<Choice>& choices)
{
    PVLFormItemPtr p = item(PVLFormTypePopupButton, id);
    p->canSaveWithoutKeyPath = true;
    p->shouldTriggerReload = true;
    setChoices(p, choices);
    return p;
}

// ---- scroll ------------------------------------------------------------------------------

void loadScroll(PVLFormValues& values, pvl::ManagedObject* row)
{
    if (!row)
        return;
    // A missing or unreadable point counts as (0, 0). Both amounts are set without a check for
    // existing values, so the stored point replaces what the form holds.
    const QPointF p = PVLValueStrings::pointFromString(stored(row, kLaunchPath)).value_or(QPointF());
    values.insert(kX, p.x());
    values.insert(kY, p.y());
}

void saveScroll(PVLFormValues& values, pvl::ManagedObject* row)
{
    if (!row)
        return;
    // The amounts are narrowed to single precision before they are formatted, so 0.1 enters the
    // point as about 0.1000000015. An amount missing from the form counts as 0.
    const QPointF p(float(numberOf(values.value(kX))), float(numberOf(values.value(kY))));
    row->setValueForKey(kLaunchPath, PVLValueStrings::stringFromPoint(p));
}

PVLFormItemPtr scrollField(const QString& id, const QString& label)
{
    PVLFormItemPtr f = item(PVLFormTypeTextField, id, {}, label);
    f->canSaveWithoutKeyPath = true;
    // Both fields carry the same pair of blocks, and each call handles the whole point. Saving
    // twice just writes the same text again, so the order of the fields does not matter.
    f->loadingBlock = loadScroll;
    f->saveBlock = saveScroll;
    return f;
}

} // namespace

PVLFormItemPtr PVLFormDefaultAction::customClick()
{
    PVLFormItemPtr modifiers = item(PVLFormTypeModifiers, kModifierKeys);
    modifiers->canSaveWithoutKeyPath = true;
    PVLFormItemPtr upDown = popup(kUpDownType,
                                  {{0, localizedString("Trigger Mouse Down & Mouse Up")},
                                   {1, localizedString("Trigger Only Mouse Down")},
                                   {2, localizedString("Trigger Only Mouse Up")}});
    // These blocks serve all three controls. The modifiers and the click type have none of their
    // own, so removing them from this popup would leave the whole click unsaved.
    upDown->loadingBlock = loadClick;
    upDown->saveBlock = saveClick;
    // The values are the constants of the click codec, because saveClick passes the chosen one
    // straight to PVLCustomClick::toString.
    PVLFormItemPtr clickType = popup(kClickType,
                                     {{PVLCustomClick::Left, localizedString("Left Mouse Button")},
                                      {PVLCustomClick::Middle, localizedString("Middle Mouse Button")},
                                      {PVLCustomClick::Right, localizedString("Right Mouse Button")},
                                      {PVLCustomClick::LeftDouble, localizedString("Left Double Click")},
                                      {PVLCustomClick::LeftTriple, localizedString("Left Triple Click")}});
    return actionGroup({119},
                       {titleRow(localizedString("Configure custom mouse click combinations:")), modifiers,
                        titleRow(localizedString("Trigger Down & Up?")), upDown,
                        titleRow(localizedString("Click Type:")), clickType});
}

PVLFormItemPtr PVLFormDefaultAction::scrollAction()
{
    // The stepper option is left off: the amounts are typed.
    return actionGroup({272},
                       {titleRow(localizedString("Scroll By:")), scrollField(kX, QStringLiteral("X:")),
                        scrollField(kY, QStringLiteral("Y:"))});
}
