// The picture well and the pickers on a real X server (Xvfb with openbox): a 512 x 256
// PNG put on the clipboard with xclip and pasted (xdotool) into the well of a
// configuration column shown by the probe program is stored as data that file(1) calls
// a PNG of 100 x 50; screenshots of the colour palette and of the icon picker (ImageMagick)
// show the palette's colours and the icon sets' headers and
// are kept in the temporary folder. A swatch clicked (xdotool) closes the palette with its
// colour as an edit that waits for Save or Reset. The shipped icon catalogue is checked with jq.

#include "FormProbeTest.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Runs a tool without a display to its end: its standard output, trimmed; nothing when it
// failed.
std::optional<QString> runTool(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, arguments);
    if (!p.waitForStarted() || !pvlWaitUntil([&] { return p.state() == QProcess::NotRunning; }, 30000) ||
        p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class X11PickerCellsTest : public FormProbeTest
{
protected:
    void SetUp() override { startDisplay({"xclip", "xdotool", "file", "import"}); }
    void touch(const QString& name)
    {
        QFile f(exchange.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

TEST(IconCatalogue, ShippedCatalogueIsValid)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("jq").isEmpty()) << "jq is listed in scripts/common.sh";
    const QString catalogue = QStringLiteral(PVL_ICONS_DIR "/icons.json");
    // Sets with names, folders, links and at least one icon; every icon with a file name
    // and a description.
    const auto sets =
        runTool("jq",
                {"-e",
                 "type == \"array\" and length > 0 and all(.[]; (.bundle | type) == \"string\""
                 " and (.folder | type) == \"string\" and (.link | type) == \"string\""
                 " and (.license | type) == \"string\" and (.icons | length) > 0"
                 " and all(.icons[]; (.file | type) == \"string\" and (.description | type) == \"string\"))",
                 catalogue});
    ASSERT_TRUE(sets.has_value());
    EXPECT_EQ(*sets, QStringLiteral("true"));
    const auto files = runTool("jq", {"-r", ".[] | .folder as $f | .icons[] | $f + \"/\" + .file", catalogue});
    ASSERT_TRUE(files.has_value());
    for (const QString& file : files->split('\n'))
        EXPECT_FALSE(QImage(QStringLiteral(PVL_ICONS_DIR "/") + file).isNull()) << file.toStdString();
}

TEST_F(X11PickerCellsTest, PastedPictureIsStoredAsAPngOf100By50AndThePickersShow)
{
    QImage big(512, 256, QImage::Format_ARGB32);
    big.fill(QColor(200, 40, 40));
    const QString bigPath = exchange.filePath("big.png");
    ASSERT_TRUE(big.save(bigPath, "PNG"));

    startProbe(QStringLiteral(PVL_PICKER_PROBE));

    const QStringList ready = expectLine("ready");
    ASSERT_EQ(ready.size(), 2);
    ASSERT_TRUE(display.run("sh", {"-c", "xclip -selection clipboard -t image/png -i '" + bigPath + "'"}));
    ASSERT_TRUE(display.run("xdotool", {"key", "--clearmodifiers", "ctrl+v"}));
    ASSERT_EQ(expectLine("pasted").size(), 1);
    const auto kind = runTool("file", {"-b", exchange.filePath("pasted.png")});
    ASSERT_TRUE(kind.has_value());
    EXPECT_TRUE(kind->startsWith("PNG image data, 100 x 50")) << kind->toStdString();

    // The palette: the first swatch (the lightest blue) and the last of the greens' row.
    const QStringList palette = expectLine("palette");
    ASSERT_EQ(palette.size(), 5);
    QImage shown;
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            shown = shot(area(palette), "palette");
            return !shown.isNull() && shown.pixelColor(2 + 20, 2 + 10) == QColor(100, 178, 233);
        },
        PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(shown.pixelColor(2 + 42 + 20, 2 + 22 * 3 + 10), QColor(87, 135, 38));
    // A click on the lightest green closes the palette with the colour chosen: an edit
    // that waits for Save or Reset, not one saved at once.
    const QRect swatches = area(palette);
    ASSERT_TRUE(display.run("xdotool",
                            {"mousemove", QString::number(swatches.x() + 2 + 42 + 20),
                             QString::number(swatches.y() + 2 + 10), "click", "1"}));
    EXPECT_EQ(expectLine("chosen"), QStringList({"chosen", "editing", "unsaved"}));
    touch("next");

    // The icon picker: grey headers of the sets and coloured icons under them.
    const QStringList picker = expectLine("picker");
    ASSERT_EQ(picker.size(), 5);
    int headerPixels = 0, colouredPixels = 0;
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            shown = shot(area(picker), "icon-picker");
            headerPixels = colouredPixels = 0;
            for (int y = 0; y < shown.height(); y += 2)
                for (int x = 0; x < shown.width(); x += 2) {
                    const QColor c = shown.pixelColor(x, y);
                    headerPixels += c == QColor(128, 128, 128);
                    colouredPixels += c.hsvSaturation() > 120;
                }
            return headerPixels > 500 && colouredPixels > 200;
        },
        PvlXDisplay::kTimeoutMs))
        << headerPixels << " header, " << colouredPixels << " coloured";
    touch("done");
    ASSERT_TRUE(pvlWaitUntil([&] { return probe->state() == QProcess::NotRunning; }, PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(probe->exitCode(), 0);
}

} // namespace
