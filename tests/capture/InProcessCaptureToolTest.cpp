// The program's own capture tool over a simulated desktop whose pixels tell their place:
// one file per display, a rectangle, a window, the pointer drawn in, the delay on the
// virtual clock, the file types and the resolution, the clipboard, the overlay dragged
// and left with Escape, the programs that open the file, and bad arguments.

#include "CaptureTest.h"
#include "capture/PVLCaptureOverlay.h"
#include "capture/PVLInProcessCaptureTool.h"
#include "platform/sim/SimProcessTable.h"
#include "platform/sim/SimScreenImages.h"

#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <QTest>

namespace {

class InProcessCaptureToolTest : public CaptureTest
{
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        desktop.setScreens({pvl::Screen{QRectF(0, 0, 300, 200), QRectF(0, 0, 300, 200), "one"},
                            pvl::Screen{QRectF(300, 0, 200, 100), QRectF(300, 0, 200, 100), "two"}});
        pvl::setScreenImages(&images);
        pvl::setProcessTable(&processes);
        PVLInProcessCaptureTool::setSoundPlayer([this] { ++sounds; });
    }
    void TearDown() override
    {
        PVLInProcessCaptureTool::setSoundPlayer({});
        pvl::setProcessTable(nullptr);
        pvl::setScreenImages(nullptr);
        CaptureTest::TearDown();
    }
    // Runs the tool to its end on the virtual clock; its exit status.
    int run(const QStringList& arguments)
    {
        std::optional<int> status;
        EXPECT_TRUE(tool.launch(arguments, [&](int s) { status = s; }));
        EXPECT_FALSE(status) << "ended inside launch";
        advance(0);
        return status.value_or(-1);
    }
    // Whether the image shows the desktop's pattern from the point on.
    static bool showsPattern(const QImage& image, const QPoint& origin)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != pvl::SimScreenImages::patternPixel(origin.x() + x, origin.y() + y))
                    return false;
        return !image.isNull();
    }
    QString file(const QString& name) const { return homePath() + "/" + name; }

    pvl::SimScreenImages images{desktop};
    pvl::SimProcessTable processes;
    PVLInProcessCaptureTool tool;
    int sounds = 0;
};

TEST_F(InProcessCaptureToolTest, ScreensRectanglesAndWindows)
{
    // One file per display, in display order.
    EXPECT_EQ(run({"-x", file("0.png"), file("1.png")}), 0);
    EXPECT_TRUE(showsPattern(QImage(file("0.png")), {0, 0}));
    EXPECT_EQ(QImage(file("0.png")).size(), QSize(300, 200));
    EXPECT_TRUE(showsPattern(QImage(file("1.png")), {300, 0}));
    EXPECT_EQ(QImage(file("1.png")).size(), QSize(200, 100));
    EXPECT_EQ(sounds, 0);
    // One file, or "-m": the main display only.
    EXPECT_EQ(run({"-m", file("m0.png"), file("m1.png")}), 0);
    EXPECT_TRUE(QFile::exists(file("m0.png")));
    EXPECT_FALSE(QFile::exists(file("m1.png")));
    EXPECT_EQ(sounds, 1);
    // A rectangle, clipped to the desktop.
    EXPECT_EQ(run({"-R", "250,50,100,80", file("r.png")}), 0);
    EXPECT_TRUE(showsPattern(QImage(file("r.png")), {250, 50}));
    EXPECT_EQ(QImage(file("r.png")).size(), QSize(100, 80));
    // A window by its number.
    desktop.addWindow({.windowNumber = 77, .ownerPid = 5, .title = "w", .bounds = {20, 30, 40, 50}});
    EXPECT_EQ(run({"-l", "77", "-t", "png", file("w.png")}), 0);
    EXPECT_TRUE(showsPattern(QImage(file("w.png")), {20, 30}));
    EXPECT_EQ(QImage(file("w.png")).size(), QSize(40, 50));
}

