// The action form over the form service and an in-memory store: the selector's value and
// what a new choice clears, which groups show, the stored forms of the text, paste,
// unlock, layout and sheet groups, through the general save of the actions; the
// keychain is an in-memory one.

#include "ActionFormTestSupport.h"
#include "PvlRefusingKeychain.h"

#include "PvlLogLines.h"
#include "app/ui/PVLAttributedString.h"
#include "model/PVLData.h"
#include "model/PVLFile.h"
#include "preferences/forms/PVLFormSheets.h"
#include "windows/PVLCustomResizeConfigurator.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace {

// The one bold run starts at 0 and spans the whole text. The value serves both as input and as
// expected result, so both sides of a comparison have the same runs and paragraphs.
PVLAttributedString boldText(const QString& text)
{
    PVLAttributedString s(text);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    s.runs << PVLAttributedString::Run{0, int(text.size()), bold};
    s.paragraphs << PVLAttributedString::Paragraph{};
    return s;
}

} // namespace

class FormDefaultActionTest : public ActionFormTest
{ };

TEST_F(FormDefaultActionTest, TheFormIsTheSelectorAndThirtyFiveGroups)
{
    const PVLFormDescription form = PVLFormDefaultAction::configForTrigger(nullptr, true);
    EXPECT_EQ(form->title(), "Action Configuration");
    // One item before the selector, the selector at index 1 and the 35 groups at 2 to 36 make 37.
    ASSERT_EQ(form->items.size(), 37);
    EXPECT_EQ(form->items[1]->formFieldID, "SelectedAction");
    EXPECT_EQ(form->items[1]->formFieldType, PVLFormTypeSelectorPopover);
    for (int i = 2; i < form->items.size(); ++i)
        EXPECT_TRUE(form->items[i]->isGroup() || form->items[i]->formFieldType == PVLFormTypeFormGroup) << i;
    // Built anew on every call.
    EXPECT_NE(PVLFormDefaultAction::configForTrigger(nullptr, true)->items[2], form->items[2]);
}

