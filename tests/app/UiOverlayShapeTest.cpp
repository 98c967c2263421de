// Overlays as a desktop without a compositor needs them (shaped to their outlines, not
// screen-sized translucent windows), and HUD texts that stay inside the HUD.

#include "PvlTest.h"

#include "PvlWaitUntil.h"
#include "app/ui/DBOverlayWindowBkgrnd.h"
#include "app/ui/HighlightWindowController.h"
#include "app/ui/PVLOverlayShape.h"
#include "platform/displays/Compositing.h"

#include <QApplication>
#include <QImage>
#include <QPainterPath>
#include <QWidget>

namespace {

class FixedCompositing : public pvl::CompositingProbe
{
public:
    bool running = true;
    bool compositorRunning() const override { return running; }
};

class UiOverlayShapeTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        pvl::setCompositingProbe(&compositing);
    }
    void TearDown() override
    {
        pvl::setCompositingProbe(nullptr);
        PvlTest::TearDown();
    }
    // The columns in which the image differs from the reference: [first, last].
    static std::pair<int, int> differingColumns(const QImage& a, const QImage& b)
    {
        int first = a.width(), last = -1;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return {first, last};
    }
    FixedCompositing compositing;
};

TEST_F(UiOverlayShapeTest, HudTextsStayInsideTheHud)
{
    // The HUD's fixed look: 220 points square, a white border 5 wide.
    constexpr int kSize = 220, kBorder = 5;
    auto render = [](const QString& big, const QString& little) {
        PVLOverlayView view;
        view.resize(kSize, kSize);
        view.setFillColor(Qt::darkBlue);
        view.setStrokeColor(Qt::white);
        view.setBorderWidth(kBorder);
        view.setCornerRadius(20);
        view.setBigText(big);
        view.setLittleText(little);
        QImage image(kSize, kSize, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        view.render(&image);
        return image;
    };
    const QImage empty = render({}, {});
    const struct
    {
        const char* big;
        const char* little;
    } cases[] = {
        {"Audit HUD", ""},
        {"Hi", "A little text far too long to stand on one line of the HUD"},
        {"Supercalifragilistic expialidocious", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.big);
        const auto [first, last] =
            differingColumns(render(QString::fromUtf8(c.big), QString::fromUtf8(c.little)), empty);
        ASSERT_LE(first, last) << "the text is drawn";
        // Clear of the border on both sides: nothing is cut off at the HUD's edges.
        EXPECT_GT(first, kBorder);
        EXPECT_LT(last, kSize - 1 - kBorder);
    }
}

TEST_F(UiOverlayShapeTest, WithoutACompositorOverlaysShowOnlyTheirOutlines)
{
    using PVLOverlayShape::outline;
    EXPECT_EQ(outline(QRect(10, 10, 100, 50), 4), QRegion(10, 10, 100, 50) - QRegion(14, 14, 92, 42));
    EXPECT_EQ(outline(QRect(0, 0, 6, 6), 4), QRegion(0, 0, 6, 6));
    EXPECT_TRUE(outline(QRect()).isEmpty());

    // The edge-snap preview's window covers the screen; only the preview's band shows.
    const QRectF screen(0, 0, 800, 600), preview(100, 50, 300, 200);
    for (const bool composited : {true, false}) {
        SCOPED_TRACE(composited ? "with a compositor" : "without a compositor");
        compositing.running = composited;
        DBOverlayWindowBkgrnd window(QColor(0, 0, 255, 80), Qt::white, preview, 5, false, true, preview, screen);
        window.show();
        const QRegion expected = composited ? QRegion() : outline(preview.toRect());
        EXPECT_TRUE(pvlWaitUntil([&] { return window.mask() == expected; })) << window.mask().boundingRect().x();
    }

    // The highlight window is its own outline, following its frame.
    compositing.running = false;
    HighlightWindowController highlight;
    highlight.showWindow();
    highlight.setHighlightFrame(QRectF(20, 20, 200, 100), false);
    EXPECT_TRUE(pvlWaitUntil([&] { return highlight.window()->mask() == outline(QRect(0, 0, 200, 100), 3); }));
}

TEST_F(UiOverlayShapeTest, AStrokeRegionCoversTheTrailOnly)
{
    QPainterPath trail(QPointF(10, 10));
    trail.lineTo(110, 10);
    const QRegion region = PVLOverlayShape::strokeRegion(trail, 6);
    EXPECT_TRUE(region.contains(QPoint(60, 10)));
    EXPECT_TRUE(region.contains(QPoint(60, 12)));
    EXPECT_FALSE(region.contains(QPoint(60, 20)));
    EXPECT_FALSE(region.contains(QPoint(120, 10)));
    EXPECT_TRUE(PVLOverlayShape::strokeRegion(QPainterPath(), 6).isEmpty());
    // An empty shape keeps one corner pixel: an empty mask would show the whole window.
    QWidget window;
    PVLOverlayShape::setShape(&window, QRegion());
    EXPECT_EQ(window.mask(), QRegion(0, 0, 1, 1));
}

} // namespace
