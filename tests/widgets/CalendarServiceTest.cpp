/*
 * Tests the calendar service with a simulated store and a fixed clock: which item comes next, how
 * it is described, how days and months are loaded and cached, and how changes in the store cause a
 * reload. Each test calls makeService before it uses the service, and conditions that must hold
 * from the beginning, such as refused access, are set before that. Caching is observed through the
 * store's count of event queries. Reloads run on another thread, so waitForReloads comes before
 * their results are checked.
 */
#include "CalendarTestSupport.h"
#include "PvlLogLines.h"
#include "app/PVLLogger.h"

#include <QThread>

using pvl::CalendarItem;

namespace {

// Keeps the list's order, so comparing titles checks the order of the items as well.
QStringList titles(const QList<CalendarItem>& items)
{
    QStringList out;
    for (const CalendarItem& i : items)
        out << i.title;
    return out;
}

} // namespace

// Now is 2027-03-10 12:00 in Berlin. Each row is one day's items (in list order) and the
// item each restriction picks.
TEST_F(CalendarTest, NextItemTakesThePassesInOrder)
{
    makeService();
    const QDate today(2027, 3, 10);
    // Spans the current time, 12:00, with half an hour on either side, so it is the one timed
    // event in progress.
    const CalendarItem running = event("Running", pvlLocal(2027, 3, 10, 11, 30), pvlLocal(2027, 3, 10, 12, 30));
    const CalendarItem later = event("Later", pvlLocal(2027, 3, 10, 15), pvlLocal(2027, 3, 10, 16));
    const CalendarItem earlier = event("Earlier", pvlLocal(2027, 3, 10, 9), pvlLocal(2027, 3, 10, 10));
    const CalendarItem holiday = allDayEvent("Holiday", today);
    const CalendarItem alarmed = reminderDue("Alarmed", pvlLocal(2027, 3, 10, 18), pvlLocal(2027, 3, 10, 17));
    const CalendarItem silent = reminderDue("Silent", pvlLocal(2027, 3, 10, 18));
    const CalendarItem allDayTask = reminderDue("All-day task", pvlLocal(2027, 3, 10), {}, true);
    const CalendarItem pastAlarm = reminderDue("Past alarm", pvlLocal(2027, 3, 10, 18), pvlLocal(2027, 3, 10, 8));

    struct Row
    {
        const char* name;
        QList<CalendarItem> items;
        int restriction;
        QString expected; // empty: none
    };
    // Going by the rows, restriction 0 admits every kind, 1 timed events, 2 reminders and 3
    // all-day events; numbers outside that range find nothing. The expected item is often not the
    // first in its list, which shows that the passes decide and not the order: with holiday, later
    // and running, the last one wins because it is in progress at 12:00.
    const Row rows[] = {
        {"running before all-day and later", {holiday, later, running}, 0, "Running"},
        {"later timed before all-day", {holiday, later}, 0, "Later"},
        {"alarmed reminder before all-day", {holiday, alarmed}, 0, "Alarmed"},
        {"all-day in progress with restriction 3", {later, holiday}, 3, "Holiday"},
        {"timed only skips all-day", {holiday}, 1, ""},
        {"reminders only", {running, alarmed}, 2, "Alarmed"},
        {"reminder without alarm is not found", {silent}, 0, ""},
        {"reminder without alarm, all-day, by pass 6", {silent, allDayTask}, 2, "All-day task"},
        {"past alarm is not ahead", {pastAlarm}, 2, ""},
        {"ended event is not next", {earlier}, 0, ""},
        {"unknown restriction", {running}, 4, ""},
        {"negative restriction", {running}, -1, ""},
    };
    for (const Row& row : rows) {
        PVLCalendarDay day;
        day.dayDate = pvlLocal(2027, 3, 10);
        day.events = row.items;
        const std::optional<CalendarItem> next = service->nextEvent(day, row.restriction);
        EXPECT_EQ(next ? next->title : QString(), row.expected) << row.name;
    }

    PVLCalendarDay day;
    // Four of the eight drop out: Earlier ended at 10:00, Silent and All-day task have no alarm,
    // and the alarm of Past alarm went off at 8:00. The others stay in the order of the list, not
    // sorted by time.
    day.events = {earlier, holiday, running, later, silent, alarmed, pastAlarm, allDayTask};
    EXPECT_EQ(titles(service->remainingEvents(day)), QStringList({"Holiday", "Running", "Later", "Alarmed"}));
}

