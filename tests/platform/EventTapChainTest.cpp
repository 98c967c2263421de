// The tap chain: delivery order, listen and active taps, swallowing, masks, switching,
// the pseudo-events and failed creations, driven through the simulated source.

#include "platform/events/EventTapChain.h"
#include "platform/events/SimEventTapSource.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace pvl;

namespace {

TapEvent event(TapEventType type)
{
    TapEvent e(type);
    e.setLocation({10, 20});
    return e;
}

// A chain of named taps that write their names into a trace when called.
class ChainFixture : public ::testing::Test
{
protected:
    enum class Does
    {
        Pass,
        Swallow,
        Stamp
    };

    // Creates a tap and hooks it in, and returns null when the creation failed. The callback
    // writes its name first and acts afterwards, so a tap that swallows an event still appears in
    // the trace. Switch-off notices are marked with a suffix, which keeps them apart from real
    // events.
    std::shared_ptr<InputTap> add(const QString& name, EventTapLocation location, EventTapPlacement placement,
                                  EventTapOptions options = EventTapOptions::Default, Does does = Does::Pass,
                                  TapEventMask mask = ~TapEventMask(0))
    {
        auto tap =
            chain.createTap({location, placement, options, mask},
                            [this, name, does](InputTap&, TapEventType type, TapEvent& e) -> TapEvent* {
                                trace << (isTapPseudoEvent(type) ? name + ":notice" : name);
                                if (does == Does::Swallow)
                                    return nullptr;
                                // Adding 1 to the field, rather than setting it, makes the number
                                // of changes that took effect readable from the event: 0 for none,
                                // 1 for one.
                                if (does == Does::Stamp)
                                    e.setIntegerValueField(TapEventField::EventSourceUserData,
                                                           e.integerValueField(TapEventField::EventSourceUserData) + 1);
                                return &e;
                            });
        if (tap)
            tap->addToRunLoop();
        return tap;
    }

