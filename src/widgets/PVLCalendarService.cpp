/*
 * Answers day, month and next-item questions about a calendar store and turns items into display
 * text. Day and month queries end in loadAppointmentsFromDate, which reads the events directly and
 * waits a limited time for reminders that arrive through a callback. Built months go into a cache
 * shared between threads under m_mutex, as are the last calendar names asked for; the mutex is
 * released before the store is queried. A store change starts a pool job that resets the store,
 * empties the cache, rebuilds the current month with those names and then posts the notification.
 * While the machine sleeps, these queries answer with nothing.
 */
#include "widgets/PVLCalendarService.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/Desktop.h"
#include "widgets/PVLCalendarNewEventWC.h"
#include "widgets/PVLDateFormatter.h"

#include <QThreadPool>
#include <QTimeZone>

#include <condition_variable>

using pvl::CalendarItem;

namespace {

// Keeps the milliseconds as a fraction (1,500 ms gives 1.5), so the result compares directly with
// the clock's now().
double seconds(const QDateTime& d)
{
    return double(d.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime localMidnight(const QDate& date)
{
    return QDateTime(date, QTime(0, 0));
}

// The answer of one reminder fetch, shared with the fetch so that a late answer finds it.
struct ReminderFetch
{
    std::mutex mutex;
    std::condition_variable answered;
    // Tells an answer without reminders from no answer yet, and keeps a spurious wake-up from
    // ending the wait.
    bool done = false;
    QList<CalendarItem> reminders;
};

} // namespace

PVLCalendarService* PVLCalendarService::sharedInstance()
{
    // The delegate is looked up at every call, not captured once; as long as there is none, the
    // machine counts as awake.
    static PVLCalendarService* shared = new PVLCalendarService(pvl::calendarStore(), [] {
        PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
        return delegate && delegate->sleeping();
    });
    return shared;
}

PVLCalendarService::PVLCalendarService(pvl::CalendarStore& store, std::function<bool()> sleeping)
    : m_store(store),
      m_sleeping(std::move(sleeping)),
      m_locale(PVLDateFormatter::preferredLocale()),
      m_reloads(std::make_unique<QThreadPool>())
{
    PVLLog("loc", "init");
    // The cache is created whatever the answer, refused or granted. Until then m_eventCache is
    // empty and listOfDaysForMonth builds each month anew without storing it.
    m_store.requestAccess([this](bool, const QString& error) {
        PVLLog("loc", "error %1", error.isEmpty() ? QStringLiteral("(null)") : error);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_eventCache.emplace();
    });
    // Registered last, when the pool that eventStoreDidUpdate needs already exists.
    m_changeObserver = m_store.addChangeObserver([this] { eventStoreDidUpdate(); });
}

PVLCalendarService::~PVLCalendarService()
{
    // The order matters: without the observer no change can start another reload, and the wait
    // then lets the running ones finish, since they use this object's store, mutex and cache.
    m_store.removeChangeObserver(m_changeObserver);
    m_reloads->waitForDone();
}

bool PVLCalendarService::hasEventCache() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_eventCache.has_value();
}

void PVLCalendarService::waitForReloads()
{
    m_reloads->waitForDone();
}

std::optional<PVLCalendarService::Items> PVLCalendarService::loadAppointmentsFromDate(const QDateTime& start,
                                                                                      qint64 includeNextDays,
                                                                                      const Names& calendars)
{
    if (sleeping())
        return std::nullopt;
    // The list stays empty when no names are given, the names are empty or none matches a title;
    // the store then gets no restriction. Calendars that share a title are all included.
    QStringList identifiers;
    if (calendars && !calendars->isEmpty())
        for (const pvl::CalendarInfo& c : m_store.calendars(pvl::CalendarEntityEvent))
            if (calendars->contains(c.title))
                identifiers << c.identifier;
    // Steps by calendar days, not by 86,400 s, so one day from a local midnight ends at the next
    // one even when the clocks change in between.
    const QDateTime end = start.addDays(includeNextDays);
    Items items = m_store.events(start, end, identifiers);

    auto fetch = std::make_shared<ReminderFetch>();
    // Both ends lie one second earlier than for the events. For a day starting at midnight the
    // span runs from 23:59:59 to 23:59:59, so a reminder due exactly at the next midnight belongs
    // to the next day. The calendar names do not restrict the reminders. The callback owns a share
    // of the fetch, so an answer after the time limit still writes to living memory.
    m_store.fetchIncompleteReminders(start.addSecs(-1), end.addSecs(-1), {}, [fetch](const QList<CalendarItem>& found) {
        std::lock_guard<std::mutex> lock(fetch->mutex);
        fetch->reminders = found;
        fetch->done = true;
        fetch->answered.notify_all();
    });
    std::unique_lock<std::mutex> lock(fetch->mutex);
    // If the answer came before this point, done is already true and there is no wait. A negative
    // limit counts as zero: done is checked once and the query goes on.
    if (!fetch->answered.wait_for(lock, std::chrono::duration<double>(std::max(0.0, m_fetchTimeout)),
                                  [&] { return fetch->done; })) {
        PVLLog("loc", "the reminders of %1 did not come within %2 s; the day is shown without them",
               start.toString(Qt::ISODate), m_fetchTimeout);
        return items;
    }
    // Read while the lock is still held, because the callback writes the same list.
    items << fetch->reminders;
    return items;
}

PVLCalendarDayRef PVLCalendarService::todaysDayWithEventsForCalendars(const Names& calendars)
{
    if (sleeping())
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Remembered so that a reload after a store change rebuilds the month for the names last
        // asked for.
        m_lastUsedCalendarNames = calendars;
    }
    const QDateTime midnight = localMidnight(pvl::clock().currentDateTime().toLocalTime().date());
    std::optional<Items> items = loadAppointmentsFromDate(midnight, 1, calendars);
    // The machine may have fallen asleep since the check above, so the answer is tested again.
    if (!items)
        return nullptr;
    auto day = std::make_shared<PVLCalendarDay>();
    day->dayDate = midnight;
    day->events = *items;
    return day;
}

