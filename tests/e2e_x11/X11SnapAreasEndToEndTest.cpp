// End to end on a real X display (Xvfb split into two monitors with xrandr, openbox):
// the running program recognises both monitors through RandR and keeps a display record
// for each; a real xterm dragged by its title bar onto a snap area of the second monitor
// shows that monitor's snap-area window (a screenshot shows the area and its preview)
// and, released there, takes the area's target rectangle as xwininfo reports it.

#include "../e2e/ProgramStore.h"
#include "PvlRootImage.h"
#include "PvlXToolFrame.h"
#include "PvlXevWindow.h"

#include "app/ui/HLVRectString.h"
#include "model/HLVCDisplay.h"
#include "model/HLVDragPoint.h"

#include <QDBusConnection>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// The monitors: left (0, 0, 960, 1080) and right (960, 0, 960, 1080), top-left.
// The area sits on the right monitor at local (100, 100, 400, 300), bottom-left origin:
// on the screen (1060, 680, 400, 300). It snaps the window to the right monitor's top
// half: local (0, 540, 960, 540), on the screen (960, 0, 960, 540).
const QRect kAreaOnScreen(1060, 680, 400, 300);
const QRect kTargetOnScreen(960, 0, 960, 540);

class X11SnapAreasEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        ASSERT_TRUE(display.run("xsetroot", {"-solid", "black"}));
        ASSERT_TRUE(display.run("xrandr", {"--setmonitor", "pvl-left", "960/254x1080/286+0+0", "screen"}));
        ASSERT_TRUE(display.run("xrandr", {"--setmonitor", "pvl-right", "960/254x1080/286+960+0", "none"}));
        pivolan.inProgramFolders([] {
            pvl::UserDefaults programDefaults;
            programDefaults.setDouble(QStringLiteral("previewWindowAnimationDuration"), 0);
            programDefaults.synchronize();
        });
        // The right monitor as the store knows it from an earlier run (Xvfb's outputs have
        // no serial number, so the frame identifies it), with one snap area on it.
        pvlWriteProgramStore(pivolan, [](pvl::ObjectContext& store, Preset* master, APP*) {
            auto* right = store.insert<HLVCDisplay>();
            right->setSerialNumber("0");
            right->setResolution("{960, 1080}");
            right->setScreenFrame("{{960, 0}, {960, 1080}}");
            auto* area = store.insert<HLVDragPoint>();
            area->setUuid("e2e-area");
            area->setDragPointFrame(HLVStringFromRect({100, 100, 400, 300}));
            area->setPreviewFrame(HLVStringFromRect({0, 540, 960, 540}));
            area->setDragPointColor("230, 40, 40, 255");
            area->setDragPointHighlightColor("40, 230, 40, 255");
            area->setPreviewBorderColor("255, 255, 255, 255");
            area->setPreviewBorderWidth(2);
            area->setBelongsToPreset(master);
            area->setSitsOnDisplay(right);
            area->setSnapsToDisplay(right);
        });
    }
    void TearDown() override
    {
        display.run("xdotool", {"mouseup", "1"});
        pivolan.endAll();
        display.stop();
    }

    std::string log() const { return pivolan.logLines().join('\n').toStdString(); }
    bool xdotool(const QStringList& arguments) { return display.run("xdotool", arguments).has_value(); }
    QRect client(qint64 id) { return display.clientRect(id); }
    // The share of sampled pixels that are mostly of the colour channel (0 red, 1 green),
    // from a dump of the whole screen: inside the rectangle (10 pixels in from its edges),
    // or along its edge (two pixels in: the outline that stands for a fill when no
    // compositor runs, inside the two-pixel border), where the colour is drawn.
    enum class Where
    {
        Inside,
        Edge
    };
    double share(const QRect& area, int channel, Where where = Where::Inside)
    {
        QTemporaryDir dir;
        const QString dump = dir.filePath("root.xwd");
        QFile file(dump);
        if (!display.run("xwd", {"-root", "-silent", "-out", dump}) || !file.open(QIODevice::ReadOnly))
            return -1;
        const auto image = readXwd(file.readAll());
        if (!image)
            return -1;
        QList<QPoint> points;
        if (where == Where::Inside) {
            for (int y = area.top() + 10; y < area.bottom() - 10; y += 8)
                for (int x = area.left() + 10; x < area.right() - 10; x += 8)
                    points.append({x, y});
        } else {
            for (int x = area.left() + 8; x < area.right() - 8; x += 8)
                points << QPoint(x, area.top() + 2) << QPoint(x, area.bottom() - 2);
            for (int y = area.top() + 8; y < area.bottom() - 8; y += 8)
                points << QPoint(area.left() + 2, y) << QPoint(area.right() - 2, y);
        }
        int hits = 0, all = 0;
        for (const QPoint& point : points) {
            if (point.x() >= image->width || point.y() >= image->height)
                continue;
            const quint32 p = image->pixel(point.x(), point.y());
            const int c[3] = {int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
            const int other = channel == 0 ? std::max(c[1], c[2]) : std::max(c[0], c[2]);
            hits += c[channel] > 150 && other < 120;
            ++all;
        }
        return all ? double(hits) / all : 0;
    }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
};

