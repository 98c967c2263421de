/*
 * Checks the status menu on two levels. The row tests pass a PVLStatusMenuState through
 * PVLStatusMenuRows, turn the rows into text with outline and compare that with kPlainMenu, edited
 * for the case at hand. The StatusMenuTest fixture runs a PVLStatusMenu with a bar, a fake context
 * and recording targets, and looks at the status item, the built QMenu and the disable items. Icon
 * and item changes are largely queued on the main queue, so these tests call processEvents between
 * a change and its check.
 */
#include "PvlTest.h"
#include "QtPrinters.h"

#include "app/PVLActionTarget.h"
#include "app/PVLLog.h"
#include "app/PVLLogger.h"
#include "app/PVLRegisteredDefaults.h"
#include "app/PivolanAppDelegate.h"
#include "app/statusmenu/PVLStatusBar.h"
#include "app/statusmenu/PVLStatusItem.h"
#include "app/statusmenu/PVLStatusMenu.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTimer>

namespace {

// One line per row: indentation for submenu rows, the title, the action and the image
// with its size; "---" for separators; marks for hidden and disabled rows.
QStringList outline(const QList<PVLStatusMenuRow>& rows, const QString& indent = {})
{
    QStringList lines;
    for (const PVLStatusMenuRow& row : rows) {
        if (row.separator) {
            lines << indent + QStringLiteral("---");
            continue;
        }
        QString line = indent + row.title;
        // Only the DragPointWC target gets a mark, so a row sent to the wrong one of the two
        // targets shows up as a difference in the text.
        if (!row.action.isEmpty())
            line += QStringLiteral(" -> ") + row.action +
                (row.target == PVLStatusMenuTarget::DragPointWC ? QStringLiteral(" @dragPointWC") : QString());
        // The width stands for the whole size, so an image of 20 by 20 gives "[pausePVL 20]"; a
        // different height would not show. An empty size is left out.
        if (!row.imageName.isEmpty())
            line += QStringLiteral(" [") + row.imageName +
                (row.imageSize.isEmpty() ? QString() : QStringLiteral(" ") + QString::number(row.imageSize.width())) +
                QStringLiteral("]");
        if (!row.toolTip.isEmpty())
            line += QStringLiteral(" tip:") + row.toolTip;
        if (row.hidden)
            line += QStringLiteral(" (hidden)");
        if (!row.enabled)
            line += QStringLiteral(" (disabled)");
        lines << line;
        // The submenu's title goes in braces two spaces deeper, and its rows follow through the
        // same function at that depth. The title decides, so a submenu without one would not be
        // listed.
        if (!row.submenuTitle.isEmpty()) {
            lines << indent + QStringLiteral("  {") + row.submenuTitle + QStringLiteral("}");
            lines << outline(row.submenu, indent + QStringLiteral("  "));
        }
    }
    return lines;
}

// Sets only the two versions. The rest stays at the state's own defaults, which the tests take to
// be the new UI on a current system with nothing disabled.
PVLStatusMenuState baseState()
{
    PVLStatusMenuState s;
    s.shortVersion = QStringLiteral("4.2");
    s.bundleVersion = QStringLiteral("4210");
    return s;
}

// The menu in its plainest state: current preferences with the new UI, no secure input,
// no snap areas, enabled, clipboard manager not in use.
const QStringList kPlainMenu = {
    "---",
    "Configuration (Version: 4.2 | 4210) -> showWindow: [NSActionTemplate]",
    "Old Configuration UI -> showOldPreferences [NSActionTemplate]",
    "---",
    "---",
    " Release Notes & Documentation [724-info@2x 20]",
    "  {Release Notes}",
    "  Documentation -> showDocumentation: [739-question@2x 20]",
    "  Stable Version Release Notes -> stableReleaseNotes [724-info@2x 20]",
    "---",
    " Community & Feedback [124-bullhorn 20]",
    "  {Community & Feedback}",
    "  Pivolan Community Forum (Feedback/Questions/Bugs) -> reportBug [124-bullhorn 20]",
    "  ---",
    "   Visit My Website/Blog -> openWebsite: [248-sign 20]",
    "  Follow Me On Twitter -> followMeOnTwitter: [209-twitter 20]",
    "---",
    "---",
    " Disable PVL for ... [pausePVL 20]",
    "  { Disable PVL for ...}",
    "  Disable PVL For All Apps -> togglePivolanOnOff: [pausePVL 20]",
    "  Disable PVL For Active App -> togglePivolanOnOffForCurrentApp: [pausePVL 20]",
    "---",
    "Restart Pivolan -> restartApp:",
    "Quit Pivolan -> actionQuit: tip:Click to Quit this App",
};

TEST(StatusMenuRows, PlainStateMatchesTheMenuTable)
{
    // No answers function is set and no expected line says "(disabled)": rows count as enabled
    // when there is nobody to ask.
    EXPECT_EQ(outline(PVLStatusMenuRows(baseState())), kPlainMenu);
}

// Edits of the expected lines.
// Inserts the lines after the anchor and the skip lines that follow it.
void insertAfter(QStringList& lines, const QString& anchor, const QStringList& inserted, int skip = 0)
{
    // Finds the first match, so the anchor "---" means the first separator. With the anchor at 5
    // the first new line lands at 6, or at 7 with a skip of 1.
    const qsizetype at = lines.indexOf(anchor);
    // Ends the helper with a failure before a position is worked out from -1.
    ASSERT_GE(at, 0) << anchor.toStdString();
    for (qsizetype i = 0; i < inserted.size(); ++i)
        lines.insert(at + 1 + skip + i, inserted.at(i));
}

// Puts the new lines where the first line equal to old stood. An empty replacement just removes
// the line, as the legacy case does with the old UI row.
void replace(QStringList& lines, const QString& old, const QStringList& replacement)
{
    const qsizetype at = lines.indexOf(old);
    ASSERT_GE(at, 0) << old.toStdString();
    lines.removeAt(at);
    for (qsizetype i = 0; i < replacement.size(); ++i)
        lines.insert(at + i, replacement.at(i));
}

// Each case makes one change to the state and the matching edit to the plain menu. Since the whole
// menu is compared, rows that should have stayed as they were are checked as well.
TEST(StatusMenuRows, EachStateShowsItsRows)
{
    // These lines serve as anchors and have to equal their lines in kPlainMenu exactly,
    // indentation included, or the edits do not find them.
    const QString config = "Configuration (Version: 4.2 | 4210) -> showWindow: [NSActionTemplate]";
    const QString oldUI = "Old Configuration UI -> showOldPreferences [NSActionTemplate]";
    const QString perApp = "  Disable PVL For Active App -> togglePivolanOnOffForCurrentApp: [pausePVL 20]";
    struct Case
    {
        const char* name;
        std::function<void(PVLStatusMenuState&)> change;
        std::function<void(QStringList&)> expect;
    };
    const Case cases[] = {
        {"secure input",
         [](PVLStatusMenuState& s) {
             s.secureInput = PVLSecureInputHolder{"Terminal", 4711};
         },
         [](QStringList& l) {
             // Anchored to the separator that opens the menu, so the warning comes first and
             // brings a separator of its own to part it from the configuration row.
             insertAfter(l, "---",
                         {"Secure input activated by: Terminal (PID: 4711). Limited shortcut functionality. -> "
                          "showSecureInputInfo [NSLockLockedTemplate]",
                          "---"});
         }},
        {"snap areas", [](PVLStatusMenuState& s) { s.dragPointsEnabled = true; },
         [](QStringList& l) {
             // The skip of 1 passes over the separator below the Twitter row, so the snap area
             // rows land between the two separators that stand side by side in the plain menu.
             insertAfter(l, "  Follow Me On Twitter -> followMeOnTwitter: [209-twitter 20]",
                         {" Snap Areas (Advanced Feature) [HLVMenubarIcon]", "  {Snap Areas}",
                          "  Create New Snap Area (Use Active Window As Template) -> "
                          "createDragPointFromCurrentlyActiveWindow @dragPointWC [addimage 15]",
                          "  Edit Snap Areas -> editSnappingPoints @dragPointWC [169-Pencil@2x 15]",
                          "  Show Snap Area Instructions -> showSnapAreaHelp: [questionmark 15]",
                          "  Show Snap Area Settings -> showSnapAreaSettings [NSActionTemplate 15]"},
                         1);
         }},
        {"disabled", [](PVLStatusMenuState& s) { s.pvlCurrentlyDisabled = true; },
         [](QStringList& l) {
             // Only the parent row and the submenu's title change with this flag. The rows inside
             // keep their text, because their titles come from the disable items and not from the
             // flag.
             replace(l, " Disable PVL for ... [pausePVL 20]", {" Enable PVL for ... [NSPlayTemplate 20]"});
             replace(l, "  { Disable PVL for ...}", {"  { Enable PVL for ...}"});
         }},
        {"clipboard manager in use", [](PVLStatusMenuState& s) { s.clipboardManagerUsed = true; },
         [&](QStringList& l) {
             insertAfter(l, perApp,
                         {"  Disable Clipboard Manager For Active App -> toggleClipboardManager: [pausePVL 20]"});
         }},
        {"old UI on a current system", [](PVLStatusMenuState& s) { s.useNewUI = false; },
         [&](QStringList& l) { replace(l, oldUI, {"New Preferences UI -> showNewPreferences [NSActionTemplate]"}); }},
        {"legacy preferences", [](PVLStatusMenuState& s) { s.runningOnMojave = s.runningOnHighSierra = false; },
         [&](QStringList& l) {
             // With both systems off, the row is called Preferences and the row for switching the
             // UI is gone.
             replace(l, config, {"Preferences (Version: 4.2 | 4210) -> showWindow: [NSActionTemplate]"});
             replace(l, oldUI, {});
         }},
    };
    for (const Case& c : cases) {
        PVLStatusMenuState s = baseState();
        c.change(s);
        // A new copy for each case, so the edits do not add up.
        QStringList expected = kPlainMenu;
        c.expect(expected);
        EXPECT_EQ(outline(PVLStatusMenuRows(s)), expected) << c.name;
    }
}

TEST(StatusMenuRows, OldUIWithoutHighSierraOffersNoSwitch)
{
    PVLStatusMenuState s = baseState();
    s.useNewUI = false;
    // Mojave stays set, unlike in the legacy case, and the title is still Configuration. Only the
    // row for switching the UI has to be missing.
    s.runningOnHighSierra = false;
    const QStringList lines = outline(PVLStatusMenuRows(s));
    EXPECT_FALSE(lines.join('\n').contains("Preferences UI"));
    EXPECT_FALSE(lines.join('\n').contains("Old Configuration UI"));
    EXPECT_TRUE(lines.contains("Configuration (Version: 4.2 | 4210) -> showWindow: [NSActionTemplate]"));
}

TEST(StatusMenuRows, ItemsAreEnabledWhenTheirTargetAnswers)
{
    PVLStatusMenuState s = baseState();
    s.dragPointsEnabled = true;
    // Says yes to a single action of the delegate target, so rows with another action are expected
    // to be disabled, whichever target they belong to.
    s.answers = [](PVLStatusMenuTarget target, const QString& action) {
        return target == PVLStatusMenuTarget::Delegate && action == QLatin1String("restartApp:");
    };
    const QStringList lines = outline(PVLStatusMenuRows(s));
    EXPECT_TRUE(lines.contains("Restart Pivolan -> restartApp:"));
    EXPECT_TRUE(lines.contains("Quit Pivolan -> actionQuit: tip:Click to Quit this App (disabled)"));
    EXPECT_TRUE(lines.contains("  Edit Snap Areas -> editSnappingPoints @dragPointWC [169-Pencil@2x 15] (disabled)"));
    // Rows that only open a submenu stay enabled.
    EXPECT_TRUE(lines.contains(" Snap Areas (Advanced Feature) [HLVMenubarIcon]"));
}

// ---- The status item and the menu's disabled states

class RecordingTarget : public PVLActionTable
{
public:
    // Only the listed actions are answered, so menu items for others come out disabled.
    explicit RecordingTarget(const QStringList& answered)
    {
        for (const QString& action : answered)
            setAction(action, [this, action] { performed << action; });
    }
    QStringList performed;
};

// The answers are plain fields, so a test changes the menu's surroundings by assigning to them,
// without telling the menu.
class FakeContext : public PVLStatusMenuContext
{
public:
    std::optional<PVLSecureInputHolder> secureInputHolder() const override { return holder; }
    bool clipboardManagerUsed() const override { return clipboardUsed; }
    QString frontmostAppName() const override { return frontmost; }

