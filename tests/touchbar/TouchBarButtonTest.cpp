// The item settings as read from presets, their writer rule, and the bar button's
// rendering, sizing and touch rules, with the bundled DejaVu font so the formulas are
// checked against the font's own measures.

#include "PvlButtonTitleWidth.h"
#include "TouchBarTestSupport.h"

#include "app/PVLColor.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarButtonCell.h"
#include "touchbar/PVLTouchBarHaptics.h"
#include "touchbar/PVLTouchBarItemSettings.h"
#include "widgets/PVLWidgetVC.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// Checks how an item's stored JSON becomes typed settings and is written back, then how a button
// turns such settings into fonts, widths, cut titles and touch feedback. The button tests follow
// one path: setJson or a font size first, then setTitle, which builds the text document, then
// adjustFrameForAttributedTitle, which sizes the frame from it. User defaults supply what the JSON
// leaves out. Delayed effects run when advance() moves the clock, and haptic pulses are read from
// a shared record that each read empties.
struct SettingsCase
{
    const char* name;
    QByteArray json;
    qint64 placement;
    // Expected freeSpaceAfterButton(): 5 stands for a missing or wrongly typed key, while a stored
    // 0 stays 0.
    double gap;
    double radius;
    qint64 corners;
    QColor colour;
    // A width of 0 means that none is stored; a stored 1e12 comes out as 1085.
    double buttonWidth;
};

TEST_F(TouchBarTest, ItemSettingsReadWithTheirMissingValues)
{
    // QColor compares its components exactly, and 0.23 * 255 = 58.65 is no whole channel value.
    // The expected grey therefore goes through the string form and back, so that it carries the
    // same rounding as a colour read from text.
    const QColor grey = PVLColor::colorWithRGBAString(PVLColor::stringFromColor(QColor::fromRgbF(0.23f, 0.23f, 0.23f)));
    // Each row expects the missing values (0, 5, 6, 0, grey, 0) except where its JSON counts.
    // Broken JSON is not partly used: the first row's placement of 2 reads as 0. Numbers in quotes
    // are not converted either, so "2" and "9" give 0 and 5.
    const SettingsCase cases[] = {
        {"invalid JSON reads as empty", "{\"PVLTouchBarItemPlacement\": 2,", 0, 5, 6, 0, grey, 0},
        {"an array is no object", "[1, 2]", 0, 5, 6, 0, grey, 0},
        {"a gap of 0 counts", R"({"PVLTouchBarFreeSpaceAfterButton": 0})", 0, 0, 6, 0, grey, 0},
        {"corner mode left", R"({"PVLTouchBarApplyCornerRadiusTo": 1, "PVLTouchBarButtonCornerRadius": 3})", 0, 5, 3, 1,
         grey, 0},
        {"a numeric colour falls back", R"({"PVLTouchBarButtonColor": 255})", 0, 5, 6, 0, grey, 0},
        {"a colour that does not parse falls back", R"({"PVLTouchBarButtonColor": "red, green, blue"})", 0, 5, 6, 0,
         grey, 0},
        {"a colour string is opaque", R"({"PVLTouchBarButtonColor": "255, 0, 0, 10"})", 0, 5, 6, 0, QColor(255, 0, 0),
         0},
        {"wrong kinds read as missing", R"({"PVLTouchBarItemPlacement": "2", "PVLTouchBarFreeSpaceAfterButton": "9"})",
         0, 5, 6, 0, grey, 0},
        {"huge numbers are held to the bar",
         R"({"PVLTouchBarFreeSpaceAfterButton": 1e300, "PVLTouchBarButtonWidth": 1e12, "PVLTouchBarButtonCornerRadius": 1e9})",
         0, 1085, 30, 0, grey, 1085},
        {"nulls are dropped", R"({"PVLTouchBarItemPlacement": null})", 0, 5, 6, 0, grey, 0},
    };
    for (const SettingsCase& c : cases) {
        const PVLTouchBarItemSettings s(PVLTouchBarItemSettings::parse(c.json));
        EXPECT_EQ(s.placement(), c.placement) << c.name;
        EXPECT_EQ(s.freeSpaceAfterButton(), c.gap) << c.name;
        EXPECT_EQ(s.cornerRadius(), c.radius) << c.name;
        EXPECT_EQ(s.applyCornerRadiusTo(), c.corners) << c.name;
        EXPECT_EQ(s.effectiveButtonColor(), c.colour) << c.name;
        EXPECT_EQ(s.buttonWidth(), c.buttonWidth) << c.name;
    }
    // The user's default colour (with alpha) comes before the grey.
    defaults->setObject("PVLDefaultTouchBarButtonColor", "0, 0, 255, 128");
    // The default is stored only after the loop, because it would replace the grey that the rows
    // expect. Its alpha of 128 is kept, whereas an item's own colour string loses its alpha: "255,
    // 0, 0, 10" reads as opaque red.
    EXPECT_EQ(PVLTouchBarItemSettings(PVLTouchBarItemSettings::parse("{}")).effectiveButtonColor(),
              QColor(0, 0, 255, 128));
}

