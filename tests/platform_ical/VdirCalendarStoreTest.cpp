#include "platform/ical/VdirCalendarStore.h"
#include "../widgets/CalendarTestSupport.h"
#include "PvlPrinters.h"
#include "widgets/PVLCalendarNewEventWC.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>

#include <sys/stat.h>

using pvl::CalendarItem;
using pvl::VdirCalendarStore;

namespace {

// Lines end in CRLF, which newline="" keeps Python from translating. The all-day event ends on the
// 26th exclusively, so it covers 24 and 25 March. The task's alarm is a fixed moment two hours
// before its due time. Of the six weekly calls, from 1 March to 5 April, the one on 22 March is
// left out and five remain.
const char* const kPythonWriter = R"PY(
import datetime, os, sys
root = sys.argv[1]
def write(folder, uid, lines):
    body = "\r\n".join(["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//test//EN"] + lines + ["END:VCALENDAR", ""])
    with open(os.path.join(root, folder, uid + ".ics"), "w", newline="") as f:
        f.write(body)
stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y%m%dT%H%M%SZ")
# Weekly in New York time: across the American (14 March) and the European (28 March)
# change of summer time; one week left out.
write("work", "weekly-ny", ["BEGIN:VEVENT", "UID:weekly-ny", "DTSTAMP:" + stamp, "SUMMARY:Call New York",
  "DTSTART;TZID=America/New_York:20270301T090000", "DTEND;TZID=America/New_York:20270301T093000",
  "RRULE:FREQ=WEEKLY;COUNT=6", "EXDATE;TZID=America/New_York:20270322T090000", "END:VEVENT"])
write("work", "fair", ["BEGIN:VEVENT", "UID:fair", "DTSTAMP:" + stamp, "SUMMARY:Fair",
  "DTSTART;VALUE=DATE:20270324", "DTEND;VALUE=DATE:20270326", "END:VEVENT"])
write("tasks", "rent", ["BEGIN:VTODO", "UID:rent", "DTSTAMP:" + stamp, "SUMMARY:Pay rent",
  "DUE:20270329T100000Z", "STATUS:NEEDS-ACTION", "BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:Pay rent",
  "TRIGGER;VALUE=DATE-TIME:20270329T080000Z", "END:VALARM", "END:VTODO"])
)PY";

// The absolute alarm of a file, as local wall-clock time ("HH:MM").
const char* const kPythonAlarmReader = R"PY(
import datetime, re, sys, zoneinfo
text = open(sys.argv[1]).read().replace("\r\n ", "").replace("\n ", "")
m = re.search(r"TRIGGER;VALUE=DATE-TIME:(\d{8}T\d{6})Z", text)
t = datetime.datetime.strptime(m.group(1), "%Y%m%dT%H%M%S").replace(tzinfo=datetime.timezone.utc)
print(t.astimezone(zoneinfo.ZoneInfo("Europe/Berlin")).strftime("%H:%M"))
)PY";

} // namespace

