// The legacy window's controls of its small commands, found in the built window by name
// and driven as a user would: the settings' check boxes, buttons, colour wells, store
// chooser and remote password; the plug-in triggers' pop-up, the information buttons,
// the printout and support buttons, the icon buttons and the Touch Bar name entry.

#include "LegacyPrefsTestSupport.h"

#include "../app/StartupTestSupport.h"

#include "app/PVLRegisteredDefaults.h"
#include "app/startup/PVLEngineRegistry.h"
#include "app/ui/OTTreeController.h"
#include "input/mouse/PVLDrawingArchive.h"
#include "legacyprefs/PVLAttachedWindow.h"
#include "legacyprefs/PVLLegacyPanes.h"
#include "legacyprefs/PVLLegacyPrintout.h"
#include "legacyprefs/PVLLegacySmallCommands.h"
#include "legacyprefs/PVLLegacyTouchBarSettings.h"
#include "legacyprefs/PVLLegacyTouchBarTab.h"
#include "legacyprefs/PVLLegacyTriggerInformation.h"
#include "legacyprefs/PVLLegacyWebPanes.h"
#include "legacyprefs/PVLLegacyWindowControls.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "platform/core/UserDefaults.h"
#include "preferences/settings/PVLSettingsForm.h"
#include "preferences/settings/PVLSettingsPageParts.h"
#include "preferences/settings/PVLSettingsRemoteVCs.h"
#include "preferences/settings/PVLSettingsServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {

