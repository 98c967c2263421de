/*
 * Checks the parts of PVLData that turn triggers and keys into something to look at: modifier
 * texts, pictures, colours, picker menus, shortened strings and dark-mode detection. Many tests
 * are tables of inputs with expected results, run in a loop that adds the input to a failure's
 * message. Where the marking translator is installed, translated text comes back in square
 * brackets, which shows what goes through translation and what does not. The dark-mode test puts
 * in a services object of its own to control what PVLData learns about the system.
 */
#include "PVLDataTestSupport.h"

#include <QFontMetricsF>
#include <QTextDocument>

#include <cmath>

using pvl::PVLData;
using pvl::PVLMenuItem;
using pvl::PVLRichText;

namespace {
// One bit each, 17 to 20 and 23, so masks combine by OR. The device-dependent flags that tell left
// from right lie below bit 16, and the cases write them as plain numbers.
constexpr qint64 kShift = 0x20000, kControl = 0x40000, kOption = 0x80000, kCommand = 0x100000, kFn = 0x800000;
} // namespace

class PVLDataIconsTest : public PVLDataFixture
{ };

TEST_F(PVLDataIconsTest, ModifierSymbols)
{
    // In two's complement -1 has all bits set and still must give an empty text, so a negative
    // mask cannot simply be tested bit by bit.
    const struct
    {
        qint64 mask;
        const char* text;
    } cases[] = {
        {0, ""},
        {-1, ""},
        // Named by the keys that carry the roles here (command on Ctrl, option on Alt,
        // control on Super), in the desktop's order.
        {kCommand | kOption | kShift, "Ctrl+Alt+Shift"},
        {kFn | kControl, "Fn+Super"},
        {kShift | kFn | kControl | kOption | kCommand, "Fn+Super+Ctrl+Alt+Shift"},
        {kCommand | 0x10000, "Ctrl"}, // Caps Lock is no modifier of a shortcut
        {0x2, ""}, // a device-dependent bit alone names no key
    };
    for (const auto& c : cases)
        EXPECT_EQ(PVLData::getModifierKeyForID(c.mask), QString::fromUtf8(c.text)) << c.mask;
}

// The text ends in a plus because the trigger's name follows it. In these rows the low bits tell
// the side: 0x2 left and 0x4 right for Shift, 0x20 and 0x40 for option, 0x8 and 0x10 for command,
// and 0x2000 right for control. The third row has both Shift bits, so Shift stands without a side,
// while 0x8 alone gives Left Ctrl.
TEST_F(PVLDataIconsTest, ModifiersLeadTheTriggerName)
{
    // In these rows the key code decides about fn: 122 and 71 are keys that carry it themselves,
    // so Fn is left out, whereas 0 and -1 are not and keep Fn+.
    const struct
    {
        qint64 mask;
        qint64 keyCode;
        const char* text;
    } cases[] = {
        {kShift | kCommand, 0, "Ctrl+Shift+"},
        // One side held names it; both sides held name the key alone.
        {kShift | 0x2 | kCommand | 0x10, 0, "Right Ctrl+Left Shift+"},
        {kShift | 0x4 | 0x2 | kOption | 0x40 | kCommand | 0x8, 0, "Left Ctrl+Right Alt+Shift+"},
        {kOption | 0x20 | kControl | 0x2000, 0, "Right Super+Left Alt+"},
        {kFn | kCommand, 0, "Fn+Ctrl+"},
        {kFn | kCommand, 122, "Ctrl+"}, // F1 carries fn itself
        {kFn, 71, ""}, // keypad clear
        {kFn, -1, "Fn+"},
        {0x1000, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask << std::dec << " key " << c.keyCode);
        const std::optional<PVLRichText> text = PVLData::getModifierAttachmentsForBitmask(c.mask, c.keyCode);
        // A mask may yield a text that is empty, as 0x1000 does. That differs from masks 0 and -1,
        // which yield no value at all and are checked after the loop.
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->plainText(), QString::fromUtf8(c.text));
        // The modifiers are written as words, so the rich text must hold no pictures.
        EXPECT_TRUE(text->imageNames().isEmpty());
    }
    EXPECT_FALSE(PVLData::getModifierAttachmentsForBitmask(0, 0).has_value());
    EXPECT_FALSE(PVLData::getModifierAttachmentsForBitmask(-1, 0).has_value());
}