    std::optional<PVLSecureInputHolder> holder;
    bool clipboardUsed = false;
    QString frontmost = QStringLiteral("Mail");
};

class StatusMenuTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        // Gives the tests the program's own default values to start from. Comes after the base
        // set-up, which provides the settings.
        PVLRegisteredDefaults::registerDefaults(true);
        appState.setRunningOnMojave(true);
        appState.setRunningOnHighSierra(true);
        menu = std::make_unique<PVLStatusMenu>(bar, &appState);
        menu->setContext(&context);
        menu->setDelegateTarget(&delegateTarget);
        menu->setDragPointTarget(&dragPointTarget);
    }
    void TearDown() override
    {
        // The menu goes first, while the base set-up is still in place.
        menu.reset();
        PvlTest::TearDown();
    }

    // The icon is made or removed on the next turn of the queue, so statusItem is read only after
    // the events have run. It gives null when the settings ask for no icon.
    PVLStatusItem* showIcon()
    {
        menu->insertOrRemoveMenubarIcon();
        processEvents();
        return menu->statusItem();
    }

    // Runs the menu click with a menu that closes as soon as it is open; returns the
    // titles of the menu that was shown.
    QString clickAndCloseMenu()
    {
        QString shownTitle;
        // Queued before the click, because menuClick keeps control while the menu is open. The
        // timer then fires inside the menu's own event loop, notes the title and closes the menu.
        // If no popup is open at that moment, the title stays empty.
        QTimer::singleShot(0, [&shownTitle] {
            if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                shownTitle = popup->title();
                popup->close();
            }
        });
        menu->menuClick();
        return shownTitle;
    }

    // The state, the bar, the context and both targets are declared before menu, which is given
    // pointers or references to them, so they are destroyed after it.
    PivolanAppDelegate appState;
    PVLStatusBar bar;
    FakeContext context;
    // Quit and the per-app switch are not in this list, so their items are expected to be
    // disabled.
    RecordingTarget delegateTarget{{"restartApp:", "togglePivolanOnOff:", "showDocumentation:"}};
    RecordingTarget dragPointTarget{{"editSnappingPoints"}};
    std::unique_ptr<PVLStatusMenu> menu;
};