// A vdir folder with a "work" calendar (titled "Work", red) and a "tasks" list, the
// tools khal and todoman set up on it, and the store over it; Berlin time.
class VdirCalendarStoreTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        zone = std::make_unique<PvlTimeZoneGuard>("Europe/Berlin");
        root = homePath() + "/calendars";
        QDir().mkpath(root + "/work");
        QDir().mkpath(root + "/tasks");
        writeText(root + "/work/displayname", "Work\n");
        writeText(root + "/work/color", "#ff0000\n");
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QDir().mkpath(config + "/khal");
        QDir().mkpath(config + "/todoman");
        // khal reads dates on its command line and prints them in these formats, which must stay
        // the ones storeList() writes. arg() replaces both %1 and leaves %H or %Y alone, as only a
        // percent sign with a digit is a place marker.
        writeText(config + "/khal/config",
                  QStringLiteral("[calendars]\n[[work]]\npath = %1/work\n[[tasks]]\npath = %1/tasks\n"
                                 "[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\n"
                                 "longdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                                 "longdatetimeformat = %Y-%m-%d %H:%M\n"
                                 "default_timezone = Europe/Berlin\nlocal_timezone = Europe/Berlin\n"
                                 "[default]\ndefault_calendar = work\n")
                      .arg(root));
        writeText(
            config + "/todoman/config.py",
            QStringLiteral(
                "path = \"%1/*\"\ndate_format = \"%Y-%m-%d\"\ntime_format = \"%H:%M\"\ndefault_list = \"tasks\"\n")
                .arg(root));
        makeStore();
    }
    void TearDown() override
    {
        // One test takes the write permission away; unless it is given back, the files inside
        // could not be deleted afterwards.
        QFile::setPermissions(root + "/work", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        store.reset();
        zone.reset();
        PvlTest::TearDown();
    }
    // Null and empty differ here: the default argument is null and means root, while QString("")
    // is empty but not null and reaches the store as given. The stores made in one test share
    // logs.
    void makeStore(const QString& folder = {})
    {
        store = std::make_unique<VdirCalendarStore>(folder.isNull() ? root : folder);
        store->setLogHandler([this](const QString& line) { logs << line; });
    }
    static void writeText(const QString& path, const QString& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    static QString run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // What khal lists from the folder, one "start|end|title" line per event.
    QStringList khalList(const QString& from, const QString& to) const
    {
        // The empty day format drops khal's day headings, whose blank lines the split skips. An
        // all-day event has no time, so its dates keep a trailing space: "2027-03-24 |2027-03-25
        // |Fair".
        const QString out = run("khal",
                                {"list", "--format", "{start-date} {start-time}|{end-date} {end-time}|{title}",
                                 "--day-format", "", from, to});
        QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        // An event of several days is listed on each of them.
        lines.removeDuplicates();
        lines.sort();
        return lines;
    }
    // The same lines from the store (all-day ends inclusive, as khal shows them).
    QStringList storeList(const QDate& from, const QDate& to) const
    {
        // The last day is included: the interval runs to the midnight after it. The store's
        // all-day ends are exclusive, so the fair that ends on 26 March is written with the 25th,
        // and the space in the date format stands where khal leaves out the time.
        QStringList lines;
        for (const CalendarItem& e :
             store->events(QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0)), {})) {
            const QString start =
                e.allDay ? e.startDate.toString("yyyy-MM-dd ") : e.startDate.toLocalTime().toString("yyyy-MM-dd HH:mm");
            const QString end = e.allDay ? e.endDate.addDays(-1).toString("yyyy-MM-dd ")
                                         : e.endDate.toLocalTime().toString("yyyy-MM-dd HH:mm");
            lines << QStringLiteral("%1|%2|%3").arg(start, end, e.title);
        }
        lines.sort();
        return lines;
    }
    QList<CalendarItem> reminders(const QDateTime& from, const QDateTime& to)
    {
        // The answer may come on another thread. done is atomic and set after out, so a waiter
        // that sees it true also sees the whole list.
        std::atomic<bool> done{false};
        QList<CalendarItem> out;
        store->fetchIncompleteReminders(from, to, {}, [&](const QList<CalendarItem>& found) {
            out = found;
            done = true;
        });
        EXPECT_TRUE(pvlWaitUntil([&] { return done.load(); }, 10000));
        return out;
    }
    // Unlike in storeList(), the last day is excluded, so a single day is asked for as the 15th to
    // the 16th. With no match the test fails but goes on with a default item, since value(0) does
    // not need an element.
    CalendarItem onlyEvent(const QString& title, const QDate& from, const QDate& to)
    {
        QList<CalendarItem> found;
        for (const CalendarItem& e : store->events(QDateTime(from, QTime(0, 0)), QDateTime(to, QTime(0, 0)), {}))
            if (e.title == title)
                found << e;
        EXPECT_EQ(found.size(), 1) << title.toStdString();
        return found.value(0);
    }
    static QStringList icsFiles(const QString& folder)
    {
        return QDir(folder).entryList({"*.ics"}, QDir::Files, QDir::Name);
    }

    std::unique_ptr<PvlTimeZoneGuard> zone;
    QString root;
    QStringList logs;
    std::unique_ptr<VdirCalendarStore> store;
};