TEST_F(PVLDataIconsTest, KeysCarryingFnAreTheSameListEverywhere)
{
    const QList<qint64> expected{64,  71,  72,  73,  74,  79,  80,  90,  96,  97,  98,  99,  100, 101, 103, 105, 106,
                                 107, 109, 111, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126};
    EXPECT_EQ(PVLData::keyCodesCarryingFn(), expected);
    // Tests the exact complement of the list, from below zero up to 199: codes that are not
    // listed, negative ones included, must be allowed.
    for (qint64 code = -2; code < 200; ++code)
        EXPECT_EQ(PVLData::isAllowedFN(code), !expected.contains(code)) << code;
}

TEST_F(PVLDataIconsTest, TouchBarPlacement)
{
    EXPECT_EQ(PVLData::getTouchbarPlacement(1)->imageNames(), QStringList{"arrowlefttouchbar"});
    EXPECT_EQ(PVLData::getTouchbarPlacement(2)->imageNames(), QStringList{"arrowrighttouchbar"});
    // U+FFFC is the object replacement character, which holds the picture's place in plain text.
    // The space parts it from the text that follows.
    EXPECT_EQ(PVLData::getTouchbarPlacement(2)->plainText(), "\uFFFC ");
    for (qint64 other : {0, 3, -1})
        EXPECT_FALSE(PVLData::getTouchbarPlacement(other).has_value()) << other;
    // The picture carries its name as a text entry, so it can be recognised without comparing
    // pixels. This name ends in _picto, unlike the one used in rich text.
    EXPECT_EQ(PVLData::imageForTouchBarPlacement(1).text("name"), "arrowlefttouchbar_picto");
    EXPECT_EQ(PVLData::imageForTouchBarPlacement(2).text("name"), "arrowrighttouchbar_picto");
    EXPECT_TRUE(PVLData::imageForTouchBarPlacement(0).isNull());
}

// Direction codes in these rows are 1 for up, 2 for down or bottom, 3 for left, 4 for right and 0
// for none. They follow words in the trigger's name, so Volume Up counts as up, while a name
// without such a word, like that of 337, gives 0.
TEST_F(PVLDataIconsTest, HudPictureColourAndDirection)
{
    const struct
    {
        qint64 type;
        const char* image;
        bool hold;
        qint64 direction;
    } cases[] = {
        {320, "plusgestureimage", false, 1}, // Button: Volume Up
        {332, "plusgestureimage", true, 1}, // Volume Up (Press & Hold)
        {337, "menugestureimage", true, 0},
        {338, "clickgestureimage", true, 0}, // 1 Finger Click & Hold
        {347, "leftclickgestureimage", true, 3}, // ... & Hold Left
        {331, "tapgestureimage", false, 0},
        {343, "lefttapgestureimage", false, 3},
        {346, "bottomtapgestureimage", false, 2},
        {324, "tvgestureimage", false, 0},
        {5, "", false, 3}, // 2 Finger Swipe Left
        {6, "", false, 4},
        {12, "", false, 2},
        {630, "", false, 1}, // "Group" contains "up"
        {0, "", false, 0},
    };
    // QColor compares its stored components exactly, so the expected colours are built from the
    // full fractions and not from rounded 8-bit values.
    const QColor holdColour = QColor::fromRgbF(0.223f, 0.0f, 0.371f, 0.6f);
    const QColor plainColour = QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.68f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(PVLData::hudImageNameForType(c.type), c.image);
        EXPECT_EQ(PVLData::fillColorForType(c.type), c.hold ? holdColour : plainColour);
        EXPECT_EQ(PVLData::getDirectionForGestureID(c.type), c.direction);
    }
    // The hold test reads the shown (translated) name; 332-337 are hold triggers in any
    // language.
    installMarkingTranslator();
    // Under the marking translator 338 reads [1 Finger Click & Hold], so the word is still found
    // there, while 332 counts as a hold trigger by its number.
    EXPECT_EQ(PVLData::fillColorForType(332), holdColour);
    EXPECT_EQ(PVLData::fillColorForType(338), holdColour);
}