TEST_F(TouchBarTest, TheWriterKeepsUnknownKeysAndTellsTheBarAfterStoring)
{
    Gesture* plugin = touchBarRow(657, -1, R"({"PVLTouchBarItemPlacement": 1, "theirOwn": "x"})");
    QByteArray storedWhenTold;
    {
        // The observer lives only in this block, so the later write to the button row does not
        // reach a callback that expects the plug-in row's identifier.
        auto observer = PVLTouchBarItemSettings::observeChanges([&](const QString& uuid) {
            EXPECT_EQ(uuid, plugin->uniqueIdentifier());
            // The trait's bezierPath holds the item's JSON. Copying it inside the callback shows
            // what a listener would read at that moment, which must already be the new settings.
            storedWhenTold = plugin->trait()->bezierPath();
        });
        // The last argument lists the keys the writer may set. The placement is on it and goes
        // from 1 to 2; plugin_var_speed is not, but its prefix lets it through on a plug-in row;
        // notShown has neither and is dropped. The key theirOwn is not among the new values and
        // survives from the old JSON.
        PVLTouchBarItemSettings::write(plugin,
                                       {{"PVLTouchBarItemPlacement", 2}, {"plugin_var_speed", 3}, {"notShown", 1}},
                                       {"PVLTouchBarItemPlacement"});
    }
    const QVariantMap stored = PVLTouchBarItemSettings::parse(plugin);
    EXPECT_EQ(stored, QVariantMap({{"PVLTouchBarItemPlacement", 2}, {"theirOwn", "x"}, {"plugin_var_speed", 3}}));
    EXPECT_EQ(PVLTouchBarItemSettings::parse(storedWhenTold), stored);
    // The placement is also held on the trait itself, and both copies have to agree after a write.
    EXPECT_EQ(plugin->trait()->itemPlacement(), 2);

    // A plain button takes no plug-in keys; a row without a trait gets one.
    Gesture* button = touchBarRow(629);
    PVLTouchBarItemSettings::write(button, {{"plugin_var_x", 1}, {"PVLTouchBarButtonName", "B"}},
                                   {"PVLTouchBarButtonName"});
    EXPECT_EQ(PVLTouchBarItemSettings::parse(button), QVariantMap({{"PVLTouchBarButtonName", "B"}}));
}

// Fixes the font and its default size, since the expected widths below are measured from real
// glyphs and would differ with another font.
class TouchBarButtonTest : public TouchBarTest
{
protected:
    void SetUp() override
    {
        TouchBarTest::SetUp();
        // Static, so the font is registered once per process and stays for the later tests.
        // addApplicationFont returns -1 on failure; the assertion then fails in SetUp and the test
        // body does not run.
        static const int id = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        ASSERT_GE(id, 0) << "the DejaVu font (fonts-dejavu-core)";
        defaults->setObject("PVLTouchBarCustomFontName", "DejaVu Sans");
        defaults->registerDefaults({{"PVLTouchBarFontSize", 15}});
        // The record outlives a single test, so pulses left by an earlier one are thrown away
        // here.
        PVLTouchBarHaptics::takeRecorded();
    }

    // The width the text takes in the button's title font at that size.
    static double textWidth(const QString& text, double size) { return pvlButtonTitleWidth(text, size); }
    // Reads the font of the block's first fragment, so the block must exist and hold text; an
    // empty block has no fragment to read.
    static QFont fontOfBlock(const PVLTouchBarButton& b, int block)
    {
        return b.attributedTitle()->findBlockByNumber(block).begin().fragment().charFormat().font();
    }
    // A new QImage has undefined pixels until it is filled.
    static QImage icon(int w, int h)
    {
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(Qt::red);
        return img;
    }
};