TEST_F(VdirCalendarStoreTest, ItemsOfKhalAndTodomanComeBackOnTheirDays)
{
    run("khal", {"new", "-a", "work", "2027-03-15", "10:00", "11:00", "Standup", "::", "daily"});
    run("khal", {"new", "-a", "work", "2027-03-16", "Holiday"});
    run("todoman", {"new", "--due", "2027-03-15 16:00", "-l", "tasks", "Buy milk"});
    store->reset();

    // tasks holds only a task by now and so does not count as an event calendar; an empty folder
    // may hold either kind.
    const QList<pvl::CalendarInfo> calendars = store->calendars(pvl::CalendarEntityEvent);
    ASSERT_EQ(calendars.size(), 1);
    EXPECT_EQ(calendars[0].title, "Work");
    EXPECT_EQ(calendars[0].color, QColor(Qt::red));
    EXPECT_EQ(store->calendars(pvl::CalendarEntityReminder).value(0).identifier, "tasks");

    PVLCalendarService service(*store, [] { return false; });
    ASSERT_TRUE(pvlWaitUntil([&] { return service.hasEventCache(); }, 10000));
    const auto days = service.listOfDaysForMonth(3, 2027, QStringList{"Work"});
    ASSERT_TRUE(days && days->size() == 31);
    // The list is counted from 0, so index 14 is the 15th. The reminder from tasks is there
    // although the filter names only Work: filtering by calendar title does not drop reminders.
    const QList<CalendarItem>& the15th = days->at(14)->events;
    ASSERT_EQ(the15th.size(), 2);
    EXPECT_EQ(the15th[0].title, "Standup");
    EXPECT_EQ(the15th[0].notes, "daily");
    EXPECT_EQ(the15th[0].startDate, pvlLocal(2027, 3, 15, 10));
    EXPECT_EQ(the15th[0].endDate, pvlLocal(2027, 3, 15, 11));
    EXPECT_EQ(the15th[0].calendarTitle, "Work");
    EXPECT_EQ(the15th[1].title, "Buy milk");
    EXPECT_TRUE(the15th[1].isReminder());
    EXPECT_EQ(the15th[1].dueDate, pvlLocal(2027, 3, 15, 16));
    EXPECT_EQ(service.eventDescriptionWithFormat("{eventTitle} {startTime}{-}{endTime}", the15th[0], false),
              "Standup 10:00-11:00");
    const QList<CalendarItem>& the16th = days->at(15)->events;
    ASSERT_EQ(the16th.size(), 1);
    EXPECT_EQ(the16th[0].title, "Holiday");
    EXPECT_TRUE(the16th[0].allDay);

    // Marked done with todoman, the reminder is no longer fetched.
    run("todoman", {"done", "1"});
    store->reset();
    EXPECT_TRUE(reminders(pvlLocal(2027, 3, 1), pvlLocal(2027, 4, 1)).isEmpty());
}

TEST_F(VdirCalendarStoreTest, OccurrencesOfAPythonFileAreThoseKhalLists)
{
    run("python3", {"-c", kPythonWriter, root});
    store->reset();
    const QStringList expected = khalList("2027-03-01", "2027-04-15");
    // Five calls are left of the six, and the two-day fair gives one line once duplicates are
    // gone, which makes six.
    EXPECT_EQ(expected.size(), 6) << expected.join('\n').toStdString();
    EXPECT_EQ(storeList(QDate(2027, 3, 1), QDate(2027, 4, 15)), expected);
    // New York at 9:00 is 15:00 here, 14:00 in the weeks between the two changes.
    EXPECT_TRUE(expected.contains("2027-03-15 14:00|2027-03-15 14:30|Call New York"));

    // Summer time began on 28 March, so 10:00 UTC is 12:00 here and the alarm at 08:00 UTC is
    // 10:00.
    const QList<CalendarItem> rent = reminders(pvlLocal(2027, 3, 29), pvlLocal(2027, 3, 30));
    ASSERT_EQ(rent.size(), 1);
    EXPECT_EQ(rent[0].dueDate, pvlLocal(2027, 3, 29, 12));
    EXPECT_EQ(rent[0].firstAlarmAbsoluteDate(), pvlLocal(2027, 3, 29, 10));
    EXPECT_TRUE(logs.isEmpty()) << logs.join('\n').toStdString();
}

