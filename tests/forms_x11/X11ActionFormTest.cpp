// The action form on a real X server (Xvfb with openbox): the probe shows the custom
// text of action 118 and the window layout of action 268 in a configuration column;
// screenshots of both (xwd, ImageMagick) are kept as pivolan-action-form-<action>.png in
// the temporary folder and must show the rows drawn: dark text on the light form.

#include "PvlWaitUntil.h"
#include "PvlXDisplayFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class X11ActionFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* tool : {"xwd", "convert"})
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
    QImage shot(const QStringList& place, const QString& name)
    {
        const QString xwd = scratch.filePath(name + ".xwd");
        const QString png = QDir::temp().filePath("pivolan-" + name + ".png");
        if (!display.run("xwd", {"-root", "-silent", "-out", xwd}) || !display.run("convert", {xwd, png}))
            return {};
        const QRect area(place.value(2).toInt(), place.value(3).toInt(), place.value(4).toInt(), place.value(5).toInt());
        QImage cut = QImage(png).copy(area);
        cut.save(png);
        return cut;
    }

    PvlXDisplay display;
    QTemporaryDir scratch;
    std::unique_ptr<QProcess> probe;
};

TEST_F(X11ActionFormTest, CustomTextAndWindowLayoutFormsAreDrawn)
{
    probe = std::make_unique<QProcess>();
    QProcessEnvironment env = display.environment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("PVL_PROBE_DIR", scratch.path());
    probe->setProcessEnvironment(env);
    probe->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe->start(QStringLiteral(PVL_ACTION_FORM_PROBE), {});
    ASSERT_TRUE(probe->waitForStarted());

    for (const char* action : {"118", "268"}) {
        SCOPED_TRACE(action);
        const QStringList form = expectLine("form");
        ASSERT_EQ(form.size(), 6);
        ASSERT_EQ(form[1], action);
        int dark = 0, light = 0;
        ASSERT_TRUE(pvlWaitUntil([&] {
            const QImage shown = shot(form, QStringLiteral("action-form-") + action);
            dark = light = 0;
            for (int y = 0; y < shown.height(); y += 2)
                for (int x = 0; x < shown.width(); x += 2) {
                    const int v = qGray(shown.pixel(x, y));
                    dark += v < 80;
                    light += v > 200;
                }
            return dark > 300 && light > 20000;
        }, PvlXDisplay::kTimeoutMs)) << dark << " dark, " << light << " light";
        QFile seen(scratch.filePath(QStringLiteral("%1.seen").arg(action)));
        ASSERT_TRUE(seen.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(pvlWaitUntil([&] { return probe->state() == QProcess::NotRunning; }, PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(probe->exitCode(), 0);
}

} // namespace