// For March 2024, the names Work and Home give "3-2024-[4:Work4:Home]", an empty list gives
// "3-2024-[]" and a missing one "3-2024-none". The order of the names counts: Home before Work is
// a different key.
QString PVLCalendarService::cacheKey(int month, int year, const Names& calendars)
{
    QString key = QStringLiteral("%1-%2-").arg(month).arg(year);
    if (!calendars)
        return key + QStringLiteral("none");
    key += QLatin1Char('[');
    for (const QString& name : *calendars)
        key += QString::number(name.size()) + QLatin1Char(':') + name;
    return key + QLatin1Char(']');
}

std::optional<QList<PVLCalendarDayRef>> PVLCalendarService::listOfDaysForMonth(int month, int year,
                                                                               const Names& calendars)
{
    if (sleeping())
        return std::nullopt;
    const QString key = cacheKey(month, year, calendars);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastUsedCalendarNames = calendars;
        if (m_eventCache) {
            auto it = m_eventCache->constFind(key);
            // A hit hands out the same day objects to every caller, not copies of them.
            if (it != m_eventCache->constEnd())
                return *it;
        }
    }
    // Built without the lock, since each day may wait for its reminder fetch and would hold up
    // other threads. Two threads may therefore build the same month; the later insert replaces the
    // earlier one.
    const QList<PVLCalendarDayRef> days = buildMonth(month, year, calendars);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_eventCache)
        m_eventCache->insert(key, days);
    return days;
}

