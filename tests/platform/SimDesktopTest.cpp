/*
 * Checks the simulated desktop's applications, alerts and screens, then the base Desktop code that
 * starts an application by identifier. State is set through the fixture's desktop and read back
 * through pvl::desktop(), except in the last test, which makes its own SimDesktop and records
 * process starts in a SimProcessTable.
 */
#include "PvlTest.h"

#include "platform/process/ProcessTable.h"
#include "platform/sim/SimProcessTable.h"

#include <QDir>
#include <QFile>

using namespace pvl;

class SimDesktopTest : public PvlTest
{ };

TEST_F(SimDesktopTest, FrontmostAppFollowsActivationAndTermination)
{
    desktop.launchApplication({"com.example.editor", "Editor", 100, {}, false});
    desktop.launchApplication({"com.example.browser", "Browser", 200, {}, false});
    EXPECT_FALSE(pvl::desktop().frontmostApplication());
    EXPECT_TRUE(desktop.activateApplication(200));
    EXPECT_EQ(pvl::desktop().frontmostApplication()->bundleIdentifier, "com.example.browser");
    EXPECT_FALSE(desktop.activateApplication(999));
    // No other application takes over: Browser was frontmost, and Editor still runs but is not
    // promoted.
    desktop.terminateApplication(200);
    EXPECT_FALSE(pvl::desktop().frontmostApplication());
    EXPECT_EQ(pvl::desktop().runningApplications().size(), 1);
}

TEST_F(SimDesktopTest, AlertsAreRecordedAndAnsweredInOrder)
{
    desktop.queueAlertResponse({1, true});
    const auto first = pvl::desktop().runModalAlert({"Title", "Info", {"OK", "Cancel"}, true});
    // The queue held one answer, which the first alert used up, so this one gets button 0.
    const auto second = pvl::desktop().runModalAlert({"Again", "", {"OK"}, false});
    EXPECT_EQ(first.buttonIndex, 1);
    EXPECT_TRUE(first.suppressionChecked);
    EXPECT_EQ(second.buttonIndex, 0);
    ASSERT_EQ(desktop.alertsShown().size(), 2);
    EXPECT_EQ(desktop.alertsShown()[0].messageText, "Title");
}

TEST_F(SimDesktopTest, MainScreenIsTheFirstScreen)
{
    desktop.setScreens({{QRectF(0, 0, 2560, 1440), QRectF(0, 30, 2560, 1410), "A"},
                        {QRectF(2560, 0, 1920, 1080), QRectF(2560, 0, 1920, 1080), "B"}});
    EXPECT_EQ(pvl::desktop().mainScreen().name, "A");
    EXPECT_EQ(pvl::desktop().screens().size(), 2);
}

TEST_F(SimDesktopTest, ApplicationsStartThroughTheirDesktopEntryNamedByIdentifierOnly)
{
    SimProcessTable processes;
    setProcessTable(&processes);
    const QString applications = homePath() + "/.local/share/applications";
    ASSERT_TRUE(QDir().mkpath(applications + "/nested"));
    // Both entries exist on disk, so the nested identifier is refused for its form and not for a
    // missing file.
    for (const QString& name : {QString("org.example.Plugin.desktop"), QString("nested/org.example.Inner.desktop")}) {
        QFile entry(applications + "/" + name);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Plugin\nExec=true\n");
    }
    // The ../applications case also resolves to the Plugin entry, so it too shows a path being
    // refused although its file exists.
    const struct
    {
        const char* identifier;
        bool started;
    } cases[] = {
        {"org.example.Plugin", true},
        {"org.example.Missing", false},
        {"", false},
        {"nested/org.example.Inner", false},
        {"../applications/org.example.Plugin", false},
        {"org.example.Plugin.desktop\n", false},
    };
    SimDesktop simulated;
    Desktop& real = simulated;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        // The qualified call bypasses virtual dispatch, so Desktop's own version runs on the
        // simulated object.
        EXPECT_EQ(real.Desktop::launchApplicationWithIdentifier(QString::fromUtf8(c.identifier)), c.started);
    }
    // Six identifiers lead to one start, so the refused ones never reach the process table.
    ASSERT_EQ(processes.starts().size(), 1);
    EXPECT_EQ(processes.starts()[0].program, "gio");
    EXPECT_EQ(processes.starts()[0].arguments, (QStringList{"launch", applications + "/org.example.Plugin.desktop"}));
    setProcessTable(nullptr);
}
