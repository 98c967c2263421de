// The script cells offscreen: the AppleScript cell's script settings, views, heights and
// the four roads a run takes (through recording runners whose replies the test gives
// from any thread), its in-process JavaScript runs with Run and Stop on the virtual
// clock; the shell-script cell's launch configuration, its save and its run.

#include "FormsTestSupport.h"

#include "PvlWaitUntil.h"
#include "actions/PVLActionTopics.h"
#include "app/ui/PVLScrollBlockingScrollView.h"
#include "preferences/forms/PVLFileDialogRunner.h"
#include "preferences/forms/PVLFormScriptCells.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

#include <thread>

namespace {

// Runners that record each request and keep its reply for the test to answer.
class RecordingScripts : public PVLScriptActions
{
public:
    // The reply is kept as a copy, so a test can answer later, from another thread, more than
    // once, or after the cell is gone.
    struct Request
    {
        QString method;
        QStringList arguments;
        PVLReply reply;
    };
    QList<Request> requests;

    // Nothing to connect to, as no request leaves this object.
    void initHelperConnection() override { }
    // The language flag is stored as "JS" or "AS" so that it fits into the list of strings next to
    // the source.
    void runAppleScriptOnMainThread(const QString& source, bool useJS, const PVLReply& reply) override
    {
        requests << Request{"runAppleScriptOnMainThread", {source, useJS ? "JS" : "AS"}, reply};
    }
    void runAppleScriptInBackground(const QString& source, bool useJS, const PVLReply& reply) override
    {
        requests << Request{"runAppleScriptInBackground", {source, useJS ? "JS" : "AS"}, reply};
    }
    // The path variants receive no language flag, so their argument list holds the path alone.
    void runAppleScripWithPathOnMainThread(const QString& path, const PVLReply& reply) override
    {
        requests << Request{"runAppleScripWithPathOnMainThread", {path}, reply};
    }
    void runAppleScripWithPathInBackground(const QString& path, const PVLReply& reply) override
    {
        requests << Request{"runAppleScripWithPathInBackground", {path}, reply};
    }
    void runShellTaskWithLaunchPath(const QString& launchPath, const QString& parameters, const QString& script,
                                    const QString& environmentVars, const PVLReply& reply) override
    {
        // The arguments keep the order of the call: launch path, parameters, script, environment.
        // The shell run test compares them in this order.
        requests << Request{"runShellTaskWithLaunchPath", {launchPath, parameters, script, environmentVars}, reply};
    }
};

// Answers a reply on a thread of its own, as the runner connections do.
void answerFromAnotherThread(const PVLReply& reply, const QVariant& value)
{
    // The join means the reply has fully run on the other thread when this returns. What it posted
    // to the main thread is then queued, and handling events is enough to deliver it.
    std::thread([reply, value] { reply(value); }).join();
}

} // namespace

// Fixture that puts the recording runners in place of the real ones and builds cells already
// loaded with a value.
class FormScriptCellsTest : public FormsTest
{
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        PVLFormScriptRunners::setScripts(&scripts);
    }
    // The runners are a member of this fixture, so the pointer to them is cleared before they are
    // destroyed. The file dialog runner is reset as well, since it may refer to a test's locals.
    void TearDown() override
    {
        PVLFormScriptRunners::setScripts(nullptr);
        PVLFileDialogRunner::setRunner({});
        FormsTest::TearDown();
    }

    // The form item is set before the value. Its id also becomes part of the defaults key for the
    // heights, which is why the height test passes its own.
    std::unique_ptr<PVLFormAppleScriptCell> appleScriptCell(const QVariant& value, const QString& id = "scriptSettings")
    {
        auto cell = std::make_unique<PVLFormAppleScriptCell>();
        cell->setFormItem(field(id, {}, PVLFormTypeAppleScript));
        cell->setValue(value);
        return cell;
    }
    std::unique_ptr<PVLFormShellScriptCell> shellCell(const QVariant& value)
    {
        auto cell = std::make_unique<PVLFormShellScriptCell>();
        cell->setFormItem(field("shellScriptSettings", {}, PVLFormTypeShellScript));
        cell->setValue(value);
        return cell;
    }
    // Waits for the posted hop of a reply onto the main thread.
    static bool shows(QPlainTextEdit* view, const QString& text)
    {
        // The text arrives through the event loop at no fixed moment, so this polls and gives
        // false when the limit runs out.
        return pvlWaitUntil([&] { return view->toPlainText() == text; }, 10000);
    }

    RecordingScripts scripts;
};

