/*
 * Timers run on a virtual clock that moves only when a test advances it or sleeps on it, so due
 * times can be compared exactly and no test waits for real time. The later tests use real threads
 * instead: a worker hands closures to the main thread, which has to process events until the
 * worker reports that it is done.
 */
#include "PvlTest.h"

#include "platform/core/MainThread.h"

#include <QCoreApplication>
#include <QThread>

#include <thread>

using pvl::Timer;

class ClockTest : public PvlTest
{ };

TEST_F(ClockTest, DelayedClosuresRunInDueOrderWithTheirOwnTime)
{
    std::vector<std::pair<int, double>> ran;
    const double t0 = clock.now();
    clock.callAfter(2.0, [&] { ran.push_back({2, clock.now() - t0}); });
    clock.callAfter(1.0, [&] { ran.push_back({1, clock.now() - t0}); });
    clock.callAfter(1.0, [&] { ran.push_back({3, clock.now() - t0}); }); // same time: schedule order
    clock.callAfter(0, [&] { ran.push_back({0, clock.now() - t0}); });

    // The step to 1.5 runs the closures due at 0 and 1, and each reads its own due time rather
    // than the end of the step. The one due at 2 waits for the next half second.
    clock.advance(1.5);
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[0], std::make_pair(0, 0.0));
    EXPECT_EQ(ran[1], std::make_pair(1, 1.0));
    EXPECT_EQ(ran[2], std::make_pair(3, 1.0));
    EXPECT_DOUBLE_EQ(clock.now() - t0, 1.5);

    clock.advance(0.5);
    ASSERT_EQ(ran.size(), 4u);
    EXPECT_EQ(ran[3], std::make_pair(2, 2.0));
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(ClockTest, CancelledClosureNeverRuns)
{
    int runs = 0;
    Timer t = clock.callAfter(1.0, [&] { ++runs; });
    EXPECT_TRUE(t.isValid());
    t.cancel();
    EXPECT_FALSE(t.isValid());
    clock.advance(5);
    EXPECT_EQ(runs, 0);
}

TEST_F(ClockTest, RepeatingTimerFiresEachIntervalUntilCancelledFromInside)
{
    int runs = 0;
    // The timer is declared before it is assigned so that the closure can capture it and cancel it
    // from inside.
    Timer t;
    t = clock.callEvery(10.0, 1.0, [&] {
        if (++runs == 3)
            t.cancel();
    });
    clock.advance(9.99);
    EXPECT_EQ(runs, 0);
    // From 10 on, the timer would fire once a second up to 109, a hundred times. The third run, at
    // 12, cancels it.
    clock.advance(100);
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(t.isValid());
}

TEST_F(ClockTest, ClosureScheduledWhileAdvancingRunsWhenDueWithinTheSameAdvance)
{
    std::vector<double> at;
    const double t0 = clock.now();
    clock.callAfter(1, [&] {
        at.push_back(clock.now() - t0);
        // The inner delay counts from the closure's own time, 1, and not from the end of the
        // advance, so it falls due at 2 and still runs within the step to 3.
        clock.callAfter(1, [&] { at.push_back(clock.now() - t0); });
    });
    clock.advance(3);
    EXPECT_EQ(at, (std::vector<double>{1, 2}));
}

TEST_F(ClockTest, SleepAdvancesVirtualTimeAndRunsWhatFallsDue)
{
    bool ran = false;
    clock.callAfter(0.5, [&] { ran = true; });
    const double before = clock.now();
    pvl::clock().sleepFor(1.0);
    EXPECT_TRUE(ran);
    EXPECT_DOUBLE_EQ(clock.now() - before, 1.0);
}

TEST_F(ClockTest, CurrentDateTimeMatchesNow)
{
    clock.setNow(86400.25);
    EXPECT_EQ(clock.currentDateTime().toMSecsSinceEpoch(), 86400250);
}

TEST_F(ClockTest, ClockNowReadsTheInstalledClockOrTheRealOne)
{
    clock.setNow(86400.25);
    EXPECT_EQ(pvl::clockNow(), 86400.25);
    pvl::setClock(nullptr);
    // The real clock's time, between two reads of the real clock.
    pvl::RealClock real;
    const double before = real.now();
    const double now = pvl::clockNow();
    const double after = real.now();
    // The test clock is put back before the results are checked, so nothing after this point reads
    // real time.
    pvl::setClock(&clock);
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(MainThreadTest, RunSyncRunsAtOnceOnMainThreadAndWaitsFromOtherThreads)
{
    ASSERT_TRUE(pvl::MainThread::isMainThread());
    bool ranInline = false;
    pvl::MainThread::runSync([&] { ranInline = true; });
    EXPECT_TRUE(ranInline);

    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        EXPECT_FALSE(pvl::MainThread::isMainThread());
        pvl::MainThread::runSync([&] { ranOnMain = pvl::MainThread::isMainThread(); });
        // runSync returns only after the closure ran.
        EXPECT_TRUE(ranOnMain.load());
        workerDone = true;
    });
    // The worker is blocked in runSync until its closure has run here, so joining it without
    // processing events first would wait forever.
    while (!workerDone)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(ranOnMain.load());
}

TEST(MainThreadTest, RunSyncFromWorkerReentersSafelyWhenClosureHopsAgain)
{
    std::atomic<int> depth{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        pvl::MainThread::runSync([&] {
            ++depth;
            // Already on the main thread: the nested hop runs inline instead of deadlocking.
            pvl::MainThread::runSync([&] { ++depth; });
        });
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(depth.load(), 2);
}
