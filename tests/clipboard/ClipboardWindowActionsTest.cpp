// The clipboard window's actions on the offscreen platform: the preview and the edit of a
// clip into a new one, the paste variants, paste as file and saving (the files checked
// with file, identify and unrtf), markup through an image editor (mogrify), the file
// actions and the window's key table.

#include "ClipboardManagerTestSupport.h"

#include "clipboard/PVLClipboardKeys.h"
#include "clipboard/PVLClipboardTextView.h"
#include "clipboard/PVLClipboardWindow.h"
#include "clipboard/PVLRTFReader.h"
#include "clipboard/PVLRTFWriter.h"
#include "platform/events/EventFlags.h"
#include "platform/events/QtKeyEvents.h"
#include "platform/sim/SimTextPrompter.h"

#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

namespace {

using pvl::Pasteboard;
using namespace pvl::EventFlags;

// Drives the clipboard window on the offscreen platform and checks what it leaves behind. A test
// builds a manager over the store, adds clips by age, selects a row and calls an action;
// keystrokes the manager would post are recorded in posted, and prompts and save panels are
// answered from queues filled beforehand. Delayed work runs when the virtual clock is advanced,
// while outside programs run in real time and are waited for with pvlWaitUntil. Further tests
// check the view's change handler, the save name, the RTF round trip and the key routing without a
// manager.
class ClipboardWindowActionsTest : public ClipboardWindowFixture
{
protected:
    void SetUp() override
    {
        ClipboardWindowFixture::SetUp();
        // The registered prompter is a member of this fixture, so TearDown takes it out again
        // before the base is torn down and the object goes.
        pvl::setTextPrompter(&prompter);
    }
    void TearDown() override
    {
        pvl::setTextPrompter(nullptr);
        ClipboardWindowFixture::TearDown();
    }
    QStringList listed()
    {
        QStringList out;
        for (const PVLClipPtr& clip : list().arrangedObjects())
            out << clip->previewText;
        return out;
    }
    PVLClipboardTextView& textView() { return *vc().clipboardDetailTextView(); }
    // Types a character into the preview where its caret is.
    void type(const QString& character)
    {
        // The event carries the character and no key code, so é works as well as x.
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, character);
        QApplication::sendEvent(&textView(), &key);
        settle();
    }
    void setCaret(int position)
    {
        QTextCursor cursor = textView().textCursor();
        cursor.setPosition(position);
        textView().setTextCursor(cursor);
    }
    // Everything the pasteboard ends up holding per pasted clip, in paste order.
    QStringList pasteAndCollect(const std::function<void()>& paste)
    {
        QStringList out;
        // Points at the local list and so must be null again before the function returns, or a
        // later paste would write into a dead variable. The five seconds of virtual time let
        // pastes that follow one another at intervals fall inside the window.
        pasteboardSeen = &out;
        paste();
        advance(5);
        pasteboardSeen = nullptr;
        return out;
    }
    PVLClipboardManagerNeighbours collectingNeighbours()
    {
        PVLClipboardManagerNeighbours n = neighbours();
        // The pasteboard is read at the very moment of the paste keystroke, since the next clip of
        // a series overwrites it.
        n.performShortcutForBinding = [this](const QString& b) {
            posted.push_back({clock.now() - start, b});
            if (pasteboardSeen && b == "55,9")
                *pasteboardSeen << pasteboard.string();
        };
        n.typeText = [this](const QString& t) {
            posted.push_back({clock.now() - start, "type:" + t});
            if (pasteboardSeen)
                *pasteboardSeen << "type:" + t;
        };
        return n;
    }
    PVLClipboardManager& makeCollectingManager()
    {
        openStore();
        manager = std::make_unique<PVLClipboardManager>(collectingNeighbours(), store.get());
        return *manager;
    }
    static std::optional<QString> tool(const QString& program, const QStringList& arguments)
    {
        // Gives no value when the tool could not be run; a comparison with the expected text then
        // fails, so a missing tool does not pass unnoticed.
        const auto out = run(program, arguments);
        return out ? std::optional(QString::fromUtf8(*out).trimmed()) : std::nullopt;
    }
    static pvl::PasteboardItems image(int width = 16, int height = 12)
    {
        return only(Pasteboard::kPNG, ClipboardStoreFixture::png(width, height));
    }
    static pvl::PasteboardItems rich(const QString& plain, const QByteArray& rtf)
    {
        return {pvl::PasteboardItem{{Pasteboard::kRTF, rtf}, {Pasteboard::kPlainText, plain.toUtf8()}}};
    }
    // Counts through the sqlite3 program, outside the store's own connection, so it sees what has
    // reached the file. -1 means the program did not run; a failing query prints no number and
    // reads as 0.
    int payloadRows()
    {
        const auto count = run("sqlite3", {store->storePath(), "SELECT count(*) FROM PVLClipData"});
        return count ? count->trimmed().toInt() : -1;
    }

    QStringList* pasteboardSeen = nullptr;
    pvl::SimTextPrompter prompter;
};

// ---- the preview text asks before every change ----------------------------------------------

// The drop handler, reached as a drag over the view would reach it.
struct DroppingTextView : PVLClipboardTextView
{
    using PVLClipboardTextView::dropEvent;
};

