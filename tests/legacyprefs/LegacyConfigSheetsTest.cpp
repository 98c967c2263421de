// The configuration sheets of single actions: the floating web view sheet (older and
// current form, the keys it keeps, the files it replaces, the shared secret), the paste
// text sheet and its insert menu, the script editor (action table, tabs, the four test
// runs and the polled foreground run), the shell task's parts, and the named trigger,
// haptic, unlock and clipboard-paste sheets; each also built as a window offscreen.

#include "LegacyPrefsTestSupport.h"
#include "PvlRefusingKeychain.h"
#include "PvlWaitUntil.h"

#include "actions/PVLActionTopics.h"
#include "legacyprefs/PVLAppleScriptEditorWC.h"
#include "legacyprefs/PVLFloatingHTML.h"
#include "legacyprefs/PVLPasteCustomTextWC.h"
#include "legacyprefs/PVLSheet.h"
#include "legacyprefs/PVLSmallConfigurationSheets.h"
#include "model/Gesture.h"
#include "model/PVLFile.h"
#include "model/Trait.h"
#include "preferences/forms/PVLFormScriptCells.h"
#include "preferences/forms/PVLFormService.h"
#include "preferences/forms/PVLFormSheets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QUuid>

#include <thread>

#include <unicode/timezone.h>

namespace {

// Each test fills a sheet model from a stored row with loadFromRow, changes it through
// setFieldValue or a real widget, writes it back with saveIntoRow and then reads the row, the
// keychain or the recorded script calls. The fixture swaps two process-wide services, the keychain
// and the script runners, for its own members in SetUp and clears them again in TearDown. Script
// replies are held by the recorder, so a test answers them itself from another thread and then
// calls advance() to let the main queue deliver the result. The last test takes the longer path,
// opening the sheets by class name through the forms and letting OK do the writing.
const char* kHTMLService = "PVLHTMLScriptingSharedSecret";

// Notes each requested run as one string instead of executing it, so a test can compare the whole
// sequence of calls. The reply is kept and not called, which leaves the test to choose when, and
// from which thread, the result arrives.
class RecordingScripts : public PVLScriptActions
{
public:
    QStringList calls;
    // Holds the newest reply alone: after several runs in a row, the earlier ones can no longer be
    // answered.
    PVLReply lastReply;
    void record(const QString& call, const PVLReply& reply)
    {
        calls << call;
        lastReply = reply;
    }
    void initHelperConnection() override { }
    void runAppleScriptOnMainThread(const QString& s, bool js, const PVLReply& r) override
    {
        record("main:" + s + (js ? ":JS" : ":AS"), r);
    }
    // The language flag becomes a suffix: the source "1 + 1" with js set is recorded as
    // "background:1 + 1:JS".
    void runAppleScriptInBackground(const QString& s, bool js, const PVLReply& r) override
    {
        record("background:" + s + (js ? ":JS" : ":AS"), r);
    }
    // Runs by path carry no language flag, so their entries have no suffix.
    void runAppleScripWithPathOnMainThread(const QString& p, const PVLReply& r) override { record("pathMain:" + p, r); }
    void runAppleScripWithPathInBackground(const QString& p, const PVLReply& r) override
    {
        record("pathBackground:" + p, r);
    }
    // The parts are joined with '|', and an empty last part still leaves its separator: no
    // environment gives "shell|/bin/sh|-c|echo hi|".
    void runShellTaskWithLaunchPath(const QString& l, const QString& p, const QString& s, const QString& e,
                                    const PVLReply& r) override
    {
        record(QStringList{"shell", l, p, s, e}.join('|'), r);
    }
};

// Text that is not a JSON object, such as the older "1:::Menu:::0", gives an empty object here. A
// check that a key is absent would pass on it too, so pair such checks with one for a key that
// must be present.
QJsonObject settingsOf(const Gesture* row)
{
    return QJsonDocument::fromJson(row->additionalActionString().toUtf8()).object();
}

// Lists one level only; the entries of a submenu are read by passing that action's menu().
QStringList titles(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << a->text();
    return out;
}

class LegacyConfigSheetsTest : public LegacyPrefsTest
{
protected:
    void SetUp() override
    {
        LegacyPrefsTest::SetUp();
        pvl::Keychain::setShared(&keychain);
        PVLFormScriptRunners::setScripts(&scripts);
    }
    // Both services point at members of this fixture, so they are cleared before it is destroyed;
    // otherwise a later test could reach a dead object. The base class is torn down last, the
    // reverse of SetUp.
    void TearDown() override
    {
        PVLFormScriptRunners::setScripts(nullptr);
        pvl::Keychain::setShared(nullptr);
        LegacyPrefsTest::TearDown();
    }
    // The row is saved at once, so the context starts without changes and a later hasChanges()
    // tells whether the sheet itself saved. EXPECT is used because ASSERT cannot return from a
    // function that has a result.
    Gesture* row(qint64 action)
    {
        Gesture* r = PvlRows::addTrigger(*context, global, master, 3, 1, action);
        EXPECT_TRUE(context->save());
        return r;
    }
    // The new file is left unsaved; a test that needs a clean store must save after attaching.
    PVLFile* attach(Gesture* r, const QString& kind, const QByteArray& content)
    {
        auto* f = context->insert<PVLFile>();
        f->setOther(kind);
        f->setContent(content);
        r->addFilesObject(f);
        return f;
    }
    // The sheet's window over a model loaded from the row, as the forms open it.
    template <class Model> std::unique_ptr<PVLSheetWindow> window(Gesture* r)
    {
        // The row is loaded before the window is built over the model. The model then belongs to
        // the window, so a reference taken from win->model() is valid only as long as the window
        // lives.
        auto model = std::make_unique<Model>();
        model->loadFromRow(r);
        return std::make_unique<PVLSheetWindow>(std::move(model));
    }

