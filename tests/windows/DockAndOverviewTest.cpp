// Dock items over a simulated Dock (badges, polling on the program's clock, pressing and
// exposé by URL) and the overview menu: its entries per flag set, key equivalents from
// the registered hot keys, the entry actions and the re-open guard.

#include "WindowsTestSupport.h"

#include "platform/events/EventFlags.h"
#include "windows/VXOverviewMenu.h"

#include <QAction>
#include <QUrl>

namespace {

using pvl::AXElement;

// The running application, its accessibility element and its children attribute must all carry
// this same id, or the items cannot be reached from the Dock's process.
constexpr qint64 kDockPid = 5;

// Each test starts with one screen and a ready handler but without a Dock. Tests that need one
// call startDock, so the case without a Dock can be tested too.
class DockTest : public WindowsTest
{
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        desktop.setScreens(layouts::one());
        makeHandler();
    }
    // The Dock with its items (title, URL, subrole, running, badge; empty: absent).
    struct Item
    {
        QString title, url, subrole;
        bool running;
        QString badge;
    };
    // Builds the tree from application to AXList to items and returns the item elements in the
    // order given, so a test can refer to items[0], items[1] and so on.
    QList<AXElement> startDock(const QList<Item>& items)
    {
        desktop.launchApplication(pvl::RunningApplication{"com.apple.dock", "Dock", kDockPid, "/usr/bin/dock"});
        const AXElement app{AXElement::Kind::Application, kDockPid, 0};
        const AXElement list = desktop.addAXNode(app, {{"AXRole", "AXList"}});
        desktop.setApplicationAXAttribute(kDockPid, "AXChildren", QVariantList{QVariant::fromValue(list)});
        QList<AXElement> out;
        for (const Item& i : items) {
            // The running flag is set on each item, while the empty strings below leave their
            // attribute out altogether. The handler then meets a missing attribute, not an empty
            // one.
            QVariantMap a{{"AXRole", "AXDockItem"}, {"AXIsApplicationRunning", i.running}};
            if (!i.title.isEmpty())
                a.insert("AXTitle", i.title);
            if (!i.url.isEmpty())
                a.insert("AXURL", QUrl(i.url));
            if (!i.subrole.isEmpty())
                a.insert("AXSubrole", i.subrole);
            if (!i.badge.isEmpty())
                a.insert("AXStatusLabel", i.badge);
            out << desktop.addAXNode(list, a);
        }
        return out;
    }
    // Counts the badge reads logged since the last clearAXCalls. With a single item in the Dock,
    // the number equals the number of loads.
    int itemReads() const
    {
        int n = 0;
        for (const auto& c : desktop.axCalls())
            n += c.op == "get" && c.attribute == "AXStatusLabel";
        return n;
    }
};

} // namespace

TEST_F(DockTest, BadgesAreKeptByTitleAndURLAndHandoffItemsApart)
{
    // The four items cover a badge on a normal item, no badge, a badge on a handoff item, and an
    // item without a URL.
    startDock({{"Mail", "file:///Applications/Mail.app/", "AXApplicationDockItem", true, "3"},
               {"Notes", "file:///Applications/Notes.app/", "AXApplicationDockItem", false, ""},
               {"Safari", "file:///Applications/Safari.app/", "AXHandoffDockItem", false, "1"},
               {"Downloads", "", "AXFolderDockItem", false, ""}});
    handler->loadDockItemBadges(); // before the first start: nothing
    EXPECT_TRUE(handler->dockApps().isEmpty());
    handler->startLoadDockItemBadges(false);
    const QVariantMap labels = handler->dockStatusLabels();
    // Each badge is stored twice, under the title and under the URL. Handoff items get the suffix
    // "-handoff" on both keys, so they cannot overwrite the badge of the normal item for the same
    // application. Items without a badge have no entry at all.
    EXPECT_EQ(labels,
              QVariantMap({{"Mail", "3"},
                           {"file:///Applications/Mail.app/", "3"},
                           {"Safari-handoff", "1"},
                           {"file:///Applications/Safari.app/-handoff", "1"}}));
    // The list holds items with and without a badge. The size is asserted because the lines below
    // index into it.
    ASSERT_EQ(handler->dockApps().size(), 4);
    const QVariantMap notes = handler->dockApps().at(1).toMap();
    EXPECT_EQ(notes.value("PVLDockTitle"), "Notes");
    EXPECT_EQ(notes.value("PVLDockURL").toUrl(), QUrl("file:///Applications/Notes.app/"));
    EXPECT_EQ(notes.value("PVLDockRunning"), false);
    EXPECT_FALSE(handler->dockApps().at(3).toMap().contains("PVLDockURL"));
}

