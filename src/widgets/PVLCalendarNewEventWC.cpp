/*
 * Implements the form that creates, edits and deletes a calendar item, and the dialog that hosts
 * it. loadWithStartDate or loadEvent fills the form's value fields, setup rebuilds the calendar
 * and alert lists, and showValues copies the values into the controls. After that, signal handlers
 * copy the user's edits back into the same fields, and saveEvent builds the item from them for the
 * store. A successful save or delete, or a cancel, emits closeRequested, which hides the dialog;
 * the same form is filled again for the next item.
 */
#include "widgets/PVLCalendarNewEventWC.h"

#include "model/vocabulary/PVLLocalization.h"
#include "platform/desktop/Desktop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using pvl::CalendarAlarm;
using pvl::CalendarInfo;
using pvl::CalendarItem;
using pvl::localizedString;

namespace {

// The fixed alert entries: code, title and the seconds before the start (negative: none).
struct AlertChoice
{
    int code;
    const char* title;
    qint64 secondsBefore;
};
constexpr AlertChoice kAlertChoices[] = {
    {0, "None", -1},
    {1, "At time of event", 0},
    {2, "5 minutes before", 300},
    {3, "10 minutes before", 600},
    {4, "30 minutes before", 1800},
    {5, "1 hour before", 3600},
    {6, "2 hours before", 7200},
    {7, "1 day before", 86400},
    {8, "2 days before", 172800},
};
// Must equal the number of rows in kAlertChoices. setup treats entries beyond this count as extra
// and removes them, so a smaller number would drop fixed choices.
constexpr int kFixedAlertEntries = 9;

void showError(const QString& message)
{
    pvl::AlertRequest alert;
    alert.messageText = message;
    alert.buttons = {localizedString("OK")};
    alert.style = pvl::AlertStyle::Warning;
    pvl::desktop().runModalAlert(alert);
}

} // namespace

PVLCalendarNewEventVC::PVLCalendarNewEventVC(pvl::CalendarStore& store, QWidget* parent)
    : QWidget(parent), m_store(store)
{
    titleField = new QLineEdit(this);
    titleField->setObjectName(QStringLiteral("titleField"));
    titleField->setPlaceholderText(localizedString("New Event"));
    locationField = new QLineEdit(this);
    locationField->setObjectName(QStringLiteral("locationField"));
    locationField->setPlaceholderText(localizedString("Location"));
    allDayCheckbox = new QCheckBox(localizedString("all-day"), this);
    startDatePicker = new QDateTimeEdit(this);
    endDatePicker = new QDateTimeEdit(this);
    for (QDateTimeEdit* picker : {startDatePicker, endDatePicker}) {
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QLocale().dateTimeFormat(QLocale::ShortFormat));
    }
    calendarPopupButton = new QComboBox(this);
    alertPopupButton = new QComboBox(this);
    // Each entry carries its code as item data. The fields and the lookups work with that code,
    // not with the position in the list.
    for (const AlertChoice& choice : kAlertChoices)
        alertPopupButton->addItem(localizedString(choice.title), choice.code);
    showAsPopupButton = new QComboBox(this);
    showAsPopupButton->addItem(localizedString("Busy"), int(CalendarItem::AvailabilityBusy));
    showAsPopupButton->addItem(localizedString("Free"), int(CalendarItem::AvailabilityFree));
    completedCheckbox = new QCheckBox(localizedString("Completed"), this);
    notesTextView = new QPlainTextEdit(this);
    notesTextView->setPlaceholderText(localizedString("Notes"));
    eventDeleteButton = new QPushButton(localizedString("Delete"), this);
    auto* saveButton = new QPushButton(localizedString("Save"), this);
    saveButton->setDefault(true);
    auto* cancelButton = new QPushButton(localizedString("Cancel"), this);

    auto* form = new QFormLayout;
    form->addRow(titleField);
    form->addRow(locationField);
    form->addRow(QString(), allDayCheckbox);
    form->addRow(localizedString("starts:"), startDatePicker);
    form->addRow(localizedString("ends:"), endDatePicker);
    form->addRow(localizedString("Calendar:"), calendarPopupButton);
    form->addRow(localizedString("Alert:"), alertPopupButton);
    form->addRow(localizedString("Show as:"), showAsPopupButton);
    form->addRow(QString(), completedCheckbox);
    form->addRow(notesTextView);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(eventDeleteButton);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // The controls edit the values.
    connect(titleField, &QLineEdit::textEdited, this, [this](const QString& t) { eventTitle = t; });
    connect(locationField, &QLineEdit::textEdited, this, [this](const QString& t) { location = t; });
    // toggled, dateTimeChanged and textChanged also fire when the program sets a value, so their
    // handlers check m_showing. textEdited and activated fire only on user input and need no
    // check.
    connect(allDayCheckbox, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing)
            allDay = on;
    });
    connect(startDatePicker, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) {
        if (m_showing)
            return;
        startDate = d;
        // Tells saveEvent that the user chose this date, as opposed to one that loadEvent took
        // from a reminder's alarm.
        m_startEdited = true;
    });
    connect(endDatePicker, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) {
        if (!m_showing)
            endDate = d;
    });
    connect(calendarPopupButton, &QComboBox::activated, this, &PVLCalendarNewEventVC::didChangeCalendar);
    connect(alertPopupButton, &QComboBox::activated, this,
            [this](int index) { alertTime = alertPopupButton->itemData(index).toInt(); });
    connect(showAsPopupButton, &QComboBox::activated, this,
            [this](int index) { availability = showAsPopupButton->itemData(index).toInt(); });
    connect(completedCheckbox, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing)
            reminderIsCompleted = on;
    });
    connect(notesTextView, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showing)
            notes = notesTextView->toPlainText();
    });
    connect(saveButton, &QPushButton::clicked, this, &PVLCalendarNewEventVC::save);
    connect(cancelButton, &QPushButton::clicked, this, &PVLCalendarNewEventVC::cancel);
    connect(eventDeleteButton, &QPushButton::clicked, this, &PVLCalendarNewEventVC::deleteEvent);
}