TEST(ClipboardTextViewTest, EveryKindOfChangeIsAskedAboutAndARefusalLeavesTheTextAlone)
{
    DroppingTextView view;
    view.setPlainText("abc");
    int asked = 0;
    bool allow = false;
    view.setShouldChangeText([&](const PVLClipboardTextView::Change&) {
        ++asked;
        return allow;
    });
    const auto key = [&](int k, Qt::KeyboardModifiers m, const QString& text) {
        QKeyEvent e(QEvent::KeyPress, k, m, text);
        QApplication::sendEvent(&view, &e);
    };
    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"typing", [&] { key(Qt::Key_X, Qt::NoModifier, "x"); }},
        {"backspace", [&] { key(Qt::Key_Backspace, Qt::NoModifier, "\b"); }},
        {"return", [&] { key(Qt::Key_Return, Qt::NoModifier, "\r"); }},
        {"cut",
         [&] {
             // Without a selection the cut would have nothing to remove, and there would be no
             // change to ask about.
             view.selectAll();
             key(Qt::Key_X, Qt::ControlModifier, "");
         }},
        {"paste", [&] { key(Qt::Key_V, Qt::ControlModifier, ""); }},
        {"drop",
         [&] {
             QMimeData data;
             data.setText("dropped");
             QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             view.dropEvent(&drop);
         }},
        {"input method",
         [&] {
             QInputMethodEvent e;
             // An input method hands over finished text in its own event and not as a key press,
             // so a guard on key presses alone would let it through.
             e.setCommitString("é");
             QApplication::sendEvent(&view, &e);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the caret behind the c and drops the selection. At the start of the text, where
        // setPlainText leaves the caret, backspace would have nothing to delete, and the selection
        // made by the cut case would reach into the paste case.
        QTextCursor end = view.textCursor();
        end.movePosition(QTextCursor::End);
        view.setTextCursor(end);
        const int before = asked;
        c.change();
        EXPECT_EQ(asked, before + 1);
        EXPECT_EQ(view.toPlainText(), "abc");
    }
    // Moving the caret and copying change nothing and are not asked about.
    const int before = asked;
    // The caret goes from 3 to 2 here, which is why the y below lands between b and c.
    key(Qt::Key_Left, Qt::NoModifier, "");
    key(Qt::Key_C, Qt::ControlModifier, "");
    EXPECT_EQ(asked, before);
    // Allowed, the change happens; undo is asked about too.
    allow = true;
    key(Qt::Key_Y, Qt::NoModifier, "y");
    EXPECT_EQ(view.toPlainText(), "abyc");
    allow = false;
    key(Qt::Key_Z, Qt::ControlModifier, "");
    EXPECT_EQ(view.toPlainText(), "abyc");
    EXPECT_EQ(asked, before + 2);
}

// ---- the preview and the composition ------------------------------------------------------------

TEST_F(ClipboardWindowActionsTest, TheFirstEditMakesATopClipAndKeepsTheCaretLaterEditsFollowOrAreRefused)
{
    // The newer clip takes row 0 and the older row 1. Once the edit has put its own clip on top,
    // they move to rows 1 and 2, which is why select(1) further down shows the newer text.
    makeManager();
    addClip(text("older text"), 30);
    addClip(text("newer text"), 20);
    select(1);
    ASSERT_EQ(textView().toPlainText(), "older text");
    setCaret(5);
    type("X");
    // Started: a new clip at the top, edited, selected; the older clip as it was.
    const PVLClipPtr composition = vc().compositionItem();
    ASSERT_NE(composition, nullptr);
    EXPECT_TRUE(composition->modified);
    EXPECT_EQ(composition->copiedFrom, PVLClipboardOverviewVC::kOwnBundleIdentifier);
    EXPECT_EQ(list().clipAt(0), composition);
    EXPECT_EQ(vc().tableView()->currentIndex().row(), 0);
    EXPECT_EQ(textView().toPlainText(), "olderX text");
    EXPECT_EQ(textView().textCursor().position(), 6);
    EXPECT_EQ(list().clipAt(2)->stringForItem(), "older text");
    // Following: each change updates the pending text; the preview text lags one change.
    type("Y");
    EXPECT_EQ(composition->tempAttributedString->text, "olderXY text");
    EXPECT_EQ(composition->previewText, "olderX text");

    // Frozen: another row shows its own text, typing there is refused with a warning for
    // two seconds.
    select(1);
    EXPECT_EQ(textView().toPlainText(), "newer text");
    type("Z");
    EXPECT_EQ(textView().toPlainText(), "newer text");
    EXPECT_FALSE(vc().modifiedWarningField()->isHidden());
    // 1.9 seconds is still inside the two; the further 0.2 makes 2.1 and is past them.
    advance(1.9);
    EXPECT_FALSE(vc().modifiedWarningField()->isHidden());
    advance(0.2);
    EXPECT_TRUE(vc().modifiedWarningField()->isHidden());
    EXPECT_EQ(composition->tempAttributedString->text, "olderXY text");

    // Saving while another clip is shown stores the edit, never the shown clip; a second
    // edit and save replace the payload without leaving one behind.
    const int payloads = payloadRows();
    // Row 1 is still selected, so "newer text" is on show; the checks below would find it in the
    // edited clip if saving took its text from the view.
    vc().saveComposition();
    EXPECT_EQ(vc().compositionItem(), nullptr);
    EXPECT_FALSE(composition->modified);
    EXPECT_EQ(composition->previewText, "olderXY text");
    EXPECT_EQ(composition->stringForItem(), "olderXY text");
    EXPECT_EQ(payloadRows(), payloads);
    const auto items = composition->pasteboardDumps();
    ASSERT_TRUE(items && items->size() == 1);
    EXPECT_EQ(items->first().types(), (QStringList{Pasteboard::kRTFD, Pasteboard::kRTF, Pasteboard::kPlainText}));
    EXPECT_EQ(PVLRTFReader::plainText(items->first().dataForType(Pasteboard::kRTF)), "olderXY text");
}

