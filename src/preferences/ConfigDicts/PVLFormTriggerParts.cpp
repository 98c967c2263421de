/*
 * Supplies reusable pieces for trigger forms: a tab selector with matching visibility rules, the
 * repeat settings, the rows for a trigger run after release, and helpers that open dialogs or save
 * after a type change. Repeat settings travel in a circle: loading copies them from the row into
 * the form values, the controls edit those values, and saving writes them back. The returned rules
 * capture field IDs by value, so they stay valid after the function that made them returns.
 */
#include "preferences/ConfigDicts/PVLFormTriggerParts.h"

#include "app/PVLLog.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/store/ManagedObject.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/forms/PVLFormService.h"
#include "preferences/forms/PVLFormSheets.h"

#include <QColor>
#include <QDialog>

namespace PVLFormTriggerParts {

using pvl::localizedString;
using namespace PVLFormItemMaking;

// The components are fractions from 0 to 1: opaque near-black in dark mode, otherwise white at 60
// percent opacity.
QVariant headerBackgroundColour()
{
    return pvl::PVLData::isDarkMode() ? QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f) : QColor::fromRgbF(1, 1, 1, 0.6f);
}

// A missing value and the null object both count as false; the null object is a valid QVariant, so
// isValid alone would not rule it out.
bool isTrue(const QVariant& value)
{
    return value.isValid() && !PVLFormIsNullObject(value) && value.toBool();
}

// Turns the form's null marker into an invalid QVariant, so the marker itself is never written to
// a row.
QVariant storedValue(const QVariant& value)
{
    return PVLFormIsNullObject(value) ? QVariant() : value;
}

// The choice values 0 and 1 are what onFirstTab and onSecondTab test, so they must change
// together. The reload lets rows follow a tab switch.
PVLFormItemPtr tabs(const QString& fieldID, const QString& first, const QString& second)
{
    PVLFormItemPtr t = item(PVLFormTypeTabs, fieldID);
    t->formOption = 0;
    t->shouldTriggerReload = true;
    t->saveLastStateToUserDefaults = true;
    setChoices(t, {{0, first}, {1, second}});
    return t;
}

// Returns true to hide. A missing or null tab value counts as the first tab, so these rows show
// before a choice exists.
PVLFormHiddenRule onFirstTab(const QString& tabID)
{
    return [tabID](const PVLFormValues& values, pvl::ManagedObject*) {
        const QVariant tab = values.value(tabID);
        return tab.isValid() && !PVLFormIsNullObject(tab) && tab.toLongLong() != 0;
    };
}

// Hides unless the value is exactly 1. With no value yet, these rows are hidden while those of
// onFirstTab show, so the two never appear together.
PVLFormHiddenRule onSecondTab(const QString& tabID)
{
    return [tabID](const PVLFormValues& values, pvl::ManagedObject*) {
        const QVariant tab = values.value(tabID);
        return !tab.isValid() || PVLFormIsNullObject(tab) || tab.toLongLong() != 1;
    };
}

// Adds a condition without losing the item's own: the row is hidden when either rule says so.
void addHiddenRule(const PVLFormItemPtr& item, const PVLFormHiddenRule& rule)
{
    if (!item->isHiddenBlock) {
        item->isHiddenBlock = rule;
        return;
    }
    // The existing rule is copied into the capture before the assignment replaces it. Reading it
    // from the item inside the lambda would make the rule call itself without end.
    item->isHiddenBlock = [own = item->isHiddenBlock, rule](const PVLFormValues& values, pvl::ManagedObject* row) {
        return own(values, row) || rule(values, row);
    };
}

namespace {

PVLFormItemPtr repeatSlider(const QString& id, const char* label)
{
    PVLFormItemPtr slider = item(PVLFormTypeSlider, id, {}, localizedString(label));
    slider->minValue = 0;
    slider->maxValue = 2;
    slider->canSaveWithoutKeyPath = true;
    slider->isDisabledBlock = [](const PVLFormValues& values, pvl::ManagedObject*) {
        return !isTrue(values.value(kRepeatEnabled));
    };
    return slider;
}

} // namespace