void PVLCalendarNewEventVC::loadWithStartDate(const QDateTime& date)
{
    // With no current event, saveEvent starts from a blank item and setup hides the Delete button.
    currentEvent.reset();
    startDate = date;
    // A new event lasts one hour by default: a start at 14:00 gives an end at 15:00.
    endDate = date.addSecs(3600);
    currentCalendar = m_store.defaultCalendarForNewEvents();
    eventTitle.clear();
    location.clear();
    allDay = false;
    notes.clear();
    alertDate.reset();
    reminder = false;
    // A new event starts from the plain choices, not from those of the item shown before.
    availability = CalendarItem::AvailabilityBusy;
    alertTime = 0;
    reminderIsCompleted = false;
    m_startEdited = false;
    setup();
}

void PVLCalendarNewEventVC::loadEvent(const CalendarItem& loaded)
{
    // The refresh needs an item it can change, so it works on a copy and the caller's item stays
    // as it was.
    CalendarItem item = loaded;
    m_store.refresh(item);
    currentEvent = item;
    if (item.isReminder()) {
        reminder = true;
        // A reminder has no start of its own here: the date of its alarm is shown, or else its due
        // date. With neither, startDate stays invalid and saveEvent leaves the due date alone.
        startDate = item.firstAlarmAbsoluteDate();
        if (!startDate.isValid() && item.dueDate.isValid())
            startDate = item.dueDate;
    } else {
        startDate = item.startDate;
        endDate = item.endDate;
        reminder = false;
    }
    eventTitle = item.title;
    location = item.location;
    allDay = item.allDay;
    alertDate = item.alarms.isEmpty() ? std::nullopt : std::optional<CalendarAlarm>(item.alarms.first());
    notes = item.notes;
    currentCalendar.reset();
    for (const CalendarInfo& c : m_store.calendars(pvl::CalendarEntityEvent | pvl::CalendarEntityReminder))
        if (c.identifier == item.calendarIdentifier)
            currentCalendar = c;
    // An item whose calendar is not in the store's list gets the default calendar for its kind.
    if (!currentCalendar)
        currentCalendar =
            item.isReminder() ? m_store.defaultCalendarForNewReminders() : m_store.defaultCalendarForNewEvents();
    // The controls start from the item's own show-as, alert and completed state.
    availability = item.isEvent() ? item.availability : int(CalendarItem::AvailabilityBusy);
    // The popup offers only Busy and Free, so any other state is shown as Busy; findData in
    // showValues would otherwise find no entry.
    if (availability != CalendarItem::AvailabilityFree)
        availability = CalendarItem::AvailabilityBusy;
    alertTime = alertDate ? kOwnAlarmCode : 0;
    reminderIsCompleted = item.completed;
    m_startEdited = false;
    setup();
}