TEST_F(CalendarTest, RefreshDelayIsTwoSecondsAfterTheEnd)
{
    makeService();
    const QDateTime now = clock.currentDateTime();
    const CalendarItem ending = event("Ending", now.addSecs(-600), now.addSecs(90));
    const CalendarItem ended = event("Ended", now.addSecs(-600), now.addSecs(-1));
    const CalendarItem alarmed = reminderDue("Alarmed", now.addSecs(3600), now.addSecs(30));
    const CalendarItem silent = reminderDue("Silent", now.addSecs(3600));
    // The event ends in 90 s, and the two seconds on top make 92, so that it is really over when
    // the refresh comes.
    EXPECT_DOUBLE_EQ(service->eventEndSecondsFromNowForRefresh(&ending), 92);
    EXPECT_DOUBLE_EQ(service->eventEndSecondsFromNowForRefresh(&ended), -1);
    // -1 means that there is nothing to wait for: no item, an event that has ended, or a reminder
    // without an alarm.
    EXPECT_DOUBLE_EQ(service->eventEndSecondsFromNowForRefresh(nullptr), -1);
    // For a reminder the alarm counts, 30 + 2 seconds, and not the due date an hour away.
    EXPECT_DOUBLE_EQ(service->eventEndSecondsFromNowForRefresh(&alarmed), 32);
    EXPECT_DOUBLE_EQ(service->eventEndSecondsFromNowForRefresh(&silent), -1);
}