TEST_F(FormDefaultActionTest, SelectedActionLoadsFromTheActionOrTheBinding)
{
    struct Case
    {
        qint64 action;
        QString shortcut;
        QVariant selected;
        QVariantList fields;
    };
    // A shortcut of "-1", "" or null means there is no binding, and the selector holds the action
    // as a number. With action -1 the binding text "55,0" itself is the selection. Action 128
    // keeps its number although it also stores "55,0", because there the shortcut is a parameter
    // with a field of its own.
    const Case cases[] = {
        {55, "-1", 55, {}},
        {55, "", 55, {}},
        {55, QString(), 55, {}},
        {-1, "55,0", "55,0", {"shortcutSettings", "autoAdaptLayout"}},
        {128,
         "55,0",
         128,
         {"shortcut", "sendToAppUnderCursor", "appPath", "selectedAppPathDisplay", "bringToFront", "switchBack"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        select(addAction(c.action, c.shortcut));
        EXPECT_EQ(value("SelectedAction"), c.selected);
        EXPECT_EQ(value("SelectedAction").typeId() == QMetaType::QString, c.selected.typeId() == QMetaType::QString);
        EXPECT_EQ(visible(), c.fields);
    }
}

TEST_F(FormDefaultActionTest, OnlyTheGroupsOfTheStoredActionShow)
{
    // Two actions can show the same id: 137 and 246 both list "terminalCommand", which this table
    // cannot tell apart, so the count after the loop does.
    const std::pair<qint64, QVariantList> cases[] = {
        {3, {}},
        {271, {"devicName"}},
        {59, {"urlToOpen"}},
        {136, {"dibuName"}},
        {162, {"menubarCommand"}},
        {137, {"terminalCommand"}},
        {246, {"terminalCommand"}},
        {195, {"scriptSettings"}},
        {172, {"scriptSettings"}},
        {206, {"shellScriptSettings"}},
        {49, {"appPath", "selectedAppPathDisplay"}},
        {118, {"customTextInsert", "textToPaste", "pasteRichText", "moveCursorLeft", "typeOrPaste"}},
        {193, {"customTextInsert", "textToPaste", "pasteRichText", "moveCursorLeft", "typeOrPaste"}},
        {250, {"itemPositions", "pasteOption"}},
        {159, {"password"}},
        {268, {"snapshotName", "captured", "windowJSON"}},
        {251, {"customMoveResize", "mopo"}},
        {169, {"screenCapture", "mopo"}},
    };
    for (const auto& [action, fields] : cases) {
        SCOPED_TRACE(action);
        select(addAction(action));
        EXPECT_EQ(visible(), fields);
    }
    // The two terminal groups are distinct: each only for its own action.
    const PVLFormDescription form = PVLFormDefaultAction::configForTrigger(nullptr, true);
    Gesture* background = addAction(137);
    int shown = 0;
    // The blocks get empty form values, so the stored row alone decides; items without a block are
    // passed over. A count of 2 would mean that both terminal groups answered to action 137.
    for (const PVLFormItemPtr& g : form->items)
        if (g->isHiddenBlock && !g->isHiddenBlock({}, background))
            ++shown;
    EXPECT_EQ(shown, 1);
}

TEST_F(FormDefaultActionTest, ANewActionStartsWithoutTheOldParameters)
{
    struct Case
    {
        qint64 action;
        QString shortcut;
        QVariant chosen;
        bool cleared;
        qint64 actionAfter;
    };
    // The third column is the new choice. Parameters go when the kind of action changes (128 to
    // 118) and stay when the same action is chosen again (118) or one binding replaces another
    // ("55,0" by "56,1"). Action 55 with the choice "55,0" counts as a change to a binding and
    // ends as -1.
    const Case cases[] = {
        {128, "55,12", 118, true, 118},
        {118, "-1", 118, false, 118},
        // A binding is the keyboard shortcut action, whatever its leading key code.
        {-1, "55,0", "56,1", false, -1},
        {55, "-1", "55,0", true, -1},
        {128, "55,12", "59,0", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toString().toStdString() + " after " + std::to_string(c.action));
        Gesture* row = addAction(c.action, c.shortcut);
        row->setLaunchPath("path");
        row->setAdditionalActionString("options");
        row->setAdditionalString("name");
        row->setAdditionalInteger("2");
        row->setActionData("{\"PVLActionTextToPaste\": \"\"}");
        auto* file = store->insert<PVLFile>();
        file->setOther("html");
        row->addFilesObject(file);
        select(row);
        change("SelectedAction", c.chosen);
        EXPECT_EQ(row->action(), c.actionAfter);
        // A keyboard-shortcut row's launchPath is its layout flag: nil unless "autoAdapt".
        EXPECT_EQ(row->launchPath().isNull(), c.cleared || c.actionAfter == -1);
        EXPECT_EQ(row->additionalActionString().isNull(), c.cleared);
        // A binding's key character is the row's additionalString after the save.
        if (c.chosen.typeId() == QMetaType::QString) {
            EXPECT_EQ(row->additionalString(), PVLFormDefaultAction::keyCharacterForBinding(c.chosen.toString()));
        } else {
            EXPECT_EQ(row->additionalString().isNull(), c.cleared);
        }
        EXPECT_EQ(row->actionData().isEmpty(), c.cleared);
        EXPECT_EQ(row->files().isEmpty(), c.cleared);
        // Detaching the file is not enough; the object itself must be deleted, or it would stay in
        // the store without an owner.
        EXPECT_EQ(file->isDeleted(), c.cleared);
        if (c.chosen.typeId() == QMetaType::QString) {
            EXPECT_EQ(row->shortcut(), c.chosen.toString());
        }
        EXPECT_EQ(row->additionalInteger().isNull(), c.cleared);
        // A custom text chosen after "Send Shortcut to Specific App" leaves the cursor
        // where the text ends.
        if (c.actionAfter == 118) {
            change("textToPaste", "typed");
            ASSERT_TRUE(service->save());
            // From 128 the old "2" was cleared, so the save writes "0"; choosing 118 again on a
            // row of 118 keeps "2" as the cursor offset.
            EXPECT_EQ(row->additionalInteger(), c.cleared ? "0" : "2");
        }
    }
}

TEST_F(FormDefaultActionTest, FloatingWebViewOptionsLoadFromAJsonObjectOrTheOlderForm)
{
    // Settings that are no JSON object are the older form: its size in additionalString
    // ("Menu" is none) and its one part the outside-click flag, without a name.
    Gesture* broken = addAction(249);
    broken->setLaunchPath("https://example.org");
    broken->setAdditionalActionString("{not json");
    broken->setAdditionalString("Menu");
    select(broken);
    EXPECT_EQ(value("webviewURL"), "https://example.org");
    EXPECT_EQ(value("webviewName"), "");
    EXPECT_EQ(value("webviewWidth"), 0.0);
    EXPECT_EQ(value("webviewCloseClickOutside"), false);
    EXPECT_FALSE(service->currentFormValues().contains("webviewHTML"));

    Gesture* row = addAction(249);
    // The same "Menu" that was tried as a size above is the web view's name here, because the
    // options below parse as a JSON object.
    row->setAdditionalString("Menu");
    // Size and origin are stored as text in braces and split into two numbers each: "{640, 480.5}"
    // loads as width 640.0 and height 480.5, "{12, -3}" as x 12.0 and y -3.0. Fractions and
    // negative values have to survive.
    row->setAdditionalActionString(R"({"PVLUseFixedPosition": true, "PVLCenterOnOpen": true, "PVLShowButtons": true,
        "PVLSize": "{640, 480.5}", "PVLFrameOrigin": "{12, -3}", "PVLRelativeTo": 2,
        "PVLCustomUserAgent": "Agent/1"})");
    // With two HTML files on the row, the form is expected to show the content of the one added
    // first.
    for (const char* html : {"<b>first</b>", "<i>second</i>"}) {
        auto* file = store->insert<PVLFile>();
        file->setOther("html");
        file->setContent(html);
        row->addFilesObject(file);
    }
    select(row);
    const std::pair<const char*, QVariant> expected[] = {
        {"webviewFixedPosition", true},
        {"webviewCenterOnMouseMonitor", false},
        {"webviewShowWindowButtons", true},
        {"webviewDoNotCache", false},
        {"webviewWidth", 640.0},
        {"webviewHeight", 480.5},
        {"webviewX", 12.0},
        {"webviewY", -3.0},
        {"webviewRelativeTo", 2},
        {"webviewName", "Menu"},
        {"webviewUserAgent", "Agent/1"},
        {"webviewHTML", "<b>first</b>"},
    };
    for (const auto& [key, v] : expected)
        EXPECT_EQ(value(key), v) << key;
    EXPECT_FALSE(service->currentFormValues().contains("webviewSystemBrowserPrefix"));
}

TEST_F(FormDefaultActionTest, CustomTextRoundTripsPlainAndRich)
{
    Gesture* row = addAction(118, "-1");
    select(row);
    EXPECT_EQ(value("typeOrPaste"), 1);
    change("textToPaste", "hello");
    ASSERT_TRUE(service->save());
    EXPECT_EQ(row->launchPath(), "hello");
    // Plain text lives in launchPath; actionData stays empty until there is rich text to keep.
    EXPECT_TRUE(row->actionData().isEmpty());
    EXPECT_EQ(row->additionalInteger(), "0");
    EXPECT_EQ(row->action(), 118);
    EXPECT_EQ(value("textToPaste"), "hello");

    // Rich text goes into actionData (the old plain text stays) and comes back from it.
    change("textToPaste", QVariant::fromValue(boldText("bold")));
    change("pasteRichText", 1);
    // No save() stands between the change and this read, so switching to rich text has to write
    // actionData by itself.
    const QJsonObject stored = QJsonDocument::fromJson(row->actionData()).object();
    EXPECT_TRUE(row->actionData().contains("\n")) << "pretty-printed";
    EXPECT_EQ(stored.value("PVLActionPasteRichText").toInt(), 1);
    // The archive is binary, so it is kept as base64 text inside the JSON and has to be decoded
    // twice: base64 first, then the attributed string.
    const auto archive = QByteArray::fromBase64(stored.value("PVLActionTextToPaste").toString().toLatin1());
    EXPECT_EQ(AttributedStringCoderHelper::decodeAttributedStringFromData(archive), boldText("bold"));
    EXPECT_EQ(row->launchPath(), "hello");
    // Selecting another row first drops the form's values, so the text and the flag checked next
    // come from the stored data.
    select(addAction(3));
    select(row);
    EXPECT_EQ(value("textToPaste").value<PVLAttributedString>(), boldText("bold"));
    EXPECT_EQ(value("pasteRichText"), 1);
    // Pasting as rich text cannot type.
    EXPECT_TRUE(itemWithID("typeOrPaste")->isDisabledBlock(service->currentFormValues(), row));

    // Typing is action 193; the cursor offset is stored as text and read back as a number.
    change("pasteRichText", 0);
    change("typeOrPaste", 2);
    change("moveCursorLeft", 3);
    ASSERT_TRUE(service->save());
    // The choice between pasting and typing is not kept in a field of its own: it is the action,
    // 118 for 1 and 193 for 2, and the selector follows.
    EXPECT_EQ(row->action(), 193);
    EXPECT_EQ(row->additionalInteger(), "3");
    EXPECT_EQ(value("moveCursorLeft"), 3);
    EXPECT_EQ(value("typeOrPaste"), 2);
    EXPECT_EQ(value("SelectedAction"), 193);
}

TEST_F(FormDefaultActionTest, StoredDataThatDoesNotDecodeLeavesTheTextEmpty)
{
    const QByteArray good =
        QJsonDocument(
            QJsonObject{{"PVLActionTextToPaste",
                         QString::fromLatin1(
                             AttributedStringCoderHelper::encodeAttributedString(boldText("rich")).toBase64())}})
            .toJson();
    // The first row proves that the hand-built JSON has the right shape; the others fail at
    // different steps: no JSON at all, text without a base64 character, base64 that does not give
    // an attributed string, and JSON that is an array instead of an object.
    const std::pair<QByteArray, QVariant> cases[] = {
        {good, QVariant::fromValue(boldText("rich"))},
        {"not json", QVariant()},
        {R"({"PVLActionTextToPaste": "%%%"})", QVariant()},
        {R"({"PVLActionTextToPaste": "bm90IGFuIGFyY2hpdmU="})", QVariant()},
        {"[1, 2]", QVariant()},
    };
    for (const auto& [data, expected] : cases) {
        SCOPED_TRACE(data.toStdString());
        Gesture* row = addAction(118);
        // This plain text must not show up when the rich data is broken: textToPaste is expected
        // to be invalid, not "plain fallback".
        row->setLaunchPath("plain fallback");
        // "x" is no number, so moveCursorLeft gets no value at all instead of 0.
        row->setAdditionalInteger("x");
        row->setActionData(data);
        select(row);
        EXPECT_EQ(value("textToPaste"), expected);
        EXPECT_FALSE(service->currentFormValues().contains("moveCursorLeft"));
    }
}

TEST_F(FormDefaultActionTest, APlaceholderIsAppendedToTheTextAndSaved)
{
    const QString insert = "(PVL)@clipboard(PVL)";
    const std::pair<QVariant, QVariant> cases[] = {
        {QVariant(), insert},
        {"Dear ", "Dear " + insert},
        {QVariant::fromValue(boldText("Hi ")), QVariant::fromValue([&] {
             // The placeholder is appended to the text alone and the runs stay as they are: the
             // bold run still covers 0 to 3, the length of "Hi ", so the inserted part is not
             // bold.
             PVLAttributedString s = boldText("Hi ");
             s.text += insert;
             return s;
         }())},
    };
    for (const auto& [before, after] : cases) {
        Gesture* row = addAction(118);
        select(row);
        if (before.isValid()) {
            change("textToPaste", before);
            ASSERT_TRUE(service->save());
        }
        change("customTextInsert", insert);
        EXPECT_EQ(value("textToPaste"), after);
        // The longer text must stand among the changed values too; were it merely shown, a later
        // save would leave the placeholder out.
        EXPECT_EQ(service->changedFormValues().value("textToPaste"), after);
        EXPECT_TRUE(value(PVLFormDidEdit).toBool());
    }
}

TEST_F(FormDefaultActionTest, TextParametersAndPasteModeAreStoredAsText)
{
    for (qint64 action : {137, 246}) {
        Gesture* row = addAction(action);
        select(row);
        change("terminalCommand", "/bin/ls /tmp");
        ASSERT_TRUE(service->save());
        EXPECT_EQ(row->launchPath(), "/bin/ls /tmp");
    }
    Gesture* paste = addAction(250);
    select(paste);
    change("itemPositions", "2,3");
    change("pasteOption", 6);
    ASSERT_TRUE(service->save());
    EXPECT_EQ(paste->additionalActionString(), "6");
    EXPECT_EQ(paste->launchPath(), "2,3");
    EXPECT_EQ(value("pasteOption").toInt(), 6);
}

TEST_F(FormDefaultActionTest, TheUnlockPasswordLivesInTheKeychainOnly)
{
    Gesture* row = addAction(159);
    select(row);
    // Without a keychain item the form has no password entry, which differs from an empty
    // password.
    EXPECT_FALSE(service->currentFormValues().contains("password"));

    keychain.writeGenericPassword("Pivolan", "Pivolan", "old secret");
    // The form was loaded before the item existed, so the row has to be left and selected again to
    // read it.
    select(addAction(3));
    select(row);
    EXPECT_EQ(value("password"), "old secret");
    change("password", "new secret");
    ASSERT_TRUE(service->save());
    EXPECT_EQ(keychain.item("Pivolan", "Pivolan"), "new secret");
    EXPECT_EQ(value("password"), "new secret");
    // Goes through the attributes of the entity instead of a fixed list, so an attribute added
    // later is checked as well.
    for (const pvl::AttributeDescription& a : row->entity().attributes())
        EXPECT_NE(row->valueForKey(a.name).toString(), "new secret") << a.name.toStdString();
    // An emptied field removes the password: the action would type nothing.
    change("password", QVariant());
    ASSERT_TRUE(service->save());
    EXPECT_EQ(keychain.item("Pivolan", "Pivolan"), std::nullopt);
}

TEST_F(FormDefaultActionTest, ARefusedPasswordIsShownAndLoggedNotSaved)
{
    auto logger = std::make_shared<PVLLogger>(homePath() + "/Logs");
    PVLLogAddLogger(logger);
    PvlRefusingKeychain refusing;
    // Replaces the shared keychain before the row is selected, so both the load and the save of
    // the form meet the refusing one.
    pvl::Keychain::setShared(&refusing);
    select(addAction(159));
    change("password", "secret 42");
    service->save();
    advance(0);
    EXPECT_FALSE(value("unlockStatus").toString().isEmpty());
    EXPECT_TRUE(visible().contains("unlockStatus"));
    // A refused save leaves the form in its edited state: the flag, the save buttons and the
    // changed value stay, so the typed password is not lost and can be saved again.
    EXPECT_TRUE(value(PVLFormDidEdit).toBool());
    EXPECT_TRUE(window.saveButtonsShown);
    EXPECT_EQ(service->changedFormValues().value("password"), "secret 42");
    const QStringList lines = pvlLoggedMessages(*logger, "FORM");
    EXPECT_TRUE(lines.contains("the unlock password could not be saved in the keychain"));
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains("secret 42")) << line.toStdString();
    PVLLogRemoveLogger(logger);
}