TEST_F(TouchBarButtonTest, TwoLineTitlesGetTheSmallerDetailLine)
{
    struct Case
    {
        double mainSize;
        // The detail size falls as the main size grows: 12 gives 12, 15 gives 8 and 20 gives 3.
        double detailSize;
    } cases[] = {{15, 8}, {12, 12}, {20, 3}};
    for (const Case& c : cases) {
        PVLTouchBarButton b;
        b.setCustomFontSize(c.mainSize);
        b.setTitle("Main\nDetail");
        // Stops the test here if the line break did not make a second block, since the checks
        // below read block 1.
        ASSERT_EQ(b.attributedTitle()->blockCount(), 2);
        EXPECT_EQ(b.attributedTitle()->findBlockByNumber(0).text(), "Main");
        EXPECT_EQ(b.attributedTitle()->findBlockByNumber(1).text(), "Detail");
        EXPECT_EQ(fontOfBlock(b, 0).pixelSize(), c.mainSize);
        EXPECT_EQ(fontOfBlock(b, 1).pixelSize(), c.detailSize) << c.mainSize;
    }
    // The stored line-2 size and a size given with the detail come first.
    PVLTouchBarButton b;
    b.setJson({{"PVLTouchBarButtonFontSizeLine2", 10}});
    b.setTitle("A\nB");
    EXPECT_EQ(fontOfBlock(b, 1).pixelSize(), 10);
    // The JSON's size of 10 is still set on this button, so a result of 9 shows that the argument
    // wins over it.
    b.setTitle("A", "C", 9, QImage());
    EXPECT_EQ(fontOfBlock(b, 1).pixelSize(), 9);
}

TEST_F(TouchBarButtonTest, SizingFollowsTheFormulas)
{
    // Title only: padding + 1 + text + 20.
    PVLTouchBarButton plain;
    plain.setJson({{"PVLTouchBarItemPadding", 4}});
    plain.setTitle("Hello");
    plain.adjustFrameForAttributedTitle();
    // The text width is rounded up to a whole point before the fixed parts are added.
    EXPECT_EQ(plain.frame().width(), 4 + 1 + std::ceil(textWidth("Hello", 15)) + 20);
    EXPECT_EQ(plain.frame().height(), 30);

    // With an image beside it: padding + 8 + image width + text + 20.
    PVLTouchBarButton withImage;
    withImage.setTitle("Hello", icon(16, 16));
    withImage.adjustFrameForAttributedTitle();
    // No padding is stored here, so it counts as 0; beside an image the fixed 8 takes the place of
    // the 1 used for a title alone.
    EXPECT_EQ(withImage.frame().width(), 8 + 16 + std::ceil(textWidth("Hello", 15)) + 20);

    // Icon only, icon width 30, no padding: 54.
    PVLTouchBarButton iconOnly;
    iconOnly.setJson({{"PVLTouchBarOnlyShowIcon", true}, {"PVLTouchBarItemIconWidth", 30}});
    iconOnly.setImage(icon(30, 30));
    iconOnly.adjustFrameForAttributedTitle();
    EXPECT_EQ(iconOnly.frame().width(), 54);
    EXPECT_EQ(iconOnly.imagePosition(), PVLTouchBarButton::ImageOnly);

    // An empty title: width 0, height raised to 30.
    PVLTouchBarButton empty;
    empty.setTitle("");
    empty.adjustFrameForAttributedTitle();
    // The fixed parts of the formula are not added for an empty title, otherwise the width would
    // be 21.
    EXPECT_EQ(empty.frame().size(), QSizeF(0, 30));
}

