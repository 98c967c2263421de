// The selector popover on a real X server (Xvfb with openbox): the probe shows a
// configuration column with one selector row; xdotool clicks its button, the popover
// opens with the search field focused, a screenshot of it (ImageMagick) shows its
// category rows on their grey ground under the white search field, and a query typed by
// xdotool with Return hands the form service the first entry the search finds for it.

#include "FormProbeTest.h"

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

class X11SelectorPopoverTest : public FormProbeTest
{
protected:
    void SetUp() override { startDisplay({"xdotool", "import"}); }
};

TEST_F(X11SelectorPopoverTest, ClickedOpenedSearchedAndChosenWithReturn)
{
    const QString query = QStringLiteral("delay next");
    const QList<PVLSelectorItem> found =
        PVLSelectorSearch::matchingEntries(PVLPredefinedAction::configuredArray(0, 1, true, {}), query);
    ASSERT_FALSE(found.isEmpty());
    const qint64 expected = found.first().tag;
    EXPECT_EQ(expected, 129);

    startProbe(QStringLiteral(PVL_SELECTOR_PROBE));

    const QStringList button = expectLine("button");
    ASSERT_EQ(button.size(), 6);
    const int x = button[2].toInt() + button[4].toInt() / 2;
    const int y = button[3].toInt() + button[5].toInt() / 2;
    // Clicked once, in the window's coordinates, which xdotool reads from the server at the
    // click: the probe's own idea of where its new window stands can lag behind the
    // window manager. (A second click would close a popover that was slow to open.)
    ASSERT_TRUE(display.run(
        "xdotool", {"mousemove", "--window", button[1], QString::number(x), QString::number(y), "click", "1"}));
    const QStringList popover = expectLine("popover");
    ASSERT_EQ(popover.size(), 5);
    // Category rows are drawn on white 0.93, entries on white; the search field above.
    int categoryPixels = 0, whitePixels = 0;
    QImage shown;
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            shown = shot(area(popover), "selector-popover");
            categoryPixels = whitePixels = 0;
            for (int yy = 0; yy < shown.height(); yy += 2)
                for (int xx = 0; xx < shown.width(); xx += 2) {
                    const QColor c = shown.pixelColor(xx, yy);
                    categoryPixels += c == QColor(237, 237, 237);
                    whitePixels += c == QColor(255, 255, 255);
                }
            return categoryPixels > 2000 && whitePixels > 500;
        },
        PvlXDisplay::kTimeoutMs))
        << categoryPixels << " category, " << whitePixels << " white";

    ASSERT_TRUE(display.run("xdotool", {"type", "--delay", "40", query}));
    ASSERT_TRUE(display.run("xdotool", {"key", "Return"}));
    const QStringList chosen = expectLine("chosen");
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[1].toLongLong(), expected);
    ASSERT_TRUE(pvlWaitUntil([&] { return probe->state() == QProcess::NotRunning; }, PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(probe->exitCode(), 0);
}

} // namespace