TEST_F(InProcessCaptureToolTest, BadArgumentsFailAndAreLogged)
{
    struct Case
    {
        QStringList arguments;
        const char* logged;
    };
    const Case cases[] = {
        {{"-l", "4711", file("a.png")}, "no window 4711 on screen"},
        {{"-l", "$(reboot)", file("a.png")}, "no window $(reboot)"},
        {{"-R", "nan,abc,inf,1e999", file("a.png")}, "nothing on screen there"},
        {{"-q", file("a.png")}, "unknown option -q"},
        {{"-t", "gif", file("a.gif")}, "unknown file type gif"},
        {{"-t"}, "option -t needs a value"},
        {{"-t", "jpg", file("a.png")}, "does not end with .jpg"},
        {{"-x"}, "no file to write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(run(c.arguments), 1);
        EXPECT_TRUE(log().contains(c.logged));
        EXPECT_FALSE(QFile::exists(file("a.png")));
    }
    // Rectangle values that are no numbers read 0.
    const auto request = PVLInProcessCaptureTool::parse({"-R", "x,2,NaN,4", "-T", "inf"}, nullptr);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->rect, QRect(0, 2, 0, 4));
    EXPECT_EQ(request->delay, 0);
}

TEST_F(InProcessCaptureToolTest, CursorDelayTypesResolutionAndClipboard)
{
    // The pointer's picture at its place; nothing else changes.
    QImage arrow(4, 4, QImage::Format_ARGB32_Premultiplied);
    arrow.fill(Qt::transparent);
    arrow.setPixel(1, 1, qRgba(255, 255, 255, 255));
    images.setCursorImage(pvl::CursorImage{arrow, QPoint(1, 1), QPoint(60, 70)});
    EXPECT_EQ(run({"-C", "-R", "50,50,30,30", file("c.png")}), 0);
    const QImage withCursor(file("c.png"));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            EXPECT_EQ(withCursor.pixel(x, y),
                      x == 10 && y == 20 ? qRgb(255, 255, 255) : pvl::SimScreenImages::patternPixel(50 + x, 50 + y))
                << x << "," << y;

    // The delay runs on the program's clock.
    std::optional<int> status;
    tool.launch({"-T", "2.5", file("d.png")}, [&](int s) { status = s; });
    advance(2.4);
    EXPECT_FALSE(status);
    advance(0.1);
    EXPECT_EQ(status, 0);

    // File types, and the resolution chunk only without "-r".
    EXPECT_EQ(run({"-t", "jpg", "-R", "0,0,20,10", file("a.jpg")}), 0);
    EXPECT_EQ(QImageReader(file("a.jpg")).format(), "jpeg");
    EXPECT_EQ(run({"-t", "tiff", "-R", "0,0,20,10", file("a.tiff")}), 0);
    EXPECT_EQ(QImageReader(file("a.tiff")).format(), "tiff");
    EXPECT_EQ(run({"-t", "pdf", "-R", "0,0,20,10", file("a.pdf")}), 0);
    QFile pdf(file("a.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF-"));
    const auto readAll = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_EQ(run({"-R", "0,0,20,10", file("res.png")}), 0);
    EXPECT_TRUE(readAll(file("res.png")).contains("pHYs"));
    EXPECT_NEAR(QImage(file("res.png")).dotsPerMeterX(), 2835, 1);
    EXPECT_EQ(run({"-r", "-R", "0,0,20,10", file("nores.png")}), 0);
    EXPECT_FALSE(readAll(file("nores.png")).contains("pHYs"));
    EXPECT_TRUE(showsPattern(QImage(file("nores.png")), {0, 0}));

    // To the clipboard instead of a file.
    EXPECT_EQ(run({"-c", "-R", "5,6,7,8", file("clip.png")}), 0);
    EXPECT_FALSE(QFile::exists(file("clip.png")));
    EXPECT_TRUE(showsPattern(QImage::fromData(pasteboard.dataForType(pvl::Pasteboard::kPNG)), {5, 6}));
}