TEST_F(PVLDataIconsTest, PreviewAndNamedImages)
{
    for (qint64 type : {1, 2})
        EXPECT_EQ(PVLData::getPreviewImageForID(type).text("name"), "mmSingleFingerTapLeft");
    EXPECT_EQ(PVLData::getPreviewImageForID(150).text("name"), "tpTriangleSwipeBottomRight");
    EXPECT_TRUE(PVLData::getPreviewImageForID(4).isNull());
    EXPECT_TRUE(PVLData::getPreviewImageForID(0).isNull());

    const QImage cmd = PVLData::imageNamed("cmd");
    ASSERT_FALSE(cmd.isNull());
    // A picture can load and yet be fully transparent. One pixel with an alpha above 0 is enough,
    // and drawn ends both loops at the first hit.
    bool drawn = false;
    for (int y = 0; y < cmd.height() && !drawn; ++y)
        for (int x = 0; x < cmd.width() && !drawn; ++x)
            drawn = qAlpha(cmd.pixel(x, y)) > 0;
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(PVLData::imageNamed("no-such-image").isNull());
}

TEST_F(PVLDataIconsTest, RichTextShowsIconsInADocument)
{
    PVLRichText text = *PVLData::getTouchbarPlacement(1);
    // The angle brackets test escaping: left as they are, <all> would be parsed as a tag and be
    // lost from the document's text.
    text.append("Copy <all>", true);
    const QString html = text.toHtml();
    EXPECT_TRUE(html.contains("pvlimage:arrowlefttouchbar"));
    EXPECT_TRUE(html.contains("Copy &lt;all&gt;"));
    QTextDocument document;
    text.applyTo(document);
    EXPECT_EQ(document.toPlainText(), QString("\uFFFC Copy <all>"));
    // The HTML merely names the picture by its pvlimage: address, so applyTo has to add the image
    // as a resource, or the document would have nothing to draw.
    EXPECT_FALSE(document.resource(QTextDocument::ImageResource, QUrl("pvlimage:arrowlefttouchbar")).isNull());

    // Capped at a line's height, a picture in a row's title is as high as the letters and centred
    // on the line: the line is hardly higher than the text's own.
    QFont font;
    font.setPixelSize(13);
    // Lays out a fresh document for each cap, with the margin at 0 so that the height is that of
    // the line alone. A cap of 0 means none: the picture then keeps its full height and pushes the
    // line above 28.
    const auto lineHeight = [&](int cap) {
        QTextDocument d;
        d.setDocumentMargin(0);
        d.setDefaultFont(font);
        text.applyTo(d, cap);
        return d.size().height();
    };
    // Rounded up because the cap is a whole number of pixels; the HTML must carry this same number
    // as the picture's height.
    const int cap = int(std::ceil(QFontMetricsF(font).height()));
    EXPECT_TRUE(text.toHtml(cap).contains(QStringLiteral("height=\"%1\" style=\"vertical-align:middle\"").arg(cap)));
    EXPECT_GT(lineHeight(0), 28);
    EXPECT_LE(lineHeight(cap), cap + 4);
    // Pictures already lower than the cap keep their height.
    EXPECT_EQ(text.toHtml(100), text.toHtml());
}

