// The RTF reader: text and its attributes from hand-written RTF, documents written by
// pandoc, and inputs that must not hurt (deep nesting, unknown groups, damage).

#include "ClipboardTestSupport.h"

#include "clipboard/PVLRTFReader.h"

#include <QColor>

namespace {

using pvl::Pasteboard;

// The format of the run that holds the text; an invalid format when none does.
QTextCharFormat formatOf(const PVLAttributedString& string, const QString& text)
{
    for (const auto& run : string.runs)
        if (string.text.mid(run.start, run.length).contains(text))
            return run.format;
    return {};
}

TEST(RTFReaderTest, TextAndParagraphs)
{
    struct Case
    {
        const char* rtf;
        const char* text;
    } cases[] = {
        {R"({\rtf1\ansi Hello\par World})", "Hello\nWorld"},
        {R"({\rtf1\ansi{\fonttbl{\f0 Helvetica;}}{\colortbl;\red255\green0\blue0;}{\*\generator X;}{\info{\title T}}Body})",
         "Body"},
        // \uN with its fallback, \'hh in the ANSI code page, escapes and special characters.
        {R"({\rtf1\ansi caf\u233?, na\'efve \{x\} a\\b\tab c\emdash d})",
         "caf\xc3\xa9, na\xc3\xafve {x} a\\b\tc\xe2\x80\x94"
         "d"},
        {R"({\rtf1\ansi\uc2 x\u8364\'80\'80y})", "x\xe2\x82\xacy"},
        // Unknown destinations marked \* and pictures are skipped, fields show their result.
        {R"({\rtf1 a{\*\unknowndest hidden{\b deeper}}b{\pict\pngblip 89504e47}c{\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})",
         "abclink"},
        // A fragment without a header is read too.
        {R"({\pard Fragment\par})", "Fragment\n"},
        {R"({\rtf1 bin\bin3 {}}x})", "binx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        EXPECT_EQ(PVLRTFReader::plainText(c.rtf), QString::fromUtf8(c.text));
    }
    EXPECT_FALSE(PVLRTFReader::read("plain words, no RTF"));
    EXPECT_FALSE(PVLRTFReader::read(""));
}

TEST(RTFReaderTest, BoldItalicColourAndSize)
{
    const auto text = PVLRTFReader::read(
        R"({\rtf1\ansi{\colortbl;\red255\green0\blue0;\red0\green0\blue255;}plain {\b bold} {\i italic} {\cf2 blue} {\fs48 big} \b0\plain reset})");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "plain bold italic blue big reset");
    EXPECT_EQ(formatOf(*text, "bold").fontWeight(), QFont::Bold);
    EXPECT_NE(formatOf(*text, "plain").fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatOf(*text, "italic").fontItalic());
    EXPECT_FALSE(formatOf(*text, "bold").fontItalic());
    EXPECT_EQ(formatOf(*text, "blue").foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(formatOf(*text, "big").fontPointSize(), 24);
    EXPECT_EQ(formatOf(*text, "plain").fontPointSize(), 12);
}

TEST(RTFReaderTest, HostileInputIsBounded)
{
    // Deep nesting: the groups past the bound are skipped, the rest is read.
    const QByteArray deep = "{\\rtf1 start" + QByteArray(200000, '{') + "inner" + QByteArray(200000, '}') + " end}";
    EXPECT_EQ(PVLRTFReader::plainText(deep), "start end");
    const QByteArray nested = "{\\rtf1 a" + QByteArray(10, '{') + "b" + QByteArray(10, '}') + "c}";
    EXPECT_EQ(PVLRTFReader::plainText(nested), "abc");
    // Damage: unbalanced groups, cut control words, huge numbers and a cut \bin.
    for (const QByteArray& bad : {QByteArray("{\\rtf1 x}}}}}}"), QByteArray("{{{{\\rtf1 y"), QByteArray("{\\rtf1 z\\"),
                                  QByteArray("{\\rtf1 \\u99999999999999999 \\fs-5 \\cf99 w}"),
                                  QByteArray("{\\rtf1 \\bin999999 abc}"), QByteArray("{\\rtf1 \\'zz\\'4}")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_TRUE(PVLRTFReader::read(bad));
    }
}

class PandocRTFTest : public ClipboardStoreFixture
{ };

TEST_F(PandocRTFTest, RTFFromPandocGivesTheExpectedPreview)
{
    const QByteArray markdown = "Hello **bold** and *italic* caf\xc3\xa9\n\nSecond paragraph\n";
    openStore();
    for (const QStringList& arguments :
         {QStringList{"-f", "markdown", "-t", "rtf"}, QStringList{"-s", "-f", "markdown", "-t", "rtf"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const auto rtf = run("pandoc", arguments, markdown);
        ASSERT_TRUE(rtf && rtf->contains("\\b bold"));
        const PVLClipPtr clip = addClip({pvl::PasteboardItem{{Pasteboard::kRTF, *rtf}}});
        EXPECT_EQ(clip->previewText, QString::fromUtf8("Hello bold and italic caf\xc3\xa9\nSecond paragraph"));
        const auto rich = clip->attributedStringForItem();
        ASSERT_TRUE(rich);
        EXPECT_EQ(formatOf(*rich, "bold").fontWeight(), QFont::Bold);
        EXPECT_TRUE(formatOf(*rich, "italic").fontItalic());
    }
}

} // namespace
