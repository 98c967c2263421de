// iCalendar reading: one ".ics" file in a calendar of a vdir folder (what a calendar
// synchroniser writes from any server), read by the store: events over a month with
// their repetitions expanded, the reminders, and each item by its identifier.

#include "FuzzSupport.h"

#include "PvlTest.h"
#include "PvlWaitUntil.h"

#include "platform/ical/VdirCalendarStore.h"

#include <QDir>
#include <QFile>

namespace {

class Env : public PvlTest
{
    PVL_FUZZ_FIXTURE_BODY
public:
    void run(const QByteArray& bytes)
    {
        const QString root = homePath() + "/calendars";
        QDir().mkpath(root + "/work");
        {
            QFile f(root + "/work/item.ics");
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                pvlFuzzFinding("cannot write the input file");
            f.write(bytes);
        }
        pvl::VdirCalendarStore store(root);
        store.setLogHandler([](const QString&) {});
        store.requestAccess([](bool, const QString&) {});
        const QDateTime from(QDate(2027, 3, 1), QTime(0, 0));
        const QDateTime to(QDate(2027, 4, 1), QTime(0, 0));
        for (const pvl::CalendarItem& item : store.events(from, to, {}))
            store.itemWithIdentifier(item.eventIdentifier);
        std::atomic<bool> remindersCame{false};
        store.fetchIncompleteReminders(from, to, {}, [&](const QList<pvl::CalendarItem>&) { remindersCame = true; });
        store.calendars(pvl::CalendarEntityEvent);
        store.calendars(pvl::CalendarEntityReminder);
        // The reminders come on a worker thread; not within ten seconds is a hang.
        if (!pvlWaitUntil([&] { return remindersCame.load(); }, 10000))
            pvlFuzzFinding("the reminders did not come");
        processEvents();
    }
};

} // namespace

PVL_FUZZ_INITIALIZE(pvlFuzzEnvironment<Env>())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pvlFuzzEnvironment<Env>().run(pvlFuzzBytes(data, size));
    return 0;
}
