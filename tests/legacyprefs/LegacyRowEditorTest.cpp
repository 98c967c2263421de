// The controls under the legacy window's trigger tables: a row added with the window's
// command is given its trigger and action through the pickers, the selector popover, the
// shortcut recorder, the click recogniser and the remote fields, and what they choose is
// in the store at once.

#include "LegacyPrefsTestSupport.h"

#include "app/ui/PVLModalWithOneTextfieldWC.h"
#include "app/ui/PVLSharedControls.h"
#include "input/mouse/PVLMouseClickRecognizer.h"
#include "legacyprefs/PVLLegacyActionSelectorPopover.h"
#include "legacyprefs/PVLLegacyRowEditor.h"
#include "legacyprefs/PVLLegacyTriggerTables.h"
#include "legacyprefs/PVLPopupButton.h"
#include "legacyprefs/PVLSheet.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "preferences/ConfigDicts/PVLFormConfigKeyboard.h"
#include "preferences/forms/PVLActionSelectorViewController.h"
#include "preferences/forms/PVLFormShortcutRecorderCell.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The shown sheet of the kind in the window (null: none).
template <class Sheet> Sheet* shownSheet(QWidget* window)
{
    for (Sheet* w : window->findChildren<Sheet*>())
        if (w->isVisible())
            return w;
    return nullptr;
}

class RowEditorHotKeys : public PVLKeyboardHotKeyOperations
{
public:
    int rebuilds = 0;
    void resetKeyboardHandler() override { }
    void resetHotkeys() override { }
    void registerAllHotKeys() override { ++rebuilds; }
    void registerAllHotkeysForCurrentApp() override { }
    void unregisterAll() override { }
};

