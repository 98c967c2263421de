#include "PvlWaitUntil.h"
#include "TouchFixture.h"

#include "dispatch/PVLShortcutter.h"
#include "input/trackpad/PVLTouchObjectCreator.h"
#include "input/trackpad/TouchView.h"
#include "input/trackpad/TouchViewWC.h"
#include "platform/core/UserDefaults.h"

#include <QImage>
#include <QPainter>

#include <thread>

namespace {

constexpr int kW = 400;
constexpr int kH = 300;

QImage render(const TouchPoints& points, const TouchViewSettings& settings)
{
    QImage image(kW, kH, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QSizeF(kW, kH), points, settings);
    return image;
}

// The pixel at a normalised position measured from the bottom left, as the trackpad.
QColor at(const QImage& image, double x, double y)
{
    return image.pixelColor(std::min(kW - 1, int(x * kW)), std::min(kH - 1, int((1 - y) * kH)));
}

// A colour filled over the background with its alpha.
QColor over(double r, double g, double b, double a)
{
    const double bg[3] = {1.0, 1.0, 0.995};
    return QColor::fromRgbF(float(r * a + bg[0] * (1 - a)), float(g * a + bg[1] * (1 - a)),
                            float(b * a + bg[2] * (1 - a)));
}

const QColor kBackground = over(1, 1, 0.995, 1);
const QColor kLower = over(1.0, 0.968, 0.819, 1);
const QColor kUpper = over(1.0, 0.662, 0.393, 1);
const QColor kIgnored = over(0.815, 0.846, 0.846, 1);
const QColor kMiddle = over(0.928, 0.445, 0.346, 0.6);
const QColor kSide = over(0.632, 0.753, 0.928, 0.7);

std::string near(const QColor& got, const QColor& want)
{
    const int d = std::max(
        {std::abs(got.red() - want.red()), std::abs(got.green() - want.green()), std::abs(got.blue() - want.blue())});
    if (d <= 2)
        return {};
    return got.name().toStdString() + " instead of " + want.name().toStdString();
}

} // namespace

