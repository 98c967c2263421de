#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <mutex>
#include <optional>

class QThreadPool;

namespace pvl {

// What a calendar holds: events, reminders or both (bit flags).
enum CalendarEntityMask
{
    CalendarEntityEvent = 1,
    CalendarEntityReminder = 2
};

// One calendar (an event calendar or a reminder list) of the calendar database.
struct CalendarInfo
{
    QString identifier;
    QString title;
    QColor color{};
    // False when items of it cannot be saved or removed.
    bool writable = true;
    // CalendarEntityMask bits.
    int kinds = CalendarEntityEvent | CalendarEntityReminder;

    bool holds(int entity) const { return (kinds & entity) != 0; }
    bool operator==(const CalendarInfo& o) const { return identifier == o.identifier; }
};

// An alarm of an item: at an absolute time, or at an offset from the item's start (an
// event) or due date (a reminder).
struct CalendarAlarm
{
    QDateTime absoluteDate{}; // invalid for a relative alarm
    double relativeOffset = 0; // seconds; negative is before

    bool operator==(const CalendarAlarm& o) const
    {
        return absoluteDate == o.absoluteDate && relativeOffset == o.relativeOffset;
    }
};

// An event (one occurrence of it for a repeating one) or a reminder, as a value. Saving a
// changed copy writes it back.
struct CalendarItem
{
    enum class Kind
    {
        Event,
        Reminder
    };
    // Event status numbers.
    enum Status
    {
        StatusNone = 0,
        StatusConfirmed = 1,
        StatusTentative = 2,
        StatusCanceled = 3
    };
    // Event availability numbers (the show-as choice).
    enum Availability
    {
        AvailabilityNotSupported = -1,
        AvailabilityBusy = 0,
        AvailabilityFree = 1
    };

    Kind kind = Kind::Event;
    // The item in its store; shared by every occurrence of a repeating event. Empty for an
    // item not saved yet.
    QString calendarItemIdentifier{};
    // The item's identifier across stores (the iCalendar UID); shared by occurrences.
    QString eventIdentifier{};
    QString calendarIdentifier{};
    QString calendarTitle{};
    QColor calendarColor{};

    QString title{};
    QString location{};
    QString notes{};
    // Events: start and end (end may equal start). Reminders: unused.
    QDateTime startDate{};
    QDateTime endDate{};
    bool allDay = false;
    int status = StatusNone;
    int availability = AvailabilityBusy;
    QList<CalendarAlarm> alarms{};
    // Reminders: the due date (invalid when none) and the completed mark.
    QDateTime dueDate{};
    bool completed = false;
    // The file that holds the item (empty where the store has none).
    QUrl url{};
    // For an occurrence of a repeating event: the start the rule gave it, as the store
    // names it; empty for items that do not repeat.
    QString occurrenceKey{};

    bool isEvent() const { return kind == Kind::Event; }
    bool isReminder() const { return kind == Kind::Reminder; }
    // The absolute date of the first alarm; invalid when it has none or a relative one.
    QDateTime firstAlarmAbsoluteDate() const { return alarms.isEmpty() ? QDateTime() : alarms.first().absoluteDate; }
};

// The calendar database: calendars, events in a span (repeating ones expanded), the
// incomplete reminders, saving and removing items, and a change signal. Calls may come
// from any thread.
class CalendarStore
{
public:
    using AccessCompletion = std::function<void(bool granted, const QString& error)>;
    using ReminderCompletion = std::function<void(const QList<CalendarItem>& reminders)>;
    using ChangeHandler = std::function<void()>;

    virtual ~CalendarStore() = default;

