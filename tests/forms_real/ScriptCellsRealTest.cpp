// The script cells against the real runner services the private session bus starts
// (run under dbus-run-session): inline JavaScript run in the background answers through
// the script runner, and the shell cell's task runs in the real bash with the variables
// of its environment field.

#include "ScriptRunnerFormsTest.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using namespace scriptrunnerbus;

class ScriptCellsRealTest : public ScriptRunnerFormsTest
{ };

TEST_F(ScriptCellsRealTest, InlineJavaScriptInTheBackgroundShowsTheRunnersAnswer)
{
    PVLFormAppleScriptCell cell;
    cell.setFormItem(field("scriptSettings", {}, PVLFormTypeAppleScript));
    cell.setValue(QVariantMap{
        {"PVLScriptType", 1}, {"PVLTouchBarAppleScriptString", "6*7"}, {"PVLAppleScriptRunInBackground", true}});
    cell.runScript();
    EXPECT_TRUE(pvlWaitUntil([&] { return cell.resultView()->toPlainText() == "42"; }, kTimeoutMs))
        << cell.resultView()->toPlainText().toStdString();
}

TEST_F(ScriptCellsRealTest, TheShellCellRunsBashWithItsEnvironment)
{
    QProcess bash;
    bash.start("/bin/bash", {"-c", "echo $BASH_VERSION"});
    ASSERT_TRUE(bash.waitForFinished(kTimeoutMs));
    const QString version = QString::fromUtf8(bash.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(version.isEmpty());

    PVLFormShellScriptCell cell;
    cell.setFormItem(field("shellScriptSettings", {}, PVLFormTypeShellScript));
    cell.setValue(QVariant());
    EXPECT_EQ(cell.launchPathField()->text(), "/bin/bash");
    EXPECT_EQ(cell.parameterField()->text(), "-c");
    cell.scriptTextView()->setPlainText("echo $BASH_VERSION; printenv FOO");
    cell.environmentVariablesField()->setText("FOO=1");
    emit cell.environmentVariablesField()->textEdited("FOO=1");
    cell.runScript();
    EXPECT_TRUE(pvlWaitUntil([&] { return cell.resultTextView()->toPlainText() == version + "\n1\n"; }, kTimeoutMs))
        << cell.resultTextView()->toPlainText().toStdString() << " (bash " << version.toStdString() << ")";
}
