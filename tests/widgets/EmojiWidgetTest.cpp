// The bar's emoji widget: its list (favourites as user-perceived characters, the recent
// emoji, the categories made from Unicode's emoji-test.txt), its strip and back button,
// and taps against a recording environment.

#include "WidgetTestSupport.h"

#include "touchbar/PVLTouchBarButton.h"
#include "widgets/PVLEmojiCategories.h"
#include "widgets/PVLEmojiWidget.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>

namespace {

// Adds the paste to the calls that the recording base notes, so one list shows pastes, haptics and
// actions in the order they happened.
class PastingEnvironment : public RecordingWidgetCenter
{
public:
    void pasteString(const QString& text) override { calls << QStringLiteral("paste %1").arg(text); }
};

class EmojiWidgetTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        PVLWidgetEnvironment::setShared(&pasting);
    }
    // Builds a widget from the settings and keeps it in the fixture. The new widget is constructed
    // before the old one is destroyed, and the returned reference ends with the next call.
    PVLEmojiWidget& make(const QVariantMap& settings)
    {
        Gesture* row = widgetRow(PVLEmojiWidget::kType, "Emoji", QJsonDocument::fromVariant(settings).toJson());
        widget = std::make_unique<PVLEmojiWidget>(row);
        // Shown, so the strip follows its content's size.
        widget->view()->show();
        processEvents();
        return *widget;
    }
    static QStringList all(PVLEmojiCategory c) { return PVLEmojiCategoryList(c); }

    PastingEnvironment pasting;
    std::unique_ptr<PVLEmojiWidget> widget;
};

TEST_F(EmojiWidgetTest, TheListHoldsFavouritesRecentsAndTheCategoriesInOrder)
{
    const QStringList recents = PVLEmojiWidget::recentEmoji();
    ASSERT_EQ(recents.size(), 10);
    // The list is split between food and travel, where the recents have a fixed place in each
    // case.
    const QStringList before = all(PVLEmojiCategory::People) + all(PVLEmojiCategory::Nature) +
        all(PVLEmojiCategory::Activity) + all(PVLEmojiCategory::FoodAndDrink);
    const QStringList after =
        all(PVLEmojiCategory::TravelAndPlaces) + all(PVLEmojiCategory::Objects) + all(PVLEmojiCategory::Symbols);
    struct Case
    {
        QVariantMap settings;
        QStringList favourites;
        // False when PVLTouchBarHideRecentlyUsedEmoji is set: the copy of the recents after the
        // favourites goes, the one between the categories stays.
        bool recentsFirst;
    };
    const Case cases[] = {
        // A flag (two regional indicators) and a toned thumb stay one element each.
        {{{"PVLTouchBarFavoriteEmoji", "😀🇩🇪👍🏽"}}, {"😀", "🇩🇪", "👍🏽"}, true},
        {{{"PVLTouchBarFavoriteEmoji", "ab"}, {"PVLTouchBarHideRecentlyUsedEmoji", true}}, {"a", "b"}, false},
        // Text of any content: shown as given, one element per character.
        {{{"PVLTouchBarFavoriteEmoji", "<b>e\u0301"}}, {"<", "b", ">", "e\u0301"}, true},
        {{}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.favourites.join(' ').toStdString());
        make(c.settings);
        const QStringList expected =
            c.favourites + (c.recentsFirst ? recents : QStringList()) + before + recents + after;
        EXPECT_EQ(widget->allEmoji(), expected);
        ASSERT_EQ(widget->scrubberView()->numberOfItems(), expected.size());
        EXPECT_EQ(widget->scrubberView()->itemViewAtIndex(0)->textField()->text(), expected.first());
        EXPECT_EQ(widget->scrubberView()->itemViewAtIndex(0)->size(), QSize(44, 30));
    }
    // A long favourite text is split all the same.
    EXPECT_EQ(PVLEmojiWidget::graphemes(QStringLiteral("😀").repeated(5000)).size(), 5000);
}