// Each area tag shades its area in its colours and leaves the rest as background.
TEST(LiveViewPaint, areaTagsShadeTheirAreas)
{
    TouchViewSettings base;
    base.tpThreeFingerTapRange2 = 0.3;
    base.leftIgnore2 = 0.1;
    base.rightIgnore2 = 0.9;
    base.upperIgnore2 = 0.9;
    base.lowerIgnore2 = 0.1;
    base.middleTapLeft = 0.4;
    base.middleTapRight = 0.6;
    base.middleClickLeft = 0.2;
    base.middleClickRight = 0.3;
    struct Probe
    {
        double x, y;
        QColor colour;
    };
    struct Case
    {
        const char* what;
        int tag;
        bool topCornersOnly, bottomCornersOnly;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"5: three-finger tap split at 0.3", 5, false, false, {{.5, .1, kLower}, {.5, .29, kLower}, {.5, .8, kUpper}}},
        {"4: ignored surface",
         4,
         false,
         false,
         {{.05, .5, kIgnored}, {.95, .5, kIgnored}, {.5, .95, kIgnored}, {.5, .05, kIgnored}, {.5, .5, kBackground}}},
        {"1: middle-tap zone", 1, false, false, {{.5, .5, kSide}, {.3, .5, kBackground}, {.7, .5, kBackground}}},
        {"0: middle-click zone", 0, false, false, {{.25, .5, kMiddle}, {.15, .5, kBackground}, {.5, .5, kBackground}}},
        {"2: bottom middle", 2, false, false, {{.5, .05, kMiddle}, {.5, .3, kBackground}, {.3, .05, kBackground}}},
        {"3: edge-tap zones in thirds",
         3,
         false,
         false,
         {{.5, .04, kMiddle},
          {.1, .04, kSide},
          {.8, .04, kSide},
          {.5, .96, kMiddle},
          {.1, .96, kSide},
          {.04, .5, kSide},
          {.96, .5, kSide},
          {.5, .5, kBackground}}},
        {"3: bottom corners only, top in thirds",
         3,
         false,
         true,
         {{.5, .04, kMiddle}, {.04, .04, kSide}, {.96, .04, kSide}, {.3, .04, kBackground}, {.3, .96, kSide}}},
        {"3: top corners only", 3, true, false, {{.3, .96, kBackground}, {.04, .96, kSide}, {.5, .96, kMiddle}}},
        {"6: nothing", 6, false, false, {{.5, .5, kBackground}, {.5, .05, kBackground}, {.05, .5, kBackground}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TouchViewSettings s = base;
        s.selectedAreaTag = c.tag;
        s.tpTopCornersOnly2 = c.topCornersOnly;
        s.tpBottomCornersOnly2 = c.bottomCornersOnly;
        const QImage image = render({}, s);
        for (const Probe& p : c.probes)
            EXPECT_EQ(near(at(image, p.x, p.y), p.colour), "") << "at " << p.x << ", " << p.y;
    }
}

// The ignored strips of the Magic Mouse surface, shaded over what lies below.
TEST(LiveViewPaint, ignoreViewShadesTheIgnoredStrips)
{
    QImage image(kW, kH, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PVLIgnoreView::paintIgnoredAreas(painter, QSizeF(kW, kH), 0.1, 0.8, 0.9, 0.2);
    painter.end();
    const QColor white(Qt::white);
    const QColor shade = QColor::fromRgbF(0.91f * 0.7f + 0.3f, 0.675f * 0.7f + 0.3f, 0.3f);
    const struct
    {
        double x, y;
        QColor colour;
    } probes[] = {{.05, .5, shade}, {.85, .5, shade}, {.5, .1, shade},
                  {.5, .95, shade}, {.5, .5, white},  {.75, .5, white}};
    for (const auto& p : probes)
        EXPECT_EQ(near(at(image, p.x, p.y), p.colour), "") << "at " << p.x << ", " << p.y;
}

// A contact is filled with the grey of its pressure scaled by its device; one that
// presses harder than its size suggests gets a halo around it.
TEST(LiveViewPaint, contactsAreShadedByPressureWithAHalo)
{
    TouchViewSettings none;
    none.selectedAreaTag = 6;
    const auto contact = [](double force, double multiplier) {
        return TouchPoint{0.5, 0.5, 3, 8, 8, 0, force, multiplier};
    };
    // The darkest pixel of the row through the centre where a halo's outline would be
    // (its half width is ln(20 * 7) * 8 * 1.5 * 1.8 / 2 + 0.25, about 53 pixels).
    const auto haloInk = [](const QImage& image) {
        int darkest = 255;
        for (int x = kW / 2 + 48; x <= kW / 2 + 58; ++x)
            darkest = std::min(darkest, image.pixelColor(x, kH / 2).red());
        return darkest;
    };
    struct Case
    {
        const char* what;
        double force, multiplier;
        int grey; // 255 * (1 - force * multiplier / 2000)
        bool halo;
    };
    const Case cases[] = {
        {"force 100 on a pad that scales by 1.5: grey 0.925 and a halo (20 > 3.3)", 100, 1.5, 236, true},
        {"force 100 at scale 1: grey 0.95", 100, 1.0, 242, true},
        {"force 10: almost white, no halo (2 < 3.3)", 10, 1.5, 253, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = render({contact(c.force, c.multiplier)}, none);
        const QColor centre = image.pixelColor(kW / 2, kH / 2);
        EXPECT_NEAR(centre.red(), c.grey, 1);
        EXPECT_EQ(centre.red(), centre.blue());
        if (c.halo)
            EXPECT_LT(haloInk(image), 200);
        else
            EXPECT_GE(haloInk(image), 250);
    }
    // A contact without a position is not drawn; one with a size of no measure neither.
    const QImage nan =
        render({TouchPoint{qQNaN(), 0.5, 3, 8, 8, 0, 100, 1}, TouchPoint{0.5, 0.5, qQNaN(), 8, 8, 0, 10, 1}}, none);
    EXPECT_EQ(near(nan.pixelColor(kW / 2, kH / 2), kBackground), "");
}

// Two contacts are joined by a line; each ellipse sits where its contact is.
TEST(LiveViewPaint, ellipsesSitAtTheContactsJoinedByALine)
{
    TouchViewSettings none;
    none.selectedAreaTag = 6;
    const QImage image =
        render({TouchPoint{0.25, 0.25, 1, 8, 8, 0, 400, 1}, TouchPoint{0.75, 0.75, 1, 8, 8, 0, 400, 1}}, none);
    // Filled with grey 0.8 at both centres, 0.5 ln 7 * 8 * 1.8 wide.
    EXPECT_NEAR(at(image, 0.25, 0.25).red(), 204, 1);
    EXPECT_NEAR(at(image, 0.75, 0.75).red(), 204, 1);
    // The line between them crosses the middle; the other diagonal stays empty.
    int darkest = 255;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            darkest = std::min(darkest, image.pixelColor(kW / 2 + dx, kH / 2 + dy).red());
    EXPECT_LT(darkest, 200);
    EXPECT_EQ(near(at(image, 0.75, 0.25), kBackground), "");
}

class LiveViewTest : public TouchTest
{
protected:
    void TearDown() override
    {
        PVLShortcutter::sharedInstance()->setViewOnly(false);
        PVLTouchObjectCreator::sharedInstance().setLiveViewActive(false);
        TouchTest::TearDown();
    }
    PVLTouchObjectCreator& creator() { return PVLTouchObjectCreator::sharedInstance(); }
    static MultitouchContact contact(float x, float y)
    {
        MultitouchContact c{};
        c.x = x;
        c.y = y;
        c.size = 1;
        c.majorAxis = 8;
        c.minorAxis = 8;
        c.pressure = 50;
        return c;
    }
};

// Opening the window twice shows one window in view-only mode; closing it ends view-
// only mode and the conversion of frames.
TEST_F(LiveViewTest, windowOpensOnceInViewOnlyModeAndClosesBothOff)
{
    TouchViewWC controller;
    EXPECT_EQ(creator().delegateWC(), &controller);
    EXPECT_FALSE(creator().liveViewActive());
    controller.showWindow();
    controller.showWindow();
    EXPECT_TRUE(controller.isWindowVisible());
    EXPECT_TRUE(PVLShortcutter::sharedInstance()->viewOnly());
    EXPECT_TRUE(creator().liveViewActive());

    const MultitouchContact frame[2] = {contact(0.2f, 0.3f), contact(0.6f, 0.7f)};
    creator().generateLiveViewPoints(frame, 2, 1.5);
    const TouchPoints points = controller.touchView()->points();
    ASSERT_EQ(points.size(), 2);
    EXPECT_FLOAT_EQ(points[1].x, 0.6f);
    EXPECT_FLOAT_EQ(points[1].y, 0.7f);
    EXPECT_EQ(points[1].force, 50);
    EXPECT_EQ(points[1].forceMultiplier, 1.5);
    processEvents();

    controller.window()->close();
    EXPECT_FALSE(PVLShortcutter::sharedInstance()->viewOnly());
    EXPECT_FALSE(creator().liveViewActive());
    // Closed: frames make no points.
    creator().generateLiveViewPoints(frame, 1, 1.0);
    EXPECT_EQ(controller.touchView()->points().size(), 2);
}

// The controller leaves the hand-over before its window goes, under the frames' lock:
// frames delivered meanwhile on another thread never reach a view on its way out.
TEST_F(LiveViewTest, framesDuringTheControllersEndReachNoDeadView)
{
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    creator().setLiveViewActive(true);
    std::thread delivery([&] {
        const MultitouchContact frame[1] = {contact(0.5f, 0.5f)};
        while (!stop.load()) {
            creator().generateLiveViewPoints(frame, 1, 1.0);
            ++frames;
        }
    });
    for (int i = 0; i < 20; ++i) {
        auto controller = std::make_unique<TouchViewWC>();
        controller->showWindow();
        const int before = frames.load();
        EXPECT_TRUE(pvlWaitUntil([&] { return frames.load() >= before + 5; }, 10000));
        controller.reset();
        creator().setLiveViewActive(true);
        PVLShortcutter::sharedInstance()->setViewOnly(false);
    }
    stop = true;
    delivery.join();
    EXPECT_EQ(creator().delegateWC(), nullptr);
    processEvents();
}

// Settings changed while the user is away apply with the next frame.
TEST_F(LiveViewTest, settingsChangedWhileIdleApplyAtTheNextInput)
{
    TouchView view;
    view.setSelectedAreaTag(5);
    auto& defaults = pvl::UserDefaults::standard();
    defaults.setDouble(QStringLiteral("tpThreeFingerTapRange"), 0.3);
    processEvents();
    EXPECT_NEAR(view.settings().tpThreeFingerTapRange2, 0.3, 1e-6);

    advance(30);
    defaults.setDouble(QStringLiteral("tpThreeFingerTapRange"), 0.6);
    processEvents();
    EXPECT_NEAR(view.settings().tpThreeFingerTapRange2, 0.3, 1e-6);
    desktop.noteUserInput();
    view.newPoints({TouchPoint{0.5, 0.5, 1, 8, 8, 0, 10, 1}});
    processEvents();
    EXPECT_NEAR(view.settings().tpThreeFingerTapRange2, 0.6, 1e-6);
    EXPECT_EQ(view.settings().selectedAreaTag, 5);
}
