// The action form on a real X server (Xvfb with openbox): the probe shows the custom
// text of action 118, the window layout of action 268, the JavaScript editor of action 253
// and the shell editor of action 206 in a configuration column; screenshots of each
// (ImageMagick) are kept as pivolan-action-form-<action>.png in the temporary folder
// and must show the rows drawn: dark text on the light form. The shell editor popped out
// into its own window is shot as pivolan-action-form-popout.png and must be drawn too.

#include "FormProbeTest.h"

#include <QFile>

namespace {

class X11ActionFormTest : public FormProbeTest
{
protected:
    void SetUp() override { startDisplay({"import"}); }
};

TEST_F(X11ActionFormTest, CustomTextAndWindowLayoutFormsAreDrawn)
{
    startProbe(QStringLiteral(PVL_ACTION_FORM_PROBE));

    for (const char* action : {"118", "268", "253", "206"}) {
        SCOPED_TRACE(action);
        const QStringList form = expectLine("form");
        ASSERT_EQ(form.size(), 6);
        ASSERT_EQ(form[1], action);
        PvlInk ink;
        ASSERT_TRUE(pvlWaitUntil(
            [&] {
                ink = pvlInk(shot(area(form, 2), QStringLiteral("action-form-") + action));
                return ink.dark > 300 && ink.light > 20000;
            },
            PvlXDisplay::kTimeoutMs))
            << ink.dark << " dark, " << ink.light << " light in " << form.join(' ').toStdString();
        QFile seen(exchange.filePath(QStringLiteral("%1.seen").arg(action)));
        ASSERT_TRUE(seen.open(QIODevice::WriteOnly));
    }

    // The popped-out shell editor is drawn in its own window over the form.
    const QStringList popout = expectLine("popout");
    ASSERT_EQ(popout.size(), 5);
    PvlInk ink;
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            ink = pvlInk(shot(area(popout), QStringLiteral("action-form-popout")));
            return ink.dark > 300 && ink.light > 20000;
        },
        PvlXDisplay::kTimeoutMs))
        << ink.dark << " dark, " << ink.light << " light in " << popout.join(' ').toStdString();
    QFile seen(exchange.filePath(QStringLiteral("popout.seen")));
    ASSERT_TRUE(seen.open(QIODevice::WriteOnly));
    ASSERT_TRUE(pvlWaitUntil([&] { return probe->state() == QProcess::NotRunning; }, PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(probe->exitCode(), 0);
}

} // namespace