// Both sliders are disabled until the checkbox is on, so the checkbox triggers a reload.
PVLFormItemPtr repeatGroup(const QString& title, const QString& hint)
{
    PVLFormItemPtr enabled = item(PVLFormTypeCheckbox, kRepeatEnabled, {}, localizedString("Repeat assigned action"));
    enabled->shouldTriggerReload = true;
    enabled->canSaveWithoutKeyPath = true;
    QList<PVLFormItemPtr> rows{titleRow(title), enabled, repeatSlider(kRepeatRate, "Repeat Rate:"),
                               repeatSlider(kRepeatDelay, "Repeat Delay:")};
    // Only a null string omits the hint row; an empty but non-null one still adds it.
    if (!hint.isNull())
        rows << titleRow(hint, true);
    return group(rows);
}

void loadRepeatValues(PVLFormValues& current, pvl::ManagedObject* row)
{
    if (!row)
        return;
    for (const QString& key : {kRepeatDelay, kRepeatRate}) {
        const QVariant v = row->valueForKey(key);
        if (v.isValid())
            current.insert(key, v);
    }
    // The checkbox state is derived from the stored rate on each load. A missing rate converts to
    // 0.
    current.insert(kRepeatEnabled, row->valueForKey(kRepeatRate).toDouble() > kNoRepeatRate ? 1 : 0);
}

void saveRepeatValues(const PVLFormValues& toSave, pvl::ManagedObject* row)
{
    if (!row)
        return;
    // With the box off and a rate of 0.5 still in the values, both keys are stored as 0.0, so the
    // next load reads no leftover rate.
    if (!isTrue(toSave.value(kRepeatEnabled)) && toSave.value(kRepeatRate).toDouble() > 0) {
        row->setValueForKey(kRepeatRate, 0.0);
        row->setValueForKey(kRepeatDelay, 0.0);
        return;
    }
    // Keys absent from the values are left untouched on the row; a null object clears the key.
    for (const QString& key : {kRepeatDelay, kRepeatRate})
        if (toSave.contains(key))
            row->setValueForKey(key, storedValue(toSave.value(key)));
}

// These two fields have key paths into the trait, so they need no load or save helper like the
// repeat values do.
QList<PVLFormItemPtr> namedTriggerAfterReleaseRows()
{
    PVLFormItemPtr namedTrigger = item(PVLFormTypeTextField, QStringLiteral("named_trigger"),
                                       QStringLiteral("trait.named_trigger"), localizedString("Named Trigger:"));
    PVLFormItemPtr wait = item(PVLFormTypeSlider, QStringLiteral("noTouchTimeout"),
                               QStringLiteral("trait.noTouchTimeout"), localizedString("Wait for touch:"));
    wait->minValue = 0;
    wait->maxValue = 2;
    return {
        titleRow(localizedString("Execute named trigger after release")),
        titleRow(localizedString("If configured, this named trigger will be executed as soon as you remove the last "
                                 "touching finger from the trackpad. The named trigger can be configured in the "
                                 "\"other triggers\" section in PVL."),
                 true),
        namedTrigger, wait};
}

// Saves only if a type is selected and the row already holds a nonzero one. A row without a stored
// type is not saved from here.
PVLFormAfterChangeRule saveWhenTypeWasStored(const QString& selectorID)
{
    return [selectorID](PVLFormValues& current, pvl::ManagedObject* row, PVLFormService* service) {
        PVLLog("FORM", "AFTER CHANGE");
        if (current.value(selectorID).toLongLong() == 0)
            return;
        PVLLog("FORM", "gestureType exists");
        if (service && row && row->valueForKey(QStringLiteral("gestureType")).toLongLong() != 0)
            service->save();
    };
}

// Returns "changed" whether or not a sheet opened; the callback runs only when there is a dialog
// to pass.
QVariant openSheet(const QString& className, PVLFormService* service, const std::function<void(QDialog*)>& opened)
{
    PVLFormSheet* sheet = service
        ? PVLFormSheets::shared().showSheet(className, *service, PVLFormSheets::preferencesWindowOf(*service))
        : nullptr;
    if (sheet && sheet->dialog() && opened)
        opened(sheet->dialog());
    return QStringLiteral("changed");
}

// The caller gives the dialog away. Without a service nothing would show or own it, so it is
// deleted, and the caller must not use the pointer afterwards.
QVariant openDialog(QDialog* dialog, PVLFormService* service)
{
    if (service)
        PVLFormSheets::showDialog(dialog, *service, PVLFormSheets::preferencesWindowOf(*service));
    else
        delete dialog;
    return QStringLiteral("changed");
}

} // namespace PVLFormTriggerParts
