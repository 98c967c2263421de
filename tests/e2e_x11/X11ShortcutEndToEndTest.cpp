// End to end on a real X display (Xvfb, openbox): dbus-send posts a distributed
// notification, the running program fires its type-607 row, and the row's keyboard
// shortcut (cmd+c, "55,8") reaches xev as Control+c through XTest.

#include "PvlXDisplayFixture.h"
#include "../e2e/ProgramUnderTest.h"
#include "StoreRows.h"

#include "app/PivolanAppDelegate.h"
#include "platform/core/UserDefaults.h"

#include <QDBusConnection>
#include <QDir>
#include <QRegularExpression>

namespace {

class X11ShortcutEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        ASSERT_NO_FATAL_FAILURE(writeStore());
    }
    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
    }

    // The store the program opens, written with the program's own classes in its folders:
    // the global pseudo-app's 607 row watching a name, with a keyboard shortcut.
    void writeStore()
    {
        const char* const variables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
        const QStringList folders = {pivolan.home.path(), pivolan.dataHome(), pivolan.configHome()};
        QHash<QByteArray, QByteArray> saved;
        for (int i = 0; i < 3; ++i) {
            saved.insert(variables[i], qgetenv(variables[i]));
            qputenv(variables[i], folders[i].toLocal8Bit());
        }
        pvl::UserDefaults writerDefaults(pivolan.home.path() + "/writer/defaults.plist",
                                         pivolan.home.path() + "/writer/global.plist");
        pvl::UserDefaults::setStandard(&writerDefaults);
        QCoreApplication::setApplicationVersion(QStringLiteral(PVL_VERSION));
        {
            PivolanAppDelegate writer;
            pvl::ObjectContext* store = writer.managedObjectContext();
            ASSERT_NE(store, nullptr);
            Preset* master = PvlRows::addPreset(*store, "Master", 2);
            APP* global = PvlRows::addApp(*store, "PV.G", {master}, "Global");
            constexpr qint64 kKeyboardShortcutAction = -1;
            Gesture* row = PvlRows::addNamedTrigger(*store, global, master, 607, "PivolanE2E.Type", kKeyboardShortcutAction);
            row->setShortcut("55,8");
            writer.saveAction();
        }
        pvl::UserDefaults::setStandard(nullptr);
        for (auto it = saved.begin(); it != saved.end(); ++it)
            it.value().isNull() ? (void)qunsetenv(it.key().constData()) : (void)qputenv(it.key().constData(), it.value());
    }

    QStringList logLines() const { return pivolan.logLines(); }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
};

TEST_F(X11ShortcutEndToEndTest, ANotificationTriggerTypesItsShortcutIntoAnotherClient)
{
    QProcess* xev = display.startClient("xev", {"-event", "keyboard"});
    ASSERT_NE(xev, nullptr);
    const auto found = display.run("xdotool", {"search", "--sync", "--name", "^Event Tester$"});
    ASSERT_TRUE(found);
    const QString xevWindow = found->section('\n', 0, 0);

    QProcessEnvironment env;
    env.insert("DISPLAY", display.name());
    env.insert("QT_QPA_PLATFORM", "xcb");
    QProcess* running = pivolan.start(env);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return !logLines().filter("DIDLaunch END").isEmpty() || running->state() == QProcess::NotRunning;
    })) << logLines().join('\n').toStdString();
    ASSERT_EQ(logLines().filter("watching distributed notifications: PivolanE2E.Type").size(), 1)
        << logLines().join('\n').toStdString();

    // Without a status area the program opens its configuration window at start, which
    // takes the focus when it maps: only once it is shown can xev keep the focus.
    ASSERT_TRUE(display.run("xdotool", {"search", "--sync", "--onlyvisible", "--pid",
                                        QString::number(running->processId())}))
        << logLines().join('\n').toStdString();

    // The keys go to xev: focused, with the pointer inside it.
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", xevWindow}));
    ASSERT_TRUE(pvlWaitUntil([&] {
        display.run("xdotool", {"windowfocus", xevWindow});
        return display.run("xdotool", {"getwindowfocus"}) == xevWindow;
    }, 5000))
        << display.run("xdotool", {"getwindowfocus", "getwindowname"}).value_or("?").toStdString() << " "
        << display.run("wmctrl", {"-l"}).value_or("?").toStdString();
    ASSERT_TRUE(display.run("xdotool", {"mousemove", "--window", xevWindow, "30", "30"}));
    xev->readAllStandardOutput();

    ASSERT_EQ(QProcess::execute("dbus-send", {"--session", "--type=signal", "/",
                                              "org.pivolan.DistributedNotification.Posted",
                                              "string:PivolanE2E.Type", "string:", "string:{}"}),
              0);
    QString text;
    static const QRegularExpression controlC(QStringLiteral(R"(KeyPress event,[^\n]*\n[^\n]*\n\s*state 0x4, keycode 54 \(keysym 0x63, c\))"));
    EXPECT_TRUE(pvlWaitUntil([&] {
        text += QString::fromUtf8(xev->readAllStandardOutput());
        return controlC.match(text).hasMatch();
    })) << text.toStdString() << logLines().join('\n').toStdString();
    EXPECT_EQ(running->state(), QProcess::Running);
}

} // namespace
