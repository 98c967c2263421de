// A keyboard shortcut added through the scripting command, on a real X display (Xvfb,
// openbox) from an empty home, as another program of the user adds one: gdbus calls
// "add_new_trigger" with a trigger record (key J with control and option, whose Linux
// counterparts are Super and Alt), sqlite3 finds the row, xdotool presses Super+Alt+J in
// a focused xev and the row's terminal command writes a file; xev never sees the J, while
// Control+Alt+J (command and option here) reaches xev and runs nothing.
// "update_trigger" moves the shortcut to K (and answers a clear error for a call without
// the trigger's uuid); after a restart the stored shortcut still fires, and once
// "delete_trigger" has taken it away its keys reach xev again.
// The program's first-run window is left open, as a user who scripts the program first
// leaves it: it asks about consent and permissions and holds no trigger back.

#include "../e2e/ProgramStore.h"
#include "PvlXevWindow.h"

#include <QDBusConnection>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// The record's values are the stored ones of the format: virtual key codes and the
// modifier mask of control (0x40000) and option (0x80000).
constexpr int kVirtualJ = 38;
constexpr int kVirtualK = 40;
constexpr qint64 kControlOption = 786432;

class X11ScriptedShortcutEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        for (const char* tool : {"xdotool", "gdbus", "sqlite3", "xev"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        firedPath = pivolan.home.path() + "/fired.txt";
    }
    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
    }

    std::string log() const { return pivolan.logLines().join('\n').toStdString(); }

    // Starts the program on the display and waits until its scripting command answers.
    QProcess* startProgram()
    {
        const qsizetype launchesBefore = pivolan.logLines().filter("DIDLaunch END").size();
        QProcess* running = pvlStartProgramOnDisplay(pivolan, display);
        const bool launched = ProgramUnderTest::waitUntil([&] {
            return pivolan.logLines().filter("DIDLaunch END").size() > launchesBefore ||
                running->state() == QProcess::NotRunning;
        });
        const bool answers =
            launched && ProgramUnderTest::waitUntil([&] {
                return !ProgramUnderTest::scriptingCommand("get_active_touch_bar_group", "{}").isEmpty() ||
                    running->state() == QProcess::NotRunning;
            });
        return answers && running->state() == QProcess::Running ? running : nullptr;
    }

    // The record of a global keyboard shortcut on the key whose terminal command appends
    // its line to the file, as gdbus's text of a string value.
    QString record(int virtualKey, const QString& line) const
    {
        return QStringLiteral("{\"PVLTriggerClass\":\"PVLTriggerTypeKeyboardShortcut\",\"PVLTriggerType\":0,"
                              "\"PVLShortcutKeyCode\":%1,\"PVLShortcutModifierKeys\":%2,\"PVLEnabled\":1,"
                              "\"PVLPredefinedActionType\":137,\"PVLTerminalCommand\":\"echo %3 >> %4\"}")
            .arg(virtualKey)
            .arg(kControlOption)
            .arg(line, firedPath);
    }
    static QString jsonParameter(const QString& json, const QString& uuid = {})
    {
        QString parameters = QStringLiteral("{'json': <'%1'>").arg(json);
        if (!uuid.isEmpty())
            parameters += QStringLiteral(", 'uuid': <'%1'>").arg(uuid);
        return parameters + QLatin1Char('}');
    }

    // How often the keyboard input has hooked in its tap (and taken its grabs).
    qsizetype taps() const { return pivolan.logLines().filter("|short|eventtap success").size(); }

    QString firedLines() const
    {
        QFile file(firedPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString query(const QString& sql) const { return pvlQueryProgramStore(pivolan, sql); }

    // Presses Super+Alt and the key in xev and waits until the terminal command has written
    // its line; xev must see the modifiers but never the key.
    void pressAndExpectLine(const PvlXevWindow& xev, const char* key, const QString& line)
    {
        SCOPED_TRACE(std::string("Super+Alt+") + key);
        ASSERT_TRUE(xev.focus(display));
        QString text;
        const auto readXev = [&] {
            text += QString::fromUtf8(xev.process->readAllStandardOutput());
            return text;
        };
        ASSERT_TRUE(display.run("xdotool", {"key", QStringLiteral("super+alt+%1").arg(QLatin1String(key))}));
        EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return firedLines().contains(line); }))
            << firedLines().toStdString() << "\n"
            << log();
        // Super's release comes after the key's press: once xev has it, a press of the key
        // would have come.
        static const QRegularExpression releaseSuper(
            QStringLiteral(R"(KeyRelease event,(?:[^\n]*\n){2}[^\n]*Super_L)"));
        EXPECT_TRUE(pvlWaitUntil([&] { return releaseSuper.match(readXev()).hasMatch(); }, PvlXDisplay::kTimeoutMs))
            << text.toStdString();
        const QRegularExpression pressKey(
            QStringLiteral(R"(KeyPress event,(?:[^\n]*\n){2}[^\n]*\(keysym 0x[0-9a-f]+, %1\))")
                .arg(QLatin1String(key)));
        EXPECT_FALSE(pressKey.match(text).hasMatch()) << text.toStdString();
    }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
    QString firedPath;
};

