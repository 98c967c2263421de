// The menu-bar mirror over a simulated application's menu bar: the top level and the
// children the phone asks for, the pop-up with its lazily filled submenus, the shortcut
// table and the accessibility notice.

#include "MenuBarTestSupport.h"
#include "PvlWaitUntil.h"

#include "actions/PVLMenuBarManager.h"
#include "PvlRunTool.h"

#include <QAction>
#include <QJsonDocument>
#include <QMenu>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

using menubartest::Item;
using menubartest::separator;

// Gives each test a manager over an application with an Apple and a File menu, and counts the
// manager's calls to its neighbours.
class MenuBarMirrorTest : public menubartest::MenuBarTest
{
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        // Item's fields are given by position: title, enabled, positioned, shortcut character,
        // modifiers, marked, submenu. So "Print" is disabled, "Hidden" is enabled but has no
        // AXPosition, and "Autosave" carries a mark but no shortcut.
        buildMenuBar({
            {"Apple", {Item{"About This Mac"}}},
            {"File",
             {Item{"New", true, true, "N", 0}, Item{"Save As", true, true, "S", 1}, separator(),
              Item{"Hidden", true, false}, Item{"    "}, Item{"Autosave", true, true, {}, {}, true},
              Item{"Print", false}, Item{"Open Recent", true, true, {}, {}, false, {Item{"a.txt"}, Item{"b.txt"}}}}},
        });
        PVLMenuBarNeighbours n;
        n.currentPid = [] { return kPid; };
        n.sendAccessibilityAPINeedsToBeEnabled = [this] { ++notices; };
        n.disableProgram = [this] { ++disabled; };
        n.enableProgram = [this] { ++enabled; };
        manager = std::make_unique<PVLMenuBarManager>(n);
    }
    void TearDown() override
    {
        // The manager goes first, while the simulated permissions that the base TearDown removes
        // are still installed.
        manager.reset();
        MenuBarTest::TearDown();
    }
    // Entries are keyed by position as text. Counting up keeps menu order, which iterating would
    // not: a QVariantMap sorts its keys as strings, so "10" comes before "2".
    static QStringList titles(const QVariantMap& level)
    {
        QStringList out;
        for (int i = 0; i < level.size(); ++i)
            out << level.value(QString::number(i)).toMap().value("title").toString();
        return out;
    }
    // Returns the identifier of the first match in key order, or an empty string when no entry has
    // that title. Top-level titles need their surrounding blanks, as in " File ".
    QString identifierOf(const QVariantMap& level, const QString& title)
    {
        for (const QVariant& v : level)
            if (v.toMap().value("title") == title)
                return v.toMap().value("identifier").toString();
        return {};
    }

    std::unique_ptr<PVLMenuBarManager> manager;
    int notices = 0;
    int disabled = 0;
    int enabled = 0;
};

} // namespace

TEST_F(MenuBarMirrorTest, ThePhoneReadsTheTopLevelAndThenChildrenByIdentifier)
{
    const QVariantMap top = manager->mainMenubarDictionary();
    EXPECT_EQ(titles(top), QStringList({" Apple ", " File "}));
    const QVariantMap file = top.value("1").toMap();
    // keys() returns the keys sorted, so this list must stay alphabetical, and it pins the exact
    // spelling of each key the phone reads.
    EXPECT_EQ(
        file.keys(),
        QStringList({"hasMark", "identifier", "isEnabled", "isParent", "isSeperator", "key", "modifier", "title"}));
    EXPECT_TRUE(file.value("isParent").toBool());

    const auto children = manager->childrenDictionaryForIdentifier(identifierOf(top, " File "));
    ASSERT_TRUE(children);
    // Entries without a place on screen and four-blank spacers are left out.
    EXPECT_EQ(titles(*children), QStringList({"New", "Save As", "", "Autosave", "Print", "Open Recent"}));
    // Skipped entries leave no gap in the numbering: "Autosave" is sixth in the fixture's File
    // menu but is entry 3 here, because "Hidden" and the spacer before it are dropped.
    const auto entry = [&](int i) { return children->value(QString::number(i)).toMap(); };
    EXPECT_EQ(entry(0).value("key"), "N");
    EXPECT_EQ(entry(1).value("modifier"), 1);
    EXPECT_EQ(entry(3).value("modifier"), ""); // no shortcut
    EXPECT_TRUE(entry(2).value("isSeperator").toBool());
    EXPECT_TRUE(entry(3).value("hasMark").toBool());
    EXPECT_FALSE(entry(4).value("isEnabled").toBool());
    EXPECT_TRUE(entry(5).value("isParent").toBool());
    EXPECT_FALSE(entry(0).value("isParent").toBool());

    // The dictionaries are JSON an outside reader accepts.
    const PvlToolRun tool = pvlRunTool(
        "python3", {"-m", "json.tool"}, QJsonDocument::fromVariant(QVariantMap{{"top", top}, {"file", *children}}).toJson());
    EXPECT_TRUE(tool.ok()) << tool.describe();

    // Asked twice: the same titles, new identifiers, both valid until the next top level.
    const QString recent = identifierOf(*children, "Open Recent");
    const auto first = manager->childrenDictionaryForIdentifier(recent);
    const auto second = manager->childrenDictionaryForIdentifier(recent);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(titles(*first), QStringList({"a.txt", "b.txt"}));
    EXPECT_EQ(titles(*first), titles(*second));
    EXPECT_NE(identifierOf(*first, "a.txt"), identifierOf(*second, "a.txt"));
    // Asking for the children of an item without a submenu presses that item and returns nothing.
    // One identifier from each read is used, which shows that the second read did not end the
    // first one's.
    EXPECT_FALSE(manager->childrenDictionaryForIdentifier(identifierOf(*first, "b.txt")));
    EXPECT_FALSE(manager->childrenDictionaryForIdentifier(identifierOf(*second, "a.txt")));
    // The exact list also shows that asking for the children of File and Open Recent pressed
    // neither of them.
    EXPECT_EQ(pressed, QStringList({"AXPress b.txt", "AXPress a.txt"}));

    // A new top-level read ends the old identifiers.
    manager->mainMenubarDictionary();
    // Cleared so that the last check covers just the three requests below: an outdated, an empty
    // and an unknown identifier.
    pressed.clear();
    EXPECT_FALSE(manager->childrenDictionaryForIdentifier(recent));
    EXPECT_FALSE(manager->childrenDictionaryForIdentifier(""));
    EXPECT_FALSE(manager->childrenDictionaryForIdentifier("no such item"));
    EXPECT_TRUE(pressed.isEmpty());
}

