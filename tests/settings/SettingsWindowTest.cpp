// The settings window offscreen: the sidebar and the page shown for a request, and the
// pages' effects on the defaults, the keychain and the services they call (recorded).

#include "SettingsTestSupport.h"

#include "preferences/settings/PVLSettingsContainerVC.h"
#include "preferences/settings/PVLSettingsLeft.h"
#include "preferences/settings/PVLSettingsPages.h"
#include "preferences/settings/PVLSettingsWC.h"

#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

namespace {

class SettingsWindowTest : public SettingsTest
{
protected:
    // Dereferences existing(), so it relies on showSettings() having made the window. Queued
    // events are run but the test clock is not advanced, so the sidebar's delayed selection can
    // still be pending on return.
    PVLSettingsWC& open(const QString& page)
    {
        PVLSettingsWC::showSettings(page);
        processEvents();
        return *PVLSettingsWC::existing();
    }
};

TEST_F(SettingsWindowTest, ARequestedPageShowsAtOnceAndItsRowIsSelectedAfterATenthOfASecond)
{
    PVLSettingsWC& wc = open(QStringLiteral("PVLSettingsMIDI"));
    EXPECT_EQ(wc.settingsContainerVC()->currentIdentifier(), "PVLSettingsMIDI");
    EXPECT_EQ(defaults->stringForKey("PVLSettingsToOpen"), "PVLSettingsMIDI");
    EXPECT_EQ(wc.settingsLeft()->selectedIdentifier(), "");
    // 0.09 s and then 0.02 s more bracket the delay of 0.1 s: the row is still unselected at 0.09
    // and selected at 0.11.
    advance(0.09);
    EXPECT_EQ(wc.settingsLeft()->selectedIdentifier(), "");
    advance(0.02);
    EXPECT_EQ(wc.settingsLeft()->selectedIdentifier(), "PVLSettingsMIDI");
    // Selecting the row did not make the page again.
    EXPECT_EQ(wc.settingsContainerVC()->currentPage()->objectName(), "PVLSettingsMIDI");
}

TEST_F(SettingsWindowTest, NoIdentifierOpensTheBasicPageAndAnUnknownOneChangesNothing)
{
    PVLSettingsWC& wc = open(QString());
    EXPECT_EQ(wc.settingsContainerVC()->currentIdentifier(), "PVLSettingsSimple");
    advance(0.2);
    // The page's address is kept so that the comparison below also catches a page rebuilt under
    // the same identifier.
    QWidget* page = wc.settingsContainerVC()->currentPage();
    open(QStringLiteral("PVLNoSuchPage"));
    advance(0.2);
    EXPECT_EQ(wc.settingsContainerVC()->currentPage(), page);
    EXPECT_EQ(wc.settingsLeft()->selectedIdentifier(), "PVLSettingsSimple");
    // Asks the sidebar directly, without going through the window: an identifier that has no row
    // leaves the selection as it was.
    wc.settingsLeft()->selectRowWithIdentifier(QStringLiteral("PVLNoSuchPage"));
    EXPECT_EQ(wc.settingsLeft()->selectedIdentifier(), "PVLSettingsSimple");
}

TEST_F(SettingsWindowTest, TheSidebarListsEighteenRowsAndEveryPageRowHasAPage)
{
    const auto& items = PVLSettingsLeft::menuItems();
    // An ASSERT, because the fixed indexes below go up to 17 and would read past the end of a
    // shorter list.
    ASSERT_EQ(items.size(), 18);
    EXPECT_STREQ(items[0].identifier, "basic");
    EXPECT_STREQ(items[6].identifier, "advanced");
    EXPECT_STREQ(items[16].identifier, "PVLSettingsSync");
    EXPECT_STREQ(items[17].identifier, "PVLClipboardManagerSettings");
    for (const PVLSettingsEntry& e : items)
        EXPECT_EQ(PVLSettingsPages::hasPage(QLatin1String(e.identifier)), !e.isHeading()) << e.identifier;
}

TEST_F(SettingsWindowTest, ClickingARowShowsItsPageAndHeadingsStayUnselected)
{
    PVLSettingsWC& wc = open(QStringLiteral("PVLSettingsSync"));
    // Lets the delayed selection of the opened page happen first. If it were still pending, it
    // could later move the row chosen below.
    advance(0.2);
    QListWidget* table = wc.settingsLeft()->tableView();
    table->setCurrentRow(PVLSettingsLeft::rowOfIdentifier("PVLSettingsWebServer"));
    EXPECT_EQ(wc.settingsContainerVC()->currentIdentifier(), "PVLSettingsWebServer");
    // Making a heading current must neither change the page nor leave the heading as the selected
    // identifier.
    for (const char* heading : {"basic", "advanced"}) {
        table->setCurrentRow(PVLSettingsLeft::rowOfIdentifier(QLatin1String(heading)));
        EXPECT_EQ(wc.settingsContainerVC()->currentIdentifier(), "PVLSettingsWebServer") << heading;
        EXPECT_NE(wc.settingsLeft()->selectedIdentifier(), heading);
    }
    // The page follows a request made elsewhere.
    open(QStringLiteral("PVLAdvancedGeneral"));
    advance(0.2);
    EXPECT_EQ(wc.settingsLeft()->selectedIdentifier(), "PVLAdvancedGeneral");
}

// The clipboard manager's settings have a page of their own: its history can be cleared
// and its options changed from the settings window.
TEST_F(SettingsWindowTest, TheClipboardManagersPageIsListedAndClearsTheHistory)
{
    PVLSettingsWC& wc = open(QStringLiteral("PVLClipboardManagerSettings"));
    advance(0.2);
    EXPECT_EQ(wc.settingsContainerVC()->currentIdentifier(), "PVLClipboardManagerSettings");
    EXPECT_EQ(wc.settingsLeft()->selectedIdentifier(), "PVLClipboardManagerSettings");
    QWidget* page = wc.settingsContainerVC()->currentPage();
    ASSERT_TRUE(page);
    QPushButton* clear = nullptr;
    // The button is recognised by its text alone, so a new label has to be changed here too.
    // Without a match `clear` stays null and the ASSERT ends the test before the click.
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text() == "Clear History")
            clear = b;
    ASSERT_TRUE(clear);
    clear->click();
    // Looks for the entry anywhere in the list, so other recorded calls do not matter here.
    EXPECT_TRUE(calls.contains("clearClipboardHistory")) << calls.join(", ").toStdString();
}

