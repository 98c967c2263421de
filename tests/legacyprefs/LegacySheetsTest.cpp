// The sheets of the legacy window and the pattern they share: the send-shortcut-to-app
// sheet's model (loading, the button's title rule, bundles without identifier, the
// under-cursor box, the front modes, writing the row), the shortcut field editor on
// synthetic key presses, the sheet window built from its description offscreen and
// opened both ways (the forms' registry and the legacy did-end handler), the trigger
// settings and the help sheet.

#include "LegacyPrefsTestSupport.h"

#include "app/ui/PVLImageHelpers.h"
#include "input/keyboard/PVLKeyCodeTransformer.h"
#include "legacyprefs/KeyShortcutsFieldEditor.h"
#include "legacyprefs/PVLGestureTraitsWindowController.h"
#include "legacyprefs/PVLMouseClickHelpController.h"
#include "legacyprefs/PVLSheet.h"
#include "legacyprefs/ShortcutForSpecificAppWC.h"
#include "model/Gesture.h"
#include "platform/plist/PropertyList.h"
#include "preferences/forms/PVLFormButton.h"
#include "preferences/forms/PVLFormService.h"
#include "preferences/forms/PVLFormSheets.h"

#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>

namespace {

using App = ShortcutForSpecificAppWC;

// The sheet tests start from two things made here: an app bundle on disk below the test's home
// path, and a saved trigger row that already holds a shortcut, a target app and a front mode. The
// bundle is made first, because its path goes into the row.
class LegacySheetsTest : public LegacyPrefsTest
{
protected:
    // An empty identifier writes no Info.plist at all, which is how a test gets a bundle that has
    // no identifier. The result is the path of the bundle folder itself, not of its plist.
    QString bundle(const QString& name, const QString& identifier)
    {
        const QString path = homePath() + "/Apps/" + name;
        QDir().mkpath(path + "/Contents");
        if (!identifier.isEmpty()) {
            EXPECT_TRUE(pvl::PropertyList::writeFile(path + "/Contents/Info.plist",
                                                     QVariantMap{{"CFBundleIdentifier", identifier}}));
        }
        return path;
    }
    // Shows where the sheet's values live in a row: the app's path in the additional string, its
    // identifier in the launch path, and the front mode as text in the additional integer. The
    // shortcut starts as "55,12". The row is saved here, so changes still pending later come from
    // the code under test.
    Gesture* sendToAppRow(const QString& path, const QString& identifier, const QString& mode)
    {
        Gesture* row = PvlRows::addTrigger(*context, global, master, 3, 1, 128);
        row->setShortcut("55,12");
        row->setAdditionalString(path);
        row->setLaunchPath(identifier);
        row->setAdditionalInteger(mode);
        EXPECT_TRUE(context->save());
        return row;
    }
    // Expected texts come from the transformer itself, so the tests don't fix how a key is drawn.
    // A binding it can't display gives an empty string.
    static QString display(const QString& binding)
    {
        return PVLKeyCodeTransformer::displayString(binding).value_or(QString());
    }
};

} // namespace