TEST_F(StatusMenuTest, IconFollowsTheShowIconSetting)
{
    menu->insertOrRemoveMenubarIcon();
    EXPECT_EQ(menu->statusItem(), nullptr) << "the item is made on the next turn of the main queue";
    processEvents();
    PVLStatusItem* item = menu->statusItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->length(), PVLStatusItem::kSquareLength);
    EXPECT_EQ(item->image(), PVLStatusIconImage::normal());
    EXPECT_EQ(item->toolTip(), "Pivolan");
    EXPECT_TRUE(item->highlightMode());
    EXPECT_FALSE(item->isButtonHidden());

    defaults->setBool("showicon", false);
    menu->insertOrRemoveMenubarIcon();
    processEvents();
    // Both sides are checked: the menu has to forget the item and the bar must no longer list it.
    EXPECT_EQ(menu->statusItem(), nullptr);
    EXPECT_TRUE(bar.statusItems().isEmpty());
}

TEST_F(StatusMenuTest, ShowingTheIconTwiceLeavesOneIcon)
{
    // The returned pointer is not kept, since the second call may put another item in its place.
    showIcon();
    PVLStatusItem* second = showIcon();
    ASSERT_EQ(bar.statusItems().size(), 1);
    EXPECT_EQ(bar.statusItems().first(), second);
}

