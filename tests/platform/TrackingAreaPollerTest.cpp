// The pointer poller that stands in for hover events: entered and exited calls found by
// polling on the virtual clock, the assume-inside start, held buttons, the display that
// holds an area, and owners that change the list from their calls.

#include "PvlTest.h"

#include "platform/displays/TrackingAreaPoller.h"
#include "platform/events/PointerSystem.h"
#include "platform/sim/SimPointerSystem.h"

namespace {

using P = pvl::TrackingAreaPoller;

// Runs a poller against a simulated pointer. Owners made by add() write their calls to log, and
// step() moves the pointer, lets one poll fall due and hands back what was logged since the last
// time.
class TrackingAreaPollerTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        pvl::setPointerSystem(&pointer);
    }
    void TearDown() override
    {
        // Polling ends while the pointer system is still installed, so no poll can run after it is
        // gone.
        poller.stopPolling();
        // The global pointer refers to a member of this fixture and must be cleared before the
        // fixture is destroyed.
        pvl::setPointerSystem(nullptr);
        PvlTest::TearDown();
    }
    // The name is captured by value because the owner outlives this call. The default display is
    // an empty rectangle, which ties the area to no display.
    P::AreaId add(const QString& name, const QRectF& rect, quint32 options, const QRectF& display = {})
    {
        return poller.addTrackingArea(
            rect, options, P::Owner{[this, name] { log << "enter " + name; }, [this, name] { log << "exit " + name; }},
            display);
    }
    // The pointer goes to p; the next poll (0.1 s later) reports what changed.
    QStringList step(const QPointF& p)
    {
        desktop.setPointerLocation(p);
        // The extra millisecond carries the clock just past the due time of the poll.
        advance(P::kInterval + 0.001);
        // Taking the log also empties it, so each step returns only its own calls.
        return std::exchange(log, {});
    }

    pvl::SimPointerSystem pointer;
    P poller;
    QStringList log;
};

// Enter and exit calls at any time, with or without a held button.
constexpr quint32 kDrag = P::MouseEnteredAndExited | P::ActiveAlways | P::EnabledDuringMouseDrag;

} // namespace

TEST_F(TrackingAreaPollerTest, PollingReportsEnteringAndLeavingEveryTenthOfASecond)
{
    // On both axes a covers 100 to 150 and b covers 140 to 190, so they overlap between 140 and
    // 150. At 145 the pointer is in both and only b is new; at 170 it has left a alone.
    add("a", {100, 100, 50, 50}, kDrag);
    add("b", {140, 140, 50, 50}, kDrag);
    desktop.setPointerLocation({120, 120});
    advance(1);
    EXPECT_TRUE(log.isEmpty()) << "nothing before polling starts";
    poller.startPolling();
    desktop.setPointerLocation({120, 120});
    advance(0.05);
    EXPECT_TRUE(log.isEmpty()) << "the first poll is 0.1 s after the start";
    // Together with the 0.05 s above this makes 0.101 s, just past the first poll.
    advance(0.051);
    EXPECT_EQ(std::exchange(log, {}), QStringList{"enter a"});
    EXPECT_EQ(step({145, 145}), QStringList{"enter b"});
    EXPECT_EQ(step({170, 170}), QStringList{"exit a"});
    // The right and bottom edges lie outside.
    EXPECT_EQ(step({190, 170}), QStringList{"exit b"});
    EXPECT_EQ(step({189, 189}), QStringList{"enter b"});
    poller.stopPolling();
    // The pointer leaves b here, yet no exit comes because polling has stopped.
    EXPECT_TRUE(step({0, 0}).isEmpty());
    EXPECT_FALSE(poller.isPolling());
}

TEST_F(TrackingAreaPollerTest, OptionsDecideWhatIsReported)
{
    // Each row tries an area from 0 to 40 on both axes with the pointer at start, then at 300,
    // then at 20. Assume-inside begins as if the pointer were in the area: from 10 there is no
    // enter, only the exit at 300, while from 500 the first poll already reports the exit and 300
    // adds nothing.
    const struct
    {
        const char* name;
        quint32 options;
        QRectF display;
        bool buttonHeld;
        QPointF start;
        QStringList expected; // start, then out, then in again
    } rows[] = {
        {"plain", kDrag, {}, false, {10, 10}, {"enter a", "exit a", "enter a"}},
        {"assume inside: only an exit until the pointer left once",
         kDrag | P::AssumeInside,
         {},
         false,
         {10, 10},
         {"exit a", "enter a"}},
        {"assume inside, started outside: the exit comes at once",
         kDrag | P::AssumeInside,
         {},
         false,
         {500, 500},
         {"exit a", "enter a"}},
        {"a held button without the drag option: nothing", P::MouseEnteredAndExited, {}, true, {10, 10}, {}},
        {"a held button with it", kDrag, {}, true, {10, 10}, {"enter a", "exit a", "enter a"}},
        {"the pointer off the area's display", kDrag, {50, 0, 100, 100}, false, {10, 10}, {}},
        {"no entered and exited option", P::ActiveAlways, {}, false, {10, 10}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const P::AreaId id = add("a", {0, 0, 40, 40}, r.options, r.display);
        pointer.setPressedMouseButtons(r.buttonHeld ? pvl::PointerSystem::kLeftButtonMask : 0);
        poller.startPolling();
        QStringList got = step(r.start);
        got += step({300, 300});
        got += step({20, 20});
        EXPECT_EQ(got, r.expected);
        poller.stopPolling();
        // Removing the area drops its inside state as well, so the next row starts anew.
        poller.removeTrackingArea(id);
    }
}

TEST_F(TrackingAreaPollerTest, OwnersMayRemoveAndAddAreasFromTheirCalls)
{
    // The ids are declared ahead because the owner captures them by reference; second gets its
    // value only after that owner is made, but before the first poll calls it.
    P::AreaId second = 0;
    P::AreaId third = 0;
    P::AreaId first = poller.addTrackingArea({0, 0, 100, 100}, kDrag,
                                             P::Owner{[&] {
                                                          log << "enter first";
                                                          // The owner removes its own area while its call is
                                                          // running and goes on using its captures, so the
                                                          // poller has to keep the callable alive until it
                                                          // returns.
                                                          poller.removeTrackingArea(first);
                                                          poller.removeTrackingArea(second);
                                                          // An area added during a poll is first looked at in
                                                          // the next one: the step to 50 logs only "enter
                                                          // first", the step to 51 "enter third".
                                                          third = add("third", {0, 0, 100, 100}, kDrag);
                                                      },
                                                      {}});
    second = add("second", {0, 0, 100, 100}, kDrag);
    poller.startPolling();
    EXPECT_EQ(step({50, 50}), QStringList{"enter first"}) << "a removed area is not called";
    EXPECT_EQ(step({51, 50}), QStringList{"enter third"});
    EXPECT_EQ(poller.areaCount(), 1);
    // Moving an area keeps its inside state. The pointer was in third, and the new rectangle no
    // longer holds it, so the next poll reports an exit.
    poller.updateTrackingArea(third, {200, 200, 10, 10});
    EXPECT_EQ(step({52, 50}), QStringList{"exit third"});
}