// A second thread presses "New" and reads the top level, while this thread, the main one, stays
// free to do the work.
TEST_F(MenuBarMirrorTest, CallsFromAnotherThreadRunOnTheMainThread)
{
    const QString file = identifierOf(manager->mainMenubarDictionary(), " File ");
    const QString newItem = identifierOf(*manager->childrenDictionaryForIdentifier(file), "New");
    QThread* main = QThread::currentThread();
    QThread* pressedOn = nullptr;
    // The second visible child is the File menu; its recording handler is replaced by an empty
    // one.
    desktop.setAXNodeActionHandler(
        desktop
            .axAttributeValue(
                desktop.axAttributeValue(pvl::AXElement{pvl::AXElement::Kind::Application, kPid, 0}, "AXMenuBar")
                    .value<pvl::AXElement>(),
                "AXVisibleChildren")
            .toList()
            .value(1)
            .value<pvl::AXElement>(),
        {});
    // Any press of "New" records the thread it ran on.
    for (const auto& item : manager->currentMenubarItems())
        if (item.title == "New")
            desktop.setAXNodeActionHandler(*item.elementRef,
                                           [&](const QString&) { pressedOn = QThread::currentThread(); });
    // Atomic because this thread polls it while the other one sets it. The plain variable top is
    // read after join(), so it needs no guard.
    std::atomic<bool> done{false};
    QVariantMap top;
    std::thread remote([&] {
        manager->childrenDictionaryForIdentifier(newItem);
        top = manager->mainMenubarDictionary();
        done = true;
    });
    // Wait before joining: join() alone would block the main thread, which has to run the calls,
    // and both threads would then wait for each other.
    EXPECT_TRUE(pvlWaitUntil([&] { return done.load(); }));
    remote.join();
    EXPECT_EQ(pressedOn, main);
    EXPECT_EQ(titles(top), QStringList({" Apple ", " File "}));
}

TEST_F(MenuBarMirrorTest, WithoutAMenuBarThePhoneGetsNothingAndThePopUpSaysSo)
{
    // An empty value stands for an application that has no menu bar.
    desktop.setApplicationAXAttribute(kPid, "AXMenuBar", {});
    EXPECT_TRUE(manager->mainMenubarDictionary().isEmpty());
    // The caller owns the returned menu. It holds a single explaining entry here, whereas the
    // dictionary for the phone is simply empty.
    std::unique_ptr<QMenu> menu(manager->mainMenubarMenu());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), "Menubar not available while in this application");
    EXPECT_EQ(menu->title(), "Menubar");
}

// Two reads at the same moment give one notice. At 0.9 seconds the limit still holds, and at 0.9 +
// 0.2 = 1.1 seconds a second notice goes out.
TEST_F(MenuBarMirrorTest, TheAccessibilityNoticeGoesOutAtMostOncePerSecond)
{
    permissions.setAccessibilityApiEnabled(false);
    manager->mainMenubar();
    manager->mainMenubar();
    EXPECT_EQ(notices, 1);
    advance(0.9);
    manager->mainMenubar();
    EXPECT_EQ(notices, 1);
    advance(0.2);
    const auto items = manager->mainMenubar(); // the read goes on regardless
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(items.size(), 2);
}

