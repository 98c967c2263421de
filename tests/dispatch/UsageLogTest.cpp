// The usage log: counter keys, repeats, the temporary variables and the daily
// bookkeeping with its rollover at midnight.

#include "../common/PvlTest.h"

#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLDailyUsageLog.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/PivolanDataModel.h"
#include "model/Trait.h"
#include "platform/store/ObjectContext.h"

#include <QDateTime>

#include <thread>

namespace {

// Display texts that show what they were made from.
class MarkedTexts : public pvl::PVLDataServices
{
public:
    // The binding is passed through inside the marks, so an expected key shows exactly which codes
    // the log asked for: "55,3" becomes "keys(55,3)".
    QString keyCodeDisplayText(const QString& binding) const override { return "keys(" + binding + ")"; }
    // Ignores its argument, so a row without a KeySequence object gets the same text.
    QString keySequenceDisplayText(const KeySequence*) const override { return "sequence"; }
};

// Built in local time because the log names its days by the local date; a fixed UTC value would
// fall on another day in some time zones. The result is in seconds.
double localTime(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime).toMSecsSinceEpoch() / 1000.0;
}

} // namespace

// SetUp leaves the log to each test, because the clock and the settings have to be in place before
// it is created.
class UsageLogTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        // The services are installed as a pointer to a member of this fixture, so TearDown has to
        // take them out again before the fixture is destroyed.
        pvl::PVLData::setServices(&texts);
        delegate = std::make_unique<PivolanAppDelegate>();
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        defaults->setBool(PVLDailyUsageLog::kEnableLoggingKey, true);
    }
    void TearDown() override
    {
        // The log goes before the store whose rows it was given and the delegate whose temporary
        // variables it sets.
        log.reset();
        store.reset();
        delegate.reset();
        pvl::PVLData::setServices(nullptr);
        PvlTest::TearDown();
    }
    void makeLog() { log = std::make_unique<PVLDailyUsageLog>(); }
    Gesture* row(qint64 triggerClass, qint64 type, qint64 action = 5, double repeatRate = 0)
    {
        Gesture* g = store->insert<Gesture>();
        g->setIsTouchpad(triggerClass);
        g->setGestureType(type);
        g->setAction(action);
        g->setRepeatRate(repeatRate);
        return g;
    }
    // A counter that does not exist reads as 0.
    qint64 count(const QString& key) const { return log->todaysUsage().value(key).toLongLong(); }
    QVariantMap stored() const { return defaults->dictionaryForKey(PVLDailyUsageLog::kUsageDataKey); }

    MarkedTexts texts;
    std::unique_ptr<PivolanAppDelegate> delegate;
    std::unique_ptr<pvl::ObjectContext> store;
    std::unique_ptr<PVLDailyUsageLog> log;
};

// A gesture's key has five parts joined by "::": class, type, action, a text describing the
// trigger, and the shortcut to send. Empty parts keep their separators, which is why the trackpad
// case has four colons in a row.
TEST_F(UsageLogTest, CounterKeysDescribeTheTrigger)
{
    makeLog();
    struct Case
    {
        const char* what;
        std::function<Gesture*()> make;
        QString key;
    };
    const Case cases[] = {
        {"command-shift-K",
         [&] {
             Gesture* g = row(9, 1, -1);
             g->setKeycode(40);
             // The modifiers come before the key's own code 40, in a fixed order: the next case
             // adds two more, and 56,55 keep their places behind 59,58.
             g->setModifierKeys(0x100000 | 0x20000);
             return g;
         },
         "9::1::-1::keys(56,55,40)::"},
        {"all four modifiers",
         [&] {
             Gesture* g = row(9, 2, -1);
             g->setKeycode(40);
             g->setModifierKeys(0x100000 | 0x20000 | 0x80000 | 0x40000);
             return g;
         },
         "9::2::-1::keys(59,58,56,55,40)::"},
        {"key sequence", [&] { return row(9, 624, 7); }, "9::624::7::sequence::"},
        {"drawing",
         [&] {
             Gesture* g = row(1000, 3, 8);
             g->setTrait(store->insert<Trait>());
             g->trait()->setBezierName("Circle");
             return g;
         },
         "1000::3::8::Circle::"},
        {"Touch Bar",
         [&] {
             Gesture* g = row(12, 4, 9);
             g->setDesc("Play");
             return g;
         },
         "12::4::9::Play::"},
        {"trackpad with a shortcut to send",
         [&] {
             Gesture* g = row(1, 5, -1);
             g->setShortcut("55,3");
             return g;
         },
         "1::5::-1::::keys(55,3)"},
    };
    for (const Case& c : cases) {
        Gesture* g = c.make();
        log->logGesture(g);
        EXPECT_EQ(count(c.key), 1) << c.what << ": " << log->todaysUsage().keys().join(" | ").toStdString();
        advance(1); // apart, so no case counts as a repeat of the one before
    }
    // A use logged without a row has a key of just two parts.
    log->logUsage(0, "3");
    EXPECT_EQ(count("0::3"), 1);
}

// The five swipes come at 0, 0.2, 0.4, 0.6 and 0.8 seconds. The last is more than 0.5 after the
// first and still not counted, so the gap is measured from the latest use, not from the counted
// one.
TEST_F(UsageLogTest, RepeatsWithinTheRepeatRateCountOnce)
{
    makeLog();
    Gesture* swipe = row(1, 100, 5, 0.5);
    Gesture* tap = row(1, 101, 6);
    for (int i = 0; i < 5; ++i) {
        log->logGesture(swipe);
        advance(0.2);
    }
    EXPECT_EQ(count("1::100::5::::"), 1);
    log->logGesture(tap);
    advance(0.2);
    // Only 0.4 seconds after the previous swipe, yet it counts: the tap in between ended the run
    // of repeats.
    log->logGesture(swipe);
    EXPECT_EQ(count("1::100::5::::"), 2);
    EXPECT_EQ(count("1::101::6::::"), 1);
}

