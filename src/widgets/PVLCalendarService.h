#pragma once

#include "platform/calendar/CalendarStore.h"
#include "widgets/PVLCalendarDay.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class PVLCalendarNewEventWC;
class QThreadPool;

// The gateway between the calendar widgets and the calendar database: which events and
// reminders fall on a day or in a month (months cached per month, year and calendar
// names), the item to show as next and those still to come today, when a widget should
// refresh, an item as display text from a user format, and opening an item in the
// program's own editor or in the application that handles its file. After each change of
// the database it reloads on a worker thread and posts "PVLCalendarUpdated" from there.
//
// Called from the main thread and from worker threads; the editor only from the main
// thread.
class PVLCalendarService
{
public:
    using Items = QList<pvl::CalendarItem>;
    using Names = std::optional<QStringList>;
    static constexpr const char* kUpdatedNotification = "PVLCalendarUpdated";
    // How long a day query waits for the reminder fetch before it answers without them.
    static constexpr double kReminderFetchTimeout = 2.0;

    // The program's service over the installed calendar store, made on first call.
    static PVLCalendarService* sharedInstance();

    // A service over this store; sleeping tells whether the machine sleeps.
    PVLCalendarService(pvl::CalendarStore& store, std::function<bool()> sleeping);
    ~PVLCalendarService();
    PVLCalendarService(const PVLCalendarService&) = delete;
    PVLCalendarService& operator=(const PVLCalendarService&) = delete;

    pvl::CalendarStore& store() const { return m_store; }
    // Whether the month cache exists (it does once the access request is answered).
    bool hasEventCache() const;
    // The editor window, made on first use; null before.
    PVLCalendarNewEventWC* eventEditorWC() const { return m_editor.get(); }
    // For tests: the reminder fetch's time limit.
    void setReminderFetchTimeout(double seconds) { m_fetchTimeout = seconds; }
    // Blocks until the reloads started so far have finished.
    void waitForReloads();

    // The events of the span of days from start (in the calendars with these titles; all
    // when none match) followed by the incomplete reminders due in it; none while the
    // machine sleeps.
    std::optional<Items> loadAppointmentsFromDate(const QDateTime& start, qint64 includeNextDays,
                                                  const Names& calendars);
    PVLCalendarDayRef todaysDayWithEventsForCalendars(const Names& calendars);
    std::optional<QList<PVLCalendarDayRef>> listOfDaysForMonth(int month, int year, const Names& calendars);
    std::optional<QList<PVLCalendarDayRef>> listOfDaysForCurrentMonthWithEventsForCalendars(const Names& calendars);

    // Restriction 0 any item, 1 timed events, 2 reminders, 3 events including all-day ones.
    std::optional<pvl::CalendarItem> nextEvent(const PVLCalendarDay& day, int restriction) const;
    Items remainingEvents(const PVLCalendarDay& day) const;
    // Seconds after which a widget showing the item rebuilds; -1 for none.
    double eventEndSecondsFromNowForRefresh(const pvl::CalendarItem* item) const;
    QString eventDescriptionWithFormat(const QString& format, const pvl::CalendarItem& item, bool isNext,
                                       const QString& timeFormat = {}) const;

    void showCalendarEditorWithEvent(const pvl::CalendarItem& item);
    void showCalendarEditorWithStartDate(const QDateTime& date);
    // Opens the reminder's file with the application the desktop has for it.
    void showReminderWithUUID(const QString& identifier);
    // Opens the event's file (found by either identifier in that calendar).
    void show(const QString& eventIdentifier, const QString& inCalendar);

    // The store's change: reload and post, unless the machine sleeps.
    void eventStoreDidUpdate();

    // The month cache's key: month, year and the names, each name prefixed with its
    // length so that no two lists share a key; a missing list has a key of its own.
    static QString cacheKey(int month, int year, const Names& calendars);

private:
    bool sleeping() const { return m_sleeping && m_sleeping(); }
    QList<PVLCalendarDayRef> buildMonth(int month, int year, const Names& calendars);
    void openItemFile(const std::optional<pvl::CalendarItem>& item);
    PVLCalendarNewEventWC& editor();

    pvl::CalendarStore& m_store;
    std::function<bool()> m_sleeping;
    quint64 m_changeObserver = 0;
    double m_fetchTimeout = kReminderFetchTimeout;
    QString m_locale;

    mutable std::mutex m_mutex; // guards the cache and the last names
    std::optional<QHash<QString, QList<PVLCalendarDayRef>>> m_eventCache;
    Names m_lastUsedCalendarNames;

    std::unique_ptr<QThreadPool> m_reloads;
    std::unique_ptr<PVLCalendarNewEventWC> m_editor;
};
