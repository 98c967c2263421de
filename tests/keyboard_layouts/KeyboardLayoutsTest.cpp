// Key names through the system's own keyboard layouts (xkb-data), compiled by name
// without a display: the names follow the layout in use.

#include "PvlTest.h"

#include "input/keyboard/PVLKeyCodeTransformer.h"
#include "platform/events/KeyTranslator.h"
#include "platform/x11/XkbKeys.h"

namespace {

class KeyboardLayoutsTest : public PvlTest
{
protected:
    void TearDown() override
    {
        pvl::setKeyTranslator(nullptr);
        PvlTest::TearDown();
    }
};

TEST_F(KeyboardLayoutsTest, KeyNamesFollowTheLayoutInUse)
{
    constexpr int kLeftBracketKey = 33;
    const struct
    {
        const char* layout;
        const char* q; // the binding "12:"
        const char* cmdQ; // "55,12"
        const char16_t* bracket; // the key right of P: a dead key on French keyboards
    } cases[] = {
        {"us", "Q", "Ctrl+Q", u"["},
        {"fr", "A", "Ctrl+A", u"^"},
        {"de", "Q", "Ctrl+Q", u"\u00DC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        pvl::XkbLayoutKeymap layout(QString::fromLatin1(c.layout));
        ASSERT_TRUE(layout.isValid()) << "xkb-data has the layout";
        pvl::setKeyTranslator(&layout);
        EXPECT_EQ(PVLKeyCodeTransformer::displayString("12:"), QString::fromUtf8(c.q));
        EXPECT_EQ(PVLKeyCodeTransformer::displayString("55,12"), QString::fromUtf8(c.cmdQ));
        EXPECT_EQ(PVLKeyCodeTransformer::keyName(kLeftBracketKey), QString::fromUtf16(c.bracket));
        EXPECT_FALSE(layout.layoutName().isEmpty());
        // Keys without a character are named by their symbol, modifier keys not at all;
        // fixed keys keep their names.
        constexpr int kMenuKey = 110;
        EXPECT_EQ(PVLKeyCodeTransformer::keyName(kMenuKey), QStringLiteral("Menu"));
        EXPECT_EQ(PVLKeyCodeTransformer::displayString("55,110"), QStringLiteral("Ctrl+Menu"));
        EXPECT_EQ(PVLKeyCodeTransformer::keyName(58), QString());
        EXPECT_EQ(PVLKeyCodeTransformer::keyName(123), QString::fromUtf16(u"\u2190"));
        EXPECT_EQ(PVLKeyCodeTransformer::keyName(70000), QString());
        pvl::setKeyTranslator(nullptr);
    }
}

TEST_F(KeyboardLayoutsTest, AnUnknownLayoutIsNotUsable)
{
    pvl::XkbLayoutKeymap layout(QStringLiteral("no-such-layout"));
    EXPECT_FALSE(layout.isValid());
    EXPECT_EQ(layout.charactersForKey(12), QString());
    EXPECT_FALSE(layout.keyForCharacter(U'q').has_value());
}

} // namespace