TEST_F(FormDefaultActionTest, ACaptureWinsOverEditsUntilSaved)
{
    PvlSimWindowManager windows(desktop);
    desktop.launchApplication(pvl::RunningApplication{"org.example.Editor", "Editor", 10, "/usr/bin/editor"});
    desktop.addWindow(pvl::WindowInfo{1, 10, "notes.txt", {100, 80, 640, 480}});

    Gesture* row = addAction(268);
    select(row);
    change("snapshotName", "Desk");
    press("captured");
    const QString captured = value("windowJSON").toString();
    const QJsonDocument json = QJsonDocument::fromJson(captured.toUtf8());
    ASSERT_TRUE(json.isArray()) << captured.toStdString();
    ASSERT_EQ(json.array().size(), 1);
    EXPECT_EQ(json.array()[0].toObject().value("windowName").toString(), "notes.txt");
    EXPECT_FALSE(captured.contains('\n'));

    change("windowJSON", "edited by hand");
    ASSERT_TRUE(service->save());
    // The capture is still pending when the text is edited, and the save prefers it: "edited by
    // hand" never reaches the row and the area shows the captured text again.
    EXPECT_EQ(row->additionalActionString(), captured);
    EXPECT_EQ(row->launchPath(), "Desk");
    EXPECT_EQ(value("windowJSON"), captured);

    // Without a capture an emptied area keeps the stored layout and a typed one is kept
    // as typed.
    change("windowJSON", "");
    ASSERT_TRUE(service->save());
    EXPECT_EQ(row->additionalActionString(), captured);
    change("windowJSON", "[{\"size\": oops");
    ASSERT_TRUE(service->save());
    // Unfinished JSON is stored character for character; the save does not validate it or fall
    // back to the capture, which the first save has used up.
    EXPECT_EQ(row->additionalActionString(), "[{\"size\": oops");
}