TEST_F(EmojiWidgetTest, TheGeneratedCategoriesMatchTheGroupsOfEmojiTestTxt)
{
    QFile file("/usr/share/unicode/emoji/emoji-test.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "unicode-data";
    QHash<QString, int> counts;
    QString group;
    // Captures the code points in front of the status. The lazy group leaves the padding blanks to
    // the \s* after it, and lines with another status, such as unqualified, do not match.
    static const QRegularExpression entry("^([0-9A-F ]+?)\\s*; fully-qualified");
    // The five skin tone modifiers, 1F3FB to 1F3FF. A sequence that holds one is not counted,
    // because the categories list the untoned form.
    static const QRegularExpression tone("\\b1F3F[B-F]\\b");
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        // A group line applies to the entries after it. Its prefix is 9 characters long, hence
        // mid(9); a subgroup line does not begin with it and leaves the group as it is.
        if (line.startsWith("# group: "))
            group = line.mid(9).trimmed();
        const auto m = entry.match(line);
        if (m.hasMatch() && !m.captured(1).contains(tone))
            ++counts[group];
    }
    struct Case
    {
        PVLEmojiCategory category;
        QStringList groups;
        QString first;
    };
    // The file's groups do not map one to one: People takes two groups together, and Symbols takes
    // the flags too.
    const Case cases[] = {
        {PVLEmojiCategory::People, {"Smileys & Emotion", "People & Body"}, "😀"},
        {PVLEmojiCategory::Nature, {"Animals & Nature"}, "🐵"},
        {PVLEmojiCategory::Activity, {"Activities"}, "🎃"},
        {PVLEmojiCategory::FoodAndDrink, {"Food & Drink"}, "🍇"},
        {PVLEmojiCategory::TravelAndPlaces, {"Travel & Places"}, "🌍"},
        {PVLEmojiCategory::Objects, {"Objects"}, "👓"},
        {PVLEmojiCategory::Symbols, {"Symbols", "Flags"}, "🏧"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups.join('+').toStdString());
        int expected = 0;
        for (const QString& g : c.groups)
            expected += counts.value(g);
        const QStringList list = all(c.category);
        // A group name that is not in the file counts as 0, so a misspelt name shows here instead
        // of passing as a match of two empty lists.
        EXPECT_GT(expected, 50);
        EXPECT_EQ(list.size(), expected);
        EXPECT_EQ(list.first(), c.first);
        for (const QString& e : list)
            ASSERT_EQ(PVLEmojiWidget::graphemes(e).size(), 1) << e.toStdString();
    }
    EXPECT_TRUE(all(PVLEmojiCategory::Symbols).contains("🇩🇪"));
    EXPECT_FALSE(all(PVLEmojiCategory::People).contains("👍🏽"));
}