TEST_F(VdirCalendarStoreTest, FilesOfAnyOriginAreReadAsFarAsTheyGo)
{
    auto ics = [](const QString& body) {
        return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\n%1END:VCALENDAR\r\n").arg(body);
    };
    writeText(root + "/work/garbage.ics", "this is \x01 not a calendar");
    // The inner arg() fills in the description before ics() wraps the text. Its 11 MiB are more
    // than the store accepts, so the file ends up in the log as unusable.
    writeText(root + "/work/huge.ics",
              ics(QString("BEGIN:VEVENT\r\nUID:huge\r\nDTSTART:20270315T100000Z\r\nDESCRIPTION:%1\r\nEND:VEVENT\r\n")
                      .arg(QString(11 * 1024 * 1024, 'x'))));
    writeText(
        root + "/work/mars.ics",
        ics("BEGIN:VEVENT\r\nUID:mars\r\nSUMMARY:Mars\r\nDTSTART;TZID=Mars/Olympus:20270315T100000\r\nEND:VEVENT\r\n"));
    writeText(root + "/work/daily.ics",
              ics("BEGIN:VEVENT\r\nUID:daily\r\nSUMMARY:Daily\r\nDTSTART:20200101T070000Z\r\n"
                  "DTEND:20200101T073000Z\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n"));
    // RECURRENCE-ID names the occurrence being replaced by its original start, 8 March 09:00 UTC;
    // DTSTART gives the new one, 15:00 UTC. Both components share a UID, which ties the exception
    // to its series.
    writeText(root + "/work/moved.ics",
              ics("BEGIN:VEVENT\r\nUID:moved\r\nSUMMARY:Weekly\r\nDTSTART:20270301T090000Z\r\n"
                  "DTEND:20270301T100000Z\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nEND:VEVENT\r\n"
                  "BEGIN:VEVENT\r\nUID:moved\r\nSUMMARY:Weekly, later\r\nRECURRENCE-ID:20270308T090000Z\r\n"
                  "DTSTART:20270308T150000Z\r\nDTEND:20270308T160000Z\r\nEND:VEVENT\r\n"));
    writeText(root + "/tasks/undated.ics", ics("BEGIN:VTODO\r\nUID:undated\r\nSUMMARY:Someday\r\nEND:VTODO\r\n"));

    // An unknown zone reads as local time; a missing end makes an event of no duration.
    const CalendarItem mars = onlyEvent("Mars", QDate(2027, 3, 15), QDate(2027, 3, 16));
    EXPECT_EQ(mars.startDate, pvlLocal(2027, 3, 15, 10));
    EXPECT_EQ(mars.endDate, mars.startDate);
    // A rule without end since 2020 gives the one occurrence of the day asked for.
    const CalendarItem daily = onlyEvent("Daily", QDate(2027, 3, 15), QDate(2027, 3, 16));
    EXPECT_EQ(daily.startDate, pvlLocal(2027, 3, 15, 8));
    // The exception replaces its occurrence.
    QStringList weekly;
    for (const CalendarItem& e : store->events(pvlLocal(2027, 3, 1), pvlLocal(2027, 3, 20), {}))
        if (e.eventIdentifier == "moved")
            weekly << e.startDate.toLocalTime().toString("dd HH:mm ") + e.title;
    EXPECT_EQ(weekly, QStringList({"01 10:00 Weekly", "08 16:00 Weekly, later", "15 10:00 Weekly"}));
    // No due date: never among the fetched reminders.
    EXPECT_TRUE(reminders(pvlLocal(2000, 1, 1), pvlLocal(2100, 1, 1)).isEmpty());

    // The two unusable files are logged once, not again when read anew.
    EXPECT_EQ(logs.size(), 2) << logs.join('\n').toStdString();
    EXPECT_EQ(logs.filter("garbage.ics").size(), 1);
    EXPECT_EQ(logs.filter("huge.ics").size(), 1);
    store->reset();
    // Asking for the calendars makes sure the folder is read after the reset. The store's memory
    // of what it has logged must outlast reset(), or there would be four lines.
    store->calendars(pvl::CalendarEntityEvent);
    EXPECT_EQ(logs.size(), 2);
}

