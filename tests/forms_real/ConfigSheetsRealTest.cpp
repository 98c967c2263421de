// The web view form and the configuration sheets against real peers, on the private
// session bus of dbus-run-session: the shared HTML secret made by the form and the
// unlock password saved by its sheet are found by secret-tool in a gnome-keyring daemon;
// the stored web view settings read from the store file with sqlite3 are JSON as jq
// reads it; Python's babel formats the insert menu's dates as the menu shows them; the
// shell sheet's test run shows what the real bash printed. Screenshots of the web view
// sheet and the script editor go to the build folder.

#include "../forms/ActionFormTestSupport.h"
#include "ScriptRunnerFormsTest.h"

#include "PvlKeyringDaemon.h"
#include "PvlWaitUntil.h"
#include "legacyprefs/PVLAppleScriptEditorWC.h"
#include "legacyprefs/PVLFloatingHTML.h"
#include "legacyprefs/PVLPasteCustomTextWC.h"
#include "legacyprefs/PVLSheet.h"
#include "legacyprefs/PVLSmallConfigurationSheets.h"
#include "model/PivolanDataModel.h"
#include "platform/secretservice/SecretServiceKeychain.h"
#include "platform/store/PersistentStore.h"

#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>
#include <QWindow>

#include <unicode/timezone.h>

using namespace scriptrunnerbus;