    // The source is built on the chain, so the chain has to be declared before it and outlives it.
    EventTapChain chain;
    SimEventTapSource source{chain};
    QStringList trace;
};

using H = EventTapLocation;
using P = EventTapPlacement;

TEST_F(ChainFixture, deliversHidBeforeSessionAndHeadBeforeTail)
{
    // The taps are added out of order on purpose. A head insert goes in front of those already
    // there, so hidHead2 comes before hidHead1, while tail appends keep their order. The returned
    // pointers are dropped, and the taps are still expected to be called, so the chain has to keep
    // them alive.
    add("sessionTail1", H::Session, P::TailAppend);
    add("hidTail1", H::HID, P::TailAppend);
    add("sessionHead1", H::Session, P::HeadInsert);
    add("hidHead1", H::HID, P::HeadInsert);
    add("hidTail2", H::HID, P::TailAppend);
    add("hidHead2", H::HID, P::HeadInsert);

    ASSERT_TRUE(source.inject(event(TapEventType::LeftMouseDown)));
    EXPECT_EQ(trace, QStringList({"hidHead2", "hidHead1", "hidTail1", "hidTail2", "sessionHead1", "sessionTail1"}));
}

TEST_F(ChainFixture, listenTapsNeitherChangeNorSwallowAndASwallowEndsDelivery)
{
    struct Case
    {
        const char* name;
        Does listenDoes;
        Does activeDoes;
        bool passes;
        qint64 userData; // of the event that got through
        QStringList trace;
    };
    // The listening tap comes first in each case. Its swallow or change must leave the event at 0
    // for the two after it, while the same acts by the active tap either raise the value to 1 or
    // stop the event before "last".
    const Case cases[] = {
        {"listen swallow is ignored", Does::Swallow, Does::Pass, true, 0, {"listen", "active", "last"}},
        {"listen change is not seen", Does::Stamp, Does::Pass, true, 0, {"listen", "active", "last"}},
        {"active change reaches later taps", Does::Pass, Does::Stamp, true, 1, {"listen", "active", "last"}},
        {"active swallow ends delivery", Does::Pass, Does::Swallow, false, 0, {"listen", "active"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        auto listen = add("listen", H::HID, P::HeadInsert, EventTapOptions::ListenOnly, c.listenDoes);
        auto active = add("active", H::HID, P::TailAppend, EventTapOptions::Default, c.activeDoes);
        auto last = add("last", H::Session, P::TailAppend);
        const auto out = source.inject(event(TapEventType::ScrollWheel));
        EXPECT_EQ(out.has_value(), c.passes);
        // A swallowed event leaves nothing to read, so the user data is compared only when
        // something got through.
        if (out) {
            EXPECT_EQ(out->integerValueField(TapEventField::EventSourceUserData), c.userData);
        }
        EXPECT_EQ(trace, c.trace);
        // The chain outlives the loop's pointers, so taps left in it would write their names into
        // the next case's trace.
        for (auto& t : {listen, active, last})
            chain.removeTap(t);
    }
}

// Three taps each fail a different condition for the mouse move: one has a mask for clicks only,
// one is switched off and one was never added to the run loop.
TEST_F(ChainFixture, onlySwitchedOnHookedInTapsOfTheMaskSeeAnEvent)
{
    auto clicks = add("clicks", H::HID, P::HeadInsert, EventTapOptions::Default, Does::Pass,
                      tapEventMaskBit(TapEventType::LeftMouseDown));
    auto off = add("off", H::HID, P::HeadInsert);
    off->setEnabled(false);
    auto notHooked = chain.createTap({H::HID, P::HeadInsert, EventTapOptions::Default, ~TapEventMask(0)},
                                     [this](InputTap&, TapEventType, TapEvent& e) {
                                         trace << "notHooked";
                                         return &e;
                                     });
    source.inject(event(TapEventType::LeftMouseDown));
    source.inject(event(TapEventType::MouseMoved));
    EXPECT_EQ(trace, QStringList({"clicks"}));
    EXPECT_TRUE(chain.wants(TapEventType::LeftMouseDown));
    // The two idle taps have masks that take in every type, so this is false only if switched-off
    // and unhooked taps are left out of the answer.
    EXPECT_FALSE(chain.wants(TapEventType::MouseMoved));
    // Both events pass, including the move that no tap was called for: having no taker is not the
    // same as being swallowed.
    EXPECT_EQ(source.passed().size(), 2);
}

TEST_F(ChainFixture, theDesktopSwitchingATapOffTellsItsCallback)
{
    auto tap = add("tap", H::HID, P::HeadInsert);
    // The time-out both switches the tap off and calls it with a notice. The click that follows
    // adds nothing to the trace, and switching the tap on again by hand gives no notice, so the
    // two entries come from the two forced switch-offs.
    source.timeOut(*tap);
    EXPECT_FALSE(tap->isEnabled());
    source.inject(event(TapEventType::LeftMouseDown));
    tap->setEnabled(true);
    source.disableByUserInput(*tap);
    EXPECT_EQ(trace, QStringList({"tap:notice", "tap:notice"}));
}

TEST_F(ChainFixture, creationsMayFailOrGiveInvalidTaps)
{
    // The outcomes are used up in order, one per creation. Once the queue is empty, as for the
    // third tap, creations succeed again.
    source.queueCreationOutcomes({EventTapChain::CreationOutcome::Failed, EventTapChain::CreationOutcome::Invalid});
    EXPECT_EQ(add("failed", H::HID, P::HeadInsert), nullptr);
    // An invalid tap is an object and not null, so callers have to ask isValid() as well. It is
    // created directly here because add() would hook it in and drop the answer that is checked
    // below.
    auto invalid = chain.createTap({}, [](InputTap&, TapEventType, TapEvent& e) { return &e; });
    ASSERT_NE(invalid, nullptr);
    EXPECT_FALSE(invalid->isValid());
    EXPECT_FALSE(invalid->addToRunLoop());
    EXPECT_TRUE(add("fine", H::HID, P::HeadInsert)->isValid());
    // The count takes in attempts that failed, not only the taps that came out of them.
    EXPECT_EQ(source.creationCount(), 3);
}

TEST_F(ChainFixture, grabsAreListedWithTheirTapAndReportedWhenChanged)
{
    int changes = 0;
    chain.setGrabsChangedHandler([&] { ++changes; });
    auto tap = add("tap", H::HID, P::HeadInsert);
    const EventGrab button8{EventGrab::Kind::Button, 7, 0, 0};
    const auto id = chain.addGrab(button8, tap);
    EXPECT_EQ(chain.grabs(), QList<EventGrab>({button8}));
    EXPECT_EQ(chain.tapForGrab(button8), tap);
    chain.removeGrab(id);
    // Removing the same id again finds nothing and reports nothing, so the handler ran twice in
    // all: once for the addition and once for the first removal.
    chain.removeGrab(id);
    EXPECT_TRUE(chain.grabs().isEmpty());
    EXPECT_EQ(changes, 2);
}

TEST(TapEventTest, fieldsReadZeroUntilSetAndCompareByValue)
{
    TapEvent a(TapEventType::ScrollWheel);
    EXPECT_EQ(a.integerValueField(TapEventField::ScrollWheelEventPointDeltaAxis1), 0);
    a.setDoubleValueField(TapEventField::ScrollWheelEventFixedPtDeltaAxis1, 1.5);
    a.setIntegerValueField(TapEventField::EventSourceUnixProcessID, 42);
    TapEvent b(TapEventType::ScrollWheel);
    b.setIntegerValueField(TapEventField::EventSourceUnixProcessID, 42);
    b.setDoubleValueField(TapEventField::ScrollWheelEventFixedPtDeltaAxis1, 1.5);
    // The second event gets its fields in the opposite order, and one of them is set to 0 where
    // the first event never set it. Both must still be equal, so neither the order nor an explicit
    // zero may count as a difference.
    b.setIntegerValueField(TapEventField::ScrollWheelEventPointDeltaAxis1, 0);
    EXPECT_EQ(a, b);
    EXPECT_DOUBLE_EQ(a.doubleValueField(TapEventField::ScrollWheelEventFixedPtDeltaAxis1), 1.5);
    b.setIntegerValueField(TapEventField::EventSourceUnixProcessID, 43);
    EXPECT_FALSE(a == b);
}

} // namespace