    // GoogleTest builds a new fixture for each test, so secrets and recorded calls do not carry
    // over from one test to the next.
    pvl::InMemoryKeychain keychain;
    RecordingScripts scripts;
};

} // namespace

TEST_F(LegacyConfigSheetsTest, TheWebViewSheetReadsTheOlderFormAndSavesTheCurrentOne)
{
    Gesture* r = row(249);
    // The older form is split at ":::": "1" closes on an outside click, "Menu" is the name and "0"
    // leaves doNotCache off. The size and the window buttons come from the two other columns set
    // below.
    r->setAdditionalActionString("1:::Menu:::0");
    r->setAdditionalString("{300, 200}");
    r->setAdditionalInteger("1");
    PVLFloatingHTML sheet;
    sheet.loadFromRow(r);
    EXPECT_TRUE(sheet.settings.closeOnOutsideClick);
    EXPECT_EQ(sheet.settings.name, "Menu");
    EXPECT_FALSE(sheet.settings.doNotCache);
    EXPECT_EQ(sheet.settings.width, 300);
    EXPECT_EQ(sheet.settings.height, 200);
    EXPECT_TRUE(sheet.settings.showWindowButtons);
    // Typed text of switched-off options is not stored.
    sheet.setFieldValue("customUserAgent", "Agent/1");
    sheet.setFieldValue("browserURLPrefix", "http");
    sheet.saveIntoRow(r);
    const QJsonObject o = settingsOf(r);
    // The size has moved from additionalString into the JSON, because that column now holds the
    // name.
    EXPECT_EQ(o.value("PVLSize"), "{300, 200}");
    EXPECT_EQ(o.value("PVLCloseOnOutsideClick"), true);
    EXPECT_EQ(o.value("PVLShowButtons"), true);
    // Options that are off have no key at all, rather than a key with an empty or false value.
    for (const char* absent :
         {"PVLCustomUserAgent", "PVLSystemBrowserURLPrefix", "PVLFrameOrigin", "PVLUseFixedPosition"})
        EXPECT_FALSE(o.contains(absent)) << absent;
    EXPECT_EQ(r->additionalString(), "Menu");
    EXPECT_EQ(r->action(), 249);
    EXPECT_FALSE(context->hasChanges()) << "the sheet saves the store";
}