namespace {

// Applies to the start and to the finish separately, so one tool call can block for up to about a
// minute.
constexpr int kToolTimeoutMs = 30000;

// Runs a program to its end and returns its trimmed output. Without exitCode, a nonzero exit gives
// a null string; with it, the output is returned whatever the code is, and the caller judges. When
// the program does not start, times out or crashes, exitCode is left untouched, so callers preset
// it to a value that makes their check fail.
QString tool(const QString& name, const QStringList& arguments, const QByteArray& input = {}, int* exitCode = nullptr)
{
    QProcess p;
    p.start(name, arguments);
    if (!p.waitForStarted(kToolTimeoutMs))
        return {};
    p.write(input);
    // Ends the tool's standard input; a tool such as jq reads until end of file and would
    // otherwise wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(kToolTimeoutMs) || p.exitStatus() != QProcess::NormalExit)
        return {};
    if (exitCode)
        *exitCode = p.exitCode();
    else if (p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString screenshotDir()
{
    const QString dir = QStringLiteral(PVL_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir;
}

// The widget's picture: grabbed, and on an X display (xcb) also taken by xwd from the
// server and converted with ImageMagick, as a user would see it.
void screenshot(QWidget& widget, const QString& name)
{
    EXPECT_TRUE(widget.grab().save(screenshotDir() + "/" + name + ".png"));
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // The server has no picture of the window before it is exposed, so xwd must wait for that. A
    // failing ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(pvlWaitUntil([&] { return widget.windowHandle() && widget.windowHandle()->isExposed(); }));
    const QString xwd = screenshotDir() + "/" + name + "-x11.xwd";
    int code = -1;
    tool("xwd", {"-silent", "-id", QString::number(widget.winId()), "-out", xwd}, {}, &code);
    ASSERT_EQ(code, 0);
    tool("convert", {xwd, screenshotDir() + "/" + name + "-x11.png"}, {}, &code);
    EXPECT_EQ(code, 0);
}

} // namespace

class ConfigSheetsRealTest : public ActionFormTest
{ };

// Three steps share one keyring daemon: the form creates the HTML secret, the web view sheet finds
// the same one, and the unlock sheet stores and then removes its password. Answers from the
// keyring arrive later, so the steps poll for them.
TEST_F(ConfigSheetsRealTest, TheHTMLSecretAndTheUnlockPasswordAreKeyringItems)
{
    PvlKeyringDaemon keyring;
    const QString why = keyring.start("config-sheets-keyring");
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    pvl::SecretServiceKeychain secrets;
    pvl::Keychain::setShared(&secrets);

    // The form on its advanced tab makes the missing secret.
    defaults->setObject("SelectedWebViewTab", 2);
    select(addAction(249));
    ASSERT_TRUE(pvlWaitUntil([&] { return !value("webviewSharedSecret").toString().isEmpty(); }));
    const QString secret = value("webviewSharedSecret").toString();
    // The field can show the secret before the daemon holds it, so the lookup is repeated. The
    // lookup after the stream operator runs only when the expectation fails, to print what was
    // found instead.
    EXPECT_TRUE(pvlWaitUntil([&] {
        return tool("secret-tool", {"lookup", "server", "PVLHTMLScriptingSharedSecret", "user", "Pivolan"}) == secret;
    })) << tool("secret-tool", {"lookup", "server", "PVLHTMLScriptingSharedSecret", "user", "Pivolan"}).toStdString();

    // The web view sheet shows that one and makes no other.
    PVLFloatingHTML sheet;
    // A second new row, so an equal secret shows that it belongs to the keyring and not to the row
    // that first caused it.
    sheet.loadFromRow(addAction(249));
    ASSERT_TRUE(pvlWaitUntil([&] { return !sheet.sharedSecret.isEmpty(); }));
    EXPECT_EQ(sheet.sharedSecret, secret);

    // The unlock sheet's password, and its removal.
    PVLUnlockScreenConfigurator unlock;
    unlock.setFieldValue("passwordBox", "unlock 7");
    unlock.confirm();
    // Waits for either outcome, so a refused save fails at the next line with its message instead
    // of running into the timeout.
    ASSERT_TRUE(pvlWaitUntil([&] { return unlock.hasEnded() || !unlock.message.isEmpty(); }));
    ASSERT_TRUE(unlock.hasEnded()) << unlock.message.toStdString();
    EXPECT_TRUE(pvlWaitUntil([] {
        return tool("secret-tool", {"lookup", "server", "Pivolan", "user", "Pivolan"}) == "unlock 7";
    }));
    // A new configurator fetches the stored password by itself. Waiting for it proves the round
    // trip and lets the answer arrive before the field is emptied.
    PVLUnlockScreenConfigurator shown;
    ASSERT_TRUE(pvlWaitUntil([&] { return shown.password == "unlock 7"; }));
    // Confirming an empty password removes the item rather than storing an empty one.
    shown.setFieldValue("passwordBox", "");
    shown.confirm();
    ASSERT_TRUE(pvlWaitUntil([&] { return shown.hasEnded(); }));
    // Preset to 0, the value the check below rejects, so a secret-tool that never ran does not
    // pass as a missing item. The empty output alone could not tell the two apart.
    int exitCode = 0;
    EXPECT_EQ(tool("secret-tool", {"lookup", "server", "Pivolan", "user", "Pivolan"}, {}, &exitCode), "");
    EXPECT_NE(exitCode, 0) << "no item is left";
    pvl::Keychain::setShared(nullptr);
}

TEST_F(ConfigSheetsRealTest, TheStoredSettingsAreJSONForJq)
{
    // sqlite3 needs a real file, so this test opens its own store instead of using the fixture's
    // in-memory one.
    const QString path = homePath() + "/webview.sqlite";
    QString error;
    std::unique_ptr<pvl::PersistentStore> file = pvl::PersistentStore::open(path, PivolanDataModel::model(), &error);
    ASSERT_TRUE(file) << error.toStdString();
    // Declared after the file store it points to, so it is destroyed first.
    pvl::ObjectContext context(PivolanDataModel::model(), file.get());
    auto* fromForm = context.insert<Gesture>();
    PVLFormValues values{{"SelectedAction", 249}, {"webviewWidth", 400},   {"webviewHeight", 300},     {"webviewX", 10},
                         {"webviewY", 20},        {"webviewName", "Form"}, {"webviewHTML", "<p>ü</p>"}};
    PVLFormDefaultAction::generalActionSaveWithFormValues(values, fromForm);
    // The description serves as the key by which settingsOf finds each row again.
    fromForm->setDesc("form");
    auto* fromSheet = context.insert<Gesture>();
    fromSheet->setDesc("sheet");
    PVLFloatingHTML sheet;
    // Numbers are entered as text, as a user would type them. No position is set, and the check on
    // this row expects PVLFrameOrigin to be absent.
    sheet.setFieldValue("webviewWidth", "640");
    sheet.setFieldValue("webviewHeight", "480");
    sheet.setFieldValue("useCustomUserAgent", true);
    sheet.setFieldValue("customUserAgent", "Agent \"quoted\"");
    sheet.saveIntoRow(fromSheet);
    // The rows reach the file only here, so the sqlite3 queries have to come after it.
    ASSERT_TRUE(context.save());

    // The table name is looked up rather than assumed; should several names contain "Gesture", the
    // last one listed is used.
    const QString tables = tool("sqlite3", {path, "SELECT name FROM sqlite_master WHERE type='table'"});
    QString table;
    for (const QString& t : tables.split('\n'))
        if (t.contains("Gesture", Qt::CaseInsensitive))
            table = t;
    ASSERT_FALSE(table.isEmpty()) << tables.toStdString();
    const auto settingsOf = [&](const char* desc) {
        return tool("sqlite3",
                    {path,
                     QStringLiteral("SELECT additionalActionString FROM \"%1\" WHERE desc='%2'")
                         .arg(table, QLatin1String(desc))});
    };
    int code = -1;
    // With -e, jq exits with 0 only if the last result is neither false nor null, so the exit code
    // carries the verdict. Width 400 and height 300 must be stored as "{400, 300}". A missing
    // PVLShowButtons would be null, which does not equal false, so the key has to be written
    // explicitly.
    tool("jq", {"-e", R"(.PVLSize == "{400, 300}" and .PVLFrameOrigin == "{10, 20}" and .PVLShowButtons == false
                         and (has("PVLCustomUserAgent") | not))"},
         settingsOf("form").toUtf8(), &code);
    EXPECT_EQ(code, 0) << settingsOf("form").toStdString();
    // The quotes inside the user agent must survive the JSON escaping.
    tool("jq", {"-e", R"(.PVLSize == "{640, 480}" and .PVLCustomUserAgent == "Agent \"quoted\""
                         and (has("PVLFrameOrigin") | not))"},
         settingsOf("sheet").toUtf8(), &code);
    EXPECT_EQ(code, 0) << settingsOf("sheet").toStdString();
    EXPECT_EQ(tool("sqlite3", {path, "SELECT count(*) FROM sqlite_master"}).isEmpty(), false);
}

TEST_F(ConfigSheetsRealTest, BabelFormatsTheDatesAsTheMenuShowsThem)
{
    int babelMissing = -1;
    // Python exits with a nonzero code when the import fails, and the preset -1 covers a missing
    // interpreter.
    tool("/usr/bin/python3", {"-c", "import babel"}, {}, &babelMissing);
    ASSERT_EQ(babelMissing, 0) << "python3-babel is needed";
    const std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    // A shared_ptr calls its deleter even for a null pointer, so the time zone is restored on
    // every way out of the test. It is declared after saved and therefore runs before saved is
    // freed; adoptDefault takes ownership, hence the clone.
    const std::shared_ptr<void> restore(nullptr, [&saved](void*) { icu::TimeZone::adoptDefault(saved->clone()); });
    // 1798761600 is midnight; adding 50400, 300 and 9 seconds gives 1798812309. The afternoon hour
    // separates HH (14) from hh (02), and the single-digit minute and second show the zero
    // padding.
    const qint64 instant = 1798761600 + 14 * 3600 + 5 * 60 + 9; // 2027-01-01 14:05:09 UTC
    clock.setNow(double(instant));
    PVLSheetWindow window(std::make_unique<PVLPasteCustomTextWC>());
    QMenu* menu = qobject_cast<QToolButton*>(window.fieldWidget("insertMenu"))->menu();
    // Must be in the menu's own order: the shown texts are collected in menu order, while babel
    // prints in the order of this list.
    const QStringList patterns{"MM/dd/yy", "dd.MM.yyyy", "HH:mm:ss", "hh:mm:ss a"};
    for (const char* language : {"en_US", "de_DE"}) {
        SCOPED_TRACE(language);
        defaults->setObject("PVLLanguageOverride", QString::fromLatin1(language));
        // Stands in for opening the menu, which brings its dates up to date with the language just
        // set, without showing a popup.
        emit menu->aboutToShow();
        QStringList shown;
        for (const QAction* a : menu->actions().at(0)->menu()->actions())
            if (patterns.contains(a->data().toString()))
                shown << a->text();
        // With -c, argv[0] is "-c" itself, so the locale is argv[1] and the patterns start at
        // argv[2]. Each pattern prints one line.
        const QString script = QStringLiteral("import datetime, sys\n"
                                              "from babel.dates import format_datetime\n"
                                              "t = datetime.datetime.fromtimestamp(%1, datetime.timezone.utc)\n"
                                              "for p in sys.argv[2:]: print(format_datetime(t, p, locale=sys.argv[1], "
                                              "tzinfo=datetime.timezone.utc))\n")
                                   .arg(instant);
        const QString babel = tool("/usr/bin/python3", QStringList{"-c", script, language} + patterns);
        // The final line break was trimmed by the helper, so the split gives exactly one entry per
        // pattern and no empty last one.
        EXPECT_EQ(shown, babel.split('\n'));
    }
}

class ConfigSheetsRunnerTest : public ScriptRunnerFormsTest
{ };

TEST_F(ConfigSheetsRunnerTest, TheShellSheetShowsWhatBashPrinted)
{
    // Quotes, a semicolon and a substitution reach bash as one argument, untouched.
    const QString script = QStringLiteral("printf '%s|' \"a  b\" \"$(echo c; echo d)\"; echo $BASH_VERSION");
    // Bash run directly on the same script supplies the expected text, so no version is written
    // down here. The output is "a  b|c", a line break, then "d|" and the version; lost quoting
    // would collapse the double space or split the substitution.
    const QString expected = tool("/bin/bash", {"-c", script});
    ASSERT_FALSE(expected.isEmpty());
    auto* row = store->insert<Gesture>();
    row->setLaunchPath(script);
    // The interpreter and its parameter are joined by ":::", while the script itself sits in the
    // launch path.
    row->setAdditionalActionString("/bin/bash:::-c:::Probe");
    // The model is loaded from the row before the window takes ownership of it.
    PVLSheetWindow window([&] {
        auto m = std::make_unique<PVLShellTaskWC>();
        m->loadFromRow(row);
        return m;
    }());
    auto& sheet = static_cast<PVLShellTaskWC&>(window.model());
    sheet.performAction("runScript");
    // The run finishes later, so the result is polled. It is trimmed because the expected text was
    // trimmed by the helper too.
    EXPECT_TRUE(pvlWaitUntil([&] { return sheet.scriptResult.trimmed() == expected; }, kTimeoutMs))
        << sheet.scriptResult.toStdString() << " / " << expected.toStdString();
    window.resize(640, 520);
    window.show();
    screenshot(window, "shell-sheet");
}

TEST_F(ConfigSheetsRunnerTest, ScreenshotsOfTheWebViewSheetAndTheScriptEditor)
{
    // The web view sheet works with a shared secret, so a keychain in memory takes the place of
    // the keyring daemon here.
    pvl::InMemoryKeychain keychain;
    pvl::Keychain::setShared(&keychain);
    auto* row = store->insert<Gesture>();
    row->setAction(249);
    row->setLaunchPath("~/html/menu.html");
    row->setAdditionalString("Menu");
    row->setAdditionalActionString(R"({"PVLSize":"{400, 300}","PVLShowButtons":true})");
    auto web = std::make_unique<PVLFloatingHTML>();
    web->loadFromRow(row);
    PVLSheetWindow webWindow(std::move(web));
    webWindow.show();
    screenshot(webWindow, "webview-sheet");

    auto* script = store->insert<Gesture>();
    script->setAction(253);
    // The value of the last expression is the script's result: 6 * 7 gives the "42" awaited below.
    script->setLaunchPath("const a = 6;\na * 7");
    auto editor = std::make_unique<PVLAppleScriptEditorWC>();
    editor->loadFromRow(script);
    PVLSheetWindow editorWindow(std::move(editor));
    editorWindow.show();
    editorWindow.model().performAction("runScriptButton");
    auto& model = static_cast<PVLAppleScriptEditorWC&>(editorWindow.model());
    // The picture is taken only once the answer is there, so that the result is in it.
    ASSERT_TRUE(pvlWaitUntil([&] { return model.scriptResult == "42"; }, kTimeoutMs));
    screenshot(editorWindow, "script-editor");
    pvl::Keychain::setShared(nullptr);
}
