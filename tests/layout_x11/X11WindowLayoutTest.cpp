// The windows' layout on a real X display (Xvfb with openbox): the probe shows the
// preferences window with rows and the action selector, the legacy window on two tabs,
// the settings sidebar and a strip with the month and emoji widgets, checks each by its
// widgets' rectangles and its screenshot, and keeps the shots (layout-<name>.png in the
// temporary folder). The probe runs in the C locale, where ICU has no month names.

#include "../forms_x11/FormProbeTest.h"

#include <QFileInfo>

namespace {

class X11WindowLayoutTest : public FormProbeTest
{
protected:
    void SetUp() override { startDisplay({"openbox"}); }
};

TEST_F(X11WindowLayoutTest, EveryWindowKeepsItsLayoutRules)
{
    probe = std::make_unique<QProcess>();
    QProcessEnvironment env = display.environment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("PVL_PROBE_DIR", exchange.path());
    env.insert("LANG", "C");
    env.insert("LC_ALL", "C");
    probe->setProcessEnvironment(env);
    probe->setProcessChannelMode(QProcess::ForwardedChannels);
    probe->start(QStringLiteral(PVL_LAYOUT_PROBE), {});
    ASSERT_TRUE(probe->waitForStarted());
    ASSERT_TRUE(probe->waitForFinished(300000));
    EXPECT_EQ(probe->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe->exitCode(), 0) << "the probe's checks failed (its output is above)";

    // The shots, kept beside the other tests' screenshots.
    for (const char* name : {"new-window", "new-window-selector", "legacy-trackpads", "legacy-magic-mouse",
                             "settings-sidebar", "strip-month-emoji", "recorder-hint"}) {
        const QString file = exchange.filePath(QStringLiteral("layout-%1.png").arg(QLatin1String(name)));
        const QImage shot(file);
        EXPECT_FALSE(shot.isNull()) << name;
        if (!shot.isNull()) {
            const QString kept =
                QDir::temp().filePath(QStringLiteral("pivolan-layout-%1.png").arg(QLatin1String(name)));
            QFile::remove(kept);
            QFile::copy(file, kept);
            RecordProperty(name, kept.toStdString());
        }
    }
}

} // namespace
