// The legacy window's configuration sheets as the window opens and ends them: the action
// and trigger tables, the one-field sheets, the row-writing handlers, the command gate
// after every end, the choosers on the simulated open panel and the trigger settings
// sheet's variants.

#include "LegacyPrefsTestSupport.h"

#include "app/ui/PVLModalWithOneTextfieldWC.h"
#include "dispatch/conditions/PVLVariableConditionBuilder.h"
#include "legacyprefs/PVLCustomClickWindowController.h"
#include "legacyprefs/PVLGestureTraitsWindowController.h"
#include "legacyprefs/PVLLegacyChoosers.h"
#include "legacyprefs/PVLLegacyTouchBarSettings.h"
#include "legacyprefs/PVLLegacySheetDispatch.h"
#include "legacyprefs/PVLLegacyTriggerTables.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "legacyprefs/PVLSecondsSheet.h"
#include "legacyprefs/PVLSheet.h"
#include "legacyprefs/ShortcutForSpecificAppWC.h"
#include "model/Gesture.h"
#include "model/PVLFile.h"
#include "model/Trait.h"
#include "model/lifecycle/PVLStoreEngines.h"
#include "platform/desktop/ChooserPanel.h"
#include "platform/sim/SimDesktop.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTreeView>
#include <QtTest/QTest>

namespace {

namespace Dispatch = PVLLegacySheetDispatch;

// Stands in for the hot key engine and writes each register and unregister call into one list, so
// a test can check that nothing was called yet as well as the order of the calls.
// unregisterAllNotNeeded() is left out of the list on purpose of counting: it has no effect here.
class CountingHotKeys : public PVLHotKeyRegistration
{
public:
    void unregisterAll() override { calls << "unregister"; }
    void registerAllHotKeys() override { calls << "register"; }
    void unregisterAllNotNeeded() override { }
    QStringList calls;
};

} // namespace

// Shared ground of the sheet tests. A test makes a row with selected(), starts an opener with
// run(), finds the visible sheet with sheet() or oneField(), ends it and calls ended() before it
// looks at the row, the window's gate or the next sheet.
class LegacySheetDispatchTest : public LoggingLegacyPrefsTest
{
protected:
    void SetUp() override
    {
        LoggingLegacyPrefsTest::SetUp();
        PVLSheets::registerLegacySheets();
        // The chooser code gets a plain pointer to this fixture's panel, so the panel has to stay
        // installed no longer than the fixture lives.
        pvl::setChooserPanel(&panel);
    }
    void TearDown() override
    {
        // Taken out before the base class tears down and before the panel member is destroyed, so
        // no later chooser can reach a panel that is gone.
        pvl::setChooserPanel(nullptr);
        LoggingLegacyPrefsTest::TearDown();
    }