class LegacyRowEditorTest : public LoggingLegacyPrefsTest
{
protected:
    void SetUp() override
    {
        LoggingLegacyPrefsTest::SetUp();
        PVLSheets::registerLegacySheets();
        PVLLegacyActionSelectorPopover::install();
        PVLKeyboardHotKeyOperations::setShared(&hotKeys);
    }
    void TearDown() override
    {
        PVLKeyboardHotKeyOperations::setShared(nullptr);
        PVLLegacySelectorPopover::factory() = nullptr;
        LoggingLegacyPrefsTest::TearDown();
    }
    PVLLegacyRowEditor& editor() { return *wc->rowEditor(); }
    // The window open on the tab with the global app, a new row added by the window's
    // command (and so selected).
    Gesture* addRowOnTab(int tab)
    {
        if (!wc)
            open();
        wc->pvlAppController()->selectApp(global);
        wc->appSelectionChanged();
        wc->selectTabWithIdentifier(tab);
        wc->operations().performAction("addNewGesture:");
        processEvents();
        // The Touch Bar tab keeps its selection when it adds; the others select the row.
        if (tab == 10) {
            QTreeView* table = wc->tableView(tab);
            table->selectionModel()->select(table->model()->index(table->model()->rowCount() - 1, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        Gesture* row = editor().rowOfTab(tab);
        EXPECT_TRUE(row);
        return row;
    }
    // The row as a context of its own reads it from the store.
    Gesture* stored(const Gesture* row)
    {
        fresh = std::make_unique<pvl::ObjectContext>(context->model(), context->persistentStore());
        const QList<Gesture*> rows = fresh->fetch<Gesture>(pvl::FetchRequest(
            "Gesture", pvl::Predicate::fromFormat("uniqueIdentifier == %@", {row->uniqueIdentifier()})));
        return rows.size() == 1 ? rows.first() : nullptr;
    }
    // The selector popover the button opened, set up for it.
    PVLActionSelectorViewController* openSelector(QPushButton* button)
    {
        button->click();
        advance(0.2);
        processEvents();
        auto* popover = dynamic_cast<PVLLegacyActionSelectorPopover*>(wc->actionSelectorPopover());
        return popover && popover->isShown() ? popover->selector() : nullptr;
    }
    // Chooses the entry with the tag as a click on its row does.
    static void choose(PVLActionSelectorViewController* selector, qint64 tag)
    {
        // The list, not the search field, has the focus (a click there first leaves it).
        selector->searchField()->clearFocus();
        selector->selectItemWithTag(tag);
        ASSERT_TRUE(selector->selectedIndex().isValid()) << tag;
        selector->clicked(selector->selectedIndex());
    }

    RowEditorHotKeys hotKeys;
    std::unique_ptr<pvl::ObjectContext> fresh;
};

TEST_F(LegacyRowEditorTest, EveryTriggerTabHasItsTriggerControlAnActionPickerAndASwitch)
{
    open();
    using C = PVLLegacyRowEditor::TriggerControl;
    for (const PVLLegacyRowEditor::Tab& tab : PVLLegacyRowEditor::tabs()) {
        SCOPED_TRACE(tab.tab);
        ASSERT_TRUE(editor().actionButton(tab.tab));
        EXPECT_EQ(editor().actionButton(tab.tab)->property("tag").toInt(), PVLLegacyRowEditor::kActionsMode);
        // A switch where the family has one: Magic Mouse, trackpads, keyboard, normal
        // mice, Touch Bar.
        const bool switched = QList<int>{0, 1, 2, 3, 10}.contains(tab.tab);
        ASSERT_EQ(editor().enabledSwitch(tab.tab) != nullptr, switched);
        // Nothing selected: nothing to configure.
        EXPECT_FALSE(editor().actionButton(tab.tab)->isEnabled());
        if (switched) {
            EXPECT_FALSE(editor().enabledSwitch(tab.tab)->isEnabled());
        }
        EXPECT_EQ(editor().triggerPicker(tab.tab) != nullptr, tab.trigger == C::Picker || tab.trigger == C::RemoteName);
        if (PVLPopupButton* picker = editor().triggerPicker(tab.tab)) {
            EXPECT_EQ(picker->tag(), tab.tag);
        }
        EXPECT_EQ(editor().triggerButton(tab.tab) != nullptr, tab.trigger == C::Selector);
    }
    EXPECT_TRUE(editor().shortcutRecorder());
    EXPECT_TRUE(editor().recordKeySequenceButton());
    EXPECT_TRUE(editor().clickRecognizer());
    EXPECT_TRUE(editor().remoteNameField());
    EXPECT_TRUE(editor().remoteIconButton());
    EXPECT_TRUE(editor().recordDrawingButton());
}

TEST_F(LegacyRowEditorTest, TheSelectorPopoverChoosesTriggerAndActionOfTheNewRowAndTheStoreHasThem)
{
    // The Siri Remote tab chooses its trigger in the popover's trigger catalogue.
    Gesture* row = addRowOnTab(9);
    ASSERT_TRUE(row);
    EXPECT_TRUE(editor().triggerButton(9)->isEnabled());
    PVLActionSelectorViewController* selector = openSelector(editor().triggerButton(9));
    ASSERT_TRUE(selector) << "the window has a selector to show";
    // The first trigger of the catalogue's last category (the remote's touch surface).
    const QList<PVLSelectorItem>& categories = selector->nodes();
    ASSERT_FALSE(categories.isEmpty());
    ASSERT_FALSE(categories.last().children.isEmpty());
    const qint64 siriTrigger = categories.last().children.first().tag;
    ASSERT_GT(siriTrigger, 0);
    choose(selector, siriTrigger);
    processEvents();
    EXPECT_EQ(row->gestureType(), siriTrigger);
    EXPECT_FALSE(wc->actionSelectorPopover()->isShown()) << "the popover closes after a choice";
    EXPECT_EQ(editor().triggerButton(9)->text(), pvl::PVLData::getGestureNameForID(siriTrigger));

    // The action tree: "Mission Control" (5) is the action; the store has both at once.
    selector = openSelector(editor().actionButton(9));
    ASSERT_TRUE(selector);
    choose(selector, 5);
    processEvents();
    EXPECT_EQ(row->action(), 5);
    EXPECT_EQ(editor().actionButton(9)->text(), pvl::PVLData::actionNameForGesture(row));
    EXPECT_FALSE(context->hasChanges());
    Gesture* saved = stored(row);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->gestureType(), siriTrigger);
    EXPECT_EQ(saved->action(), 5);
}

TEST_F(LegacyRowEditorTest, AnActionWithASheetTakesItsParameterThereAndConfigureOpensItAgain)
{
    Gesture* row = addRowOnTab(0);
    ASSERT_TRUE(row);
    PVLActionSelectorViewController* selector = openSelector(editor().actionButton(0));
    ASSERT_TRUE(selector);
    choose(selector, 246); // Execute Terminal Command (blocking)
    processEvents();
    PVLModalWithOneTextfieldWC* sheet = shownSheet<PVLModalWithOneTextfieldWC>(wc->window());
    ASSERT_TRUE(sheet) << "the terminal command sheet opens";
    sheet->textField()->setText("touch /tmp/fired");
    sheet->done(1);
    processEvents();
    EXPECT_EQ(row->action(), 246);
    EXPECT_EQ(row->launchPath(), "touch /tmp/fired");
    Gesture* saved = stored(row);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->launchPath(), "touch /tmp/fired");

    // The configure button opens the same sheet with the command in it.
    ASSERT_TRUE(editor().configureButton(0)->isEnabled());
    editor().configureButton(0)->click();
    processEvents();
    sheet = shownSheet<PVLModalWithOneTextfieldWC>(wc->window());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->textField()->text(), "touch /tmp/fired");
    sheet->done(-1);
    processEvents();
}