TEST_F(LegacyConfigSheetsTest, TheWebViewSheetKeepsTheFormsKeysAndOtherAttachments)
{
    Gesture* r = row(249);
    // The test edits none of these keys; they have to survive a load and a save unchanged.
    r->setAdditionalActionString(R"({"PVLFrameOrigin":"{10, 20}","PVLRelativeTo":2,"PVLUseFixedPosition":true,)"
                                 R"("PVLShowAboveDesktop":true,"PVLCustomUserAgent":"UA","PVLSize":"{400, 300}"})");
    attach(r, "html", "<old/>");
    // An attachment of another kind, which replacing the HTML must leave alone.
    PVLFile* kept = attach(r, "PersistentSavedFile", "icons");
    ASSERT_TRUE(context->save());
    PVLFloatingHTML sheet;
    sheet.loadFromRow(r);
    // A stored agent switches the option on, and that is why it is written again below, unlike an
    // agent typed while the option is off.
    EXPECT_TRUE(sheet.useCustomUserAgent);
    EXPECT_EQ(sheet.settings.name, QString());
    EXPECT_EQ(sheet.fieldValue("attributedHTMLString"), "<old/>");
    // Emptying the HTML removes its file without attaching a new one.
    sheet.setFieldValue("attributedHTMLString", "");
    sheet.saveIntoRow(r);
    const QJsonObject o = settingsOf(r);
    EXPECT_EQ(o.value("PVLFrameOrigin"), "{10, 20}");
    EXPECT_EQ(o.value("PVLRelativeTo"), 2);
    EXPECT_EQ(o.value("PVLUseFixedPosition"), true);
    EXPECT_EQ(o.value("PVLShowAboveDesktop"), true);
    EXPECT_EQ(o.value("PVLCustomUserAgent"), "UA");
    // isNull() is needed here, since QString() compares equal to an empty string and the check
    // after loading cannot tell the two apart.
    EXPECT_TRUE(r->additionalString().isNull()) << "a nil name stays nil";
    EXPECT_EQ(r->files(), QList<PVLFile*>{kept});
    // A file that was merely detached from the row would pass the check above, so this one counts
    // the files left in the store.
    EXPECT_EQ(context->fetch<PVLFile>(PVLFile::fetchRequest()).size(), 1) << "the replaced file is deleted";
}

TEST_F(LegacyConfigSheetsTest, OpeningTheWebViewSheetMakesTheSecretAndClearsTheCachedCopy)
{
    // A non-empty value, so that the clearing can be seen.
    delegate->setHtmlScriptingSecret("cached");
    Gesture* r = row(249);
    auto win = window<PVLFloatingHTML>(r);
    auto& sheet = static_cast<PVLFloatingHTML&>(win->model());
    // The keychain starts empty, so this item can only come from opening the sheet; the secret
    // made is a UUID.
    const std::optional<QString> made = keychain.item(kHTMLService, "Pivolan");
    ASSERT_TRUE(made);
    EXPECT_FALSE(QUuid::fromString(*made).isNull());
    EXPECT_EQ(delegate->htmlScriptingSecret(), QString());
    // Shown masked, with a switch that shows it to be copied.
    auto* secret = qobject_cast<QLineEdit*>(win->fieldWidget(PVLFloatingHTML::kSharedSecret));
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->text(), *made);
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    win->findChild<QCheckBox*>("sharedSecretReveal")->click();
    EXPECT_EQ(secret->echoMode(), QLineEdit::Normal);

    // An edit is stored at once, also when the sheet is cancelled.
    delegate->setHtmlScriptingSecret("cached");
    // Setting this field writes to the keychain directly, without waiting for OK, and empties the
    // cached copy again.
    sheet.setFieldValue(PVLFloatingHTML::kSharedSecret, "mine");
    win->cancelButton()->click();
    EXPECT_EQ(keychain.item(kHTMLService, "Pivolan"), "mine");
    EXPECT_EQ(delegate->htmlScriptingSecret(), QString());
    // Cancelling still holds for the row: its own settings were not written.
    EXPECT_TRUE(r->additionalActionString().isEmpty());

    // An empty secret is refused; the stored one shows again.
    PVLFloatingHTML again;
    again.loadFromRow(r);
    // A secret is made only when none is stored; here the edited one is read back.
    EXPECT_EQ(again.sharedSecret, "mine");
    again.setFieldValue(PVLFloatingHTML::kSharedSecret, "");
    EXPECT_EQ(keychain.item(kHTMLService, "Pivolan"), "mine");
    EXPECT_EQ(again.sharedSecret, "mine");
    EXPECT_FALSE(again.secretStatus.isEmpty());

    // A keychain that refuses: said in the sheet.
    PvlRefusingKeychain refusing;
    pvl::Keychain::setShared(&refusing);
    PVLFloatingHTML refused;
    refused.loadFromRow(r);
    // The sheet still shows a secret although the keychain refused, and secretStatus carries the
    // message.
    EXPECT_FALSE(refused.sharedSecret.isEmpty());
    EXPECT_FALSE(refused.secretStatus.isEmpty());
    // `refusing` is a local that dies before `win`, so the shared pointer has to leave it before
    // the test ends.
    pvl::Keychain::setShared(&keychain);
}

