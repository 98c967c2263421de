#include "platform/core/BackgroundJob.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Work that waits until it is let go, then records that it ran and on which thread.
struct HeldWork
{
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    bool done = false; // plain: what the work writes must be seen after the wait
    std::thread::id ranOn;

    std::function<void()> work()
    {
        return [this] {
            std::unique_lock<std::mutex> lock(mutex);
            released.wait(lock, [this] { return go; });
            lock.unlock();
            ranOn = std::this_thread::get_id();
            done = true;
        };
    }
    void release()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            go = true;
        }
        released.notify_one();
    }
};

} // namespace

TEST(BackgroundJobTest, RunsOnAThreadOfItsOwnAndIsWaitedFor)
{
    HeldWork held;
    pvl::BackgroundJob job(held.work());
    held.release();
    job.waitForFinished();
    EXPECT_TRUE(held.done);
    EXPECT_NE(held.ranOn, std::this_thread::get_id());
    job.waitForFinished(); // a second wait returns at once
    pvl::BackgroundJob().waitForFinished(); // so does one with nothing to do
}

// Work in flight is never cut off: a job that goes, or is replaced, waits for it first.
TEST(BackgroundJobTest, GoingOrReplacedJobFinishesItsWorkFirst)
{
    HeldWork going;
    {
        pvl::BackgroundJob job(going.work());
        going.release();
    }
    EXPECT_TRUE(going.done);

    HeldWork replaced;
    HeldWork next;
    pvl::BackgroundJob job(replaced.work());
    replaced.release();
    job = pvl::BackgroundJob(next.work());
    EXPECT_TRUE(replaced.done);
    next.release();
    pvl::BackgroundJob moved(std::move(job));
    moved.waitForFinished();
    EXPECT_TRUE(next.done);
}
