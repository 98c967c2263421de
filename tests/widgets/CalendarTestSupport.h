#pragma once

#include "PvlTest.h"
#include "PvlWaitUntil.h"
#include "platform/calendar/CalendarStore.h"
#include "widgets/PVLCalendarService.h"

#include <QDateTime>
#include <QTimeZone>

#include <atomic>
#include <ctime>
#include <memory>

// The process's time zone for the test (TZ), the previous one back afterwards.
class PvlTimeZoneGuard
{
public:
    explicit PvlTimeZoneGuard(const char* zone) : m_saved(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~PvlTimeZoneGuard()
    {
        if (m_saved.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_saved);
        tzset();
    }

private:
    QByteArray m_saved;
};

// A local time in the test's zone.
inline QDateTime pvlLocal(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// An event of a calendar of the fixture's store.
inline pvl::CalendarItem pvlEvent(const QString& title, const QDateTime& start, const QDateTime& end,
                                  const QString& calendar = "work")
{
    pvl::CalendarItem e;
    e.title = title;
    e.startDate = start;
    e.endDate = end;
    e.calendarIdentifier = calendar;
    return e;
}

inline pvl::CalendarItem pvlAllDayEvent(const QString& title, const QDate& day, const QString& calendar = "work")
{
    pvl::CalendarItem e =
        pvlEvent(title, QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0)), calendar);
    e.allDay = true;
    return e;
}

// A reminder of the "tasks" list, with an alarm when one is given.
inline pvl::CalendarItem pvlReminderDue(const QString& title, const QDateTime& due, const QDateTime& alarm = {},
                                        bool allDay = false)
{
    pvl::CalendarItem r;
    r.kind = pvl::CalendarItem::Kind::Reminder;
    r.title = title;
    r.dueDate = due;
    r.allDay = allDay;
    r.calendarIdentifier = "tasks";
    if (alarm.isValid())
        r.alarms = {pvl::CalendarAlarm{alarm, 0}};
    return r;
}

// Events and reminders in Berlin time on the virtual clock, in a simulated store with a
// "Work" and a "Home" calendar and a "Tasks" reminder list, and the service over it.
class CalendarTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        zone = std::make_unique<PvlTimeZoneGuard>("Europe/Berlin");
        defaults->setObject("PVLLanguageOverride", "de");
        store.addCalendar({"work", "Work", QColor(Qt::blue)});
        store.addCalendar({"home", "Home", QColor(Qt::green)});
        store.addCalendar({"tasks", "Tasks", QColor(Qt::red), true, pvl::CalendarEntityReminder});
        setNow(pvlLocal(2027, 3, 10, 12, 0));
    }
    void TearDown() override
    {
        service.reset();
        zone.reset();
        PvlTest::TearDown();
    }
    void makeService()
    {
        service = std::make_unique<PVLCalendarService>(store, [this] { return sleeping.load(); });
        ASSERT_TRUE(pvlWaitUntil([this] { return service->hasEventCache(); }, 10000));
    }
    void setNow(const QDateTime& t) { clock.setNow(double(t.toMSecsSinceEpoch()) / 1000.0); }

    static pvl::CalendarItem event(const QString& title, const QDateTime& start, const QDateTime& end,
                                   const QString& calendar = "work")
    {
        return pvlEvent(title, start, end, calendar);
    }
    static pvl::CalendarItem allDayEvent(const QString& title, const QDate& day, const QString& calendar = "work")
    {
        return pvlAllDayEvent(title, day, calendar);
    }
    static pvl::CalendarItem reminderDue(const QString& title, const QDateTime& due, const QDateTime& alarm = {},
                                         bool allDay = false)
    {
        return pvlReminderDue(title, due, alarm, allDay);
    }

    std::unique_ptr<PvlTimeZoneGuard> zone;
    pvl::SimCalendarStore store;
    std::atomic<bool> sleeping{false};
    std::unique_ptr<PVLCalendarService> service;
};
