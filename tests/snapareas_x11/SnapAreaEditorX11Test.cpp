// The snap-area editor on a real X display with openbox, without a compositing manager
// and with xcompmgr: the frame of a real xterm is the template of a new area, a click
// with xdotool on the add panel puts the editing rectangle on the display, the rectangle
// grabbed with xdotool moves, a knob dragged widens it, space shows its size (read back
// from a screenshot), and Escape ends editing, after which sqlite3 finds the new area's
// row with its frame strings in the store file.

#include "../common/PvlRootImage.h"
#include "../common/PvlXDisplayFixture.h"

#include "app/ui/HLVRectString.h"
#include "platform/core/UserDefaults.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The rectangle of a new area on a 1920 x 1080 display: local (810, 740, 400, 170),
// bottom-left origin, which is (810, 170, 400, 170) on the screen. Grabbed in its middle
// it is moved 300 to the left and 100 down: (510, 270, 400, 170) on the screen.
constexpr int kLeft = 810, kTop = 170, kHeight = 170;
constexpr int kMovedLeft = 510, kMovedTop = 270;

class SnapAreaEditorX11Test : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        PvlXDisplayOptions options;
        options.compositor = GetParam();
        ASSERT_TRUE(owned.start(options)) << owned.error().toStdString();
    }

    bool xdotool(const QStringList& arguments) { return display->run("xdotool", arguments).has_value(); }
    std::optional<RootImage> screenshot()
    {
        const QString shot = dir.filePath("screen.xwd");
        QFile file(shot);
        if (!display->run("xwd", {"-root", "-silent", "-out", shot}) || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return readXwd(file.readAll());
    }
    // Pixels of the rectangle that are mostly red, over all sampled ones.
    static double redShare(const RootImage& image, const QRect& area)
    {
        int hits = 0, all = 0;
        for (int y = area.top(); y <= area.bottom(); y += 4)
            for (int x = area.left(); x <= area.right(); x += 4) {
                const quint32 p = image.pixel(x, y);
                hits += (p >> 16 & 0xff) > 150 && (p >> 8 & 0xff) < 100 && (p & 0xff) < 100;
                ++all;
            }
        return all ? double(hits) / all : 0;
    }
    static int whitePixels(const RootImage& image, const QRect& area)
    {
        int white = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const quint32 p = image.pixel(x, y);
                white += (p >> 16 & 0xff) > 220 && (p >> 8 & 0xff) > 220 && (p & 0xff) > 220;
            }
        return white;
    }
    QString query(const QString& sql)
    {
        return display->run("sqlite3", {"-readonly", storePath, sql}).value_or(QStringLiteral("sqlite3 failed"));
    }

    PvlXDisplay owned;
    PvlXDisplay* display = &owned;
    QTemporaryDir dir;
    QString storePath = dir.filePath("store.sqlite");
};