TEST_F(LegacySheetsTest, TheSheetShowsTheRowAndTitlesTheAppByItsBundle)
{
    const QString path = bundle("My.App.app", "org.example.MyApp");
    App sheet;
    sheet.loadFromRow(sendToAppRow(path, "org.example.MyApp", "2"));
    // The title comes from the bundle's file name: "My.App.app" loses its extension and the dot
    // that is left becomes an underscore.
    EXPECT_EQ(sheet.buttonTitle(), "My_App");
    EXPECT_EQ(sheet.bundleIdentifier, "org.example.MyApp");
    EXPECT_EQ(sheet.appPath, path);
    EXPECT_EQ(sheet.shortcut, "55,12");
    EXPECT_EQ(sheet.shortcutDisplay(), display("55,12"));
    EXPECT_FALSE(sheet.sendToApplicationUnderCursor);
    // Mode "2" stands for both boxes: bring the app to the front and switch back afterwards.
    EXPECT_TRUE(sheet.bringToFrontChecked());
    EXPECT_TRUE(sheet.switchBackChecked());
    EXPECT_FALSE(sheet.buttonImage().isNull());

    // A bundle without identifier: only the path changes.
    const QString bare = bundle("Bare.app", QString());
    sheet.changeButtonForPath(bare);
    EXPECT_EQ(sheet.appPath, bare);
    EXPECT_EQ(sheet.buttonTitle(), "My_App");
    EXPECT_EQ(sheet.bundleIdentifier, "org.example.MyApp");

    // A file URL names the bundle as well.
    sheet.changeButtonForPath(QUrl::fromLocalFile(bundle("Other.app", "org.example.Other")).toString());
    // With an identifier in the bundle, title and identifier change together, unlike for the bare
    // bundle before it.
    EXPECT_EQ(sheet.buttonTitle(), "Other");
    EXPECT_EQ(sheet.bundleIdentifier, "org.example.Other");

    // A row without a front mode shows both boxes off; the under-cursor marker ticks its box.
    App plain;
    // The under-cursor marker takes the place of both the path and the identifier. As it names no
    // bundle, the button falls back to its prompt.
    plain.loadFromRow(sendToAppRow(App::kAppUnderMouseCursor, App::kAppUnderMouseCursor, QString()));
    EXPECT_FALSE(plain.bringToFrontChecked());
    EXPECT_FALSE(plain.switchBackChecked());
    EXPECT_TRUE(plain.sendToApplicationUnderCursor);
    EXPECT_EQ(plain.buttonTitle(), "Select Application To Send Shortcut To");
}

TEST_F(LegacySheetsTest, TheUnderCursorBoxClearsTheChosenAppEitherWay)
{
    // Unticking the box doesn't bring the earlier app back: both directions empty path,
    // identifier, image and title. Only the flag, and with it what is saved, differs.
    for (bool on : {true, false}) {
        App sheet;
        sheet.loadFromRow(sendToAppRow(bundle("Editor.app", "org.example.Editor"), "org.example.Editor", "1"));
        sheet.setFieldValue(App::kUnderCursorCheckbox, on);
        EXPECT_EQ(sheet.sendToApplicationUnderCursor, on);
        EXPECT_TRUE(sheet.appPath.isEmpty());
        EXPECT_TRUE(sheet.bundleIdentifier.isEmpty()) << "an emptied sheet targets no earlier app";
        EXPECT_TRUE(sheet.buttonImage().isNull());
        EXPECT_EQ(sheet.buttonTitle(), "Select Application To Send Shortcut To");
        // The target row holds old values on purpose. With the box off the sheet has nothing to
        // store, and the row must still end up empty instead of keeping "/old" and
        // "com.example.old".
        Gesture* row = sendToAppRow("/old", "com.example.old", "1");
        sheet.saveIntoRow(row);
        EXPECT_EQ(row->launchPath(), on ? App::kAppUnderMouseCursor : QString());
        EXPECT_EQ(row->additionalString(), on ? App::kAppUnderMouseCursor : QString());
    }
}

TEST_F(LegacySheetsTest, TheFrontModeFollowsBothBoxes)
{
    struct Case
    {
        bool bring, back;
        const char* enableApp;
    };
    // Switching back counts only when the app is brought to the front. So the boxes give "2" for
    // both, "1" for bring alone, and "0" whenever bring is off, even with switch back ticked.
    const Case cases[] = {{true, true, "2"}, {true, false, "1"}, {false, true, "0"}, {false, false, "0"}};
    for (const Case& c : cases) {
        App sheet;
        // Loading mode "2" starts each case with both boxes ticked, so a false in the table is a
        // real change from on to off.
        sheet.loadFromRow(sendToAppRow(QString(), QString(), "2"));
        sheet.setFieldValue(App::kSwitchBackCheckbox, c.back);
        sheet.setFieldValue(App::kBringToFrontCheckbox, c.bring);
        EXPECT_EQ(sheet.enableApp, c.enableApp) << c.bring << c.back;
    }
}

