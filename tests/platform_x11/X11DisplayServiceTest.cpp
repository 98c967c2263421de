// The displays of a real X server (Xvfb, whose outputs carry no EDID) through RandR,
// split into two monitors with xrandr, as the desktop's screen list numbers them; and
// the identification read from EDID blocks.

#include "PvlTest.h"
#include "PvlXDisplaySuite.h"

#include "platform/displays/DisplayService.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11DisplayService.h"

namespace {

class X11DisplayServiceTest : public PvlXDisplaySuite<PvlTest>
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        x = std::make_unique<pvl::X11Connection>(display->name());
        ASSERT_TRUE(x->isConnected());
    }
    void TearDown() override
    {
        x.reset();
        PvlTest::TearDown();
    }
    std::unique_ptr<pvl::X11Connection> x;
};

// An EDID block's first 16 bytes: header, maker "DEL" (0x10ac), product 0xa0c3,
// serial 0x4c4c3538.
QByteArray edidStart()
{
    return QByteArray::fromHex("00ffffffffffff0010acc3a038354c4c");
}

} // namespace

TEST(X11DisplayServiceEdid, TheIdentificationComesFromTheBlocksFirstBytes)
{
    const auto id = pvl::X11DisplayService::parseEdid(edidStart() + QByteArray(112, '\0'));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->vendor, 0x10ac);
    EXPECT_EQ(id->product, 0xa0c3);
    EXPECT_EQ(id->serial, 0x4c4c3538);
    // Too short, or not an EDID block at all.
    EXPECT_FALSE(pvl::X11DisplayService::parseEdid(edidStart().left(15)));
    EXPECT_FALSE(pvl::X11DisplayService::parseEdid(QByteArray(128, '\xff')));
    EXPECT_FALSE(pvl::X11DisplayService::parseEdid({}));
}

TEST_F(X11DisplayServiceTest, TwoMonitorsOfOneScreenAreTwoDisplaysAsTheScreenListNumbersThem)
{
    pvl::X11DisplayService service(*x);
    pvl::X11Desktop desktopOfX(*x);

    const auto one = service.activeDisplays();
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1);
    EXPECT_TRUE(one->first().isMain);

    ASSERT_TRUE(display->run("xrandr", {"--setmonitor", "pvl-left", "960/254x1080/286+0+0", "screen"}));
    ASSERT_TRUE(display->run("xrandr", {"--setmonitor", "pvl-right", "960/254x1080/286+960+0", "none"}));
    // (Xvfb announces no change for monitors made this way: the list is read anew.)

    const auto two = service.activeDisplays();
    ASSERT_TRUE(two);
    ASSERT_EQ(two->size(), 2);
    const QList<pvl::Screen> screens = desktopOfX.screens();
    ASSERT_EQ(screens.size(), 2);
    for (const pvl::DisplayDescription& d : *two) {
        SCOPED_TRACE(d.displayID);
        // Xvfb's outputs carry no EDID: no identification, so matching goes by frame.
        EXPECT_EQ(d.serialNumber, 0);
        EXPECT_EQ(d.vendorID, 0);
        EXPECT_EQ(d.modelNumber, 0);
        EXPECT_EQ(d.physicalSize, QSizeF(254, 286));
        EXPECT_EQ(std::count_if(screens.begin(), screens.end(),
                                [&](const pvl::Screen& s) { return s.displayNumber == d.displayID; }),
                  1);
    }
    EXPECT_NE(two->at(0).displayID, two->at(1).displayID);
    EXPECT_EQ(std::count_if(two->begin(), two->end(), [](const auto& d) { return d.isMain; }), 1);

    ASSERT_TRUE(display->run("xrandr", {"--delmonitor", "pvl-left"}));
    ASSERT_TRUE(display->run("xrandr", {"--delmonitor", "pvl-right"}));
}