TEST_F(ClipboardWindowActionsTest, RowZeroShowsThePendingTextAgainAndClosingTheWindowStoresIt)
{
    makeManager();
    addClip(image(), 30);
    addClip(text("words"), 20);
    select(0);
    setCaret(5);
    type("!");
    // The edit has pushed both clips down a row, so the image, at first row 1, is now row 2.
    select(2);
    EXPECT_TRUE(vc().currentSelectionIsImage());
    EXPECT_TRUE(textView().isHidden());
    // Back on the edited clip: its text shows, not the image; saving would save text.
    select(0);
    EXPECT_FALSE(textView().isHidden());
    EXPECT_FALSE(vc().currentSelectionIsImage());
    EXPECT_EQ(textView().toPlainText(), "words!");
    type("?");
    EXPECT_EQ(vc().compositionItem()->tempAttributedString->text, "words!?");
    const PVLClipPtr composition = vc().compositionItem();
    manager->clipboardWC()->showWindow();
    manager->clipboardWC()->close();
    EXPECT_EQ(vc().compositionItem(), nullptr);
    EXPECT_EQ(composition->previewText, "words!?");
}

TEST_F(ClipboardWindowActionsTest, DeletingTheEditedClipEndsTheEditFirst)
{
    makeManager();
    addClip(text("base"), 20);
    select(0);
    type("s");
    ASSERT_NE(vc().compositionItem(), nullptr);
    select(0);
    vc().deleteSelectedClips();
    EXPECT_EQ(vc().compositionItem(), nullptr);
    // A save after the deletion must find nothing to do; were the edit still pending, it could
    // bring the deleted clip back.
    vc().saveComposition();
    EXPECT_EQ(listed(), QStringList{"base"});
}