TEST_F(CalendarTest, DescriptionsFollowTheFormat)
{
    makeService();
    CalendarItem standup = event("Standup", pvlLocal(2027, 3, 10, 10), pvlLocal(2027, 3, 10, 10, 30));
    standup.location = "Room 4";
    standup.status = CalendarItem::StatusConfirmed;
    standup.calendarTitle = "Work";
    // The variants below start from this copy, so each differs from it in a single property and a
    // failing row points to that property.
    CalendarItem bare = standup;
    bare.location = QString();
    CalendarItem longTitle = bare;
    // Ten characters over the limit: the expected text is 40 of them followed by an ellipsis.
    longTitle.title = QString(50, 'x');
    CalendarItem lines = bare;
    lines.title = "Two\nlines";
    CalendarItem holiday = allDayEvent("Holiday", QDate(2027, 3, 10));
    holiday.status = CalendarItem::StatusCanceled;
    const CalendarItem task = reminderDue("Milk", pvlLocal(2027, 3, 10, 16, 45));
    CalendarItem placedTask = task;
    placedTask.location = "Shop";
    const CalendarItem allDayTask = reminderDue("Rent", pvlLocal(2027, 3, 10), {}, true);

    struct Row
    {
        QString format;
        CalendarItem item;
        bool next;
        QString timeFormat;
        QString expected;
    };
    const QString nextFormat = "{nextLabel} {eventTitle} {@} {location}";
    // Separators depend on what they join: without a location, "{@}" vanishes together with its
    // spaces. The attendance mark brings its own space, hence "✔︎ Work" although the format has
    // none there. A format without a placeholder, such as "x", gives the same standard text as an
    // empty one. In that standard text these rows expect "Next:" for the reminder but not for the
    // event, even though both are passed as the next item.
    const Row rows[] = {
        {nextFormat, standup, true, "", "Next: Standup @ Room 4"},
        {nextFormat, bare, true, "", "Next: Standup"},
        {nextFormat, standup, false, "", "Standup @ Room 4"},
        {"{eventTitle}", longTitle, false, "", QString(40, 'x') + "…"},
        {"{eventTitle}", lines, false, "", "Two lines"},
        {"{startTime}{-}{endTime} {attendanceStatus}{calendarName}", standup, false, "", "10:00-10:30 ✔︎ Work"},
        {"{startTime} {-} {endTime}", standup, false, "h:mm a", "10:00 AM - 10:30 AM"},
        {"{eventTitle} {startTime} {all-day}{attendanceStatus}", holiday, false, "", "Holiday  all-day✘ "},
        {"{eventTitle} {startTime} {endTime}", task, false, "", "Milk 16:45"},
        {"x", bare, false, "", "Standup\n✔︎ 10:00 - 10:30"},
        {"", standup, true, "", "Standup\n✔︎ 10:00 - 10:30 @ Room 4"},
        {"", holiday, false, "", "Holiday\n✘ all-day"},
        {"", task, true, "", "Next: Milk\n16:45"},
        {"", placedTask, false, "", "Milk\n16:45 @ Shop"},
        {"", allDayTask, false, "", "Rent\nall-day"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(service->eventDescriptionWithFormat(row.format, row.item, row.next, row.timeFormat), row.expected)
            << row.format.toStdString() << " / " << row.item.title.toStdString();
}

// March 2027 in Berlin: summer time begins on the 28th at 02:00.
TEST_F(CalendarTest, MonthDaysStartAtTheirLocalMidnightAcrossTheTimeChange)
{
    // The 28th has only 23 hours. Counting days in steps of 24 hours from the 1st would start the
    // 29th at 01:00, and this event at 00:30 would land on the day before.
    store.addItem(event("Night shift", pvlLocal(2027, 3, 29, 0, 30), pvlLocal(2027, 3, 29, 0, 45)));
    store.addItem(event("Change day", pvlLocal(2027, 3, 28, 12), pvlLocal(2027, 3, 28, 13)));
    store.addItem(reminderDue("Due at midnight", pvlLocal(2027, 3, 30)));
    makeService();
    const auto days = service->listOfDaysForMonth(3, 2027, std::nullopt);
    ASSERT_TRUE(days);
    // The list counts from 0, so index 27 is the 28th and index 28 the 29th.
    ASSERT_EQ(days->size(), 31);
    for (int k = 0; k < 31; ++k)
        EXPECT_EQ(days->at(k)->dayDate, pvlLocal(2027, 3, 1 + k)) << k;
    EXPECT_EQ(titles(days->at(27)->events), QStringList({"Change day"}));
    EXPECT_EQ(titles(days->at(28)->events), QStringList({"Night shift"}));
    // A reminder due exactly at a midnight belongs to the day it begins.
    EXPECT_EQ(titles(days->at(29)->events), QStringList({"Due at midnight"}));
    EXPECT_TRUE(days->at(28)->description().contains("Night shift"));
}

TEST_F(CalendarTest, NamesLimitEventsButNeverReminders)
{
    store.addItem(event("Office", pvlLocal(2027, 3, 10, 9), pvlLocal(2027, 3, 10, 10), "work"));
    store.addItem(event("Garden", pvlLocal(2027, 3, 10, 14), pvlLocal(2027, 3, 10, 15), "home"));
    store.addItem(reminderDue("Milk", pvlLocal(2027, 3, 10, 16)));
    // A completed reminder on the same day, which must be missing from every list expected below.
    CalendarItem done = reminderDue("Done", pvlLocal(2027, 3, 10, 17));
    done.completed = true;
    store.addItem(done);
    makeService();
    struct Row
    {
        PVLCalendarService::Names names;
        QStringList expected;
    };
    // The names are calendar titles, not identifiers: "home" is an identifier in the store but
    // matches no title. If no name matches, the limit is dropped and all calendars are used, just
    // as for no list or an empty one. Milk appears in every row because reminders are not
    // filtered.
    const Row rows[] = {
        {std::nullopt, {"Office", "Garden", "Milk"}},
        {QStringList{}, {"Office", "Garden", "Milk"}},
        {QStringList{"Home"}, {"Garden", "Milk"}},
        {QStringList{"home"}, {"Office", "Garden", "Milk"}}, // titles compare case-sensitively
        {QStringList{"Nowhere"}, {"Office", "Garden", "Milk"}},
    };
    for (const Row& row : rows) {
        const auto items = service->loadAppointmentsFromDate(pvlLocal(2027, 3, 10), 1, row.names);
        ASSERT_TRUE(items);
        EXPECT_EQ(titles(*items), row.expected);
    }
    const PVLCalendarDayRef today = service->todaysDayWithEventsForCalendars(QStringList{"Work"});
    ASSERT_TRUE(today);
    EXPECT_EQ(today->dayDate, pvlLocal(2027, 3, 10));
    EXPECT_EQ(titles(today->events), QStringList({"Office", "Milk"}));
}

TEST_F(CalendarTest, MonthsAreCachedPerMonthYearAndNames)
{
    makeService();
    // Joining the names with a hyphen would make these two lists look the same, and one would be
    // given the other's month. No list and an empty list also have separate keys, although both
    // load all calendars.
    EXPECT_NE(PVLCalendarService::cacheKey(3, 2027, QStringList{"a-b"}),
              PVLCalendarService::cacheKey(3, 2027, QStringList{"a", "b"}));
    EXPECT_NE(PVLCalendarService::cacheKey(3, 2027, std::nullopt),
              PVLCalendarService::cacheKey(3, 2027, QStringList{}));
    EXPECT_NE(PVLCalendarService::cacheKey(1, 2027, QStringList{}),
              PVLCalendarService::cacheKey(12, 27, QStringList{}));

    ASSERT_TRUE(service->listOfDaysForMonth(3, 2027, QStringList{"a-b"}));
    const int queries = store.eventQueries();
    // One query for each day of March. This number is the unit for the checks below: the same
    // question again adds none, and another list of names adds a further 31.
    EXPECT_EQ(queries, 31);
    ASSERT_TRUE(service->listOfDaysForMonth(3, 2027, QStringList{"a-b"}));
    EXPECT_EQ(store.eventQueries(), queries);
    ASSERT_TRUE(service->listOfDaysForMonth(3, 2027, QStringList{"a", "b"}));
    EXPECT_EQ(store.eventQueries(), 2 * queries);
}

TEST_F(CalendarTest, SleepingAnswersNoneAndIgnoresChanges)
{
    makeService();
    // Set once the service exists, so it is the running service that must notice the sleep when it
    // is asked.
    sleeping = true;
    int updates = 0;
    // The callback refers to updates, which is declared first and therefore outlives the observer.
    pvl::ScopedObserver observer(center,
                                 center.addObserver(PVLCalendarService::kUpdatedNotification, nullptr,
                                                    [&](const pvl::Notification&) { ++updates; }));
    // None is different from an empty list: it tells the caller that nothing was read, while an
    // empty list would mean a day without items.
    EXPECT_FALSE(service->loadAppointmentsFromDate(pvlLocal(2027, 3, 10), 1, std::nullopt));
    EXPECT_FALSE(service->todaysDayWithEventsForCalendars(std::nullopt));
    EXPECT_FALSE(service->listOfDaysForMonth(3, 2027, std::nullopt));
    EXPECT_FALSE(service->listOfDaysForCurrentMonthWithEventsForCalendars(std::nullopt));
    store.simulateExternalChange();
    // Waiting gives a reload that was wrongly started the time to finish, so that it would show in
    // the two counts below.
    service->waitForReloads();
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(store.resets(), 0);
}

TEST_F(CalendarTest, EachChangeReloadsOnceOffTheMainThread)
{
    store.addItem(event("Office", pvlLocal(2027, 3, 10, 9), pvlLocal(2027, 3, 10, 10)));
    makeService();
    // This first question fills the month's cache and sets the names that the later reload uses.
    ASSERT_TRUE(service->listOfDaysForCurrentMonthWithEventsForCalendars(QStringList{"Work"}));
    // Atomic because the callback writes them on the reloading thread while the test reads them on
    // the main one.
    std::atomic<int> updates{0};
    std::atomic<bool> onMain{false};
    QThread* mainThread = QThread::currentThread();
    pvl::ScopedObserver observer(
        center, center.addObserver(PVLCalendarService::kUpdatedNotification, nullptr, [&](const pvl::Notification&) {
            ++updates;
            if (QThread::currentThread() == mainThread)
                onMain = true;
        }));
    // Taken after the first load, so the difference later on is the work of the reload alone.
    const int before = store.eventQueries();
    store.addItem(event("Added", pvlLocal(2027, 3, 12, 9), pvlLocal(2027, 3, 12, 10)));
    store.simulateExternalChange();
    service->waitForReloads();
    EXPECT_EQ(updates.load(), 1);
    EXPECT_FALSE(onMain.load());
    EXPECT_EQ(store.resets(), 1);
    // The reload rebuilt the month for the last names; the next ask is answered from it.
    EXPECT_EQ(store.eventQueries(), before + 31);
    // Asks with the same names as before, so the count stays at 31 more than before and the list
    // already holds the new event. Index 11 is the 12th.
    const auto days = service->listOfDaysForCurrentMonthWithEventsForCalendars(QStringList{"Work"});
    EXPECT_EQ(store.eventQueries(), before + 31);
    EXPECT_EQ(titles(days->at(11)->events), QStringList({"Added"}));

    // Two changes in quick succession are not merged: 1 + 2 makes three updates.
    store.simulateExternalChange();
    store.simulateExternalChange();
    service->waitForReloads();
    EXPECT_EQ(updates.load(), 3);
}

TEST_F(CalendarTest, AnUnansweredReminderFetchIsGivenUpAndLogged)
{
    // Registered before the load so that it receives the message about the fetch that was given
    // up.
    auto logger = std::make_shared<PVLLogger>(homePath() + "/Logs");
    PVLLogAddLogger(logger);
    store.addItem(event("Office", pvlLocal(2027, 3, 10, 9), pvlLocal(2027, 3, 10, 10)));
    store.addItem(reminderDue("Milk", pvlLocal(2027, 3, 10, 16)));
    makeService();
    store.setHoldReminderFetches(true);
    // With a limit of 0 the service gives up on the held fetch at once, and the test does not have
    // to wait.
    service->setReminderFetchTimeout(0);
    const auto items = service->loadAppointmentsFromDate(pvlLocal(2027, 3, 10), 1, std::nullopt);
    ASSERT_TRUE(items);
    // The missing reminders do not cost the caller the events: the list comes back with those
    // alone.
    EXPECT_EQ(titles(*items), QStringList({"Office"}));
    // The late answer finds its fetch still there.
    store.releaseReminderFetches();
    const QStringList lines = pvlLoggedMessages(*logger, "loc");
    // Removed before the check, so a failure does not leave the logger registered for later tests.
    PVLLogRemoveLogger(logger);
    EXPECT_TRUE(lines.filter("did not come within").size() == 1) << lines.join('\n').toStdString();
}

TEST_F(CalendarTest, AccessRefusedAnswersEmptyListsAndStillMakesTheCache)
{
    store.addItem(event("Office", pvlLocal(2027, 3, 10, 9), pvlLocal(2027, 3, 10, 10)));
    // Refused before the service is made, so it never has access at any point in the test.
    store.setAccessGranted(false);
    makeService();
    const auto items = service->loadAppointmentsFromDate(pvlLocal(2027, 3, 10), 1, std::nullopt);
    // Unlike during sleep, there is an answer here, only an empty one, although the store holds an
    // event for that day.
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->isEmpty());
}

TEST_F(CalendarTest, ShowingOpensTheItemsFile)
{
    CalendarItem office = event("Office", pvlLocal(2027, 3, 10, 9), pvlLocal(2027, 3, 10, 10));
    office.url = QUrl::fromLocalFile("/cal/work/office.ics");
    office.eventIdentifier = "OFFICE-UID";
    // The stored copy is assigned back because the item identifier used further down is read from
    // it.
    office = store.addItem(office);
    CalendarItem milk = reminderDue("Milk", pvlLocal(2027, 3, 10, 16));
    milk.url = QUrl::fromLocalFile("/cal/tasks/milk.ics");
    milk = store.addItem(milk);
    makeService();
    // An event is found by its event identifier or by its item identifier, and only within the
    // calendar named. Of the five calls, the one with the wrong calendar and the one with the
    // unknown reminder open nothing, which leaves three addresses in the order of the calls.
    service->show("OFFICE-UID", "work");
    service->show(office.calendarItemIdentifier, "work");
    service->show("OFFICE-UID", "home"); // not in that calendar
    service->showReminderWithUUID(milk.calendarItemIdentifier);
    service->showReminderWithUUID("missing");
    EXPECT_EQ(desktop.openedURLs(), QList<QUrl>({office.url, office.url, milk.url}));
}
