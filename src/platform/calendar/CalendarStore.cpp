/*
 * Implements the change observers of a calendar store, the pointer to the store in use, two
 * matching rules for items and a store in memory. The memory store guards its data with m_mutex,
 * while the observers have a mutex of their own. Access answers and reminder completions run on a
 * small thread pool; change handlers run on the thread that reports the change. m_mutex is not
 * recursive, so saving and removing release it before the handlers run, which may then query the
 * store.
 */
#include "platform/calendar/CalendarStore.h"

#include <QThreadPool>
#include <QUuid>

namespace pvl {

quint64 CalendarStore::addChangeObserver(ChangeHandler handler)
{
    std::lock_guard<std::mutex> lock(m_observersMutex);
    // Ids start at 1 and are not reused, so a stale id cannot remove a newer observer.
    const quint64 id = m_nextObserver++;
    m_observers.emplace(id, std::make_shared<ChangeHandler>(std::move(handler)));
    return id;
}

// An unknown id is ignored. A postChanged() that has already copied its list may still call the
// handler after this returns.
void CalendarStore::removeChangeObserver(quint64 id)
{
    std::lock_guard<std::mutex> lock(m_observersMutex);
    m_observers.erase(id);
}

void CalendarStore::postChanged()
{
    // The handlers run from a copy and without the lock, so they may add or remove observers. The
    // shared pointer keeps a handler alive even if it is removed during its own call.
    std::vector<std::shared_ptr<ChangeHandler>> handlers;
    {
        std::lock_guard<std::mutex> lock(m_observersMutex);
        for (const auto& [id, handler] : m_observers)
            handlers.push_back(handler);
    }
    for (const auto& handler : handlers)
        (*handler)();
}

bool calendarEventOverlaps(const CalendarItem& event, const QDateTime& start, const QDateTime& end)
{
    if (!event.startDate.isValid() || event.startDate >= end)
        return false;
    // For the span 11:00 to 12:00, an event from 10:00 to 11:00 is out, as its end is not after
    // 11:00, but one without duration at 11:00 is in. A missing end, or one before the start,
    // counts as no duration.
    const QDateTime eventEnd = event.endDate.isValid() ? event.endDate : event.startDate;
    if (eventEnd > event.startDate)
        return eventEnd > start;
    return event.startDate >= start;
}

bool calendarItemMatches(const CalendarItem& item, const QString& identifier, const QString& calendarIdentifier)
{
    // An empty identifier must match nothing, or it would equal the unset identifiers of an
    // unsaved item.
    if (identifier.isEmpty() || (!calendarIdentifier.isEmpty() && item.calendarIdentifier != calendarIdentifier))
        return false;
    return item.calendarItemIdentifier == identifier || item.eventIdentifier == identifier;
}

namespace {

SimCalendarStore& neutralStore()
{
    static SimCalendarStore store;
    return store;
}

CalendarStore* g_store = nullptr;

} // namespace

CalendarStore& calendarStore()
{
    return g_store ? *g_store : neutralStore();
}

// The store is not owned here: install null before destroying it, which brings back the simulated
// one.
void setCalendarStore(CalendarStore* store)
{
    g_store = store;
}

// ---- SimCalendarStore ----------------------------------------------------------------

SimCalendarStore::SimCalendarStore() : m_workers(new QThreadPool)
{
    m_workers->setMaxThreadCount(2);
}

SimCalendarStore::~SimCalendarStore()
{
    // Held fetches go to the pool first, so their completions still run before the wait ends. A
    // completion that waits for the destroying thread would block here forever.
    releaseReminderFetches();
    m_workers->waitForDone();
    delete m_workers;
}

void SimCalendarStore::setAccessGranted(bool granted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_granted = granted;
}

void SimCalendarStore::addCalendar(const CalendarInfo& calendar)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Calendars compare by identifier only, so this drops the older version even if its title
    // differs. The new one goes to the end, which can change the default calendar.
    m_calendars.removeAll(calendar);
    m_calendars << calendar;
}

CalendarItem SimCalendarStore::addItem(CalendarItem item)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first item without an identifier becomes "sim-1", and an empty eventIdentifier then
    // takes the same value.
    if (item.calendarItemIdentifier.isEmpty())
        item.calendarItemIdentifier = QStringLiteral("sim-%1").arg(m_nextId++);
    if (item.eventIdentifier.isEmpty())
        item.eventIdentifier = item.calendarItemIdentifier;
    // Title and color are copied now; a later addCalendar() does not update items already stored.
    // With an unknown calendar the item keeps its own values.
    for (const CalendarInfo& c : m_calendars)
        if (c.identifier == item.calendarIdentifier) {
            item.calendarTitle = c.title;
            item.calendarColor = c.color;
        }
    for (CalendarItem& existing : m_items)
        if (existing.calendarItemIdentifier == item.calendarItemIdentifier) {
            existing = item;
            return item;
        }
    m_items << item;
    return item;
}

QList<CalendarItem> SimCalendarStore::items() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items;
}

void SimCalendarStore::setSaveError(const QString& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_saveError = message;
}

void SimCalendarStore::setHoldReminderFetches(bool hold)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hold = hold;
}

void SimCalendarStore::releaseReminderFetches()
{
    QList<std::function<void()>> held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The list is taken and the hold ended under one lock, so a fetch arriving afterwards goes
        // straight to the pool and cannot be left behind in the list.
        held.swap(m_heldFetches);
        m_hold = false;
    }
    for (auto& fetch : held)
        m_workers->start(std::move(fetch));
}