void PVLCalendarNewEventVC::setup()
{
    calendarPopupButton->clear();
    // Only writable event calendars are offered. For an item in some other calendar the index
    // stays -1 and the popup shows no selection, while currentCalendar still names the item's own.
    int selected = -1;
    for (const CalendarInfo& c : m_store.calendars(pvl::CalendarEntityEvent)) {
        if (!c.writable)
            continue;
        calendarPopupButton->addItem(c.title, c.identifier);
        if (currentCalendar && c.identifier == currentCalendar->identifier)
            selected = calendarPopupButton->count() - 1;
    }
    // Setting the index from code does not emit activated, so didChangeCalendar does not run and
    // currentCalendar is kept.
    calendarPopupButton->setCurrentIndex(selected);

    // The extra entry of an item shown before goes in either case, so it never doubles.
    while (alertPopupButton->count() > kFixedAlertEntries)
        alertPopupButton->removeItem(alertPopupButton->count() - 1);
    if (alertDate) {
        // An alarm carries either an absolute date or an offset in seconds from the start: with a
        // start at 10:00 and an offset of -900 the entry reads 9:45.
        const QDateTime when = alertDate->absoluteDate.isValid() ? alertDate->absoluteDate
                                                                 : startDate.addSecs(qint64(alertDate->relativeOffset));
        const QString text = when.isValid() ? QLocale().toString(when.toLocalTime(), QLocale::ShortFormat) : QString();
        if (!text.isEmpty())
            alertPopupButton->addItem(text, kOwnAlarmCode);
    }
    // If no entry has the code, as when the item's own alarm gave no printable date, the popup
    // falls back to the first entry, None. alertTime itself is not changed by this.
    const int alertIndex = alertPopupButton->findData(alertTime);
    alertPopupButton->setCurrentIndex(alertIndex >= 0 ? alertIndex : 0);

    eventDeleteButton->setVisible(currentEvent.has_value());
    showValues();
}

void PVLCalendarNewEventVC::showValues()
{
    // Set for the whole fill and cleared at the end. Without it setDateTime would reach the date
    // handlers and mark the start as edited, and a reminder's alarm date could then be saved as
    // its due date.
    m_showing = true;
    titleField->setText(eventTitle);
    locationField->setText(location);
    allDayCheckbox->setChecked(allDay);
    startDatePicker->setDateTime(startDate.toLocalTime());
    // A missing end is displayed as the start. This affects the picker only, since m_showing keeps
    // the handler from writing it to endDate.
    endDatePicker->setDateTime(endDate.isValid() ? endDate.toLocalTime() : startDate.toLocalTime());
    // The end and the show-as choice are disabled for reminders because saveEvent stores them only
    // for events.
    endDatePicker->setEnabled(!reminder);
    showAsPopupButton->setCurrentIndex(showAsPopupButton->findData(availability));
    showAsPopupButton->setEnabled(!reminder);
    completedCheckbox->setChecked(reminderIsCompleted);
    completedCheckbox->setVisible(reminder);
    notesTextView->setPlainText(notes);
    m_showing = false;
}

void PVLCalendarNewEventVC::didChangeCalendar(int index)
{
    // The list is fetched again and searched by identifier, so a calendar that has gone since
    // setup ran leaves the current choice as it was.
    const QString identifier = calendarPopupButton->itemData(index).toString();
    for (const CalendarInfo& c : m_store.calendars(pvl::CalendarEntityEvent))
        if (c.identifier == identifier) {
            currentCalendar = c;
            if (currentEvent)
                currentEvent->calendarIdentifier = c.identifier;
        }
}

