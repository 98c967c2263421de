// The legacy window's Edit and File commands as the application delegate forwards them:
// when each acts and when it declines (sheet open, window in the back, right after a
// shortcut recording, during one, the focused widget's kind), undo and redo on the
// store's undo manager, copying a row as pretty JSON, pasting only trigger exports (and
// asking first when they run code), the Control+Shift+C monitor, the remote-control name
// reset and the preset popover.

#include "LegacyPrefsTestSupport.h"

#include "app/ui/OTTreeController.h"
#include "app/ui/PVLControlHelpers.h"
#include "legacyprefs/PVLLegacyCommands.h"
#include "legacyprefs/PVLLegacyPreferencesInstall.h"
#include "legacyprefs/PVLLegacyTriggerTables.h"
#include "legacyprefs/PVLPreferencesAppsController.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "model/Gesture.h"
#include "platform/store/UndoManager.h"
#include "preferences/PVLPopover.h"
#include "preferences/PVLPreferencesEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTreeView>

namespace {

constexpr qint64 kMagicMouseClass = 0;
// The two actions differ in what a paste does with them: PVLLegacyCommands::runsCode() is false
// for 129 and true for 137, so a copied row asks for permission once an attached action of the
// second kind hangs below it.
constexpr qint64 kDelayAction = 129;
constexpr qint64 kTerminalAction = 137;

// Each test starts with one saved row in the global app, the window open and active through the
// delegate, and a known text in the clipboard. The tests then send commands by
// wc->performMenuAction(), whose result says whether the window took the command, not whether
// anything changed.
class LegacyWindowCommandsTest : public LoggingLegacyPrefsTest
{
protected:
    void SetUp() override
    {
        LoggingLegacyPrefsTest::SetUp();
        // The row is stored before the window opens, so the first fetch can already find it.
        row = PvlRows::addTrigger(*context, global, master, 101, kMagicMouseClass, kDelayAction);
        row->setLaunchPath("0.5");
        row->setDesc("first row");
        ASSERT_TRUE(context->save());
        // The window as the program opens it, so the delegate forwards its commands.
        PVLInstallLegacyPreferences(*delegate);
        desktop.setScreens({pvl::Screen{{0, 0, 1920, 1080}, {0, 30, 1920, 1050}}});
        delegate->showOldPreferences();
        // Time has to pass on the test clock before the shared controller is read; the assertion
        // below then checks that the delegate and the fixture mean the same one.
        advance(0.5);
        wc = WindowController::sharedPrefsWindowController();
        ASSERT_EQ(delegate->windowController(), wc.get());
        settle();
        // Commands decline while the window is in the back, so activation is forced and checked
        // here. Otherwise a later refusal could come from the setup and not from the condition
        // under test.
        window()->activateWindow();
        QApplication::setActiveWindow(window());
        settle();
        ASSERT_TRUE(window()->isActiveWindow());
        // A marker text: a test that still finds it knows that no copy has written to the
        // clipboard.
        QGuiApplication::clipboard()->setText("untouched");
    }
    void TearDown() override
    {
        // The environment is shared by the whole process, and the hook one test installs captures
        // a local counter by reference. It has to go before another test could call it.
        PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary = nullptr;
        LoggingLegacyPrefsTest::TearDown();
    }

