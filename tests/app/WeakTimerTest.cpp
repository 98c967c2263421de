/*
 * Checks on the test clock that a weak timer calls its target while that exists, ends itself once
 * the target is gone, and can be cancelled early.
 */
#include "PvlTest.h"

#include "app/PVLWeakTimer.h"

#include <QObject>

namespace {

class Target : public QObject
{
public:
    void tick(QObject* sender) { senders << sender; }
    QList<QObject*> senders;
};

} // namespace

class WeakTimerTest : public PvlTest
{ };

TEST_F(WeakTimerTest, RepeatingTimerStopsOnceItsTargetIsGone)
{
    auto target = std::make_unique<Target>();
    // Points into the target, so it may be read only before the reset below.
    QList<QObject*>* seen = &target->senders;
    pvl::Timer timer = PVLWeakTimer::scheduledTimerWithTimeInterval(0.5, target.get(), &Target::tick, true);
    // Firings fall at 0.5, 1.0 and 1.5 seconds, which makes three.
    advance(1.6);
    ASSERT_EQ(seen->size(), 3);
    EXPECT_EQ(*seen, (QList<QObject*>{nullptr, nullptr, nullptr})); // never the timer, never a sender
    EXPECT_TRUE(timer.isValid());

    const int pendingBefore = clock.pendingCount();
    target.reset(); // the timer does not keep it alive
    EXPECT_TRUE(timer.isValid());
    advance(0.5); // the next firing finds no target and ends the timer
    EXPECT_FALSE(timer.isValid());
    EXPECT_EQ(clock.pendingCount(), pendingBefore - 1);
}

TEST_F(WeakTimerTest, OneShotFiresOnceAndEarlyCancelStopsIt)
{
    Target target;
    int calls = 0;
    // The count rises only when the callback receives the target itself.
    pvl::Timer once = PVLWeakTimer::scheduledTimerWithTimeInterval(
        1.0, &target, [&](QObject* t) { calls += t == &target; }, false);
    advance(5);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(once.isValid());

    pvl::Timer repeating = PVLWeakTimer::scheduledTimerWithTimeInterval(1.0, &target, &Target::tick, true);
    // Fires at 1 and 2 seconds; the five seconds after the cancel must add nothing.
    advance(2);
    repeating.cancel();
    advance(5);
    EXPECT_EQ(target.senders.size(), 2);
}

TEST_F(WeakTimerTest, OneShotWhoseTargetIsGoneNeverCalls)
{
    int calls = 0;
    pvl::Timer timer;
    {
        // The inner scope destroys the target before the timer is due.
        Target target;
        timer = PVLWeakTimer::scheduledTimerWithTimeInterval(
            1.0, &target, [&](QObject*) { ++calls; }, false);
    }
    advance(2);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(timer.isValid());
    EXPECT_EQ(clock.pendingCount(), 0);
}