TEST_F(LegacyRowEditorTest, TheKeyboardTabRecordsAShortcutIntoTheRowAndBuildsTheHotKeys)
{
    Gesture* row = addRowOnTab(2);
    ASSERT_TRUE(row);
    ASSERT_TRUE(editor().shortcutRecorder()->isEnabled());
    EXPECT_EQ(editor().shortcutKeysequenceTabView()->currentIndex(), 0);
    EXPECT_EQ(editor().recordKeySequenceButton()->text(), "Record New Key Sequence");
    const int before = hotKeys.rebuilds;
    // Control-Command-Q as the recorder reports it: control (59), command (55), key 12.
    editor().changeValueForFormElement(nullptr, QStringLiteral("59,55,12"));
    processEvents();
    EXPECT_EQ(row->keycode(), 12);
    // Control and command in the event flags' device-independent bits.
    EXPECT_EQ(row->modifierKeys() & ((1 << 18) | (1 << 20)), (1 << 18) | (1 << 20));
    EXPECT_EQ(row->modifierKeys() & ((1 << 17) | (1 << 19)), 0);
    EXPECT_EQ(row->gestureType(), 0);
    EXPECT_EQ(row->triggerOnDown(), 1) << "the keyboard row still fires on key down";
    EXPECT_GT(hotKeys.rebuilds, before);
    Gesture* saved = stored(row);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->keycode(), 12);
    // The action set by its sheet makes the shortcut work at once: the hot keys are
    // built again.
    const int afterRecording = hotKeys.rebuilds;
    wc->triggerTables().setStringForAction("touch /tmp/x", 246);
    processEvents();
    EXPECT_GT(hotKeys.rebuilds, afterRecording);
    // A text that names no key changes nothing.
    editor().changeValueForFormElement(nullptr, QStringLiteral("no binding"));
    EXPECT_EQ(row->keycode(), 12);
    // The key-sequence button opens the key-sequence configurator.
    editor().shortcutKeysequenceTabView()->setCurrentIndex(1);
    editor().recordKeySequenceButton()->click();
    processEvents();
    EXPECT_FALSE(wc->enableWCUndoManager()) << "a sheet is open";
}

TEST_F(LegacyRowEditorTest, TheClickRecognizerAndThePickerSetTheTriggerType)
{
    Gesture* mouse = addRowOnTab(3);
    ASSERT_TRUE(mouse);
    PVLMouseClickRecognizer* field = editor().clickRecognizer();
    ASSERT_TRUE(field->isEnabled());
    field->recordButton(2); // the middle button: trigger 1000 + 2
    processEvents();
    EXPECT_EQ(mouse->gestureType(), 1002);
    EXPECT_EQ(stored(mouse)->gestureType(), 1002);

    // The Magic Mouse tab's picker: its items carry the trigger types.
    Gesture* magic = addRowOnTab(0);
    ASSERT_TRUE(magic);
    PVLPopupButton* picker = editor().triggerPicker(0);
    QMenu* menu = picker->preparedMenu();
    QAction* item = nullptr;
    for (QAction* a : menu->actions())
        if (!item && a->isEnabled() && !a->isSeparator() && a->data().toLongLong() > 0)
            item = a;
    ASSERT_TRUE(item);
    const qint64 type = item->data().toLongLong();
    emit menu->triggered(item); // as the menu reports a chosen item
    processEvents();
    EXPECT_EQ(magic->gestureType(), type);
    EXPECT_EQ(stored(magic)->gestureType(), type);
}

