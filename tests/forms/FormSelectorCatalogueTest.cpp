// The selector's trigger catalogues as golden tables (category names, ordered tags and
// separator lines per trigger class), the plug-in category with and without bundles,
// and the search over the catalogues and the action tree.

#include "PvlTest.h"

#include "actions/PVLPredefinedAction.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLPluginRegistry.h"
#include "preferences/forms/PVLSelectorItemGesture.h"
#include "preferences/forms/PVLSelectorSearch.h"

#include <gtest/gtest.h>

namespace {

// "Category: 1 2| 3" (a bar after an entry with a separator line below it).
QStringList describe(const QList<PVLSelectorItem>& roots)
{
    QStringList out;
    // Only the roots and their direct children are written out; anything nested deeper would not
    // show in the golden tables.
    for (const PVLSelectorItem& root : roots) {
        QStringList tags;
        // Tags 157, 158 and 182 with a separator line after the second become "157 158| 182". The
        // bar sticks to its tag because the blanks are added only by the join.
        for (const PVLSelectorItem& e : root.children)
            tags << QString::number(e.tag) + (e.separateNext ? "|" : "");
        out << root.actionName + ": " + tags.join(' ');
    }
    return out;
}

// An in-memory registry that offers Touch Bar bundles only; the list of registered plug-ins is
// always empty.
class FakePlugins : public pvl::PVLPluginRegistry
{
public:
    QList<TouchBarBundle> bundles;
    QList<Plugin> registeredPlugins() const override { return {}; }
    QString pluginNameForBundleIdentifier(const QString& id) const override
    {
        // The first bundle with the identifier wins, and an unknown identifier gives an empty
        // name.
        for (const TouchBarBundle& b : bundles)
            if (b.pluginIdentifier == id)
                return b.pluginName;
        return {};
    }
    QList<TouchBarBundle> touchBarPluginBundles() const override { return bundles; }
};

// Lends its own registry to the global PVLData for the length of one test. Tests that never call
// usePlugins install no registry themselves.
class SelectorCatalogueTest : public PvlTest
{
protected:
    void TearDown() override
    {
        // PVLData was given the address of a member that dies with the fixture, so it is detached
        // here, before the base class tears down its part.
        pvl::PVLData::setPluginRegistry(nullptr);
        PvlTest::TearDown();
    }
    // Must be called before the catalogue under test is built. A second call in the same test
    // replaces the bundles and hands over the same registry again.
    void usePlugins(const QList<FakePlugins::TouchBarBundle>& bundles)
    {
        plugins.bundles = bundles;
        pvl::PVLData::setPluginRegistry(&plugins);
    }
    FakePlugins plugins;
};

// Order counts, both of the categories and of the tags, and later tests index into this layout.
// Some tags stand in two categories: 112 is in the three finger one and again in the force one.
// Neighbouring string literals are joined by the compiler, so the last two pieces of the three
// finger line read "197 198".
const QStringList kTrackpad{
    "Single Finger Gestures: 157 158| 182 183| 122 124 123| 125 127 126| 134 135| 147 148 149 150",
    "Two Finger Gestures: 173 179 174| 113 114| 115 116| 117 118| 119 120| 161 162 159 160| 167 168 165 166",
    "Three Finger Gestures: 104 163 140 139| 112| 102 103 100 101| 155 156 153 154| 132 138 133| 143 142 146 145| 197 "
    "198",
    "Four Finger Gestures: 110 169 121| 108 107 105 106| 194 195| 136 137|",
    "Five And More Finger Gestures: 111 141| 200 201| 131 130 128 129| 151| 199",
    "Your Own Gestures: 164",
    "FORCE Trackpad Gestures: 203| 157 158 182 183 186 187 184 185| 174 176 177| 175 180 181| 112 188 190| 170 191 "
    "193| "
    "121 171| 141 172",
    "PVL UI Separator: 202"};
const QStringList kMagicMouse{"Single Finger Gestures: 1 2 3| 23 24 32| 18 19| 34 33 35 36",
                              "Two Finger Gestures: 4 44 20| 7 8 5 6| 14 15| 16 17",
                              "Three Finger Gestures: 9 45 21| 13 12 10 11| 30 37 31| 42 41",
                              "Four Finger Gestures: 25| 27 26 28 29",
                              "Moving,Resizing and Custom Drawings: 40 38 39",
                              "PVL UI Separator: 202"};
// Kept apart from the touchpad line so that both Siri Remote cases can share it, with or without
// the mouse control category in front.
const QString kSiriButtons = "Siri Remote Buttons: 325 324 322 323 320 321| 337 336 334 335 332 333";
const QString kSiriTouchpad =
    "Siri Remote Touchpad: 329 330 327 328| 331 343 344 345 346| 326 339 340 341 342| 338 347 348 349 350| 202";
// Stops short of the separator category because the plug-in category, when there is one, goes
// between the gestures and the separator.
const QStringList kTouchBarStart{"Normal Buttons & Groups: 629 630 653",
                                 "Touch Bar Widgets: 637 636 638| 639 642| 633 651 652 656 658 659 635 668 640 632",
                                 "Touch Bar Gestures: 644 645 646 647 648 649"};
const QStringList kOther{"General: 643 654 655 641",
                         "Window Buttons & Click Actions: 613 600| 623 614 627| 622 621 615| 601 602 603| 626 625 628|",
                         "Screen Corners: 609 610 611 612 660 661| 664 665 666 667 662 663",
                         "Bluetooth LE (experimental): 616 617 618 619", "External Events: 605 606 607"};

TEST_F(SelectorCatalogueTest, CataloguesPerTriggerClassAndWindow)
{
    struct Case
    {
        qint64 triggerClass;
        bool usingNewUI;
        QStringList expected;
    };
    // Classes 1, -20 and 6 share the trackpad catalogue. Only class 8 is tried with both values of
    // usingNewUI: the legacy window has one more category, placed first, which shifts the indexes
    // of the others. Classes 2 and 11 must give an empty list.
    const QList<Case> cases{
        {1, true, kTrackpad},
        {-20, true, kTrackpad},
        {6, false, kTrackpad},
        {0, true, kMagicMouse},
        {8, true, {kSiriButtons, kSiriTouchpad}},
        {8, false, {"Siri Remote Mouse Control: 319", kSiriButtons, kSiriTouchpad}},
        {12, true, kTouchBarStart + QStringList{"PVL UI Separator: 202"}},
        {2, true, {}},
        {11, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(PVLSelectorItemGesture::configuredArray(c.triggerClass, c.usingNewUI)), c.expected)
            << "class " << c.triggerClass << (c.usingNewUI ? " current" : " legacy");
    // This catalogue takes neither a trigger class nor a window flag, so it is checked once,
    // outside the table.
    EXPECT_EQ(describe(PVLSelectorItemOther::configuredArrayForGesture()), kOther);
}

TEST_F(SelectorCatalogueTest, NodesCarryTheirNamesIconsSelectorsAndDetails)
{
    // The list is held in a local because the references taken below point into it.
    const QList<PVLSelectorItem> trackpad = PVLSelectorItemGesture::configuredArray(1, true);
    for (const PVLSelectorItem& root : trackpad) {
        // The category nodes themselves carry the tag -2. Having no icon is checked for the
        // trackpad roots only; the first root of the other catalogue has one, as seen further
        // down.
        EXPECT_EQ(root.tag, -2);
        EXPECT_EQ(root.iconName, QString());
    }
    const PVLSelectorItem& separator = trackpad.last().children.first();
    EXPECT_EQ(separator.actionName, "Visual Separator");
    EXPECT_TRUE(separator.englishOriginal.isEmpty());
    // The name with its trailing blank, as the vocabulary has it.
    EXPECT_EQ(trackpad[0].children[7].englishOriginal, "1 Finger Tap Bottom Left ");
    // Index 3 is tag 183, counting 157, 158, 182, 183 in the first category.
    EXPECT_EQ(trackpad[0].children[3].details, "Top left and right corner clicks only work on Force Touch trackpads!");
    EXPECT_EQ(trackpad[1].children[2].details,
              "Make sure to DISABLE Two Finger Right-Clicks in the desktop's touchpad settings ");
    EXPECT_EQ(trackpad[5].children[0].selector, "showTapSequenceSelector");
    // The repeated ids of the force category are nodes of their own, without details.
    EXPECT_EQ(trackpad[6].children[1].tag, 157);
    // Index 4 here is again tag 183, since 203 comes first in this category. The same tag has a
    // details text in the first category and none here, so details cannot be looked up by tag
    // alone.
    EXPECT_TRUE(trackpad[6].children[4].details.isEmpty());

    const QList<PVLSelectorItem> other = PVLSelectorItemOther::configuredArrayForGesture();
    EXPECT_EQ(other[0].iconName, "068-Tools@2x");
    EXPECT_EQ(other[0].children[0].selector, "showNamedTriggerSheet:");
    // Indexes 5 and 6 are tags 661 and 664, the two sides of the separator line in this category:
    // the first opens a sheet, the second has no selector but an icon.
    EXPECT_EQ(other[2].children[5].selector, "showAppropriateSheetForSelectedGesture:");
    EXPECT_TRUE(other[2].children[6].selector.isEmpty());
    EXPECT_EQ(other[2].children[6].iconName, "246-route@2x");
    EXPECT_EQ(other[4].children[2].iconName, "275-broadcast@2x");
    EXPECT_EQ(other[4].children[2].selector, "showReceiveNotificationSheet:");
    EXPECT_TRUE(other[4].children[1].iconName.isEmpty());
    EXPECT_EQ(PVLSelectorItemGesture::configuredArray(12, true)[1].children[0].iconName, "041-Lightbulb@2x");
    // Needs the legacy window, because the mouse control category at index 0 exists only there.
    EXPECT_EQ(PVLSelectorItemGesture::configuredArray(8, false)[0].children[0].selector,
              "openSiriRemoteMouseModeDocumentation");
}

TEST_F(SelectorCatalogueTest, TouchBarPluginCategoryOnlyWithBundlesLoaded)
{
    // A registry without bundles must leave the category out altogether, not show it empty.
    usePlugins({});
    EXPECT_EQ(describe(PVLSelectorItemGesture::configuredArray(12, true)),
              kTouchBarStart + QStringList{"PVL UI Separator: 202"});

    QImage icon(8, 8, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is filled before it serves as the expected icon.
    icon.fill(Qt::red);
    usePlugins({{"Stocks Ticker", "com.example.ticker", icon}, {"Stocks Chart", "com.example.chart", QImage()}});
    const QList<PVLSelectorItem> roots = PVLSelectorItemGesture::configuredArray(12, true);
    // Both bundles get the tag 657, so only the item identifier tells them apart. The new category
    // takes index 3 and pushes the separator to index 4.
    const QStringList withPlugins = kTouchBarStart + QStringList{"Touch Bar Plugins: 657 657", "PVL UI Separator: 202"};
    EXPECT_EQ(describe(roots), withPlugins);
    const PVLSelectorItem& ticker = roots[3].children[0];
    EXPECT_EQ(ticker.actionName, "Stocks Ticker");
    EXPECT_EQ(ticker.itemIdentifier, "com.example.ticker");
    // QImage compares by content, so an equal copy passes as well.
    EXPECT_EQ(ticker.icon, icon);
    EXPECT_TRUE(roots[3].children[1].icon.isNull());
}

TEST_F(SelectorCatalogueTest, SearchTable)
{
    // Has to come before the Touch Bar catalogue is built below, or the "stocks" query would have
    // nothing to find.
    usePlugins({{"Stocks Ticker", "com.example.ticker", QImage()}, {"Stocks Chart", "com.example.chart", QImage()}});
    const QList<PVLSelectorItem> trackpad = PVLSelectorItemGesture::configuredArray(1, true);
    const QList<PVLSelectorItem> touchBar = PVLSelectorItemGesture::configuredArray(12, true);
    const QList<PVLSelectorItem> actions = PVLPredefinedAction::configuredArray(0, 1, true, {});
    auto tags = [](const QList<PVLSelectorItem>& result) {
        QList<qint64> out;
        for (const PVLSelectorItem& e : result)
            out << e.tag;
        return out;
    };
    struct Case
    {
        // Points at one of the three local lists above, which outlive the loop over the cases.
        const QList<PVLSelectorItem>* catalogue;
        QString query;
        std::function<void(const QList<PVLSelectorItem>&)> check;
    };
    const QList<Case> cases{
        // Number words are searched as digits.
        {&trackpad, "two finger", [&](const auto& r) { EXPECT_TRUE(tags(r).contains(173)); }},
        {&trackpad, "Two Finger Tap", [&](const auto& r) { EXPECT_EQ(tags(r).first(), 173); }},
        // 112 stands in two categories and is listed once.
        {&trackpad, "3 finger click",
         [&](const auto& r) {
             // Tag 112 comes from the three finger and the force category. Together with the
             // "stocks" case this rules out both keeping all repeats and dropping repeats by tag
             // alone.
             EXPECT_EQ(tags(r).count(112), 1);
             EXPECT_TRUE(tags(r).contains(112));
         }},
        // Two plug-ins share the tag 657 and are both found.
        {&touchBar, "stocks",
         [&](const auto& r) {
             // A failed ASSERT returns from this lambda only, which protects the indexing below
             // while the remaining queries still run.
             ASSERT_EQ(r.size(), 2);
             EXPECT_EQ(r[0].itemIdentifier, "com.example.ticker");
             EXPECT_EQ(r[1].itemIdentifier, "com.example.chart");
         }},
        {&trackpad, "", [&](const auto& r) { EXPECT_TRUE(r.isEmpty()); }},
        {&trackpad, "zzqx", [&](const auto& r) { EXPECT_TRUE(r.isEmpty()); }},
        // Outside text is only compared.
        {&trackpad, ".*[(%@\\", [&](const auto& r) { EXPECT_TRUE(r.isEmpty()); }},
        // The result is flat: entries only.
        {&actions, "delay",
         [&](const auto& r) {
             // Here 129 is a tag of the action tree. The trackpad catalogue also has a 129, so a
             // tag means something only together with its catalogue.
             EXPECT_TRUE(tags(r).contains(129));
             for (const PVLSelectorItem& e : r)
                 EXPECT_TRUE(e.children.isEmpty());
         }},
    };
    for (const Case& c : cases) {
        // Adds the query to each failure message, since the checks run inside lambdas and their
        // own line would not name the case.
        SCOPED_TRACE(c.query.toStdString());
        c.check(PVLSelectorSearch::matchingEntries(*c.catalogue, c.query));
    }
}

TEST(SelectorFuzzyScore, RangeAndOrder)
{
    using PVLSelectorSearch::fuzzyScore;
    // An empty query scores 0 rather than matching everything, and an exact match scores exactly
    // 1.
    EXPECT_EQ(fuzzyScore("", "pinch in"), 0);
    EXPECT_EQ(fuzzyScore("pinch in", "pinch in"), 1);
    EXPECT_EQ(fuzzyScore("xyz", "pinch in"), 0);
    // Characters out of order do not match.
    EXPECT_EQ(fuzzyScore("ni", "in"), 0);
    const double prefix = fuzzyScore("pin", "pinch in");
    // The letters do occur in order, p in "top", i in "right" and n in "corner", but far apart.
    // This has to score below the unbroken prefix; a score of 0 would also pass.
    const double scattered = fuzzyScore("pin", "top right corner");
    EXPECT_GT(prefix, 0.4);
    EXPECT_LT(scattered, prefix);
    EXPECT_GE(scattered, 0);
    EXPECT_LE(prefix, 1);
    EXPECT_EQ(PVLSelectorSearch::withDigits("one two three four five"), "1 2 3 4 5");
}

} // namespace
