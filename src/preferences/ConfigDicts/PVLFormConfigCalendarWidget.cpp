/*
 * Builds the settings rows of two Touch Bar calendar widgets. The small helpers each make one kind
 * of row with its localized text and save flags, the two group builders string these rows together
 * in display order, and groupFor wraps the list in a group whose visibility depends on the trigger
 * type. Both groups use the same identifiers for the settings they have in common, such as
 * "displayFormat", "calNames" and "calTimeFormat", so a change to a shared helper or identifier
 * affects both widgets. The row is not read while the items are built; the rules attached to them
 * receive it later.
 */
#include "preferences/ConfigDicts/PVLFormConfigCalendarWidget.h"

#include "preferences/ConfigDicts/PVLTouchBarFormItems.h"

#include "model/vocabulary/PVLLocalization.h"

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;
using namespace PVLTouchBarFormItems;

// Handed over under the "Placeholder" option and not as a value, so this code does not put it into
// the settings as a format the user chose.
const char* const kEventFormatPlaceholder =
    "{eventTitle}\n{attendanceStatus}{all-day}{startTime} {-} {endTime} {@} {location}";
// The whole sentence goes through localizedString as one text, so a translation has to keep the
// names in braces unchanged.
const char* const kPlaceholdersHint =
    "Available placeholders: {eventTitle}, {attendanceStatus}, {startTime}, {-}, {endTime}, {@}, {location}, "
    "{calendarName}, {nextLabel}. If not applicable they will be replaced by an empty string.";
// Ends with a space because dateFormatHint appends the reference directly after "see ".
const char* const kDateFormatHint =
    "By default PVL will use the system region date & time format settings. When using custom format, additional text "
    "must be in single quotes. For more info on the formatting options, see ";

// Changes the item it is given and returns the same pointer, which lets a builder call be wrapped
// inside an initializer list.
PVLFormItemPtr autoSaved(PVLFormItemPtr i)
{
    i->autoSave = true;
    return i;
}

// Each choice carries its own number, so entries can be reordered without renumbering; changing a
// number gives settings stored under the old one another meaning.
PVLFormItemPtr savedPopup(const char* id, const QList<Choice>& choices)
{
    return autoSaved(popup(QLatin1String(id), choices));
}

PVLFormItemPtr savedCheckbox(const char* id, const char* label)
{
    return autoSaved(checkbox(QLatin1String(id), localizedString(label)));
}

// The item has an identifier but an empty key path, so canSaveWithoutKeyPath has to be set for its
// text to be saved. Unlike the popups and checkboxes made above, it does not get autoSave here.
PVLFormItemPtr textField(const char* id, const char* label)
{
    PVLFormItemPtr i = item(PVLFormTypeTextField, QLatin1String(id), {}, localizedString(label));
    i->formOption = QVariantMap{{QStringLiteral("ShowEmojiPicker"), false}};
    i->canSaveWithoutKeyPath = true;
    return i;
}

// Both groups use this one identifier, "displayFormat", for the event format, and like textField
// it relies on canSaveWithoutKeyPath because no key path is given.
PVLFormItemPtr formatArea()
{
    PVLFormItemPtr i = item(PVLFormTypeTextArea, QStringLiteral("displayFormat"), {}, QString());
    i->formOption = QVariantMap{{QStringLiteral("Placeholder"), localizedString(kEventFormatPlaceholder)}};
    i->canSaveWithoutKeyPath = true;
    return i;
}

PVLFormItemPtr hint(const char* text)
{
    return titleRow(localizedString(text), true);
}

// The reference is joined on after the lookup, so it is not part of the text to translate and is
// the same in every language.
PVLFormItemPtr dateFormatHint()
{
    return titleRow(localizedString(kDateFormatHint) + QLatin1String(kDateFormatReference), true);
}

// The app choosers both groups show.
QList<PVLFormItemPtr> appRows()
{
    // The list brings its own closing separator, so a caller adds its next rows directly after it.
    return {titleRow(localizedString("Use this calendar app to view/create events:")),
            savedPopup("defaultCalendarApp",
                       {{0, localizedString("Pivolan Internal Calendar")},
                        {1, localizedString("Apple Calendar")},
                        {2, localizedString("Fantastical")}}),
            titleRow(localizedString("Use this app to view reminders:")),
            savedPopup("defaultReminderApp",
                       {{0, localizedString("Pivolan Internal Calendar")},
                        {1, localizedString("Apple Reminders App")},
                        {2, localizedString("Fantastical")}}),
            PVLFormItem::separatorItem()};
}