TEST_F(PVLDataIconsTest, PickerMenus)
{
    installMarkingTranslator();
    const QList<PVLMenuItem> remote = PVLData::remoteMenuArray();
    ASSERT_EQ(remote.size(), 10);
    // Entry 0 is the prompt, visible but not selectable. Its title has no brackets, so it is not
    // translated here, unlike the prompts of the trigger and mouse menus below.
    EXPECT_EQ(remote[0].tag, -1);
    EXPECT_EQ(remote[0].title, "Please select s.th.");
    EXPECT_FALSE(remote[0].enabled);
    EXPECT_FALSE(remote[0].hidden);
    EXPECT_EQ(remote[1].kind, PVLMenuItem::Kind::Title);
    EXPECT_EQ(remote[1].tag, -1230);
    EXPECT_EQ(remote[1].title, "Special Device Actions");
    EXPECT_FALSE(remote[1].enabled);
    EXPECT_EQ(remote[2].tag, 300);
    EXPECT_EQ(remote[2].title, "[Shake Device]");
    EXPECT_EQ(remote[2].indentationLevel, 2);
    EXPECT_TRUE(remote[2].enabled);
    EXPECT_EQ(remote[2].imageName, "menutree");
    EXPECT_EQ(remote[5].title, "PVL Remote Gestures");

    // Each menu's items in order: its types, separators (0) and headings (-1230).
    auto shape = [](const QList<PVLMenuItem>& items) {
        // Drops the prompt at index 0 and writes 0 for a separator whatever its tag, so that a
        // whole menu can be compared as one list.
        QList<qint64> tags;
        for (const PVLMenuItem& item : items.mid(1))
            tags.append(item.kind == PVLMenuItem::Kind::Separator ? 0 : item.tag);
        return tags;
    };
    const QList<qint64> other{-1230, 0,   643, 654, 655, 0,   600, 613, 0,   615, 621, 622, 623,
                              0,     601, 602, 603, 614, 0,   626, 625, 628, 627, 0,   605, 606,
                              0,     607, 641, 0,   609, 610, 611, 612, 0,   616, 617, 618};
    EXPECT_EQ(shape(PVLData::otherTriggersMenuArray()), other);
    EXPECT_EQ(PVLData::otherTriggersMenuArray()[0].title, "[Please select a trigger]");
    EXPECT_EQ(PVLData::otherTriggersMenuArray()[1].title, "Triggers");

    const QList<PVLMenuItem> mouse = PVLData::magicMouseMenuArray();
    EXPECT_EQ(mouse[0].title, "[Please select a gesture]");
    EXPECT_EQ(mouse[1].title, "[1 Finger Gestures]");
    EXPECT_EQ(mouse.last().tag, 39);
    EXPECT_EQ(mouse[mouse.size() - 4].title, "[Moving,Resizing and Custom Drawings]");

    const QList<PVLMenuItem> trackpad = PVLData::trackpadMenuArray();
    EXPECT_EQ(trackpad[0].title, "Please select a gesture");
    int headings = 0, items = 0;
    // Separators enter neither sum. A heading that began with a bracket would have gone through
    // the translator, which the trackpad menu's headings must not.
    for (const PVLMenuItem& item : trackpad.mid(1)) {
        headings += item.kind == PVLMenuItem::Kind::Title;
        items += item.kind == PVLMenuItem::Kind::Item;
        if (item.kind == PVLMenuItem::Kind::Title) {
            EXPECT_FALSE(item.title.startsWith('[')) << item.title.toStdString();
        }
    }
    EXPECT_EQ(headings, 7);
    EXPECT_EQ(items, 71);
    EXPECT_EQ(trackpad.last().tag, 172);
}