TEST_F(LegacyRowEditorTest, TheSwitchAndTheRemoteFieldsWriteTheRow)
{
    // The switch: a Touch Bar button comes switched on; off and on again are stored.
    Gesture* button = addRowOnTab(10);
    ASSERT_TRUE(button);
    QCheckBox* on = editor().enabledSwitch(10);
    EXPECT_TRUE(on->isChecked());
    on->click();
    EXPECT_EQ(stored(button)->enabledNewNumber(), false);
    on->click();
    EXPECT_EQ(stored(button)->enabledNewNumber(), true);
    // Its name cell is the current cell (F2 renames) and takes the name.
    QTreeView* table = wc->tableView(10);
    const QModelIndex current = table->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_TRUE(table->model()->flags(current) & Qt::ItemIsEditable);
    // F2 opens the cell's editor; Return stores the name.
    wc->window()->show();
    table->setFocus();
    QTest::keyClick(table, Qt::Key_F2);
    auto* editorField = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editorField) << "the name cell's editor has the focus";
    editorField->setText("Fire");
    QTest::keyClick(editorField, Qt::Key_Return);
    processEvents();
    EXPECT_EQ(stored(button)->desc(), "Fire");
    EXPECT_FALSE(table->model()->flags(current.siblingAtColumn(0)) & Qt::ItemIsEditable);

    // A keyboard shortcut's switch is its isEnabled.
    Gesture* shortcut = addRowOnTab(2);
    ASSERT_TRUE(shortcut);
    EXPECT_TRUE(editor().enabledSwitch(2)->isChecked());
    editor().enabledSwitch(2)->click();
    EXPECT_EQ(stored(shortcut)->isEnabledNumber(), false);

    // The remote app: a name makes the row one of the app's own buttons (type -1).
    Gesture* remote = addRowOnTab(5);
    ASSERT_TRUE(remote);
    QLineEdit* name = editor().remoteNameField();
    ASSERT_TRUE(name->isEnabled());
    name->setText("Lights");
    emit name->editingFinished();
    EXPECT_EQ(remote->desc(), "Lights");
    EXPECT_EQ(remote->gestureType(), -1);
    EXPECT_EQ(stored(remote)->desc(), "Lights");
    // Its icon from a picture file; a file that is no picture changes nothing.
    QTemporaryDir folder;
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(folder.filePath("icon.png")));
    EXPECT_FALSE(editor().setRemoteIconFromFile(folder.filePath("missing.png")));
    EXPECT_TRUE(remote->icondata().isEmpty());
    EXPECT_TRUE(editor().setRemoteIconFromFile(folder.filePath("icon.png")));
    EXPECT_FALSE(QImage::fromData(stored(remote)->icondata()).isNull());
}

TEST_F(LegacyRowEditorTest, TheRowMenuActsOnTheRowAndAHalfConfiguredRowIsKeptWhenTheWindowCloses)
{
    Gesture* row = addRowOnTab(7);
    ASSERT_TRUE(row);
    std::unique_ptr<QMenu> menu(editor().makeRowMenu(7, wc->window()));
    QStringList enabled;
    for (QAction* a : menu->actions())
        if (a->isEnabled())
            enabled << a->objectName();
    // No action with a sheet yet: nothing to configure.
    EXPECT_EQ(enabled, QStringList({"triggerSettings", "attachAction", "deleteTrigger"}));

    // The row keeps the trigger chosen; its action is still to come when the window closes.
    wc->triggerTables().setGestureWithTag(643);
    const QString uuid = row->uniqueIdentifier();
    wc->windowWillClose();
    processEvents();
    pvl::ObjectContext other(context->model(), context->persistentStore());
    const QList<Gesture*> rows = other.fetch<Gesture>(
        pvl::FetchRequest("Gesture", pvl::Predicate::fromFormat("uniqueIdentifier == %@", {uuid})));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first()->gestureType(), 643);
    EXPECT_EQ(rows.first()->isTouchpad(), 11);
}

TEST_F(LegacyRowEditorTest, DeleteInTheRowMenuRemovesTheRow)
{
    Gesture* row = addRowOnTab(3);
    ASSERT_TRUE(row);
    std::unique_ptr<QMenu> menu(editor().makeRowMenu(3, wc->window()));
    QAction* del = menu->findChild<QAction*>("deleteTrigger");
    ASSERT_TRUE(del);
    const QString uuid = row->uniqueIdentifier();
    del->trigger();
    processEvents();
    ASSERT_TRUE(context->save());
    pvl::ObjectContext other(context->model(), context->persistentStore());
    EXPECT_TRUE(
        other.fetch<Gesture>(pvl::FetchRequest("Gesture", pvl::Predicate::fromFormat("uniqueIdentifier == %@", {uuid})))
            .isEmpty());
}