TEST_F(StatusMenuTest, HiddenIconsMakeAWideInvisibleItem)
{
    defaults->setBool("PVLMenubarIconsHidden", true);
    PVLStatusItem* item = showIcon();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isButtonHidden());
    // The item stays in the bar with its button hidden and a length of 10000, whereas switching
    // showicon off removes it.
    EXPECT_EQ(item->length(), 10000);
}

TEST_F(StatusMenuTest, UpdateNoteStaysUntilTheMenuWasOpened)
{
    // Set before the icon is made, so the item starts with the note picture.
    appState.setDidInstallNewUpdate(true);
    PVLStatusItem* item = showIcon();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->image().name, "PVL-icon-note");
    EXPECT_EQ(clickAndCloseMenu(), "MenubarMenu");
    EXPECT_EQ(item->image(), PVLStatusIconImage::normal());
}

TEST_F(StatusMenuTest, BackgroundUpdateNoteGoesAwayAfterTheMenu)
{
    PVLStatusItem* item = showIcon();
    // The note is put on by hand and didInstallNewUpdate is not set here, so the setting below is
    // what marks the update.
    item->setImage(PVLStatusIconImage::updateNote(false));
    defaults->setBool("PVLWillInstallUpdateInBackground", true);
    clickAndCloseMenu();
    EXPECT_EQ(item->image(), PVLStatusIconImage::normal());
}

