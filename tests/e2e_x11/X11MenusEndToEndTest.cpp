// The window's trigger commands on a real X display (Xvfb, openbox) in a private session
// bus: in a preferences window of the running program a named trigger chosen with
// xdotool; Control+Shift+C puts its identifier on the clipboard and the list's context
// menu its link (both read with xclip). Python's urllib reads the name back from the
// link, and xdg-open of the link (the program's desktop entry in the test's own data
// folder) hands it to the running program's named-trigger command.

#include "PvlXevWindow.h"
#include "../e2e/ProgramStore.h"
#include "../e2e/SessionKeyring.h"

#include <QDBusConnection>
#include <QStandardPaths>

namespace {

const QString kWindowName = QStringLiteral("^Pivolan Preferences$");
const QSize kWindowSize(1000, 640);
// The first row of the trigger column, right of the app list.
const QPoint kFirstTriggerRow(300, 92);
const QString kTriggerName = QStringLiteral("a b&c#d");
constexpr qint64 kOtherTriggers = 11;
constexpr qint64 kNamedTrigger = 643;

class X11MenusEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        for (const char* tool : {"xdotool", "xclip", "xdg-open", "xdg-mime", "python3", "gdbus", "dbus-send"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        ASSERT_NO_FATAL_FAILURE(pvlWriteProgramStore(pivolan, [this](pvl::ObjectContext& store, Preset* master, APP* global) {
            Gesture* g = PvlRows::addNamedTrigger(store, global, master, kNamedTrigger, kTriggerName, 1);
            g->setIsTouchpad(kOtherTriggers);
            uuid = g->uniqueIdentifier();
        }));
        pivolan.inProgramFolders([] {
            pvl::UserDefaults defaults;
            // The trigger column opens on the other triggers.
            defaults.setInteger("PVLLastSelectedTriggerType", kOtherTriggers);
            ASSERT_TRUE(defaults.synchronize());
        });
        // Links may drive the program (allowed for good earlier).
        ASSERT_NO_FATAL_FAILURE(keyring.start(pivolan));
        ASSERT_NO_FATAL_FAILURE(keyring.store("PVLAllowExternalURLScripting", "GRN5"));
        env.insert("HOME", pivolan.home.path());
        env.insert("XDG_DATA_HOME", pivolan.dataHome());
        env.insert("XDG_CONFIG_HOME", pivolan.configHome());
        env.insert("DISPLAY", display.name());
        env.remove("XDG_CURRENT_DESKTOP");
        env.remove("DESKTOP_SESSION");
        env.remove("BROWSER");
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
    std::string log() const { return pivolan.logLines().join('\n').toStdString(); }
    QStringList windows()
    {
        const auto found = display.run("xdotool", {"search", "--onlyvisible", "--name", kWindowName});
        return found ? found->split('\n', Qt::SkipEmptyParts) : QStringList();
    }
    bool key(const QString& keys) { return display.run("xdotool", {"key", "--clearmodifiers", keys}).has_value(); }
    bool click(const QString& window, QPoint at, int button = 1)
    {
        return display.run("xdotool", {"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y())})
               && display.run("xdotool", {"click", QString::number(button)});
    }
    QString clipboard()
    {
        const auto out = display.run("xclip", {"-o", "-selection", "clipboard"});
        return out ? *out : QString();
    }
    QString run(const QString& program, const QStringList& arguments)
    {
        return ProgramUnderTest::runTool(env, program, arguments);
    }
    PvlXDisplay display;
    ProgramUnderTest pivolan;
    SessionKeyring keyring;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString uuid;
};

TEST_F(X11MenusEndToEndTest, IdentifierAndLinkOfTheSelectedTriggerAreCopiedAndTheLinkReachesTheProgram)
{
    QProcess* running = pvlStartProgramOnDisplay(pivolan, display);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return logged("DIDLaunch END") || running->state() == QProcess::NotRunning;
    })) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return !windows().isEmpty(); })) << log();
    const QString window = windows().first();
    ASSERT_TRUE(display.run("xdotool", {"windowsize", "--sync", window, QString::number(kWindowSize.width()),
                                        QString::number(kWindowSize.height())}));
    ASSERT_TRUE(display.run("xdotool", {"windowmove", "--sync", window, "0", "0"}));
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", window}));

    // The row chosen, then Control+Shift+C (the list has the focus): its identifier.
    // The click and the chord are repeated until the window has laid out its rows.
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        click(window, kFirstTriggerRow);
        key("ctrl+shift+c");
        return clipboard() == uuid;
    })) << clipboard().toStdString() << log();

    // "Copy Link to Activate the Trigger", the third item of the row's context menu; the
    // menu is opened again until the keys reached it.
    QString link;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        key("Escape");
        click(window, kFirstTriggerRow, 3);
        for (const char* k : {"Down", "Down", "Down", "Return"})
            key(k);
        link = clipboard();
        return link.startsWith("pvl://trigger_named/");
    })) << link.toStdString() << log();
    const QString decoded = run("python3", {"-c",
                                            "import sys, urllib.parse; "
                                            "q = urllib.parse.parse_qs(urllib.parse.urlsplit(sys.argv[1]).query); "
                                            "print(q['trigger_name'][0], end='')",
                                            link});
    EXPECT_EQ(decoded, kTriggerName) << link.toStdString();

    // The program registered itself for the links; xdg-open hands the link over to the
    // named-trigger command.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return run("xdg-mime", {"query", "default", "x-scheme-handler/pvl"}).trimmed() == "com.diduzuro.Pivolan.desktop";
    }));
    const qsizetype mark = pivolan.logLines().size();
    ASSERT_EQ(run("xdg-open", {link}), "");
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        return logged("handed OpenURL to the running copy", mark) && logged("Trigger trigger_named_async", mark);
    })) << log();
}

} // namespace
