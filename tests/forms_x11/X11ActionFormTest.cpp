// The action form on a real X server (Xvfb with openbox): the probe shows the custom
// text of action 118, the window layout of action 268, the JavaScript editor of action 253
// and the shell editor of action 206 in a configuration column, then the shell editor
// popped out; screenshots of each (xwd, ImageMagick) are kept as
// pivolan-action-form-<action>.png (and -popout.png) in the temporary folder and must show
// the rows drawn: dark text on the light form.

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

    for (const char* action : {"118", "268", "253", "206", "popout"}) {
        SCOPED_TRACE(action);
        const bool popout = QLatin1String(action) == QLatin1String("popout");
        const QStringList form = expectLine(popout ? "popout" : "form");
        ASSERT_EQ(form.size(), popout ? 5 : 6);
        if (!popout)
            ASSERT_EQ(form[1], action);
        int dark = 0, light = 0;
        ASSERT_TRUE(pvlWaitUntil([&] {
            const QImage shown = shot(area(form, popout ? 1 : 2), QStringLiteral("action-form-") + action);
            dark = light = 0;
            for (int y = 0; y < shown.height(); y += 2)
                for (int x = 0; x < shown.width(); x += 2) {
                    const int v = qGray(shown.pixel(x, y));
                    dark += v < 80;
                    light += v > 200;
                }
            return dark > 300 && light > 20000;
        }, PvlXDisplay::kTimeoutMs)) << dark << " dark, " << light << " light";
        QFile seen(exchange.filePath(QStringLiteral("%1.seen").arg(QLatin1String(action))));
        ASSERT_TRUE(seen.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(pvlWaitUntil([&] { return probe->state() == QProcess::NotRunning; }, PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(probe->exitCode(), 0);
}

} // namespace
