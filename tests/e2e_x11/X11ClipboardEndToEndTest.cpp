// End to end on a real X display (Xvfb, openbox): the running program, whose
// configuration uses the clipboard window (action 203), records what xclip copies into
// the clipboard history (read with sqlite3), leaves mouse selections, password-manager
// copies and copies over the size cap alone, and its action 250 pastes the second clip
// into xev as Control+v.

#include "../e2e/ProgramStore.h"
#include "PvlClipHistory.h"
#include "PvlXevWindow.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

namespace {

class X11ClipboardEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        pvlWriteProgramStore(pivolan, [](pvl::ObjectContext& store, Preset* master, APP* global) {
            PvlRows::addNamedTrigger(store, global, master, 607, "PivolanE2E.Show", 203);
            Gesture* paste = PvlRows::addNamedTrigger(store, global, master, 607, "PivolanE2E.Paste", 250, 1);
            paste->setLaunchPath("2");
            paste->setAdditionalActionString("1");
        });
        // The size cap is the user's setting; 1 MiB here keeps the copy over it small
        // enough to cross a busy display quickly.
        pivolan.inProgramFolders([] {
            pvl::UserDefaults settings;
            settings.setInteger(QStringLiteral("PVLClipboardMaxClipBytes"), kCap);
            settings.synchronize();
        });
    }
    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
    }

    QString file(const QString& name, const QByteArray& content)
    {
        const QString path = pivolan.home.path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // xclip takes the selection and keeps serving it in the background.
    bool xclip(const QStringList& arguments, const QString& input)
    {
        return display.run("xclip", arguments + QStringList{"-i", input}).has_value();
    }
    // The preview texts of the recorded clips, newest first.
    QStringList clips()
    {
        return pvlClipHistory(display, pivolan.dataHome(),
                              "coalesce(previewText, '') || '|' || (previewImage IS NOT NULL)");
    }
    bool recorded(const QString& row)
    {
        return ProgramUnderTest::waitUntil([&] { return clips().contains(row); });
    }
    QString describe() { return clips().join(" / ") + "\n" + pivolan.logLines().join('\n'); }

    static constexpr qint64 kCap = qint64(1) << 20;

    PvlXDisplay display;
    ProgramUnderTest pivolan;
};

TEST_F(X11ClipboardEndToEndTest, CopiesOfOtherClientsAreRecordedAndActionTwoFiftyPastesTheSecond)
{
    const auto xev = PvlXevWindow::start(display, {"keyboard"});
    ASSERT_TRUE(xev);
    QProcess* running = pvlLaunchProgramOnDisplay(pivolan, display);
    ASSERT_TRUE(running) << describe().toStdString();

    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    ASSERT_TRUE(xclip({"-selection", "clipboard", "-t", "image/png"}, file("picture.png", png)));
    ASSERT_TRUE(recorded("-|1")) << describe().toStdString();

    ASSERT_TRUE(xclip({"-selection", "clipboard"}, file("first.txt", "first clip")));
    ASSERT_TRUE(recorded("first clip|0")) << describe().toStdString();

    // A mouse selection and a password manager's copy are left out: the next copy is
    // recorded right after the one before.
    ASSERT_TRUE(xclip({"-selection", "primary"}, file("primary.txt", "selected with the mouse")));
    ASSERT_TRUE(xclip({"-selection", "clipboard", "-t", "x-kde-passwordManagerHint"}, file("hint", "secret")));
    ASSERT_TRUE(xclip({"-selection", "clipboard"}, file("marker.txt", "marker one")));
    ASSERT_TRUE(recorded("marker one|0")) << describe().toStdString();
    EXPECT_EQ(clips(), (QStringList{"marker one|0", "first clip|0", "-|1"})) << describe().toStdString();

    // Twice the cap: not recorded; the log names the size, never the content.
    ASSERT_TRUE(xclip({"-selection", "clipboard"}, file("big.txt", QByteArray(2 * kCap, 'z'))));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return !pivolan.logLines()
                    .filter(QStringLiteral("copy of %1 bytes").arg(2 * kCap))
                    .filter(QStringLiteral("over the cap of %1 bytes").arg(kCap))
                    .isEmpty();
    })) << describe().toStdString();
    EXPECT_TRUE(pivolan.logLines().filter("zzzz").isEmpty());
    EXPECT_EQ(clips().size(), 3);

    // Action 250 pastes row 2 into the focused client.
    ASSERT_TRUE(xev->focus(display));
    ASSERT_EQ(QProcess::execute("dbus-send",
                                {"--session", "--type=signal", "/", "org.pivolan.DistributedNotification.Posted",
                                 "string:PivolanE2E.Paste", "string:", "string:{}"}),
              0);
    QString text;
    static const QRegularExpression controlV(
        QStringLiteral(R"(KeyPress event,[^\n]*\n[^\n]*\n\s*state 0x4, keycode 55 \(keysym 0x76, v\))"));
    EXPECT_TRUE(pvlWaitUntil([&] {
        text += QString::fromUtf8(xev->process->readAllStandardOutput());
        return controlV.match(text).hasMatch();
    })) << text.toStdString()
        << describe().toStdString();
    EXPECT_EQ(display.run("xclip", {"-o", "-selection", "clipboard"}).value_or("?"), "first clip");
    EXPECT_EQ(running->state(), QProcess::Running);
}

} // namespace