TEST_F(LegacyConfigSheetsTest, ThePasteTextSheetAndItsInsertMenu)
{
    // The menu's times in UTC, whatever the machine's zone.
    const std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    // A shared_ptr runs its deleter even for a null pointer, so the zone is restored on any way
    // out, including a failed ASSERT. adoptDefault takes ownership, hence the clone: `saved` still
    // owns and frees its own object. Being declared after `saved`, this guard is destroyed first.
    const std::shared_ptr<void> restore(nullptr, [&saved](void*) { icu::TimeZone::adoptDefault(saved->clone()); });
    // 1798761600 is 2027-01-01 00:00:00 UTC; the added 14 h, 5 min and 9 s give the 14:05:09, or
    // 02:05:09 PM, expected in the menu.
    clock.setNow(1798761600.0 + 14 * 3600 + 5 * 60 + 9);
    delegate->setPersistentVariables({{"name", "Ada"}});
    Gesture* r = row(193);
    r->setLaunchPath("Hello");
    r->setAdditionalInteger("3");
    auto win = window<PVLPasteCustomTextWC>(r);
    auto& sheet = static_cast<PVLPasteCustomTextWC&>(win->model());
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(win->fieldWidget("textView"))->toPlainText(), "Hello");
    // The tag comes from action 193 and the ticked box from the stored "3".
    EXPECT_EQ(sheet.typingTag, 1);
    EXPECT_TRUE(sheet.moveCursor);

    struct Case
    {
        const char* language;
        QStringList dates;
    };
    // Both languages expect the same texts: the menu's formats are fixed and do not follow the
    // language override.
    const Case cases[] = {
        {"de_DE", {"01/01/27 02:05:09 PM", "01/01/27", "01.01.2027", "14:05:09", "02:05:09 PM", "UTC"}},
        {"en_US", {"01/01/27 02:05:09 PM", "01/01/27", "01.01.2027", "14:05:09", "02:05:09 PM", "UTC"}},
    };
    // The menu object stays the same while its contents are rebuilt, so submenus have to be
    // fetched again after each aboutToShow.
    QMenu* menu = qobject_cast<QToolButton*>(win->fieldWidget("insertMenu"))->menu();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        defaults->setObject("PVLLanguageOverride", QString::fromLatin1(c.language));
        emit menu->aboutToShow(); // rebuilt on each opening
        EXPECT_EQ(titles(menu), QStringList({"Date & Time", "User Variables", "Other"}));
        // Only the first six entries are compared, so further ones would not fail the test.
        EXPECT_EQ(titles(menu->actions().at(0)->menu()).mid(0, 6), c.dates);
    }
    EXPECT_EQ(titles(menu->actions().at(1)->menu()), QStringList{"Variable: name"});
    // Entry 2 is shown as "01.01.2027", but what it inserts is a placeholder with the pattern
    // dd.MM.yyyy, not the date.
    menu->actions().at(0)->menu()->actions().at(2)->trigger();
    menu->actions().at(2)->menu()->actions().at(1)->trigger();
    // Both placeholders follow the existing text in the order they were chosen.
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(win->fieldWidget("textView"))->toPlainText(),
              "Hello(PVL)@dateformat:dd.MM.yyyy(PVL)(PVL)@clipboard(PVL)");

    // Pasting, the box off: 118 and "0".
    qobject_cast<QComboBox*>(win->fieldWidget("typingTypePopupButton"))->setCurrentIndex(0);
    // setCurrentIndex from code does not emit Qt's activated signal, so the model is set as well
    // and holds index 0 whichever signal the window listens to.
    sheet.setFieldValue("typingTypePopupButton", 0);
    // The box was ticked by the stored "3", so one click turns it off.
    qobject_cast<QCheckBox*>(win->fieldWidget("shouldMoveCursor"))->click();
    sheet.saveIntoRow(r);
    EXPECT_EQ(r->action(), 118);
    EXPECT_EQ(r->additionalInteger(), "0");
    EXPECT_EQ(r->launchPath(), "Hello(PVL)@dateformat:dd.MM.yyyy(PVL)(PVL)@clipboard(PVL)");

    // Another action's row opens empty; the box on with no number stores 0.
    PVLPasteCustomTextWC empty;
    Gesture* other = row(5);
    other->setLaunchPath("not mine");
    empty.loadFromRow(other);
    // launchPath is shared between kinds of action; the text of action 5 must not show up as text
    // to paste.
    EXPECT_EQ(empty.text, QString());
    empty.setFieldValue("shouldMoveCursor", true);
    empty.saveIntoRow(other);
    // Saving turns the row into a paste action, whatever it was before.
    EXPECT_EQ(other->action(), 118);
    EXPECT_EQ(other->additionalInteger(), "0");
}