TEST_F(UsageLogTest, EveryLoggedUseSetsTheLastTriggerVariables)
{
    makeLog();
    Gesture* g = row(1, 100, 42);
    log->logGesture(g);
    const QVariantMap temp = delegate->tempVariables();
    EXPECT_EQ(temp.value("PVLLastTriggeredAction").toLongLong(), 42);
    EXPECT_EQ(temp.value("PVLLastTriggeredUUID").toString(), g->uniqueIdentifier());
    EXPECT_DOUBLE_EQ(temp.value("PVLLastTriggerTime").toDouble(), clock.now() - 978307200.0);
}

TEST_F(UsageLogTest, WithLoggingOffNothingChanges)
{
    defaults->setBool(PVLDailyUsageLog::kEnableLoggingKey, false);
    makeLog();
    delegate->setTempVariable("PVLLastTriggeredAction", 1);
    log->logGesture(row(1, 100, 42));
    log->logUsage(0, "3");
    EXPECT_TRUE(log->todaysUsage().isEmpty());
    // Compares the whole map, so a newly added identifier or time would fail here as well as a
    // changed action.
    EXPECT_EQ(delegate->tempVariables(), (QVariantMap{{"PVLLastTriggeredAction", 1}}));

    // The stored setting is still off, so the use below counts through the new source alone,
    // without creating the log again.
    log->setLoggingEnabledSource([] { return true; }); // the tracker's mirror takes over
    log->logUsage(0, "3");
    EXPECT_EQ(count("0::3"), 1);
}

// Counted uses reach the stored table on the main thread's next turn, once for a burst:
// a quit that wrote the settings before its last steps, or a kill, keeps them.
TEST_F(UsageLogTest, UsesAreStoredSoonAfterTheyAreCountedWithoutAQuit)
{
    clock.setNow(localTime(2027, 5, 2, 12, 0, 0));
    makeLog();
    log->logUsage(0, "7");
    log->logGesture(row(1, 100, 42));
    EXPECT_TRUE(stored().value("2027-5-2").toMap().isEmpty()) << "not before the next turn";
    // No time passes: the write waits for a turn of the main thread, not for a delay.
    advance(0);
    const QVariantMap today = stored().value("2027-5-2").toMap();
    EXPECT_EQ(today.value("0::7").toLongLong(), 1);
    // Two counters, one for the plain use and one for the gesture, written together.
    EXPECT_EQ(today.size(), 2);
    // Counted on another thread: stored once the main thread has run its queue.
    std::thread([&] { log->logUsage(0, "7"); }).join();
    processEvents();
    advance(0);
    EXPECT_EQ(stored().value("2027-5-2").toMap().value("0::7").toLongLong(), 2);
    // The next start goes on from there, with no save in between.
    log.reset();
    makeLog();
    EXPECT_EQ(count("0::7"), 2);
}

TEST_F(UsageLogTest, MidnightSavesTheOldDayAndStartsFromZero)
{
    // Thirty seconds before midnight, so the 60 seconds below end at 0:00:30 on the next day.
    clock.setNow(localTime(2027, 3, 14, 23, 59, 30));
    makeLog();
    EXPECT_EQ(log->todaysKey(), "2027-3-14");
    log->logUsage(0, "1");
    log->logUsage(0, "1");
    advance(60); // the day check runs once a minute
    EXPECT_EQ(log->todaysKey(), "2027-3-15");
    EXPECT_TRUE(log->todaysUsage().isEmpty());
    EXPECT_EQ(stored().value("2027-3-14").toMap().value("0::1").toLongLong(), 2);

    log->logUsage(0, "1");
    log->saveUsageData();
    // Saving the new day must leave the old day's entry as it was, not add to it or replace the
    // table.
    EXPECT_EQ(stored().value("2027-3-14").toMap().value("0::1").toLongLong(), 2);
    EXPECT_EQ(stored().value("2027-3-15").toMap().value("0::1").toLongLong(), 1);

    // A later start on the same day continues that day's counters.
    log.reset();
    makeLog();
    EXPECT_EQ(count("0::1"), 1);
}

// Which day a use lands on depends on thread timing, so the test checks only that the two days add
// up to 4 × 5000 = 20000.
TEST_F(UsageLogTest, UsesCountedOnOtherThreadsDuringTheRolloverAreKept)
{
    clock.setNow(localTime(2027, 3, 14, 23, 59, 59));
    makeLog();
    log->setLoggingEnabledSource([] { return true; });
    constexpr int kThreads = 4, kUses = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kUses; ++i)
                log->logUsage(0, "1");
        });
    // The clock moves while the threads may still be counting, and the day check is called
    // directly instead of waiting for its timer.
    clock.setNow(localTime(2027, 3, 15, 0, 0, 1));
    log->checkDay();
    for (auto& t : threads)
        t.join();
    // Comes after the joins, so that the last counted uses are in the table too.
    log->saveUsageData();
    const qint64 total = stored().value("2027-3-14").toMap().value("0::1").toLongLong() +
        stored().value("2027-3-15").toMap().value("0::1").toLongLong();
    EXPECT_EQ(total, kThreads * kUses);
}