PVLFormItemPtr highlightColour(const char* id, const char* label)
{
    return colourPicker(QLatin1String(id), localizedString(label), false);
}

// The rule is attached to the group and not to the single rows, so the rows need no type check of
// their own. With type 658 the group stays hidden for a trigger of type 659, and the other way
// round.
PVLFormItemPtr groupFor(qint64 type, const QList<PVLFormItemPtr>& rows)
{
    PVLFormItemPtr g = plainGroup(rows);
    g->isHiddenBlock = hiddenUnlessTypes({type});
    return g;
}

} // namespace

PVLFormItemPtr PVLFormConfigCalendarWidget::itemsToShowDropdown()
{
    return savedPopup("calendarItemsToShow",
                      {{0, localizedString("Normal Events, All Day Events and Reminders")},
                       {1, localizedString("Normal Events Only")},
                       {2, localizedString("Reminders Only")},
                       {3, localizedString("All Day Events Only")}});
}

PVLFormItemPtr PVLFormConfigCalendarWidget::calendarWidget(pvl::ManagedObject*)
{
    QList<PVLFormItemPtr> rows{
        hint("I recommend to put the calendar widget into its own group and make that group invisible. You can then "
             "open it using the predefined action \"Open Touch Bar Group With Name\", which you can assign to any "
             "button or widget."),
        PVLFormItem::separatorItem(),
        titleRow(localizedString("Events to show:")),
        itemsToShowDropdown(),
        PVLFormItem::separatorItem(),
        titleRow(localizedString("Display events with this format:")),
        formatArea(),
        hint(kPlaceholdersHint),
        PVLFormItem::separatorItem()};
    // The fixed rows above already end with a separator, so the app choosers start a new section
    // without another one.
    rows << appRows();
    rows << highlightColour("todayHighlightColor", "Today Highlight Color)")
         << highlightColour("weekendHighlightColor", "Weekend Highlight Color)") << PVLFormItem::separatorItem()
         << savedCheckbox("openTodayView", "Initially Show today's Events")
         << titleRow(localizedString("Only Calendars With These Names (Comma Separated):")) << textField("calNames", "")
         << PVLFormItem::separatorItem() << titleRow(localizedString("Date/Time Format:"))
         << textField("calTimeFormat", "Time Format") << textField("calDateFormat", "Date Format") << dateFormatHint()
         << PVLFormItem::separatorItem();
    return groupFor(658, rows);
}

PVLFormItemPtr PVLFormConfigCalendarWidget::calendarWidgetTodayButton(pvl::ManagedObject*)
{
    // Made before the list because its rule must be attached first; the list below then takes the
    // finished item.
    PVLFormItemPtr noticeIfNone = savedCheckbox("showNextEventEvenIf", "Show Notice If No Events Are Available");
    // The rule looks at the form values it is handed, not at the row, so it can follow a choice in
    // the popup that is not stored yet. The key must stay equal to the identifier of the
    // "showNextEvent" popup below.
    noticeIfNone->isDisabledBlock = [](const PVLFormValues& values, pvl::ManagedObject*) {
        return !isOn(values.value(QStringLiteral("showNextEvent")));
    };
    QList<PVLFormItemPtr> rows{savedCheckbox("showDate", "Show Date"),
                               PVLFormItem::separatorItem(),
                               titleRow(localizedString("Events to show:")),
                               savedPopup("showNextEvent",
                                          {{0, localizedString("Don't Show Events")},
                                           {1, localizedString("Only Show Next Event (Today)")},
                                           {1000, localizedString("Show All Of Today's Events")},
                                           {1001, localizedString("Show All Remaining Events For Today")}}),
                               itemsToShowDropdown(),
                               noticeIfNone,
                               PVLFormItem::separatorItem(),
                               titleRow(localizedString("Display next event with this format:")),
                               formatArea(),
                               hint(kPlaceholdersHint),
                               PVLFormItem::separatorItem()};
    rows << appRows();
    // This group offers a time format but no date format field, although it shows the same format
    // hint as the other group.
    rows << savedCheckbox("useCalendarColor", "Use Calendar Color As Background For Events")
         << PVLFormItem::separatorItem()
         << titleRow(localizedString("Only Calendars With These Names (Comma Separated):")) << textField("calNames", "")
         << PVLFormItem::separatorItem() << titleRow(localizedString("Date/Time Format:"))
         << textField("calTimeFormat", "Time Format") << dateFormatHint() << PVLFormItem::separatorItem();
    return groupFor(659, rows);
}
