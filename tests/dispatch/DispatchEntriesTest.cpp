// The dispatch entries: the hop to the main thread, URLs, the delayed dispatch and the
// queries that answer without running anything.

#include "DispatchTestSupport.h"

#include "dispatch/PVLRunOrigin.h"
#include "platform/core/MainThread.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Rows are configured as label, app, trigger type and action number. A run leaves a line in the
// journal, so row "t" with action 10 reads "action 10 t rest 0", and an empty journal means that
// nothing ran.
class DispatchEntriesTest : public DispatchTest
{
protected:
    // One question in a table: a label for failure messages, the rows and state to prepare, and
    // the answer. Answers are qint64 so that action numbers and yes or no share one type.
    struct QueryCase
    {
        const char* name;
        std::function<void()> setUp;
        qint64 expected;
    };
    // Asks the same question of a fresh store set up by each case.
    void expectAnswers(const std::function<qint64()>& ask, const std::vector<QueryCase>& cases)
    {
        for (const QueryCase& c : cases) {
            SCOPED_TRACE(c.name);
            // The store is emptied before each set-up, so rows from one case cannot answer for the
            // next.
            freshStore();
            c.setUp();
            EXPECT_EQ(ask(), c.expected);
        }
    }
    // Runs work on a second thread while the main thread serves its queue, until the
    // work is done.
    void onOtherThread(const std::function<void()>& work)
    {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
            // The loop sleeps until an event arrives, so setting the flag alone could leave it
            // asleep for good. The flag is set before the post, so the woken loop sees it.
            pvl::MainThread::post([] {}); // wakes the loop below
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        worker.join();
    }
};

// The public entry may be called from another thread: the action runs on the main thread and the
// caller still gets the result.
TEST_F(DispatchEntriesTest, DispatchFromAnotherThreadRunsOnTheMainThread)
{
    row("t", front(), 101, 10);
    QThread* mainThread = QCoreApplication::instance()->thread();
    QThread* ranOn = nullptr;
    engine->onAction = [&](qint64, Gesture*) { ranOn = QThread::currentThread(); };

    bool result = false;
    bool direct = true;
    onOtherThread([&] {
        result = shortcutter->performShortcutOrActionForGestureID(101);
        // The dispatch proper refuses to run off the main thread.
        direct = shortcutter->performShortcutOrActionForGestureIDReal(101, false, QString(), QVariant(), QString(), 0);
    });
    EXPECT_TRUE(result);
    EXPECT_FALSE(direct);
    EXPECT_EQ(ranOn, mainThread);
    // A single line, so the refused direct call ran nothing.
    EXPECT_EQ(journal.lines, QStringList({"action 10 t rest 0"}));
}

// A URL holds either a trigger type or a row's unique identifier. The type form has run by the
// time the call returns, while the identifier form waits for the main queue.
TEST_F(DispatchEntriesTest, Urls)
{
    row("sleep", global(), 605, 10);
    Gesture* byId = row("byId", front(), 900, 20);
    ASSERT_EQ(byId->uniqueIdentifier().size(), 36);

    shortcutter->performActionForURL("pvl://605");
    EXPECT_EQ(journal.lines, QStringList({"action 10 sleep rest 0"}));

    journal = DispatchJournal();
    shortcutter->performActionForURL("pvl://" + byId->uniqueIdentifier());
    EXPECT_TRUE(journal.lines.isEmpty()); // runs later, on the main queue
    processEvents();
    EXPECT_EQ(journal.lines, QStringList({"action 20 byId rest 0"}));

    journal = DispatchJournal();
    // Type 605 is configured, so the first and fourth would run if their scheme were accepted; the
    // scheme is matched by case. The others hold nothing, or text that is neither a number nor a
    // known identifier.
    for (const char* ignored : {"http://605", "pvl://", "pvl://abc", "PVL://605", "pvl://0123456789X"})
        shortcutter->performActionForURL(ignored);
    // Identifier runs are deferred, so the queue must be served before an empty journal proves
    // anything.
    processEvents();
    EXPECT_TRUE(journal.lines.isEmpty());
}

// The origin is read inside the action, while the run is under way. The identifier run comes later
// from the queue and must still carry the URL mark; the direct call afterwards shows that the mark
// does not stick.
TEST_F(DispatchEntriesTest, UrlRunsAreMarkedAsComingFromOutside)
{
    row("sleep", global(), 605, 10);
    Gesture* byId = row("byId", front(), 900, 20);
    QStringList origins;
    engine->onAction = [&](qint64, Gesture*) { origins << PVLRunOriginName(PVLCurrentRunOrigin()); };
    shortcutter->performActionForURL("pvl://605");
    shortcutter->performActionForURL("pvl://" + byId->uniqueIdentifier());
    processEvents();
    // The same trigger reported by its recogniser is the user's own input.
    shortcutter->performShortcutOrActionForGestureID(605);
    EXPECT_EQ(origins, QStringList({"URL scheme", "URL scheme", "local"}));
}