QList<PVLCalendarDayRef> PVLCalendarService::buildMonth(int month, int year, const Names& calendars)
{
    QList<PVLCalendarDayRef> days;
    const QDate first(year, month, 1);
    // A month outside 1 to 12 gives an empty list rather than an error.
    if (!first.isValid())
        return days;
    // Each day starts at its own local midnight, also across a change of daylight-saving
    // time (a fixed step of 86,400 s would start the days after it an hour off).
    for (int k = 0; k < first.daysInMonth(); ++k) {
        const QDateTime date = localMidnight(first.addDays(k));
        auto day = std::make_shared<PVLCalendarDay>();
        day->dayDate = date;
        if (std::optional<Items> items = loadAppointmentsFromDate(date, 1, calendars))
            day->events = *items;
        // The day is added even when nothing could be loaded for it, so index k is always day k +
        // 1 of the month.
        days << day;
    }
    return days;
}

std::optional<QList<PVLCalendarDayRef>> PVLCalendarService::listOfDaysForCurrentMonthWithEventsForCalendars(
    const Names& calendars)
{
    if (sleeping())
        return std::nullopt;
    const QDate today = pvl::clock().currentDateTime().toLocalTime().date();
    return listOfDaysForMonth(today.month(), today.year(), calendars);
}

void PVLCalendarService::eventStoreDidUpdate()
{
    if (sleeping())
        return;
    // Runs on the pool because the rebuild can block on the reminder fetch of each day, which
    // would hold up the thread that reports the change.
    m_reloads->start([this] {
        m_store.reset();
        Names names;
        {
            // The names are copied and the lock released before the rebuild: listOfDaysForMonth
            // takes the same mutex, which is not recursive, so holding it here would deadlock.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_eventCache)
                m_eventCache->clear();
            names = m_lastUsedCalendarNames;
        }
        listOfDaysForCurrentMonthWithEventsForCalendars(names);
        // Posted after the rebuild, so an observer asking for the current month with the same
        // names can be answered from the cache.
        pvl::NotificationCenter::defaultCenter().post(QString::fromLatin1(kUpdatedNotification));
    });
}

std::optional<CalendarItem> PVLCalendarService::nextEvent(const PVLCalendarDay& day, int restriction) const
{
    const double now = pvl::clock().now();
    // Both comparisons are strict: an event that starts at exactly this moment is neither in
    // progress nor upcoming.
    auto inProgress = [now](const CalendarItem& e) { return seconds(e.startDate) < now && seconds(e.endDate) > now; };
    auto upcoming = [now](const CalendarItem& e) { return seconds(e.startDate) > now; };
    auto alarmAhead = [now](const CalendarItem& r) {
        const QDateTime alarm = r.firstAlarmAbsoluteDate();
        return alarm.isValid() && seconds(alarm) > now;
    };
    struct Pass
    {
        std::function<bool(const CalendarItem&)> take;
        std::initializer_list<int> restrictions;
    };
    // The passes run in order of preference, and within a pass the first match in the day's own
    // order wins. At 10:00, with an event from 9:00 to 11:00 and a reminder whose alarm is at
    // 10:05, restriction 0 gives the event and 2 the reminder. Restriction 3 skips the timed
    // passes, so timed and all-day events compete on equal terms. A value outside 0 to 3 matches
    // no pass and gives nothing.
    const Pass passes[] = {
        {[&](const CalendarItem& i) { return i.isEvent() && !i.allDay && inProgress(i); }, {0, 1}},
        {[&](const CalendarItem& i) { return i.isEvent() && !i.allDay && upcoming(i); }, {0, 1}},
        {[&](const CalendarItem& i) { return i.isReminder() && !i.allDay && alarmAhead(i); }, {0, 2}},
        {[&](const CalendarItem& i) { return i.isEvent() && inProgress(i); }, {0, 3}},
        {[&](const CalendarItem& i) { return i.isEvent() && upcoming(i); }, {0, 3}},
        {[&](const CalendarItem& i) { return i.isReminder() && i.allDay; }, {0, 2}},
    };
    for (const Pass& pass : passes) {
        if (std::find(pass.restrictions.begin(), pass.restrictions.end(), restriction) == pass.restrictions.end())
            continue;
        for (const CalendarItem& item : day.events)
            if (pass.take(item))
                return item;
    }
    return std::nullopt;
}