    // A Magic Mouse trigger row of the global app with the action, shown and selected in
    // the window's tab (0: Magic Mouse).
    Gesture* selected(qint64 action, const QString& launchPath = {}, int tab = 0, qint64 type = 1)
    {
        // The tab number and the trigger class stored in the row are different numberings: tab 2
        // takes class 9, tab 3 class 2 and tab 7 class 11, while a tab not named here falls back
        // to class 0. A row with the wrong class would not match the tab it is looked up in below.
        const qint64 triggerClass = tab == 1 ? 1 : tab == 2 ? 9 : tab == 3 ? 2 : tab == 7 ? 11 : 0;
        Gesture* row = PvlRows::addTrigger(*context, global, master, type, triggerClass, action);
        row->setLaunchPath(launchPath);
        EXPECT_TRUE(context->save());
        // The window is opened on the first call and reused afterwards, so a test that loops over
        // cases works on one window throughout.
        if (!wc)
            open();
        settle();
        wc->pvlAppController()->selectApp(global);
        wc->appSelectionChanged();
        wc->selectTabWithIdentifier(tab);
        settle();
        PVLLegacyTabModel* m = wc->triggerTables().model(tab);
        // Takes the first row of the tab's controller and maps it to the index the table view
        // uses. The new row therefore has to come first, which is why the looping tests delete
        // their row before they ask for the next one.
        const QModelIndex index = m->mapFromSource(m->controller()->indexForIndexPath({0}));
        wc->tableView(tab)->selectionModel()->select(index,
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Catches a leftover row in the same tab: the selection would then land on that row, and
        // the test would go on with the wrong object.
        EXPECT_EQ(wc->currentlySelectedObject(), row);
        return row;
    }
    void run(const QString& operation)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
        // still check that a sheet is there before they use it.
        ASSERT_TRUE(wc->operations().answersAction(operation)) << operation.toStdString();
        wc->operations().performAction(operation);
        processEvents();
    }
    template <class T> T* shown() const
    {
        // Searches all descendants of the window and skips hidden ones, because a sheet that has
        // ended may still exist as a hidden child until its deferred deletion is carried out.
        // Gives null when no widget of the type is visible.
        for (T* w : wc->window()->findChildren<T*>())
            if (w->isVisible())
                return w;
        return nullptr;
    }
    PVLSheetWindow* sheet() const { return shown<PVLSheetWindow>(); }
    PVLModalWithOneTextfieldWC* oneField() const { return shown<PVLModalWithOneTextfieldWC>(); }
    // Lets ended sheets go.
    void ended()
    {
        processEvents();
        // A deleteLater() posted outside a running event loop is not carried out by ordinary event
        // processing, so the deferred deletions are sent explicitly. Without this, ended sheets
        // would pile up as children of the window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Answers are queued here before a chooser is opened, and shown() afterwards gives the
    // requests the choosers made.
    pvl::SimChooserPanel panel;
    QStringList logged(const QString& tag)
    {
        // Flushed first, so that lines still waiting to be written are part of the counts.
        PVLLogFlush();
        return pvlLoggedMessages(*logger, tag);
    }
};

// ---- the action table of configureCurrentAction:

TEST_F(LegacySheetDispatchTest, EveryConfiguredActionHasItsOpenerAndNoOtherActionHasOne)
{
    // Several actions may share an opener, such as 118 and 193 for the paste sheet or 172 and 253
    // for the AppleScript sheet. The opposite never occurs: an action has at most one opener.
    const QMap<qint64, QString> expected{
        {49, "chooseLaunchApp:"},
        {59, "showURLSheet:"},
        {118, "showPasteCustomTextSheet:"},
        {119, "showCustomClickSheet:"},
        {124, "showMenubarClickSheet:"},
        {128, "showSendShortcutToAppSheet:"},
        {129, "showDelaySheet:"},
        {136, "showDistributedNotificationSheet:"},
        {137, "showTerminalCommandSheet:"},
        {138, "chooseWorkflow:"},
        {139, "showPresetSheet:"},
        {144, "showDisableGestureRecognitionSheet:"},
        {153, "showMousePositionSheet:"},
        {157, "chooseOpenAppWithApp:"},
        {159, "chooseUnlockScreenPassword:"},
        {162, "showContextMenuClickSheet:"},
        {169, "showScreenshotConfigurator:"},
        {172, "showAppleScriptSheet:"},
        {176, "chooseOpenFolderWithApp:"},
        {177, "chooseShowHideApp:"},
        {193, "showPasteCustomTextSheet:"},
        {195, "showAppleScriptSheetBackground:"},
        {205, "showOpenTouchBarGroupSheet:"},
        {206, "showShellTaskConfigurator:"},
        {246, "showTerminalCommandSheetBlocking:"},
        {248, "selectNamedTriggerSheet:"},
        {249, "showFloatingHTMLConfigurator:"},
        {250, "showCustomPasteConfigurator:"},
        {251, "showCustomMoveResizeConfigurator:"},
        {252, "showAppleScriptSheetBackground:"},
        {253, "showAppleScriptSheet:"},
        {254, "configureHUDAction:"},
        {255, "configureHapticFeedbackAction:"},
        {258, "showTogglePresetSheet:"},
        {268, "showSaveWindowLayoutSheet:"},
    };
    open();
    // Runs past both ends of the table. For an action that is not in it, expected.value() gives an
    // empty string, so the same comparison also proves that no further action has an opener: 50
    // must give an empty name, 49 "chooseLaunchApp:".
    for (qint64 action = -1; action <= 400; ++action) {
        EXPECT_EQ(Dispatch::openerForAction(action), expected.value(action)) << action;
        // A name in the table is not enough: the open window must also answer to it, or
        // configuring the action would lead nowhere.
        if (expected.contains(action)) {
            EXPECT_TRUE(wc->operations().answersAction(expected.value(action))) << action;
        }
    }
}

// ---- the one-field sheets

TEST_F(LegacySheetDispatchTest, OneFieldSheetsPreloadTheirRowAndWriteOnlyOnOk)
{
    // One row of the table: the trigger as it is before the sheet opens, the text the field must
    // start with, the text typed and the code the sheet ends with, then two keys of the row with
    // the values they must hold afterwards.
    struct Case
    {
        const char* opener;
        qint64 action;
        const char* launchPath;
        qint64 type;
        const char* gestureConfig;
        const char* field; // null: the sheet's initial text
        int code;
        const char* typed;
        const char* key;
        QVariant stored;
        const char* numberKey;
        qint64 number;
    };
    // An OK also sets the number that belongs to the opener, whatever the row had before: the
    // terminal sheet turns action 246 into 137, the blocking one turns 137 into 246, and the
    // serial number sheet makes gestureType 641 out of 1. Codes 0 and -1 both count as cancel and
    // leave text and number as they were. An empty text is stored on OK like any other.
    const Case cases[] = {
        // A context-menu path is no URL: the URL sheet starts with its instruction.
        {"showURLSheet:", 162, "Edit;Copy", 1, "", nullptr, 1, "https://example.org", "launchPath",
         "https://example.org", "action", 59},
        {"showURLSheet:", 59, "https://a.example", 1, "", "https://a.example", -1, "x", "launchPath",
         "https://a.example", "action", 59},
        {"showContextMenuClickSheet:", 162, "Share;Mail;", 1, "", "Share;Mail;", 1, "Share;(2)", "launchPath",
         "Share;(2)", "action", 162},
        {"showMenubarClickSheet:", 124, "", 1, "", nullptr, 1, "File;New", "launchPath", "File;New", "action", 124},
        {"showOpenTouchBarGroupSheet:", 205, "Group", 1, "", "Group", 1, "Other", "launchPath", "Other", "action", 205},
        {"selectNamedTriggerSheet:", 248, "", 1, "", "", 1, "Named", "launchPath", "Named", "action", 248},
        {"showTerminalCommandSheet:", 246, "ls", 1, "", "ls", 1, "pwd", "launchPath", "pwd", "action", 137},
        {"showTerminalCommandSheetBlocking:", 137, "ls", 1, "", "ls", 1, "", "launchPath", "", "action", 246},
        {"showDistributedNotificationSheet:", 1, "old", 1, "", "", 0, "n", "launchPath", "old", "action", 1},
        // A notification trigger that keeps its name in launchPath moves it on OK.
        {"showReceiveNotificationSheet:", 1, "com.example.note", 607, "", "com.example.note", 1, "com.example.note",
         "gestureConfig", "com.example.note", "gestureType", 607},
        {"showSerialNumberSheet:", 1, "", 1, "", "", 1, "C02X", "gestureConfig", "C02X", "gestureType", 641},
        {"showSerialNumberSheet:", 1, "", 641, "C01", "C01", -1, "C02", "gestureConfig", "C01", "gestureType", 641},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opener);
        Gesture* row = selected(c.action, c.launchPath, 0, c.type);
        row->setGestureConfig(c.gestureConfig);
        // Saved before the sheet opens, so that the check for unsaved changes at the end speaks
        // about the sheet alone and not about this preparation.
        ASSERT_TRUE(context->save());
        run(c.opener);
        PVLModalWithOneTextfieldWC* sheet = oneField();
        ASSERT_TRUE(sheet);
        EXPECT_FALSE(wc->enableWCUndoManager());
        const Dispatch::OneFieldSheet* entry = Dispatch::oneFieldSheet(c.opener);
        ASSERT_TRUE(entry);
        // A case without a field text expects what initialFieldText() gives for no row at all,
        // which is the sheet's own starting text. An empty string in the table is different: there
        // the field must really be empty.
        EXPECT_EQ(sheet->textField()->text(), c.field ? QString(c.field) : Dispatch::initialFieldText(*entry, nullptr));
        EXPECT_EQ(sheet->labelString(), Dispatch::labelFor(*entry));
        EXPECT_FALSE(sheet->labelString().isEmpty());
        sheet->textField()->setText(c.typed);
        // Ends the sheet with the raw code instead of pressing a button, which lets the table
        // cover 1, 0 and -1 in the same way.
        sheet->done(c.code);
        ended();
        EXPECT_TRUE(wc->enableWCUndoManager());
        // Read by key, because the sheets write to different places: most to launchPath, the
        // notification trigger and serial number sheets to gestureConfig.
        EXPECT_EQ(row->valueForKey(c.key), c.stored);
        EXPECT_EQ(row->valueForKey(c.numberKey).toLongLong(), c.number);
        EXPECT_EQ(context->hasChanges(), false) << "an OK saves, a cancel changes nothing";
        // The next case selects the first row of the same tab, so this one has to be gone by then.
        context->deleteObject(row);
        ASSERT_TRUE(context->save());
    }
    // Both counts run over the whole table, as the log is not emptied between the cases.
    EXPECT_EQ(logged("SHTONOTI").count("SHOW"), 3);
    EXPECT_EQ(logged("SHTOTerminal").count("SHOW"), 3);
}

