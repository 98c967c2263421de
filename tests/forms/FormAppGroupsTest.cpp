// The action form's app, file and script groups over the form service: the file
// choosers with a stand-in dialog (confirmed and cancelled, saved at once or with the
// form), the show/hide options as JSON, the script groups' action numbers and the shell
// task's stored configuration.

#include "ActionFormTestSupport.h"

#include "preferences/forms/PVLFileDialogRunner.h"
#include "preferences/forms/PVLFormButton.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

// Puts a closure in place of the file dialog: it records each request and replies with whatever
// the answer holds at the moment of the press, so a test sets the answer before pressing the
// chooser.
class FormAppGroupsTest : public ActionFormTest
{
protected:
    void SetUp() override
    {
        ActionFormTest::SetUp();
        PVLFileDialogRunner::setRunner([this](const PVLFileDialogRequest& r) {
            asked << r;
            return answer;
        });
    }
    void TearDown() override
    {
        // The runner holds a pointer to this fixture, so it is removed before the fixture goes
        // away.
        PVLFileDialogRunner::setRunner({});
        ActionFormTest::TearDown();
    }
    QString launchPath(Gesture* g) const { return g->valueForKey("launchPath").toString(); }
    QString actionString(Gesture* g) const { return g->valueForKey("additionalActionString").toString(); }

    // Starts without a value in each test, which the form takes as a cancelled dialog.
    std::optional<QString> answer;
    QList<PVLFileDialogRequest> asked;
};

// The answer stays unset here, so every press is a cancelled dialog and only the recorded request
// matters. Action 138 differs from the others: it starts in the home folder, takes no folders and
// limits the file type.
TEST_F(FormAppGroupsTest, TheChoosersAskForTheirKindOfItem)
{
    struct Case
    {
        qint64 action;
        QString directory;
        bool folders;
        QStringList types;
    };
    const Case cases[] = {
        {49, PVLFileDialogRunner::applicationsFolder(), true, {}},
        {157, PVLFileDialogRunner::applicationsFolder(), true, {}},
        {176, PVLFileDialogRunner::applicationsFolder(), true, {}},
        {177, PVLFileDialogRunner::applicationsFolder(), true, {}},
        {138, QDir::homePath(), false, {"workflow"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Requests pile up over the cases; without this the count below would be 1 only for the
        // first.
        asked.clear();
        select(addAction(c.action));
        EXPECT_TRUE(visible().contains("appPath"));
        press("appPath");
        // Stops the test on a wrong count, since the lines below read the first request.
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].directory, c.directory);
        EXPECT_TRUE(asked[0].chooseFiles);
        EXPECT_EQ(asked[0].chooseDirectories, c.folders);
        EXPECT_EQ(asked[0].allowedFileTypes, c.types);
    }
}

// Compares two ways of storing a choice: action 49 writes it to the row on the press itself, while
// action 176 holds it in the form until the save.
TEST_F(FormAppGroupsTest, AChosenAppIsStoredAsItsFileURLAndACancelClearsIt)
{
    const QString app = homePath() + "/Calculator.desktop";
    // Opening for writing creates an empty file, and the temporary object closes it at the end of
    // the statement.
    QFile(app).open(QIODevice::WriteOnly);
    const QString url = QUrl::fromLocalFile(app).toString(QUrl::FullyEncoded);

    // The launch group saves at once.
    Gesture* launch = addAction(49);
    select(launch);
    answer = app;
    press("appPath");
    EXPECT_EQ(launchPath(launch), url);
    EXPECT_EQ(value("selectedAppPathDisplay"), "Saved Path: " + url);
    // The file is empty, so the shown name comes from its file name without folder and ending.
    EXPECT_EQ(value("appPath").toMap().value(PVLFormButton::kDisplay), "Calculator");
    // Selecting another row and coming back makes the form load the stored URL instead of showing
    // what it still held.
    select(addAction(3));
    select(launch);
    EXPECT_EQ(value("appPath").toMap().value(PVLFormButton::kResult), url);
    // Cancelling the chooser's dialog clears the stored app at once (the launch group
    // saves by itself): the form's only way to remove it.
    answer.reset();
    press("appPath");
    EXPECT_TRUE(launch->valueForKey("launchPath").isNull());
    select(addAction(3));
    select(launch);
    EXPECT_FALSE(value("appPath").toMap().contains(PVLFormButton::kResult));
    // Clearing the chooser clears the stored app too.
    answer = app;
    // Stores the app again first, so that the null checked below is the work of the change alone.
    press("appPath");
    EXPECT_EQ(launchPath(launch), url);
    change("appPath", QVariant());
    EXPECT_TRUE(launch->valueForKey("launchPath").isNull());

    // The file manager's group stores the choice with the form; a folder's URL ends with "/".
    Gesture* open = addAction(176);
    select(open);
    answer = homePath();
    press("appPath");
    // The first row is checked as well: the press must not write to the row edited before this
    // one.
    EXPECT_TRUE(launch->valueForKey("launchPath").isNull());
    EXPECT_TRUE(open->valueForKey("launchPath").isNull());
    ASSERT_TRUE(service->save());
    // QUrl::fromLocalFile adds no slash for a folder, so the expected text appends it.
    EXPECT_EQ(launchPath(open), QUrl::fromLocalFile(homePath()).toString(QUrl::FullyEncoded) + "/");
}

