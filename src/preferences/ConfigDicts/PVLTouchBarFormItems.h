#pragma once

#include "preferences/ConfigDicts/PVLFormItemMaking.h"

#include <QColor>
#include <QList>
#include <QString>

#include <initializer_list>

// The item shapes and type tests the Touch Bar form and its groups share.
namespace PVLTouchBarFormItems {

// The trigger type a rule sees: the row's gestureType, 0 without a row (multi-selection).
qint64 typeOf(const pvl::ManagedObject* trigger);
bool typeIn(const pvl::ManagedObject* trigger, std::initializer_list<qint64> types);
// Rules on the type of the trigger the form service passes.
PVLFormHiddenRule hiddenForTypes(std::initializer_list<qint64> types);
PVLFormHiddenRule hiddenUnlessTypes(std::initializer_list<qint64> types);
// A form value's truth: absent and the null object are false.
bool isOn(const QVariant& value);

// A numeric text field with a stepper of 1, default 0 and the whole signed 64-bit range.
PVLFormItemPtr numberField(const QString& id, const QString& label, const QString& unit = {});
// The same without default and bounds.
PVLFormItemPtr stepperField(const QString& id, const QString& label, const QString& unit = {});
PVLFormItemPtr checkbox(const QString& id, const QString& label);
// A colour picker that stores the colour string; recent: its saves go to the recently
// used colours.
PVLFormItemPtr colourPicker(const QString& id, const QString& label, bool recent);
// An image picker that stores image data and saves at once.
PVLFormItemPtr imagePicker(const QString& id, const QString& label);
PVLFormItemPtr popup(const QString& id, const QList<PVLFormItemMaking::Choice>& choices);

// The address of the date-format pattern reference the date hints name.
inline constexpr const char* kDateFormatReference =
    "https://unicode.org/reports/tr35/tr35-dates.html#Date_Format_Patterns";

// The button background the forms offer: calibrated white 0.23, opaque.
QColor defaultButtonColour();
// The band colour of the header rows, decided when the form is built.
QColor headerColour();

} // namespace PVLTouchBarFormItems
