// The link of a named trigger on the real clipboard: a probe copies the link of the trigger
// "a&b#c" from the legacy window on Xvfb with openbox; xclip reads it and Python's
// urllib.parse decodes it as the program's link handler does (the whole link once, then
// the query's values) back to the name.

#include "../forms_x11/FormProbeTest.h"

#include <QFile>

class X11TriggerLinkTest : public FormProbeTest
{ };

TEST_F(X11TriggerLinkTest, TheCopiedLinkDecodesBackToTheTriggersName)
{
    startDisplay({"xclip", "/usr/bin/python3"});
    startProbe(QStringLiteral(PVL_TRIGGER_LINK_PROBE));
    EXPECT_FALSE(expectLine("copied").isEmpty());
    const std::optional<QString> link = display.run("xclip", {"-o", "-selection", "clipboard"});
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->startsWith("pvl://trigger_named/?trigger_name=")) << link->toStdString();
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import sys, urllib.parse as p\n"
                  "link = p.unquote(sys.argv[1])\n"
                  "sys.stdout.write(p.parse_qs(p.urlsplit(link).query)['trigger_name'][0])\n",
                  *link});
    ASSERT_TRUE(python.waitForFinished(PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()), "a&b#c");

    QFile done(exchange.filePath("link.done"));
    ASSERT_TRUE(done.open(QIODevice::WriteOnly));
    done.close();
    ASSERT_TRUE(pvlWaitUntil([&] { return probe->state() == QProcess::NotRunning; }, PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(probe->exitCode(), 0);
}