TEST_F(X11SnapAreasEndToEndTest, AWindowDroppedOnASnapAreaOfTheSecondMonitorTakesItsTarget)
{
    QProcess* xterm = display.startClient("xterm", {"-T", "pvl snap area", "-geometry", "60x20+150+300"});
    ASSERT_NE(xterm, nullptr);
    const auto found = display.run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^pvl snap area$"});
    ASSERT_TRUE(found);
    const qint64 id = found->section('\n', 0, 0).toLongLong();
    QProcess* running = pvlStartProgramOnDisplay(pivolan, display);

    // Both monitors are recognised through RandR, each with a record of its own: the
    // right one keeps the stored record (and its area).
    static const QRegularExpression displays(
        QStringLiteral("2 displays: 1 \\{\\{0, 0\\}, \\{960, 1080\\}\\} -> (\\S+); "
                       "2 \\{\\{960, 0\\}, \\{960, 1080\\}\\} -> (\\S+)"));
    QRegularExpressionMatch recognised;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        recognised = displays.match(pivolan.logLines().join('\n'));
        return recognised.hasMatch() || running->state() == QProcess::NotRunning;
    })) << log();
    ASSERT_TRUE(recognised.hasMatch()) << log();
    EXPECT_NE(recognised.captured(1), recognised.captured(2));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return pivolan.logLines().join('\n').contains("snap areas in use");
    })) << log();
    ASSERT_TRUE(pvlWaitForProgramWindow(display, *running)) << log();
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(id)}));
    EXPECT_LT(share(kAreaOnScreen, 0), 0.1) << "no area before the drag";

    // Title-bar drag onto the right monitor, beside the area first.
    const QRectF frame = pvlToolFrame(display, id);
    const QRect before = client(id);
    const QPointF titleBar(frame.x() + 80, frame.y() + (before.y() - frame.y()) / 2);
    ASSERT_TRUE(xdotool({"mousemove", QString::number(titleBar.x()), QString::number(titleBar.y())}));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    for (int step = 1; step <= 5; ++step)
        ASSERT_TRUE(xdotool({"mousemove", "--sync", QString::number(titleBar.x() + (1600 - titleBar.x()) * step / 5),
                             QString::number(titleBar.y() + (500 - titleBar.y()) * step / 5)}));
    // The snap-area window of the right monitor shows the area.
    int wiggle = 3;
    ASSERT_TRUE(pvlWaitUntil([&] {
        xdotool({"mousemove_relative", "--sync", "--", QString::number(wiggle = -wiggle), "0"});
        return display.run("xdotool", {"search", "--onlyvisible", "--name", "^Pivolan Snap Areas$"}).has_value();
    })) << log();
    // Openbox runs no compositor: the area is its outline, and the desktop (black) shows
    // through inside it.
    EXPECT_TRUE(pvlWaitUntil([&] { return share(kAreaOnScreen, 0, Where::Edge) > 0.8; }))
        << share(kAreaOnScreen, 0, Where::Edge);
    EXPECT_LT(share(kAreaOnScreen, 0), 0.1) << "the desktop shows inside the area";

    // Onto the area: its highlight and the preview of the target (the hover copy) show.
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "1260", "830"}));
    EXPECT_TRUE(pvlWaitUntil([&] {
        xdotool({"mousemove_relative", "--sync", "--", QString::number(wiggle = -wiggle), "0"});
        return share(kAreaOnScreen, 1, Where::Edge) > 0.5 && share(kTargetOnScreen, 0, Where::Edge) > 0.5;
    })) << share(kAreaOnScreen, 1, Where::Edge)
        << " " << share(kTargetOnScreen, 0, Where::Edge) << "\n"
        << log();
    ASSERT_TRUE(xdotool({"mouseup", "1"}));

    // Released: the xterm fills the right monitor's top half (its size steps are whole
    // character cells) and the snap-area window is gone.
    QRect snapped;
    EXPECT_TRUE(pvlWaitUntil([&] {
        snapped = client(id);
        return snapped.x() >= 960 && snapped.x() < 975 && snapped.y() < 40 && snapped.right() < 1920 &&
            snapped.width() > 900 && snapped.bottom() < 540 && snapped.height() > 440;
    })) << snapped.x()
        << "," << snapped.y() << " " << snapped.width() << "x" << snapped.height() << "\n"
        << log();
    EXPECT_TRUE(pvlWaitUntil([&] {
        return !display.run("xdotool", {"search", "--onlyvisible", "--name", "^Pivolan Snap Areas$"}).has_value();
    }));
    EXPECT_EQ(xterm->state(), QProcess::Running);
}

} // namespace