// A stored name that matches an installed entry loads as that entry's path, one without an entry
// loads as no result, and an absolute path loads unchanged. The second half saves the options and
// checks what happens to the stored app.
TEST_F(FormAppGroupsTest, ShowHideLoadsAnIdentifierOrAPathAndStoresAllFourOptions)
{
    const QString entries = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    ASSERT_TRUE(QDir().mkpath(entries));
    QFile entry(entries + "/org.example.Notes.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Notes\nExec=true\n");
    // Closing writes out the buffered text before the form looks the entry up.
    entry.close();

    struct Case
    {
        QString stored;
        QVariant result; // invalid: the chooser holds no result
    };
    const Case cases[] = {
        {"org.example.Notes", entry.fileName()},
        {"org.example.Missing", QVariant()},
        {"/opt/tools/editor", "/opt/tools/editor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        Gesture* g = addAction(177);
        g->setLaunchPath(c.stored);
        select(g);
        const QVariantMap chooser = value("appPath").toMap();
        // Checked apart from the value, because a key holding an invalid value would pass the next
        // comparison on its own.
        EXPECT_EQ(chooser.contains(PVLFormButton::kResult), c.result.isValid());
        EXPECT_EQ(chooser.value(PVLFormButton::kResult), c.result);
    }

    Gesture* g = addAction(177);
    g->setLaunchPath("org.example.Notes");
    // Text that is no JSON must still load the four boxes as false, not leave them without a
    // value.
    g->setAdditionalActionString("not json");
    select(g);
    for (const char* box :
         {"showHideOnlyHide", "showHideOnlyShow", "showHideDoNotLaunchIfNotRunningAlready", "showHideSendCMDN"})
        EXPECT_EQ(value(box), false) << box;
    change("showHideOnlyHide", 1);
    ASSERT_TRUE(service->save());
    // One box was changed, with the number 1, yet all four options are written, as JSON booleans
    // and in the order of their keys.
    EXPECT_EQ(actionString(g),
              "{\"PVLShowHideSpecificAppCMDN\":false,\"PVLShowHideSpecificAppOnlyHide\":true,"
              "\"PVLShowHideSpecificAppOnlyIfRunning\":false,\"PVLShowHideSpecificAppOnlyShow\":false}");
    // The identifier was loaded as its app's entry, which the save stores.
    EXPECT_EQ(launchPath(g), entry.fileName());
    // A choice without a result keeps the stored app.
    Gesture* missing = addAction(177);
    missing->setLaunchPath("org.example.Missing");
    select(missing);
    change("showHideSendCMDN", 1);
    ASSERT_TRUE(service->save());
    EXPECT_EQ(launchPath(missing), "org.example.Missing");
    // The boxes now load from the saved JSON, which has replaced the unreadable text.
    select(g);
    EXPECT_EQ(value("showHideOnlyHide"), true);
}

// The action number carries both language and switch. Type 0 is 172, or 195 in the background;
// type 1 is 253, or 252 in the background, so the higher number is the background one for type 0
// only. The two tables check this mapping in both directions.
TEST_F(FormAppGroupsTest, ScriptSettingsLoadFromTheRowAndChooseTheAction)
{
    // Loading: the language and the switch from the action number.
    const std::tuple<qint64, int, bool> loads[] = {{172, 0, false}, {195, 0, true}, {252, 1, true}, {253, 1, false}};
    for (const auto& [action, type, background] : loads) {
        SCOPED_TRACE(action);
        Gesture* g = addAction(action);
        g->setLaunchPath("1+1");
        select(g);
        EXPECT_EQ(visible(), QVariantList{"scriptSettings"});
        const QVariantMap s = value("scriptSettings").toMap();
        EXPECT_EQ(s.value("PVLScriptType"), type);
        EXPECT_EQ(s.value("PVLAppleScriptRunInBackground"), background);
        // The row has no additional action string, so its launch path is taken as inline source.
        EXPECT_EQ(s.value("PVLTouchBarAppleScriptUsePath"), false);
        EXPECT_EQ(s.value("PVLTouchBarAppleScriptString"), "1+1");
    }
    // Saving inline source: the action follows language and switch.
    const std::tuple<int, bool, qint64> saves[] = {{0, false, 172}, {0, true, 195}, {1, false, 253}, {1, true, 252}};
    for (const auto& [type, background, action] : saves) {
        SCOPED_TRACE(action);
        // Each case starts at 172 with an old script path, so the save has to set the action and
        // also remove the path.
        Gesture* g = addAction(172);
        g->setAdditionalActionString("/old/path.scpt");
        select(g);
        change("scriptSettings",
               QVariantMap{{"PVLScriptType", type},
                           {"PVLAppleScriptRunInBackground", background},
                           {"PVLTouchBarAppleScriptUsePath", false},
                           {"PVLTouchBarAppleScriptString", "2+2"}});
        ASSERT_TRUE(service->save());
        EXPECT_EQ(g->action(), action);
        EXPECT_EQ(launchPath(g), "2+2");
        // A path left here would make the next load show the script as a file again.
        EXPECT_TRUE(g->valueForKey("additionalActionString").isNull());
    }
}

// With a script file the number does not follow the settings: type 0 with the switch off would
// give 172 for inline source, but the row stays at 195.
TEST_F(FormAppGroupsTest, AScriptFileKeepsTheActionUntilInlineSourceReplacesIt)
{
    Gesture* g = addAction(195);
    g->setLaunchPath("old source");
    select(g);
    change("scriptSettings",
           QVariantMap{{"PVLScriptType", 0},
                       {"PVLAppleScriptRunInBackground", false},
                       {"PVLTouchBarAppleScriptUsePath", true},
                       {"PVLTouchBarAppleScriptPath", "~/tidy.scpt"},
                       {"PVLTouchBarAppleScriptString", "old source"}});
    ASSERT_TRUE(service->save());
    EXPECT_EQ(g->action(), 195);
    // The path is stored as typed, with its tilde not expanded.
    EXPECT_EQ(actionString(g), "~/tidy.scpt");
    // Loads from the row again, where the stored path alone now turns the path setting on.
    select(g);
    EXPECT_EQ(value("scriptSettings").toMap().value("PVLTouchBarAppleScriptUsePath"), true);

    // Going back to inline source must drop the path, so that the reload below finds the path
    // setting off.
    change("scriptSettings",
           QVariantMap{{"PVLScriptType", 0},
                       {"PVLAppleScriptRunInBackground", true},
                       {"PVLTouchBarAppleScriptUsePath", false},
                       {"PVLTouchBarAppleScriptString", "old source"}});
    ASSERT_TRUE(service->save());
    EXPECT_TRUE(g->valueForKey("additionalActionString").isNull());
    select(g);
    EXPECT_EQ(value("scriptSettings").toMap().value("PVLTouchBarAppleScriptUsePath"), false);
}

// The stored string counts as a configuration only if it contains ":::". One separator is enough,
// as in "/bin/bash:::-c", whereas a plain "-c" loads as no configuration, and the script itself
// loads in every case.
TEST_F(FormAppGroupsTest, AShellTaskTakesOnlyAConfigurationWithTheSeparator)
{
    struct Case
    {
        QString stored;
        QVariant config;
    };
    const Case cases[] = {
        {"/bin/zsh:::-c:::-:::", "/bin/zsh:::-c:::-:::"},
        {"/bin/bash:::-c", "/bin/bash:::-c"},
        {"-c", QVariant()},
        {QString(), QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        Gesture* g = addAction(206);
        g->setLaunchPath("echo hi");
        // The null case leaves the string unset instead of storing an empty one.
        if (!c.stored.isNull())
            g->setAdditionalActionString(c.stored);
        select(g);
        const QVariantMap s = value("shellScriptSettings").toMap();
        EXPECT_EQ(s.value("PVLTouchBarShellScriptString"), "echo hi");
        EXPECT_EQ(s.value("PVLTouchBarShellScriptConfig"), c.config);
    }
    Gesture* g = addAction(206);
    select(g);
    // The variable arrives twice, in the configuration's last part and as a value of its own. The
    // row keeps the configuration as given, so A=1 appears in it once.
    change("shellScriptSettings",
           QVariantMap{{"PVLTouchBarShellScriptString", "date"},
                       {"PVLTouchBarShellScriptConfig", "/bin/sh:::-c:::-:::A=1"},
                       {"PVLShellScriptEnvironmentVars", "A=1"}});
    ASSERT_TRUE(service->save());
    EXPECT_EQ(launchPath(g), "date");
    EXPECT_EQ(actionString(g), "/bin/sh:::-c:::-:::A=1");
}