TEST_F(LegacySheetDispatchTest, TheMenubarHelpNamesThePositionOfTheSystemItsRunningOn)
{
    const Dispatch::OneFieldSheet* entry = Dispatch::oneFieldSheet("showMenubarClickSheet:");
    ASSERT_TRUE(entry);
    // The label is made anew at each call: the same entry gives "(2);(2)" or "(1);(2)" depending
    // on the flag at that moment. No window is needed for it.
    delegate->setRunningOnMojave(true);
    EXPECT_TRUE(Dispatch::labelFor(*entry).contains("(2);(2)"));
    delegate->setRunningOnMojave(false);
    EXPECT_TRUE(Dispatch::labelFor(*entry).contains("(1);(2)"));
    EXPECT_TRUE(Dispatch::labelFor(*Dispatch::oneFieldSheet("showContextMenuClickSheet:"))
                    .startsWith("Using this you can trigger context-menu items"));
}

// ---- the row-writing handlers

TEST_F(LegacySheetDispatchTest, TheDelayAndPauseSheetsStoreTheirOwnNumberFormats)
{
    // Like the table of the one-field sheets, but with the seconds the sheet's model must hold
    // after loading, and with a null text for a value that is accepted as it was loaded.
    struct Case
    {
        const char* opener;
        qint64 action;
        const char* launchPath;
        double loaded;
        const char* typed; // null: accepted unchanged
        int code;
        const char* stored;
        qint64 storedAction;
    };
    // The two sheets write seconds differently. A delay gets six decimals, so 0.5 becomes
    // "0.500000" and 2 becomes "2.000000"; a pause gets two, so 0.5 becomes "0.50". A cancel keeps
    // the old string exactly, as with "0.1" and "1.25", and does not bring it into the sheet's
    // format.
    const Case cases[] = {
        {"configureCurrentAction:", 129, "0.1", 0.1, "0.5", 1, "0.500000", 129},
        {"configureCurrentAction:", 129, "0.1", 0.1, "0.5", -1, "0.1", 129},
        {"showDelaySheet:", 1, "", 0, "2", 1, "2.000000", 129},
        // Another action's launch path is no pause: it starts at 0.5 seconds.
        {"showDisableGestureRecognitionSheet:", 1, "7", 0.5, nullptr, 1, "0.50", 144},
        {"configureCurrentAction:", 144, "1.25", 1.25, nullptr, 0, "1.25", 144},
        {"configureCurrentAction:", 144, "1.25", 1.25, "3", -1, "1.25", 144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.opener) + " " + c.launchPath);
        Gesture* row = selected(c.action, c.launchPath);
        row->setShortcut("cmd-x");
        ASSERT_TRUE(context->save());
        run(c.opener);
        PVLSheetWindow* window = sheet();
        ASSERT_TRUE(window);
        // A cast to a reference throws when the window holds another kind of sheet, so a wrong
        // sheet fails here and not in the checks that follow.
        auto& model = dynamic_cast<PVLSecondsSheet&>(window->model());
        EXPECT_DOUBLE_EQ(model.seconds, c.loaded);
        EXPECT_FALSE(wc->enableWCUndoManager());
        if (c.typed)
            model.setFieldValue(PVLSecondsSheet::kField, c.typed);
        // An OK goes through the model's confirm(), which is what takes over the typed value; the
        // other codes end the window directly, without the model being asked to save.
        if (c.code == 1)
            model.confirm();
        else
            window->done(c.code);
        ended();
        EXPECT_TRUE(wc->enableWCUndoManager());
        EXPECT_EQ(row->launchPath(), c.stored);
        EXPECT_EQ(row->action(), c.storedAction);
        EXPECT_FALSE(context->hasChanges());
        // Storing a delay takes the row's shortcut away. The shortcut "cmd-x" was set above so
        // that this can be seen.
        if (c.storedAction == 129 && c.code == 1) {
            EXPECT_EQ(row->shortcut(), "");
        }
        context->deleteObject(row);
        ASSERT_TRUE(context->save());
    }
    // Typed into the field and Return: saved.
    Gesture* typed = selected(129, "0.1");
    run("configureCurrentAction:");
    ASSERT_TRUE(sheet());
    auto* edit = qobject_cast<QLineEdit*>(sheet()->fieldWidget(PVLSecondsSheet::kField));
    ASSERT_TRUE(edit);
    // The loaded "0.1" is selected first, so that the typed text replaces it and is not added to
    // it.
    edit->selectAll();
    QTest::keyClicks(edit, "0.5");
    QTest::keyClick(edit, Qt::Key_Return);
    ended();
    EXPECT_EQ(typed->launchPath(), "0.500000");
    EXPECT_TRUE(wc->enableWCUndoManager());
    // Three delay sheets from the table and the one typed into by key make four; the pause sheet
    // comes up three times, all from the table.
    EXPECT_EQ(logged("SHDelay").count("SHOW"), 4);
    EXPECT_EQ(logged("DisableGestureRec").count("SHOW"), 3);
}