TEST_F(DockTest, PollingFollowsTheIntervalAndAReloadKeepsOneChain)
{
    const QList<AXElement> items = startDock({{"Mail", "file:///Mail.app/", "", true, "1"}});
    // Drops the calls logged so far, so that itemReads counts from zero.
    desktop.clearAXCalls();
    handler->startLoadDockItemBadges(false);
    EXPECT_EQ(itemReads(), 1);
    advance(30); // interval -1: no polling
    handler->startLoadDockItemBadges(false); // exists: no load without reload
    EXPECT_EQ(itemReads(), 1);

    handler->setDockStatusCheckTime(8);
    // With reload set, the handler loads at once, which is the second read, and polls every 8
    // seconds from then on.
    handler->startLoadDockItemBadges(true);
    EXPECT_EQ(itemReads(), 2);
    // The new badge is not noticed at once. At 7.9 s after the reload nothing has been read, and
    // at 8.1 s the third read has fetched the "7".
    desktop.setAXNodeAttribute(items.first(), "AXStatusLabel", "7");
    advance(7.9);
    EXPECT_EQ(itemReads(), 2);
    advance(0.2);
    EXPECT_EQ(itemReads(), 3);
    EXPECT_EQ(handler->dockStatusLabels().value("Mail"), "7");
    // A reload in between restarts the chain instead of adding a second one.
    advance(4);
    // The last poll was at 8.0 s and this reload comes at 12.1 s, so the next read is due at 20.1
    // s. Had the old chain survived, it would also have fired at 16.0 s, and the count after the
    // next 8 seconds would be 6 instead of 5.
    handler->startLoadDockItemBadges(true);
    EXPECT_EQ(itemReads(), 4);
    advance(8);
    EXPECT_EQ(itemReads(), 5);
    advance(8);
    EXPECT_EQ(itemReads(), 6);
}

TEST_F(DockTest, PressAndExposeGoToEveryItemWithTheURLAndNothingWithoutADock)
{
    // The order matters: this load must run before startDock so that it finds no Dock.
    handler->startLoadDockItemBadges(false); // no Dock here: logged, nothing loaded
    EXPECT_TRUE(handler->dockApps().isEmpty());
    const QList<AXElement> items = startDock({{"Mail", "file:///Mail.app/", "", true, ""},
                                              {"Notes", "file:///Notes.app/", "", true, ""},
                                              {"Mail", "file:///Mail.app/", "AXHandoffDockItem", true, ""}});
    handler->pressDockItemWithURL(QUrl("file:///Mail.app/"));
    handler->showDockExposeForItemWithURL(QUrl("file:///Notes.app/"));
    handler->pressDockItemWithURL(QUrl("file:///Other.app/"));
    // The exact list also shows what must not happen. Both Mail items are pressed, the handoff one
    // included, and the URL that matches no item adds no action.
    const QList<QPair<AXElement, QString>> expected{
        {items[0], "AXPress"}, {items[2], "AXPress"}, {items[1], "AXShowExpose"}};
    EXPECT_EQ(desktop.axNodeActions(), expected);
}