TEST_F(StatusMenuTest, MenuItemsSendTheirActionsToTheirTargets)
{
    appState.setDragPointsEnabled(true);
    std::unique_ptr<QMenu> built(menu->createMenu());
    EXPECT_EQ(built->title(), "MenubarMenu");

    // Holds the last action added for a text, so the items looked up below have to have texts of
    // their own.
    QHash<QString, QAction*> byText;
    // Calls itself for submenus, which a lambda kept in an auto variable could not do by its own
    // name.
    const std::function<void(QMenu*)> collect = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            byText.insert(a->text(), a);
            if (a->menu())
                collect(a->menu());
        }
    };
    collect(built.get());

    // "&" is shown as it is, not taken as a mnemonic.
    ASSERT_TRUE(byText.contains(" Release Notes && Documentation"));

    byText.value("Restart Pivolan")->trigger();
    byText.value("Documentation")->trigger();
    // The title the item has before the first change of the disabled state; after one it reads
    // "Disable Pivolan For All Apps".
    byText.value("Disable PVL For All Apps")->trigger();
    byText.value("Edit Snap Areas")->trigger();
    // The order is that of the triggers above. The snap area action must appear only in the other
    // target's list, which is checked next.
    EXPECT_EQ(delegateTarget.performed, QStringList({"restartApp:", "showDocumentation:", "togglePivolanOnOff:"}));
    EXPECT_EQ(dragPointTarget.performed, QStringList({"editSnappingPoints"}));
    EXPECT_FALSE(byText.value("Quit Pivolan")->isEnabled());
    EXPECT_EQ(byText.value("Quit Pivolan")->toolTip(), "Click to Quit this App");
}

TEST_F(StatusMenuTest, MenuShowsTheContextTrackersSecureInputHolder)
{
    context.holder = PVLSecureInputHolder{QStringLiteral("Keychain Access"), 99};
    // Takes the state straight from the menu object, so the rows can be checked without opening a
    // menu.
    const QStringList lines = outline(PVLStatusMenuRows(menu->currentState()));
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.at(1).startsWith("Secure input activated by: Keychain Access (PID: 99)."));
    EXPECT_EQ(lines.at(2), "---");
}

// Disabled-state updates: the three items and the icon after each call.
struct DisabledStep
{
    // The first three are the arguments in the order the method takes them, and clipboardUsed is
    // what the context answers. The rest is expected afterwards; a hidden item still has a title
    // that is checked.
    bool clip, app, global;
    bool clipboardUsed;
    const char* disabler;
    bool perAppHidden;
    const char* perApp;
    bool clipHidden;
    const char* clipboard;
    const char* icon;
};