TEST_F(LegacySheetDispatchTest, CustomClickStringsDecodeWithTheLaterDigitWinning)
{
    struct Case
    {
        const char* launchPath;
        qint64 index;
    };
    // The first three digits stand for the click, the rest is the modifier mask. A 1 in the first,
    // second or third place gives index 0, 1 or 2, while a 2 or 3 in the first place gives 3 or 4.
    // In "2010" the first digit alone would give 3, but the 1 in the third place comes later and
    // wins, so the index is 2.
    for (const Case c :
         {Case{"1000", 0}, Case{"0100", 1}, Case{"0010", 2}, Case{"2010", 2}, Case{"3000", 4}, Case{"2000", 3}}) {
        SCOPED_TRACE(c.launchPath);
        Gesture* row = selected(119, c.launchPath);
        row->setAdditionalActionString("1");
        run("configureCurrentAction:");
        PVLSheetWindow* window = sheet();
        ASSERT_TRUE(window);
        auto& model = dynamic_cast<PVLCustomClickWindowController&>(window->model());
        EXPECT_EQ(model.selectedMouseClickIndex, c.index);
        // What follows the third digit: each of these strings ends in a single "0".
        EXPECT_EQ(model.modifierBitmask, "0");
        // Comes from additionalActionString, not from the click string.
        EXPECT_EQ(model.customClickUpDownMode, 1);
        window->done(-1);
        ended();
        EXPECT_TRUE(wc->enableWCUndoManager());
        EXPECT_EQ(row->launchPath(), c.launchPath) << "a cancel writes nothing";
        context->deleteObject(row);
        ASSERT_TRUE(context->save());
    }
    // A right click with the command modifier, only on mouse up.
    Gesture* row = selected(1, "", 0);
    row->setShortcut("cmd-k");
    run("showCustomClickSheet:");
    auto& model = dynamic_cast<PVLCustomClickWindowController&>(sheet()->model());
    model.selectedMouseClickIndex = 2;
    model.modifierBitmask = "1048576";
    model.customClickUpDownMode = 2;
    // Index 2 writes "001" and the mask is appended without a separator, which gives "0011048576".
    // The mouse-up mode goes to additionalActionString as "2", the action becomes 119 and the
    // shortcut is cleared.
    model.save();
    ended();
    EXPECT_EQ(row->launchPath(), "0011048576");
    EXPECT_EQ(row->additionalActionString(), "2");
    EXPECT_EQ(row->action(), 119);
    EXPECT_EQ(row->shortcut(), "");
    EXPECT_FALSE(context->hasChanges());
    const QStringList lines = logged("CUSTOMCLICK");
    // Six sheets were cancelled and one was saved. The SAVE line is counted for the cancelled ones
    // too, so it tells that a sheet ended and does not prove that the row was written.
    EXPECT_EQ(lines.count("SHOW"), 7);
    EXPECT_EQ(lines.count("SAVE"), 7);
}

