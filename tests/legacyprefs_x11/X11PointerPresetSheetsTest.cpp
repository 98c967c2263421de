// The move-mouse, preset and HUD sheets on Xvfb with openbox, driven by xdotool:
//   - with the sheet in front and base 0, `xdotool mousemove 300 200 key space` fills
//     300.00 and 200.00;
//   - with an xterm in front and base 1, `xdotool key space` reaches the sheet through
//     the key stream and fills the pointer's offset from the xterm's frame (xwininfo and
//     its _NET_FRAME_EXTENTS), while `xdotool getactivewindow` still names the xterm;
//   - jq reads the preset JSON the preset selector stored;
//   - the three sheets come out drawn on the screen; their shots are kept as pivolan-move-mouse-sheet.png,
//     pivolan-preset-sheet.png and pivolan-hud-sheet.png in the temporary folder, with
//     the probe's own pictures of them (pivolan-sheet-grab.png, pivolan-preset-grab.png,
//     pivolan-hud-grab.png).

#include "../forms_x11/FormProbeTest.h"

#include <QFile>
#include <QRegularExpression>

namespace {

class X11PointerPresetSheetsTest : public FormProbeTest
{
protected:
    void touch(const char* name)
    {
        QFile f(exchange.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // jq's answer for the filter on the input.
    std::optional<QString> jq(const QString& filter, const QByteArray& input)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start("jq", {"-r", filter});
        p.write(input);
        p.closeWriteChannel();
        if (!pvlWaitUntil([&] { return p.state() == QProcess::NotRunning; }, PvlXDisplay::kTimeoutMs) || p.exitCode())
            return std::nullopt;
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The probe's own picture of a sheet, kept as pivolan-<word>-grab.png in the
    // temporary folder; false when the probe made none.
    bool keepGrab(const QString& word)
    {
        return pvlKeepFile(exchange.filePath(word + "-grab.png"),
                           QDir::temp().filePath("pivolan-" + word + "-grab.png"));
    }
};

} // namespace

TEST_F(X11PointerPresetSheetsTest, SpaceFillsThePositionAlsoFromAnotherApplication)
{
    startDisplay({"xdotool", "import", "xterm", "xwininfo", "xprop", "jq"});
    startProbe(QStringLiteral(PVL_POINTER_SHEETS_PROBE));

    // Base 0, the sheet in front.
    const QStringList sheet = expectLine("sheet");
    ASSERT_EQ(sheet.size(), 5);
    ASSERT_TRUE(display.run("xdotool", {"mousemove", "300", "200", "key", "space"}));
    QStringList fields = expectLine("fields");
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[1], "300.00");
    EXPECT_EQ(fields[2], "200.00");
    EXPECT_TRUE(shownDrawn(sheet, QStringLiteral("move-mouse-sheet")))
        << ink.dark << " dark, " << ink.light << " light";

    // Base 1, an xterm in front.
    touch("base1");
    ASSERT_EQ(expectLine("base1").size(), 1);
    ASSERT_TRUE(display.startClient("xterm", {"-geometry", "60x20+500+400", "-T", "pvl front"}));
    const auto found = display.run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^pvl front$"});
    ASSERT_TRUE(found);
    const QString xterm = found->section('\n', 0, 0);
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", xterm}));
    ASSERT_TRUE(
        pvlWaitUntil([&] { return display.run("xdotool", {"getactivewindow"}) == xterm; }, PvlXDisplay::kTimeoutMs));
    const auto info = display.windowInfo(xterm);
    ASSERT_TRUE(info);
    const QString extents = display.run("xprop", {"-id", xterm, "_NET_FRAME_EXTENTS"}).value_or(QString());
    const QRegularExpressionMatch e = QRegularExpression("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)").match(extents);
    ASSERT_TRUE(e.hasMatch()) << extents.toStdString();
    const QPoint frameOrigin(info->client.x() - e.captured(1).toInt(), info->client.y() - e.captured(3).toInt());
    const QPoint pointer = info->client.topLeft() + QPoint(40, 30);
    ASSERT_TRUE(display.run("xdotool", {"mousemove", QString::number(pointer.x()), QString::number(pointer.y())}));
    // The live position polls every 0.07 s: the key is pressed once the pointer is seen there.
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            return display.run("xdotool", {"getmouselocation", "--shell"})
                .value_or(QString())
                .contains(QStringLiteral("X=%1\n").arg(pointer.x()));
        },
        PvlXDisplay::kTimeoutMs));
    ASSERT_TRUE(display.run("xdotool", {"key", "space"}));
    fields = expectLine("fields");
    ASSERT_EQ(fields.size(), 3);
    const QPoint offset = pointer - frameOrigin;
    EXPECT_EQ(fields[1], QString::asprintf("%d.00", offset.x()));
    EXPECT_EQ(fields[2], QString::asprintf("%d.00", offset.y()));
    EXPECT_EQ(display.run("xdotool", {"getactivewindow"}), xterm) << "the live position raised no other window";

    EXPECT_TRUE(keepGrab("sheet"));
    touch("done");
    const QStringList row = expectLine("row");
    ASSERT_EQ(row.size(), 4);
    EXPECT_EQ(row[1], QStringLiteral("{%1,%2}").arg(offset.x()).arg(offset.y()));
    EXPECT_EQ(row[2], "1");
    EXPECT_EQ(row[3], "153");

    // The preset selector and its JSON.
    const QStringList preset = expectLine("preset");
    ASSERT_EQ(preset.size(), 5);
    EXPECT_TRUE(shownDrawn(preset, QStringLiteral("preset-sheet"))) << ink.dark << " dark, " << ink.light << " light";
    touch("preset.seen");
    const QStringList json = expectLine("presetjson");
    EXPECT_TRUE(keepGrab("preset"));
    ASSERT_EQ(json.size(), 2);
    EXPECT_EQ(jq(".WORK", json[1].toUtf8()), "2");
    EXPECT_EQ(jq(".HOME", json[1].toUtf8()), "true");
    EXPECT_EQ(jq("keys | length", json[1].toUtf8()), "2");

    const QStringList hud = expectLine("hud");
    ASSERT_EQ(hud.size(), 5);
    EXPECT_TRUE(shownDrawn(hud, QStringLiteral("hud-sheet"))) << ink.dark << " dark, " << ink.light << " light";
    touch("hud.seen");
    ASSERT_TRUE(pvlWaitUntil([&] { return probe->state() == QProcess::NotRunning; }, PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(probe->exitCode(), 0);
    EXPECT_TRUE(keepGrab("hud"));
}
