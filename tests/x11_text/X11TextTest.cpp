// Typing and key lookup on a real X server (Xvfb with openbox) through the XTest poster
// and the server's keymap: the keysyms `xev` reports for typed text, an emoji typed
// through a spare key code, and the keys found for "y" and "z" after `setxkbmap de`.

#include "PvlRootImage.h"
#include "PvlXDisplaySuite.h"

#include "actions/PVLTextActions.h"
#include "platform/core/UserDefaults.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Input.h"

#include <QFile>
#include <QImage>
#include <QLineF>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

namespace {

constexpr int kKeyZ = 6;
constexpr int kKeyY = 16;

class X11TextTest : public PvlXDisplaySuite<::testing::Test>
{
protected:
    void SetUp() override
    {
        x = std::make_unique<pvl::X11Connection>(display->name());
        ASSERT_TRUE(x->isConnected());
        input = std::make_unique<pvl::X11Input>(*x);
        ASSERT_TRUE(input->poster().isAvailable());
        pvl::setEventPoster(&input->poster());
        pvl::setKeyTranslator(&input->keymap());
        actions = std::make_unique<PVLActions>(PVLActionsNeighbours{});
        text = std::make_unique<PVLTextActions>(*actions, PVLActionsNeighbours{});
    }
    void TearDown() override
    {
        text.reset();
        actions.reset();
        pvl::setKeyTranslator(nullptr);
        pvl::setEventPoster(nullptr);
        input.reset();
        x.reset();
    }
    // Starts xev and gives it the keyboard focus.
    QProcess* focusedXev()
    {
        QProcess* xev = display->startClient("stdbuf", {"-oL", "xev", "-event", "keyboard"});
        const auto found = display->run("xdotool", {"search", "--sync", "--name", "^Event Tester$"});
        if (!xev || !found || found->isEmpty())
            return nullptr;
        const QString window = found->section('\n', 0, 0);
        if (!display->focusWindow(window))
            return nullptr;
        // A client sets up its keymap when it looks up its first key; one that is still
        // starting when a spare key is bound misses the binding, which a running client
        // would not. So xev sees one key before the test types.
        display->run("xdotool", {"key", "Shift_L"});
        QString seen;
        if (!pvlWaitUntil([&] {
                seen += QString::fromUtf8(xev->readAllStandardOutput());
                return seen.contains("KeyRelease event");
            }))
            return nullptr;
        xev->readAllStandardOutput();
        return xev;
    }
    // The keysyms of the KeyPress events xev reported, once `count` came.
    static QStringList pressedKeysyms(QProcess& xev, int count)
    {
        static const QRegularExpression press(R"(KeyPress event,[^\n]*\n[^\n]*\n[^\n]*\(keysym (0x[0-9a-f]+),)");
        QString output;
        QStringList syms;
        pvlWaitUntil([&] {
            output += QString::fromUtf8(xev.readAllStandardOutput());
            syms.clear();
            for (auto it = press.globalMatch(output); it.hasNext();)
                syms << it.next().captured(1);
            return syms.size() >= count;
        });
        return syms;
    }

    std::unique_ptr<pvl::X11Connection> x;
    std::unique_ptr<pvl::X11Input> input;
    std::unique_ptr<PVLActions> actions;
    std::unique_ptr<PVLTextActions> text;
};

TEST_F(X11TextTest, TypedTextReachesXevAndAnEmojiIsOneKeysym)
{
    QProcess* xev = focusedXev();
    ASSERT_TRUE(xev);
    text->typeString("aZ😀!");
    // Shift for "Z" and "!" comes as a press of its own.
    QStringList syms = pressedKeysyms(*xev, 6);
    syms.removeAll("0xffe1");
    EXPECT_EQ(syms, QStringList({"0x61", "0x5a", "0x101f600", "0x21"}));
}

TEST_F(X11TextTest, KeysFoundForCharactersFollowTheLayout)
{
    ASSERT_TRUE(display->run("setxkbmap", {"us"}));
    ASSERT_TRUE(pvlWaitUntil([&] { return text->keyCodeForCharacter("y") == kKeyY; }));
    EXPECT_EQ(text->keyCodeForCharacter("z"), kKeyZ);
    EXPECT_EQ(text->characterForKey(kKeyY), "y");
    ASSERT_TRUE(display->run("setxkbmap", {"de"}));
    EXPECT_TRUE(pvlWaitUntil([&] { return text->keyCodeForCharacter("y") == kKeyZ; }));
    EXPECT_EQ(text->keyCodeForCharacter("z"), kKeyY);
    EXPECT_EQ(text->characterForKey(kKeyY), "z");
    ASSERT_TRUE(display->run("setxkbmap", {"us"}));
}

} // namespace