TEST_F(LegacySheetsTest, TheChooserTakesAnAppAndACancelKeepsTheOldOne)
{
    const QString editor = bundle("Editor.app", "org.example.Editor");
    App sheet;
    // The sheet starts on the under-cursor marker, so picking an app has to clear that flag as
    // well as fill in path and identifier.
    sheet.loadFromRow(sendToAppRow(App::kAppUnderMouseCursor, App::kAppUnderMouseCursor, "0"));
    int changes = 0;
    sheet.onChange = [&] { ++changes; };
    // The panel's answer must be queued before the action that asks for it. The results are
    // checked only after advance(0) has let the answer arrive.
    desktop.queueOpenPanelResponse({true, {editor}});
    sheet.performAction(App::kSelectedApplications);
    advance(0);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(sheet.sendToApplicationUnderCursor);
    EXPECT_EQ(sheet.appPath, editor);
    EXPECT_EQ(sheet.bundleIdentifier, "org.example.Editor");
    // A cancelled panel must leave the model alone and stay silent: the change count remains 1 and
    // the editor app remains chosen.
    desktop.queueOpenPanelResponse({false, {}});
    sheet.performAction(App::kSelectedApplications);
    advance(0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(sheet.appPath, editor);

    Gesture* row = sendToAppRow(QString(), QString(), QString());
    // A different action is put on the row first, to prove that saving sets 128 itself and doesn't
    // rely on the row already having it.
    row->setAction(3);
    sheet.changeShortcut("59,55,12");
    sheet.saveIntoRow(row);
    EXPECT_EQ(row->action(), 128);
    EXPECT_EQ(row->shortcut(), "59,55,12");
    EXPECT_EQ(row->launchPath(), "org.example.Editor");
    EXPECT_EQ(row->additionalString(), editor);
    // The "0" comes from the row the sheet was loaded from. The row written to had no mode, so
    // saving carries the front mode over even if no box was touched.
    EXPECT_EQ(row->additionalInteger(), "0");
    EXPECT_EQ(sheet.shortcutDisplay(), display("59,55,12"));
}

TEST_F(LegacySheetsTest, TheFieldEditorRecordsOneKeyPressUnlessTheCurrentWindowRecords)
{
    KeyShortcutsFieldEditor editor;
    QSignalSpy recorded(&editor, &KeyShortcutsFieldEditor::shortcutRecorded);
    // Gaining focus is what turns on the delegate's recording flag; the recorded key press further
    // down turns it off again.
    editor.becomeFirstResponder();
    EXPECT_TRUE(delegate->currentlyRecordingShortcut());
    // Lets time pass between the start of recording and the key press, so the recording time
    // compared below has to be that of the press.
    advance(2);

    QKeyEvent ctrlCmdQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier | Qt::MetaModifier);
    // While this flag is set the editor must decline the event and keep its text, leaving the key
    // press to the current window. The same event is accepted once the flag is cleared.
    delegate->setCurrentlyRecordingShortcutNewUI(true);
    EXPECT_FALSE(editor.performKeyEquivalent(&ctrlCmdQ));
    EXPECT_TRUE(editor.text().isEmpty());
    EXPECT_EQ(recorded.count(), 0);
    delegate->setCurrentlyRecordingShortcutNewUI(false);

    // A modifier pressed alone is no shortcut yet. It is declined and nothing is emitted.
    QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_FALSE(editor.performKeyEquivalent(&control));
    EXPECT_EQ(recorded.count(), 0);

    ASSERT_TRUE(editor.performKeyEquivalent(&ctrlCmdQ));
    // Modifier codes come first and the key's code last, separated by commas. Shift with F gives
    // "56,3" in the window test below, and a key without modifiers is a single number, such as
    // "96" for F5.
    EXPECT_EQ(editor.text(), "59,55,12");
    ASSERT_EQ(recorded.count(), 1);
    EXPECT_EQ(recorded.at(0).at(0), "59,55,12");
    EXPECT_FALSE(delegate->currentlyRecordingShortcut());
    EXPECT_DOUBLE_EQ(delegate->lastShortcutRecordingTime(), pvl::clock().absoluteTime());

    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    // A plain key arrives through keyDown instead of performKeyEquivalent. The new code replaces
    // the earlier text and isn't appended to it.
    editor.keyDown(&f5);
    EXPECT_EQ(editor.text(), "96");
    editor.resignFirstResponder();
    EXPECT_FALSE(delegate->currentlyRecordingShortcut());
}