// "Send Keyboard Shortcut" in the action tree is an inline recorder: the shortcut it
// records is the row's shortcut and sending it the row's action, in the store at once.
TEST_F(LegacyRowEditorTest, TheShortcutRecordedInTheActionSelectorIsTheRowsAction)
{
    Gesture* row = addRowOnTab(2);
    ASSERT_TRUE(row);
    PVLActionSelectorViewController* selector = openSelector(editor().actionButton(2));
    ASSERT_TRUE(selector);
    choose(selector, PVLActionSelectorViewController::kRecorderEntry);
    // Command-Shift-B as the recorder reports it.
    selector->changeValueForFormElement(nullptr, QStringLiteral("55,56,11"));
    processEvents();
    EXPECT_EQ(row->action(), -1);
    EXPECT_EQ(row->shortcut(), "55,56,11");
    EXPECT_FALSE(context->hasChanges());
    Gesture* saved = stored(row);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->action(), -1);
    EXPECT_EQ(saved->shortcut(), "55,56,11");
    EXPECT_EQ(editor().actionButton(2)->text(), pvl::PVLData::actionNameForGesture(row));
    EXPECT_FALSE(editor().actionButton(2)->text().isEmpty());
}

// After a sheet ended the window fetches its rows again: the selected row stays selected
// and the next choice goes to it; when the app changes the controls show no row.
TEST_F(LegacyRowEditorTest, AfterASheetEndsTheControlsStillEditTheSelectedRow)
{
    Gesture* row = addRowOnTab(0);
    ASSERT_TRUE(row);
    PVLActionSelectorViewController* selector = openSelector(editor().actionButton(0));
    ASSERT_TRUE(selector);
    choose(selector, 254); // Show HUD Overlay: its sheet writes the row itself
    processEvents();
    PVLSheetWindow* sheet = shownSheet<PVLSheetWindow>(wc->window());
    ASSERT_TRUE(sheet) << "the HUD sheet opens";

    sheet->model().confirm();
    processEvents();
    advance(0.5);
    processEvents();
    ASSERT_EQ(row->action(), 254);
    ASSERT_EQ(editor().rowOfTab(0), row);
    ASSERT_TRUE(editor().actionButton(0)->isEnabled());

    selector = openSelector(editor().actionButton(0));
    ASSERT_TRUE(selector);
    choose(selector, 5);
    processEvents();
    EXPECT_EQ(row->action(), 5);
    Gesture* saved = stored(row);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->action(), 5);

    // Another app chosen: its rows are shown, none selected, and nothing can be chosen.
    APP* other = PvlRows::addApp(*context, "org.example.other", {master}, "Other");
    ASSERT_TRUE(context->save());
    wc->pvlAppController()->refresh();
    wc->pvlAppController()->selectApp(other);
    wc->appSelectionChanged();
    processEvents();
    EXPECT_EQ(editor().rowOfTab(0), nullptr);
    EXPECT_FALSE(editor().actionButton(0)->isEnabled());
}

// The other-triggers tab opens the settings sheet of the row's trigger again; the name a
// notification trigger watches is kept and shown the next time.
TEST_F(LegacyRowEditorTest, TheOtherTriggersTabOpensTheTriggersSheetAgain)
{
    Gesture* row = addRowOnTab(7);
    ASSERT_TRUE(row);
    QPushButton* settings = editor().configureTriggerButton(7);
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->isEnabled()) << "no trigger with settings yet";
    wc->triggerTables().setGestureWithTag(607);
    processEvents();
    ASSERT_TRUE(settings->isEnabled());
    settings->click();
    processEvents();
    PVLModalWithOneTextfieldWC* sheet = shownSheet<PVLModalWithOneTextfieldWC>(wc->window());
    ASSERT_TRUE(sheet);
    sheet->textField()->setText("org.example.ping");
    sheet->done(1);
    processEvents();
    EXPECT_EQ(stored(row)->gestureConfig(), "org.example.ping");

    settings->click();
    processEvents();
    sheet = shownSheet<PVLModalWithOneTextfieldWC>(wc->window());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->textField()->text(), "org.example.ping");
    sheet->done(-1);
    processEvents();

    // A screen corner chosen in the tab's menu opens the corner sheet, and the button
    // opens it again.
    QMenu* menu = editor().triggerPicker(7)->preparedMenu();
    QAction* corner = nullptr;
    for (QAction* a : menu->actions())
        if (a->data().toLongLong() == 610)
            corner = a;
    ASSERT_TRUE(corner);
    // As the menu reports a chosen item: the item's own signal, then the menu's.
    corner->trigger();
    emit menu->triggered(corner);
    processEvents();
    EXPECT_EQ(row->gestureType(), 610);
    PVLSheetWindow* cornerSheet = shownSheet<PVLSheetWindow>(wc->window());
    ASSERT_TRUE(cornerSheet) << "the corner sheet opens from the menu";
    cornerSheet->done(-1);
    processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(settings->isEnabled());
    settings->click();
    processEvents();
    cornerSheet = shownSheet<PVLSheetWindow>(wc->window());
    ASSERT_TRUE(cornerSheet) << "the button opens it again";
    cornerSheet->done(-1);
    processEvents();
}

} // namespace
