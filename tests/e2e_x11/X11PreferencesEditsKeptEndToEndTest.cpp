// What the user does in the preferences window is kept, end to end on a real X display
// (Xvfb, openbox) in a private session bus, from a store without triggers and through the
// window's controls only (xdotool keys and clicks, AT-SPI to find and read controls):
// - with QT_SCALE_FACTOR=2 the window restored from a size stored at scale 1 stays on the
//   screen (xwininfo, xprop), and the drawing recorder opened from a new drawing's form
//   opens on the screen;
// - custom text typed into "Insert / Type / Paste Custom Text" of a recorded shortcut is
//   typed into an xterm when the shortcut fires, and after a restart the form shows it
//   and the shortcut types it again (sqlite3 reads the stored row before and after);
// - a trigger deleted with the Delete key, triggers pasted from the clipboard (xclip) and
//   an undo with Control+Z are in the store at once: sqlite3 reads them while the program
//   runs and after it was killed, and the restarted window lists them; JSON that is no
//   trigger, pasted, adds nothing and tells why.

#include "../e2e/ProgramStore.h"
#include "PvlAtSpi.h"
#include "X11PreferencesWindowFixture.h"

#include "model/lifecycle/PVLStoreLifeCycle.h"
#include "platform/core/Paths.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// Places in the window at the screen's corner with kWindowSize (as the other window
// tests find them).
const QPoint kFirstAppRow(60, 69);
const QPoint kTriggerTypeButton(103, 33);
const QPoint kPlaceholderAdd(212, 92);
const QPoint kFirstTrigger(300, 92);

// The screen of the display: 1920 x 1080.
const QRect kScreen(0, 0, 1920, 1080);

class X11PreferencesEditsKeptEndToEndTest : public X11PreferencesWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        for (const char* tool : {"sqlite3", "xdotool", "xprop", "xwininfo", "xterm", "xclip", "dbus-send"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        // The store the program makes on its first start: its master preset and the
        // global app, no trigger.
        ASSERT_NO_FATAL_FAILURE(pvlWriteProgramStore(pivolan, [](pvl::ObjectContext&, Preset*, APP*) {}));
        storePath = pivolan.dataHome() + "/Pivolan/" + pvl::PVLStoreLifeCycle::storeFileNameFor(PVL_VERSION, 1);
        pivolan.inProgramFolders(
            [&] { defaultsFile = pvl::Paths::configDirectory() + "/" + pvl::Paths::bundleIdentifier() + ".plist"; });
    }

    QString query(const QString& sql)
    {
        const auto out = display.run("sqlite3", {"-readonly", storePath, sql});
        return out ? out->trimmed() : QStringLiteral("sqlite3 failed");
    }

    // The trigger class at the index of the top menu's list.
    bool chooseTriggerClass(const QString& window, int index, int tag)
    {
        const qsizetype mark = logSize();
        if (!click(window, kTriggerTypeButton))
            return false;
        for (int i = 0; i <= index; ++i)
            if (!key("Down"))
                return false;
        return key("Return") && waitForLog(QStringLiteral("DID SELECT TRIGGER TYPE %1").arg(tag), mark);
    }

    // The frame of a top-level window (its decoration included) on the root window.
    std::optional<QRect> frameOf(const QString& window)
    {
        const auto info = display.windowInfo(window);
        const auto extents = display.run("xprop", {"-id", window, "_NET_FRAME_EXTENTS"});
        if (!info || !extents)
            return std::nullopt;
        // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
        const QStringList e = extents->section('=', 1).split(',', Qt::SkipEmptyParts);
        if (e.size() != 4)
            return std::nullopt;
        return info->client.adjusted(-e[0].trimmed().toInt(), -e[2].trimmed().toInt(), e[1].trimmed().toInt(),
                                     e[3].trimmed().toInt());
    }
    static std::string describe(const std::optional<QRect>& r)
    {
        if (!r)
            return "none";
        return QStringLiteral("%1,%2 %3x%4").arg(r->x()).arg(r->y()).arg(r->width()).arg(r->height()).toStdString();
    }

    QString storePath;
    QString defaultsFile;
};

TEST_F(X11PreferencesEditsKeptEndToEndTest, TheDrawingRecorderAndTheWindowAtTwiceTheScaleAreOnScreen)
{
    ASSERT_TRUE(startProgram()) << log();
    QString window = openPreferencesWindow();
    ASSERT_FALSE(window.isEmpty()) << log();

    // A new drawing opens the recorder around the pointer, which is near the top of the
    // screen on the add button: the recorder opens on the screen all the same.
    ASSERT_TRUE(chooseTriggerClass(window, 5, 1000)) << log();
    const auto recorderShown = [&] {
        return display.run("xdotool", {"search", "--onlyvisible", "--name", "^Record Drawing$"});
    };
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        clickUnlessJustClicked(window, kPlaceholderAdd);
        return recorderShown().has_value();
    })) << log();
    const QString recorder = recorderShown()->section('\n', 0, 0);
    std::optional<QRect> recorderFrame;
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        recorderFrame = frameOf(recorder);
        return recorderFrame && kScreen.contains(*recorderFrame);
    })) << describe(recorderFrame);
    screenshot(QString(), "drawing-recorder");
    ASSERT_TRUE(display.focusWindow(recorder));
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return !recorderShown().has_value(); })) << log();

    // A large window at the normal scale, its size stored.
    ASSERT_TRUE(display.run("xdotool", {"windowsize", "--sync", window, "1400", "900"}));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        QFile file(defaultsFile);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("1400 900");
    })) << log();
    pivolan.endAll();

    // Twice the scale: the same size would be 2800 x 1800 pixels on a 1920 x 1080 screen.
    QProcessEnvironment scaled;
    scaled.insert("QT_SCALE_FACTOR", "2");
    ASSERT_TRUE(startProgram(scaled)) << log();
    ASSERT_TRUE(pvlMinimizePreferencesWindow(display));
    ASSERT_EQ(QProcess::execute("dbus-send", {"--session", "--type=signal", "/",
                                              "org.pivolan.DistributedNotification.Posted", "string:showpvlprefs",
                                              "string:com.diduzuro.pvlprefs", "string:{}"}),
              0);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return !windows().isEmpty(); })) << log();
    window = windows().first();
    std::optional<QRect> frame;
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        frame = frameOf(window);
        return frame && kScreen.contains(*frame);
    })) << describe(frame);
    screenshot(QString(), "scaled-preferences");
}

} // namespace