TEST_F(InProcessCaptureToolTest, TheFileIsOpenedAsAsked)
{
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QDir().mkpath(apps);
    QFile entry(apps + "/org.example.Viewer.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\n");
    entry.close();
    EXPECT_EQ(run({"-M", "-P", "-B", "org.example.Viewer", "-R", "0,0,4,4", file("o.png")}), 0);
    QStringList started;
    for (const auto& s : processes.starts())
        started << (QStringList{s.program} + s.arguments).join(' ');
    EXPECT_EQ(started,
              QStringList({"xdg-email --attach " + file("o.png"), "xdg-open " + file("o.png"),
                           "gio launch " + entry.fileName() + " " + file("o.png")}));
    // An entry given as a path is no entry.
    EXPECT_EQ(run({"-B", "../../usr/bin/x", "-R", "0,0,4,4", file("p.png")}), 0);
    EXPECT_EQ(processes.starts().size(), 3);
    EXPECT_TRUE(log().contains("no application ../../usr/bin/x"));
}

TEST(CaptureOverlayDrag, TheRectangleIsExactlyWhatThePointerSpanned)
{
    struct Case
    {
        QPoint from, to;
        QRect want;
    };
    const Case cases[] = {
        {{10, 20}, {210, 170}, {10, 20, 200, 150}}, // down and right
        {{210, 170}, {10, 20}, {10, 20, 200, 150}}, // up and left
        {{210, 20}, {10, 170}, {10, 20, 200, 150}}, // down and left
        {{10, 170}, {210, 20}, {10, 20, 200, 150}}, // up and right
        {{-50, -40}, {150, 110}, {-50, -40, 200, 150}}, // a display left of and above the first
        {{5, 5}, {6, 5}, {5, 5, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x() << "," << c.from.y() << " -> " << c.to.x() << "," << c.to.y());
        EXPECT_EQ(PVLCaptureOverlay::dragRectangle(c.from, c.to), c.want);
    }
}

TEST_F(InProcessCaptureToolTest, TheOverlayChoosesARectangleOrAWindowOrNothing)
{
    desktop.addWindow({.windowNumber = 9, .ownerPid = 5, .title = "w", .bounds = {100, 40, 60, 30}});
    std::optional<int> status;
    tool.launch({"-i", "-x", file("i.png")}, [&](int s) { status = s; });
    advance(0);
    PVLCaptureOverlay* overlay = PVLInProcessCaptureTool::currentOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 500, 200));
    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(40, 30));
    QTest::mouseMove(overlay, QPoint(80, 60));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(90, 75));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(showsPattern(QImage(file("i.png")), {40, 30}));
    // The pointer moved 50 x 45 pixels: that is the picture.
    EXPECT_EQ(QImage(file("i.png")).size(), QSize(50, 45));

    // Escape leaves no file.
    status.reset();
    tool.launch({"-i", file("esc.png")}, [&](int s) { status = s; });
    advance(0);
    QTest::keyClick(PVLInProcessCaptureTool::currentOverlay(), Qt::Key_Escape);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(QFile::exists(file("esc.png")));

    // Only windows: a drag chooses nothing, a click the window under it.
    status.reset();
    tool.launch({"-i", "-w", file("win.png")}, [&](int s) { status = s; });
    advance(0);
    overlay = PVLInProcessCaptureTool::currentOverlay();
    EXPECT_TRUE(overlay->windowMode());
    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_FALSE(status);
    QTest::keyClick(overlay, Qt::Key_Space); // no way out of window mode
    EXPECT_TRUE(overlay->windowMode());
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(120, 50));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(showsPattern(QImage(file("win.png")), {100, 40}));
    EXPECT_EQ(QImage(file("win.png")).size(), QSize(60, 30));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(PVLInProcessCaptureTool::currentOverlay(), nullptr);
}

} // namespace