TEST_F(LegacySheetDispatchTest, TheSendShortcutSheetRoutesKeysWhileOpenAndClearsItselfAtTheEnd)
{
    Gesture* row = selected(128, "org.example.app");
    row->setShortcut("cmd-a");
    ASSERT_TRUE(context->save());
    run("configureCurrentAction:");
    PVLSheetWindow* window = sheet();
    ASSERT_TRUE(window);
    // While this sheet is open the window names it as its modal controller; this must be null
    // again after a cancel as well as after an OK, or keys would still be routed to a sheet that
    // has ended.
    EXPECT_EQ(wc->modalWindowController(), window);
    window->model().cancel();
    ended();
    EXPECT_EQ(wc->modalWindowController(), nullptr);
    EXPECT_EQ(row->launchPath(), "org.example.app");
    EXPECT_EQ(row->shortcut(), "cmd-a");

    // OK with no app chosen and not the app under the cursor: no application is named.
    run("showSendShortcutToAppSheet:");
    auto& model = dynamic_cast<ShortcutForSpecificAppWC&>(sheet()->model());
    // The row still names org.example.app from the cancelled round, so the path is emptied here to
    // get an OK without an application.
    model.appPath.clear();
    model.sendToApplicationUnderCursor = false;
    model.save();
    ended();
    EXPECT_EQ(wc->modalWindowController(), nullptr);
    // Null and not merely empty: the old application name is removed from the row, while the
    // action stays 128.
    EXPECT_TRUE(row->launchPath().isNull());
    EXPECT_EQ(row->action(), 128);
    EXPECT_TRUE(wc->enableWCUndoManager());
}

// The activation-group editor opens from the app list's menu on the group it names and
// from its opener on a new group; the Touch Bar settings open from theirs. Each is a
// sheet of the window that closes the gate and opens it again when it ends.
TEST_F(LegacySheetDispatchTest, TheActivationGroupEditorAndTheTouchBarSettingsOpenAsSheets)
{
    // Saved before the window is opened by selected(), so that the group is already in the app
    // list when its row is looked up.
    APP* group = PvlRows::addApp(*context, "group.one", {master}, "Group One");
    group->setProcessMatchMode(3);
    ASSERT_TRUE(context->save());
    selected(1, "");
    const int groupRow = int(wc->pvlAppController()->allApps().indexOf(group));
    ASSERT_GE(groupRow, 0);

    // Shared by the three dialogs of this test: the gate must be closed while the dialog is open,
    // and rejecting it must open the gate again.
    const auto endsAndOpensTheGate = [&](QDialog* dialog) {
        EXPECT_FALSE(wc->enableWCUndoManager());
        dialog->reject();
        ended();
        EXPECT_TRUE(wc->enableWCUndoManager());
    };
    QMenu menu;
    wc->triggerTables().fillAppListMenu(&menu, groupRow);
    QAction* edit = nullptr;
    // Found by the beginning of its title, since the rest of the text is not fixed here. The entry
    // must also be visible, as an entry can be in the menu and still be hidden.
    for (QAction* action : menu.actions())
        if (action->text().startsWith("Edit Activation Group"))
            edit = action;
    ASSERT_TRUE(edit && edit->isVisible());
    edit->trigger();
    processEvents();
    auto* editor = shown<PVLVariableConditionBuilder>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->app(), group);
    EXPECT_EQ(editor->parentWidget(), wc->window());
    endsAndOpensTheGate(editor);
    EXPECT_EQ(shown<PVLVariableConditionBuilder>(), nullptr);

    run("createActivationGroup:");
    editor = shown<PVLVariableConditionBuilder>();
    ASSERT_TRUE(editor);
    // No group on the editor means that it makes a new one, while the menu entry above handed it
    // the existing group.
    EXPECT_EQ(editor->app(), nullptr);
    endsAndOpensTheGate(editor);

    ASSERT_TRUE(Dispatch::open(*wc, "showTouchBarSettings:"));
    processEvents();
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->model().className(), PVLTouchBarSettingsWC::kClassName);
    endsAndOpensTheGate(sheet());
    EXPECT_EQ(sheet(), nullptr);
}

// ---- the gate and the class sheets

TEST_F(LegacySheetDispatchTest, EverySheetClosesTheGateWhileOpenAndEveryEndOpensIt)
{
    selected(1, "");
    for (const Dispatch::ClassSheet& entry : Dispatch::classSheets()) {
        SCOPED_TRACE(entry.opener);
        // Each sheet is opened twice, as an OK and a cancel may take different paths and both have
        // to open the gate again.
        for (int code : {1, -1}) {
            ASSERT_TRUE(Dispatch::open(*wc, entry.opener));
            processEvents();
            QDialog* dialog = shown<QDialog>();
            if (!dialog) {
                // Sheets of subsystems this program does not register open nothing.
                EXPECT_TRUE(wc->enableWCUndoManager());
                // With nothing opened there is nothing to end, so the second code is skipped. What
                // matters is that the gate was not left closed for a sheet that never came up.
                break;
            }
            // Some sheets are marked as keeping the gate and leave it open while they are shown.
            // The menu command is the practical proof: it is carried out exactly when the gate is
            // open.
            EXPECT_EQ(wc->enableWCUndoManager(), entry.keepsGate);
            EXPECT_EQ(wc->performMenuAction("disableShortcutFetchX"), entry.keepsGate);
            dialog->done(code);
            ended();
            EXPECT_TRUE(wc->enableWCUndoManager());
            EXPECT_EQ(shown<QDialog>(), nullptr);
        }
    }
    for (const Dispatch::OneFieldSheet& entry : Dispatch::oneFieldSheets()) {
        ASSERT_TRUE(Dispatch::open(*wc, entry.opener));
        ASSERT_TRUE(oneField()) << entry.opener;
        EXPECT_FALSE(wc->enableWCUndoManager());
        // Uses the sheet's own cancel(), the way out that the table of one-field cases, which ends
        // sheets by code, does not take.
        oneField()->cancel();
        ended();
        EXPECT_TRUE(wc->enableWCUndoManager()) << entry.opener;
    }
    // A name nobody registered: a log line and nothing else.
    ASSERT_TRUE(Dispatch::open(*wc, "showSaveWindowLayoutSheet:"));
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_TRUE(wc->enableWCUndoManager());
    EXPECT_TRUE(
        logged("LEGACYSHEET").contains("no sheet PVLWindowLayoutSaver for showSaveWindowLayoutSheet:: nothing opened"));
}

