// The codecs of the action settings: point and size texts from 32-bit floats, the
// integer value of stored values, and key presses turned into binding strings by the key
// table and the modifier roles (Control is command, Super is control, Alt is option).

#include "app/ui/PVLKeyBindings.h"
#include "app/ui/PVLValueStrings.h"
#include "platform/events/EventFlags.h"
#include "platform/events/QtKeyEvents.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <limits>

using namespace PVLValueStrings;

// Whole numbers are written without a decimal point, and the separator is a comma with one space.
TEST(ValueStringsTest, PointsAndSizesAreWrittenFromFloatsAndReadBack)
{
    EXPECT_EQ(stringFromPoint({12.5, 300}), "{12.5, 300}");
    EXPECT_EQ(stringFromSize({400, 300}), "{400, 300}");
    EXPECT_EQ(stringFromPoint({-3, 0}), "{-3, 0}");
    // A 32-bit float's shortest text, not the double's.
    EXPECT_EQ(stringFromPoint({0.1, 1.0 / 3}), "{0.1, 0.33333334}");

    // Spaces around braces and numbers, exponents and a bare leading dot are accepted, so "  {
    // -1e2 ,.5 }  " gives (-100, 0.5). The braces, the comma and exactly two numbers are required.
    // Values that are not finite are refused; 1e999 is beyond a double's range.
    const std::pair<const char*, std::optional<QPointF>> cases[] = {
        {"{12.5, 300}", QPointF(12.5, 300)},
        {"  { -1e2 ,.5 }  ", QPointF(-100, 0.5)},
        {"{10, 20}", QPointF(10, 20)},
        {"{10 20}", std::nullopt},
        {"{10, 20, 30}", std::nullopt},
        {"10, 20", std::nullopt},
        {"{nan, 1}", std::nullopt},
        {"{1e999, 1}", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(pointFromString(QString::fromLatin1(text)), expected);
    }
    EXPECT_EQ(sizeFromString("{640, 480.5}"), QSizeF(640, 480.5));
    // Both numbers are exact in a 32-bit float, so nothing is lost. 1.0 / 3 would come back as
    // 0.33333334.
    EXPECT_EQ(pointFromString(stringFromPoint({12.25, -7})), QPointF(12.25, -7));
}

TEST(ValueStringsTest, IntegerValuesReadTrueAndOneAlike)
{
    const QJsonObject o = QJsonDocument::fromJson(R"({"t": true, "f": false, "one": 1, "cut": 2.9, "neg": -2.9,
        "text": " 12 apps", "word": "x", "null": null, "list": [1], "big": 1e300})")
                              .object();
    // Fractions are cut toward zero (-2.9 gives -2) and a text gives its leading integer (" 12
    // apps" gives 12). Null, a list, a missing key and a text without digits give 0, and 1e300 is
    // held at the largest qint64.
    const std::pair<const char*, qint64> cases[] = {
        {"t", 1},       {"f", 0},    {"one", 1},  {"cut", 2},  {"neg", -2},
        {"text", 12},   {"word", 0}, {"null", 0}, {"list", 0}, {"big", std::numeric_limits<qint64>::max()},
        {"missing", 0},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(integerValue(o.value(QLatin1String(key))), expected) << key;
    EXPECT_EQ(integerValue(QVariant(true)), 1);
    EXPECT_EQ(integerValue(QVariant(QStringLiteral("2"))), 2);
    // The comma ends the number; it is not taken as a decimal sign.
    EXPECT_EQ(integerValue(QVariant(QStringLiteral("-1,55"))), -1);
    EXPECT_EQ(integerValue(QVariant()), 0);
    // Too many digits stop at the limit instead of wrapping around.
    EXPECT_EQ(integerValue(QStringLiteral("99999999999999999999999")), std::numeric_limits<qint64>::max());
}

TEST(KeyBindingsTest, KeyPressesBecomeBindings)
{
    using pvl::KeyStroke;
    namespace F = pvl::EventFlags;
    // The window system's own codes, as the desktop's reader gives them: the fn flag too.
    pvl::setNativeKeyEventReader([](quint32 scan, quint32) -> std::optional<KeyStroke> {
        // The scan code serves as the case number here, so a row of the table picks its native
        // answer through its scan field.
        switch (scan) {
        case 1:
            return KeyStroke{36, F::kFn}; // fn-Return
        case 2:
            return KeyStroke{96, F::kFn}; // F5 carries fn by itself
        case 3:
            return KeyStroke{12, F::kControl | F::kCommand};
        case 4:
            return KeyStroke{59, F::kControl}; // the control key alone
        default:
            // With no native answer, as for scan 0, the binding has to come from the Qt key and
            // modifiers.
            return std::nullopt;
        }
    });
    struct Case
    {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scan;
        const char* binding;
    };
    // Modifier codes come before the key code in a fixed order: "all four" gives 59 control, 58
    // option, 56 shift, 55 command, then 6. Code 0 is a real key (A), so it must not be read as
    // "no key". A modifier pressed alone and a key without a code both give an empty string.
    const Case cases[] = {
        {"cmd-shift-A", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, 0, "56,55,0"},
        {"plain F5", Qt::Key_F5, Qt::NoModifier, 0, "96"},
        {"F5 with the fn flag", Qt::Key_F5, Qt::NoModifier, 2, "96"},
        {"fn-Return", Qt::Key_Return, Qt::NoModifier, 1, "63,36"},
        {"ctrl-cmd-Q from Qt", Qt::Key_Q, Qt::ControlModifier | Qt::MetaModifier, 0, "59,55,12"},
        {"ctrl-cmd-Q from the reader", Qt::Key_Q, Qt::NoModifier, 3, "59,55,12"},
        {"all four", Qt::Key_Z, Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier, 0,
         "59,58,56,55,6"},
        {"shifted symbol", Qt::Key_Exclam, Qt::ShiftModifier, 0, "56,18"},
        {"control key alone", Qt::Key_Control, Qt::ControlModifier, 0, ""},
        {"control key alone from the reader", Qt::Key_Meta, Qt::MetaModifier, 4, ""},
        {"a key without a code", Qt::Key_Launch0, Qt::NoModifier, 0, ""},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.scan, 0, 0);
        EXPECT_EQ(PVLKeyBindings::bindingForKeyEvent(event), QString::fromLatin1(c.binding)) << c.what;
    }
    // The reader outlives this test unless it is cleared, and later key events would get the
    // made-up codes.
    pvl::setNativeKeyEventReader({});
    EXPECT_EQ(PVLKeyBindings::bindingString(F::kFn | F::kShift, 123), "56,123"); // the left arrow carries fn
}
