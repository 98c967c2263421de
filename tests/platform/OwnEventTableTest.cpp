// The own-event table: which observed events are taken for the program's posts.

#include "PvlTest.h"

#include "platform/events/OwnEventTable.h"
#include "platform/events/RawInputEvent.h"

namespace {

using pvl::OwnEventTable;
using Kind = OwnEventTable::Kind;

class OwnEventTableTest : public PvlTest
{
protected:
    OwnEventTable table;
};

TEST_F(OwnEventTableTest, ObservedEventsTakeTheOldestMatchingPost)
{
    // The markers differ although two posts share kind and detail, so the value returned tells
    // which post was taken. The button press repeats detail 54 to show that the detail alone does
    // not decide.
    table.add(Kind::KeyPress, 54, 1);
    table.add(Kind::KeyPress, 37, 2);
    table.add(Kind::KeyPress, 54, 3);
    table.add(Kind::ButtonPress, 54, 4);
    const struct
    {
        Kind kind;
        int detail;
        std::optional<qint64> marker;
    } observed[] = {
        {Kind::KeyRelease, 54, std::nullopt}, // kind must match
        {Kind::KeyPress, 55, std::nullopt}, // and detail
        {Kind::KeyPress, 54, 1}, // oldest first
        {Kind::KeyPress, 54, 3},
        {Kind::KeyPress, 54, std::nullopt}, // each post marks one event only
        {Kind::ButtonPress, 54, 4},
        {Kind::KeyPress, 37, 2},
    };
    // The order of the rows matters, as a successful take removes its post and a miss removes
    // nothing. Four hits for four posts leave the table empty.
    for (const auto& o : observed)
        EXPECT_EQ(table.take(o.kind, o.detail), o.marker) << int(o.kind) << " " << o.detail;
    EXPECT_EQ(table.size(), 0u);
}

TEST_F(OwnEventTableTest, PostsThatNeverCameBackExpire)
{
    // Post 7 is taken at an age of exactly kLifetime. Post 8, added at that moment, is kLifetime +
    // 0.01 old at the last take.
    table.add(Kind::Motion, 0, 7);
    advance(OwnEventTable::kLifetime);
    table.add(Kind::Motion, 0, 8);
    EXPECT_EQ(table.take(Kind::Motion, 0), 7); // exactly at its lifetime it still counts
    advance(OwnEventTable::kLifetime + 0.01);
    // The user's motion a second later is not taken for the lost post.
    EXPECT_EQ(table.take(Kind::Motion, 0), std::nullopt);
    // Post 8 was never handed out, so the table must have dropped it as expired.
    EXPECT_EQ(table.size(), 0u);
}

TEST_F(OwnEventTableTest, TheTableKeepsAtMostItsCapacity)
{
    // The bound is inclusive, so kCapacity + 1 posts go in, with details 0 to kCapacity. The extra
    // one pushes out the oldest, detail 0, and detail 1 stays.
    for (size_t i = 0; i <= OwnEventTable::kCapacity; ++i)
        table.add(Kind::KeyPress, int(i), qint64(i));
    EXPECT_EQ(table.size(), OwnEventTable::kCapacity);
    EXPECT_EQ(table.take(Kind::KeyPress, 0), std::nullopt);
    EXPECT_EQ(table.take(Kind::KeyPress, 1), 1);
}

TEST(RawInputEventStreamTest, HandlersMaySubscribeAndUnsubscribeWhileAnEventIsDelivered)
{
    pvl::RawInputEventStream stream;
    QList<QString> calls;
    pvl::RawInputEventStream::SubscriptionId first = 0;
    first = stream.subscribe([&](const pvl::RawInputEvent& e) {
        calls << QStringLiteral("first %1").arg(e.keyCode);
        // The handler goes on using its captures after unsubscribing itself, so the stream must
        // keep a running handler alive until it returns. The handler added here misses the event
        // in progress and sees the next one, after "second".
        stream.unsubscribe(first);
        stream.subscribe([&](const pvl::RawInputEvent& e2) { calls << QStringLiteral("late %1").arg(e2.keyCode); });
    });
    stream.subscribe([&](const pvl::RawInputEvent& e) { calls << QStringLiteral("second %1").arg(e.keyCode); });
    pvl::RawInputEvent e;
    e.keyCode = 1;
    stream.publish(e);
    e.keyCode = 2;
    stream.publish(e);
    EXPECT_EQ(calls, (QList<QString>{"first 1", "second 1", "second 2", "late 2"}));
}

} // namespace