TEST_F(ClipboardWindowActionsTest, ThePreviewShowsEachKindOfClipAndRendersRichTextOnce)
{
    makeManager();
    const QString filePath = homePath() + "/notes.bin";
    QFile f(filePath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("binary");
    f.close();
    // Ages set the rows: image 0, rich text 1, file 2.
    addClip(only(Pasteboard::kFileURL, fileURL(filePath)), 40);
    addClip(rich("bold", "{\\rtf1 {\\b bold}}"), 30);
    addClip(image(), 20);
    // Image: the image and its buttons.
    select(0);
    EXPECT_TRUE(vc().currentSelectionIsImage());
    EXPECT_FALSE(vc().previewImageView()->isHidden());
    EXPECT_FALSE(vc().imageEditButton()->isHidden());
    // Rich text, cached by uuid: the second showing reads the cache.
    select(1);
    const QString uuid = list().clipAt(1)->uuid;
    EXPECT_EQ(textView().toPlainText(), "bold");
    EXPECT_TRUE(vc().attributedStringsForCells().contains(uuid));
    EXPECT_TRUE(vc().imageEditButton()->isHidden());
    EXPECT_TRUE(vc().previewImage().isNull());
    PVLAttributedString marked("from the cache");
    // The cached text is replaced behind the controller's back, which the const_cast is for. If
    // the clip were rendered again, "bold" would come up and not the marker.
    const_cast<QHash<QString, PVLAttributedString>&>(vc().attributedStringsForCells())[uuid] = marked;
    select(0);
    select(1);
    EXPECT_EQ(textView().toPlainText(), "from the cache");
    // A file reference: "Path: " and the file's picture, no text.
    select(2);
    EXPECT_EQ(vc().clipTitleInfo()->text(), "Path: ~/notes.bin");
    EXPECT_FALSE(vc().clipTitleInfo()->isHidden());
    EXPECT_TRUE(textView().isHidden());
    EXPECT_FALSE(vc().showInFinderButton()->isHidden());
    EXPECT_FALSE(vc().doCopyPathButton()->isHidden());
    EXPECT_TRUE(vc().previewImage().isNull());
    vc().showInFinder();
    EXPECT_EQ(desktop.revealedPaths(), QStringList{filePath});
    vc().copyPath();
    EXPECT_EQ(pasteboard.string(), "~/notes.bin");
}

// ---- paste variants ------------------------------------------------------------------------------

TEST_F(ClipboardWindowActionsTest, SelectedRowsPasteInSelectionOrderWithReturnsBetween)
{
    makeCollectingManager();
    addClip(text("c"), 30);
    addClip(text("b"), 20);
    addClip(text("a"), 10);
    QItemSelectionModel& selection = *vc().tableView()->selectionModel();
    // Picks row 2, then 0, then 1. The paste follows this order of picking, not the order of the
    // rows, so the clips come out as c, a, b.
    selection.select(list().index(2), QItemSelectionModel::ClearAndSelect);
    selection.select(list().index(0), QItemSelectionModel::Select);
    selection.select(list().index(1), QItemSelectionModel::Select);
    ASSERT_EQ(vc().selectionIndexesOrdered(), (QList<int>{2, 0, 1}));
    // A clip moves to the top as it is pasted: a b c becomes c a b, then a c b, then b a c, the
    // order checked further down.
    EXPECT_EQ(pasteAndCollect([&] { vc().paste(); }), (QStringList{"c", "a", "b"}));
    EXPECT_EQ(postedTexts(), (QStringList{"55,9", "36", "55,9", "36", "55,9"}));
    // Pasted clips moved to the top, the last pasted first.
    EXPECT_EQ(listed(), (QStringList{"b", "a", "c"}));

    // Plain text skips the image; a Return still follows each clip but the last entry.
    addClip(image(), 6);
    // The clock ran five seconds during the pastes, so an age of 6 dates the image one second
    // before they began, and it stays below the clips they moved up.
    posted.clear();
    ASSERT_EQ(listed(), (QStringList{"b", "a", "c", "-"}));
    // Rows are counted from 1 here: 2, 1 and 4 are a, b and the image. The image is passed over
    // without a paste, but as b is not the last entry its Return is still sent, so the keys end on
    // 36.
    vc().pasteItems("2,1,4", 2);
    advance(5);
    EXPECT_EQ(postedTexts(), (QStringList{"55,9", "36", "55,9", "36"}));
}

TEST_F(ClipboardWindowActionsTest, OneLinePastesJoinTrimmedLinesWithSingleSpaces)
{
    makeCollectingManager();
    struct Case
    {
        QString text;
        QString pasted;
    };
    // Lines are trimmed and joined with a space, and an empty line still counts: one, two,
    // nothing, three gives two spaces before three. In the second case the carriage return and the
    // newline both end a line, so a and b are followed by two spaces.
    const Case cases[] = {
        {"one\n  two  \n\nthree", "one two  three"},
        {"a\r\nb\r\n", "a  b  "},
        {"\ttabbed\t", "tabbed"},
        {"single", "single"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        addClip(text(c.text));
        EXPECT_EQ(pasteAndCollect([&] { vc().pasteItems("1", 4); }), QStringList{c.pasted});
    }
}

TEST_F(ClipboardWindowActionsTest, ScriptedPastesFollowTheirOptionAndNeverPasteAStaleRow)
{
    makeCollectingManager();
    addClip(text("third"), 30);
    addClip(text("second"), 20);
    addClip(text("first"), 10);
    struct Case
    {
        // Counted from 1 and separated by commas. Entries that are not numbers drop out: "a,3,,x"
        // pastes row 3 alone, while 0 and 9 name no row and leave the pasteboard untouched.
        const char* rows;
        // By the table below, 1 and 2 paste, 3 types the text, 6 puts it on the pasteboard without
        // a keystroke and 7 does nothing. With 6 and rows 1,3 the later row is what stays on the
        // pasteboard.
        qint64 option;
        QStringList pasted; // the pasteboard at each paste keystroke, or typed texts
        QString pasteboardAfter;
    };
    const Case cases[] = {
        {"1", 1, {"first"}, "first"},        {"3,1", 2, {"third", "first"}, "first"},
        {"2", 3, {"type:second"}, "second"}, {"1,3", 6, {}, "third"},
        {"0", 1, {}, "user content"},        {"a,3,,x", 2, {"third"}, "third"},
        {"0", 2, {}, "user content"},        {"9", 1, {}, "user content"},
        {"1", 7, {}, "user content"},
    };
    // Pasting would otherwise reorder the list, and the row numbers in later cases would mean
    // other clips.
    defaults->setBool(PVLClipboardOverviewVC::kMovePastedToTopKey, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 / %2").arg(c.rows).arg(c.option).toStdString());
        copyText("user content");
        // The user's text must not be recorded as a clip: it would take row 1 and shift the
        // numbers in the table. The list at the end confirms that it was not.
        manager->increaseChangeCount();
        EXPECT_EQ(pasteAndCollect([&] { manager->pasteItems(c.rows, c.option); }), c.pasted);
        EXPECT_EQ(pasteboard.string(), c.pasteboardAfter);
    }
    EXPECT_EQ(listed(), (QStringList{"first", "second", "third"}));
}

TEST_F(ClipboardWindowActionsTest, PasteAsFileWritesTheClipUnderTheGivenNameAndPastesTheFile)
{
    makeCollectingManager();
    const QByteArray rtf = "{\\rtf1\\ansi {\\b rich} words}";
    struct Case
    {
        pvl::PasteboardItems clip;
        QString name;
        // The extension picks the format. rtf counts in small letters alone, so note.RTF gets the
        // plain text, whereas GIF is accepted in capitals. tif is not known and falls back to PNG;
        // tiff is.
        QString fileSays; // `file --brief` begins with this
    };
    const Case cases[] = {
        {rich("rich words", rtf), "note.rtf", "Rich Text Format"},
        {rich("rich words", rtf), "note.RTF", "ASCII text"},
        {image(), "picture.jpg", "JPEG image data"},
        {image(), "picture.tif", "PNG image data"},
        {image(), "picture.GIF", "GIF image data"},
        {image(), "picture.tiff", "TIFF image data"},
        {text("plain words"), "plain.txt", "ASCII text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        addClip(c.clip);
        select(0);
        prompter.queueAnswer({0, c.name});
        posted.clear();
        vc().pasteAsFile();
        // Recording is paused until the paste is done; the second of virtual time below covers
        // both the paste and the resuming.
        EXPECT_TRUE(vc().isRefreshDisabled());
        const QString path = QDir(QDir::tempPath()).filePath(c.name);
        advance(1);
        EXPECT_FALSE(vc().isRefreshDisabled());
        EXPECT_EQ(postedTexts(), QStringList{"55,9"});
        EXPECT_EQ(pasteboard.dataForType(Pasteboard::kFileURL), QUrl::fromLocalFile(path).toEncoded());
        EXPECT_EQ(pasteboard.string(), c.name);
        EXPECT_TRUE(tool("file", {"--brief", path}).value_or("").startsWith(c.fileSays))
            << tool("file", {"--brief", path}).value_or("").toStdString();
    }
    const pvl::TextPromptRequest asked = prompter.promptsShown().last();
    EXPECT_EQ(asked.messageText, "Please enter a file name");
    EXPECT_EQ(asked.buttons, (QStringList{"Ok", "Cancel"}));
    EXPECT_EQ(asked.text, "pasted.txt");
    EXPECT_EQ(prompter.promptsShown().first().text, "pasted.txt");
    EXPECT_EQ(prompter.promptsShown()[2].text, "pasted.png");
    EXPECT_EQ(tool("identify", {"-format", "%m %w %h", QDir(QDir::tempPath()).filePath("picture.GIF")}), "GIF 16 12");
    EXPECT_EQ(tool("unrtf", {"--text", "--quiet", QDir(QDir::tempPath()).filePath("note.rtf")})
                  .value_or("")
                  .endsWith("rich words"),
              true);
}

TEST_F(ClipboardWindowActionsTest, PasteAsFileRefusesNamesOutsideTheFolderAndSaysWhenAWriteFails)
{
    makeCollectingManager();
    addClip(text("content"));
    select(0);
    // A folder in the place of the file: the name itself is acceptable, but the write fails, which
    // is the second way to an alert.
    ASSERT_TRUE(QDir().mkpath(QDir::tempPath() + "/taken.txt"));
    for (const QString name : {"", ".", "..", "../escape.txt", "a/b.txt", "taken.txt"}) {
        SCOPED_TRACE(name.toStdString());
        const int alerts = desktop.alertsShown().size();
        prompter.queueAnswer({0, name});
        posted.clear();
        vc().pasteAsFile();
        advance(1);
        EXPECT_TRUE(posted.empty());
        EXPECT_FALSE(vc().isRefreshDisabled());
        // The refusal or the failed write is said in an alert.
        EXPECT_EQ(desktop.alertsShown().size(), alerts + 1);
    }
    EXPECT_FALSE(QFile::exists(homePath() + "/escape.txt"));
    // Cancel leaves everything as it was.
    prompter.queueAnswer({1, {}});
    vc().pasteAsFile();
    EXPECT_FALSE(vc().isRefreshDisabled());
    EXPECT_EQ(pasteboard.string(), "");
}

// ---- saving ---------------------------------------------------------------------------------------

TEST(ClipboardSaveNameTest, TheProposalFollowsThePreviewText)
{
    struct Case
    {
        bool image;
        QString preview;
        QString proposed;
    };
    // The name is cut to 20 characters, a to t of the 25 given, and slashes become hyphens, since
    // a slash would be read as a folder. Empty text falls back to "pasted", and an image is
    // offered as pasted.png though its preview is "-".
    const Case cases[] = {
        {false, "abc", "abc.txt"},
        {false, "abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrst.txt"},
        {false, "", "pasted.txt"},
        {true, "-", "pasted.png"},
        {false, "/etc/passwd", "-etc-passwd.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PVLClipboardOverviewVC::proposedSaveName(c.image, c.preview), c.proposed) << c.preview.toStdString();
}

TEST_F(ClipboardWindowActionsTest, SaveAsWritesTheShownImageOrTextAndResumesRecordingAfterward)
{
    makeManager();
    addClip(text("saved words"), 20);
    addClip(image(20, 10), 10);
    select(0);
    const QDir dir(homePath());
    for (const char* name : {"shot.png", "shot.jpeg", "shot.tiff", "shot.gif", "shot.bmp"}) {
        SCOPED_TRACE(name);
        desktop.queueSavePanelResponse({true, dir.filePath(name)});
        vc().saveAs();
        EXPECT_TRUE(vc().isRefreshDisabled());
        advance(0);
        // The clock's turn answers the panel, but recording stays paused a little longer; 0.3
        // seconds are enough to see it resume.
        EXPECT_TRUE(vc().isRefreshDisabled());
        advance(0.3);
        EXPECT_FALSE(vc().isRefreshDisabled());
    }
    EXPECT_EQ(desktop.savePanelsShown().last().fileName, "pasted.png");
    // The extension decides the format; bmp has none of its own here and is written as PNG under
    // the bmp name.
    for (const auto& [name, format] :
         {std::pair{"shot.png", "PNG"}, std::pair{"shot.jpeg", "JPEG"}, std::pair{"shot.tiff", "TIFF"},
          std::pair{"shot.gif", "GIF"}, std::pair{"shot.bmp", "PNG"}})
        EXPECT_EQ(tool("identify", {"-format", "%m %w %h", dir.filePath(name)}), QString("%1 20 10").arg(format))
            << name;

    // Text: the preview's text in UTF-8; a cancel resumes recording at once.
    select(1);
    type("é");
    desktop.queueSavePanelResponse({true, dir.filePath("words.txt")});
    vc().saveAs();
    advance(0.3);
    // The edit was stored first, so the proposal is the edited text.
    EXPECT_EQ(desktop.savePanelsShown().last().fileName, "saved wordsé.txt");
    QFile words(dir.filePath("words.txt"));
    ASSERT_TRUE(words.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(words.readAll()), textView().toPlainText());
    EXPECT_TRUE(textView().toPlainText().contains("é"));
    desktop.queueSavePanelResponse({false});
    vc().saveAs();
    advance(0);
    EXPECT_FALSE(vc().isRefreshDisabled());
}

TEST_F(ClipboardWindowActionsTest, TheEditedCompositionReadsBackWithUnrtf)
{
    makeManager();
    addClip(text("draft"));
    select(0);
    setCaret(5);
    type("!");
    vc().saveComposition();
    const auto items = list().clipAt(0)->pasteboardDumps();
    ASSERT_TRUE(items && !items->isEmpty());
    const QString path = homePath() + "/composition.rtf";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The RTF is read by an outside program, so a mistake that PVLRTFWriter and PVLRTFReader had
    // in common could not hide behind their agreement.
    f.write(items->first().dataForType(Pasteboard::kRTF));
    f.close();
    EXPECT_TRUE(tool("unrtf", {"--text", "--quiet", path}).value_or("").endsWith("draft!"))
        << tool("unrtf", {"--text", path}).value_or("").toStdString();
}

TEST(RTFWriterTest, FormatsAndCharactersSurviveAReadBack)
{
    QTextDocument document;
    // Braces and backslash are RTF's own control characters and have to be escaped; the euro sign
    // lies outside Latin-1, and the second paragraph brings a line break.
    document.setHtml("<p><b>bold</b> and <i>italic</i> {braces} \\ back</p><p>ünï €</p>");
    const PVLAttributedString written = PVLAttributedString::fromDocument(document);
    const auto read = PVLRTFReader::read(PVLRTFWriter::write(written));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, written.text);
    ASSERT_FALSE(read->runs.isEmpty());
    EXPECT_GE(read->runs.first().format.fontWeight(), QFont::Bold);
}

// ---- markup -------------------------------------------------------------------------------------

TEST_F(ClipboardWindowActionsTest, MarkupRunsTheImageEditorAndItsResultBecomesTheTopClip)
{
    makeManager();
    addClip(text("just text"), 30);
    addClip(image(), 20);
    // An editor that cannot start: logged once, nothing else.
    defaults->setString(PVLClipboardOverviewVC::kMarkupCommandKey, homePath() + "/no such editor");
    select(0);
    vc().editImage();
    vc().editImage();
    EXPECT_EQ(logged().filter("not available on this system").size(), 1);

    // A text clip shown after the image has no image to mark up.
    select(1);
    // The image was shown last but is no longer selected; using it would mark up the wrong clip,
    // so an alert is expected.
    vc().openInMarkup();
    ASSERT_FALSE(desktop.alertsShown().isEmpty());
    EXPECT_EQ(desktop.alertsShown().last().messageText, "Not Found");
    EXPECT_EQ(desktop.alertsShown().last().informativeText, "Screenshot Error");

    // The path of a copy is appended to the command, and mogrify writes its result back into that
    // file. Negating turns the red of the test image, 255 0 0, into 0 255 255.
    defaults->setString(PVLClipboardOverviewVC::kMarkupCommandKey, "mogrify -negate");
    select(0);
    const int clips = list().rowCount();
    vc().editImage();
    ASSERT_FALSE(vc().markupService().copyPath().isEmpty());
    // The editor is a real process, which the virtual clock does not move, so this waits in real
    // time until the result has arrived as a new clip.
    ASSERT_TRUE(pvlWaitUntil([&] { return list().rowCount() == clips + 1; }));
    const QImage edited = list().clipAt(0)->imageForItem();
    ASSERT_FALSE(edited.isNull());
    EXPECT_EQ(QColor(edited.pixel(0, 0)), QColor(0, 255, 255));
    EXPECT_EQ(vc().tableView()->currentIndex().row(), 0);

    // An editor that fails or leaves no image changes nothing.
    for (const char* command : {"false", "truncate -s 0"}) {
        // false exits with an error and leaves the copy whole; truncate succeeds but leaves an
        // empty file. So one case turns on the exit status and the other on the image itself.
        defaults->setString(PVLClipboardOverviewVC::kMarkupCommandKey, command);
        select(0);
        vc().openInMarkup();
        ASSERT_TRUE(pvlWaitUntil([&] { return !vc().markupService().editing(); }));
        processEvents();
        EXPECT_EQ(list().rowCount(), clips + 1) << command;
    }
}

TEST_F(ClipboardWindowActionsTest, AnImageOpenInTheEditorKeepsItsCopyWhenTheProgramRestarts)
{
    makeManager();
    addClip(image(), 20);
    // An editor that works on the copy when the test says so: the user still editing.
    defaults->setString(PVLClipboardOverviewVC::kMarkupCommandKey,
                        "sh -c \"until [ -e $0.go ]; do sleep 0.05; done; mogrify -negate $0\"");
    select(0);
    // sh takes the first word after its script as $0, and that is the appended path of the copy.
    // The script waits for a file named like the copy with .go behind it and negates the image
    // after that, so the test decides when the user is done.
    vc().editImage();
    // Taken as a string of its own, since the service it comes from is gone after the manager is
    // reset.
    const QString copy = vc().markupService().copyPath();
    ASSERT_FALSE(copy.isEmpty());
    ASSERT_TRUE(vc().markupService().editing());
    EXPECT_TRUE(copy.startsWith(PVLClipActions::Markup::folder() + "/")) << copy.toStdString();

    // The program quits (and starts again) while the editor has the copy open.
    manager.reset();
    processEvents();
    ASSERT_TRUE(QFile::exists(copy));
    // The editor saves its work into the copy, which is still there.
    QFile go(copy + ".go");
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    EXPECT_TRUE(pvlWaitUntil([&] {
        // While mogrify is writing, the file may be unreadable for a moment; the null check makes
        // the wait go on until a picture can be loaded.
        const QImage saved(copy);
        return !saved.isNull() && QColor(saved.pixel(0, 0)) == QColor(0, 255, 255);
    }));
    QFile::remove(copy + ".go");
    QFile::remove(copy);
}

// ---- keys -------------------------------------------------------------------------------------

TEST(ClipboardKeysTest, EachKeyGoesWhereTheTableSends)
{
    using namespace PVLClipboardKeys;
    using F = Focus;
    using C = Command;
    struct Case
    {
        const char* what;
        Key key;
        // The second value says whether the key ends here. TypeIntoSearch has false, because the
        // letter must travel on to reach the search field as text.
        Decision decision;
    };
    const auto k = [](int code, quint64 flags, Focus focus, QString chars = {}, int row = 1, bool hidden = false) {
        return Key{code, flags, chars, focus, row, hidden};
    };
    // kCommand is the Ctrl key and kControl the Super key, as the next test shows for Qt's
    // modifiers. Arrow keys may come with kNumericPad, and the flag must not keep them from their
    // place. Ctrl-S saves but Super-S does not, while V pastes by typing with Super or Fn and is
    // an ordinary letter without them.
    const Case cases[] = {
        {"Cmd-Return in the preview pastes", k(kReturn, kCommand, F::PreviewText), {C::Paste, true}},
        {"Return in the preview types", k(kReturn, 0, F::PreviewText), {C::None, false}},
        {"Return in the search moves to the list", k(kReturn, 0, F::SearchField), {C::FocusListFirstRow, true}},
        {"Return in the list pastes", k(kReturn, 0, F::List), {C::Paste, true}},
        {"keypad Enter in the list pastes", k(kKeypadEnter, kNumericPad, F::List), {C::Paste, true}},
        {"Shift-Return passes", k(kReturn, kShift, F::List), {C::None, false}},
        {"Up on the first row goes to the search", k(kUp, kNumericPad, F::List, {}, 0), {C::FocusSearch, true}},
        {"Up on another row moves the selection", k(kUp, kNumericPad, F::List, {}, 2), {C::None, false}},
        {"Down in the search goes to the list", k(kDown, kNumericPad, F::SearchField), {C::FocusListFirstRow, true}},
        {"Down in the list moves", k(kDown, 0, F::List), {C::None, false}},
        {"Down in the preview moves the caret", k(kDown, 0, F::PreviewText), {C::None, false}},
        {"Right in the list goes to the preview", k(kRight, 0, F::List), {C::FocusPreview, true}},
        {"Right with the preview hidden", k(kRight, 0, F::List, {}, 1, true), {C::None, false}},
        {"Left never moves the focus", k(kLeft, 0, F::List), {C::None, false}},
        {"a letter in the list searches", k(0, 0, F::List, "a"), {C::TypeIntoSearch, false}},
        {"with Shift it stays in the list", k(0, kShift, F::List, "A"), {C::None, false}},
        {"with Caps Lock it stays in the list", k(0, kCapsLock, F::List, "A"), {C::None, false}},
        {"a blank does not search", k(49, 0, F::List, " "), {C::None, false}},
        {"a letter in the search is typed", k(0, 0, F::SearchField, "a"), {C::None, false}},
        {"plain V in the list searches", k(kV, 0, F::List, "v"), {C::TypeIntoSearch, false}},
        {"Super-V types", k(kV, kControl, F::List), {C::TypePaste, true}},
        {"Fn-V types", k(kV, kFn, F::PreviewText), {C::TypePaste, true}},
        {"Delete in the list deletes", k(kDelete, 0, F::List), {C::DeleteSelected, true}},
        {"Ctrl-Delete deletes too", k(kDelete, kCommand, F::List), {C::DeleteSelected, true}},
        {"Delete in the search edits", k(kDelete, 0, F::SearchField), {C::None, false}},
        {"Escape closes anywhere", k(kEscape, 0, F::PreviewText), {C::Close, true}},
        {"Ctrl-W closes", k(kW, kCommand, F::SearchField), {C::Close, true}},
        {"Ctrl-F searches", k(kF, kCommand, F::List), {C::FocusSearch, true}},
        {"Ctrl-S saves", k(kS, kCommand, F::List), {C::SaveAs, true}},
        {"Ctrl-D pastes as file", k(kD, kCommand, F::List), {C::PasteAsFile, true}},
        {"Ctrl-E marks up", k(kE, kCommand, F::List), {C::EditImage, true}},
        {"Ctrl-P pastes plain", k(kP, kCommand, F::List), {C::PasteAsPlainText, true}},
        {"Ctrl-J pastes one line", k(kJ, kCommand, F::List), {C::PasteAsOneLine, true}},
        {"Super-S is no save", k(kS, kControl, F::List, "s"), {C::None, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(route(c.key), c.decision) << c.what;
}

TEST(ClipboardKeysTest, KeyPressesReadByPlaceWithTheirRoles)
{
    using pvl::KeyStroke;
    // Without the window system's codes: Qt's key, Control as Command, Meta as Control.
    EXPECT_EQ(pvl::keyStrokeOfKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier)),
              (KeyStroke{PVLClipboardKeys::kF, kCommand}));
    EXPECT_EQ(pvl::keyStrokeOfKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_V, Qt::MetaModifier)),
              (KeyStroke{PVLClipboardKeys::kV, kControl}));
    EXPECT_EQ(pvl::keyStrokeOfKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier)),
              (KeyStroke{PVLClipboardKeys::kKeypadEnter, kNumericPad}));
    // With them, the reader the desktop installs decides (a "z" where the layout puts "y").
    pvl::setNativeKeyEventReader([](quint32 scan, quint32 mods) -> std::optional<KeyStroke> {
        // Stands in for a desktop's reader: it knows scan code 29 alone and gives no answer for
        // others, on which Qt's key is used instead.
        if (scan == 29)
            return KeyStroke{0x06, mods ? kCapsLock : 0};
        return std::nullopt;
    });
    // Qt says Y, but scan code 29 is known to the reader, so its key 0x06 wins; the native
    // modifiers are 2, not zero, which gives Caps Lock.
    EXPECT_EQ(pvl::keyStrokeOfKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, 29, 0, 2, "y")),
              (KeyStroke{0x06, kCapsLock}));
    EXPECT_EQ(pvl::keyStrokeOfKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_J, Qt::ControlModifier, 99, 0, 0)),
              (KeyStroke{PVLClipboardKeys::kJ, kCommand}));
    // The reader is shared by the whole program and would otherwise go on answering in later
    // tests.
    pvl::setNativeKeyEventReader({});
}

