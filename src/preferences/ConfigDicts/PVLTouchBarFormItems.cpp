/*
 * Makes ready-configured form items and the hidden rules that go by a trigger's type. The item
 * makers start from the shared item() call and then set what differs, such as options, bounds or a
 * save block, and numberField builds on stepperField. The type tests and rules get their value
 * through typeOf, so a missing trigger counts as type 0 throughout. Nothing here keeps state
 * between calls.
 */
#include "preferences/ConfigDicts/PVLTouchBarFormItems.h"

#include "model/PVLData.h"
#include "platform/store/ManagedObject.h"

#include <limits>

namespace PVLTouchBarFormItems {

using namespace PVLFormItemMaking;

qint64 typeOf(const pvl::ManagedObject* trigger)
{
    return trigger ? trigger->valueForKey(QStringLiteral("gestureType")).toLongLong() : 0;
}

bool typeIn(const pvl::ManagedObject* trigger, std::initializer_list<qint64> types)
{
    const qint64 type = typeOf(trigger);
    for (qint64 t : types)
        if (t == type)
            return true;
    return false;
}

PVLFormHiddenRule hiddenForTypes(std::initializer_list<qint64> types)
{
    // The types are copied into a list the rule owns, since the array behind an initializer_list
    // may be gone by the time the form runs the rule.
    return [list = QList<qint64>(types)](const PVLFormValues&, pvl::ManagedObject* trigger) {
        return list.contains(typeOf(trigger));
    };
}

PVLFormHiddenRule hiddenUnlessTypes(std::initializer_list<qint64> types)
{
    return [list = QList<qint64>(types)](const PVLFormValues&, pvl::ManagedObject* trigger) {
        // Without a row the type is 0, so the item is hidden unless 0 is among the types.
        return !list.contains(typeOf(trigger));
    };
}

bool isOn(const QVariant& value)
{
    return value.isValid() && !PVLFormIsNullObject(value) && value.toBool();
}

PVLFormItemPtr stepperField(const QString& id, const QString& label, const QString& unit)
{
    PVLFormItemPtr i = item(PVLFormTypeTextField, id, {}, label);
    i->formLabel2 = unit;
    i->formOption = QVariantMap{{QStringLiteral("showStepper"), true}, {QStringLiteral("step"), 1}};
    i->dataType = 2;
    i->canSaveWithoutKeyPath = true;
    return i;
}

PVLFormItemPtr numberField(const QString& id, const QString& label, const QString& unit)
{
    // Changes to the stepper field, such as its step or data type, reach number fields too.
    PVLFormItemPtr i = stepperField(id, label, unit);
    i->defaultValue = 0;
    i->minValue = std::numeric_limits<qint64>::min();
    i->maxValue = std::numeric_limits<qint64>::max();
    return i;
}

PVLFormItemPtr checkbox(const QString& id, const QString& label)
{
    PVLFormItemPtr i = item(PVLFormTypeCheckbox, id, {}, label);
    i->canSaveWithoutKeyPath = true;
    return i;
}

PVLFormItemPtr colourPicker(const QString& id, const QString& label, bool recent)
{
    PVLFormItemPtr i = item(PVLFormTypeColorPicker, id, {}, label);
    i->formOption = QVariantMap{{QStringLiteral("SaveAsString"), true}};
    i->canSaveWithoutKeyPath = true;
    if (recent)
        i->saveBlock = [id](PVLFormValues& toSave, pvl::ManagedObject*) {
            // A save that does not carry this field leaves the recently used colours as they are.
            if (toSave.contains(id))
                pvl::PVLData::saveColorStringToRecentlyUsed(toSave.value(id));
        };
    return i;
}

PVLFormItemPtr imagePicker(const QString& id, const QString& label)
{
    PVLFormItemPtr i = item(PVLFormTypeImagePicker, id, {}, label);
    i->formOption = QVariantMap{{QStringLiteral("SaveAsData"), true}};
    i->canSaveWithoutKeyPath = true;
    i->autoSave = true;
    return i;
}

PVLFormItemPtr popup(const QString& id, const QList<Choice>& choices)
{
    PVLFormItemPtr i = item(PVLFormTypePopupButton, id);
    i->canSaveWithoutKeyPath = true;
    setChoices(i, choices);
    return i;
}

QColor defaultButtonColour()
{
    return QColor::fromRgbF(0.23f, 0.23f, 0.23f, 1.0f);
}

QColor headerColour()
{
    return pvl::PVLData::isDarkMode() ? QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f) : QColor::fromRgbF(1, 1, 1, 0.6f);
}

} // namespace PVLTouchBarFormItems