// Unlike nextEvent, keeps running, upcoming and all-day events alike as long as their end is
// ahead. Timed reminders with an alarm ahead follow in a second round, so the result is grouped by
// type, not sorted by time.
PVLCalendarService::Items PVLCalendarService::remainingEvents(const PVLCalendarDay& day) const
{
    const double now = pvl::clock().now();
    Items out;
    for (const CalendarItem& item : day.events)
        if (item.isEvent() && item.endDate.isValid() && seconds(item.endDate) > now)
            out << item;
    for (const CalendarItem& item : day.events) {
        const QDateTime alarm = item.firstAlarmAbsoluteDate();
        if (item.isReminder() && !item.allDay && alarm.isValid() && seconds(alarm) > now)
            out << item;
    }
    return out;
}

double PVLCalendarService::eventEndSecondsFromNowForRefresh(const CalendarItem* item) const
{
    double x = 0;
    if (item) {
        const QDateTime when = item->isReminder() ? item->firstAlarmAbsoluteDate() : item->endDate;
        if (when.isValid())
            x = seconds(when) - pvl::clock().now();
    }
    // The two extra seconds put the rebuild safely past the end, when the item no longer counts as
    // current. An event ending in 90 s gives 92; one already over, or a null item, gives -1.
    return x > 0 ? x + 2 : -1;
}