TEST(OverviewMenuModelTest, EntriesPerFlagSet)
{
    // Turns each entry into "title/tag" and each separator into "-", so that order, separators,
    // titles and tags are checked in one comparison.
    const auto titles = [](const QList<VXOverviewEntry>& entries) {
        QStringList out;
        for (const VXOverviewEntry& e : entries)
            out << (e.separator ? "-" : e.title + "/" + QString::number(e.tag));
        return out;
    };
    // Only the named flags are put in the map, so a flag that is off is absent rather than false.
    const auto flags = [](std::initializer_list<const char*> on) {
        QHash<QString, bool> f;
        for (const char* k : on)
            f.insert(k, true);
        return f;
    };
    const struct
    {
        QHash<QString, bool> flags;
        // Separators appear only between entries: "Restore old size & position" has none above it
        // when alone, but gets one as soon as "Maximize" is there too. Titles are compared letter
        // for letter, including the double spaces in some of them.
        QStringList expected;
    } rows[] = {
        {flags({}), {}},
        {flags({"oldsize_m"}), {"Restore old size & position/10"}},
        {flags({"max_m", "oldsize_m"}), {"Maximize/0", "-", "Restore old size & position/10"}},
        {flags({"max_m", "topleft_m", "next_m"}),
         {"Maximize/0", "-", "Top left quarter/11", "-", "Move to next monitor/8"}},
        {flags({"leftthird_m", "rightwithout_m", "cycle_lrm"}),
         {"Left third/19", "-", "Move  to top  right, without resizing/104",
          "Cycle left half => maximize => right half/999"}},
        {flags({"center_m", "lefttwothird_m", "righttwothird_m"}),
         {"Center/17", "-", "Left Two Thirds/105", "Right Two Thirds/106"}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(titles(VXOverviewMenu::entries(r.flags, {})), r.expected);

    QHash<QString, bool> all;
    for (const char* k :
         {"max_m",          "left_m",      "right_m",        "bottom_m",       "top_m",        "bottomleft_m",
          "bottomright_m",  "topright_m",  "topleft_m",      "center_m",       "centernext_m", "next_m",
          "maxnext_m",      "leftthird_m", "middlethird_m",  "rightthird_m",   "oldsize_m",    "leftwithout_m",
          "rightwithout_m", "cycle_lrm",   "lefttwothird_m", "righttwothird_m"})
        all.insert(k, true);
    const QList<VXOverviewEntry> full = VXOverviewMenu::entries(all, {});
    // One entry for each of the 22 flags, plus 6 separators between the groups.
    EXPECT_EQ(full.size(), 22 + 6);
    int templates = 0, menubarMoves = 0;
    // Adds the bool marks up as 0 or 1. The totals show that a mark was lost or gained, but not on
    // which entry.
    for (const VXOverviewEntry& e : full) {
        templates += e.templateImage;
        menubarMoves += e.menubarMove;
    }
    EXPECT_EQ(templates, 2);
    EXPECT_EQ(menubarMoves, 4);
}

TEST(OverviewMenuModelTest, KeyEquivalentsFromTheRegisteredHotKeys)
{
    // Left half: cmd + fn + left arrow; maximise: option + shift + key 0; left two
    // thirds: control + a key that types nothing; right two thirds: no modifiers.
    const QVariantMap hotkeys{{"2", QVariantMap{{"keyCode", 123}, {"modifiers", 0x100 | 0x20000}}},
                              {"0", QVariantMap{{"keyCode", 36}, {"modifiers", 0x800 | 0x200}}},
                              {"105", QVariantMap{{"keyCode", 999}, {"modifiers", 0x1000}}},
                              {"106", QVariantMap{{"keyCode", 124}, {"modifiers", 0}}},
                              {"4", QString("not a dictionary")}};
    EXPECT_EQ(VXOverviewMenu::getModifierForIDFromDict(2, hotkeys), pvl::EventFlags::kCommand);
    EXPECT_EQ(VXOverviewMenu::getModifierForIDFromDict(0, hotkeys), pvl::EventFlags::kOption | pvl::EventFlags::kShift);
    // A value that is not a dictionary and a tag that is not registered both count as no
    // modifiers.
    EXPECT_EQ(VXOverviewMenu::getModifierForIDFromDict(4, hotkeys), 0u);
    EXPECT_EQ(VXOverviewMenu::getModifierForIDFromDict(17, hotkeys), 0u);
    // Key code 123, the left arrow, is given as the function-key character 0xF702, the form that
    // macOS uses for key equivalents.
    EXPECT_EQ(VXOverviewMenu::getCharacterForIDFromDict(2, hotkeys), QString(QChar(0xF702)));
    EXPECT_FALSE(VXOverviewMenu::getCharacterForIDFromDict(105, hotkeys));

    QHash<QString, bool> on{{"left_m", true}, {"lefttwothird_m", true}, {"righttwothird_m", true}};
    const QList<VXOverviewEntry> entries = VXOverviewMenu::entries(on, hotkeys);
    // Three entries and one separator. The separator sits at index 1, which is why the checks go
    // on with 2 and 3.
    ASSERT_EQ(entries.size(), 4);
    // Qt's portable text writes the command key as Ctrl.
    EXPECT_EQ(entries[0].sequence().toString(QKeySequence::PortableText), "Ctrl+Left");
    // A newer entry without a character shows no shortcut, even with modifiers.
    EXPECT_TRUE(entries[2].sequence().isEmpty());
    // With a character it shows one, even without modifiers.
    EXPECT_EQ(entries[3].sequence().toString(QKeySequence::PortableText), "Right");
}

TEST_F(DockTest, OverviewMenuShowsAtThePointerAndIgnoresRequestsRightAfterClosing)
{
    defaults->setBool("max_m", true);
    defaults->setBool("oldsize_m", true);
    // The handler has to be told about the changed defaults before the menu is opened, because the
    // entries depend on these flags.
    handler->userDefaultsChanged();
    // The window covers 300 to 700 across and 300 to 600 down, so the menu's point at 400, 400
    // lies inside it and the window is the one the entry acts on.
    const AXElement w = openWindow(10, 1, {300, 300, 400, 300});
    desktop.setPointerLocation({400, 400});
    VXOverviewMenu overview(*handler);
    overview.showOverviewMenu({400, 400});
    ASSERT_TRUE(overview.theMenu());
    EXPECT_EQ(overview.theMenu()->title(), "Halvora Overview");
    EXPECT_TRUE(overview.theMenuIsOpen());
    // Kept so that the checks below can tell by the pointer whether a further request built
    // another menu.
    QMenu* first = overview.theMenu();
    overview.showOverviewMenu({400, 400}); // open: ignored
    EXPECT_EQ(overview.theMenu(), first);

    // Choosing "Maximize" places the window under the menu's point.
    QAction* maximise = first->actions().first();
    EXPECT_EQ(maximise->text(), "Maximize");
    // Hidden before the action is triggered, so the menu is already closed when the entry runs.
    // The guard time against reopening also counts from here.
    first->hide();
    maximise->trigger();
    // The usable area of the screen: 1080 less 22 for the menu bar and 58 for the Dock leaves a
    // height of 1000.
    EXPECT_EQ(desktop.windowFrame(w.id), QRectF(0, 22, 1920, 1000));
    advance(0.04);
    overview.showOverviewMenu({400, 400});
    // The same pointer alone would not prove that the request was ignored, since the old menu
    // could have been shown again. The visibility check that follows rules that out.
    EXPECT_EQ(overview.theMenu(), first); // within 0.05 s of closing: ignored
    EXPECT_FALSE(first->isVisible());
    // 0.06 s have now passed since closing, just beyond the 0.05 s guard.
    advance(0.02);
    overview.showOverviewMenu({400, 400});
    // The pointer is fetched anew from here on, and first is not used again, since the request may
    // have replaced the menu.
    ASSERT_TRUE(overview.theMenu());
    EXPECT_TRUE(overview.theMenu()->isVisible());
    EXPECT_TRUE(overview.theMenuIsOpen());

    // Every flag off: nothing is shown.
    overview.theMenu()->hide();
    // Waits well past the guard, so that the refusal below can come only from the empty list of
    // entries.
    advance(0.1);
    defaults->setBool("max_m", false);
    defaults->setBool("oldsize_m", false);
    handler->userDefaultsChanged();
    QMenu* last = overview.theMenu();
    overview.showOverviewMenu({400, 400});
    EXPECT_EQ(overview.theMenu(), last);
    EXPECT_FALSE(overview.theMenuIsOpen());
}