TEST_P(SnapAreaEditorX11Test, AnAreaMadeThroughTheAddPanelMovedAndWidenedIsStoredWithItsFrame)
{
    for (const char* tool : {"sqlite3", "xdotool", "xwd", "xterm", "xwininfo"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
    // New areas are opaque red here, so that the screenshot tells them from the desktop.
    const QString defaultsPath = dir.filePath("defaults.plist");
    {
        pvl::UserDefaults defaults(defaultsPath, defaultsPath + ".global");
        defaults.setString("HLVSnapAreaDefaultBackgroundColor", "230, 40, 40, 255");
        defaults.setDouble("HLVSnapAreaDefaultCornerRadius", 0);
        ASSERT_TRUE(defaults.synchronize());
    }

    // The template: a real xterm's frame.
    ASSERT_TRUE(display->startClient("xterm", {"-T", "pvl template", "-geometry", "60x20+200+300"}));
    const auto found = display->run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^pvl template$"});
    ASSERT_TRUE(found);
    const QRect frontmost = display->clientRect(found->section('\n', 0, 0).toLongLong());
    ASSERT_FALSE(frontmost.isEmpty());

    QProcess* probe =
        display->startClient(QString::fromLocal8Bit(qgetenv("PVL_SNAP_AREA_PROBE")),
                             {storePath, defaultsPath, QString::number(frontmost.x()), QString::number(frontmost.y()),
                              QString::number(frontmost.width()), QString::number(frontmost.height())});
    ASSERT_TRUE(probe);
    probe->setReadChannel(QProcess::StandardOutput);
    QString out;
    ASSERT_TRUE(pvlWaitUntil([&] {
        out += QString::fromUtf8(probe->readAllStandardOutput());
        return out.contains("adding") || probe->state() == QProcess::NotRunning;
    }));
    ASSERT_TRUE(out.contains("adding")) << out.toStdString();
    ASSERT_TRUE(pvlWaitUntil([&] {
        return display->run("xdotool", {"search", "--onlyvisible", "--name", "^Pivolan Snap Areas$"}).has_value();
    }));

    // A click on the add panel in the middle of the display: the rectangle appears.
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "960", "540"}));
    ASSERT_TRUE(xdotool({"click", "1"}));
    const QRect inside(kLeft + 20, kTop + 20, 360, kHeight - 40);
    double share = 0;
    ASSERT_TRUE(pvlWaitUntil([&] {
        const auto image = screenshot();
        share = image ? redShare(*image, inside) : 0;
        return share > 0.8;
    })) << share;

    // Grabbed in the middle and dragged 300 to the left and 100 down.
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "1010", "255"}));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    for (const auto& [x, y] : {std::pair{960, 270}, std::pair{860, 300}, std::pair{710, 355}})
        ASSERT_TRUE(xdotool({"mousemove", "--sync", QString::number(x), QString::number(y)}));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    const QRect moved(kMovedLeft + 20, kMovedTop + 20, 360, kHeight - 40);
    // Where only the old place was: the desktop again.
    const QRect left(1220 - 300, kTop + 10, 280, 80);
    double leftShare = 1;
    ASSERT_TRUE(pvlWaitUntil([&] {
        const auto image = screenshot();
        share = image ? redShare(*image, moved) : 0;
        leftShare = image ? redShare(*image, left) : 1;
        return share > 0.8 && leftShare < 0.05;
    })) << share
        << " " << leftShare;

    // The right-middle knob dragged 50 points to the right.
    const int knobY = kMovedTop + kHeight / 2;
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "910", QString::number(knobY)}));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    for (int x : {920, 940, 960})
        ASSERT_TRUE(xdotool({"mousemove", "--sync", QString::number(x), QString::number(knobY)}));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    const QRect widened(925, kMovedTop + 20, 30, kHeight - 40);
    ASSERT_TRUE(pvlWaitUntil([&] {
        const auto image = screenshot();
        share = image ? redShare(*image, widened) : 0;
        return share > 0.8;
    })) << share;

    // Space: the size text, white on the rectangle near its bottom-left corner.
    ASSERT_TRUE(xdotool({"key", "space"}));
    const QRect text(kMovedLeft + 12, kMovedTop + kHeight - 30, 90, 20);
    int white = 0;
    EXPECT_TRUE(pvlWaitUntil([&] {
        const auto image = screenshot();
        white = image ? whitePixels(*image, text) : 0;
        return white > 20;
    })) << white;
    QFile::copy(dir.filePath("screen.xwd"), dir.filePath("with-size.xwd"));

    // Escape ends editing: the area is in the store with its frame and the template's.
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    const QString expected = QStringLiteral("{{510, 640}, {450, 170}}|") +
        HLVStringFromRect(QRectF(frontmost.x(), 1080 - frontmost.y() - frontmost.height(), frontmost.width(),
                                 frontmost.height()));
    QString row;
    EXPECT_TRUE(pvlWaitUntil([&] {
        row = query("SELECT dragPointFrame || '|' || previewFrame FROM HLVDragPoint;");
        return row == expected;
    })) << row.toStdString()
        << " expected " << expected.toStdString();
    EXPECT_EQ(query("SELECT length(uuid) FROM HLVDragPoint;"), "36");
    EXPECT_TRUE(pvlWaitUntil([&] {
        return !display->run("xdotool", {"search", "--onlyvisible", "--name", "^Pivolan Snap Areas$"}).has_value();
    }));
}