TEST_F(FormDefaultActionTest, ASheetButtonSavesBeforeAndReloadsAfter)
{
    QPointer<QDialog> opened;
    Gesture* madeFor = nullptr;
    // Both names get a factory that returns a plain dialog and records the row it was called with.
    // The lambdas hold references to locals of this test, so the names have to be unregistered
    // before it ends.
    for (const char* name : {"PVLCustomResizeConfigurator", "PVLScreencaptureConfig"})
        PVLFormSheets::shared().registerSheet(name, [&](Gesture* g) {
            madeFor = g;
            opened = new QDialog;
            return opened.data();
        });
    const std::pair<qint64, const char*> cases[] = {{251, "customMoveResize"}, {169, "screenCapture"}};
    for (const auto& [action, button] : cases) {
        SCOPED_TRACE(action);
        Gesture* row = addAction(action);
        select(row);
        const int savesBefore = window.storeSaves;
        const QVariant summaryBefore = value("mopo");
        EXPECT_EQ(summaryBefore, pvl::PVLData::actionNameForGesture(row));
        press(button);
        EXPECT_EQ(madeFor, row);
        ASSERT_TRUE(opened);
        EXPECT_TRUE(service->currentCWC());
        // Pressing the button saves once before the sheet opens, so that the sheet starts from
        // stored values and no edit is left pending.
        EXPECT_EQ(window.storeSaves, savesBefore + 1);
        EXPECT_FALSE(value(PVLFormDidEdit).toBool());

        // The sheet's save writes the row; its end reloads the summary.
        row->setAdditionalActionString("Left half");
        // Written straight to the row, as a sheet does, so the form cannot know of it until the
        // sheet ends and the summary is loaded again.
        row->setLaunchPath("-x");
        opened->done(1);
        // The reload is queued when the dialog finishes, so the summary is read after the queue
        // has run.
        advance(0);
        EXPECT_EQ(value("mopo"), pvl::PVLData::actionNameForGesture(row));
        EXPECT_TRUE(service->currentCWC()->hasEnded());
    }
    for (const char* name : {"PVLCustomResizeConfigurator", "PVLScreencaptureConfig"})
        PVLFormSheets::shared().unregisterSheet(name);
}

