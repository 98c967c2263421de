// End to end on a real X display (Xvfb, openbox): a clip chosen in the running program's
// clipboard window (action 203, driven with xdotool) is pasted into the application the
// user came from, with the chord that application pastes with: a GTK text view takes
// Control+V, and a stock xterm, which has no key for the CLIPBOARD, gets the clip in the
// PRIMARY selection and Shift+Insert. What arrives is read back: the text view prints
// its text, and the xterm runs cat into a file.

#include "../e2e/ProgramStore.h"
#include "PvlXevWindow.h"

#include <QDBusConnection>
#include <QFile>

namespace {

// A GTK window with one text view that prints its whole text, as one line, on every
// change (the system's python, which has the GTK bindings).
const char* const kTextViewScript = R"(
import gi, json, sys
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="pvl paste view")
window.set_default_size(420, 200)
view = Gtk.TextView()
window.add(view)
buffer = view.get_buffer()
def changed(b):
    print(json.dumps(b.get_text(b.get_start_iter(), b.get_end_iter(), True)), flush=True)
buffer.connect("changed", changed)
window.connect("destroy", Gtk.main_quit)
window.show_all()
view.grab_focus()
Gtk.main()
)";

class X11PasteTargetsEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        pvlWriteProgramStore(pivolan, [](pvl::ObjectContext& store, Preset* master, APP* global) {
            PvlRows::addNamedTrigger(store, global, master, 607, "PivolanE2E.Show", 203);
        });
    }
    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
    }

    bool copy(const QString& text)
    {
        const QString path = pivolan.home.path() + "/copied";
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) != text.toUtf8().size())
            return false;
        f.close();
        return display.run("xclip", {"-selection", "clipboard", "-i", path}).has_value();
    }
    QStringList clips()
    {
        const QString db = pivolan.dataHome() + "/Pivolan/PVLClipboardManager.sqlite";
        if (!QFile::exists(db))
            return {};
        const auto out =
            display.run("sqlite3", {db, "SELECT coalesce(previewText, '') FROM PVLClip ORDER BY date DESC"});
        return out ? out->split('\n', Qt::SkipEmptyParts) : QStringList();
    }
    // The first visible window with the name, once it has the focus.
    QString focusedWindow(const QString& name)
    {
        QString id;
        pvlWaitUntil(
            [&] {
                id = display.run("xdotool", {"search", "--onlyvisible", "--name", name})
                         .value_or("")
                         .section('\n', 0, 0);
                return !id.isEmpty() && display.focusWindow(id, 2000);
            },
            PvlXDisplay::kTimeoutMs);
        return id;
    }
    // Shows the clipboard window over the focused application, searches for the text
    // and pastes the clip found (Return moves to the list, the second pastes).
    bool pasteFromWindow(const QString& search)
    {
        if (QProcess::execute("dbus-send",
                              {"--session", "--type=signal", "/", "org.pivolan.DistributedNotification.Posted",
                               "string:PivolanE2E.Show", "string:", "string:{}"}) != 0)
            return false;
        const bool shown = pvlWaitUntil(
            [&] {
                const QString id = display.run("xdotool", {"search", "--onlyvisible", "--name", "^Clipboard$"})
                                       .value_or("")
                                       .section('\n', 0, 0);
                return !id.isEmpty() && display.run("xdotool", {"getwindowfocus"}) == id;
            },
            15000);
        return shown && display.run("xdotool", {"type", "--delay", "60", search}) &&
            display.run("xdotool", {"key", "--delay", "60", "Return", "Return"});
    }
    QString describe() { return clips().join(" / ") + "\n" + pivolan.logLines().join('\n'); }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
};

TEST_F(X11PasteTargetsEndToEndTest, AClipChosenInTheWindowPastesIntoAGtkTextViewAndIntoXterm)
{
    QProcess* running = pvlLaunchProgramOnDisplay(pivolan, display);
    ASSERT_TRUE(running) << describe().toStdString();
    ASSERT_TRUE(copy("banana split"));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return clips().contains("banana split"); }))
        << describe().toStdString();
    ASSERT_TRUE(copy("apple pie"));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return clips().value(0) == "apple pie"; }))
        << describe().toStdString();

    // The GTK text view: Control+V pastes the CLIPBOARD.
    QProcess* view = display.startClient("/usr/bin/python3", {"-c", kTextViewScript});
    ASSERT_TRUE(view);
    ASSERT_FALSE(focusedWindow("^pvl paste view$").isEmpty());
    ASSERT_TRUE(pasteFromWindow("ban")) << describe().toStdString();
    QString printed;
    EXPECT_TRUE(pvlWaitUntil([&] {
        printed += QString::fromUtf8(view->readAllStandardOutput());
        return printed.contains("\"banana split\"");
    })) << printed.toStdString()
        << describe().toStdString();

    // A stock xterm: cat, on a terminal that hands each byte over at once, writes what
    // the paste typed into a file.
    const QString received = pivolan.home.path() + "/received";
    QProcess* xterm = display.startClient(
        "xterm", {"-T", "pvl paste term", "-geometry", "60x10+300+300", "-e", "sh", "-c",
                  "stty -icanon -echo; exec cat > \"$0\"", received});
    ASSERT_TRUE(xterm);
    ASSERT_FALSE(focusedWindow("^pvl paste term$").isEmpty());
    ASSERT_TRUE(pasteFromWindow("app")) << describe().toStdString();
    const auto arrived = [&] {
        QFile f(received);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    EXPECT_TRUE(pvlWaitUntil([&] { return arrived() == "apple pie"; })) << arrived().toStdString() << "\n"
                                                                         << describe().toStdString();
    // The clip is in both selections.
    EXPECT_EQ(display.run("xclip", {"-o", "-selection", "primary"}).value_or("?"), "apple pie");
    EXPECT_EQ(display.run("xclip", {"-o", "-selection", "clipboard"}).value_or("?"), "apple pie");
    EXPECT_EQ(running->state(), QProcess::Running);
}

} // namespace