int SimCalendarStore::eventQueries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_eventQueries;
}

int SimCalendarStore::resets() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_resets;
}

void SimCalendarStore::requestAccess(AccessCompletion completion)
{
    bool granted;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        granted = m_granted;
    }
    // The answer is fixed at the time of the request; a later setAccessGranted() does not alter
    // it.
    m_workers->start([completion = std::move(completion), granted] {
        completion(granted, granted ? QString() : QStringLiteral("Access to the calendars was refused."));
    });
}

QList<CalendarInfo> SimCalendarStore::calendars(int entity) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<CalendarInfo> out;
    if (!m_granted)
        return out;
    for (const CalendarInfo& c : m_calendars)
        if (c.holds(entity))
            out << c;
    return out;
}

std::optional<CalendarInfo> SimCalendarStore::defaultCalendarForNewEvents() const
{
    // calendars() takes the lock itself, so it must not be held here. Without access its list is
    // empty and there is no default.
    const QList<CalendarInfo> list = calendars(CalendarEntityEvent);
    for (const CalendarInfo& c : list)
        if (c.writable)
            return c;
    return std::nullopt;
}

std::optional<CalendarInfo> SimCalendarStore::defaultCalendarForNewReminders() const
{
    const QList<CalendarInfo> list = calendars(CalendarEntityReminder);
    for (const CalendarInfo& c : list)
        if (c.writable)
            return c;
    return std::nullopt;
}

QList<CalendarItem> SimCalendarStore::events(const QDateTime& start, const QDateTime& end,
                                             const QStringList& calendarIdentifiers)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counted before the access check, so refused queries count too.
    ++m_eventQueries;
    QList<CalendarItem> out;
    if (!m_granted)
        return out;
    for (const CalendarItem& item : m_items)
        if (item.isEvent() &&
            (calendarIdentifiers.isEmpty() || calendarIdentifiers.contains(item.calendarIdentifier)) &&
            calendarEventOverlaps(item, start, end))
            out << item;
    return out;
}

void SimCalendarStore::fetchIncompleteReminders(const QDateTime& start, const QDateTime& end,
                                                const QStringList& calendarIdentifiers, ReminderCompletion completion)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<CalendarItem> found;
    // Both ends are included: a reminder due exactly at the end is found, while events() leaves
    // out an event starting at its end.
    if (m_granted)
        for (const CalendarItem& item : m_items)
            if (item.isReminder() && !item.completed && item.dueDate.isValid() && item.dueDate >= start &&
                item.dueDate <= end &&
                (calendarIdentifiers.isEmpty() || calendarIdentifiers.contains(item.calendarIdentifier)))
                found << item;
    // The result is collected at the call, so a reminder completed while the fetch is held is
    // still delivered as incomplete.
    auto fetch = [completion = std::move(completion), found] { completion(found); };
    if (m_hold)
        m_heldFetches << fetch;
    else
        m_workers->start(fetch);
}

std::optional<CalendarItem> SimCalendarStore::itemWithIdentifier(const QString& identifier,
                                                                 const QString& calendarIdentifier)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const CalendarItem& item : m_items)
        if (calendarItemMatches(item, identifier, calendarIdentifier))
            return item;
    return std::nullopt;
}

bool SimCalendarStore::refresh(CalendarItem& item)
{
    if (item.calendarItemIdentifier.isEmpty())
        return false;
    // Looked up without a calendar, so an item moved to another calendar is still found. When it
    // is gone, the caller's copy stays as it was.
    const std::optional<CalendarItem> stored = itemWithIdentifier(item.calendarItemIdentifier);
    if (!stored)
        return false;
    item = *stored;
    return true;
}

bool SimCalendarStore::saveItem(CalendarItem& item, QString* error)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A configured error takes precedence over the calendar checks.
        QString message = m_saveError;
        if (message.isEmpty()) {
            bool known = false;
            for (const CalendarInfo& c : m_calendars)
                if (c.identifier == item.calendarIdentifier) {
                    known = true;
                    if (!c.writable)
                        message = QStringLiteral("The calendar “%1” is read-only.").arg(c.title);
                }
            if (!known)
                message = QStringLiteral("The item has no calendar.");
        }
        if (!message.isEmpty()) {
            if (error)
                *error = message;
            return false;
        }
    }
    // The lock is released by now because addItem() takes it again. The assignment gives the
    // caller the new identifiers and the calendar's title and color.
    item = addItem(item);
    postChanged();
    return true;
}

bool SimCalendarStore::removeItem(const CalendarItem& item, QString* error)
{
    // Carries the result out of the locked block, so that postChanged() runs unlocked and only
    // after a real removal.
    bool removed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (qsizetype i = 0; i < m_items.size(); ++i)
            if (m_items[i].calendarItemIdentifier == item.calendarItemIdentifier) {
                m_items.removeAt(i);
                removed = true;
                break;
            }
    }
    if (!removed) {
        if (error)
            *error = QStringLiteral("The item is not in the calendar.");
        return false;
    }
    postChanged();
    return true;
}

void SimCalendarStore::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The items in memory are the database itself, so nothing is dropped; the call is only
    // counted.
    ++m_resets;
}

} // namespace pvl