TEST_F(EmojiWidgetTest, TheBackButtonAndTheStripFollowTheSettings)
{
    struct Case
    {
        QVariantMap settings;
        bool back;
        QRect strip;
        double radius;
    };
    // The strip starts at 45, the 40 wide button plus a gap of 5, and takes the rest of the width:
    // 600 - 45 = 555. Without the button it starts at 0 with the full 600; without a width nothing
    // is left for it. The radius is 6 unless set, and an explicit 0 counts as set.
    const Case cases[] = {
        {{{"PVLTBWidgetWidth", 600}}, true, QRect(45, 0, 555, 30), 6},
        {{{"PVLTBWidgetWidth", 600}, {"PVLTouchBarEmojiHideBackButton", true}}, false, QRect(0, 0, 600, 30), 0},
        {{{"PVLTBWidgetWidth", 300}, {"PVLTouchBarButtonCornerRadius", 0}}, true, QRect(45, 0, 255, 30), 0},
        {{}, true, QRect(45, 0, 0, 30), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument::fromVariant(c.settings).toJson().toStdString());
        make(c.settings);
        EXPECT_EQ(widget->view()->height(), 32);
        EXPECT_EQ(widget->scrubberView()->geometry(), c.strip);
        ASSERT_EQ(widget->backButton() != nullptr, c.back);
        if (!c.back)
            continue;
        EXPECT_EQ(widget->backButton()->frame(), QRectF(0, 0, 40, 30));
        EXPECT_EQ(widget->backButton()->title(), "◀︎");
        EXPECT_DOUBLE_EQ(widget->backButton()->cornerRadius(), c.radius);
        EXPECT_EQ(widget->backButton()->backgroundColor(), QColor::fromRgbF(0.23f, 0.23f, 0.23f));
    }
    // The back button scrolls the strip back to its first emoji.
    make({{"PVLTBWidgetWidth", 600}, {"PVLTouchBarButtonColor", "200, 0, 0, 100"}});
    // The fourth number is no 8-bit alpha: 100 comes out as fully opaque, the alpha QColor has by
    // default.
    EXPECT_EQ(widget->backButton()->backgroundColor(), QColor(200, 0, 0));
    // The scroll bar clamps 5000 to its maximum, so the next check also proves that the strip is
    // longer than its view.
    widget->scrubberView()->horizontalScrollBar()->setValue(5000);
    ASSERT_GT(widget->scrubberView()->horizontalScrollBar()->value(), 0);
    widget->backButton()->performClick();
    EXPECT_EQ(widget->scrubberView()->horizontalScrollBar()->value(), 0);
}

TEST_F(EmojiWidgetTest, EveryTapPastesPlaysTheHapticAndRunsTheActionsOnce)
{
    defaults->setInteger("PVLTouchBarHapticFeedback", 3);
    make({{"PVLTouchBarFavoriteEmoji", "🇩🇪"}, {"PVLTBWidgetWidth", 600}});
    IconTextItemView* flag = widget->scrubberView()->itemViewAtIndex(0);
    // The second tap hits the same emoji, which counts anew because the selection is back at -1
    // after the first.
    for (int i = 0; i < 2; ++i) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(flag, &press);
        QApplication::sendEvent(flag, &release);
        EXPECT_EQ(widget->scrubberView()->selectedIndex(), -1);
    }
    EXPECT_EQ(pasting.calls,
              (QStringList{"haptic 3", "paste 🇩🇪", "perform Emoji", "haptic 3", "paste 🇩🇪", "perform Emoji"}));
}

} // namespace

namespace {

// The strip draws in the colour emoji font that scripts/common.sh installs; what no font
// of the strip draws is left out instead of showing as an empty box.
TEST(EmojiFontTest, TheColourFontIsUsedAndUndrawnEmojiAreLeftOut)
{
    const QFont font = PVLEmojiWidget::emojiFont();
    // value(0) gives an empty string for an empty list, so a font without families fails the check
    // instead of reading out of range.
    ASSERT_EQ(font.families().value(0), "Noto Color Emoji") << "fonts-noto-color-emoji";
    // A private-use character no font has, between emoji the colour font draws (a joined
    // family, a toned thumb, a flag).
    const QString unknown = QString::fromUcs4(U"\U0010FFFD");
    // The order of the rest is kept, and sequences of several code points stay or go as a whole.
    EXPECT_EQ(PVLEmojiWidget::drawableEmoji({"😀", unknown, "👍🏽", "👨‍👩‍👧", "🇩🇪", "a"}, font),
              QStringList({"😀", "👍🏽", "👨‍👩‍👧", "🇩🇪", "a"}));
    // With a text font alone the pictographs go; its own symbols and letters stay.
    QFont text;
    text.setFamilies({"DejaVu Sans"});
    // The letter with its combining accent counts as one element and stays; the avocado and the
    // toned thumb go.
    EXPECT_EQ(PVLEmojiWidget::drawableEmoji({"🥑", "☺", "a", "e\u0301", "👍🏽"}, text),
              QStringList({"☺", "a", "e\u0301"}));
}

} // namespace