// Code 4 with a start at 10:00 gives 9:30, and code 1 gives the start itself. Code 0, an unknown
// code or an invalid start gives an invalid date, which saveEvent checks for.
QDateTime PVLCalendarNewEventVC::alarmDateForCode(int code, const QDateTime& start)
{
    for (const AlertChoice& choice : kAlertChoices)
        if (choice.code == code && choice.secondsBefore >= 0 && start.isValid())
            return start.addSecs(-choice.secondsBefore);
    return {};
}

bool PVLCalendarNewEventVC::saveEvent()
{
    // Working on a copy of the loaded item keeps the properties this form does not show, and
    // leaves currentEvent untouched if the save fails.
    CalendarItem item = currentEvent ? *currentEvent : CalendarItem();
    if (currentCalendar) {
        item.calendarIdentifier = currentCalendar->identifier;
        item.calendarTitle = currentCalendar->title;
    }
    item.title = eventTitle;
    item.location = location;
    item.allDay = allDay;
    if (item.isReminder()) {
        // The date shown may be the alarm's; it becomes the due date only when edited.
        if (startDate.isValid() && m_startEdited)
            item.dueDate = startDate;
        if (reminderIsCompleted)
            item.completed = true;
    } else {
        item.startDate = startDate;
        item.endDate = endDate;
        item.availability = availability;
    }
    item.notes = notes;
    // Code 0 removes all alarms, and codes 1 to 8 replace them with a single one at a fixed date
    // worked out from the start. With any other code, or an invalid start, the alarms stay as
    // loaded, which is how an item keeps its own alarm.
    if (alertTime == 0) {
        item.alarms.clear();
    } else if (alertTime >= 1 && alertTime <= 8) {
        const QDateTime when = alarmDateForCode(alertTime, startDate);
        if (when.isValid())
            item.alarms = {CalendarAlarm{when, 0}};
    }
    QString error;
    if (!m_store.saveItem(item, &error)) {
        showError(error);
        return false;
    }
    // Replaced only after a successful save, so that a later save or delete works on the item as
    // it was last stored.
    currentEvent = item;
    return true;
}

void PVLCalendarNewEventVC::save()
{
    // After a failure the error has been shown already, and the form stays open with its values
    // for another try.
    if (saveEvent())
        emit closeRequested();
}

void PVLCalendarNewEventVC::cancel()
{
    emit closeRequested();
}

void PVLCalendarNewEventVC::deleteEvent()
{
    pvl::AlertRequest question;
    question.messageText = localizedString("Delete");
    question.informativeText = localizedString("Do you want to delete this event?");
    question.buttons = {localizedString("Delete"), localizedString("Cancel")};
    question.style = pvl::AlertStyle::Informational;
    // Index 0 is Delete, the first button in the list above. The test for a current event protects
    // the dereference further down.
    if (pvl::desktop().runModalAlert(question).buttonIndex != 0 || !currentEvent)
        return;
    QString error;
    if (!m_store.removeItem(*currentEvent, &error)) {
        showError(error);
        return;
    }
    emit closeRequested();
}

PVLCalendarNewEventWC::PVLCalendarNewEventWC(pvl::CalendarStore& store, QWidget* parent)
    : QDialog(parent), m_content(new PVLCalendarNewEventVC(store, this))
{
    setObjectName(QStringLiteral("PVLCalendarEventCreator"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    // Hiding keeps the dialog and its form for reuse, which is why both load methods have to reset
    // what the previous item left behind.
    connect(m_content, &PVLCalendarNewEventVC::closeRequested, this, &QDialog::hide);
}

void PVLCalendarNewEventWC::showWithDate(const QDateTime& date)
{
    // The values are loaded before the window is presented, so the previous item does not appear
    // first.
    m_content->loadWithStartDate(date);
    setWindowTitle(localizedString("New Event"));
    present();
}

void PVLCalendarNewEventWC::showWithEvent(const CalendarItem& item)
{
    m_content->loadEvent(item);
    setWindowTitle(item.isReminder() ? localizedString("Reminder") : localizedString("Event"));
    present();
}

void PVLCalendarNewEventWC::present()
{
    // show does nothing for a window that is already visible, so raise and activateWindow bring it
    // forward when it is asked for again.
    show();
    raise();
    activateWindow();
}