    PVLPreferencesWindow* window() { return wc->DBPrefsWindowController::window(); }
    QTreeView* table() { return wc->tableView(0); }
    // Lists the top-level rows in the order the tab shows them; attached actions below a row are
    // left out. The role hands out a pointer to a const base object, so const is cast away before
    // the cast to Gesture, and an object of another type would appear as a null entry.
    QList<Gesture*> rowsOfTab(int tab)
    {
        QList<Gesture*> out;
        OTTreeController* c = wc->treeController(tab);
        for (int i = 0; i < c->rowCount(); ++i)
            out << dynamic_cast<Gesture*>(const_cast<pvl::KeyValueObject*>(
                c->index(i, 0).data(OTTreeController::RepresentedObjectRole).value<const pvl::KeyValueObject*>()));
        return out;
    }
    // The tab's first row selected and the table focused.
    void selectFirstRow()
    {
        wc->appSelectionChanged();
        ASSERT_GT(wc->treeController(0)->rowCount(), 0);
        PVLControlHelpers::selectOnly(*table(), table()->model()->index(0, 0));
        table()->setFocus();
        ASSERT_TRUE(wc->currentlySelectedObject());
    }
    QString clipboard() const { return QGuiApplication::clipboard()->text(); }
    // The desktop keeps every alert shown during a test, so callers compare this number with an
    // earlier one.
    int alerts() const { return int(desktop.alertsShown().size()); }

