// End to end on a real X display (Xvfb, openbox): the running program's clipboard window
// (action 203) is driven with xdotool: typed letters search, Return moves to the list and
// pastes the found clip into xev as Control+v (read back with xclip), Escape closes the
// window (xwininfo), and Control+e marks the top image up in the desktop's image editor
// (a desktop entry running "mogrify -negate"), whose result comes back as the newest
// clip (read with xclip and ImageMagick). A clip chosen
// in the window is pasted with the chord of the application the user came from: a GTK
// text view takes Control+V, and a stock xterm, which has no key for the CLIPBOARD, gets
// the clip in the PRIMARY selection and Shift+Insert; the text view prints its text,
// and the xterm runs cat into a file.

#include "../e2e/ProgramStore.h"
#include "PvlClipHistory.h"
#include "PvlTextClients.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

namespace {

class X11ClipboardWindowEndToEndTest : public ::testing::Test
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
        // The desktop's image editor: the default application for PNG pictures, as the
        // desktop entry and mimeapps.list of the program's own folders name it.
        const QString applications = pivolan.dataHome() + "/applications";
        ASSERT_TRUE(QDir().mkpath(applications));
        ASSERT_TRUE(QDir().mkpath(pivolan.configHome()));
        writeFile(applications + "/pvl-negate.desktop",
                  "[Desktop Entry]\nType=Application\nName=Negate\nExec=mogrify -negate %f\nMimeType=image/png;\n");
        writeFile(pivolan.configHome() + "/mimeapps.list", "[Default Applications]\nimage/png=pvl-negate.desktop\n");
    }
    static void writeFile(const QString& path, const QByteArray& content)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(content), content.size());
    }
    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
    }

    bool copy(const QStringList& arguments, const QByteArray& content)
    {
        const QString path = pivolan.home.path() + "/copied";
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return false;
        f.close();
        return display.run("xclip", QStringList{"-selection", "clipboard"} + arguments + QStringList{"-i", path})
            .has_value();
    }
    QStringList clips() { return pvlClipHistory(display, pivolan.dataHome()); }
    // Fires action 203 and waits until the clipboard window is mapped; its id.
    QString showWindow()
    {
        if (QProcess::execute("dbus-send",
                              {"--session", "--type=signal", "/", "org.pivolan.DistributedNotification.Posted",
                               "string:PivolanE2E.Show", "string:", "string:{}"}) != 0)
            return {};
        QString id;
        pvlWaitUntil(
            [&] {
                id = display.run("xdotool", {"search", "--onlyvisible", "--name", "^Clipboard$"}).value_or("");
                return !id.isEmpty() && display.run("xdotool", {"getwindowfocus"}) == id.section('\n', 0, 0);
            },
            15000);
        return id.section('\n', 0, 0);
    }
    // Copies "banana split", then "apple pie", each once recorded.
    bool copyTwoClips()
    {
        return copy({}, "banana split") &&
            ProgramUnderTest::waitUntil([&] { return clips().contains("banana split"); }) && copy({}, "apple pie") &&
            ProgramUnderTest::waitUntil([&] { return clips().value(0) == "apple pie"; });
    }
    bool key(const QString& keys) { return display.run("xdotool", {"key", "--delay", "60", keys}).has_value(); }
    QString focusedWindow(const QString& name) { return pvlFocusWindowNamed(display, name); }
    // Shows the window over the focused application, searches for the text and pastes
    // the clip found (Return moves to the list, the second pastes).
    bool pasteFromWindow(const QString& search)
    {
        return !showWindow().isEmpty() && display.run("xdotool", {"type", "--delay", "60", search}) && key("Return") &&
            key("Return");
    }
    QString describe() { return clips().join(" / ") + "\n" + pivolan.logLines().join('\n'); }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
};

TEST_F(X11ClipboardWindowEndToEndTest, TypingSearchesReturnPastesEscapeClosesAndMarkupReturnsANewClip)
{
    const auto xev = PvlXevWindow::start(display, {"keyboard"});
    ASSERT_TRUE(xev);
    QProcess* running = pvlLaunchProgramOnDisplay(pivolan, display);
    ASSERT_TRUE(running) << describe().toStdString();

    ASSERT_TRUE(copyTwoClips()) << describe().toStdString();

    // Typed letters go into the search; Return moves to the list, a second pastes.
    ASSERT_TRUE(xev->focus(display));
    QString window = showWindow();
    ASSERT_FALSE(window.isEmpty()) << describe().toStdString();
    ASSERT_TRUE(display.run("xdotool", {"type", "--delay", "60", "ban"}));
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(key("Return"));
    QString text;
    static const QRegularExpression controlV(
        QStringLiteral(R"(KeyPress event,[^\n]*\n[^\n]*\n\s*state 0x4, keycode 55 \(keysym 0x76, v\))"));
    EXPECT_TRUE(pvlWaitUntil([&] {
        text += QString::fromUtf8(xev->process->readAllStandardOutput());
        return controlV.match(text).hasMatch();
    })) << text.toStdString()
        << describe().toStdString();
    EXPECT_EQ(display.run("xclip", {"-o", "-selection", "clipboard"}).value_or("?"), "banana split");

    // Escape closes the window.
    window = showWindow();
    ASSERT_FALSE(window.isEmpty()) << describe().toStdString();
    ASSERT_TRUE(key("Escape"));
    // Closed: its window is unmapped, or gone with the native window Qt made for it.
    EXPECT_TRUE(pvlWaitUntil([&] {
        const auto info = display.run("xwininfo", {"-id", window});
        return !info || info->contains("Map State: IsUnMapped");
    }));
    EXPECT_FALSE(display.run("xdotool", {"search", "--onlyvisible", "--name", "^Clipboard$"}).has_value());

    // Control+e marks the shown image up; the editor's result is the newest clip.
    QImage blue(40, 30, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    blue.save(&buffer, "PNG");
    const int before = clips().size();
    ASSERT_TRUE(copy({"-t", "image/png"}, png));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return clips().size() == before + 1; })) << describe().toStdString();
    window = showWindow();
    ASSERT_FALSE(window.isEmpty()) << describe().toStdString();
    ASSERT_TRUE(key("ctrl+e"));
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return clips().size() == before + 2; })) << describe().toStdString();
    const auto pixel = display.run("sh",
                                   {"-c",
                                    "xclip -o -selection clipboard -t image/png | convert png:- -format "
                                    "'%[fx:int(255*p{0,0}.r)],%[fx:int(255*p{0,0}.g)],%[fx:int(255*p{0,0}.b)]' info:"});
    EXPECT_EQ(pixel.value_or("?"), "255,255,0") << describe().toStdString();
    EXPECT_EQ(running->state(), QProcess::Running);
}

TEST_F(X11ClipboardWindowEndToEndTest, AChosenClipPastesIntoAGtkTextViewAndIntoXterm)
{
    QProcess* running = pvlLaunchProgramOnDisplay(pivolan, display);
    ASSERT_TRUE(running) << describe().toStdString();
    ASSERT_TRUE(copyTwoClips()) << describe().toStdString();

    // The GTK text view: Control+V pastes the CLIPBOARD.
    QProcess* view = display.startClient("/usr/bin/python3", {"-c", kPvlGtkTextViewScript, "pvl paste view"});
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
    QProcess* xterm = display.startClient("xterm",
                                          {"-T", "pvl paste term", "-geometry", "60x10+300+300", "-e", "sh", "-c",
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