TEST_F(LegacySheetDispatchTest, TheDispatcherPicksTheSheetOfTheTriggerType)
{
    // With menu set, the row starts as type 1 and the type is handed over as a choice from the
    // menu; without it, the row already has the type. The last field tells whether the dispatcher
    // must have saved by the time the sheet is up.
    struct Case
    {
        qint64 type;
        bool menu;
        const char* sheet; // class name, "one-field" or null for none
        bool saved;
    };
    const Case cases[] = {
        {607, false, "one-field", false},
        {643, false, "PVLNamedTriggerConfigurator", false},
        {609, false, "PVLMoveMouseToCornerWC", false},
        {610, false, "PVLMoveMouseToCornerWC", false},
        {611, false, "PVLMoveMouseToCornerWC", false},
        {612, false, "PVLMoveMouseToCornerWC", false},
        {641, false, "one-field", false},
        {616, true, "PVLBluetoothLEConfigurator", true},
        {617, true, "PVLBluetoothLEConfigurator", true},
        {618, true, "PVLBluetoothLEConfigurator", true},
        {619, true, "PVLBluetoothLEConfigurator", true},
        {660, true, nullptr, true},
        {661, true, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Gesture* row = selected(1, "", 7, c.menu ? 1 : c.type);
        // Left unsaved on purpose. If the dispatcher saves, this change goes with it and the
        // context is clean; if it only opens a sheet, the change is still pending. This is how the
        // two ways are told apart below.
        row->setDesc("changed");
        // A type handed over is written to the row before the sheet is chosen, so that type 616
        // ends up in a row that was made with 1. Types 660 and 661 are stored in the same way,
        // though no sheet belongs to them.
        Dispatch::showAppropriateSheetForSelectedGesture(*wc, c.menu ? std::optional<qint64>(c.type) : std::nullopt);
        processEvents();
        EXPECT_EQ(row->gestureType(), c.type);
        EXPECT_EQ(context->hasChanges(), !c.saved);
        // Brings the three outcomes to one string that the table can be compared with: a one-field
        // sheet, the class name of another sheet, or an empty string for none.
        const QString opened = oneField() ? QString("one-field") : sheet() ? sheet()->model().className() : QString();
        EXPECT_EQ(opened, c.sheet ? QString(c.sheet) : QString());
        if (oneField())
            oneField()->cancel();
        if (sheet())
            sheet()->done(-1);
        ended();
        EXPECT_TRUE(wc->enableWCUndoManager());
        // Also clears away the description change that the cases without a menu choice left
        // pending.
        context->deleteObject(row);
        ASSERT_TRUE(context->save());
    }
    // One for each of the types 609 to 612, which share a sheet class.
    EXPECT_EQ(logged("MOTOCO").count("SHOW"), 4);
}

// ---- the choosers

TEST_F(LegacySheetDispatchTest, ChoosersStoreFileURLStringsAndReportWhatTheyCannotStore)
{
    const QString home = homePath();
    ASSERT_TRUE(QDir(home).mkpath("Apps/My App"));
    QFile named(home + "/a b.txt");
    ASSERT_TRUE(named.open(QIODevice::WriteOnly));
    named.write("bytes");
    named.close();
    // The slash is kept out of the escaping so that the path stays readable as a path, the blank
    // becomes "%20", and a directory gets a slash at its end. The home path is escaped too, since
    // its characters are not known in advance.
    const QString folderURL = "file://" + QUrl::toPercentEncoding(home, "/") + "/Apps/My%20App/";
    EXPECT_EQ(PVLLegacyChoosers::fileURLString(home + "/Apps/My App"), folderURL);

    Gesture* row = selected(1, "");
    row->setShortcut("cmd-o");
    ASSERT_TRUE(context->save());
    // Queues the panel's next answer and so has to be called before the chooser is run. The second
    // argument is the state of the checkbox that asks for a copy.
    const auto answer = [&](QStringList paths, bool copy = false) {
        pvl::ChooserPanelResponse r;
        r.panel.ok = true;
        r.panel.paths = paths;
        r.accessoryChecked = copy;
        panel.queueResponse(r);
    };

    answer({home + "/Apps/My App"});
    run("chooseOpenFolderWithApp:");
    advance(0.1);
    EXPECT_EQ(row->launchPath(), folderURL);
    EXPECT_EQ(row->action(), 176);
    EXPECT_EQ(row->shortcut(), "");
    EXPECT_FALSE(context->hasChanges());
    EXPECT_TRUE(panel.shown().last().canChooseDirectories);

    // A copied file keeps the escape of its blank in its name.
    answer({home + "/a b.txt"}, true);
    run("configureCurrentAction:"); // 176: the open-with chooser again
    advance(0.1);
    answer({home + "/a b.txt"}, true);
    run("chooseLaunchApp:");
    advance(0.1);
    EXPECT_EQ(panel.shown().last().accessoryCheckboxTitle, "Copy selected file to Pivolan database.");
    EXPECT_EQ(row->action(), 49);
    // Two answers asked for a copy, one in the open-with chooser and one in the launch chooser,
    // yet the row holds a single file and not two.
    ASSERT_EQ(row->files().size(), 1);
    EXPECT_EQ(row->files().first()->name(), "a%20b.txt");
    EXPECT_EQ(row->files().first()->content(), QByteArray("bytes"));

    // An answer without an item, a folder to copy, a file above 16 MiB: reported, the row
    // stays.
    const QString before = row->launchPath();
    QFile big(home + "/big.bin");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit, which is the smallest size that must be refused. Setting the size
    // avoids writing that many bytes from the test.
    ASSERT_TRUE(big.resize(PVLLegacyChoosers::kMaxCopiedFileSize + 1));
    big.close();
    struct Bad
    {
        QStringList paths;
        const char* alert;
    };
    // The first case is an OK with an empty list, which is not the same as a cancel: it is
    // reported, while a cancel passes without a word.
    for (const Bad& b : {Bad{{}, "File not accessible"}, Bad{{home + "/Apps"}, "File not copied"},
                         Bad{{home + "/big.bin"}, "File not copied"}}) {
        // Counted before each answer, so that exactly one new alert per refused item is required
        // and an alert from the case before cannot pass for this one.
        const int alerts = desktop.alertsShown().size();
        answer(b.paths, true);
        run("chooseLaunchApp:");
        advance(0.1);
        ASSERT_EQ(desktop.alertsShown().size(), alerts + 1) << b.alert;
        EXPECT_EQ(desktop.alertsShown().last().messageText, b.alert);
        EXPECT_EQ(row->launchPath(), before);
        EXPECT_EQ(row->files().size(), 1);
    }

    // Cancel leaves the row alone.
    panel.queueResponse({});
    run("chooseWorkflow:");
    advance(0.1);
    EXPECT_EQ(panel.shown().last().panel.allowedFileTypes, QStringList{"workflow"});
    EXPECT_EQ(panel.shown().last().panel.directory, QDir::homePath());
    // The action is still the one from the launch chooser, so opening the workflow chooser alone
    // does not change the row.
    EXPECT_EQ(row->action(), 49);

    // Show or hide: the application's identity, the shortcut kept.
    QFile entry(home + "/org.example.Editor.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n");
    entry.close();
    row->setShortcut("cmd-e");
    answer({entry.fileName()});
    run("chooseShowHideApp:");
    advance(0.1);
    // The identity is the name of the desktop file without its ending, not the "Editor" given as
    // Name inside it.
    EXPECT_EQ(row->launchPath(), "org.example.Editor");
    EXPECT_EQ(row->action(), 177);
    EXPECT_EQ(row->shortcut(), "cmd-e");
    // No application: nothing changes.
    answer({home + "/a b.txt"});
    // The chosen file is plain text and no application, so the row keeps the identity stored
    // before.
    run("chooseShowHideApp:");
    advance(0.1);
    EXPECT_EQ(row->launchPath(), "org.example.Editor");
}

// ---- the trigger settings sheet

TEST_F(LegacySheetDispatchTest, TheTriggerSettingsSheetHasAVariantPerTableAndWritesTheRowAndItsTrait)
{
    struct Variant
    {
        int tab;
        const char* nib;
        bool keyDown;
        bool trackpadType;
        bool keyboardType;
    };
    for (const Variant v : {Variant{1, "PVLGestureTraitsWindowController", false, true, false},
                            Variant{2, "PVLGestureTraitsWindowControllerKeyboard", false, false, true},
                            Variant{3, "PVLGestureTraitsWindowControllerNormalMouse", true, false, false},
                            Variant{0, "PVLGestureTraitsWindowControllerMM", false, false, false}}) {
        auto sheet = PVLGestureTraitsWindowController::forTable(v.tab, false);
        // Set by hand here, since the sheet is made without the window that would otherwise open
        // it.
        sheet->trackpadTypeChoices = {{"Trackpad", 1}, {"Magic Trackpad", 6}};
        EXPECT_EQ(sheet->nibName(), v.nib);
        EXPECT_EQ(sheet->showTriggerOnKeyDown, v.keyDown) << v.nib;
        QStringList ids;
        // The flags alone do not prove that a control is offered, so the field list of the sheet
        // is checked as well: an id must be there for the tables that have the control and missing
        // for the others.
        for (const PVLSheetField& f : sheet->description().fields)
            ids << f.id;
        EXPECT_EQ(ids.contains("triggerOnKeyDown"), v.keyDown) << v.nib;
        EXPECT_EQ(ids.contains("trackpadTypeDropdown"), v.trackpadType) << v.nib;
        EXPECT_EQ(ids.contains("keyboardTypeField"), v.keyboardType) << v.nib;
    }
    // The second argument turns the key-down switch on for the keyboard table, which had it off in
    // the list above with false.
    EXPECT_TRUE(PVLGestureTraitsWindowController::forTable(2, true)->showTriggerOnKeyDown);

    CountingHotKeys hotKeys;
    // The engine table holds a plain pointer to a local object, so it has to be reset before this
    // test returns.
    delegate->storeEngines().hotKeys = &hotKeys;
    // A row without a Trait: the repeat and key-down values of the row load all the same.
    Gesture* row = selected(1, "", 0);
    row->setRepeatRate(0.3);
    row->setRepeatDelay(0.7);
    // -1 is neither of the values the sheet itself writes for this switch, which makes it visible
    // later whether an untouched switch was written back. It loads as switched on.
    row->setTriggerOnDown(-1);
    ASSERT_TRUE(context->save());
    run("showGestureTraitsSheet:");
    PVLSheetWindow* window = sheet();
    ASSERT_TRUE(window);
    EXPECT_FALSE(wc->enableWCUndoManager());
    auto& model = dynamic_cast<PVLGestureTraitsWindowController&>(window->model());
    EXPECT_EQ(model.nibName(), "PVLGestureTraitsWindowControllerMM");
    EXPECT_DOUBLE_EQ(model.repeatRate, 0.3);
    EXPECT_DOUBLE_EQ(model.repeatDelay, 0.7);
    EXPECT_TRUE(model.repeatAction);
    EXPECT_TRUE(model.triggerOnKeyDown);
    // Switching the repeat off is stored as a rate of -1 and replaces the 0.3. The overlay switch
    // needs a Trait to be stored in, and the row gets one on OK.
    model.setFieldValue("repeatAction", false);
    model.setFieldValue("showHUDOverlay", true);
    model.confirm();
    ended();
    EXPECT_TRUE(wc->enableWCUndoManager());
    ASSERT_TRUE(row->trait());
    EXPECT_TRUE(row->trait()->showHud());
    EXPECT_EQ(row->repeatRate(), -1);
    EXPECT_EQ(row->triggerOnDown(), -1) << "the switch was left as it was";
    EXPECT_FALSE(row->trait()->number2Number().has_value()) << "the keyboard type was never loaded";
    EXPECT_EQ(row->isTouchpad(), 0);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_TRUE(hotKeys.calls.isEmpty());
    // The hot keys are registered again with a delay: nothing has happened right after the OK or
    // 0.05 seconds later, and by 0.15 seconds the old ones are removed and the new ones
    // registered, once and in this order.
    advance(0.05);
    EXPECT_TRUE(hotKeys.calls.isEmpty());
    advance(0.1);
    EXPECT_EQ(hotKeys.calls, QStringList({"unregister", "register"}));

    // The keyboard table loads and stores the keyboard type; a changed switch is stored
    // as 0 or 1; cancel changes nothing.
    Gesture* key = selected(1, "", 2);
    key->setTrait(context->insert<Trait>());
    key->trait()->setNumber2(3);
    key->setTriggerOnDown(-1);
    ASSERT_TRUE(context->save());
    run("showGestureTraitsSheet:");
    auto& keyboard = dynamic_cast<PVLGestureTraitsWindowController&>(sheet()->model());
    EXPECT_EQ(keyboard.keyboardType, 3);
    // The row editor shows its shortcut page: the sheet offers "Trigger on key down", and
    // the keyboard type is a list of named choices holding the row's own type.
    EXPECT_TRUE(keyboard.showTriggerOnKeyDown);
    // Kept in one list, because the iterators that the search returns are compared with this
    // list's end; asking for the description again would give another list.
    const QList<PVLSheetField> fields = keyboard.description().fields;
    const auto field = [&](const QString& id) {
        return std::find_if(fields.begin(), fields.end(), [&](const PVLSheetField& f) { return f.id == id; });
    };
    ASSERT_NE(field("triggerOnKeyDown"), fields.end());
    ASSERT_NE(field("keyboardTypeField"), fields.end());
    EXPECT_EQ(field("keyboardTypeField")->kind, PVLSheetField::Kind::Popup);
    QStringList titles;
    for (const auto& [title, tag] : field("keyboardTypeField")->choices)
        titles << title + "=" + tag.toString();
    // The row's own type 3 gets an entry of its own beside "Any keyboard". Without it the popup
    // could not show the stored value.
    EXPECT_EQ(titles, QStringList({"Any keyboard=0", "Keyboard type 3=3"}));
    sheet()->done(-1);
    ended();
    EXPECT_EQ(key->trait()->number2(), 3);
    EXPECT_FALSE(context->hasChanges());
    run("showGestureTraitsSheet:");
    auto& again = dynamic_cast<PVLGestureTraitsWindowController&>(sheet()->model());
    // Set on the model directly, so the value need not be among the choices of the popup.
    again.keyboardType = 5;
    again.triggerOnKeyDown = false;
    again.confirm();
    ended();
    EXPECT_EQ(key->trait()->number2(), 5);
    // The switch was changed this time, so -1 gives way to 0.
    EXPECT_EQ(key->triggerOnDown(), 0);
    delegate->storeEngines().hotKeys = nullptr;
    // The last OK has put off another registration. It falls due now, after the pointer was
    // cleared, and so it does not reach the counting object, which goes out of scope at the end of
    // the test.
    advance(0.2);
}
