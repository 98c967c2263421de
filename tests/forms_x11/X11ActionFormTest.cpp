// The action form on a real X server (Xvfb with openbox): the probe shows the custom
// text of action 118, the window layout of action 268, the JavaScript editor of action 253
// and the shell editor of action 206 in a configuration column; screenshots of each
// (xwd, ImageMagick) are kept as pivolan-action-form-<action>.png in the temporary folder
// and must show the rows drawn: dark text on the light form.

#include "FormProbeTest.h"

#include <QFile>

namespace {

class X11ActionFormTest : public FormProbeTest
{
protected:
    void SetUp() override { startDisplay({"xwd", "convert"}); }
};

TEST_F(X11ActionFormTest, CustomTextAndWindowLayoutFormsAreDrawn)
{
    startProbe(QStringLiteral(PVL_ACTION_FORM_PROBE));

    for (const char* action : {"118", "268", "253", "206"}) {
        SCOPED_TRACE(action);
        const QStringList form = expectLine("form");
        ASSERT_EQ(form.size(), 6);
        ASSERT_EQ(form[1], action);
        int dark = 0, light = 0;
        ASSERT_TRUE(pvlWaitUntil([&] {
            const QImage shown = shot(area(form, 2), QStringLiteral("action-form-") + action);
            dark = light = 0;
            for (int y = 0; y < shown.height(); y += 2)
                for (int x = 0; x < shown.width(); x += 2) {
                    const int v = qGray(shown.pixel(x, y));
                    dark += v < 80;
                    light += v > 200;
                }
            return dark > 300 && light > 20000;
        }, PvlXDisplay::kTimeoutMs)) << dark << " dark, " << light << " light in " << form.join(' ').toStdString();
        QFile seen(exchange.filePath(QStringLiteral("%1.seen").arg(action)));
        ASSERT_TRUE(seen.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(pvlWaitUntil([&] { return probe->state() == QProcess::NotRunning; }, PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(probe->exitCode(), 0);
}

} // namespace
