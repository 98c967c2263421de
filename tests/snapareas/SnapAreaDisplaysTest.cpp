// Displays and their stored records: matching through serial numbers, models, places and
// frames; identical monitors; merging; the fallback to the screen list; the frame
// conversions between a display's own coordinates and the window mover's.

#include "SnapAreaTestSupport.h"

namespace {

using Monitor = SnapAreaTest::Monitor;

int displayRecordCount(pvl::ObjectContext& store)
{
    return int(store.fetch<HLVCDisplay>(HLVCDisplay::fetchRequest()).size());
}

// A stored record as an earlier run left it.
HLVCDisplay* storedDisplay(pvl::ObjectContext& store, const QString& serial, qint64 vendor, qint64 model,
                           const QRectF& frameBottomLeft)
{
    auto* d = store.insert<HLVCDisplay>();
    d->setSerialNumber(serial);
    d->setVendor(vendor);
    d->setModel(model);
    d->setResolution(QStringLiteral("{%1, %2}").arg(frameBottomLeft.width()).arg(frameBottomLeft.height()));
    d->setScreenFrame(HLVStringFromRect(frameBottomLeft));
    return d;
}

class SnapAreaDisplaysTest : public SnapAreaTest
{ };

} // namespace

TEST_F(SnapAreaDisplaysTest, IdenticalMonitorsGetARecordEachUnlessTheExactCheckIsOff)
{
    // Same serial number, model, vendor and resolution, side by side.
    const QList<Monitor> twins = {{{0, 0, 1920, 1080}, 0x4c2d, 3000, 123456},
                                  {{1920, 0, 1920, 1080}, 0x4c2d, 3000, 123456}};
    setMonitors(twins);
    make();
    ASSERT_EQ(centre->dragPointWCs().size(), 2u);
    HLVCDisplay* left = recordOf(0);
    HLVCDisplay* right = recordOf(1);
    ASSERT_TRUE(left && right);
    EXPECT_NE(left, right);
    EXPECT_EQ(displayRecordCount(*store), 2);
    EXPECT_EQ(right->screenFrame(), "{{1920, 0}, {1920, 1080}}");
    EXPECT_EQ(left->serialNumber(), "123456");

    // The next start finds the same record for each monitor (the place decides between
    // the two answers of the serial number), and keeps their areas with them.
    HLVDragPoint* area = addArea(right, right, {10, 10, 100, 100}, {0, 0, 960, 1080});
    centre.reset();
    make();
    EXPECT_EQ(recordOf(0), left);
    EXPECT_EQ(recordOf(1), right);
    EXPECT_EQ(area->sitsOnDisplay(), right);
    EXPECT_EQ(displayRecordCount(*store), 2);
    EXPECT_EQ(centre->currentlyConnectedDisplays(), (QList<HLVCDisplay*>{left, right}));

    // With the exact check off, a fresh store gives both monitors one record.
    centre.reset();
    store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
    defaults->setBool("PVLSnapAreaDisableExactDisplayCheck", true);
    make();
    EXPECT_EQ(recordOf(0), recordOf(1));
    EXPECT_EQ(displayRecordCount(*store), 1);
}

