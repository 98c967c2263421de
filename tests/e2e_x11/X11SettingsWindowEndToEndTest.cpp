// End to end on a real X display (Xvfb, openbox) in a private session bus with a
// gnome-keyring daemon: the settings window of the running program, opened from the
// preferences window and driven with xdotool and AT-SPI. A secret typed on the Scripting
// page is in the keyring (secret-tool), the mouse-speed slider changes the X server's
// pointer acceleration (xset q), a priority raised with renice shows on the General page,
// and a new web-server port answers curl after Apply while the old one does not. Every
// page is shot (ImageMagick) for a look after the run.

#include "../e2e/ProgramStore.h"
#include "PvlAtSpi.h"
#include "PvlKeyringDaemon.h"
#include "PvlUnassignedPort.h"

#include "platform/core/UserDefaults.h"

#include <QDBusConnection>
#include <QImage>
#include <QStandardPaths>

namespace {

const QString kSettingsWindow = QStringLiteral("^Pivolan Settings$");

class X11SettingsWindowEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        for (const char* tool : {"xdotool", "import", "xset", "curl", "renice", "secret-tool"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        ASSERT_NO_FATAL_FAILURE(pvlWriteProgramStore(pivolan, [](pvl::ObjectContext&, Preset*, APP*) {}));
        QProcessEnvironment keyringEnv = QProcessEnvironment::systemEnvironment();
        keyringEnv.insert("HOME", pivolan.home.path());
        keyringEnv.insert("XDG_DATA_HOME", pivolan.dataHome());
        const QString keyringError = keyring.start("test", keyringEnv);
        ASSERT_TRUE(keyringError.isEmpty()) << keyringError.toStdString();
    }
    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
    }

    bool logged(const QString& text, qsizetype after = 0) const
    {
        return pivolan.logLines().mid(after).filter(text).size() > 0;
    }
    bool waitForLog(const QString& text, qsizetype after)
    {
        return ProgramUnderTest::waitUntil([&] { return logged(text, after); });
    }
    qsizetype logSize() const { return pivolan.logLines().size(); }
    std::string log() const { return pivolan.logLines().mid(logSize() - 40).join('\n').toStdString(); }

    QString settingsWindow()
    {
        QString id;
        pvlWaitUntil(
            [&] {
                const auto found = display.run("xdotool", {"search", "--onlyvisible", "--name", kSettingsWindow});
                id = found ? found->split('\n', Qt::SkipEmptyParts).value(0) : QString();
                return !id.isEmpty();
            },
            PvlXDisplay::kTimeoutMs);
        return id;
    }
    std::optional<QString> atSpi(const QStringList& arguments)
    {
        return pvlAtSpi(display, running->processId(), arguments);
    }
    // Clicks the centre of the element AT-SPI finds.
    bool clickElement(const QString& role, const QString& pattern)
    {
        const auto where = atSpi({role, pattern, "where"});
        if (!where)
            return false;
        const QStringList xy = where->split(' ', Qt::SkipEmptyParts);
        return xy.size() == 2 && display.run("xdotool", {"mousemove", "--sync", xy[0], xy[1]}) &&
            display.run("xdotool", {"click", "1"});
    }
    bool key(const QString& keys) { return display.run("xdotool", {"key", "--clearmodifiers", keys}).has_value(); }
    bool type(const QString& text) { return display.run("xdotool", {"type", "--delay", "20", text}).has_value(); }
    // Shows a page by clicking its sidebar row; waits until the window shows it.
    bool showPage(const QString& label, const QString& identifier)
    {
        const qsizetype before = logSize();
        return clickElement("list item", "^" + QRegularExpression::escape(label) + "$") &&
            waitForLog("settings page " + identifier, before);
    }
    QString xsetAcceleration()
    {
        const auto out = display.run("xset", {"q"});
        const auto m = QRegularExpression("acceleration:\\s*(\\S+)").match(out.value_or(QString()));
        return m.hasMatch() ? m.captured(1) : QString();
    }
    bool answers(quint16 port)
    {
        QProcess curl;
        curl.start("curl",
                   {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "5",
                    QStringLiteral("http://127.0.0.1:%1/").arg(port)});
        return curl.waitForFinished(20000) && curl.exitCode() == 0 && curl.readAllStandardOutput().trimmed() != "000";
    }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
    PvlKeyringDaemon keyring;
    QProcess* running = nullptr;
};