QString PVLCalendarService::eventDescriptionWithFormat(const QString& format, const CalendarItem& item, bool isNext,
                                                       const QString& timeFormat) const
{
    // A formatter of its own per description: descriptions are made on several threads.
    PVLDateFormatter formatter(timeFormat.size() >= 2 ? timeFormat : PVLDateFormatter::shortTimePattern(m_locale),
                               m_locale);
    formatter.setTimeZoneName(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    auto timeText = [&](const QDateTime& d) { return d.isValid() ? formatter.format(seconds(d)) : QString(); };

    const QString T = item.title.isEmpty() ? QString() : pvl::PVLData::truncateString(item.title, 40, true);
    const QString L = item.location.isEmpty() ? QString() : pvl::PVLData::truncateString(item.location, 30, true);
    const QString C = item.calendarTitle;
    const bool event = item.isEvent();
    const QString S = event ? timeText(item.startDate) : QString();
    const QString E = event ? timeText(item.endDate) : QString();
    const QString D = event ? QString() : timeText(item.dueDate);
    QString M;
    if (event)
        M = item.status == CalendarItem::StatusCanceled    ? QStringLiteral("✘ ")
            : item.status == CalendarItem::StatusConfirmed ? QStringLiteral("✔︎ ")
            : item.status == CalendarItem::StatusTentative ? QStringLiteral("❇︎ ")
                                                           : QString();

    // A format shorter than two characters counts as none and gets the fixed layout further down.
    if (format.size() >= 2) {
        QString out = format;
        const bool dash = event && !E.isEmpty() && !item.allDay;
        // The spaced form goes first, so that the spaces vanish with the dash. For an all-day
        // event "{startTime} {-} {endTime}" becomes "{startTime}{endTime}" and finally empty text.
        out.replace(QStringLiteral(" {-} "), dash ? QStringLiteral(" - ") : QString());
        out.replace(QStringLiteral("{-}"), dash ? QStringLiteral("-") : QString());
        out.replace(QStringLiteral("{eventTitle}"), T);
        // Reminders have no start time, so the placeholder goes together with a neighbouring
        // space: "{startTime} {eventTitle}" gives just the title, without a leading blank.
        if (!event)
            for (const char* spaced : {"{startTime} ", " {startTime} ", " {startTime}"})
                out.replace(QString::fromLatin1(spaced), QString());
        out.replace(QStringLiteral("{startTime}"), event && !item.allDay ? S : QString());
        out.replace(QStringLiteral("{all-day}"), item.allDay ? pvl::localizedString("all-day") : QString());
        // For a reminder this placeholder shows the due time.
        out.replace(QStringLiteral("{endTime}"), item.allDay ? QString() : (event ? E : D));
        out.replace(QStringLiteral("{location}"), L);
        if (!event)
            for (const char* spaced : {"{attendanceStatus} ", " {attendanceStatus} "})
                out.replace(QString::fromLatin1(spaced), QString());
        out.replace(QStringLiteral("{attendanceStatus}"), M);
        out.replace(QStringLiteral("{calendarName}"), C);
        // An item not shown as next loses the label along with the spaces around it; the longest
        // form must come first, or its leading space would remain.
        if (!isNext) {
            for (const char* label : {" {nextLabel} ", "{nextLabel} ", "{nextLabel}"})
                out.replace(QString::fromLatin1(label), QString());
        } else {
            out.replace(QStringLiteral("{nextLabel}"), pvl::localizedString("Next:"));
        }
        const bool at = !item.location.isEmpty();
        out.replace(QStringLiteral(" {@} "), at ? QStringLiteral(" @ ") : QString());
        out.replace(QStringLiteral("{@}"), at ? QStringLiteral("@") : QString());
        return out;
    }

    const bool hasLocation = !item.location.isNull();
    if (event) {
        if (item.allDay)
            return hasLocation ? QStringLiteral("%1\n%2all-day @ %3").arg(T, M, L)
                               : QStringLiteral("%1\n%2all-day").arg(T, M);
        // The arguments are filled in by one call, so a "%1" inside a title stays as text. A
        // confirmed event Standup from 9:00 to 9:30 without a location gives the title on one line
        // and "✔︎ 9:00 - 9:30" below it.
        return hasLocation ? QStringLiteral("%1\n%2%3 - %4 @ %5").arg(T, M, S, E, L)
                           : QStringLiteral("%1\n%2%3 - %4").arg(T, M, S, E);
    }
    const QString N = isNext ? pvl::localizedString("Next: ") : QString();
    if (hasLocation)
        return QStringLiteral("%1%2\n%3 @ %4").arg(N, T, D, L);
    if (item.allDay)
        return QStringLiteral("%1%2\nall-day").arg(N, T);
    return QStringLiteral("%1%2\n%3").arg(N, T, D);
}

PVLCalendarNewEventWC& PVLCalendarService::editor()
{
    // Made on first use and then kept, so later requests reuse the same window.
    if (!m_editor)
        m_editor = std::make_unique<PVLCalendarNewEventWC>(m_store);
    return *m_editor;
}

void PVLCalendarService::showCalendarEditorWithEvent(const CalendarItem& item)
{
    editor().showWithEvent(item);
    pvl::desktop().activateIgnoringOtherApps();
}

void PVLCalendarService::showCalendarEditorWithStartDate(const QDateTime& date)
{
    editor().showWithDate(date);
    pvl::desktop().activateIgnoringOtherApps();
}

void PVLCalendarService::openItemFile(const std::optional<CalendarItem>& item)
{
    // Nothing is said when the item or its file is missing.
    if (item && item->url.isValid() && !item->url.isEmpty())
        pvl::desktop().openURL(item->url);
}

void PVLCalendarService::showReminderWithUUID(const QString& identifier)
{
    openItemFile(m_store.itemWithIdentifier(identifier));
}

void PVLCalendarService::show(const QString& eventIdentifier, const QString& inCalendar)
{
    // Without a calendar the store is not asked at all.
    if (inCalendar.isEmpty())
        return;
    openItemFile(m_store.itemWithIdentifier(eventIdentifier, inCalendar));
}