TEST_F(LegacySheetsTest, TheSheetWindowIsBuiltFromItsDescriptionAndDrivesItsModel)
{
    const QString editorApp = bundle("Editor.app", "org.example.Editor");
    auto model = std::make_unique<App>();
    model->loadFromRow(sendToAppRow(editorApp, "org.example.Editor", "1"));
    PVLSheetWindow window(std::move(model));
    // The window owns the model after the move, so this reference is valid only as long as the
    // window lives.
    auto& sheet = static_cast<App&>(window.model());
    EXPECT_EQ(window.objectName(), "ShortcutForSpecificAppWC");
    for (const QString& id : {App::kShortcutField, App::kSelectedApplications, App::kUnderCursorCheckbox,
                              App::kBringToFrontCheckbox, App::kSwitchBackCheckbox})
        EXPECT_TRUE(window.fieldWidget(id)) << id.toStdString();
    auto* button = qobject_cast<QPushButton*>(window.fieldWidget(App::kSelectedApplications));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "Editor");
    EXPECT_FALSE(button->icon().isNull());
    // The shortcut field has no widget of its own: the window's field editor is that widget.
    EXPECT_EQ(window.fieldWidget(App::kShortcutField), window.fieldEditor());
    EXPECT_EQ(window.fieldEditor()->text(), display("55,12"));

    // A recorded key press becomes the shortcut, shown as its display text.
    QKeyEvent shiftF(QEvent::KeyPress, Qt::Key_F, Qt::ShiftModifier);
    // In the window the codes go to the model and the editor shows the display text, whereas an
    // editor used alone, as in the test above, keeps the raw codes as its text.
    ASSERT_TRUE(window.fieldEditor()->performKeyEquivalent(&shiftF));
    EXPECT_EQ(sheet.shortcut, "56,3");
    EXPECT_EQ(window.fieldEditor()->text(), display("56,3"));

    // A real click tests the whole round trip: the box changes the model, and the model's change
    // then refreshes the app button's text and icon.
    qobject_cast<QCheckBox*>(window.fieldWidget(App::kUnderCursorCheckbox))->click();
    EXPECT_TRUE(sheet.sendToApplicationUnderCursor);
    EXPECT_EQ(button->text(), "Select Application To Send Shortcut To");
    EXPECT_TRUE(button->icon().isNull());
    qobject_cast<QCheckBox*>(window.fieldWidget(App::kSwitchBackCheckbox))->click();
    // The row was loaded with mode "1", bring to front only, so ticking switch back raises it to
    // "2".
    EXPECT_EQ(sheet.enableApp, "2");

    QSignalSpy finished(&window, &QDialog::finished);
    window.saveButton()->click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0), 1);
}

