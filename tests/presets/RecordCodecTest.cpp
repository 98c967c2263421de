// The dispatcher copies rows through trigger records given as dictionaries: a row copied
// that way writes the same record as the row it came from.

#include "RecordFixtures.h"

#include "presets/PVLTriggerRecordsCodec.h"

namespace {

class RecordCodecTest : public RecordTest
{ };

TEST_F(RecordCodecTest, RowsCopiedThroughDictionariesWriteTheSameRecord)
{
    PVLTriggerRecordsCodec codec;
    for (const RecordFixtures::Case& c : RecordFixtures::cases()) {
        if (!c.sameTextAfterRoundTrip)
            continue;
        SCOPED_TRACE(c.name);
        Gesture* row = c.build(*source);
        const QVariantMap record = codec.convertGestureToJSON(row);
        ASSERT_FALSE(record.isEmpty());
        Gesture* copy = codec.importTrigger(record, target->preset, nullptr);
        ASSERT_TRUE(copy);
        EXPECT_EQ(write(copy).toStdString(), write(row).toStdString());
    }
    EXPECT_TRUE(target->save());
}

TEST_F(RecordCodecTest, NothingToReadGivesNoRow)
{
    PVLTriggerRecordsCodec codec;
    EXPECT_TRUE(codec.convertGestureToJSON(nullptr).isEmpty());
    EXPECT_EQ(codec.importTrigger({}, target->preset, nullptr), nullptr);
    // No preset given and no running program to name its master preset.
    EXPECT_EQ(codec.importTrigger({{"PVLTriggerType", 1}}, nullptr, nullptr), nullptr);
}

} // namespace
