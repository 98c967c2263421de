// The runner services' decisions that need no bus: who may call, and how a shell task is
// started.

#include "PivolanAppleScriptRunner/CallerCheck.h"
#include "PivolanAppleScriptRunner/ShellTask.h"

#include <gtest/gtest.h>

namespace {

using pvl::runner::ShellTask;

// A BusPeer in these rows is the user id followed by the process id. A caller is served when both
// match the name owner's and the user is the one given as the last argument; the connection name
// may differ.
TEST(ScriptRunnerCallerCheck, OnlyThePrimaryOwnerOfTheProgramsNameIsServed)
{
    using pvl::BusPeer;
    using pvl::runner::BusCaller;
    const BusCaller program{":1.10", BusPeer{1000, 500}};
    const struct
    {
        const char* what;
        BusCaller caller;
        BusCaller owner;
        bool allowed;
    } cases[] = {
        {"the name's owner", program, program, true},
        {"another connection of the owner's process", {":1.11", BusPeer{1000, 500}}, program, true},
        {"another process of the user (queued for the name or not)", {":1.12", BusPeer{1000, 501}}, program, false},
        {"the owner's pid under another user", {":1.13", BusPeer{1001, 500}}, program, false},
        {"root", {":1.14", BusPeer{0, 500}}, program, false},
        {"an owner of another user", {":1.15", BusPeer{1001, 600}}, {":1.15", BusPeer{1001, 600}}, false},
        {"a caller the bus could not tell about", {":1.16", std::nullopt}, program, false},
        {"an owner the bus could not tell about", {":1.11", BusPeer{1000, 500}}, {":1.10", std::nullopt}, false},
        {"no owner", {":1.11", BusPeer{1000, 500}}, {QString(), std::nullopt}, false},
        {"no pid", {":1.17", BusPeer{1000, 0}}, {":1.10", BusPeer{1000, 0}}, false},
    };
    // The 1000 is the user being served. It is what refuses the row where caller and owner agree
    // on user 1001.
    for (const auto& c : cases)
        EXPECT_EQ(pvl::runner::callerIsTheProgram(c.caller, c.owner, 1000), c.allowed) << c.what;
}

// Double quotes hold a parameter together and repeated spaces add no empty argument. The script
// goes last as a single argument, whatever spaces, semicolons or backticks it contains.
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

// Lines are cut at their first "=", the name is trimmed and the value is kept as written: "
// SPACED = x=y" gives the name "SPACED" and the value " x=y". The "\r" of a "\r\n" ending is not
// part of the value.
TEST(ScriptRunnerShellTask, EnvironmentLinesAddVariables)
{
    const QProcessEnvironment environment =
        ShellTask::environment(QStringLiteral("GREETING=hello world\r\nEMPTY=\n=nameless\nno equals sign\n"
                                              "  SPACED = x=y\nPATH=/opt/bin"));
    EXPECT_EQ(environment.value("GREETING"), "hello world");
    // Checked with contains() because value() returns an empty text for a missing variable too.
    EXPECT_TRUE(environment.contains("EMPTY"));
    EXPECT_EQ(environment.value("EMPTY"), "");
    EXPECT_EQ(environment.value("SPACED"), " x=y");
    EXPECT_EQ(environment.value("PATH"), "/opt/bin");
    // A line without "=" and a line with an empty name are both dropped.
    EXPECT_FALSE(environment.contains("no equals sign"));
    EXPECT_FALSE(environment.contains(""));
    // The service's own environment stays underneath.
    EXPECT_EQ(ShellTask::environment(std::nullopt).value("HOME"), qEnvironmentVariable("HOME"));
}

} // namespace
