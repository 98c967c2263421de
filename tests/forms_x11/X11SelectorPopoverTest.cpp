// The selector popover on a real X server (Xvfb with openbox): the probe shows a
// configuration column with one selector row; xdotool clicks its button, the popover
// opens with the search field focused, a screenshot of it (xwd, ImageMagick) shows its
// category rows on their grey ground under the white search field, and a query typed by
// xdotool with Return hands the form service the first entry the search finds for it.

#include "PvlWaitUntil.h"
#include "PvlXDisplayFixture.h"

#include "actions/PVLPredefinedAction.h"
#include "preferences/forms/PVLSelectorSearch.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class X11SelectorPopoverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* tool : {"xdotool", "xwd", "convert"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(display.start()) << display.error().toStdString();
    }
    void TearDown() override
    {
        if (probe) {
            probe->kill();
            probe->waitForFinished(5000);
        }
        display.stop();
    }
    // The probe's next line that starts with the word; empty when it ended first.
    QStringList expectLine(const QString& word)
    {
        for (;;) {
            const bool got = pvlWaitUntil(
                [&] { return probe->canReadLine() || probe->state() == QProcess::NotRunning; }, PvlXDisplay::kTimeoutMs);
            if (!got || !probe->canReadLine())
                return {};
            const QString line = QString::fromUtf8(probe->readLine()).trimmed();
            const QStringList words = line.split(' ');
            if (words.value(0) == word)
                return words;
            std::fprintf(stderr, "probe: %s\n", qPrintable(line));
        }
    }
    // The screen cut to the area; kept as pivolan-<name>.png in the temporary folder.
    QImage shot(const QStringList& place, const QString& name)
    {
        const QString xwd = scratch.filePath(name + ".xwd");
        const QString png = QDir::temp().filePath("pivolan-" + name + ".png");
        if (!display.run("xwd", {"-root", "-silent", "-out", xwd}) || !display.run("convert", {xwd, png}))
            return {};
        const QRect area(place.value(1).toInt(), place.value(2).toInt(), place.value(3).toInt(), place.value(4).toInt());
        QImage cut = QImage(png).copy(area);
        cut.save(png);
        return cut;
    }

    PvlXDisplay display;
    QTemporaryDir scratch;
    std::unique_ptr<QProcess> probe;
};

TEST_F(X11SelectorPopoverTest, ClickedOpenedSearchedAndChosenWithReturn)
{
    const QString query = QStringLiteral("delay next");
    const QList<PVLSelectorItem> found =
        PVLSelectorSearch::matchingEntries(PVLPredefinedAction::configuredArray(0, 1, true, {}), query);
    ASSERT_FALSE(found.isEmpty());
    const qint64 expected = found.first().tag;
    EXPECT_EQ(expected, 129);

    probe = std::make_unique<QProcess>();
    QProcessEnvironment env = display.environment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    probe->setProcessEnvironment(env);
    probe->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe->start(QStringLiteral(PVL_SELECTOR_PROBE), {});
    ASSERT_TRUE(probe->waitForStarted());

    const QStringList button = expectLine("button");
    ASSERT_EQ(button.size(), 5);
    const int x = button[1].toInt() + button[3].toInt() / 2;
    const int y = button[2].toInt() + button[4].toInt() / 2;
    ASSERT_TRUE(display.run("xdotool", {"mousemove", QString::number(x), QString::number(y), "click", "1"}));

    const QStringList popover = expectLine("popover");
    ASSERT_EQ(popover.size(), 5);
    // Category rows are drawn on white 0.93, entries on white; the search field above.
    int categoryPixels = 0, whitePixels = 0;
    QImage shown;
    ASSERT_TRUE(pvlWaitUntil([&] {
        shown = shot(popover, "selector-popover");
        categoryPixels = whitePixels = 0;
        for (int yy = 0; yy < shown.height(); yy += 2)
            for (int xx = 0; xx < shown.width(); xx += 2) {
                const QColor c = shown.pixelColor(xx, yy);
                categoryPixels += c == QColor(237, 237, 237);
                whitePixels += c == QColor(255, 255, 255);
            }
        return categoryPixels > 2000 && whitePixels > 500;
    }, PvlXDisplay::kTimeoutMs)) << categoryPixels << " category, " << whitePixels << " white";

    ASSERT_TRUE(display.run("xdotool", {"type", "--delay", "40", query}));
    ASSERT_TRUE(display.run("xdotool", {"key", "Return"}));
    const QStringList chosen = expectLine("chosen");
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[1].toLongLong(), expected);
    ASSERT_TRUE(pvlWaitUntil([&] { return probe->state() == QProcess::NotRunning; }, PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(probe->exitCode(), 0);
}

} // namespace