TEST_F(SnapAreaDisplaysTest, DisplaysWithoutASerialNumberAreMatchedByModelNearTheirPlaceOrByTheirFrame)
{
    // The monitor (bottom-left frame of the display being matched: (0, 0, 1920, 1080)),
    // what the store held, and which stored record it gets (-1: a new one).
    const struct
    {
        const char* name;
        Monitor monitor;
        QList<HLVCDisplay*> (*stored)(pvl::ObjectContext&);
        int expected;
    } rows[] = {
        {"model and vendor, a little lower than before",
         {{0, 0, 1920, 1080}, 7, 99, 42},
         [](pvl::ObjectContext& s) {
             return QList<HLVCDisplay*>{storedDisplay(s, "42", 7, 99, {0, -200, 1920, 1080})};
         },
         0},
        {"model and vendor, but it was beside the main display: its frame string decides",
         {{0, 0, 1920, 1080}, 7, 99, 42},
         [](pvl::ObjectContext& s) {
             return QList<HLVCDisplay*>{storedDisplay(s, "42", 7, 99, {1920, 0, 1920, 1080}),
                                        storedDisplay(s, "0", 0, 0, {0, 0, 1920, 1080})};
         },
         1},
        {"another model at the same place: its frame string still matches",
         {{0, 0, 1920, 1080}, 7, 99, 0},
         [](pvl::ObjectContext& s) {
             return QList<HLVCDisplay*>{storedDisplay(s, "0", 7, 55, {0, 0, 1920, 1080})};
         },
         0},
        {"no vendor (a virtual display) and another frame: a new record",
         {{0, 0, 1920, 1080}, 0, 0, 0},
         [](pvl::ObjectContext& s) {
             return QList<HLVCDisplay*>{storedDisplay(s, "0", 0, 0, {0, 0, 1280, 1024})};
         },
         -1},
        {"a serial number of four digits is matched by it, wherever the display was",
         {{0, 0, 1920, 1080}, 7, 99, 4242},
         [](pvl::ObjectContext& s) {
             return QList<HLVCDisplay*>{storedDisplay(s, "4242", 7, 99, {5000, 3000, 1920, 1080})};
         },
         0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        centre.reset();
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        master = PvlRows::addPreset(*store, "Master", 2);
        const QList<HLVCDisplay*> stored = r.stored(*store);
        setMonitors({r.monitor});
        make();
        HLVCDisplay* got = recordOf(0);
        if (r.expected < 0) {
            EXPECT_FALSE(stored.contains(got));
            EXPECT_EQ(displayRecordCount(*store), stored.size() + 1);
        } else {
            EXPECT_EQ(got, stored[r.expected]);
        }
        // The record now describes the display as it is.
        EXPECT_EQ(got->screenFrame(), "{{0, 0}, {1920, 1080}}");
        EXPECT_EQ(got->displayID(), 1);
    }
}

TEST_F(SnapAreaDisplaysTest, AMergeMovesTheAreasToTheKeptRecordAndDeletesTheOthers)
{
    make();
    HLVCDisplay* kept = storedDisplay(*store, "0", 0, 0, {0, 0, 1920, 1080});
    HLVCDisplay* extra = storedDisplay(*store, "0", 0, 0, {0, 0, 1920, 1080});
    HLVDragPoint* onKept = addArea(kept, kept, {0, 0, 50, 50}, {0, 0, 960, 1080});
    HLVDragPoint* onExtra = addArea(extra, kept, {0, 0, 50, 50}, {0, 0, 960, 1080});
    HLVDragPoint* toExtra = addArea(kept, extra, {0, 0, 50, 50}, {0, 0, 960, 1080});

    EXPECT_EQ(centre->mergeDisplays({kept, extra}), kept);
    EXPECT_EQ(onKept->sitsOnDisplay(), kept);
    EXPECT_EQ(onExtra->sitsOnDisplay(), kept);
    EXPECT_EQ(toExtra->snapsToDisplay(), kept);
    EXPECT_EQ(kept->displayedDragPoints().size(), 3);
    EXPECT_EQ(kept->snappedDragPoints().size(), 3);
    EXPECT_TRUE(extra->isDeleted());
    EXPECT_FALSE(store->fetch<HLVCDisplay>(HLVCDisplay::fetchRequest()).contains(extra));

    // Two stored records of one display found at start are merged the same way.
    HLVCDisplay* again = storedDisplay(*store, "0", 0, 0, {0, 0, 1920, 1080});
    HLVDragPoint* onAgain = addArea(again, again, {0, 0, 50, 50}, {0, 0, 960, 1080});
    setMonitors({{{0, 0, 1920, 1080}}});
    centre.reset();
    make();
    EXPECT_EQ(onAgain->sitsOnDisplay(), recordOf(0));
    EXPECT_EQ(onExtra->sitsOnDisplay(), recordOf(0));
    int sameFrame = 0;
    for (HLVCDisplay* d : store->fetch<HLVCDisplay>(HLVCDisplay::fetchRequest()))
        sameFrame += d->screenFrame() == "{{0, 0}, {1920, 1080}}";
    EXPECT_EQ(sameFrame, 1);
}

TEST_F(SnapAreaDisplaysTest, WhenTheDisplayListFailsTheScreensStandIn)
{
    displays.setFailure("no RandR");
    make();
    ASSERT_EQ(centre->dragPointWCs().size(), 2u);
    EXPECT_EQ(controller(1).correspondingDisplay().displayID, 2);
    EXPECT_EQ(controller(1).correspondingDisplay().screenFrame, QRectF(1920, 0, 1920, 1080));
    EXPECT_TRUE(controller(0).correspondingDisplay().isMain);
    EXPECT_NE(recordOf(0), recordOf(1));

    // A display change builds the controllers anew from the list that works again.
    displays.setFailure({});
    setMonitors({{{0, 0, 2560, 1440}}});
    displays.postChange();
    ASSERT_EQ(centre->dragPointWCs().size(), 1u);
    EXPECT_EQ(recordOf(0)->screenFrame(), "{{0, 0}, {2560, 1440}}");
}

TEST_F(SnapAreaDisplaysTest, FramesConvertBetweenADisplayAndTheWindowMover)
{
    // A 1080-high main display and one right of it; and a display above the main one.
    setMonitors({{{0, 0, 1920, 1080}}, {{1920, 0, 1920, 1080}}, {{0, -900, 1440, 900}}});
    make();
    const struct
    {
        int display;
        QRectF global; // top-left, origin at the main display's top left
        QRectF local; // origin at the display's bottom left, y up
    } rows[] = {
        {0, {0, 0, 100, 100}, {0, 980, 100, 100}},
        {0, {100, 880, 200, 200}, {100, 0, 200, 200}},
        {1, {2000, 0, 100, 100}, {80, 980, 100, 100}},
        {2, {10, -900, 100, 100}, {10, 800, 100, 100}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.display);
        EXPECT_EQ(controller(r.display).convertForScreen(r.global), r.local);
        EXPECT_EQ(controller(r.display).convertBack(r.local), r.global);
    }

    // Storing an area's target picks the display the rectangle lies on most.
    HLVDragPoint* area = addArea(recordOf(0), recordOf(0), {0, 0, 10, 10}, {});
    EXPECT_EQ(centre->getWindowDimensionsRelativeToContainingScreenForFrame({1900, 100, 400, 300}, area),
              QRectF(-20, 680, 400, 300));
    EXPECT_EQ(area->snapsToDisplay(), recordOf(1));
    EXPECT_EQ(centre->findMonitorWhichContainsRect({1900, 100, 400, 300}), QRectF(1920, 0, 1920, 1080));
    EXPECT_EQ(centre->findCoreDataMonitorWhichContainsSnappingFrame({5000, 5000, 10, 10}), recordOf(0));
}