TEST_F(StatusMenuTest, DisabledStatesUpdateTheItemsAndTheIcon)
{
    // Starting from the early set-up's items: hidden clipboard item while the clipboard
    // manager is not used keeps its state; a first call with all NO changes nothing.
    const DisabledStep steps[] = {
        {false, false, false, false, "Disable PVL For All Apps", false, "Disable PVL For Active App", false,
         "Disable Clipboard Manager For Active App", "PVL-icon6"},
        {false, false, true, false, "Enable Pivolan For All Apps", true, "Disable PVL For Active App", true,
         "Disable Clipboard Manager For Active App", "PVL-icon7_disabled"},
        {false, false, false, false, "Disable Pivolan For All Apps", false, "Disable pivolan For Active App (Mail)",
         true, "Disable Clipboard Manager For Active App (Mail)", "PVL-icon6"},
        {false, false, true, true, "Enable Pivolan For All Apps", true, "Disable pivolan For Active App (Mail)", true,
         "Disable Clipboard Manager For Active App (Mail)", "PVL-icon7_disabled"},
        {false, false, false, true, "Disable Pivolan For All Apps", false, "Disable pivolan For Active App (Mail)",
         false, "Disable Clipboard Manager For Active App (Mail)", "PVL-icon6"},
        {false, true, false, true, "Disable Pivolan For All Apps", false, "Enable pivolan For Active App (Mail)", false,
         "Disable Clipboard Manager For Active App (Mail)", "PVL-icon7_disabled"},
        {true, false, false, true, "Disable Pivolan For All Apps", false, "Disable pivolan For Active App (Mail)",
         false, "Enable Clipboard Manager For Active App (Mail)", "PVL-icon6"},
    };
    // The steps run on one menu and build on each other, so their order matters. Step 2 gives the
    // per-app item its title with "(Mail)"; step 3 disables everything, which hides that item but
    // leaves the title as it was.
    PVLStatusItem* item = showIcon();
    ASSERT_NE(item, nullptr);
    int i = 0;
    for (const DisabledStep& step : steps) {
        // Names the step in a failure, counted from 0.
        SCOPED_TRACE(i++);
        context.clipboardUsed = step.clipboardUsed;
        // A copy, so it still holds the old values when it is compared after the call.
        const PVLDisableMenuItems before = menu->disableItems();
        menu->changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(step.clip, step.app, step.global);
        EXPECT_EQ(menu->disableItems(), before) << "the update runs on the next turn of the main queue";
        processEvents();
        const PVLDisableMenuItems& items = menu->disableItems();
        EXPECT_EQ(items.pvlDisabler.title, step.disabler);
        EXPECT_EQ(items.pvlDisablerPerApp.hidden, step.perAppHidden);
        EXPECT_EQ(items.pvlDisablerPerApp.title, step.perApp);
        EXPECT_EQ(items.pvlDisablerClipboard.hidden, step.clipHidden);
        EXPECT_EQ(items.pvlDisablerClipboard.title, step.clipboard);
        // The icon depends on the app and global flags: step 5 disables the app and expects the
        // disabled picture, while step 6 disables just the clipboard manager and expects the
        // normal one.
        EXPECT_EQ(item->image().name, step.icon);
    }
}

TEST_F(StatusMenuTest, RepeatedDisabledStateSetsTheDisabledIconAtOnce)
{
    PVLStatusItem* item = showIcon();
    menu->changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(false, true, false);
    processEvents();
    // Puts the normal picture back by hand while the menu still has the app down as disabled.
    item->setImage(PVLStatusIconImage::normal());
    // The same state again, checked without processEvents: here the icon has to be set within the
    // call and not on the next turn of the queue.
    menu->changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(false, true, false);
    EXPECT_EQ(item->image(), PVLStatusIconImage::disabled());
}

