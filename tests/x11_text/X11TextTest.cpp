// Typing and key lookup on a real X server (Xvfb with openbox) through the XTest poster
// and the server's keymap: the keysyms `xev` reports for typed text, an emoji typed
// through a spare key code, and the keys found for "y" and "z" after `setxkbmap de`.

#include "PvlXDisplaySuite.h"

#include "actions/PVLTextActions.h"
#include "platform/core/UserDefaults.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Input.h"

#include <QRegularExpression>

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
        display->run("xdotool", {"windowactivate", "--sync", window});
        if (!pvlWaitUntil([&] {
                display->run("xdotool", {"windowfocus", window});
                return display->run("xdotool", {"getwindowfocus"}) == window;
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
