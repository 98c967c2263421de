#pragma once

#include "platform/calendar/CalendarStore.h"

#include <QDialog>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The content of the new-event window: the edited values of an event or a reminder, the
// calendar, alert and show-as menus, saving into the chosen calendar and deleting.
class PVLCalendarNewEventVC : public QWidget
{
    Q_OBJECT
public:
    // The alert menu's entry for the loaded item's own alarm.
    static constexpr int kOwnAlarmCode = -2;

    explicit PVLCalendarNewEventVC(pvl::CalendarStore& store, QWidget* parent = nullptr);

    // ---- the edited values
    QString eventTitle;
    QString location;
    bool allDay = false;
    QDateTime startDate;
    QDateTime endDate;
    QString notes;
    int availability = pvl::CalendarItem::AvailabilityBusy;
    qint32 alertTime = 0;
    bool reminder = false;
    bool reminderIsCompleted = false;
    std::optional<pvl::CalendarItem> currentEvent;
    std::optional<pvl::CalendarInfo> currentCalendar;
    std::optional<pvl::CalendarAlarm> alertDate;

    // ---- the controls
    QLineEdit* titleField;
    QLineEdit* locationField;
    QCheckBox* allDayCheckbox;
    QDateTimeEdit* startDatePicker;
    QDateTimeEdit* endDatePicker;
    QComboBox* calendarPopupButton;
    QComboBox* alertPopupButton;
    QComboBox* showAsPopupButton;
    QCheckBox* completedCheckbox;
    QPlainTextEdit* notesTextView;
    QPushButton* eventDeleteButton;

    // A new event starting at the date, an hour long, in the default calendar.
    void loadWithStartDate(const QDateTime& date);
    // An event or reminder as the store has it now.
    void loadEvent(const pvl::CalendarItem& item);
    // Fills the menus from the values and shows the delete button for an existing item.
    void setup();
    // Writes the values into the item and the item into the store; a failure is shown
    // in an alert and answers false.
    bool saveEvent();
    // Saves and, when that worked, closes the window.
    void save();
    void cancel();
    // Asks, then removes the item; a failed removal is shown and the window stays.
    void deleteEvent();
    // The calendar chosen in the menu (its index) becomes the item's and the one saved into.
    void didChangeCalendar(int index);
    // The alarm date the alert code gives for a start; invalid for codes without one.
    static QDateTime alarmDateForCode(int code, const QDateTime& start);

signals:
    void closeRequested();

private:
    void showValues();
    pvl::CalendarStore& m_store;
    bool m_showing = false;
    // A reminder's due date is written only when its date was edited.
    bool m_startEdited = false;
};

// The new-event window; the calendar service keeps one and shows it again for every
// later request.
class PVLCalendarNewEventWC : public QDialog
{
    Q_OBJECT
public:
    explicit PVLCalendarNewEventWC(pvl::CalendarStore& store, QWidget* parent = nullptr);
    PVLCalendarNewEventVC* contentViewController() const { return m_content; }

    void showWithDate(const QDateTime& date);
    void showWithEvent(const pvl::CalendarItem& item);

private:
    void present();
    PVLCalendarNewEventVC* m_content;
};
