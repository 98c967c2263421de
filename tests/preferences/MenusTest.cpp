// The window's menus and trigger commands offscreen: the main and context menus against
// the menu tables, the copied identifier and link, enabling and disabling by trigger
// class, moving to presets, saving icons, the two view options and the settings window.

#include "ChoosersTestSupport.h"

#include "model/lifecycle/PVLStoreEngines.h"
#include "platform/pasteboard/Pasteboard.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLLevel1VC.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLTopMenuVC.h"
#include "scripting/PVLURLScheme.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include <set>

namespace {

// An item as the test reads it: its menu, title, chord, action and target; "-" for a
// separator, "> name" for a submenu.
struct Item
{
    // Rows in the tables below name these fields in this order, so a separator row such as
    // {"File", "-"} leaves chord, action and target as null strings.
    QString menu, title, chord, action, target;
    // Compares all five fields. QString treats a null string as equal to an empty one, so a menu
    // item without a shortcut still matches a row that spells its chord as "".
    bool operator==(const Item&) const = default;
};

// GoogleTest picks this operator up when a comparison fails and prints the row readably instead of
// as raw bytes.
std::ostream& operator<<(std::ostream& os, const Item& i)
{
    return os << i.menu.toStdString() << " | " << i.title.toStdString() << " | " << i.chord.toStdString() << " | "
              << i.action.toStdString() << " | " << i.target.toStdString();
}

// These three texts are compared with the "pvlMenuTarget" property of an action, so they must
// match what the menu builder stores there, letter for letter.
constexpr const char* FR = "first responder";
constexpr const char* WC = "this controller";
constexpr const char* AD = "application delegate";

// The menus of the window, with Command as Control, Option as Alt; a capital letter
// adds Shift. Left out on this desktop: "Services", "Hide Others", "Show All".
const Item kExpectedMainMenu[] = {
    {"Pivolan", "About Pivolan", "", "showAboutScreen", WC},
    {"Pivolan", "-"},
    {"Pivolan", "Preferences", "Ctrl+,", "showSettings", WC},
    {"Pivolan", "-"},
    {"Pivolan", "Hide Pivolan", "Ctrl+H", "hide:", "application"},
    {"Pivolan", "-"},
    {"Pivolan", "Quit Pivolan", "Ctrl+Q", "quitPVL", AD},
    {"Pivolan", "Restart Pivolan", "", "restartApp:", AD},
    {"File", "Save Changes", "Ctrl+S", "saveChanges", WC},
    {"File", "Save Icons for Selected Trigger to File", "", "saveIcons:", WC},
    {"File", "-"},
    {"File", "Close Window", "Ctrl+W", "close", "application"},
    {"Edit", "Undo", "Ctrl+Z", "undo:", FR},
    {"Edit", "Redo", "Ctrl+Shift+Z", "redo:", FR},
    {"Edit", "-"},
    {"Edit", "Copy Selected Item(s)", "Ctrl+C", "copy:", FR},
    {"Edit", "Copy Selected Item UUID", "Ctrl+Shift+C", "copyUUID:", FR},
    {"Edit", "Copy Link to Activate the Trigger", "", "copyLink:", FR},
    {"Edit", "-"},
    {"Edit", "Cut Selected Item(s)", "Ctrl+X", "cut:", FR},
    {"Edit", "-"},
    {"Edit", "Paste", "Ctrl+V", "paste:", FR},
    {"Edit", "Paste and Match Style", "Ctrl+Shift+V", "pasteAsPlainText:", FR},
    {"Edit", "-"},
    {"Edit", "Delete Selected Item(s)", "Ctrl+Backspace", "delete:", FR},
    {"Edit", "-"},
    {"Edit", "Select All", "Ctrl+A", "selectAll:", FR},
    {"Edit", "-"},
    {"Edit", "Enable/Disable Selected Trigger", "Ctrl+D", "toggleDisableTrigger:", FR},
    {"Edit", "Add New Item", "Ctrl++", "addNew", FR},
    {"Edit", "Add New Trigger", "Ctrl+Alt++", "addNewTrigger", FR},
    {"Edit", "Add New Action", "Ctrl+Shift++", "addNewAction", FR},
    {"Presets", "Select Active Presets", "", "showPresetPopover", WC},
    {"Presets", "Export Preset", "", "showPresetPopover", WC},
    {"Presets", "Import Preset", "", "importPreset", WC},
    {"Presets", "-"},
    {"Presets", "> Move Selected Triggers To Preset"},
    {"Presets", "-"},
    {"Presets", "Show Community Presets", "", "showCommunityPresets", WC},
    {"View", "Focus Configuration View", "Ctrl+Right", "focusConfiguration:", FR},
    {"View", "Focus Action Column", "Ctrl+Left", "focusAction:", FR},
    {"View", "-"},
    {"View", "Open Selected Group", "Ctrl+Down", "openSelectedGroup", WC},
    {"View", "Close Open Group", "Ctrl+Up", "closeOpenGroup", WC},
    {"View", "-"},
    {"View", "Undock Configuration", "Ctrl+U", "undockConfiguration", WC},
    {"View", "New Window", "Ctrl+N", "showNewPreferences", AD},
    {"View", "Old Configuration UI", "", "showOldPreferences", AD},
    {"View", "-"},
    {"View", "Show Live View", "Ctrl+L", "showLiveView", AD},
    {"View", "Show Usage Info", "", "showUsageView", WC},
    {"View", "Snap Areas", "", "showSnapAreaSettings", WC},
    {"View", "-"},
    {"View", "Show Preset Color Indicator For All Triggers", "", "showPresetIndicators:", FR},
    {"View", "Emulate Selected App as Active", "Ctrl+Shift+L", "toggleLockToApp:", WC},
    {"Help", "Pivolan Community Forum (Feedback/Questions/Bugs)", "", "reportBug", AD},
    {"Help", ">  Release Notes & Documentation"},
    {"Help", "-"},
    {"Help", "Restore Settings from Backup", "", "restoreBackup:", WC},
    {"Help", "-"},
    {"Help", "Export Diagnostic Debug Information to Desktop", "", "exportDebugInfo:", AD},
    {"Help", "-"},
    {"Help", "About Pivolan", "", "showAboutScreen", WC},
    {" Release Notes & Documentation", "Documentation", "Ctrl+?", "showHelp:", WC},
    {" Release Notes & Documentation", "Stable Version Release Notes", "", "stableReleaseNotes", AD},
};

// The menu field is empty because the test reads this menu under the name "". The copyUUID: and
// copyLink: rows expect the controller as target here, while the main menu expects the first
// responder for the same two actions.
const Item kExpectedContextMenu[] = {
    {"", "Copy", "Ctrl+C", "copy:", FR},
    {"", "Copy Selected Item UUID", "Ctrl+Shift+C", "copyUUID:", WC},
    {"", "Copy Link to Activate the Trigger", "", "copyLink:", WC},
    {"", "-"},
    {"", "Enable/Disable Selected Trigger", "Ctrl+D", "toggleDisableTrigger:", FR},
    {"", "Delete Selected Item(s)", "Ctrl+Backspace", "delete:", FR},
    {"", "-"},
    {"", "Save Icons for Selected Trigger to File", "", "saveIcons:", WC},
};

// Appends one row per action to out and does not descend: submenus are only collected, and the
// caller reads them afterwards. Rows of a submenu therefore follow the rows of all the menus read
// before it, which is why the "Release Notes & Documentation" rows end the main table.
void readMenu(const QMenu& menu, const QString& name, QList<Item>& out, QList<const QMenu*>& submenus)
{
    // The separator check comes first, then the submenu check; what remains is a plain item, whose
    // action name is its object name. PortableText keeps the chord independent of platform and
    // language, for example "Ctrl+Shift+Z".
    for (QAction* a : menu.actions()) {
        if (a->isSeparator())
            out.append({name, "-"});
        else if (a->menu()) {
            // The text is kept exactly as it stands. A submenu whose title starts with a space
            // gives ">  Release Notes & Documentation" with two spaces, and the same leading space
            // appears in the menu field of its own rows.
            out.append({name, "> " + a->text()});
            submenus.append(a->menu());
        } else
            out.append({name, a->text(), a->shortcut().toString(QKeySequence::PortableText), a->objectName(),
                        a->property("pvlMenuTarget").toString()});
    }
}

// Counts the hot-key re-registrations.
struct CountingHotKeys : PVLHotKeyRegistration
{
    // Counted separately so that a test can check both the number of re-registrations and that
    // each one came with an unregistration.
    int unregistered = 0, registered = 0;
    void unregisterAll() override { ++unregistered; }
    void registerAllHotKeys() override { ++registered; }
    void unregisterAllNotNeeded() override { }
};

// Fixture that puts a counting object in place of the hot-key registration and finds menu items by
// action name. The tests open the window, trigger an item or call the controller directly, and
// advance time where the effect comes later.
class MenusTest : public ChoosersTest
{
protected:
    void SetUp() override
    {
        ChoosersTest::SetUp();
        // The engines hold the address of a fixture member, so it has to be taken back in TearDown
        // before the fixture is destroyed.
        delegate->storeEngines().hotKeys = &hotKeys;
    }
    void TearDown() override
    {
        // Cleared before the base class tears down, so that nothing done there reaches the counter
        // any more.
        delegate->storeEngines().hotKeys = nullptr;
        ChoosersTest::TearDown();
    }
    // Takes the trigger class first because most tests vary only that, while addTrigger expects
    // the type before the class: trigger(9) passes type 1 and class 9.
    Gesture* trigger(qint64 triggerClass, qint64 type = 1)
    {
        return PvlRows::addTrigger(*context, global, master, type, triggerClass);
    }
    QAction* mainMenuItem(PVLRootPreferencesWC& root, const QString& action)
    {
        // Searches the menu bar's descendants by object name, the same name readMenu records as
        // the action, and gives null if there is none. A few names, such as "showAboutScreen" and
        // "showPresetPopover", occur twice in the table; for those the lookup returns just one of
        // the items.
        return root.window()->menuBar()->findChild<QAction*>(action);
    }
    CountingHotKeys hotKeys;
};

TEST_F(MenusTest, TheMainAndContextMenusFollowTheirTables)
{
    PVLRootPreferencesWC& root = openWindow();
    QMenuBar* bar = root.window()->menuBar();
    QList<Item> built;
    QList<const QMenu*> submenus;
    QStringList tops;
    for (QAction* top : bar->actions()) {
        tops << top->text();
        readMenu(*top->menu(), top->text(), built, submenus);
    }
    // The preset submenu is skipped because its items come from the stored presets rather than
    // from a fixed table.
    for (const QMenu* sub : submenus)
        if (sub->title() != "Move Selected Triggers To Preset")
            readMenu(*sub, sub->title(), built, submenus);
    EXPECT_EQ(tops, (QStringList{"Pivolan", "File", "Edit", "Presets", "View", "Help"}));
    // Whole lists are compared, so a moved item, a missing separator or an extra entry fails the
    // test as surely as a wrong title.
    EXPECT_EQ(built, QList<Item>(std::begin(kExpectedMainMenu), std::end(kExpectedMainMenu)));

    // No chord fires two items.
    std::set<QString> chords;
    // insert() reports false in second when the chord is already in the set. Submenu items are in
    // built too, so "Ctrl+?" is checked against the chords of the top menus.
    for (const Item& i : built)
        if (!i.chord.isEmpty()) {
            EXPECT_TRUE(chords.insert(i.chord).second) << i.chord.toStdString();
        }

    // The test takes ownership of the returned menu and deletes it at the end. Inside this test
    // the name hides the fixture's object context.
    std::unique_ptr<QMenu> context(root.rightClickMenu());
    QList<Item> contextItems;
    // submenus is passed only because the parameter is required; it is not read again after this
    // call.
    readMenu(*context, "", contextItems, submenus);
    EXPECT_EQ(contextItems, QList<Item>(std::begin(kExpectedContextMenu), std::end(kExpectedContextMenu)));
    // The level-one list shows the window's context menu.
    auto* level1 = qobject_cast<PVLLevel1VC*>(root.columnController("PVLLevel1VC"));
    ASSERT_TRUE(level1 && level1->tableView()->contextMenu());
    // Only the counts are compared, separators included: eight actions for the table above.
    EXPECT_EQ(level1->tableView()->contextMenu()->actions().size(), contextItems.size());
}

TEST_F(MenusTest, ItemsAreEnabledWhenSomethingAnswersThem)
{
    PVLRootPreferencesWC& root = openWindow();
    QMenu* edit = root.window()->menuBar()->findChild<QMenu*>("Edit");
    ASSERT_TRUE(edit);
    // Nothing focused answers paste; the controller answers copying the identifier.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    // The enabled state is refreshed when the menu is about to show. Emitting the signal does this
    // without opening the menu on screen, and it must be emitted again after each change of focus,
    // or the items keep their earlier state.
    emit edit->aboutToShow();
    EXPECT_FALSE(mainMenuItem(root, "paste:")->isEnabled());
    EXPECT_TRUE(mainMenuItem(root, "copyUUID:")->isEnabled());
    // The trigger list, focused, answers it.
    auto* level1 = qobject_cast<PVLLevel1VC*>(root.columnController("PVLLevel1VC"));
    ASSERT_TRUE(level1);
    level1->tableView()->setFocus();
    emit edit->aboutToShow();
    EXPECT_TRUE(mainMenuItem(root, "paste:")->isEnabled());
    EXPECT_TRUE(mainMenuItem(root, "delete:")->isEnabled());
    // The application menu's items are always enabled.
    EXPECT_TRUE(mainMenuItem(root, "showAboutScreen")->isEnabled());
}

TEST_F(MenusTest, EditDeleteDeletesTheSelectedTriggerOfTheFocusedList)
{
    Gesture* doomed = trigger(9);
    Gesture* kept = trigger(9);
    // Gives the two triggers a definite order, so that row 0 is the one to be deleted.
    kept->setOrder(1);
    // Saved up front so that the check for pending changes at the end tells about the deletion and
    // not about the setup.
    ASSERT_TRUE(context->save());
    PVLRootPreferencesWC& root = openWindow();
    // The list shows the triggers of one class at a time, so class 9 must be chosen before the two
    // triggers can appear in it.
    qobject_cast<PVLTopMenuVC*>(root.columnController("PVLTopMenuVC"))->selectedTriggerTypeChanged(9);
    advance(0.5);
    auto* level1 = qobject_cast<PVLLevel1VC*>(root.columnController("PVLLevel1VC"));
    ASSERT_TRUE(level1);
    // Confirms the order before a row is picked by number; the selection of row 0 below relies on
    // it.
    ASSERT_EQ(level1->level1Triggers(), (QList<Gesture*>{doomed, kept}));
    // Delete goes to the first responder, so the list needs the focus as well as a selected row.
    level1->tableView()->setFocus();
    level1->level1TableView()->selectRowNumbers({0});
    advance(0.5);
    QAction* item = mainMenuItem(root, "delete:");
    emit root.window()->menuBar()->findChild<QMenu*>("Edit")->aboutToShow();
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    advance(0.5);
    // The row object can still be asked after the deletion; it reports itself as deleted.
    EXPECT_TRUE(doomed->isDeleted());
    EXPECT_FALSE(kept->isDeleted());
    EXPECT_EQ(level1->level1Triggers(), QList<Gesture*>{kept});
    // No pending changes means that the command saved the deletion as well as making it.
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(MenusTest, CopiedIdentifierAndLinkNameTheSelectedTrigger)
{
    PVLRootPreferencesWC& root = openWindow();
    pvl::Pasteboard& pasteboard = pvl::generalPasteboard();
    // A known text makes an unwanted write visible: had either copy call below touched the
    // pasteboard, "before" would be gone.
    pasteboard.setString("before");
    // Without a selected trigger nothing is copied.
    root.copyUUID();
    root.copyLink();
    EXPECT_EQ(pasteboard.string(), "before");

    // The name holds characters with a meaning of their own in a link, plus "%41", which would
    // turn into "A" if it were decoded once too often. Encoding twice turns the space into "%20"
    // and then "%2520", and "%41" into "%2541" and then "%252541".
    Gesture* named = PvlRows::addNamedTrigger(*context, global, master, 643, "a b&c#d?e=f%41", 1);
    Gesture* plain = trigger(9);
    // A named trigger is linked by its name and a plain one by its identifier; the copied
    // identifier works the same way for both.
    struct Case
    {
        Gesture* trigger;
        QString uuid;
        QString link;
    } cases[] = {
        {named, named->uniqueIdentifier(), "pvl://trigger_named/?trigger_name=a%2520b%2526c%2523d%253Fe%253Df%252541"},
        {plain, plain->uniqueIdentifier(),
         "pvl://execute_assigned_actions_for_trigger/?uuid=" + plain->uniqueIdentifier()},
    };
    for (const Case& c : cases) {
        root.setSelectedOverallTrigger(c.trigger);
        mainMenuItem(root, "copyUUID:")->trigger();
        EXPECT_EQ(pasteboard.string(), c.uuid);
        // Plain text must be the only type on the pasteboard, so nothing richer is offered to the
        // receiver.
        EXPECT_EQ(pasteboard.types(), QStringList{pvl::Pasteboard::kPlainText});
        mainMenuItem(root, "copyLink:")->trigger();
        EXPECT_EQ(pasteboard.string(), c.link);
    }
    // The link handler decodes the whole link once, then each value of its query: that
    // reads back the name, and the named-trigger command is the one the link reaches.
    const std::optional<QString> decoded = PVLURLScheme::percentDecoded(cases[0].link);
    // After this first decoding "%2526" has become "%26", so the ampersand of the name still
    // cannot split the query. The second decoding, done per value, turns it into "&".
    ASSERT_TRUE(decoded);
    // The link says "trigger_named", but the command it resolves to is the asynchronous one that
    // gives no response.
    EXPECT_EQ(PVLURLScheme::scriptingCommandForURL(*decoded), "trigger_named_async_without_response");
    const std::optional<QVariantMap> params = PVLURLScheme::paramtersFromURL(*decoded);
    ASSERT_TRUE(params);
    EXPECT_EQ(params->value("trigger_name"), QVariant("a b&c#d?e=f%41"));
}

TEST_F(MenusTest, EnablingFlipsTheFlagOfTheTriggerClass)
{
    PVLRootPreferencesWC& root = openWindow();
    enum Flag
    {
        // Names the flag expected to flip for a trigger class; None means that both flags stay as
        // they were.
        EnabledNew,
        IsEnabled,
        None
    };
    // Each pair is a trigger class and its expected flag. Classes 2, 9 and 13 use the older-style
    // isEnabled flag, the first group uses enabledNew, and the rest change neither.
    const std::pair<qint64, Flag> cases[] = {
        {-20, EnabledNew}, {0, EnabledNew}, {1, EnabledNew}, {4, EnabledNew}, {5, EnabledNew}, {6, EnabledNew},
        {12, EnabledNew},  {2, IsEnabled},  {9, IsEnabled},  {13, IsEnabled}, {3, None},       {7, None},
        {8, None},         {10, None},      {11, None},      {14, None},      {1000, None},
    };
    for (const auto& [triggerClass, flag] : cases) {
        SCOPED_TRACE(triggerClass);
        Gesture* g = trigger(triggerClass);
        // Both flags start as true, so a flip shows as false and an untouched flag stays true.
        g->setEnabledNew(true);
        g->setIsEnabled(true);
        root.setSelectedOverallTrigger(g);
        // Emptied so that the single selected trigger alone is the target of the command.
        root.setMultiSelectedOverallTriggers({});
        // The counters run on through the loop, so each case is measured against its own starting
        // value.
        const int before = hotKeys.registered;
        mainMenuItem(root, "toggleDisableTrigger:")->trigger();
        // For class 9 this expects enabledNew to stay true and the next line expects isEnabled to
        // be false; for class 3 both stay true.
        EXPECT_EQ(g->enabledNew(), flag != EnabledNew);
        EXPECT_EQ(g->isEnabled(), flag != IsEnabled);
        // The hot keys follow 0.1 s later, whatever changed.
        EXPECT_EQ(hotKeys.registered, before);
        // Just past the delay of 0.1 s. One more registration is expected even for classes where
        // no flag changed.
        advance(0.11);
        EXPECT_EQ(hotKeys.registered, before + 1);
        EXPECT_EQ(hotKeys.unregistered, hotKeys.registered);
    }
}

TEST_F(MenusTest, SeveralSelectedTriggersFlipOnceEach)
{
    PVLRootPreferencesWC& root = openWindow();
    QList<Gesture*> three{trigger(9), trigger(9), trigger(9)};
    for (Gesture* g : three)
        g->setIsEnabled(true);
    // The list selects all three and names the first as the selected trigger.
    root.setSelectedOverallTrigger(three[0]);
    // The first trigger is now in both selections. If it were flipped once for each, it would end
    // up enabled again, so the check for false below also catches a double flip.
    root.setMultiSelectedOverallTriggers(three);
    root.toggleDisableTrigger();
    for (Gesture* g : three)
        EXPECT_FALSE(g->isEnabled());
}

TEST_F(MenusTest, PresetSubmenuListsThePresetsAndMovesTheSelection)
{
    // No preset: an empty submenu.
    for (Preset* p : presets())
        context->deleteObject(p);
    {
        // The inner block keeps these names apart from those of the second window, which is opened
        // only after the two presets exist.
        PVLRootPreferencesWC& root = openWindow();
        QMenu* sub = root.window()->menuBar()->findChild<QMenu*>("Move Selected Triggers To Preset");
        ASSERT_TRUE(sub);
        EXPECT_TRUE(sub->actions().isEmpty());
    }
    Preset* a = PvlRows::addPreset(*context, "A", 2);
    Preset* b = PvlRows::addPreset(*context, "B", 1);
    PVLRootPreferencesWC& root = openWindow();
    QMenu* sub = root.window()->menuBar()->findChild<QMenu*>("Move Selected Triggers To Preset");
    QStringList titles;
    for (QAction* item : sub->actions())
        titles << item->text();
    // The count and the two titles are checked without an order, so the test does not depend on
    // how the submenu sorts its presets.
    EXPECT_EQ(titles.size(), 2);
    EXPECT_TRUE(titles.contains("A") && titles.contains("B"));
    Gesture* one = trigger(9);
    Gesture* two = trigger(9);
    one->setBelongsToPreset(a);
    two->setBelongsToPreset(a);
    root.setSelectedOverallTrigger(one);
    root.setMultiSelectedOverallTriggers({one, two});
    // titles was filled in the order of the actions, so the position of "B" in it is also the
    // position of its item.
    sub->actions().at(titles.indexOf("B"))->trigger();
    EXPECT_EQ(one->belongsToPreset(), b);
    // The second trigger is only in the multiple selection, which shows that the move covers the
    // whole selection and not just the main trigger.
    EXPECT_EQ(two->belongsToPreset(), b);
}

TEST_F(MenusTest, IconsAreSavedBesideTheChosenName)
{
    PVLRootPreferencesWC& root = openWindow();
    // A small single-coloured picture, encoded to PNG in memory, which can be recognised later by
    // one pixel.
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    Gesture* g = trigger(9);
    g->setIcondata2(png);
    root.setSelectedOverallTrigger(g);
    const QString dir = homePath() + "/icons";
    QDir().mkpath(dir);
    // The answer has to be queued before the command runs, since the panel takes its result from
    // there.
    desktop.queueSavePanelResponse({true, dir + "/chosen.png"});
    mainMenuItem(root, "saveIcons:")->trigger();
    advance(0.01);
    ASSERT_EQ(desktop.savePanelsShown().size(), 1);
    EXPECT_EQ(desktop.savePanelsShown().front().fileName, "icon.png");
    // The chosen path serves as a base name: "chosen.png" becomes "chosen_2.png" for this icon. As
    // the only file in the folder, it also shows that nothing was written under the plain name.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"chosen_2.png"});
    EXPECT_EQ(QImage(dir + "/chosen_2.png").pixelColor(0, 0), QColor(Qt::red));

    // Cancelled: nothing written.
    QDir(dir).removeRecursively();
    // The folder is emptied and made again, so that any file found afterwards must come from the
    // cancelled save.
    QDir().mkpath(dir);
    // The answer carries a path although it is a cancellation, so the flag alone has to stop the
    // write.
    desktop.queueSavePanelResponse({false, dir + "/other.png"});
    root.saveIcons();
    advance(0.01);
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
    // No trigger: nothing written.
    EXPECT_TRUE(PVLRootPreferencesWC::saveIconsOfTrigger(nullptr, dir + "/x.png").isEmpty());
}

TEST_F(MenusTest, PresetIndicatorsToggledTwiceReturn)
{
    // Stored before the window opens, because the menu item and the list are expected to start
    // from this value.
    defaults->setBool("PVLAlwaysShowPresetIndicators", true);
    PVLRootPreferencesWC& root = openWindow();
    auto* level1 = qobject_cast<PVLLevel1VC*>(root.columnController("PVLLevel1VC"));
    QAction* item = mainMenuItem(root, "showPresetIndicators:");
    ASSERT_TRUE(level1 && item);
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(level1->alwaysShowPresetIndicators());
    item->trigger();
    // Three places must agree after each toggle: the check mark, the flag of the list and the
    // stored setting.
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(level1->alwaysShowPresetIndicators());
    EXPECT_EQ(defaults->objectForKey("PVLAlwaysShowPresetIndicators").toInt(), 0);
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(level1->alwaysShowPresetIndicators());
    EXPECT_EQ(defaults->objectForKey("PVLAlwaysShowPresetIndicators").toInt(), 1);
}

TEST_F(MenusTest, EmulatingTheSelectedAppFlipsTheStoredSwitch)
{
    PVLRootPreferencesWC& root = openWindow();
    QAction* item = mainMenuItem(root, "toggleLockToApp:");
    // Nothing is stored beforehand in this test, so the item is expected to start unchecked.
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    // The check mark and the stored number move together: 1 after the first trigger, 0 after the
    // second.
    EXPECT_EQ(defaults->objectForKey("PVLLockToApp").toInt(), 1);
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(defaults->objectForKey("PVLLockToApp").toInt(), 0);
}

TEST_F(MenusTest, SettingsOpenThroughTheirInterfaceFileOnThePageAsked)
{
    PVLRootPreferencesWC& root = openWindow();
    // Without a settings window registered only the page is stored.
    root.showSettings();
    // The page is stored even though no window can be made, and settingsWC() stays null.
    EXPECT_EQ(defaults->stringForKey("PVLSettingsToOpen"), "PVLSettingsSimple");
    EXPECT_EQ(root.settingsWC(), nullptr);

    // Counts how often the factory below runs; the final check uses it to tell a reused window
    // from a new one.
    int made = 0;
    PVLInterfaceFiles::shared().registerScene("NewSettings", {"Settings", "QWidget", [&made](QWidget*) -> QObject* {
                                                                  ++made;
                                                                  return new QWidget;
                                                              }});
    // Registering a scene does not select it; this names the one to be made when the interface
    // file is opened.
    PVLInterfaceFiles::shared().setInitialScene("NewSettings", "Settings");
    mainMenuItem(root, "showSettings")->trigger();
    ASSERT_TRUE(root.settingsWC());
    EXPECT_TRUE(qobject_cast<QWidget*>(root.settingsWC())->isVisible());
    // A page asked by this window's top menu: the same window, on that page.
    auto* top = qobject_cast<PVLTopMenuVC*>(root.columnController("PVLTopMenuVC"));
    ASSERT_TRUE(top);
    // The top menu controller is passed as the sender, which ties the request to the window it
    // belongs to.
    center.post(PVLPreferencesNotifications::kShowSettings, static_cast<const QObject*>(top),
                {{"page", "PVLSettingsTrackpad"}});
    EXPECT_EQ(defaults->stringForKey("PVLSettingsToOpen"), "PVLSettingsTrackpad");
    // View > Snap Areas: the page where snap areas are made without a status area.
    mainMenuItem(root, "showSnapAreaSettings")->trigger();
    EXPECT_EQ(defaults->stringForKey("PVLSettingsToOpen"), "WindowSnappingSegue");
    // The menu item, the notification and the snap area item each asked for settings, yet the
    // window was made once and reused.
    EXPECT_EQ(made, 1);
}

TEST_F(MenusTest, HelpLinksOpenTheConfiguredAddresses)
{
    PVLRootPreferencesWC& root = openWindow();
    root.showCommunityPresets();
    root.showHelp();
    // The addresses are kept in the order of the calls, presets first and help second. Only the
    // path of one and the scheme of the other are checked.
    const QList<QUrl> opened = desktop.openedURLs();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].path(), "/c/setup-preset-sharing");
    EXPECT_EQ(opened[1].scheme(), "https");
}

} // namespace