// Running by identifier is deferred to the main queue, as with URLs. The lookup gives a null
// pointer for an empty or unknown identifier.
TEST_F(DispatchEntriesTest, RunByIdentifier)
{
    Gesture* g = row("g", front(), 900, 20);
    shortcutter->performActionForGestureke(g->uniqueIdentifier());
    EXPECT_TRUE(journal.lines.isEmpty());
    processEvents();
    EXPECT_EQ(journal.lines, QStringList({"action 20 g rest 0"}));

    EXPECT_EQ(shortcutter->findGestureWithUUID(g->uniqueIdentifier()), g);
    EXPECT_EQ(shortcutter->findGestureWithUUID(QString()), nullptr);
    EXPECT_EQ(shortcutter->findGestureWithUUID("no such row"), nullptr);
}

// The return value tells at once whether the type has something to run; the run itself comes when
// the delay is over. One request can be pending at a time.
TEST_F(DispatchEntriesTest, DelayedDispatch)
{
    row("t", front(), 101, 10);
    EXPECT_FALSE(shortcutter->performShortcutOrActionForGestureIDDelayedBy(102, 0.3)); // nothing configured
    EXPECT_TRUE(shortcutter->performShortcutOrActionForGestureIDDelayedBy(101, 0.3));
    processEvents();
    // 0.29 seconds is just short of the delay, and the next step brings the total to 0.31.
    advance(0.29);
    EXPECT_TRUE(journal.lines.isEmpty());
    advance(0.02);
    EXPECT_EQ(journal.lines, QStringList({"action 10 t rest 0"}));

    // A second request replaces the pending one; stopping cancels it.
    journal = DispatchJournal();
    shortcutter->performShortcutOrActionForGestureIDDelayedBy(101, 0.3);
    processEvents();
    shortcutter->performShortcutOrActionForGestureIDDelayedBy(101, 0.5);
    processEvents();
    advance(1.0);
    // One second covers both delays, so a surviving first request would have added a second line.
    EXPECT_EQ(journal.lines, QStringList({"action 10 t rest 0"}));

    journal = DispatchJournal();
    shortcutter->performShortcutOrActionForGestureIDDelayedBy(101, 0.3);
    processEvents();
    // Cancelling has to work from another thread too.
    onOtherThread([&] { shortcutter->stopDelayTimer(); });
    advance(1.0);
    EXPECT_TRUE(journal.lines.isEmpty());
}

// With the second argument true the call only answers whether the type has something to run, and
// the journal stays empty.
TEST_F(DispatchEntriesTest, CheckOnlyRunsNothing)
{
    row("t", front(), 101, 10);
    EXPECT_TRUE(shortcutter->performShortcutOrActionForGestureID(101, true));
    EXPECT_FALSE(shortcutter->performShortcutOrActionForGestureID(102, true));
    EXPECT_TRUE(journal.lines.isEmpty());
}

// Pins the order of preference when several rows share a type, and -1 as the answer when none
// applies. App rows win over global ones, and a row for exactly the held modifiers wins over a row
// without any.
TEST_F(DispatchEntriesTest, ActionNumberForAType)
{
    expectAnswers(
        [&] { return shortcutter->getActionForGestureID(101); },
        {
            {"nothing configured", [] {}, -1},
            {"app row", [&] { row("a", front(), 101, 42); }, 42},
            {"app row before global row",
             [&] {
                 // The global row is added first, so the app row does not win merely by coming
                 // first.
                 row("g", global(), 101, 7);
                 row("a", front(), 101, 42);
             },
             42},
            {"global row", [&] { row("g", global(), 101, 7); }, 7},
            {"keyboard shortcut with binding", [&] { row("k", front(), 101, -1)->setShortcut("55,0"); }, 0},
            {"keyboard shortcut without binding", [&] { row("k", front(), 101, -1)->setShortcut("5"); }, -1},
            {"global row for other modifiers still answers",
             [&] { row("g", global(), 101, 7)->setModifierKeys(0x100000); }, 7},
            {"app row for other modifiers does not", [&] { row("a", front(), 101, 7)->setModifierKeys(0x100000); }, -1},
            {"switched-off preset", [&] { row("a", front(), 101, 42, preset(0)); }, -1},
            {"held modifiers exactly before none",
             [&] {
                 // Both rows fit the app, and the one without modifiers is added first; the held
                 // modifiers decide.
                 heldFlags = 0x100000;
                 row("none", front(), 101, 7);
                 row("cmd", front(), 101, 42)->setModifierKeys(0x100000);
             },
             42},
            {"true activation group",
             [&] {
                 // The third argument lists the groups that are true now, which lets a row stored
                 // under the group "Reading" answer.
                 context.set(kFrontBundle, kFrontName, {"Reading"});
                 row("gr", app("Reading", "Reading", 3), 101, 9);
             },
             9},
            {"no frontmost app and no group: global row ignored",
             [&] {
                 // With no app identity and no group the answer is -1, even though a global row
                 // exists.
                 context.set(QString(), QString());
                 row("g", global(), 101, 7);
             },
             -1},
        });
}