TEST_F(VdirCalendarStoreTest, SavingWritesTheUidFileAtomicallyAndRemovingDeletesIt)
{
    CalendarItem item;
    item.calendarIdentifier = "work";
    item.title = "Planning";
    item.location = "Room 4";
    item.startDate = pvlLocal(2027, 3, 15, 10);
    item.endDate = pvlLocal(2027, 3, 15, 11);
    QString error;
    ASSERT_TRUE(store->saveItem(item, &error)) << error.toStdString();
    // saveItem() fills in the identifier of a new item, so the path can only be built after it.
    // The second save below carries the same identifier and so updates this file.
    const QString path = root + "/work/" + item.eventIdentifier + ".ics";
    EXPECT_EQ(icsFiles(root + "/work"), QStringList({item.eventIdentifier + ".ics"}));
    EXPECT_EQ(item.url, QUrl::fromLocalFile(path));
    EXPECT_EQ(khalList("2027-03-15", "2027-03-16"), QStringList({"2027-03-15 10:00|2027-03-15 11:00|Planning"}));

    // Written anew by replacing the file (a new inode), never in place.
    struct stat before
    { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    item.title = "Planning, moved";
    item.startDate = pvlLocal(2027, 3, 15, 14);
    item.endDate = pvlLocal(2027, 3, 15, 15);
    ASSERT_TRUE(store->saveItem(item, &error)) << error.toStdString();
    struct stat after
    { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    // While the old file is being replaced both exist, so their inode numbers must differ; writing
    // in place would keep the number.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(icsFiles(root + "/work").size(), 1);
    EXPECT_EQ(khalList("2027-03-15", "2027-03-16"), QStringList({"2027-03-15 14:00|2027-03-15 15:00|Planning, moved"}));

    // A UID from outside never leaves the calendar's folder.
    CalendarItem foreign;
    foreign.calendarIdentifier = "work";
    foreign.eventIdentifier = "../../escape/..x";
    foreign.title = "Foreign";
    foreign.startDate = pvlLocal(2027, 3, 16, 10);
    foreign.endDate = pvlLocal(2027, 3, 16, 11);
    ASSERT_TRUE(store->saveItem(foreign, &error)) << error.toStdString();
    // The dots and slashes are dropped from the file name, so "../../escape/..x" becomes
    // "escapex". Taken literally, the path would have led from work up to the home folder and into
    // "escape".
    EXPECT_TRUE(QFile::exists(root + "/work/escapex.ics"));
    EXPECT_FALSE(QFile::exists(homePath() + "/escape"));

    ASSERT_TRUE(store->removeItem(item, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(store->removeItem(item, &error));

    // A read-only calendar refuses saving, and says why.
    ASSERT_TRUE(QFile::setPermissions(root + "/work",
                                      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::ExeOther));
    store->reset();
    for (const pvl::CalendarInfo& c : store->calendars(pvl::CalendarEntityEvent))
        EXPECT_EQ(c.writable, c.identifier != "work") << c.identifier.toStdString();
    CalendarItem refused = item;
    // Without identifiers the copy counts as a new item, so the refusal comes from the folder's
    // permissions and not from the file removed above.
    refused.calendarItemIdentifier.clear();
    refused.eventIdentifier.clear();
    EXPECT_FALSE(store->saveItem(refused, &error));
    EXPECT_TRUE(error.contains("read-only")) << error.toStdString();
    EXPECT_EQ(icsFiles(root + "/work"), QStringList({"escapex.ics"}));
}

TEST_F(VdirCalendarStoreTest, OneOccurrenceIsChangedOrRemovedAlone)
{
    run("khal", {"new", "-a", "work", "-r", "weekly", "2027-03-01", "09:00", "10:00", "Jour fixe"});
    store->reset();
    // The range ends at the midnight that begins 22 March, so it holds the 1st, 8th and 15th of a
    // series that goes on after it.
    QList<CalendarItem> series = store->events(pvlLocal(2027, 3, 1), pvlLocal(2027, 3, 22), {});
    ASSERT_EQ(series.size(), 3);
    CalendarItem second = series[1];
    second.title = "Jour fixe, later";
    second.startDate = pvlLocal(2027, 3, 8, 11);
    second.endDate = pvlLocal(2027, 3, 8, 12);
    QString error;
    ASSERT_TRUE(store->saveItem(second, &error)) << error.toStdString();
    // series[2] was read before the save above and still stands for the 15th. Both changes go into
    // the series' one file: the 8th is moved, the 15th is left out, and the 22nd stays as it was.
    ASSERT_TRUE(store->removeItem(series[2], &error)) << error.toStdString();
    EXPECT_EQ(icsFiles(root + "/work").size(), 1);
    const QStringList expected = {"2027-03-01 09:00|2027-03-01 10:00|Jour fixe",
                                  "2027-03-08 11:00|2027-03-08 12:00|Jour fixe, later",
                                  "2027-03-22 09:00|2027-03-22 10:00|Jour fixe"};
    EXPECT_EQ(khalList("2027-03-01", "2027-03-28"), expected);
    EXPECT_EQ(storeList(QDate(2027, 3, 1), QDate(2027, 3, 28)), expected);
}

TEST_F(VdirCalendarStoreTest, TheWatcherReportsEachBurstOnceAfterHalfASecondOfQuiet)
{
    int changes = 0;
    store->addChangeObserver([&] { ++changes; });
    // Each file is written outside and moved in: one notice per file.
    QDir().mkpath(homePath() + "/staging");
    // The count is taken before the move; taken after it, the notice might already be included and
    // the wait would run out.
    auto touch = [&](const QString& name) {
        const int seen = store->folderNotices();
        const QString staged = homePath() + "/staging/" + QFileInfo(name).fileName();
        writeText(staged, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
        ASSERT_TRUE(QFile::rename(staged, root + "/" + name + ".ics"));
        ASSERT_TRUE(pvlWaitUntil([&] { return store->folderNotices() > seen; }, 10000));
    };
    // Time here is the test clock's, moved by advance(). The second file comes at 0.4 s and starts
    // the quiet period anew: at 0.8 s only 0.4 s have passed since it and nothing is reported, at
    // 0.91 s it is 0.51 s and one report covers both files.
    touch("work/a");
    advance(0.4);
    touch("work/b");
    advance(0.4);
    EXPECT_EQ(changes, 0);
    advance(0.11);
    EXPECT_EQ(changes, 1);
    advance(5);
    EXPECT_EQ(changes, 1);
    // A new calendar folder is watched too.
    QDir().mkpath(root + "/new");
    // The notice arrives in real time, so the timer it sets must be pending before the test clock
    // is advanced; otherwise the half second would pass before the quiet period began.
    ASSERT_TRUE(pvlWaitUntil([&] { return store->folderNotices() > 0 && clock.pendingCount() > 0; }, 10000));
    advance(0.5);
    EXPECT_EQ(changes, 2);
    touch("new/c");
    advance(0.5);
    EXPECT_EQ(changes, 3);
}

TEST_F(VdirCalendarStoreTest, WithoutAFolderAccessIsRefused)
{
    for (const QString& folder : {QString(""), homePath() + "/missing"}) {
        makeStore(folder);
        // -1 means no answer yet, then 0 is refused and 1 granted. message is stored before
        // answer, so it is complete once the wait ends.
        std::atomic<int> answer{-1};
        QString message;
        store->requestAccess([&](bool granted, const QString& error) {
            message = error;
            answer = granted;
        });
        ASSERT_TRUE(pvlWaitUntil([&] { return answer.load() >= 0; }, 10000));
        EXPECT_EQ(answer.load(), 0);
        EXPECT_FALSE(message.isEmpty());
        EXPECT_TRUE(store->calendars(pvl::CalendarEntityEvent).isEmpty());
    }
}

TEST_F(VdirCalendarStoreTest, AnEventSavedInTheWindowIsListedByKhalWithItsAlarm)
{
    PVLCalendarNewEventWC window(*store);
    PVLCalendarNewEventVC* vc = window.contentViewController();
    window.showWithDate(pvlLocal(2027, 3, 15, 10));
    // Both folders are empty and may hold events; the one chosen in the menu takes it.
    const int work = vc->calendarPopupButton->findData("work");
    // Changing the index or the text from code does not send activated or textEdited, which Qt
    // keeps for the user's own input. The test emits them itself, so that the window reacts as it
    // does to a user.
    vc->calendarPopupButton->setCurrentIndex(work);
    emit vc->calendarPopupButton->activated(work);
    vc->titleField->setText("Review");
    emit vc->titleField->textEdited("Review");
    // The entry with code 3 is an alarm ten minutes before the start: the event at 10:00 is read
    // back below with 09:50.
    const int alert = vc->alertPopupButton->findData(3);
    vc->alertPopupButton->setCurrentIndex(alert);
    emit vc->alertPopupButton->activated(alert);
    vc->save();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(khalList("2027-03-15", "2027-03-16"), QStringList({"2027-03-15 10:00|2027-03-15 11:00|Review"}));
    const QStringList files = icsFiles(root + "/work");
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(run("python3", {"-c", kPythonAlarmReader, root + "/work/" + files[0]}).trimmed(), "09:50");

    // Opened again, the alarm shows as the item's own entry; saving keeps it.
    store->reset();
    const CalendarItem saved = store->events(pvlLocal(2027, 3, 15), pvlLocal(2027, 3, 16), {}).value(0);
    window.showWithEvent(saved);
    // The file holds the alarm as a fixed moment and not as ten minutes before the start, so the
    // menu shows the item's own alarm instead of the entry chosen above.
    EXPECT_EQ(vc->alertPopupButton->currentData().toInt(), PVLCalendarNewEventVC::kOwnAlarmCode);
    ASSERT_TRUE(vc->saveEvent());
    EXPECT_EQ(run("python3", {"-c", kPythonAlarmReader, root + "/work/" + files[0]}).trimmed(), "09:50");
}
