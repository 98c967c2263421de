#pragma once

#include "preferences/forms/PVLFormItem.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class PVLFormService;
class QDialog;

// The pieces the trigger family forms share beyond the common groups: the header rows'
// colour, tab switches and the rules that show a row on one tab, the repeat group with
// its loading and save rules, and the opening of a configuration sheet from a button.
namespace PVLFormTriggerParts {

// The background of a form's header rows (title row and selector): device white 0.1 at
// full opacity in the dark appearance, white at 60 % otherwise, decided when called.
QVariant headerBackgroundColour();

// A form value that is set, not the null object, and true.
bool isTrue(const QVariant& value);
// A form value as a stored attribute: the null object (and nothing) clears it.
QVariant storedValue(const QVariant& value);

// A tab switch remembered in the user defaults under its id: option 0 is the first
// title, 1 the second; it re-evaluates the form when switched.
PVLFormItemPtr tabs(const QString& fieldID, const QString& first, const QString& second);
// Hidden while the form value under tabID is a non-zero integer (rows of the first tab;
// a form without that value shows them).
PVLFormHiddenRule onFirstTab(const QString& tabID);
// Hidden unless the form value under tabID is 1.
PVLFormHiddenRule onSecondTab(const QString& tabID);
// The rule added to the item's own hidden rule (the item is hidden when either says so).
void addHiddenRule(const PVLFormItemPtr& item, const PVLFormHiddenRule& rule);

// A repeat rate up to this counts as no repeat.
inline constexpr double kNoRepeatRate = 0.001;
inline const QString kRepeatEnabled = QStringLiteral("repeatEnabled");
inline const QString kRepeatRate = QStringLiteral("repeatRate");
inline const QString kRepeatDelay = QStringLiteral("repeatDelay");

// The repeat group: the title, the check box "repeatEnabled", the sliders "repeatRate"
// and "repeatDelay" (0 to 2 seconds, disabled while repeat is off), then the light hint
// when one is given, and a separator.
PVLFormItemPtr repeatGroup(const QString& title, const QString& hint = QString());
// The repeat values of the row: its delay and rate when it has them, and "repeatEnabled"
// 1 when the rate is above kNoRepeatRate (else 0). Nothing without a row.
void loadRepeatValues(PVLFormValues& current, pvl::ManagedObject* row);
// Repeat off with a rate above 0 stores 0 for rate and delay; otherwise the delay and the
// rate are stored, each only when the values hold it.
void saveRepeatValues(const PVLFormValues& toSave, pvl::ManagedObject* row);

// The rows of the named trigger run after the fingers are lifted: the title, the light
// hint, the text field "named_trigger" and the slider "noTouchTimeout" (0 to 2 s), both
// on the row's Trait.
QList<PVLFormItemPtr> namedTriggerAfterReleaseRows();

// The after-change rule of a gesture selector: a trigger whose type was stored already
// saves at once when another one is chosen (a new trigger waits for the save button).
PVLFormAfterChangeRule saveWhenTypeWasStored(const QString& selectorID);

// Opens the configuration sheet registered under className for the service's edited row,
// window-modal over the service's preferences window; when it ends the form is
// evaluated and loaded again. Returns "changed", the value that marks the form edited
// (the button saves at once: the sheet edits the row as stored).
// opened, when given, runs with the sheet once it shows.
QVariant openSheet(const QString& className, PVLFormService* service, const std::function<void(QDialog*)>& opened = {});
// The same for a sheet the caller made (owned by the service from now on).
QVariant openDialog(QDialog* dialog, PVLFormService* service);

} // namespace PVLFormTriggerParts