// A yes or no question that differs from the action number in places. An app row with action 0
// counts as not configured, and a keyboard shortcut row counts even without a binding, where the
// action number would be -1.
TEST_F(DispatchEntriesTest, IsTypeConfigured)
{
    expectAnswers([&] { return qint64(shortcutter->checkShortcutOrActionForGestureID(101)); },
                  {
                      {"nothing configured", [] {}, 0},
                      {"app row with an action", [&] { row("a", front(), 101, 5); }, 1},
                      {"app row with action 0", [&] { row("a", front(), 101, 0); }, 0},
                      {"keyboard shortcut", [&] { row("k", front(), 101, -1); }, 1},
                      {"global row", [&] { row("g", global(), 101, 5); }, 1},
                      {"other trackpad", [&] { row("t", front(), 101, 5)->setIsTouchpad(5); }, 0},
                      {"other modifiers", [&] { row("a", front(), 101, 5)->setModifierKeys(0x100000); }, 0},
                      {"switched-off preset", [&] { row("a", front(), 101, 5, preset(0)); }, 0},
                      {"row without modifiers while command held",
                       [&] {
                           // A row that asks for no modifiers still counts while one is held.
                           heldFlags = 0x100000;
                           row("a", front(), 101, 5);
                       },
                       1},
                  });
}

// The lookups return rows without running them. The tests compare labels, so both the choice and
// the order of the rows are checked.
TEST_F(DispatchEntriesTest, FindQueries)
{
    Gesture* down = row("down", front(), 101, 10);
    down->setTriggerOnDown(1);
    Gesture* up = row("up", front(), 101, 11);
    // "up" gets order 1 while "down" and "other" keep their default, which puts it last when the
    // rows are sorted.
    up->setOrder(1);
    Gesture* other = row("other", front(), 102, 12);
    Gesture* action = child(down, "action", 13, 1);

    auto labels = [](const QList<Gesture*>& rows) {
        QStringList out;
        for (const Gesture* g : rows)
            out.append(rowLabel(g));
        return out;
    };
    EXPECT_EQ(labels(shortcutter->findGesturesWithID(101, QString(), QVariant(), QString(), -1)),
              QStringList({"down", "up"}));
    // The fifth argument filters by trigger moment: 1 keeps rows that fire on down, 0 the rest,
    // and -1 takes both.
    EXPECT_EQ(labels(shortcutter->findGesturesWithID(101, QString(), QVariant(), QString(), 1)), QStringList({"down"}));
    EXPECT_EQ(labels(shortcutter->findGesturesWithID(101, QString(), QVariant(), QString(), 0)), QStringList({"up"}));
    // With the last argument true the child action is added after the rows themselves.
    EXPECT_EQ(labels(shortcutter->findGesturesWithID(101, QString(), QVariant(), QString(), -1, 0, true)),
              QStringList({"down", "up", "action"}));
    EXPECT_EQ(labels(shortcutter->findGesturesWithIDs({101, 102}, QString(), QVariant(), QString(), 1, 0, false)),
              QStringList({"down"}));
    // The extra 1 at the end gives the sorted result across both types, so "other" of type 102
    // comes before "up" of type 101.
    EXPECT_EQ(labels(shortcutter->findGesturesWithIDs({101, 102}, QString(), QVariant(), QString(), -1, 0, false, 1)),
              QStringList({"down", "other", "up"}));
    // The sixth argument is a filter as well: with 1 none of these rows match, while 0 finds them
    // above.
    EXPECT_TRUE(shortcutter->findGesturesWithID(101, QString(), QVariant(), QString(), -1, 1).isEmpty());
    (void)other;
    (void)action;
}

} // namespace