TEST_F(TouchBarButtonTest, AFixedWidthCutsTheTitleAndEndsItWithAnEllipsis)
{
    const QString longTitle = "A rather long title for a button";
    PVLTouchBarButton b;
    b.setJson({{"PVLTouchBarButtonUseFixedWidth", true}, {"PVLTouchBarButtonWidth", 80}});
    b.setTitle(longTitle);
    b.adjustFrameForAttributedTitle();
    b.setFrame(b.frame()); // as the bar places it
    EXPECT_EQ(b.frame().width(), 80);
    const QString shown = b.attributedTitle()->toPlainText();
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // The ellipsis is one character, so chopping one leaves just the part kept from the title.
    const QString kept = shown.chopped(1);
    EXPECT_TRUE(longTitle.startsWith(kept));
    // What was kept fits into 80 - 1 with one character to spare.
    const QString fitting = longTitle.left(kept.size() + 1);
    EXPECT_LE(textWidth(fitting, 15), 79);
    EXPECT_GT(textWidth(longTitle.left(kept.size() + 2), 15), 79);

    // A title that fits is left whole, and the button keeps its 80 points instead of shrinking to
    // the text.
    PVLTouchBarButton fits;
    fits.setJson({{"PVLTouchBarButtonUseFixedWidth", true}, {"PVLTouchBarButtonWidth", 80}});
    fits.setTitle("OK");
    fits.adjustFrameForAttributedTitle();
    fits.setFrame(fits.frame());
    EXPECT_EQ(fits.attributedTitle()->toPlainText(), "OK");
    EXPECT_EQ(fits.frame().width(), 80);
}

TEST_F(TouchBarButtonTest, OnlyWidthChangesAboveNineTenthsOfAPointAreAnnounced)
{
    int announced = 0;
    // The qualified name is needed: in this fixture a plain center is the bar's controller, not
    // the notification center.
    const auto id = PvlTest::center.addObserver("PVLForceUpdateTouchBarFrames", nullptr,
                                                [&](const pvl::Notification&) { ++announced; });
    PVLTouchBarButton b;
    b.setTitle("Hi");
    b.adjustFrameForAttributedTitle();
    // The first layout counts as a change, as the frame grows from nothing to the title's width.
    EXPECT_EQ(announced, 1);
    const double w = b.frame().width();
    b.setJson({{"PVLTouchBarItemPadding", 0.5}});
    b.adjustFrameForAttributedTitle();
    // The new width is applied even though the step of 0.5 is too small to be announced.
    EXPECT_EQ(b.frame().width(), w + 0.5);
    EXPECT_EQ(announced, 1);
    b.setJson({{"PVLTouchBarItemPadding", 1.5}});
    b.adjustFrameForAttributedTitle();
    // From w + 0.5 to w + 1.5 is a step of 1.0, which is above 0.9.
    EXPECT_EQ(announced, 2);
    // The callback writes to a local of this test, so it must be gone before the test returns.
    PvlTest::center.removeObserver(id);
}

TEST_F(TouchBarButtonTest, AlignmentInlineIconsAndHtmlTitles)
{
    // A missing value and a stored 0 differ: the first centres the title, the second aligns it
    // left. Values outside 0 to 3, such as 9 and -4, also fall back to left.
    const struct
    {
        QVariant stored;
        Qt::Alignment expected;
    } alignments[] = {{QVariant(), Qt::AlignHCenter}, {0, Qt::AlignLeft}, {1, Qt::AlignLeft}, {2, Qt::AlignRight},
                      {3, Qt::AlignHCenter},          {9, Qt::AlignLeft}, {-4, Qt::AlignLeft}};
    for (const auto& a : alignments) {
        PVLTouchBarButton b;
        if (a.stored.isValid())
            b.setJson({{"PVLTouchBarButtonTextAlignment", a.stored}});
        b.setTitle("x");
        EXPECT_EQ(b.titleAlignment(), a.expected) << a.stored.toString().toStdString();
    }

    // "{icon}" takes the button's image inline; without any image it stays text.
    PVLTouchBarButton inlineIcon;
    // The image has to be set before the title, because setTitle looks for it when it meets the
    // placeholder.
    inlineIcon.setImage(icon(10, 10));
    inlineIcon.setTitle("{icon} Rain");
    // The image moves from image() to embeddedIcon(), so it is not also shown beside the title. In
    // the plain text the inline picture stands as one object replacement character.
    EXPECT_TRUE(inlineIcon.image().isNull());
    EXPECT_FALSE(inlineIcon.embeddedIcon().isNull());
    EXPECT_EQ(inlineIcon.attributedTitle()->toPlainText(), QString(QChar::ObjectReplacementCharacter) + " Rain");
    PVLTouchBarButton noIcon;
    noIcon.setTitle("{icon} Rain");
    EXPECT_EQ(noIcon.attributedTitle()->toPlainText(), "{icon} Rain");

    // HTML titles load nothing: a picture on disk does not widen the title.
    const QString picture = homePath() + "/big.png";
    // The file really exists and is 400 wide, so a title narrower than 100 shows that it was not
    // loaded, rather than not found.
    icon(400, 20).save(picture);
    PVLTouchBarButton html;
    html.setTitle("<html><b>Hi</b><img src=\"file://" + picture + "\"></html>");
    EXPECT_TRUE(html.hasHTMLTitle());
    EXPECT_LT(html.renderedTitleSize().width(), 100);
}

