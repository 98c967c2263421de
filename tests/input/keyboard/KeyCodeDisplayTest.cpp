// Binding strings and key sequences as the user sees them, on a US layout.

#include "KeyboardFixture.h"

#include "app/ui/PVLValueTransformer.h"
#include "input/keyboard/PVLKeyCodeTransformer.h"
#include "input/keyboard/PVLKeySequenceTransformer.h"
#include "model/Key.h"
#include "model/KeySequence.h"
#include "platform/events/UnicodeKeyLayout.h"

namespace {

class KeyCodeDisplayTest : public KeyboardFixture
{
protected:
    void SetUp() override
    {
        KeyboardFixture::SetUp();
        pvl::setKeyTranslator(&layout);
    }
    void TearDown() override
    {
        pvl::setKeyTranslator(nullptr);
        KeyboardFixture::TearDown();
    }
    pvl::SimKeyLayout layout;
};

TEST_F(KeyCodeDisplayTest, BindingsShowTheKeysOfThisKeyboard)
{
    // The modifier roles sit on this keyboard's keys: command on Ctrl, option on Alt,
    // control on Super; they are written in the desktop's order whatever the binding's.
    const struct
    {
        const char* binding;
        std::optional<QString> shown;
    } cases[] = {
        {"55,40", u"Ctrl+K"_qs},
        {"63,59,58,56,55,40", u"Fn+Super+Ctrl+Alt+Shift+K"_qs},
        {"56,55,16", u"Ctrl+Shift+Y"_qs},
        // Keys that always carry fn do not show it.
        {"63,123", u"\u2190"_qs},
        {"cL,40", u"Left Ctrl+K"_qs},
        {"54,40", u"Right Ctrl+K"_qs},
        {"60,40", u"Right Shift+K"_qs},
        {"aL,rL,40", u"Left Super+Left Alt+K"_qs},
        {"61,62,40", u"Right Super+Right Alt+K"_qs},
        // Modifiers alone where the binding asks for them; a key without modifiers.
        {"56:", u"Shift"_qs},
        {"59:", u"Super"_qs},
        {"12:", u"Q"_qs},
        {"58,55,40", u"Ctrl+Alt+K"_qs},
        // Prefixes in another order read as the posted shortcut reads them.
        {"55,58,40", u"Ctrl+Alt+K"_qs},
        {"55,56,58,14", u"Ctrl+Alt+Shift+E"_qs},
        {"60,55,40", u"Ctrl+Right Shift+K"_qs},
        // A modifier's code at the end is the key, the option key, which has no name.
        {"55,58", u"Ctrl"_qs},
        {"122", u"F1"_qs},
        {"49", u"Space"_qs},
        {"51", u"\u232B"_qs},
        {"36", u"\u21A9"_qs},
        {"144", u"\u2600"_qs},
        {"", u""_qs},
        // Imported presets: an unknown key has no name, a negative one gives none.
        {"55,99999", u"Ctrl"_qs},
        {"-3", std::nullopt},
        {"nonsense", u"A"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.binding);
        EXPECT_EQ(PVLKeyCodeTransformer::displayString(QString::fromLatin1(c.binding)), c.shown);
    }
    EXPECT_FALSE(PVLKeyCodeTransformer::transformedValue(QVariant(55)).isValid());
    EXPECT_EQ(PVLKeyCodeTransformer::reverseTransformedValue(QVariant(u"55,40"_qs)), QVariant(u"55,40"_qs));
}

TEST_F(KeyCodeDisplayTest, TheTransformerIsFoundByItsName)
{
    PVLKeyCodeTransformer::registerTransformer();
    PVLKeyCodeTransformer::registerTransformer();
    const PVLValueTransformer* t =
        PVLValueTransformer::valueTransformerForName(QString::fromLatin1(PVLKeyCodeTransformer::kName));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->transformedValue(u"55,40"_qs), QVariant(u"Ctrl+K"_qs));
    EXPECT_TRUE(t->allowsReverseTransformation());
    EXPECT_EQ(PVLValueTransformer::valueTransformerNames().count(QString::fromLatin1(PVLKeyCodeTransformer::kName)), 1);
}

TEST_F(KeyCodeDisplayTest, KeySequencesShowTheirRequiredKeysWithReleasesMarked)
{
    constexpr int kShiftKey = 56;
    auto* sequence = store->insert<KeySequence>();
    const struct
    {
        int code;
        bool down;
        bool required;
    } keys[] = {{kShiftKey, true, true}, {kShiftKey, false, true},  {kK, true, false},
                {kShiftKey, true, true}, {kShiftKey, false, false}, {kShiftKey, true, true}};
    QList<PVLKey> typed;
    for (const auto& k : keys) {
        auto* key = store->insert<Key>();
        key->setCode(k.code);
        key->setDown(k.down);
        key->setRequired(k.required);
        sequence->addDownKeysObject(key);
        pvl::TapEvent e(pvl::TapEventType::FlagsChanged);
        e.setIntegerValueField(pvl::TapEventField::KeyboardEventKeycode, k.code);
        e.setFlags(k.down ? 0x20002 : 0);
        if (k.required)
            typed << PVLKey(e, 0);
    }
    const QString shown = u"Shift\u2219\u21E1Shift\u2219Shift\u2219Shift\u2219"_qs;
    EXPECT_EQ(PVLKeySequenceTransformer::stringFromKeySequence(sequence), shown);
    EXPECT_EQ(PVLKeySequenceTransformer::stringFromArray(typed), shown);
    EXPECT_EQ(PVLKeySequenceTransformer::transformedValue(QVariant::fromValue<const pvl::KeyValueObject*>(sequence)),
              QVariant(shown));
    EXPECT_EQ(PVLKeySequenceTransformer::transformedValue(QVariant::fromValue(typed)), QVariant(shown));
    EXPECT_EQ(PVLKeySequenceTransformer::transformedValue(QVariant()), QVariant(QString()));
    EXPECT_EQ(PVLKeySequenceTransformer::transformedValue(QVariant(7)), QVariant(7));
}

} // namespace