// ---- AppleScript cell -------------------------------------------------------------------------

TEST_F(FormScriptCellsTest, NothingLoadedIsInlineAppleScriptWithoutTheBackgroundSwitch)
{
    // An invalid value stands for a row that has no script settings yet.
    auto cell = appleScriptCell(QVariant());
    EXPECT_EQ(cell->selectedTag(), 0);
    EXPECT_TRUE(cell->runInBackgroundCheckbox()->isHidden());
    EXPECT_FALSE(cell->scriptScrollView()->isHidden());
    EXPECT_TRUE(cell->filePathTextField()->isHidden());
    // The map is compared whole: the three keys are written even when empty, and the background
    // key is missing because it was not in the loaded value.
    EXPECT_EQ(cell->scriptSettings(),
              (QVariantMap{{"PVLScriptType", 0},
                           {"PVLTouchBarAppleScriptUsePath", false},
                           {"PVLTouchBarAppleScriptString", ""}}));
    // Every later save leaves the background key out as well.
    cell->scriptView()->setPlainText("display dialog 1");
    EXPECT_EQ(cell->scriptSettings().value("PVLTouchBarAppleScriptString"), "display dialog 1");
    EXPECT_FALSE(cell->scriptSettings().contains("PVLAppleScriptRunInBackground"));
}

TEST_F(FormScriptCellsTest, FileModeShowsThePathAsTypedAndSavesTypeZero)
{
    // The type says 1, yet the path flag decides: the cell opens in file mode and not with
    // JavaScript source.
    auto cell = appleScriptCell(QVariantMap{{"PVLScriptType", 1},
                                            {"PVLTouchBarAppleScriptUsePath", true},
                                            {"PVLTouchBarAppleScriptPath", "~/Scripts/tidy.scpt"},
                                            {"PVLAppleScriptRunInBackground", true}});
    EXPECT_EQ(cell->selectedTag(), PVLFormAppleScriptCell::ScriptFile);
    EXPECT_TRUE(cell->scriptScrollView()->isHidden());
    EXPECT_FALSE(cell->chooseScriptButton()->isHidden());
    // Compiling works on the inline source, which is hidden in file mode.
    EXPECT_FALSE(cell->compileButton()->isEnabled());
    EXPECT_EQ(cell->scriptHeight(), PVLFormAppleScriptCell::kFileModeHeight);
    EXPECT_FALSE(cell->runInBackgroundCheckbox()->isHidden());
    // In file mode the saved type is 0, although 1 was loaded.
    EXPECT_EQ(cell->scriptSettings().value("PVLScriptType"), 0);
    // The tilde is saved as it was typed and not expanded to a home directory.
    EXPECT_EQ(cell->scriptSettings().value("PVLTouchBarAppleScriptPath"), "~/Scripts/tidy.scpt");
    EXPECT_EQ(cell->scriptSettings().value("PVLAppleScriptRunInBackground"), true);
}