// The move/resize sheet is taller than a small screen: shown as a sheet it scrolls its
// controls and keeps Save and Cancel below them, on the screen. A sheet that fits is
// left as it is.
TEST_F(FormDefaultActionTest, ASheetTallerThanTheScreenScrollsWithItsButtonsInReach)
{
    // The height the fitted sheet may take is the usable screen height less 60 pixels; with 1080
    // usable pixels that is 1020.
    const int room = QGuiApplication::primaryScreen()->availableGeometry().height() - 60;
    PVLCustomResizeConfigurator tall(nullptr);
    // On a screen tall enough for the sheet the test would prove nothing, so it stops here with a
    // failure.
    ASSERT_GT(tall.sizeHint().height(), room) << "the sheet fits this screen: nothing to show";
    PVLFormSheets::fitToScreen(&tall, nullptr);
    // The minimum counts as well as the height, because a layout with a larger minimum would force
    // the window past the screen again.
    EXPECT_LE(tall.minimumSizeHint().height(), room);
    EXPECT_LE(tall.height(), room);
    auto* scroll = tall.findChild<QScrollArea*>("sheetScrollArea");
    auto* buttons = tall.findChild<QDialogButtonBox*>();
    ASSERT_TRUE(scroll && buttons);
    EXPECT_FALSE(scroll->isAncestorOf(buttons));
    EXPECT_TRUE(buttons->button(QDialogButtonBox::Save));
    EXPECT_TRUE(scroll->widget()->findChild<QLineEdit*>()) << "the controls moved into the scroll area";

    QDialog small;
    auto* layout = new QVBoxLayout(&small);
    layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok, &small));
    PVLFormSheets::fitToScreen(&small, nullptr);
    EXPECT_FALSE(small.findChild<QScrollArea*>());
    EXPECT_EQ(small.layout(), layout);
}