    Gesture* row = nullptr;
};

// ---- the command matrix

TEST_F(LegacyWindowCommandsTest, EachCommandActsOrDeclinesByGateGraceRecordingAndFocus)
{
    // The field is a child of the legacy window, so focusing it changes the kind of the focused
    // widget while the window stays active.
    auto* field = new QLineEdit(window());
    field->show();
    enum class Focus
    {
        Outline,
        AppTable,
        TextField
    };
    // Each condition is set by a different switch: the sheet by the undo gate, the back position
    // by activating another widget, and the two recording cases by the delegate's time stamp and
    // flag.
    enum class Condition
    {
        Normal,
        SheetOpen,
        WindowInBack,
        RightAfterRecording,
        Recording
    };
    struct Case
    {
        Condition condition;
        Focus focus;
        // undo, redo, copy, paste, delete, selectAll, cut
        std::array<bool, 7> takes;
    };
    const char* const selectors[] = {
        "undo:", "redo:", "copyGesture:", "pasteGesture:", "deleteGesture:", "selectAllGestures:", "cutGesture:"};
    const Case cases[] = {
        {Condition::Normal, Focus::Outline, {true, true, true, true, true, true, true}},
        {Condition::Normal, Focus::AppTable, {true, true, true, true, false, false, false}},
        {Condition::Normal, Focus::TextField, {false, false, false, false, false, false, false}},
        {Condition::SheetOpen, Focus::Outline, {false, false, false, false, false, false, false}},
        {Condition::WindowInBack, Focus::Outline, {false, false, false, false, false, false, false}},
        // Only undo and redo wait out the grace themselves; the delegate holds back the rest.
        {Condition::RightAfterRecording, Focus::Outline, {false, false, true, true, true, true, true}},
        // Undo is accepted during a recording, redo is not.
        {Condition::Recording, Focus::Outline, {true, false, true, true, true, true, true}},
    };
    // It has no parent and is therefore a window of its own that can take the activation away.
    QWidget other;
    // Undo reaches only what this test changes.
    context->undoManager()->removeAllActions();
    for (const Case& c : cases) {
        // Seven cases times seven selectors give 49 rounds. Each round prepares its row, clipboard
        // and focus anew, because the commands themselves change them.
        for (size_t i = 0; i < std::size(selectors); ++i) {
            SCOPED_TRACE(std::string(selectors[i]) + " case " + std::to_string(&c - cases));
            // A row to act on, and an export of it to paste.
            if (wc->treeController(0)->rowCount() == 0) {
                PvlRows::addTrigger(*context, global, master, 101, kMagicMouseClass, kDelayAction);
                ASSERT_TRUE(context->save());
            }
            ASSERT_NO_FATAL_FAILURE(selectFirstRow());
            // The copy runs while everything is still normal. Done after the condition is set, it
            // might be declined and leave paste without an export.
            wc->commands().perform("copyGesture:");
            wc->setEnableWCUndoManager(c.condition != Condition::SheetOpen);
            // 0.1 seconds lies inside the grace after a recording, 5 seconds far outside it, so
            // the other cases cannot be declined for this reason.
            delegate->setLastShortcutRecordingTime(
                c.condition == Condition::RightAfterRecording ? clock.absoluteTime() - 0.1 : clock.absoluteTime() - 5);
            delegate->setCurrentlyRecordingShortcut(c.condition == Condition::Recording);
            if (c.condition == Condition::WindowInBack) {
                other.show();
                QApplication::setActiveWindow(&other);
            } else {
                QApplication::setActiveWindow(window());
            }
            // Outline needs no branch, as selectFirstRow() has already focused the table.
            if (c.focus == Focus::AppTable)
                wc->appsTableView()->setFocus();
            if (c.focus == Focus::TextField)
                field->setFocus();
            EXPECT_EQ(wc->performMenuAction(selectors[i]), c.takes[i]);
            // Everything is put back before the next round, because selecting and copying there
            // need an open gate and an active window.
            delegate->setCurrentlyRecordingShortcut(false);
            wc->setEnableWCUndoManager(true);
            other.hide();
            QApplication::setActiveWindow(window());
        }
    }
}

// The delegate is the entrance here, not the window: it receives "copy:" and passes it on as the
// window's copy command. With the recording at time 0, the call at 0.1 is held back and the one at
// 0.1 + 0.15 = 0.25 gets through.
TEST_F(LegacyWindowCommandsTest, TheDelegateHoldsBackCopyRightAfterARecordingAndForwardsItLater)
{
    ASSERT_NO_FATAL_FAILURE(selectFirstRow());
    delegate->setLastShortcutRecordingTime(clock.absoluteTime());
    advance(0.1);
    delegate->performEditMenuAction("copy:");
    EXPECT_EQ(clipboard(), "untouched");
    advance(0.15);
    delegate->performEditMenuAction("copy:");
    const QJsonObject copied = QJsonDocument::fromJson(clipboard().toUtf8()).object();
    EXPECT_EQ(copied.value("PVLPredefinedActionType").toInt(), kDelayAction);
}

TEST_F(LegacyWindowCommandsTest, AddNewAlwaysTakesTheCommandAndAddsOnlyBehindAnOpenGate)
{
    wc->selectTabWithIdentifier(0);
    const int before = rowsOfTab(0).size();
    wc->setEnableWCUndoManager(false);
    // Taken and yet without effect: with the gate closed the result is still true, so the number
    // of rows is the proof. It is counted after a refetch, so a row that was stored but not yet
    // shown would be noticed.
    EXPECT_TRUE(wc->performMenuAction("addNewGesture:"));
    wc->appSelectionChanged();
    EXPECT_EQ(rowsOfTab(0).size(), before);
    wc->setEnableWCUndoManager(true);
    EXPECT_TRUE(wc->performMenuAction("addNewGesture:"));
    wc->appSelectionChanged();
    EXPECT_EQ(rowsOfTab(0).size(), before + 1);
    // The infrared-remote tab adds nothing.
    wc->selectTabWithIdentifier(4);
    EXPECT_TRUE(wc->performMenuAction("addNewGesture:"));
    wc->appSelectionChanged();
    EXPECT_TRUE(rowsOfTab(4).isEmpty());
}

// ---- undo and redo

TEST_F(LegacyWindowCommandsTest, UndoAndRedoWorkOnTheStoresUndoManagerAndRefetchTheTables)
{
    pvl::UndoManager* undo = context->undoManager();
    ASSERT_TRUE(undo);
    // The fixture's own row was also created in this context; its steps are dropped so that one
    // undo can reach nothing older than the row added below.
    undo->removeAllActions();
    ASSERT_NO_FATAL_FAILURE(selectFirstRow());
    // A change made outside the window is undone here too.
    Gesture* added = PvlRows::addTrigger(*context, global, master, 102, kMagicMouseClass, kDelayAction);
    processEvents(); // ends the event's undo group
    wc->appSelectionChanged();
    ASSERT_EQ(rowsOfTab(0).size(), 2);
    table()->setFocus();

    EXPECT_TRUE(wc->performMenuAction("undo:"));
    // No refetch is called between the command and this check, so the undo itself must have
    // brought the table up to date.
    EXPECT_EQ(rowsOfTab(0), QList<Gesture*>({row}));
    EXPECT_TRUE(wc->performMenuAction("redo:"));
    EXPECT_EQ(rowsOfTab(0).size(), 2);
    // Redo brings back the same object in memory, so a pointer kept from before the undo is found
    // again.
    EXPECT_TRUE(rowsOfTab(0).contains(added));

    // With the focus in a text field the field keeps its own undo.
    auto* field = new QLineEdit(window());
    field->show();
    field->setFocus();
    EXPECT_FALSE(wc->performMenuAction("undo:"));
    EXPECT_EQ(rowsOfTab(0).size(), 2);
}

// ---- copy

TEST_F(LegacyWindowCommandsTest, CopyPutsTheSelectedRowAsPrettyJsonAndWithoutARowLeavesTheClipboard)
{
    // The attached action is a Gesture like the row, with trigger type 0 and the row as its
    // parent. It is therefore exported inside the row and not as a record beside it.
    Gesture* attached = PvlRows::addTrigger(*context, global, master, 0, kMagicMouseClass, kTerminalAction);
    attached->setLaunchPath("echo hi");
    attached->setParent(row);
    ASSERT_TRUE(context->save());
    ASSERT_NO_FATAL_FAILURE(selectFirstRow());
    ASSERT_TRUE(wc->performMenuAction("copyGesture:"));
    const QString text = clipboard();
    EXPECT_TRUE(text.contains("\n    \"")) << text.toStdString(); // indented, one key a line
    const QJsonObject copied = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_EQ(copied.value("PVLPredefinedActionType").toInt(), kDelayAction);
    // The attached action comes out under PVLAdditionalActions, with its launch path under the key
    // PVLTerminalCommand.
    EXPECT_EQ(copied.value("PVLAdditionalActions").toArray().first().toObject().value("PVLTerminalCommand"), "echo hi");

    // No row selected: declined, the clipboard keeps its text.
    QGuiApplication::clipboard()->setText("kept");
    // The focus stays in the table, so the refusal below comes from the empty selection alone.
    table()->selectionModel()->clearSelection();
    EXPECT_FALSE(wc->performMenuAction("copyGesture:"));
    EXPECT_EQ(clipboard(), "kept");
}

TEST_F(LegacyWindowCommandsTest, ControlShiftCCopiesTheRowButNotRightAfterARecording)
{
    ASSERT_NO_FATAL_FAILURE(selectFirstRow());
    // The keys go to the native window handle and not to a widget, so they pass through the
    // application's event handling as typed keys do.
    QWindow* handle = window()->windowHandle();
    ASSERT_TRUE(handle);
    delegate->setLastShortcutRecordingTime(clock.absoluteTime() - 0.1);
    QTest::keyClick(handle, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(clipboard(), "untouched");
    // 0.1 seconds had passed since the recording; with 0.2 more it is 0.3, and the same chord now
    // copies.
    advance(0.2);
    QTest::keyClick(handle, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QJsonDocument::fromJson(clipboard().toUtf8()).object().value("PVLUUID").toString(),
              row->uniqueIdentifier());
    // Other keys pass by.
    QGuiApplication::clipboard()->setText("other");
    QTest::keyClick(handle, Qt::Key_C, Qt::ShiftModifier);
    EXPECT_EQ(clipboard(), "other");
}

// ---- paste

TEST_F(LegacyWindowCommandsTest, PasteImportsOnlyTriggerExportsIntoTheSelectedApp)
{
    APP* editor = PvlRows::addApp(*context, "org.example.editor", {master}, "Editor");
    ASSERT_TRUE(context->save());
    ASSERT_NO_FATAL_FAILURE(selectFirstRow());
    ASSERT_TRUE(wc->performMenuAction("copyGesture:"));
    const QString exported = clipboard();
    // The app was stored after the window had opened, so the list must be read again before the
    // app can be selected in it.
    wc->pvlAppController()->refresh();
    wc->pvlAppController()->selectApp(editor);
    ASSERT_EQ(wc->pvlAppController()->selectedApp(), editor);
    table()->setFocus();

    // Text of any other program: refused with an alert, nothing imported.
    const QString refused[] = {
        "plain words",
        "{\"PVLPresetName\": \"A preset\", \"PVLPresetContent\": []}",
        "[{\"PVLAppBundleIdentifier\": \"org.example\", \"PVLTriggers\": []}]",
        "[]",
        "{\"PVLTriggerType\": 101}", // no trigger class: the importer would skip it
        "",
    };
    for (const QString& text : refused) {
        SCOPED_TRACE(text.toStdString());
        QGuiApplication::clipboard()->setText(text);
        const int before = alerts();
        // A refused paste still counts as taken, so the result is true and the alert and the app's
        // empty trigger list show the refusal.
        EXPECT_TRUE(wc->performMenuAction("pasteGesture:"));
        ASSERT_EQ(alerts(), before + 1);
        EXPECT_EQ(desktop.alertsShown().last().messageText, "Nothing to paste");
        EXPECT_TRUE(editor->Apps_Gestures().isEmpty());
    }
    // Besides the alert, each refusal is meant for the log; the filter looks for at least one such
    // line under PREFS.
    EXPECT_FALSE(pvlLoggedMessages(*logger, "PREFS").filter("paste refused").isEmpty());

    // The export goes into the selected app, saved.
    QGuiApplication::clipboard()->setText(exported);
    const int before = alerts();
    EXPECT_TRUE(wc->performMenuAction("pasteGesture:"));
    // The copied row has action 129, which runs no code, so this paste goes through without a
    // question.
    EXPECT_EQ(alerts(), before);
    ASSERT_EQ(editor->Apps_Gestures().size(), 1);
    // The row was copied from the global app and arrives in the editor app: the selection at the
    // time of the paste decides, not the origin.
    EXPECT_EQ(editor->Apps_Gestures().first()->action(), kDelayAction);
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(LegacyWindowCommandsTest, PastedTriggersThatRunCodeAskFirstWithThePresetWarning)
{
    // The row's own action would not cause a question. The attached one does, which shows that the
    // check looks below the top level.
    Gesture* attached = PvlRows::addTrigger(*context, global, master, 0, kMagicMouseClass, kTerminalAction);
    attached->setLaunchPath("touch /tmp/never");
    attached->setParent(row);
    ASSERT_TRUE(context->save());
    ASSERT_NO_FATAL_FAILURE(selectFirstRow());
    ASSERT_TRUE(wc->performMenuAction("copyGesture:"));
    // The count covers attached actions as well as triggers, which is why the accepted paste below
    // adds two.
    const qsizetype rows = global->Apps_Gestures().size();

    // Cancel: nothing imported.
    desktop.queueAlertResponse(pvl::AlertResponse{1});
    EXPECT_TRUE(wc->performMenuAction("pasteGesture:"));
    EXPECT_EQ(desktop.alertsShown().last().messageText, "Import Preset?");
    EXPECT_TRUE(desktop.alertsShown().last().informativeText.contains("malicious scripts"));
    EXPECT_EQ(global->Apps_Gestures().size(), rows);

    // Yes: the trigger and its attached action come in.
    desktop.queueAlertResponse(pvl::AlertResponse{0});
    EXPECT_TRUE(wc->performMenuAction("pasteGesture:"));
    EXPECT_EQ(global->Apps_Gestures().size(), rows + 2);
}

TEST_F(LegacyWindowCommandsTest, RecordsRunCodeByActionOrScriptWidgetAtAnyDepth)
{
    const auto records = [](const char* json) { return QJsonDocument::fromJson(json).array(); };
    EXPECT_FALSE(PVLLegacyCommands::runsCode(records(R"([{"PVLTriggerClass": "x", "PVLPredefinedActionType": 129}])")));
    // Each of these action numbers must be enough by itself, in a record that has nothing else
    // suspicious.
    for (int action : {49, 137, 172, 195, 206, 246, 252, 253})
        EXPECT_TRUE(PVLLegacyCommands::runsCode(
            QJsonArray{QJsonObject{{"PVLTriggerClass", "x"}, {"PVLPredefinedActionType", action}}}))
            << action;
    // Here the trigger type decides and there is no action at all: a widget that runs a script
    // counts even without one.
    EXPECT_TRUE(PVLLegacyCommands::runsCode(records(R"([{"PVLTriggerType": 642}])")));
    // The outer action 5 is harmless and the record between has no action; 206 is found two levels
    // down, so the search must go through every nested list.
    EXPECT_TRUE(PVLLegacyCommands::runsCode(records(
        R"([{"PVLPredefinedActionType": 5, "PVLAdditionalActions": [{"PVLAdditionalActions": [{"PVLPredefinedActionType": 206}]}]}])")));
    // The action has to be a JSON number. The same digits as a string do not count.
    EXPECT_FALSE(PVLLegacyCommands::runsCode(records(R"([{"PVLPredefinedActionType": "137"}])")));
}

// ---- small commands

TEST_F(LegacyWindowCommandsTest, RemoteSpecialClearsTheNameAndSendsTheRemoteList)
{
    int sent = 0;
    // The counter stands in for sending the list to the remote, so the test sees that it happens
    // exactly once for the command.
    PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary = [&] { ++sent; };
    ASSERT_NO_FATAL_FAILURE(selectFirstRow());
    ASSERT_TRUE(wc->operations().answersAction("setRemoteSpecial:"));
    wc->operations().performAction("setRemoteSpecial:");
    // The fixture named the row "first row", so the empty text is the command's doing.
    EXPECT_EQ(row->desc(), "");
    EXPECT_EQ(sent, 1);
}

TEST_F(LegacyWindowCommandsTest, ThePresetPopoverShowsThePresetListBesideTheSender)
{
    QWidget* anchor = wc->appsTableView();
    wc->commands().showPresetPopover(anchor);
    PVLPopover* popover = wc->commands().presetPopover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->behavior(), PVLPopover::Behavior::Transient);
    ASSERT_TRUE(popover->contentViewController());
    // The size belongs to the content, so it also shows that the preset list was really put into
    // the popover.
    EXPECT_EQ(popover->contentViewController()->size(), QSize(411, 295));
    // A second one replaces the first.
    wc->commands().showPresetPopover(anchor);
    EXPECT_NE(wc->commands().presetPopover(), popover);
}

TEST_F(LegacyWindowCommandsTest, CloseDeclinesDuringARecordingAndClosesTheWindowOtherwise)
{
    delegate->setCurrentlyRecordingShortcut(true);
    // The refusal must leave the window open, since the keys may be meant for the recorder.
    EXPECT_FALSE(wc->performMenuAction("closeWindow:"));
    EXPECT_TRUE(wc->isWindowVisible());
    delegate->setCurrentlyRecordingShortcut(false);
    EXPECT_TRUE(wc->performMenuAction("closeWindow:"));
    processEvents();
    // The delegate has let go of the controller, but the fixture's own pointer keeps it alive, so
    // its gate can still be read below: closing the window also closes the gate.
    EXPECT_EQ(delegate->windowController(), nullptr);
    EXPECT_FALSE(wc->enableWCUndoManager());
}

} // namespace