// Control+W leaves the editor as soon as it shows, with no click into it first, while
// an xterm had the focus.
TEST_P(SnapAreaEditorX11Test, ControlWLeavesTheEditorWithoutAClickIntoIt)
{
    ASSERT_TRUE(display->startClient("xterm", {"-T", "pvl focused", "-geometry", "60x20+200+300"}));
    const auto xterm = display->findWindow({"--onlyvisible", "--name", "^pvl focused$"});
    ASSERT_TRUE(xterm);
    ASSERT_TRUE(display->focusWindow(*xterm));
    const QString defaultsPath = dir.filePath("defaults.plist");
    QProcess* probe = display->startClient(QString::fromLocal8Bit(qgetenv("PVL_SNAP_AREA_PROBE")),
                                           {storePath, defaultsPath, "200", "300", "400", "300"});
    ASSERT_TRUE(probe);
    ASSERT_TRUE(pvlWaitUntil([&] {
        return display->run("xdotool", {"search", "--onlyvisible", "--name", "^Pivolan Snap Areas$"}).has_value();
    }));
    const auto editor = display->findWindow({"--onlyvisible", "--name", "^Pivolan Snap Areas$"});
    ASSERT_TRUE(editor);
    ASSERT_TRUE(pvlWaitUntil([&] { return display->run("xdotool", {"getwindowfocus"}) == *editor; }))
        << "focus on " << display->run("xdotool", {"getwindowfocus"}).value_or("?").toStdString();
    ASSERT_TRUE(xdotool({"key", "ctrl+w"}));
    EXPECT_TRUE(pvlWaitUntil([&] {
        return !display->run("xdotool", {"search", "--onlyvisible", "--name", "^Pivolan Snap Areas$"}).has_value();
    }));
}

// The band's settings button opens its panel, which shows its controls (light) where
// the band does not cover it, not a black box of the editor's window over it.
TEST_P(SnapAreaEditorX11Test, TheSettingsPanelShowsItsControls)
{
    const QString defaultsPath = dir.filePath("defaults.plist");
    QProcess* probe = display->startClient(QString::fromLocal8Bit(qgetenv("PVL_SNAP_AREA_PROBE")),
                                           {storePath, defaultsPath, "200", "300", "400", "300"});
    ASSERT_TRUE(probe);
    const auto editor = display->findWindow({"--onlyvisible", "--name", "^Pivolan Snap Areas$"});
    ASSERT_TRUE(editor);
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "960", "540"}));
    ASSERT_TRUE(xdotool({"click", "1"}));
    // The bar's first button, below the band's middle.
    ASSERT_TRUE(pvlWaitUntil([&] {
        const auto image = screenshot();
        return image && whitePixels(*image, QRect(kLeft, kTop + kHeight, 400, 40)) > 0;
    }));
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "943", "365"}));
    ASSERT_TRUE(xdotool({"click", "1"}));
    QRect panel;
    ASSERT_TRUE(pvlWaitUntil([&] {
        const auto found =
            display->run("xdotool", {"search", "--onlyvisible", "--class", "pvl-snap-area-editor-probe"});
        for (const QString& id : found.value_or(QString()).split('\n', Qt::SkipEmptyParts)) {
            const QRect r = display->clientRect(id.toLongLong());
            if (r.width() > 300 && r.width() < 1500 && r.height() > 100)
                panel = r;
        }
        return !panel.isEmpty();
    }));
    // Its lower right part, clear of the band and its bar.
    const QRect part(panel.right() - 250, panel.bottom() - 60, 200, 40);
    int white = 0;
    EXPECT_TRUE(pvlWaitUntil([&] {
        const auto image = screenshot();
        white = image ? whitePixels(*image, part) : 0;
        return white > part.width() * part.height() / 2;
    })) << white
        << " light pixels in the panel at " << panel.x() << "," << panel.y();
}

// Monitors set with xrandr while the snap areas run are in their display records at
// once: the one screen, then its two halves.
TEST_P(SnapAreaEditorX11Test, AMonitorChangeIsTakenIntoTheDisplayRecords)
{
    const QString defaultsPath = dir.filePath("defaults.plist");
    QProcess* probe = display->startClient(QString::fromLocal8Bit(qgetenv("PVL_SNAP_AREA_PROBE")),
                                           {"--displays", storePath, defaultsPath});
    ASSERT_TRUE(probe);
    const QString frames = "SELECT group_concat(screenFrame, ' ') FROM (SELECT screenFrame FROM HLVCDisplay "
                           "ORDER BY screenFrame);";
    QString rows;
    ASSERT_TRUE(pvlWaitUntil([&] {
        rows = query(frames);
        return rows == "{{0, 0}, {1920, 1080}}" || probe->state() == QProcess::NotRunning;
    })) << rows.toStdString();
    ASSERT_TRUE(display->run("xrandr", {"--setmonitor", "pvl-left", "960/254x1080/286+0+0", "screen"}));
    ASSERT_TRUE(display->run("xrandr", {"--setmonitor", "pvl-right", "960/254x1080/286+960+0", "none"}));
    EXPECT_TRUE(pvlWaitUntil([&] {
        rows = query(frames);
        return rows.contains("{{0, 0}, {960, 1080}}") && rows.contains("{{960, 0}, {960, 1080}}");
    })) << rows.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Compositing, SnapAreaEditorX11Test, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithCompositor") : std::string("WithoutCompositor");
                         });

} // namespace