TEST_F(LegacyConfigSheetsTest, TheScriptEditorsActionsTabsAndPaths)
{
    struct Case
    {
        bool background;
        int language;
        qint64 action;
    };
    // Two switches choose among four actions: for language 0, foreground is 172 and background
    // 195; for language 1, they are 253 and 252.
    for (const Case& c : {Case{false, 0, 172}, Case{true, 0, 195}, Case{false, 1, 253}, Case{true, 1, 252}})
        EXPECT_EQ(PVLAppleScriptEditorWC::actionFor(c.background, c.language), c.action);
    // The way back: each action sets the two switches on loading, and saving unchanged must give
    // the same action again.
    for (qint64 action : {172, 195, 253, 252}) {
        SCOPED_TRACE(action);
        Gesture* r = row(action);
        r->setLaunchPath("source");
        PVLAppleScriptEditorWC sheet;
        sheet.loadFromRow(r);
        EXPECT_EQ(sheet.runInBackground, action == 195 || action == 252);
        EXPECT_EQ(sheet.appleScriptORJS, action == 253 || action == 252 ? 1 : 0);
        sheet.saveIntoRow(r);
        EXPECT_EQ(r->action(), action);
    }
    // Source and file: the file tab wins, and OK there removes the source.
    Gesture* both = row(172);
    both->setLaunchPath("say 1");
    both->setAdditionalActionString("~/a.scpt");
    PVLAppleScriptEditorWC sheet;
    sheet.loadFromRow(both);
    EXPECT_EQ(sheet.selectedTab, 1);
    sheet.runInBackground = true; // opened from the background entry
    sheet.saveIntoRow(both);
    EXPECT_TRUE(both->launchPath().isNull());
    EXPECT_EQ(both->additionalActionString(), "~/a.scpt");
    // Background with language 0 gives 195, although the row came in as 172.
    EXPECT_EQ(both->action(), 195);
    // The source tab with an empty editor clears both.
    sheet.setFieldValue("selectedTab", 0);
    sheet.setFieldValue("scriptView", "");
    sheet.setFieldValue("appleScriptORJS", 1);
    sheet.saveIntoRow(both);
    EXPECT_TRUE(both->launchPath().isNull());
    EXPECT_TRUE(both->additionalActionString().isNull());
    // runInBackground is still true from above, so changing the language to 1 gives 252 and not
    // 253.
    EXPECT_EQ(both->action(), 252);

    const QString home = QDir::homePath();
    // The home folder is shortened only at the start of a path and only as a whole folder name:
    // "/opt" before it or an "x" right after it leaves the path as it is, and the bare folder
    // becomes "~".
    const std::pair<QString, QString> paths[] = {
        {home + "/Scripts/a.scpt", "~/Scripts/a.scpt"},
        {"/opt" + home + "/a.scpt", "/opt" + home + "/a.scpt"},
        {home + "x/a.scpt", home + "x/a.scpt"},
        {home, "~"},
    };
    for (const auto& [path, stored] : paths)
        EXPECT_EQ(PVLAppleScriptEditorWC::pathWithTilde(path), stored) << path.toStdString();
}