TEST_F(FormScriptCellsTest, FileModeKeepsTheInlineSourceForTheWayBack)
{
    // Without the path flag, type 1 selects inline JavaScript.
    auto cell = appleScriptCell(QVariantMap{{"PVLScriptType", 1}, {"PVLTouchBarAppleScriptString", "6*7"}});
    EXPECT_EQ(cell->selectedTag(), PVLFormAppleScriptCell::JavaScriptSource);
    EXPECT_EQ(cell->scriptController()->language(), pvl::ScriptLanguage::JavaScript);

    // Selecting a tag and calling the handler stand together for a choice in the menu: the handler
    // acts on the tag already set, so the order matters.
    cell->selectTag(PVLFormAppleScriptCell::ScriptFile);
    cell->didChangeSourceType();
    EXPECT_EQ(cell->scriptSettings().value("PVLTouchBarAppleScriptUsePath"), true);
    EXPECT_EQ(cell->scriptSettings().value("PVLScriptType"), 0);
    // The source stays in the settings while a file is selected, which is what allows switching
    // back without losing it.
    EXPECT_EQ(cell->scriptSettings().value("PVLTouchBarAppleScriptString"), "6*7");

    cell->selectTag(PVLFormAppleScriptCell::JavaScriptSource);
    cell->didChangeSourceType();
    EXPECT_EQ(cell->scriptView()->toPlainText(), "6*7");
    EXPECT_EQ(cell->scriptSettings().value("PVLScriptType"), 1);
    EXPECT_EQ(cell->scriptSettings().value("PVLTouchBarAppleScriptUsePath"), false);
}

TEST_F(FormScriptCellsTest, WrongKindsReadAsAbsent)
{
    // None of these is converted: the text "1" is not the number 1, or JavaScript would be
    // selected, and "yes" does not switch to file mode. The list around true does not bring up the
    // background switch either.
    auto cell = appleScriptCell(QVariantMap{{"PVLScriptType", "1"},
                                            {"PVLTouchBarAppleScriptString", 42},
                                            {"PVLTouchBarAppleScriptUsePath", "yes"},
                                            {"PVLAppleScriptRunInBackground", QVariantList{true}}});
    EXPECT_EQ(cell->selectedTag(), 0);
    EXPECT_TRUE(cell->runInBackgroundCheckbox()->isHidden());
    EXPECT_EQ(cell->scriptSettings().value("PVLTouchBarAppleScriptString"), "");
    EXPECT_EQ(cell->scriptSettings().value("PVLTouchBarAppleScriptUsePath"), false);
}

TEST_F(FormScriptCellsTest, StoredHeightsAboveTwentyApplyAndDragsKeepThem)
{
    struct Case
    {
        double stored;
        double inlineHeight;
    };
    // A stored 15 is too small and gives the standard 300, while 20 is the smallest value that is
    // taken as it is.
    for (const Case c : {Case{15, 300}, Case{20, 20}, Case{140, 140}}) {
        SCOPED_TRACE(c.stored);
        // The key ends with the form item's id, here "heights", and is set before the cell is
        // built because the cell picks the height up while loading.
        defaults->setDouble("NEWUI_APPLESCRIPT_heights", c.stored);
        auto cell = appleScriptCell(QVariant(), "heights");
        EXPECT_EQ(cell->scriptHeight(), c.inlineHeight);
    }
    auto cell = appleScriptCell(QVariant(), "heights");
    cell->mouseDragged(2, -70); // the result area would be 10 points
    EXPECT_EQ(cell->resultHeight(), PVLFormAppleScriptCell::kResultHeight);
    // A drag that would make the area too small changes nothing and writes no default either.
    EXPECT_FALSE(defaults->objectForKey("NEWUI_APPLERESULT_heights").isValid());
    cell->mouseDragged(2, 40);
    // An accepted drag is stored at once, with the new height and not the distance dragged.
    EXPECT_EQ(defaults->objectForKey("NEWUI_APPLERESULT_heights").toDouble(),
              PVLFormAppleScriptCell::kResultHeight + 40);
    // A second cell with the same id starts with the dragged height, so it comes from the defaults
    // and not from the first cell.
    EXPECT_EQ(appleScriptCell(QVariant(), "heights")->resultHeight(), PVLFormAppleScriptCell::kResultHeight + 40);
}