TEST_F(TouchBarButtonTest, TouchesHighlightOneButtonAtATimeAndSendTheActionOnRelease)
{
    defaults->setObject("PVLTouchBarHapticFeedback", 4);
    PVLTouchBarButton first;
    PVLTouchBarButton second;
    for (PVLTouchBarButton* b : {&first, &second}) {
        b->setBackgroundColor(Qt::black);
        b->setTitle("Button");
        b->adjustFrameForAttributedTitle();
    }
    int clicks = 0;
    QObject::connect(&first, &PVLTouchBarButton::clicked, [&] { ++clicks; });

    first.cell()->touchBeganAt({20, 15});
    EXPECT_TRUE(first.cell()->isHighlighted());
    EXPECT_NE(first.cell()->backgroundColor(), QColor(Qt::black));
    // The pulse is not played at the touch itself but shortly after, within 0.07 s.
    advance(0.07);
    EXPECT_EQ(PVLTouchBarHaptics::takeRecorded(), QStringList{"4 0 1"});

    // Touching the second takes the highlight from the first.
    second.cell()->touchBeganAt({20, 15});
    // The first button never got an end or cancel; the second one's touch alone resets its
    // highlight and its colour.
    EXPECT_FALSE(first.cell()->isHighlighted());
    EXPECT_EQ(first.cell()->backgroundColor(), QColor(Qt::black));
    EXPECT_TRUE(second.cell()->isHighlighted());
    second.cell()->touchCancelledAt({20, 15});
    EXPECT_FALSE(second.cell()->isHighlighted());

    // Sliding to the edge loses the highlight and the pending pulse; release still clicks.
    first.cell()->touchBeganAt({20, 15});
    first.cell()->touchMovedFrom({20, 15}, {2, 15});
    EXPECT_FALSE(first.cell()->isHighlighted());
    // This is longer than the 0.07 s that was enough for the first pulse, so an empty record means
    // the pulse was dropped and not just late.
    advance(0.1);
    EXPECT_TRUE(PVLTouchBarHaptics::takeRecorded().isEmpty());
    first.cell()->touchEndedAt({-40, 15});
    // The release lies outside the button and still counts. The total of 1 also shows that the
    // first touch, which the second button took over, sent no click.
    EXPECT_EQ(clicks, 1);

    // With the global switch no pulse is played.
    defaults->setBool("PVLTouchBarHapticGlobal", true);
    first.cell()->touchBeganAt({20, 15});
    advance(0.1);
    EXPECT_TRUE(PVLTouchBarHaptics::takeRecorded().isEmpty());
}

TEST_F(TouchBarTest, WidgetControllersReloadTheirSettingsOnTheirOwnNotice)
{
    Gesture* row = touchBarRow(636, -1, R"({"PVLTBWidgetWidth": 100})");
    PVLWidgetVC widget(row);
    EXPECT_EQ(widget.json(), QVariantMap({{"PVLTBWidgetWidth", 100}}));
    row->trait()->setBezierPath(R"({"PVLTBWidgetWidth": 120, "gone": null})");
    // The identifier is not this row's, so the call returns false and the widget keeps the 100 it
    // read when it was made, although the trait already holds 120.
    EXPECT_FALSE(widget.updateJSON("another"));
    EXPECT_EQ(widget.json().value("PVLTBWidgetWidth"), 100);
    // The notice names its row by identifier under "object"; a match makes the widget read the
    // trait again, and the null entry is dropped on the way.
    PvlTest::center.post("PVLTouchBarItemShouldUpdateJSON", nullptr, {{"object", row->uniqueIdentifier()}});
    EXPECT_EQ(widget.json(), QVariantMap({{"PVLTBWidgetWidth", 120}}));
    EXPECT_NE(widget.view(), nullptr);
}

} // namespace