TEST_F(X11ScriptedShortcutEndToEndTest, AShortcutAddedThroughTheScriptingCommandFires)
{
    const auto xev = PvlXevWindow::start(display, {"keyboard"});
    ASSERT_TRUE(xev);
    QProcess* running = startProgram();
    ASSERT_TRUE(running) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return display.run("xdotool", {"search", "--onlyvisible", "--name", "^Pivolan$"}).has_value();
    })) << "the first-run window shows: "
        << log();

    // The keyboard input comes a moment after the launch; with no shortcut in the store it
    // holds no tap yet.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return !pivolan.logLines().filter("|short|init").isEmpty(); }))
        << log();
    const qsizetype tapsBeforeAdding = taps();

    // The answer is the new trigger's uuid.
    const QString added = ProgramUnderTest::scriptingCommand("add_new_trigger", jsonParameter(record(kVirtualJ, "J")));
    const QRegularExpressionMatch uuid = QRegularExpression(R"(^\(\[<'([0-9A-Fa-f-]{36})'>\],\)$)").match(added);
    ASSERT_TRUE(uuid.hasMatch()) << added.toStdString() << "\n" << log();
    const QString id = uuid.captured(1);
    EXPECT_EQ(query(QStringLiteral("SELECT keycode, modifierKeys, isEnabled, isTouchpad FROM Gesture WHERE "
                                   "uniqueIdentifier = '%1';")
                        .arg(id)),
              QStringLiteral("%1|%2|1|9").arg(kVirtualJ).arg(kControlOption));
    // The first shortcut makes the keyboard input hook in its tap and take its grabs.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return taps() > tapsBeforeAdding; })) << log();

    // Control and Alt with J are another shortcut here (command and option): the J reaches
    // xev and runs nothing.
    {
        ASSERT_TRUE(xev->focus(display));
        ASSERT_TRUE(display.run("xdotool", {"key", "ctrl+alt+j"}));
        static const QRegularExpression controlAltJ(
            QStringLiteral(R"(KeyPress event,(?:[^\n]*\n){2}\s*state 0xc, keycode \d+ \(keysym 0x6a, j\))"));
        QString text;
        EXPECT_TRUE(pvlWaitUntil(
            [&] {
                text += QString::fromUtf8(xev->process->readAllStandardOutput());
                return controlAltJ.match(text).hasMatch();
            },
            PvlXDisplay::kTimeoutMs))
            << text.toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(pressAndExpectLine(*xev, "j", "J"));
    EXPECT_EQ(firedLines(), "J\n");

    // Without the uuid no trigger is named: a clear error, and nothing changes.
    const QString withoutUuid =
        ProgramUnderTest::scriptingCommand("update_trigger", jsonParameter(record(kVirtualK, "K")));
    EXPECT_TRUE(withoutUuid.contains("error: trigger not updated")) << withoutUuid.toStdString();
    EXPECT_TRUE(withoutUuid.contains("uuid")) << withoutUuid.toStdString();
    const QString unknown = ProgramUnderTest::scriptingCommand(
        "update_trigger", jsonParameter(record(kVirtualK, "K"), "00000000-0000-0000-0000-000000000000"));
    EXPECT_TRUE(unknown.contains("error: trigger not updated")) << unknown.toStdString();
    EXPECT_EQ(query(QStringLiteral("SELECT keycode FROM Gesture WHERE uniqueIdentifier = '%1';").arg(id)),
              QString::number(kVirtualJ));

    // With it the same row moves to K, stored before the answer.
    EXPECT_EQ(ProgramUnderTest::scriptingCommand("update_trigger", jsonParameter(record(kVirtualK, "K"), id)),
              "(@av [],)");
    EXPECT_EQ(query(QStringLiteral("SELECT keycode FROM Gesture WHERE uniqueIdentifier = '%1';").arg(id)),
              QString::number(kVirtualK));
    ASSERT_NO_FATAL_FAILURE(pressAndExpectLine(*xev, "k", "K"));

    // After a restart the stored shortcut is held from the start.
    running->terminate();
    ASSERT_TRUE(running->waitForFinished(ProgramUnderTest::kTimeoutMs));
    const qsizetype tapsBefore = taps();
    ASSERT_TRUE(startProgram()) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return taps() > tapsBefore; })) << log();
    QFile::remove(firedPath);
    ASSERT_NO_FATAL_FAILURE(pressAndExpectLine(*xev, "k", "K"));

    // Deleted through the command, the shortcut lets its key go at once: the K reaches
    // xev and runs nothing.
    EXPECT_EQ(ProgramUnderTest::scriptingCommand("delete_trigger", QStringLiteral("{'uuid': <'%1'>}").arg(id)),
              "([<'deleted'>],)");
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM Gesture WHERE uniqueIdentifier = '%1';").arg(id)), "0");
    ASSERT_TRUE(xev->focus(display));
    ASSERT_TRUE(display.run("xdotool", {"key", "super+alt+k"}));
    static const QRegularExpression superAltK(
        QStringLiteral(R"(KeyPress event,(?:[^\n]*\n){2}\s*state 0x48, keycode \d+ \(keysym 0x6b, k\))"));
    QString text;
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            text += QString::fromUtf8(xev->process->readAllStandardOutput());
            return superAltK.match(text).hasMatch();
        },
        PvlXDisplay::kTimeoutMs))
        << text.toStdString() << log();
    EXPECT_EQ(firedLines(), "K\n");
}

} // namespace