namespace {

// The text actions and the HUD in a program of their own on the display (they need the
// display's clipboard and windows), with two monitors on the one screen.
class X11TextProgramTest : public PvlXDisplaySuite<::testing::Test>
{
protected:
    static void SetUpTestSuite()
    {
        startDisplay();
        ASSERT_TRUE(display->run("xsetroot", {"-solid", "black"}));
        ASSERT_TRUE(display->run("xrandr", {"--setmonitor", "pvl-left", "960/254x1080/286+0+0", "screen"}));
        ASSERT_TRUE(display->run("xrandr", {"--setmonitor", "pvl-right", "960/254x1080/286+960+0", "none"}));
        probe = display->startClient(QString::fromUtf8(PVL_TEXT_PROBE));
        ASSERT_TRUE(probe);
    }
    static void TearDownTestSuite()
    {
        probe = nullptr;
        PvlXDisplaySuite::TearDownTestSuite();
    }
    // Sends a command and waits for its answer.
    static bool command(const char* name, const QString& argument)
    {
        probe->write(QByteArray(name) + ' ' + argument.toUtf8().toBase64() + '\n');
        const QByteArray done = QByteArray(name) + " done\n";
        return pvlWaitUntil([&] {
            answers += probe->readAllStandardOutput();
            const qsizetype at = answers.indexOf(done);
            if (at < 0)
                return false;
            answers.remove(0, at + done.size());
            return true;
        });
    }
    static std::optional<QString> clipboard() { return display->run("xclip", {"-o", "-selection", "clipboard"}); }
    static inline QProcess* probe = nullptr;
    static inline QByteArray answers;
};

TEST_F(X11TextProgramTest, PastingIntoAnXtermLeavesTheOldClipboardAgain)
{
    display->startClient("sh", {"-c", "printf World | exec xclip -quiet -selection clipboard"});
    ASSERT_TRUE(pvlWaitUntil([] { return clipboard() == "World"; }));
    QTemporaryDir dir;
    const QString received = dir.filePath("received");
    QProcess* xterm = display->startClient("xterm",
                                           {"-title", "pvl-paste-target", "-xrm",
                                            "XTerm*VT100.translations: #override Ctrl <Key>v: "
                                            "insert-selection(CLIPBOARD)",
                                            "-e", "sh", "-c", "cat > '" + received + "'"});
    ASSERT_TRUE(xterm);
    const auto found = display->run("xdotool", {"search", "--sync", "--name", "^pvl-paste-target$"});
    ASSERT_TRUE(found && !found->isEmpty());
    const QString window = found->section('\n', 0, 0);
    ASSERT_TRUE(display->focusWindow(window));
    ASSERT_TRUE(command("paste", "Hello (PVL)@clipboard(PVL)!\n"));
    EXPECT_TRUE(pvlWaitUntil([&] {
        QFile file(received);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("Hello World!");
    }));
    EXPECT_TRUE(pvlWaitUntil([] { return clipboard() == "World"; })) << clipboard().value_or("?").toStdString();
    // Its white window would stand in the way of the HUD pictures.
    xterm->terminate();
    pvlWaitUntil([&] { return xterm->state() == QProcess::NotRunning; });
}

TEST_F(X11TextProgramTest, OneHUDIsCentredOnEachMonitor)
{
    ASSERT_TRUE(command("hud", "Big"));
    const auto found = display->run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Pivolan Overlay$"});
    ASSERT_TRUE(found);
    QList<QRect> frames;
    for (const QString& id : found->split('\n', Qt::SkipEmptyParts))
        frames << display->windowInfo(id).value_or(PvlXDisplay::WindowInfo{}).client;
    std::sort(frames.begin(), frames.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    EXPECT_EQ(frames, QList<QRect>({QRect(370, 430, 220, 220), QRect(1330, 430, 220, 220)}));

    // The screen as it looks: the white border of one HUD around the centre of each
    // monitor.
    QTemporaryDir dir;
    const QString dump = dir.filePath("root.xwd");
    const QList<QRect> monitors{QRect(0, 0, 960, 1080), QRect(960, 0, 960, 1080)};
    QList<QRect> borders;
    // The windows are drawn a moment after they appear.
    pvlWaitUntil([&] {
        borders.clear();
        QFile file(dump);
        if (!display->run("xwd", {"-root", "-silent", "-out", dump}) || !file.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QByteArray bytes = file.readAll();
        const auto image = readXwd(bytes);
        if (!image) {
            return false;
        }
        for (const QRect& monitor : monitors) {
            QRect white;
            for (int y = monitor.top(); y <= monitor.bottom() && y < image->height; ++y)
                for (int x = monitor.left(); x <= monitor.right() && x < image->width; ++x)
                    if (image->pixel(x, y) == 0xFFFFFF)
                        white = white.united(QRect(x, y, 1, 1));
            borders << white;
        }
        return borders[0].width() >= 210 && borders[1].width() >= 210;
    });
    ASSERT_EQ(borders.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(borders[i].center().x(), monitors[i].center().x(), 2) << i;
        EXPECT_NEAR(borders[i].center().y(), monitors[i].center().y(), 2) << i;
        EXPECT_NEAR(borders[i].width(), 220, 4) << i;
        EXPECT_NEAR(borders[i].height(), 220, 4) << i;
    }
}

} // namespace

namespace {

// The screen as the X server shows it, read with ImageMagick's import.
QImage screenOf(PvlXDisplay& display, const QTemporaryDir& dir)
{
    const QString png = dir.filePath("screen.png");
    if (!display.run("import", {"-window", "root", png}))
        return {};
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// The HUD's box and text as a user sees them, without a compositing manager (the box a
// shaped window) and with xcompmgr (a translucent one): a HUD without text leaves the
// box's middle without white, one with a text fills it with white letters, read from a
// dump of the root window; the desktop shows round the box.
class X11HudLookTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        PvlXDisplayOptions options;
        options.compositor = GetParam();
        options.screen = QStringLiteral("800x600x24");
        ASSERT_TRUE(display.start(options)) << display.error().toStdString();
        ASSERT_TRUE(display.run("xsetroot", {"-solid", "#3050a0"}));
    }
    // A probe of its own shows one HUD for a minute; the one before is ended first.
    bool showHud(const QString& text)
    {
        if (probe) {
            probe->closeWriteChannel();
            if (!pvlWaitUntil([&] { return probe->state() == QProcess::NotRunning; }))
                return false;
        }
        probe = display.startClient(QString::fromUtf8(PVL_TEXT_PROBE));
        if (!probe)
            return false;
        probe->write("hud " + text.toUtf8().toBase64() + '\n');
        QByteArray answers;
        return pvlWaitUntil([&] {
            answers += probe->readAllStandardOutput();
            return answers.contains("hud done\n");
        });
    }
    std::optional<RootImage> screenshot()
    {
        const QString dump = dir.filePath("root.xwd");
        QFile file(dump);
        if (!display.run("xwd", {"-root", "-silent", "-out", dump}) || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return readXwd(file.readAll());
    }
    // Pure white pixels, and pixels of the desktop's colour (that of the screen's
    // top-left corner), within the rectangle.
    struct Counts
    {
        int white = -1;
        int desktop = -1;
    };
    static Counts count(const RootImage& image, const QRect& area)
    {
        Counts c{0, 0};
        const quint32 desktop = image.pixel(2, 2);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const quint32 p = image.pixel(x, y);
                c.white += p == 0xFFFFFF;
                c.desktop += p == desktop;
            }
        return c;
    }

    PvlXDisplay display;
    QProcess* probe = nullptr;
    QTemporaryDir dir;
};

TEST_P(X11HudLookTest, TheBoxShowsItsTextOverTheDesktop)
{
    // The HUD is 220 points square in the middle of the 800 x 600 screen; its text lies
    // in the middle, clear of the white border and the rounded corners.
    const QRect box(290, 190, 220, 220);
    const QRect middle = box.adjusted(25, 60, -25, -60);
    const QRect above(0, 0, 800, 180), below(0, 420, 800, 180);
    Counts seen, outside;
    ASSERT_TRUE(showHud(QString()));
    EXPECT_TRUE(pvlWaitUntil([&] {
        const auto image = screenshot();
        seen = image ? count(*image, middle) : Counts{};
        outside = image ? count(*image, above) : Counts{};
        return seen.desktop == 0 && seen.white == 0 && outside.desktop == above.width() * above.height();
    })) << "white "
        << seen.white << ", desktop " << seen.desktop << ", desktop above " << outside.desktop;
    // The box's corners are round and clean: round each corner, outside the arc's inner
    // half, every pixel is the desktop's or the light of the border; none is the black of
    // a transparent pixel shown by a window without a compositor. (xwd reads each window
    // of its own colour map as a whole rectangle, shapes ignored, so the screen is read
    // with ImageMagick's import here.)
    const QImage screen = screenOf(display, dir);
    ASSERT_FALSE(screen.isNull());
    const QRgb desktop = screen.pixel(2, 2);
    constexpr int kRadius = 20;
    int dark = 0, shown = 0;
    for (const QPoint corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
        const QPoint inward(corner.x() == box.left() ? 1 : -1, corner.y() == box.top() ? 1 : -1);
        const QPointF centre = QPointF(corner) + QPointF(inward) * (kRadius - 0.5);
        for (int dy = 0; dy < kRadius; ++dy)
            for (int dx = 0; dx < kRadius; ++dx) {
                const QPoint p = corner + QPoint(inward.x() * dx, inward.y() * dy);
                if (QLineF(centre, p).length() < kRadius - 2)
                    continue;
                const QRgb c = screen.pixel(p);
                shown += c == desktop;
                dark += c != desktop && qGray(c) < 128;
            }
    }
    EXPECT_EQ(dark, 0) << "dark pixels round the corners";
    EXPECT_GT(shown, 4 * 40) << "the desktop in the corners";

    ASSERT_TRUE(showHud(QStringLiteral("HUD")));
    EXPECT_TRUE(pvlWaitUntil([&] {
        const auto image = screenshot();
        seen = image ? count(*image, middle) : Counts{};
        outside = image ? count(*image, below) : Counts{};
        return seen.desktop == 0 && seen.white > 300 && outside.desktop == below.width() * below.height();
    })) << "white "
        << seen.white << ", desktop " << seen.desktop << ", desktop below " << outside.desktop;
}

INSTANTIATE_TEST_SUITE_P(Compositing, X11HudLookTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithCompositor") : std::string("WithoutCompositor");
                         });

} // namespace