TEST_F(StatusMenuTest, DisabledMenuUsesTheDisableItemsAsLastSet)
{
    menu->changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(false, false, true);
    processEvents();
    // Set apart from the call above, because the two feed different texts: this flag turns the
    // parent row to "Enable PVL for ...", while the call set the titles of the items inside.
    appState.setPvlCurrentlyDisabled(true);
    const QStringList lines = outline(PVLStatusMenuRows(menu->currentState()));
    const qsizetype at = lines.indexOf(" Enable PVL for ... [NSPlayTemplate 20]");
    ASSERT_GE(at, 0);
    // The parent row is at "at" and the submenu's title in braces follows it, so the two items
    // start at at + 2. The second one is hidden by the global state and disabled because the
    // fixture's target does not answer it.
    EXPECT_EQ(lines.mid(at + 2, 2),
              QStringList({"  Enable Pivolan For All Apps -> togglePivolanOnOff: [NSPlayTemplate 20]",
                           "  Disable PVL For Active App -> togglePivolanOnOffForCurrentApp: [pausePVL 20] (hidden) "
                           "(disabled)"}));
}

TEST_F(StatusMenuTest, StateUpdateIsLogged)
{
    const QString logs = homePath() + "/logs";
    auto logger = std::make_shared<PVLLogger>(logs);
    // Added before the change, so the message written while the events run ends up in its file.
    PVLLogAddLogger(logger);
    menu->changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(true, false, true);
    processEvents();
    PVLLogRemoveLogger(logger);
    // With no log file, value(0) gives an empty path and the open below fails the test, where an
    // index would run past the end of the list.
    QFile file(logger->sortedLogFilePaths().value(0));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The flags are logged as 0 and 1 in the order global, perApp, clip, which is not the order of
    // the arguments: (true, false, true) gives 1, 0, 1.
    EXPECT_TRUE(file.readAll().contains("|xw|adapting icon state global 1 perApp 0 clip 1|"));
}

TEST_F(StatusMenuTest, PluginRegistrationAsksForTheRemoteControllerWhenTheSettingHasAValue)
{
    int starts = 0;
    // The counter is captured by reference, so it shows each start the menu asks for.
    menu->setRemoteControllerStart([&starts] { ++starts; });
    menu->registerPlugins();
    EXPECT_EQ(starts, 1) << "the registered default counts as a value";

    // Settings without registered defaults, so the value is missing altogether and the count has
    // to stay at 1.
    pvl::UserDefaults empty;
    pvl::UserDefaults::setStandard(&empty);
    menu->registerPlugins();
    // Put back straight after the call, because empty is a local object and the standard settings
    // must not refer to it once the test ends.
    pvl::UserDefaults::setStandard(defaults.get());
    EXPECT_EQ(starts, 1);
}

TEST_F(StatusMenuTest, DelegateEnablesTheActionsRegisteredWithIt)
{
    // A delegate of its own that builds the menu itself, so the actions are answered by its
    // menuActions table and not by the fixture's targets.
    PivolanAppDelegate delegate;
    bool restarted = false;
    delegate.menuActions().setAction("restartApp:", [&restarted] { restarted = true; });
    // Registered with a null handler, which must count as not answered: the item is expected to be
    // disabled below.
    delegate.menuActions().setAction("actionQuit:", nullptr);
    std::unique_ptr<QMenu> built(delegate.createMenu());
    QAction* restart = nullptr;
    QAction* quit = nullptr;
    // Searches the top level only, where both rows stand. They are told apart by their text.
    for (QAction* a : built->actions()) {
        if (a->text() == "Restart Pivolan")
            restart = a;
        if (a->text() == "Quit Pivolan")
            quit = a;
    }
    // Ends the test if either row was not found, before the pointers are used.
    ASSERT_TRUE(restart && quit);
    EXPECT_TRUE(restart->isEnabled());
    EXPECT_FALSE(quit->isEnabled());
    // Shows that the handler in the table is reached through the built menu, and not only that the
    // item is enabled.
    restart->trigger();
    EXPECT_TRUE(restarted);
}

} // namespace