// Drives the built window's controls and compares what follows with stored defaults, saved rows
// and recorded calls. The fixture replaces the shared settings services with functions that only
// append a line to one list, so a test clears the list, clicks, and compares the exact lines and
// their order. A test first prepares rows and defaults, then calls open(), and looks controls up
// under the advanced settings or the trigger page. The services, the plug-in registry and the
// printer are shared by the whole process, so the tear-down puts empty ones back for the next
// test.
class LegacyWindowControlsTest : public LoggingLegacyPrefsTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first and the services are replaced afterwards, before a test
        // opens the window and clicks anything.
        LoggingLegacyPrefsTest::SetUp();
        PVLSettingsServices& s = PVLSettingsServices::shared();
        // The flag is formatted as a number, so switching on is recorded as "sync 1" and switching
        // off as "sync 0". The remote server's line below works the same way.
        s.enableSync = [this](bool on) { calls << QString("sync %1").arg(on); };
        s.removeCloudData = [this] { calls << "removeCloudData"; };
        s.resetSync = [this] { calls << "reset"; };
        s.synchronizeLoginItem = [this] { calls << "loginItem"; };
        s.setUpdateURL = [this] { calls << "updateURL"; };
        s.enableRemoteServer = [this](bool on) { calls << QString("remote %1").arg(on); };
        s.importSnapAreas = [this] { calls << "import"; };
        s.rebuildSnapAreaWindows = [this] { calls << "rebuildSnapAreas"; };
        s.updateStrokeColor = [this] { calls << "stroke"; };
        s.updateBackgroundColor = [this] { calls << "background"; };
        s.setRemotePassword = [this](const QString& digest) { calls << "password " + digest; };
    }
    void TearDown() override
    {
        // The recording functions hold a pointer to this fixture. They are dropped while it still
        // exists, or a later call through the shared services would reach a destroyed object.
        PVLSettingsServices::shared() = PVLSettingsServices();
        PVLPluginButton::registry() = {};
        PVLLegacyPrintout::printer() = {};
        WindowController::clearTouchBarCheckFlag();
        LoggingLegacyPrefsTest::TearDown();
    }
    // A control of the advanced settings by its object name.
    template <typename T> T* setting(const char* name)
    {
        // The search covers all descendants and needs both the name and the type to match. A miss
        // is reported with the name and still returned as null, because a fatal assertion cannot
        // be used in a function that returns a value.
        T* found = wc->panes()->snappingView()->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // A control of the trigger page by its object name.
    template <typename T> T* control(const char* name)
    {
        // The search starts at the parent of the tab view, so it reaches the tabs' own contents as
        // well as controls placed beside the tab view.
        T* found = wc->tabView()->parentWidget()->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // A row of the class in the global app, not yet saved.
    Gesture* unsavedRow() { return PvlRows::addTrigger(*context, global, master, 1, 0); }

    // Lines written by the replaced services, in the order of the calls. Tests clear it before an
    // action, so that a comparison covers that action alone.
    QStringList calls;
};

// ---- the settings panes

TEST_F(LegacyWindowControlsTest, TheToolbarToggleSwitchesBetweenTheSimpleAndAdvancedLayouts)
{
    open();
    settle();
    ASSERT_TRUE(wc->toolbarIdentifiers().contains(PVLLegacyPanes::kBasicSettings));
    QToolBar* bar = wc->toolbar();
    ASSERT_TRUE(bar);
    auto* advanced = bar->findChild<QToolButton*>("advancedToolbarButton");
    ASSERT_TRUE(advanced);
    // The test relies on starting in the simple layout, where the advanced toggle is off.
    // Otherwise the click below would not show a change.
    EXPECT_FALSE(advanced->isChecked());
    advanced->click();
    // The switch exchanges the toolbar's items. From here on the test asks the window for its
    // toolbar again and does not reuse the pointers taken before the click.
    settle();
    EXPECT_EQ(pvl::UserDefaults::standard().integerForKey("simpleOrAdvanced"), 1);
    EXPECT_TRUE(wc->toolbarIdentifiers().contains(PVLLegacyPanes::kAdvancedSettings));
    EXPECT_FALSE(wc->toolbarIdentifiers().contains(PVLLegacyPanes::kBasicSettings));
    // The new toolbar's toggle shows the advanced layout; its other button goes back.
    auto* simple = wc->toolbar()->findChild<QToolButton*>("simpleToolbarButton");
    ASSERT_TRUE(simple);
    EXPECT_TRUE(wc->toolbar()->findChild<QToolButton*>("advancedToolbarButton")->isChecked());
    simple->click();
    settle();
    EXPECT_EQ(pvl::UserDefaults::standard().integerForKey("simpleOrAdvanced"), 0);
    EXPECT_TRUE(wc->toolbarIdentifiers().contains(PVLLegacyPanes::kBasicSettings));
}

TEST_F(LegacyWindowControlsTest, SettingsCheckBoxesWriteTheirKeysAndRunTheirCommands)
{
    open();
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    const QString updates = QLatin1String(PVLRegisteredDefaults::kAutomaticallyChecksForUpdatesKey);
    const struct
    {
        const char* name;
        QString key;
        QStringList on, off; // the calls after checking and after unchecking
    } cases[] = {
        {"enableSyncCheckBox", "PVLDropboxSyncActive", {"sync 1"}, {"sync 0"}},
        {"disablePVLRemoteCheckBox", "PVLRemoteEnabled", {"remote 1"}, {"remote 0"}},
        // The login item follows later, on the main queue (after processEvents below).
        {"launchOnStartupCheckBox", "launchOnStartup", {"loginItem"}, {"loginItem"}},
        {"updateToBetaCheckBox", "updateToBeta", {"updateURL"}, {"updateURL"}},
        {"automaticUpdatesCheckBox", updates, {}, {}},
        {"enableDrawingCheckBox", "showDrawingsTab", {}, {}},
    };
    // Each box is clicked twice, so both directions are tested and the box ends in the state it
    // started with.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QCheckBox* box = setting<QCheckBox>(c.name);
        ASSERT_TRUE(box);
        // Both values of the list are computed before the first click. A box that starts unchecked
        // gives true, then false: the first click must match the "on" calls and the second the
        // "off" calls. A box that starts checked runs through the same pair in reverse.
        for (bool want : {!box->isChecked(), box->isChecked()}) {
            calls.clear();
            box->click();
            // Work put on the main queue runs here. Without this step the login item's call would
            // be missing from the comparison, or would turn up in the next round.
            processEvents();
            EXPECT_EQ(box->isChecked(), want);
            EXPECT_EQ(defaults.boolForKey(c.key), want);
            // An empty expected list is a check too: the boxes for automatic updates and drawings
            // must write their key without calling any of the recorded services.
            EXPECT_EQ(calls, want ? c.on : c.off);
        }
    }
}

