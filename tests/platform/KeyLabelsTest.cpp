// Modifier keys and shortcuts as the screen names them: the program's roles on this
// keyboard's keys, in the desktop's words and order, the same in Qt's own menus.

#include "PvlTest.h"

#include "platform/events/EventFlags.h"
#include "platform/events/KeyLabels.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QTranslator>

namespace {

namespace F = pvl::EventFlags;
namespace S = pvl::KeyLabels::SideBits;

TEST(KeyLabelsTest, RolesAreNamedByTheKeysThatCarryThem)
{
    const struct
    {
        quint64 flags;
        const char* key;
        const char* shown;
    } cases[] = {
        {F::kCommand, "K", "Ctrl+K"},
        {F::kOption, "K", "Alt+K"},
        {F::kControl, "K", "Super+K"},
        {F::kShift | F::kCommand, "Y", "Ctrl+Shift+Y"},
        // Whatever order the bits come in, the desktop's order: Fn, Super, Ctrl, Alt, Shift.
        {F::kShift | F::kOption | F::kCommand | F::kControl | F::kFn, "K", "Fn+Super+Ctrl+Alt+Shift+K"},
        // One side held names it; both sides (or none told) name the key alone.
        {F::kCommand | S::kLeftCommand, "K", "Left Ctrl+K"},
        {S::kRightOption, "K", "Right Alt+K"},
        {F::kControl | S::kRightControl, "K", "Right Super+K"},
        {F::kShift | S::kLeftShift | S::kRightShift, "K", "Shift+K"},
        // No modifiers: the key alone; a key without a name: the modifiers alone.
        {0, "F1", "F1"},
        {F::kCommand, "", "Ctrl"},
        {0, "", ""},
        // Bits that are no modifier key are not shown.
        {F::kNumericPad | F::kCommand, "1", "Ctrl+1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(pvl::KeyLabels::shortcutText(c.flags, QString::fromLatin1(c.key)), QString::fromLatin1(c.shown));
    }
    EXPECT_EQ(pvl::KeyLabels::modifierName(F::kNumericPad), QString());
    EXPECT_EQ(pvl::KeyLabels::modifierNames(pvl::KeyLabels::kRoles),
              (QStringList{"Fn", "Super", "Ctrl", "Alt", "Shift"}));
}

TEST(KeyLabelsTest, QtMenusNameTheKeysTheSameWay)
{
    QTranslator* translator = pvl::KeyLabels::newShortcutTranslator(nullptr);
    ASSERT_TRUE(QCoreApplication::installTranslator(translator));
    // Qt's Meta is the Super key; a menu shows what a row shows.
    const QKeySequence metaK(Qt::META | Qt::CTRL | Qt::SHIFT | Qt::Key_K);
    EXPECT_EQ(metaK.toString(QKeySequence::NativeText),
              pvl::KeyLabels::shortcutText(F::kControl | F::kCommand | F::kShift, QStringLiteral("K")));
    EXPECT_EQ(QKeySequence(Qt::ALT | Qt::Key_F4).toString(QKeySequence::NativeText), QStringLiteral("Alt+F4"));
    // Portable texts (stored shortcuts) keep Qt's own words.
    EXPECT_EQ(metaK.toString(QKeySequence::PortableText), QStringLiteral("Meta+Ctrl+Shift+K"));
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

} // namespace