TEST_F(LegacyConfigSheetsTest, TheScriptEditorsTestRuns)
{
    Gesture* r = row(172);
    r->setAdditionalActionString("~/a.scpt");
    auto win = window<PVLAppleScriptEditorWC>(r);
    auto& sheet = static_cast<PVLAppleScriptEditorWC&>(win->model());
    // A stored path opens the file tab, so this run goes by path. Path runs reach the recorder in
    // the foreground too, unlike source text.
    sheet.performAction("runScriptButton");
    sheet.runInBackground = true;
    sheet.performAction("runScriptButton");
    sheet.setFieldValue("selectedTab", 0);
    sheet.setFieldValue("scriptView", "1 + 1");
    sheet.setFieldValue("appleScriptORJS", 1);
    sheet.performAction("runScriptButton");
    // The path is handed over with its "~" not expanded.
    EXPECT_EQ(scripts.calls, QStringList({"pathMain:~/a.scpt", "pathBackground:~/a.scpt", "background:1 + 1:JS"}));
    // The reply from another thread reaches the result on the main queue.
    std::thread([reply = scripts.lastReply] { reply(QVariant("2")); }).join();
    // The thread has been joined, so the reply was already given; advancing by 0 delivers it
    // without moving the clock towards a poll.
    advance(0);
    EXPECT_EQ(qobject_cast<QLabel*>(win->fieldWidget("scriptResultView"))->text(), "2");

    // In the foreground the sheet's controller runs it; its end is polled every 2 s.
    sheet.runInBackground = false;
    sheet.setFieldValue("scriptView", "6 * 7");
    sheet.performAction("runScriptButton");
    EXPECT_EQ(sheet.runButtonTitle(), "Stop Script");
    // The script really runs here, so the test waits for the controller's state before it looks at
    // the result.
    ASSERT_TRUE(pvlWaitUntil([&] { return sheet.scriptController()->state() == PVLScriptController::State::Stopped; }));
    advance(0);
    EXPECT_EQ(sheet.scriptResult, "42");
    // The result is already in, yet the title has not changed: it follows the poll, not the
    // controller's state.
    EXPECT_EQ(sheet.runButtonTitle(), "Stop Script");
    advance(PVLAppleScriptEditorWC::kStatePollInterval);
    EXPECT_EQ(sheet.runButtonTitle(), "Run Script");
    // Still the three earlier calls: the foreground source run bypassed the recorder.
    EXPECT_EQ(scripts.calls.size(), 3);
}

TEST_F(LegacyConfigSheetsTest, TheShellTasksPartsSplitAndJoin)
{
    using S = PVLShellTaskWC;
    const S::Parts defaults{"/bin/bash", "-c", "", ""};
    struct Case
    {
        const char* stored;
        S::Parts parts;
        const char* saved;
    };
    // A text without ":::" is ignored as a whole, so "/bin/zsh" alone gives the default shell.
    // From two parts on, the stored parts count even when empty: ":::::::::" is three separators,
    // hence four empty parts that do not fall back to the defaults. Joining drops an empty
    // environment with its separator but keeps the one before the name, which is why that case is
    // saved as "::::::".
    const Case cases[] = {
        {"", defaults, "/bin/bash:::-c:::"},
        {"/bin/zsh", defaults, "/bin/bash:::-c:::"},
        {"/bin/zsh:::-e", {"/bin/zsh", "-e", "", ""}, "/bin/zsh:::-e:::"},
        {"/bin/zsh:::-e:::Task", {"/bin/zsh", "-e", "Task", ""}, "/bin/zsh:::-e:::Task"},
        {"/bin/zsh:::-e:::-:::A=1 B=2", {"/bin/zsh", "-e", "-", "A=1 B=2"}, "/bin/zsh:::-e:::-:::A=1 B=2"},
        {":::::::::", {"", "", "", ""}, "::::::"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const S::Parts p = S::splitConfiguration(c.stored, defaults);
        EXPECT_EQ(p.launchPath, c.parts.launchPath);
        EXPECT_EQ(p.parameter, c.parts.parameter);
        EXPECT_EQ(p.name, c.parts.name);
        EXPECT_EQ(p.environment, c.parts.environment);
        EXPECT_EQ(S::joinConfiguration(p), c.saved);
    }
    Gesture* r = row(206);
    r->setLaunchPath("echo hi");
    r->setAdditionalActionString("/bin/sh:::-c");
    auto win = window<S>(r);
    auto& sheet = static_cast<S&>(win->model());
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(win->fieldWidget("script"))->toPlainText(), "echo hi");
    sheet.performAction("runScript");
    // The stored shell and parameter are used rather than the defaults; the trailing '|' stands
    // for the empty environment.
    EXPECT_EQ(scripts.calls, QStringList{"shell|/bin/sh|-c|echo hi|"});
    std::thread([reply = scripts.lastReply] { reply(QVariant("hi\n")); }).join();
    advance(0);
    EXPECT_EQ(sheet.scriptResult, "hi\n");
    EXPECT_EQ(r->action(), 206) << "a test run writes nothing";
    EXPECT_EQ(r->additionalActionString(), "/bin/sh:::-c");
    // A part holding ":::" is refused.
    sheet.setFieldValue("name", "a:::b");
    // Stored as it is, "a:::b" would be read back as the name "a" with the environment "b", so OK
    // must leave the sheet open with a message.
    win->saveButton()->click();
    EXPECT_FALSE(sheet.hasEnded());
    EXPECT_FALSE(sheet.message.isEmpty());
    sheet.setFieldValue("name", "Task");
    win->saveButton()->click();
    ASSERT_EQ(sheet.endCode(), 1);
    // In this window, built without the forms, OK ends the sheet and the test writes the row
    // itself as a separate step.
    sheet.saveIntoRow(r);
    EXPECT_EQ(r->additionalActionString(), "/bin/sh:::-c:::Task");
}