TEST_F(ClipboardWindowActionsTest, KeysPressedInTheWindowSearchPasteAndClose)
{
    makeCollectingManager();
    addClip(text("banana"), 20);
    addClip(text("apple"), 10);
    PVLClipboardManagerWC& wc = *(vc(), manager->clipboardWC());
    wc.showWindow();
    QApplication::setActiveWindow(wc.window());
    vc().selectFirstRow();
    settle();
    const auto press = [&](int key, Qt::KeyboardModifiers m, const QString& text = {}) {
        // Looked up at each press, because the focus moves between list and search field during
        // the test.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : wc.window();
        QKeyEvent e(QEvent::KeyPress, key, m, text);
        QApplication::sendEvent(target, &e);
        settle();
    };
    ASSERT_EQ(QApplication::focusWidget(), vc().tableView());
    // The list does not keep the letter: it moves the focus to the search and narrows the rows to
    // banana, although apple is the newer clip.
    press(Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_EQ(QApplication::focusWidget(), vc().searchField());
    EXPECT_EQ(vc().searchField()->text(), "b");
    EXPECT_EQ(listed(), QStringList{"banana"});
    // This first Return leaves the search for the list and pastes nothing; the second, sent from
    // the list, pastes the row that was found.
    press(Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(QApplication::focusWidget(), vc().tableView());
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(pasteAndCollect([&] { press(Qt::Key_Return, Qt::NoModifier); }), QStringList{"banana"});

    wc.showWindow();
    QApplication::setActiveWindow(wc.window());
    settle();
    press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(wc.isVisible());
}

} // namespace