// The window opens on the free area of the screen, whatever its size (at twice the scale,
// or on a small screen, it would reach past the screen's edge).
TEST_F(SettingsWindowTest, TheWindowOpensWithinTheScreensFreeArea)
{
    PVLSettingsWC& wc = open(QStringLiteral("PVLTrackpadSettings"));
    QScreen* screen = wc.window()->screen();
    ASSERT_TRUE(screen);
    const QRect free = screen->availableGeometry();
    // frameGeometry() includes the title bar and borders, so the whole decorated window has to
    // fit, not just its contents.
    EXPECT_TRUE(free.contains(wc.window()->frameGeometry()))
        << wc.window()->frameGeometry().width() << "x" << wc.window()->frameGeometry().height() << " on "
        << free.width() << "x" << free.height();
}

TEST_F(SettingsWindowTest, EveryPageBuilds)
{
    for (const PVLSettingsEntry& e : PVLSettingsLeft::menuItems()) {
        // The caller owns the page, so the unique_ptr frees each one before the next is built. A
        // heading gives null.
        std::unique_ptr<QWidget> page(PVLSettingsPages::makePage(QLatin1String(e.identifier)));
        EXPECT_EQ(page != nullptr, !e.isHeading()) << e.identifier;
    }
}

TEST_F(SettingsWindowTest, TheMenuBarHasItsThreeMenusAndTheHelpSearchOpensTheDocumentation)
{
    PVLSettingsWC& wc = open(QString());
    QStringList menus;
    for (QAction* a : wc.menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, QStringList({"Pivolan", "Edit", "Help"}));
    QAction* docs = nullptr;
    // Help is the last menu, as the comparison above expects; its entry is searched by text, so
    // its place in the menu is free.
    for (QAction* a : wc.menuBar()->actions().last()->menu()->actions())
        if (a->text() == "Online documentation")
            docs = a;
    ASSERT_TRUE(docs);
    docs->trigger();
    ASSERT_EQ(desktop.openedURLs().size(), 1);
    // Just the host is compared, so the path of the documentation page can change without touching
    // this test.
    EXPECT_EQ(desktop.openedURLs().first().host(), "docs.pivolan.app");
    // Quit is taken by place, second in the first menu: an entry inserted before it would make
    // this pick another action.
    QAction* quit = wc.menuBar()->actions().first()->menu()->actions().at(1);
    EXPECT_EQ(quit->shortcut(), QKeySequence("Ctrl+Q"));
    quit->trigger();
    // The whole list is compared. Quitting is recorded and not carried out, and neither opening
    // the window nor the help entry may have called a recorded service.
    EXPECT_EQ(calls, QStringList({"quitPVL"}));
}

} // namespace