    // Asks for access; the answer comes on a worker thread. Without access the queries
    // answer nothing.
    virtual void requestAccess(AccessCompletion completion) = 0;
    // Calendars that hold the entity (a CalendarEntityMask bit), in the store's order.
    virtual QList<CalendarInfo> calendars(int entity) const = 0;
    virtual std::optional<CalendarInfo> defaultCalendarForNewEvents() const = 0;
    virtual std::optional<CalendarInfo> defaultCalendarForNewReminders() const = 0;
    // The events (occurrences) overlapping [start, end) in the calendars with these
    // identifiers; all event calendars for an empty list.
    virtual QList<CalendarItem> events(const QDateTime& start, const QDateTime& end,
                                       const QStringList& calendarIdentifiers) = 0;
    // The reminders not completed whose due date lies in [start, end], from the reminder
    // lists with these identifiers (all for an empty list). The completion runs once, on
    // a worker thread.
    virtual void fetchIncompleteReminders(const QDateTime& start, const QDateTime& end,
                                          const QStringList& calendarIdentifiers, ReminderCompletion completion) = 0;
    // The item by its calendarItemIdentifier or its eventIdentifier, in the calendar with
    // that identifier when one is given (a repeating event as its first occurrence).
    virtual std::optional<CalendarItem> itemWithIdentifier(const QString& identifier,
                                                           const QString& calendarIdentifier = {}) = 0;
    // Reads the item's values again from the store; false when it is gone.
    virtual bool refresh(CalendarItem& item) = 0;
    // Writes the item (a new one gets its identifiers); an occurrence of a repeating event
    // is written for that occurrence only. False with a message in *error on failure.
    virtual bool saveItem(CalendarItem& item, QString* error) = 0;
    // Removes the item (an occurrence of a repeating event: that occurrence only).
    virtual bool removeItem(const CalendarItem& item, QString* error) = 0;
    // Drops what the store keeps of the database, so the next queries read it anew.
    virtual void reset() = 0;

    // Called after each change of the database (one per burst of changes), on whatever
    // thread the store noticed it.
    quint64 addChangeObserver(ChangeHandler handler);
    void removeChangeObserver(quint64 id);

protected:
    void postChanged();

private:
    std::mutex m_observersMutex;
    std::map<quint64, std::shared_ptr<ChangeHandler>> m_observers;
    quint64 m_nextObserver = 1;
};

// The store the program uses (never null: an empty simulated store until the application
// installs another); tests install their own.
CalendarStore& calendarStore();
void setCalendarStore(CalendarStore* store);

// A store in memory that tests fill and drive: calendars, items, access, failures of
// saving, and reminder fetches held back until released.
class SimCalendarStore : public CalendarStore
{
public:
    SimCalendarStore();
    ~SimCalendarStore() override;

    void setAccessGranted(bool granted);
    void addCalendar(const CalendarInfo& calendar);
    // Adds or replaces (by calendarItemIdentifier; one is made when empty) an item.
    CalendarItem addItem(CalendarItem item);
    QList<CalendarItem> items() const;
    // Saving fails with this message while it is not empty.
    void setSaveError(const QString& message);
    // Reminder fetches wait until released while held.
    void setHoldReminderFetches(bool hold);
    void releaseReminderFetches();
    // Reports a change of the database as the platform would, on the calling thread.
    void simulateExternalChange() { postChanged(); }
    int eventQueries() const;
    int resets() const;

    void requestAccess(AccessCompletion completion) override;
    QList<CalendarInfo> calendars(int entity) const override;
    std::optional<CalendarInfo> defaultCalendarForNewEvents() const override;
    std::optional<CalendarInfo> defaultCalendarForNewReminders() const override;
    QList<CalendarItem> events(const QDateTime& start, const QDateTime& end,
                               const QStringList& calendarIdentifiers) override;
    void fetchIncompleteReminders(const QDateTime& start, const QDateTime& end, const QStringList& calendarIdentifiers,
                                  ReminderCompletion completion) override;
    std::optional<CalendarItem> itemWithIdentifier(const QString& identifier,
                                                   const QString& calendarIdentifier = {}) override;
    bool refresh(CalendarItem& item) override;
    bool saveItem(CalendarItem& item, QString* error) override;
    bool removeItem(const CalendarItem& item, QString* error) override;
    void reset() override;

private:
    mutable std::mutex m_mutex;
    bool m_granted = true;
    QList<CalendarInfo> m_calendars;
    QList<CalendarItem> m_items;
    QString m_saveError;
    bool m_hold = false;
    QList<std::function<void()>> m_heldFetches;
    int m_eventQueries = 0;
    int m_resets = 0;
    quint64 m_nextId = 1;
    QThreadPool* m_workers;
};

// Whether an event overlaps [start, end): it starts before the end and ends after the
// start (an event without duration: starts inside).
bool calendarEventOverlaps(const CalendarItem& event, const QDateTime& start, const QDateTime& end);

// Whether the item has that calendarItemIdentifier or eventIdentifier (and is in that
// calendar when one is given).
bool calendarItemMatches(const CalendarItem& item, const QString& identifier, const QString& calendarIdentifier);

} // namespace pvl