TEST_F(LegacyConfigSheetsTest, NamedTriggerHapticUnlockAndPasteSheets)
{
    // Named trigger: the activation-group sheet turns the row into 654 with a new trait.
    Gesture* named = row(0);
    named->setGestureType(643);
    named->setGestureConfig("Old");
    PVLNamedTriggerConfigurator group;
    // One class serves both kinds of trigger; this switch, set before loading, selects the title
    // and the type that is saved.
    group.configureConditionalActivationGroupActivated = true;
    group.loadFromRow(named);
    EXPECT_EQ(group.fieldValue("titleField"), "Conditional Activation Group Name:");
    group.setFieldValue("namedTriggerName", "Office");
    group.setFieldValue("showHUD", true);
    group.setFieldValue("hudTitle", "In");
    group.saveIntoRow(named);
    EXPECT_EQ(named->gestureType(), 654);
    EXPECT_EQ(named->gestureConfig(), "Office");
    // ASSERT, because the trait is dereferenced right below.
    ASSERT_TRUE(named->trait());
    EXPECT_TRUE(named->trait()->showHud());
    EXPECT_EQ(named->trait()->hudText(), "In");
    PVLNamedTriggerConfigurator plain;
    plain.loadFromRow(named);
    EXPECT_EQ(plain.fieldValue("titleField"), "Named Trigger name:");
    EXPECT_EQ(plain.hudTitle, "In");
    plain.saveIntoRow(named);
    // The type follows the sheet and not the row: saving from the plain sheet turns 654 back into
    // 643.
    EXPECT_EQ(named->gestureType(), 643);

    // Haptic: none stored is 0; saved as decimal text.
    Gesture* haptic = row(255);
    auto hapticWindow = window<PVLHapticFeedbackActionConfigurator>(haptic);
    // The value is read from the item's data, so it need not equal the item's index.
    EXPECT_EQ(qobject_cast<QComboBox*>(hapticWindow->fieldWidget("hapticFeedbackType"))->currentData(), 0);
    hapticWindow->model().setFieldValue("hapticFeedbackType", 16);
    hapticWindow->model().saveIntoRow(haptic);
    EXPECT_EQ(haptic->additionalActionString(), "16");
    EXPECT_EQ(haptic->action(), 255);

    // Unlock: the stored password shows masked; an empty one removes the item; a refused
    // write keeps the sheet open and says so.
    keychain.writeGenericPassword("Pivolan", "Pivolan", "pw");
    // This sheet takes no row: the password lives in the keychain, which must therefore be filled
    // before the window is built.
    auto unlock = std::make_unique<PVLSheetWindow>(std::make_unique<PVLUnlockScreenConfigurator>());
    auto* box = qobject_cast<QLineEdit*>(unlock->fieldWidget("passwordBox"));
    EXPECT_EQ(box->text(), "pw");
    EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    unlock->model().setFieldValue("passwordBox", "");
    unlock->saveButton()->click();
    EXPECT_EQ(unlock->model().endCode(), 1);
    // nullopt means that the item is gone; an empty password left in place would fail here.
    EXPECT_EQ(keychain.item("Pivolan", "Pivolan"), std::nullopt);
    PvlRefusingKeychain refusing;
    pvl::Keychain::setShared(&refusing);
    PVLUnlockScreenConfigurator refused;
    refused.setFieldValue("passwordBox", "new");
    refused.confirm();
    EXPECT_FALSE(refused.hasEnded());
    EXPECT_FALSE(refused.message.isEmpty());
    // The shared pointer has to leave the local `refusing` before the block ends, as the windows
    // above are destroyed after it.
    pvl::Keychain::setShared(&keychain);

    // Clipboard paste: 250, the positions and the option, the store saved.
    Gesture* paste = row(250);
    paste->setLaunchPath("1,2");
    paste->setAdditionalActionString("3");
    // Saved first, so that the last check of this test shows the sheet's own save.
    ASSERT_TRUE(context->save());
    PVLCustomPasteConfigurator pasteSheet;
    pasteSheet.loadFromRow(paste);
    EXPECT_EQ(pasteSheet.pasteOption, 3);
    pasteSheet.setFieldValue("itemPositions", "2,3,4");
    pasteSheet.setFieldValue("pasteOption", 2);
    pasteSheet.saveIntoRow(paste);
    EXPECT_EQ(paste->action(), 250);
    EXPECT_EQ(paste->launchPath(), "2,3,4");
    EXPECT_EQ(paste->additionalActionString(), "2");
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(LegacyConfigSheetsTest, EverySheetOpensFromTheFormsAndWritesOnOK)
{
    // Makes the sheets known by class name, which is how showSheet is asked for them below.
    PVLSheets::registerLegacySheets();
    struct Case
    {
        const char* className;
        qint64 action;
        std::function<void(PVLSheetModel&)> edit;
        // A std::function rather than a plain function pointer, since the unlock case captures the
        // fixture to look into its keychain.
        std::function<void(Gesture*)> check;
    };
    const Case cases[] = {
        {"PVLFloatingHTML", 249, [](PVLSheetModel& m) { m.setFieldValue("urlToLoad", "https://example.org"); },
         [](Gesture* r) { EXPECT_EQ(r->launchPath(), "https://example.org"); }},
        {"PVLPasteCustomTextWC", 118, [](PVLSheetModel& m) { m.setFieldValue("textView", "typed"); },
         [](Gesture* r) { EXPECT_EQ(r->launchPath(), "typed"); }},
        {"PVLAppleScriptEditorWC", 172, [](PVLSheetModel& m) { m.setFieldValue("scriptView", "beep"); },
         [](Gesture* r) { EXPECT_EQ(r->launchPath(), "beep"); }},
        {"PVLShellTaskWC", 206, [](PVLSheetModel& m) { m.setFieldValue("script", "ls"); },
         [](Gesture* r) { EXPECT_EQ(r->additionalActionString(), "/bin/bash:::-c:::"); }},
        {"PVLNamedTriggerConfigurator", 0, [](PVLSheetModel& m) { m.setFieldValue("namedTriggerName", "N"); },
         [](Gesture* r) { EXPECT_EQ(r->gestureConfig(), "N"); }},
        {"PVLHapticFeedbackActionConfigurator", 0, [](PVLSheetModel& m) { m.setFieldValue("hapticFeedbackType", 4); },
         [](Gesture* r) { EXPECT_EQ(r->additionalActionString(), "4"); }},
        {"PVLUnlockScreenConfigurator", 159, [](PVLSheetModel& m) { m.setFieldValue("passwordBox", "secret"); },
         [this](Gesture*) { EXPECT_EQ(keychain.item("Pivolan", "Pivolan"), "secret"); }},
        {"PVLCustomPasteConfigurator", 250, [](PVLSheetModel& m) { m.setFieldValue("itemPositions", "1"); },
         [](Gesture* r) { EXPECT_EQ(r->launchPath(), "1"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        Gesture* r = row(c.action);
        PVLFormService service;
        service.loadFormForTrigger(r, true);
        // The call returns with the sheet still open, so the test can edit the model and press OK
        // itself.
        PVLFormSheet* opened = PVLFormSheets::shared().showSheet(c.className, service, nullptr);
        ASSERT_TRUE(opened);
        auto* w = qobject_cast<PVLSheetWindow*>(opened->dialog());
        ASSERT_TRUE(w);
        EXPECT_EQ(w->objectName(), c.className);
        // Every field of the description has its widget.
        for (const PVLSheetField& f : w->model().description().fields)
            if (!f.id.isEmpty()) {
                // Fields without an id are skipped, as there is nothing to look their widget up
                // by.
                EXPECT_TRUE(w->fieldWidget(f.id)) << f.id.toStdString();
            }
        c.edit(w->model());
        // No saveIntoRow here: opened through the forms, the sheet's OK must also write the row.
        // The shell case shows this for untouched fields, where the default shell and parameter
        // are stored though only the script was edited.
        w->saveButton()->click();
        EXPECT_EQ(opened->endCode(), 1);
        c.check(r);
        EXPECT_FALSE(context->hasChanges()) << "the store was saved";
    }
}