// The value is a set of bits: 1 adds Shift, 2 adds Alt, 4 adds Meta, and 8 takes Ctrl away. So 13
// = 8 + 4 + 1 gives Meta+Shift+S, and 0 gives plain Ctrl+S.
TEST_F(MenuBarMirrorTest, KeyEquivalentsForEveryModifierValue)
{
    const char* expected[16] = {"Ctrl+S",      "Ctrl+Shift+S",      "Ctrl+Alt+S",      "Ctrl+Alt+Shift+S",
                                "Meta+Ctrl+S", "Meta+Ctrl+Shift+S", "Meta+Ctrl+Alt+S", "Meta+Ctrl+Alt+Shift+S",
                                "S",           "Shift+S",           "Alt+S",           "Alt+Shift+S",
                                "Meta+S",      "Meta+Shift+S",      "Meta+Alt+S",      "Meta+Alt+Shift+S"};
    for (int m = 0; m < 16; ++m) {
        SCOPED_TRACE(m);
        const auto k = PVLMenuKeyEquivalentFor(m, "S");
        ASSERT_TRUE(k);
        // The character keeps its upper case for 1 and 3 and is lowered for the rest, yet the
        // sequence still has Shift wherever bit 1 is set: 5 gives "s" and Meta+Ctrl+Shift+S.
        EXPECT_EQ(k->character, (m == 1 || m == 3) ? "S" : "s");
        EXPECT_EQ(k->sequence().toString(QKeySequence::PortableText), expected[m]);
    }
    // Lower-case reported characters stay unshifted with value 1.
    EXPECT_EQ(PVLMenuKeyEquivalentFor(1, "s")->sequence().toString(QKeySequence::PortableText), "Ctrl+S");
    // Values above 15 and an empty character have no key equivalent.
    EXPECT_FALSE(PVLMenuKeyEquivalentFor(16, "S"));
    EXPECT_FALSE(PVLMenuKeyEquivalentFor(0, ""));
}

// Follows one pop-up from opening to closing. The first showMenuBarMenu() opens it and disables
// the program; the second acts as the choice, and the program is enabled again.
TEST_F(MenuBarMirrorTest, ThePopUpFillsSubmenusWhenTheyOpenAndASecondCallChooses)
{
    manager->showMenuBarMenu();
    QMenu* menu = manager->currentMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(disabled, 1);
    // The top-level entries are checked after pending events have run.
    processEvents();
    ASSERT_EQ(menu->actions().size(), 2);
    QAction* file = menu->actions().at(1);
    EXPECT_EQ(file->text(), " File ");
    QMenu* sub = file->menu();
    ASSERT_TRUE(sub);
    // Read each time it opens: the placeholder and the entries, twice the same.
    for (int round = 0; round < 2; ++round) {
        // Called directly in place of the submenu opening. The second round would show doubled
        // entries if a refill did not remove the old ones.
        manager->menuNeedsUpdate(sub);
        QStringList texts;
        for (QAction* a : sub->actions())
            if (a->isVisible())
                texts << (a->isSeparator() ? "-" : a->text());
        EXPECT_EQ(texts, QStringList({"New", "Save As", "-", "Autosave", "Print", "Open Recent"}));
    }
    EXPECT_EQ(manager->currentSubMenu(), sub);
    // This list includes the hidden placeholder at 0, so the visible entries start at 1: New 1,
    // Save As 2, separator 3, Autosave 4, Print 5, Open Recent 6.
    const QList<QAction*> entries = sub->actions();
    EXPECT_EQ(entries.at(2)->shortcut().toString(QKeySequence::PortableText), "Ctrl+Shift+S");
    EXPECT_TRUE(entries.at(4)->isChecked());
    EXPECT_FALSE(entries.at(5)->isEnabled());
    ASSERT_TRUE(entries.at(6)->menu());
    // A submenu that has not been opened yet holds its placeholder, a separator.
    EXPECT_TRUE(entries.at(6)->menu()->actions().first()->isSeparator());

    // Choosing an entry presses the real item.
    manager->triggerMenuItem(entries.at(1));
    EXPECT_EQ(pressed, QStringList({"AXPress New"}));

    // A second call presses the highlighted entry and closes the pop-up.
    pressed.clear();
    // The submenu is opened first so that it can have a highlighted entry, which is what the
    // second call presses.
    sub->popup(QPoint(0, 0));
    processEvents();
    sub->setActiveAction(entries.at(4));
    manager->showMenuBarMenu();
    EXPECT_EQ(pressed, QStringList({"AXPress Autosave"}));
    EXPECT_FALSE(manager->currentMenu());
    EXPECT_EQ(enabled, 1);
}
