// The runner services' decisions that need no bus: who may call, and how a shell task is
// started.

#include "PivolanAppleScriptRunner/CallerCheck.h"
#include "PivolanAppleScriptRunner/ShellTask.h"

#include "platform/process/ProgramIdentifiers.h"
#include "platform/sim/SimProcessTable.h"

#include <gtest/gtest.h>

namespace {

using pvl::runner::ShellTask;

TEST(ScriptRunnerCallerCheck, OnlyTheProgramOfTheSameUserIsServed)
{
    pvl::SimProcessTable table;
    table.setCurrentUserId(1000);
    const qint64 program = table.addApplication(QString::fromLatin1(pvl::kProgramIdentifier));
    const qint64 helper = table.addApplication(QString::fromLatin1(pvl::kRelaunchHelperIdentifier));
    const qint64 other = table.addApplication(QStringLiteral("org.example.Other"));

    const struct
    {
        const char* what;
        quint32 uid;
        qint64 pid;
        bool allowed;
    } cases[] = {
        {"the program", 1000, program, true},
        {"the program's pid under another user", 1001, program, false},
        {"root", 0, program, false},
        {"another application of the user", 1000, other, false},
        {"the relaunch helper", 1000, helper, false},
        {"an unregistered process", 1000, 424242, false},
        {"no pid", 1000, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pvl::runner::callerIsTheProgram(c.uid, c.pid, table), c.allowed) << c.what;

    table.removeProcess(program);
    EXPECT_FALSE(pvl::runner::callerIsTheProgram(1000, program, table)) << "a program that has ended";
}

TEST(ScriptRunnerShellTask, ArgumentsAreTheSplitParametersAndTheScript)
{
    const std::optional<QString> none;
    const struct
    {
        std::optional<QString> parameters;
        std::optional<QString> script;
        QStringList arguments;
    } cases[] = {
        {QStringLiteral("-c"), QStringLiteral("echo $HOME; ls"), {"-c", "echo $HOME; ls"}},
        {QStringLiteral("-e  \"a b\" c"), QStringLiteral("x"), {"-e", "a b", "c", "x"}},
        {QString(), QStringLiteral("`rm -rf ~`"), {"`rm -rf ~`"}},
        {none, QStringLiteral("s"), {"s"}},
        {QStringLiteral("-c"), none, {"-c"}},
        {none, none, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShellTask::arguments(c.parameters, c.script), c.arguments)
            << c.parameters.value_or("(none)").toStdString();
}

TEST(ScriptRunnerShellTask, EnvironmentLinesAddVariables)
{
    const QProcessEnvironment environment =
        ShellTask::environment(QStringLiteral("GREETING=hello world\r\nEMPTY=\n=nameless\nno equals sign\n"
                                              "  SPACED = x=y\nPATH=/opt/bin"));
    EXPECT_EQ(environment.value("GREETING"), "hello world");
    EXPECT_TRUE(environment.contains("EMPTY"));
    EXPECT_EQ(environment.value("EMPTY"), "");
    EXPECT_EQ(environment.value("SPACED"), " x=y");
    EXPECT_EQ(environment.value("PATH"), "/opt/bin");
    EXPECT_FALSE(environment.contains("no equals sign"));
    EXPECT_FALSE(environment.contains(""));
    // The service's own environment stays underneath.
    EXPECT_EQ(ShellTask::environment(std::nullopt).value("HOME"), qEnvironmentVariable("HOME"));
}

} // namespace