TEST_F(X11SettingsWindowEndToEndTest, PagesChangeTheKeyringThePointerThePriorityAndTheWebServer)
{
    // No port set: the web server listens on one the system chooses.
    pivolan.inProgramFolders([] {
        pvl::UserDefaults programDefaults;
        programDefaults.setBool("PVLHTTPServerEnabled", true);
        // The preferences window opens on the Magic Mouse family, whose feature button
        // leads to the settings window.
        programDefaults.setInteger("PVLLastSelectedTriggerType", 0);
        programDefaults.synchronize();
    });
    running = pvlStartProgramOnDisplay(pivolan, display, pvlAccessibleProgramEnvironment());
    ASSERT_TRUE(running);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return logged("DIDLaunch END") || running->state() == QProcess::NotRunning;
    })) << log();
    ASSERT_TRUE(pvlWaitForProgramWindow(display, *running)) << log();
    quint16 oldPort = 0;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return (oldPort = pivolan.loggedWebServerPort()) != 0; })) << log();
    ASSERT_TRUE(answers(oldPort)) << "the web server did not start";

    // The preferences window's feature button opens the settings window on its page.
    qsizetype before = logSize();
    ASSERT_TRUE(atSpi({"push button", "^Magic Mouse Settings$", "press"})) << log();
    ASSERT_TRUE(waitForLog("settings page PVLMagicMouseSettings", before)) << log();
    const QString window = settingsWindow();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(display.run("xdotool", {"windowsize", "--sync", window, "900", "700"}));
    ASSERT_TRUE(display.run("xdotool", {"windowmove", "--sync", window, "0", "0"}));
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", window}));

    // A shot of every page.
    const QList<std::pair<QString, QString>> pages = {
        {"Basic", "PVLSettingsSimple"},
        {"User Interface", "PVLSettingsNewUI"},
        {"Touch Bar", "PVLTouchBarSettings"},
        {"Window Snapping & Moving", "WindowSnappingSegue"},
        {"PVL Remote", "PVLRemoteSettings"},
        {"General", "PVLAdvancedGeneral"},
        {"Trackpad", "PVLTrackpadSettings"},
        {"Magic Mouse", "PVLMagicMouseSettings"},
        {"Keyboard", "PVLKeyboardSettings"},
        {"Drawings / Mouse Gestures", "PVLDrawingSettings"},
        {"MIDI Settings", "PVLSettingsMIDI"},
        {"Scripting PVL", "PVLSettingsScripting"},
        {"Web Server", "PVLSettingsWebServer"},
        {"Normal Mouse", "PVLNormalMouseSettings"},
        {"Sync", "PVLSettingsSync"},
    };
    for (const auto& [label, identifier] : pages) {
        ASSERT_TRUE(showPage(label, identifier)) << label.toStdString() << "\n" << log();
        const QImage shot = pvlWindowScreenshot(display, pivolan, window, "settings-" + identifier);
        ASSERT_FALSE(shot.isNull()) << identifier.toStdString();
        // The page draws its controls: dark text on the right of the sidebar.
        EXPECT_GT(pvlDarkPixels(shot, QRect(260, 40, 600, 400)), 100) << identifier.toStdString();
    }

    // Scripting: a secret typed into the hidden field goes to the keyring.
    ASSERT_TRUE(showPage("Scripting PVL", "PVLSettingsScripting"));
    ASSERT_TRUE(clickElement("password text", "^Shared Secret$")) << log();
    before = logSize();
    ASSERT_TRUE(type("s3cret-42"));
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(waitForLog("update shared scripting secret", before)) << log();
    QString stored;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        QProcess tool;
        // The keychain layer keeps the service and the account as the Secret Service's
        // "server" and "user" attributes.
        tool.start("secret-tool", {"lookup", "server", "PVLScriptingSharedSecret", "user", "Pivolan"});
        tool.waitForFinished(20000);
        stored = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
        return stored == "s3cret-42";
    })) << "secret-tool found \""
        << stored.toStdString() << "\"";
    EXPECT_FALSE(logged("s3cret-42")) << "a secret is never logged";

    // Basic: the mouse-speed slider sets the X server's acceleration.
    ASSERT_TRUE(showPage("Basic", "PVLSettingsSimple"));
    ASSERT_TRUE(clickElement("slider", "^Mouse Speed$")) << log();
    ASSERT_TRUE(key("End"));
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return xsetAcceleration() == "10/1"; }))
        << "xset shows " << xsetAcceleration().toStdString();
    ASSERT_TRUE(key("Home"));
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return xsetAcceleration() == "1/10"; }))
        << "xset shows " << xsetAcceleration().toStdString();

    // General: a priority raised from outside shows once the status is checked again.
    ASSERT_TRUE(showPage("General", "PVLAdvancedGeneral"));
    EXPECT_TRUE(atSpi({"push button", "^Priority not raised", "where"}));
    ASSERT_EQ(QProcess::execute("renice", {"-n", "-1", "-p", QString::number(running->processId())}), 0);
    ASSERT_TRUE(atSpi({"push button", "^Priority not raised", "press"}));
    EXPECT_TRUE(atSpi({"push button", "^Priority raised", "where"})) << "the status button shows raised";

    // Web server: a new port answers after Apply, the old one no longer does.
    ASSERT_TRUE(showPage("Web Server", "PVLSettingsWebServer"));
    // A port a user would type.
    const quint16 newPort = pvlUnassignedPort();
    ASSERT_NE(newPort, 0);
    ASSERT_TRUE(clickElement("text", "^Port$")) << log();
    ASSERT_TRUE(key("ctrl+a"));
    ASSERT_TRUE(type(QString::number(newPort)));
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(atSpi({"push button", "^Apply$", "press"}));
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return answers(newPort); })) << log();
    EXPECT_FALSE(answers(oldPort));
}

} // namespace