TEST_F(LegacySheetsTest, BothWindowsOpenTheSheetAndOnlyAnOkWritesTheRow)
{
    // Registration has to come first, since the forms' registry finds a sheet by its name.
    PVLSheets::registerLegacySheets();
    ASSERT_TRUE(PVLFormSheets::shared().hasSheet("ShortcutForSpecificAppWC"));
    ASSERT_TRUE(PVLFormSheets::shared().hasSheet("PVLMouseClickHelpController"));

    // The current window: through the form service; OK writes the row and saves the store.
    Gesture* row = sendToAppRow(bundle("Editor.app", "org.example.Editor"), "org.example.Editor", "1");
    PVLFormService service;
    service.loadFormForTrigger(row, true);
    PVLFormSheet* opened = PVLFormSheets::shared().showSheet("ShortcutForSpecificAppWC", service, nullptr);
    ASSERT_TRUE(opened);
    auto* window = qobject_cast<PVLSheetWindow*>(opened->dialog());
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    window->model().setFieldValue(App::kShortcutField, "58,1");
    window->model().setFieldValue(App::kUnderCursorCheckbox, true);
    window->cancelButton()->click();
    EXPECT_TRUE(opened->hasEnded());
    // Edits stay in the sheet's model until it ends with OK, so the cancelled "58,1" never reached
    // the row.
    EXPECT_EQ(row->shortcut(), "55,12");

    opened = PVLFormSheets::shared().showSheet("ShortcutForSpecificAppWC", service, nullptr);
    // The first sheet has ended, so the dialog is fetched anew and edited again from the start.
    window = qobject_cast<PVLSheetWindow*>(opened->dialog());
    window->model().setFieldValue(App::kShortcutField, "58,1");
    window->model().setFieldValue(App::kUnderCursorCheckbox, true);
    window->saveButton()->click();
    EXPECT_EQ(opened->endCode(), 1);
    EXPECT_EQ(row->shortcut(), "58,1");
    EXPECT_EQ(row->launchPath(), App::kAppUnderMouseCursor);
    EXPECT_FALSE(context->hasChanges()) << "the store was saved";

    // The legacy window: its own did-end handler gets the model and the code.
    int code = 0;
    QString seen;
    auto* legacy = new PVLSheetWindow(std::make_unique<App>());
    // The window is made with a plain new and must delete itself once it has ended. The guarded
    // pointer turns null when that happens.
    QPointer<PVLSheetWindow> alive(legacy);
    legacy->beginSheet(nullptr, [&](PVLSheetModel& m, int returnCode) {
        code = returnCode;
        seen = static_cast<App&>(m).shortcut;
    });
    legacy->model().setFieldValue(App::kShortcutField, "55,0");
    // The handler receives -1, not Qt's own Rejected value of 0. It gets the edited model even
    // then, so it must look at the code before using the values.
    legacy->reject(); // Escape
    EXPECT_EQ(code, -1);
    EXPECT_EQ(seen, "55,0");
    // Deferred deletions aren't run by ordinary event processing at this level, so they are sent
    // explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(LegacySheetsTest, TriggerSettingsAndHelpSheetsEndAsTheirPartsSay)
{
    struct Case
    {
        double repeatRate;
        bool repeating;
    };
    // Only a positive rate counts as repeating: -1 and 0 both load with the box off, 0.5 with it
    // on.
    for (const Case c : {Case{-1, false}, Case{0, false}, Case{0.5, true}}) {
        PVLGestureTraitsWindowController traits;
        traits.repeatRate = c.repeatRate;
        traits.windowDidLoad();
        EXPECT_EQ(traits.repeatAction, c.repeating) << c.repeatRate;
    }
    PVLGestureTraitsWindowController traits(PVLGestureTraitsWindowController::kKeyboardNib);
    traits.triggerChoices = {{"Tap", 0}, {"Double Tap", 1}, {"Long", 2}};
    // All values are set before windowDidLoad, which turns them into the selected row and haptic
    // tag. The stored text "2" selects the row of "Long".
    traits.triggerValue = "2";
    traits.forceTouchFeedback = 5;
    traits.windowDidLoad();
    EXPECT_EQ(traits.selectedTriggerRow(), 2);
    EXPECT_EQ(traits.selectedHapticTag(), 5);
    traits.setFieldValue("triggerMatrix", 0);
    traits.setFieldValue("hapticFeedbackButton", 7);
    traits.confirm();
    EXPECT_EQ(traits.endCode(), 1);
    EXPECT_TRUE(traits.triggerValue.isNull()) << "the first row stores no value";
    EXPECT_EQ(traits.forceTouchFeedback, 7);
    PVLSheetWindow traitsWindow(std::make_unique<PVLGestureTraitsWindowController>());
    EXPECT_TRUE(traitsWindow.fieldWidget("hapticFeedbackButton"));

    // The help sheet has a single button, and it ends with -1, the same code Escape gave above, so
    // closing it never counts as an OK.
    PVLSheetWindow help(std::make_unique<PVLMouseClickHelpController>());
    EXPECT_FALSE(help.cancelButton());
    QSignalSpy finished(&help, &QDialog::finished);
    help.saveButton()->click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0), -1);
}