TEST_F(PVLDataIconsTest, Truncation)
{
    const QString emoji = QString::fromUtf8("\U0001F44D\U0001F3FD"); // thumbs up, skin tone: 4 units
    // The limit counts characters as a reader sees them, so the emoji of 4 units is 1: ab plus
    // emoji makes 3 and the cut comes after it. With several lines the limit holds per line: 2
    // lines of 4 keep 8 characters, which turns abcdefghi into abcd, efgh and an ellipsis. The
    // ellipsis is not counted. A limit of 0 or less leaves just the ellipsis, and the largest
    // qint64 times 3 lines would overflow if multiplied plainly.
    const struct
    {
        QString text;
        qint64 maxChars;
        bool removeNewLines;
        qint64 lines;
        QString expected;
    } cases[] = {
        {"abcdef", 4, false, 0, "abcd\u2026"},
        {"abcd", 4, false, 0, "abcd"},
        {"", 4, false, 3, ""},
        {"ab" + emoji + "cd", 3, false, 0, "ab" + emoji + "\u2026"},
        {"a\nb\nc", 10, true, 0, "a b c"},
        {"a\nbcdef", 3, true, 0, "a b\u2026"},
        {"abcdefghij", 4, false, 3, "abcd\nefgh\nij"}, // keeps the partial last line
        {"abcdefghi", 4, false, 2, "abcd\nefgh\u2026"}, // cut in the second line
        {"abcdefgh", 4, false, 2, "abcd\nefgh"}, // fits exactly
        {"abcdefgh", 4, false, 9, "abcd\nefgh"}, // more lines than text
        {"abc", 100, false, 5, "abc"},
        {"abc", 0, false, 5, "\u2026"},
        {"abc", -7, false, 2, "\u2026"},
        {"abcdef", std::numeric_limits<qint64>::max(), false, 3, "abcdef"},
        {"abc" + emoji + "def", 4, false, 3, "abc" + emoji + "\ndef"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PVLData::truncateString(c.text, c.maxChars, c.removeNewLines, c.lines), c.expected)
            << c.text.toStdString() << " / " << c.maxChars << " / " << c.lines;
}

TEST_F(PVLDataIconsTest, WindowPositionNames)
{
    EXPECT_EQ(PVLData::getNameForWindowSnappingPosition(0), "Maximize");
    EXPECT_EQ(PVLData::getNameForWindowSnappingPosition(10), "Restore old positition");
    EXPECT_EQ(PVLData::getNameForWindowSnappingPosition(106), "Right Two Thirds");
    // 6, 7 and 103 lie between numbers that have names, so the numbering has holes and not just
    // ends; all of these give an empty name.
    for (qint64 none : {6, 7, 103, -1, 107})
        EXPECT_EQ(PVLData::getNameForWindowSnappingPosition(none), "") << none;
}

namespace {
// Answers two of the questions PVLData asks about its surroundings from plain members, which the
// test can change between calls.
class AppearanceServices : public pvl::PVLDataServices
{
public:
    bool runningOnMojave() const override { return mojave; }
    std::optional<QPalette> preferencesWindowPalette() const override { return window; }
    bool mojave = true;
    // No value means that the preferences window offers no palette.
    std::optional<QPalette> window;
};

// Sets just the window and text colours, so the dark and the light palette differ in these two
// roles alone.
QPalette palette(Qt::GlobalColor window, Qt::GlobalColor text)
{
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    return p;
}
} // namespace

TEST_F(PVLDataIconsTest, DarkMode)
{
    AppearanceServices services;
    // PVLData is given the address of a local object, so it must not ask it anything once the test
    // has ended.
    PVLData::setServices(&services);
    const QPalette dark = palette(Qt::black, Qt::white);
    const QPalette light = palette(Qt::white, Qt::black);
    EXPECT_TRUE(PVLData::isDarkMode(&dark));
    EXPECT_FALSE(PVLData::isDarkMode(&light));
    services.window = dark;
    // Without an argument the preferences window's palette decides; before the line above there
    // was none to read.
    EXPECT_TRUE(PVLData::isDarkMode());
    EXPECT_FALSE(PVLData::isDarkMode(&light)); // the view's own appearance wins
    // Below Mojave the answer is no even for a black window with white text.
    services.mojave = false;
    EXPECT_FALSE(PVLData::isDarkMode(&dark));
}