TEST_F(FormScriptCellsTest, RunsTakeTheirRoadAndRepliesReachTheViewFromAnyThread)
{
    struct Case
    {
        QVariantMap settings;
        QString method;
        QStringList arguments;
    };
    // Two settings pick the road: path or source, background or main thread. The type only adds
    // the language for source runs. Source with the background switch off is missing here, as the
    // next two tests show that it goes to no runner.
    const Case cases[] = {
        {{{"PVLTouchBarAppleScriptUsePath", true},
          {"PVLTouchBarAppleScriptPath", "~/a.scpt"},
          {"PVLAppleScriptRunInBackground", true}},
         "runAppleScripWithPathInBackground",
         {"~/a.scpt"}},
        {{{"PVLTouchBarAppleScriptUsePath", true},
          {"PVLTouchBarAppleScriptPath", "/b.scpt"},
          {"PVLAppleScriptRunInBackground", false}},
         "runAppleScripWithPathOnMainThread",
         {"/b.scpt"}},
        {{{"PVLScriptType", 1}, {"PVLTouchBarAppleScriptString", "6*7"}, {"PVLAppleScriptRunInBackground", true}},
         "runAppleScriptInBackground",
         {"6*7", "JS"}},
        {{{"PVLScriptType", 0}, {"PVLTouchBarAppleScriptString", "beep"}, {"PVLAppleScriptRunInBackground", true}},
         "runAppleScriptInBackground",
         {"beep", "AS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString());
        // The recorder is shared by all cases, so it is emptied to let the count of 1 below stand
        // for this run alone.
        scripts.requests.clear();
        auto cell = appleScriptCell(c.settings);
        // A marker text shows whether an answer replaced the result or left it.
        cell->resultView()->setPlainText("before");
        cell->runScript();
        ASSERT_EQ(scripts.requests.size(), 1);
        EXPECT_EQ(scripts.requests[0].method, c.method);
        EXPECT_EQ(scripts.requests[0].arguments, c.arguments);
        // Nothing as the answer keeps the old text; a text replaces it.
        answerFromAnotherThread(scripts.requests[0].reply, QVariant());
        // There is no change to wait for in this case, so the queue is emptied first. Otherwise
        // the check could pass just because a change had not arrived yet.
        processEvents();
        EXPECT_EQ(cell->resultView()->toPlainText(), "before");
        // The same request is answered a second time, now with a text.
        answerFromAnotherThread(scripts.requests[0].reply, QStringLiteral("42"));
        EXPECT_TRUE(shows(cell->resultView(), "42"));
        EXPECT_EQ(cell->runScriptButton()->text(), "Run Script");
    }
    // A reply after the cell is gone touches nothing.
    auto cell = appleScriptCell(cases[0].settings);
    cell->runScript();
    // Copied before the cell is destroyed, as a real runner would still hold the reply of an
    // unfinished run.
    const PVLReply late = scripts.requests.last().reply;
    cell.reset();
    answerFromAnotherThread(late, QStringLiteral("late"));
    // The posted part of the reply has to run too, since that is where a destroyed cell would be
    // touched.
    processEvents();
}

TEST_F(FormScriptCellsTest, InProcessRunsToggleRunAndStopOnTheClock)
{
    // JavaScript with the background switch off goes to the cell's own script controller. The
    // runners see no request.
    auto cell = appleScriptCell(QVariantMap{
        {"PVLScriptType", 1}, {"PVLTouchBarAppleScriptString", "6*7"}, {"PVLAppleScriptRunInBackground", false}});
    cell->runScript();
    EXPECT_TRUE(scripts.requests.isEmpty());
    // The button changes as soon as the run starts, before there is a result.
    EXPECT_EQ(cell->runScriptButton()->text(), "Stop Script");
    // The script runs in real time and not on the virtual clock, so its result is waited for.
    ASSERT_TRUE(shows(cell->resultView(), "42"));
    EXPECT_EQ(cell->scriptController()->state(), PVLScriptController::State::Stopped);
    // The state is looked at every two seconds.
    advance(1.9);
    // The script has already stopped, but the button follows at the next look at the state. After
    // 1.9 seconds that has not come; with 0.1 more the two seconds are full.
    EXPECT_EQ(cell->runScriptButton()->text(), "Stop Script");
    advance(0.1);
    EXPECT_EQ(cell->runScriptButton()->text(), "Run Script");

    // A script that never ends is stopped by the second press.
    cell->scriptView()->setPlainText("for (;;) {}");
    cell->runScript();
    EXPECT_EQ(cell->scriptController()->state(), PVLScriptController::State::Running);
    advance(2);
    // The look after two seconds finds the script still running, so the button keeps its text.
    EXPECT_EQ(cell->runScriptButton()->text(), "Stop Script");
    // The same call starts and stops: during a run it acts as Stop.
    cell->runScript();
    EXPECT_EQ(cell->runScriptButton()->text(), "Run Script");
    // The button changes back at once, but the endless loop needs real time to be broken off, so
    // the state is waited for separately.
    EXPECT_TRUE(
        pvlWaitUntil([&] { return cell->scriptController()->state() == PVLScriptController::State::Stopped; }, 10000));
    // The stopped run leaves some text in the result. Its wording is not fixed here.
    EXPECT_FALSE(cell->resultView()->toPlainText().isEmpty());
}

TEST_F(FormScriptCellsTest, AppleScriptCompilesAndRunsNowhereHere)
{
    // No type is given, so this is AppleScript, and with the background switch off it would have
    // to run in the process itself.
    auto cell = appleScriptCell(
        QVariantMap{{"PVLTouchBarAppleScriptString", "beep"}, {"PVLAppleScriptRunInBackground", false}});
    cell->compile();
    EXPECT_EQ(cell->resultView()->toPlainText(), "AppleScript is not available on this system");
    // The view is emptied so that the second message can come from the run alone and not from
    // compiling.
    cell->resultView()->clear();
    cell->runScript();
    EXPECT_EQ(cell->resultView()->toPlainText(), "AppleScript is not available on this system");
    // No run was started, so the button must not be left at "Stop Script".
    EXPECT_EQ(cell->runScriptButton()->text(), "Run Script");

    // JavaScript can be compiled here, and a faulty source reports its error in the same result
    // view.
    auto js = appleScriptCell(QVariantMap{{"PVLScriptType", 1}, {"PVLTouchBarAppleScriptString", "var = ;"}});
    js->compile();
    EXPECT_TRUE(js->resultView()->toPlainText().contains("SyntaxError"))
        << js->resultView()->toPlainText().toStdString();
}

TEST_F(FormScriptCellsTest, AChosenScriptFileIsTakenACancelChangesNothing)
{
    // An empty optional stands for a cancelled dialog. The runner refers to this variable, so
    // changing it sets the answer to the next dialog.
    std::optional<QString> answer = QStringLiteral("/home/ada/tidy.scpt");
    QList<PVLFileDialogRequest> asked;
    PVLFileDialogRunner::setRunner([&](const PVLFileDialogRequest& r) {
        asked << r;
        return answer;
    });
    auto cell = appleScriptCell(
        QVariantMap{{"PVLTouchBarAppleScriptUsePath", true}, {"PVLTouchBarAppleScriptPath", "/old.scpt"}});
    answer.reset();
    cell->chooseScriptFilePath();
    EXPECT_EQ(cell->scriptSettings().value("PVLTouchBarAppleScriptPath"), "/old.scpt");
    answer = QStringLiteral("/home/ada/tidy.scpt");
    cell->chooseScriptFilePath();
    EXPECT_EQ(cell->filePathTextField()->text(), "/home/ada/tidy.scpt");
    EXPECT_EQ(cell->scriptSettings().value("PVLTouchBarAppleScriptPath"), "/home/ada/tidy.scpt");
    // Both dialogs were really asked for, so the unchanged path after the first was due to the
    // cancel.
    ASSERT_EQ(asked.size(), 2);
    // The dialog starts in the home directory, not next to the script stored so far.
    EXPECT_EQ(asked[0].directory, QDir::homePath());
    EXPECT_TRUE(asked[0].chooseFiles);
    EXPECT_FALSE(asked[0].chooseDirectories);
}

// ---- shell-script cell ------------------------------------------------------------------------

TEST_F(FormScriptCellsTest, ShellConfigurationsLoadByTheirPartCount)
{
    struct Case
    {
        QVariantMap value;
        QString launch, parameters, environmentField, environment;
    };
    // The parts are split at ":::": launch path, parameters, a "-" and the environment. Two or
    // four parts are accepted; three, as in "/bin/zsh:::-c:::-", fall back to /bin/bash and -c.
    // With two parts an empty launch path becomes /bin/bash, so ":::-e" keeps -e, while
    // "/bin/zsh:::" keeps its empty parameters. An environment in the configuration wins over the
    // separately stored one: FOO=1, not BAR=2.
    const Case cases[] = {
        {{}, "/bin/bash", "-c", "", ""},
        {{{"PVLTouchBarShellScriptConfig", "/bin/zsh:::"}}, "/bin/zsh", "", "", ""},
        {{{"PVLTouchBarShellScriptConfig", "/bin/zsh:::-f"}}, "/bin/zsh", "-f", "", ""},
        {{{"PVLTouchBarShellScriptConfig", "/bin/zsh:::-c:::-"}}, "/bin/bash", "-c", "", ""},
        {{{"PVLTouchBarShellScriptConfig", ":::"}}, "/bin/bash", "-c", "", ""},
        {{{"PVLTouchBarShellScriptConfig", ":::-e"}}, "/bin/bash", "-e", "", ""},
        {{{"PVLTouchBarShellScriptConfig", "/bin/sh:::-c:::-:::FOO=1"}, {"PVLShellScriptEnvironmentVars", "BAR=2"}},
         "/bin/sh",
         "-c",
         "FOO=1",
         "FOO=1"},
        // The field shows what a run uses: the stored text, as the configuration has none.
        {{{"PVLTouchBarShellScriptConfig", "/bin/sh:::-c:::-:::"}, {"PVLShellScriptEnvironmentVars", "BAR=2"}},
         "/bin/sh",
         "-c",
         "BAR=2",
         "BAR=2"},
        {{{"PVLTouchBarShellScriptConfig", 7}, {"PVLShellScriptEnvironmentVars", QVariantList{}}},
         "/bin/bash",
         "-c",
         "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value("PVLTouchBarShellScriptConfig").toString().toStdString());
        auto cell = shellCell(c.value);
        EXPECT_EQ(cell->launchPathField()->text(), c.launch);
        EXPECT_EQ(cell->parameterField()->text(), c.parameters);
        EXPECT_EQ(cell->environmentVariablesField()->text(), c.environmentField);
        // The fields and the values a run uses are checked separately, because they must agree:
        // what is shown is what gets run.
        EXPECT_EQ(cell->launchCommand(), c.launch);
        EXPECT_EQ(cell->launchParameters(), c.parameters);
        EXPECT_EQ(cell->environmentVars(), c.environment);
    }
}

TEST_F(FormScriptCellsTest, AShellSaveWritesExactlyThreeKeys)
{
    // The extra key is there to show that a save builds a new map and does not carry over what it
    // does not know.
    auto cell = shellCell(QVariantMap{{"PVLTouchBarShellScriptString", "ls"}, {"Other", 1}});
    // Changing the script text is enough to update the settings; no save() is needed.
    cell->scriptTextView()->setPlainText("ls -la");
    const QVariantMap expected{{"PVLTouchBarShellScriptString", "ls -la"},
                               {"PVLTouchBarShellScriptConfig", "/bin/bash:::-c:::-:::"},
                               {"PVLShellScriptEnvironmentVars", ""}};
    EXPECT_EQ(cell->shellScriptSettings(), expected);

    cell->environmentVariablesField()->setText("FOO=1");
    // QLineEdit sends textEdited for typing but not for setText, so the signal is sent by hand to
    // stand for a user's edit.
    emit cell->environmentVariablesField()->textEdited("FOO=1");
    // The environment is written twice, as the fourth part of the configuration and under its own
    // key, and both have to change together.
    EXPECT_EQ(cell->shellScriptSettings().value("PVLTouchBarShellScriptConfig"), "/bin/bash:::-c:::-:::FOO=1");
    EXPECT_EQ(cell->shellScriptSettings().value("PVLShellScriptEnvironmentVars"), "FOO=1");
    // Reading the written text back closes the circle: the four parts must split into the same
    // environment that was joined in.
    EXPECT_EQ(PVLFormShellScriptCell::parseLaunchConfiguration(
                  cell->shellScriptSettings().value("PVLTouchBarShellScriptConfig").toString())
                  ->environment,
              "FOO=1");
}

TEST_F(FormScriptCellsTest, TextsWithTheSeparatorAreRefused)
{
    auto cell = shellCell(QVariant());
    // Saves once to get a complete set of settings as the base for the comparisons below.
    cell->save();
    const QVariantMap before = cell->shellScriptSettings();
    // These three texts are joined with ":::" into one configuration, so a separator inside one of
    // them would shift the parts when read back. The script has a key of its own and is not
    // checked here.
    for (QLineEdit* field : {cell->launchPathField(), cell->parameterField(), cell->environmentVariablesField()}) {
        SCOPED_TRACE(field->objectName().toStdString());
        const QString old = field->text();
        field->setText("a:::b");
        emit field->textEdited("a:::b");
        EXPECT_FALSE(cell->messageLabel()->isHidden());
        // The refused text is not saved and the earlier settings stay complete.
        EXPECT_EQ(cell->shellScriptSettings(), before);
        cell->runScript();
        // A run is refused too, before a request reaches the runner, and the result view shows the
        // same message as the label.
        EXPECT_TRUE(scripts.requests.isEmpty());
        EXPECT_EQ(cell->resultTextView()->toPlainText(), cell->messageLabel()->text());
        // The old text is put back so that the message goes away and the next field is tested with
        // the others valid.
        field->setText(old);
        emit field->textEdited(old);
        EXPECT_TRUE(cell->messageLabel()->isHidden());
    }
    // A stored environment with the separator is shown and refused alike.
    auto stored = shellCell(QVariantMap{{"PVLShellScriptEnvironmentVars", "A=1:::2"}});
    // The message is there right after loading, without an edit, so a stored text is checked as
    // well.
    EXPECT_FALSE(stored->messageLabel()->isHidden());
}

TEST_F(FormScriptCellsTest, ShellRunsUseTheCurrentTextsWithoutSaving)
{
    auto cell = shellCell(QVariantMap{{"PVLTouchBarShellScriptConfig", "/bin/sh:::-c:::-:::FOO=1"}});
    // The run has to take this new text together with the environment that came from the loaded
    // configuration.
    cell->scriptTextView()->setPlainText("printenv FOO");
    cell->runScript();
    ASSERT_EQ(scripts.requests.size(), 1);
    EXPECT_EQ(scripts.requests[0].arguments, (QStringList{"/bin/sh", "-c", "printenv FOO", "FOO=1"}));
    answerFromAnotherThread(scripts.requests[0].reply, QVariant());
    // Unlike the AppleScript cell, which keeps its old text, this cell reports an empty answer.
    EXPECT_TRUE(shows(cell->resultTextView(), "Error/Nothing was returned"));
    answerFromAnotherThread(scripts.requests[0].reply, QStringLiteral("1\n"));
    // The answer is shown as it came, with its line end.
    EXPECT_TRUE(shows(cell->resultTextView(), "1\n"));
    // The pop-out window's script height.
    cell->setProperty("scriptAreaHeight", 200);
    // The pop-out window sets the height through a property by name, so renaming scriptAreaHeight
    // would break it without a compile error.
    EXPECT_EQ(cell->scriptHeight(), 200);
}