TEST_F(LegacyWindowControlsTest, SettingsButtonsRunTheirCommands)
{
    open();
    const struct
    {
        const char* name;
        QStringList calls;
        QString page; // the end of the address opened, if any
        QString alert; // the title of the alert shown, if any
    } cases[] = {
        {"deleteCloudData", {"removeCloudData"}, {}, {}},
        {"resetSyncState", {"reset", "sync 0", "sync 1"}, {}, {}},
        {"importSnapAreas", {"import"}, {}, {}},
        {"resetSnapAreas", {"rebuildSnapAreas"}, {}, "Snap Areas Reset"},
        {"showSnapAreaHelpy", {}, "/pivolan-snap-areas/", {}},
        {"showDrawingInstructions", {}, "/docs/drawings.html", {}},
        {"remoteAppPageButton", {}, PVLLegacySmallCommands::kRemoteAppPageURL, {}},
        {"showCMDClickWarning", {}, {}, "CMD Click"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPushButton* button = setting<QPushButton>(c.name);
        ASSERT_TRUE(button);
        calls.clear();
        // The desktop keeps what earlier buttons opened, so the counts before the click are the
        // base for telling whether this click added exactly one entry or none.
        const qsizetype urls = desktop.openedURLs().size(), alerts = desktop.alertsShown().size();
        button->click();
        EXPECT_EQ(calls, c.calls);
        // An empty page means that the button must not open an address at all. The same holds for
        // an empty alert title below.
        if (c.page.isEmpty()) {
            EXPECT_EQ(desktop.openedURLs().size(), urls);
        } else {
            ASSERT_EQ(desktop.openedURLs().size(), urls + 1);
            // Only the end of the address is compared, so the host it is built on does not matter
            // here.
            EXPECT_TRUE(desktop.openedURLs().last().toString().endsWith(c.page));
        }
        if (c.alert.isEmpty()) {
            EXPECT_EQ(desktop.alertsShown().size(), alerts);
        } else {
            ASSERT_EQ(desktop.alertsShown().size(), alerts + 1);
            EXPECT_EQ(desktop.alertsShown().last().messageText, c.alert);
        }
    }
    // Picking a snap area for the selected trigger asks the snap-area controller, which
    // this fixture does not run: the pick is refused and logged.
    setting<QPushButton>("selectSnapArea")->click();
    // The count must be exactly one, so a refusal that is logged twice fails as well as one that
    // is not logged.
    EXPECT_EQ(pvlLoggedMessages(*logger, "PREFS").count("snap areas are not running: no snap area to pick"), 1);
    // The remote app's page marks the announcement as seen.
    EXPECT_TRUE(pvl::UserDefaults::standard().boolForKey(PVLLegacySmallCommands::kClickedOnNowAvailableImageKey));
    // The startup application button asks for an application.
    desktop.queueOpenPanelResponse({false, {}});
    const qsizetype panels = desktop.openPanelsShown().size();
    setting<QPushButton>("selectStartupApplication")->click();
    advance(0.1);
    EXPECT_EQ(desktop.openPanelsShown().size(), panels + 1);
}

TEST_F(LegacyWindowControlsTest, ColourWellsShowTheirOwnKeysColourAndStoreThePickByTag)
{
    // The stroke and the drawing background differ, so a well showing the other key's
    // colour shows.
    PVLSettingsPageParts::storeColor("PVLDrawingStrokeColor", Qt::green);
    // Both colours are stored before the window opens, so the wells have them to show from the
    // start. The two preview colours are not set by this test, and black and white are what their
    // wells show then.
    PVLSettingsPageParts::storeColor("PVLDrawingBackgroundColor", Qt::blue);
    open();
    const struct
    {
        int tag;
        const char* key;
        QColor shown;
        QStringList calls;
    } cases[] = {
        {1, "previewWindowBackgroundColor", Qt::black, {}},
        {2, "previewWindowBorderColor", Qt::white, {}},
        {3, "PVLDrawingStrokeColor", Qt::green, {"stroke"}},
        {4, "PVLDrawingBackgroundColor", Qt::blue, {"background"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The object name is built from the tag, so tag 3 looks for "colorWell3". The next check
        // makes sure that the pane's lookup by tag gives the same well.
        const std::string name = "colorWell" + std::to_string(c.tag);
        auto* well = setting<PVLSettingsColorWell>(name.c_str());
        ASSERT_TRUE(well);
        EXPECT_EQ(well, wc->panes()->colorWell(c.tag));
        EXPECT_EQ(well->color(), c.shown);
        calls.clear();
        // The opacity follows the tag, from 0.25 for tag 1 to 1.0 for tag 4. The four picks
        // therefore differ, and the comparison also shows that opacity survives storing.
        const QColor picked = QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.25f * c.tag);
        well->pick(picked);
        // Transparent is the fallback for a key with nothing stored. No pick is fully transparent,
        // so a pick that was not stored cannot pass.
        EXPECT_EQ(PVLDrawingArchive::colorForKey(QLatin1String(c.key), Qt::transparent), picked);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(LegacyWindowControlsTest, TheStoreChooserAndReloadSaveAndTheRemotePasswordGoesToTheServer)
{
    open();
    QComboBox* chooser = setting<QComboBox>("storeChooser");
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser, wc->panes()->storeChooser());
    // A choice saves what is pending and keeps the chosen store.
    unsavedRow();
    // Makes sure there is something to save, or the later check for no changes would prove
    // nothing.
    ASSERT_TRUE(context->hasChanges());
    // Takes an index that differs from the current one: 1 becomes 0, and anything else becomes 1.
    const int other = chooser->currentIndex() == 1 ? 0 : 1;
    chooser->setCurrentIndex(other);
    // Qt sends activated only when a user makes the choice, not when code sets the index, so the
    // test sends it by hand after moving the index.
    emit chooser->activated(other);
    // The stored number is the data attached to the item, which need not equal its position in the
    // list.
    EXPECT_EQ(pvl::UserDefaults::standard().integerForKey("PVLSyncCloudProvider"), chooser->itemData(other).toInt());
    EXPECT_FALSE(context->hasChanges());
    unsavedRow();
    // The reload button has to save pending rows too, so a fresh unsaved row was added just
    // before.
    setting<QPushButton>("changeStore")->click();
    EXPECT_FALSE(context->hasChanges());

    // The password field sits in the remote settings; Return hands the digest on.
    QLineEdit* password = setting<QLineEdit>("passwordField");
    ASSERT_TRUE(password);
    EXPECT_EQ(password, wc->passwordField());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    calls.clear();
    QTest::keyClicks(password, "s3cret");
    QTest::keyClick(password, Qt::Key_Return);
    // The service must receive the digest and not the typed text. Exactly one call is expected for
    // one press of Return.
    EXPECT_EQ(calls, QStringList{"password " + PVLSettingsPVLRemoteVC::passwordDigest("s3cret")});
    EXPECT_TRUE(password->text().isEmpty());
    // The field is emptied after the hand-over and nothing is left in the defaults under this key,
    // so the password is not kept there.
    EXPECT_FALSE(pvl::UserDefaults::standard().objectForKey("PVRPassword").isValid());
}

// ---- the trigger page

TEST_F(LegacyWindowControlsTest, ThePluginPopupSetsTheSelectedPluginRowsTrigger)
{
    // The registry is nested: an outer key, then a submenu title, then item numbers with their
    // titles. The items' tags are offset from these numbers, so the entry "5" titled "Five" is
    // found below as 3005.
    PVLPluginButton::registry() = [] {
        return QVariantMap{{"2", QVariantMap{{"Remote Buttons", QVariantMap{{"5", "Five"}, {"1", "One"}}}}}};
    };
    Gesture* row = PvlRows::addTrigger(*context, global, master, 3001, 3);
    ASSERT_TRUE(context->save());
    open();
    settle();
    wc->pvlAppController()->selectApp(global);
    // Selecting the app in the controller is followed by telling the window, so that its tables
    // show the rows of the global app.
    wc->appSelectionChanged();
    // The plug-in triggers' tab is reached from the other triggers' tab.
    wc->selectTabWithIdentifier(7);
    control<QPushButton>("showPluginTriggers")->click();
    // The plug-in tab is reached by a button and not by selecting an identifier, so the window's
    // index is brought up to date before it is compared.
    wc->updateSelectedIndex();
    ASSERT_EQ(wc->selectedIndex(), PVLLegacyWindowControls::kPluginTab);
    auto* popup = control<PVLPluginButton>("pluginButton");
    ASSERT_TRUE(popup);
    EXPECT_FALSE(popup->isEnabled()); // nothing selected
    QTreeView* table = wc->tableView(PVLLegacyWindowControls::kPluginTab);
    table->selectionModel()->select(table->model()->index(0, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The pop-up acts on the window's current object, so the test stops here if selecting the
    // table row did not make it current.
    ASSERT_EQ(wc->currentlySelectedObject(), row);
    EXPECT_TRUE(popup->isEnabled());
    EXPECT_EQ(popup->selectedTag(), 3001);
    EXPECT_EQ(popup->text(), pvl::PVLData::getGestureNameForID(3001));

    // Opening the menu and choosing "Five" sets the row's trigger and saves.
    QMenu* menu = popup->menu();
    // The menu is never shown on screen, so the signals around showing and hiding are sent by
    // hand. They enclose the choice in the order a real menu would send them.
    emit menu->aboutToShow();
    QAction* five = nullptr;
    for (QAction* item : menu->actions())
        if (PVLPluginButton::tagOf(item) == 3005)
            five = item;
    ASSERT_TRUE(five);
    five->trigger();
    emit menu->aboutToHide();
    EXPECT_EQ(row->gestureType(), 3005);
    EXPECT_EQ(popup->selectedTag(), 3005);
    // No pending changes are left, which shows that the choice was saved at once. The row must
    // also still be the selected one.
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(wc->currentlySelectedObject(), row);

    // The add button adds a plug-in row to the selected app.
    const int before = wc->treeController(PVLLegacyWindowControls::kPluginTab)->rowCount();
    control<QPushButton>("addPluginGesture")->click();
    EXPECT_EQ(wc->treeController(PVLLegacyWindowControls::kPluginTab)->rowCount(), before + 1);
}

TEST_F(LegacyWindowControlsTest, InformationButtonsCarryTheSelectedTriggerAndToggleThePanel)
{
    Gesture* trigger = PvlRows::addTrigger(*context, global, master, 7, 0);
    Gesture* attached = PvlRows::addTrigger(*context, global, master, 0, 0);
    // The attached action has trigger number 0 itself and belongs to the row with 7, so a tag of 7
    // can only come from its parent.
    attached->setParent(trigger);
    ASSERT_TRUE(context->save());
    open();
    settle();
    ASSERT_EQ(selectFirstRowOfGlobalTab(0), trigger);
    auto* info = control<QPushButton>("informationButton0");
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isEnabled());
    EXPECT_EQ(info->property("tag").toLongLong(), 7);
    // An attached action tells about its trigger.
    EXPECT_EQ(PVLLegacyWindowControls::informationTag(attached), 7);
    // Without a row the tag is 0 and nothing is dereferenced.
    EXPECT_EQ(PVLLegacyWindowControls::informationTag(nullptr), 0);

    WindowController::clearTouchBarCheckFlag();
    info->click();
    PVLLegacyTriggerInformation* panel = wc->triggerInformation();
    ASSERT_TRUE(panel->attachedWindow());
    // The expected page is built from the same number and name the row has, so a panel that opened
    // for another trigger would fail.
    EXPECT_EQ(panel->webInfoView()->requestedPage(),
              PVLLegacyWebPanes::triggerInformationPage(7, pvl::PVLData::getGestureNameForID(7)));
    info->click();
    EXPECT_FALSE(panel->attachedWindow());

    // Without a selection the button has nothing to tell.
    wc->tableView(0)->selectionModel()->clearSelection();
    EXPECT_FALSE(info->isEnabled());
    // Tab 0 was tested above. For these tabs only the presence of the button is checked.
    for (int tab : {1, 2, 3, 4, 5, 7, 8, 9, 10})
        EXPECT_TRUE(control<QPushButton>(QStringLiteral("informationButton%1").arg(tab).toLatin1().constData())) << tab;
}

TEST_F(LegacyWindowControlsTest, PrintSupportAndHelpButtonsRunTheirCommands)
{
    open();
    QString printed;
    // The printer receives the finished HTML, so nothing is printed. It writes to a local variable
    // of this test, which is why the fixture's tear-down removes it.
    PVLLegacyPrintout::printer() = [&](const QString& html) { printed = html; };
    control<QPushButton>("printGestures")->click();
    EXPECT_TRUE(printed.startsWith("<h1>Pivolan Gestures:</h1>")) << printed.toStdString();

    // The support menu pops up at the pointer with its first item under it.
    auto* controls = wc->findChild<PVLLegacyWindowControls*>();
    ASSERT_TRUE(controls);
    QMenu* popped = nullptr;
    // Catches the menu in place of showing it, since an open pop-up would wait for input.
    controls->popupMenu = [&](QMenu* menu) { popped = menu; };
    control<QPushButton>("showLegacySupportMenu")->click();
    ASSERT_TRUE(popped);
    QStringList titles;
    for (QAction* item : popped->actions())
        titles << item->text();
    EXPECT_EQ(titles, (QStringList{"Documentation", "Community Forum", "Report a Bug", "Export Debug Info", "Donate"}));
    // Cleared so that the next check can pass only if the named action brings up the menu again,
    // as the button did.
    popped = nullptr;
    wc->operations().performAction("showLegacySupportMenu:");
    ASSERT_TRUE(popped);
    qsizetype urls = desktop.openedURLs().size();
    // The menu's actions carry their command as object name, colon included, so the entry is found
    // without its visible title.
    popped->findChild<QAction*>("openCommunity:")->trigger();
    ASSERT_EQ(desktop.openedURLs().size(), urls + 1);
    EXPECT_TRUE(desktop.openedURLs().last().toString().endsWith("/community"));

    // The help buttons of the tabs open their pages.
    const std::pair<const char*, const char*> help[] = {
        {"showMouseButtonInstructions", "/docs/normal_mice_problems.html"},
        {"showDrawingInstructions", "/docs/drawings.html"},
        {"openSiriRemoteDocumentation", "/docs/siri_remote.html"},
    };
    for (const auto& [name, page] : help) {
        SCOPED_TRACE(name);
        urls = desktop.openedURLs().size();
        // A button of the same name exists in the settings for the drawing help. This lookup
        // starts at the trigger page and tests the one found there.
        control<QPushButton>(name)->click();
        ASSERT_EQ(desktop.openedURLs().size(), urls + 1);
        EXPECT_TRUE(desktop.openedURLs().last().toString().endsWith(QLatin1String(page)));
    }
}

TEST_F(LegacyWindowControlsTest, TheTouchBarTabShowsTheNameEntryByTheTransformerAndOpensTheIcons)
{
    StartupCalls touchBarCalls;
    std::shared_ptr<RecordingTouchBar> touchBar;
    // The factory has to be in place before createTouchBar asks for an engine. The test keeps its
    // own reference to the recording one.
    delegate->engineRegistry().touchBarCenter = [&] {
        touchBar = std::make_shared<RecordingTouchBar>(touchBarCalls);
        return touchBar;
    };
    delegate->createTouchBar();
    Gesture* button = PvlRows::addTrigger(*context, global, master, 629, 12, 1);
    // The orders 1, 2 and 3 fix the rows' positions, so the table below can address them as 0, 1
    // and 2.
    button->setOrder(1);
    Gesture* group = PvlRows::addTrigger(*context, global, master, 630, 12, 2);
    group->setOrder(2);
    Gesture* weather = PvlRows::addTrigger(*context, global, master, 651, 12, 3);
    weather->setOrder(3);
    ASSERT_TRUE(context->save());
    open();
    settle();
    auto* tab = wc->findChild<PVLLegacyTouchBarTab*>();
    ASSERT_TRUE(tab);
    QTreeView* table = wc->tableView(10);
    const struct
    {
        int row;
        Gesture* gesture;
        bool entry;
    } cases[] = {{0, button, false}, {1, group, true}, {2, weather, false}};
    ASSERT_EQ(selectFirstRowOfGlobalTab(10), button);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        table->selectionModel()->select(table->model()->index(c.row, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ASSERT_EQ(wc->currentlySelectedObject(), c.gesture);
        // Only the middle row, number 630, shows the name field and the emoji button. isHidden
        // reads the widget's own state, so the result does not depend on whether its parents are
        // on screen.
        EXPECT_EQ(tab->touchBarButtonNameField()->isHidden(), !c.entry);
        EXPECT_EQ(control<QPushButton>("showEmojs")->isHidden(), !c.entry);
    }

    // The icon collection opens beside the pointer and closes on the second click.
    WindowController::clearTouchBarCheckFlag();
    PVLLegacyTriggerInformation* panel = wc->triggerInformation();
    control<QPushButton>("showIcons")->click();
    ASSERT_TRUE(panel->attachedWindow());
    control<QPushButton>("showIcons")->click();
    EXPECT_FALSE(panel->attachedWindow());
    // The icon picker opens under its button (the collection where the picker is not
    // offered).
    control<QPushButton>("showIconSelection")->click();
    EXPECT_TRUE(panel->iconSelectorPopover() || panel->attachedWindow());
    // Either of the two may have been opened, so both are closed.
    panel->closeIconSelection();
    panel->closeAttachedWindow();
}

} // namespace
