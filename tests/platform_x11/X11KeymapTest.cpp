// The keymap against a real X server whose layout setxkbmap changes underneath it.

#include "PvlTest.h"
#include "PvlXDisplaySuite.h"

#include "platform/events/EventFlags.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11Keymap.h"

namespace {

using pvl::KeyStroke;
namespace Flags = pvl::EventFlags;

constexpr int kA = 0x00, kZ = 0x06, kY = 0x10, kTwo = 0x13, kSemicolon = 0x29, kReturn = 0x24;

class X11KeymapTest : public PvlXDisplaySuite<PvlTest>
{
protected:
    static void SetUpTestSuite() { startDisplay({.windowManager = false}); }
    void SetUp() override
    {
        PvlTest::SetUp();
        ASSERT_TRUE(display->run("setxkbmap", {"us"}));
        x = std::make_unique<pvl::X11Connection>(display->name());
        keymap = std::make_unique<pvl::X11Keymap>(*x);
        ASSERT_TRUE(keymap->isValid());
    }
    void TearDown() override
    {
        keymap.reset();
        x.reset();
        PvlTest::TearDown();
    }

    std::unique_ptr<pvl::X11Connection> x;
    std::unique_ptr<pvl::X11Keymap> keymap;
};

TEST_F(X11KeymapTest, CharactersAndKeysFollowTheServersLayout)
{
    struct Row
    {
        char32_t character;
        std::optional<KeyStroke> key;
    };
    struct Layout
    {
        const char* name;
        QList<Row> keys;
        QList<QPair<int, QString>> characters; // key code with flags none and shift
    };
    const Layout layouts[] = {
        {"us",
         {{U'y', KeyStroke{kY, 0}},
          {U'z', KeyStroke{kZ, 0}},
          {U'A', KeyStroke{kA, Flags::kShift}},
          {U'@', KeyStroke{kTwo, Flags::kShift}},
          {U'\r', KeyStroke{kReturn, 0}},
          {U'ö', std::nullopt},
          {U'😀', std::nullopt}},
         {{kY, "yY"}, {kZ, "zZ"}, {kSemicolon, ";:"}}},
        // The German layout swaps y and z and has ö where the semicolon was.
        {"de",
         {{U'y', KeyStroke{kZ, 0}},
          {U'z', KeyStroke{kY, 0}},
          {U'ö', KeyStroke{kSemicolon, 0}},
          {U'"', KeyStroke{kTwo, Flags::kShift}},
          {U'@', std::nullopt}},
         {{kY, "zZ"}, {kZ, "yY"}, {kSemicolon, "öÖ"}}},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        ASSERT_TRUE(display->run("setxkbmap", {QLatin1String(l.name)}));
        // The new map arrives as a notification from the server.
        ASSERT_TRUE(
            pvlWaitUntil([&] { return keymap->keyForCharacter(l.keys.first().character) == l.keys.first().key; }));
        for (const Row& r : l.keys)
            EXPECT_EQ(keymap->keyForCharacter(r.character), r.key) << uint(r.character);
        for (const auto& [key, both] : l.characters) {
            EXPECT_EQ(keymap->charactersForKey(key), both.left(1)) << key;
            EXPECT_EQ(keymap->charactersForKey(key, Flags::kShift), both.mid(1)) << key;
        }
    }
    // Keys without a place on the X keyboard type nothing.
    EXPECT_EQ(keymap->charactersForKey(0x3F), QString());
    EXPECT_EQ(keymap->charactersForKey(-1), QString());
    EXPECT_EQ(keymap->charactersForKey(500), QString());
}

TEST(X11KeyCodesTest, VirtualAndEvdevCodesMapBothWaysAndModifiersByRole)
{
    for (const auto& k : pvl::X11KeyCodes::keys()) {
        EXPECT_EQ(pvl::X11KeyCodes::virtualForEvdev(k.evdev), k.virtualKey);
        EXPECT_EQ(pvl::X11KeyCodes::evdevForVirtual(k.virtualKey), k.evdev);
    }
    const struct
    {
        int virtualKey;
        int xKeyCode;
        quint64 flag;
    } rows[] = {
        {0x08, 54, 0}, // c
        {0x37, 37, Flags::kCommand}, // command = Control_L
        {0x36, 105, Flags::kCommand}, // right command = Control_R
        {0x3A, 64, Flags::kOption}, // option = Alt_L
        {0x3B, 133, Flags::kControl}, // control = Super_L
        {0x38, 50, Flags::kShift},
        {0x3F, -1, Flags::kFn}, // fn has no X key
        {0x7F, -1, 0}, // no such key
    };
    for (const auto& r : rows) {
        EXPECT_EQ(pvl::X11KeyCodes::xKeyCodeForVirtual(r.virtualKey), r.xKeyCode) << r.virtualKey;
        EXPECT_EQ(pvl::X11KeyCodes::flagOfModifierKey(r.virtualKey), r.flag) << r.virtualKey;
    }
    EXPECT_EQ(pvl::X11KeyCodes::virtualForXKeyCode(0), -1);
    EXPECT_EQ(pvl::X11KeyCodes::virtualForXKeyCode(300), -1);
    EXPECT_EQ(pvl::X11KeyCodes::flagsFromXModifiers(0x4 | 0x8 | 0x10 | 0x40 | 0x1),
              Flags::kCommand | Flags::kOption | Flags::kControl | Flags::kShift);
    EXPECT_EQ(pvl::X11KeyCodes::xModifiersFromFlags(Flags::kCommand | Flags::kFn | Flags::kNumericPad), 0x4);

    // A key press in one of the program's windows: its place, roles, Caps Lock, keypad.
    using pvl::KeyStroke;
    EXPECT_EQ(pvl::X11KeyCodes::keyStrokeOfXKey(41, 0x4), (KeyStroke{0x03, Flags::kCommand})); // Control+f
    EXPECT_EQ(pvl::X11KeyCodes::keyStrokeOfXKey(55, 0x40), (KeyStroke{0x09, Flags::kControl})); // Super+v
    EXPECT_EQ(pvl::X11KeyCodes::keyStrokeOfXKey(38, 0x2 | 0x10), (KeyStroke{0x00, Flags::kCapsLock})); // a, Num Lock on
    EXPECT_EQ(pvl::X11KeyCodes::keyStrokeOfXKey(111, 0), (KeyStroke{0x7E, Flags::kNumericPad})); // Up
    EXPECT_EQ(pvl::X11KeyCodes::keyStrokeOfXKey(0, 0), std::nullopt);
}

} // namespace
