// The runner services' decisions that need no bus: who may call, which scripts stay made,
// and how a shell task is started.

#include "scriptrunner/CallerCheck.h"
#include "scriptrunner/PivolanAppleScriptRunner.h"
#include "scriptrunner/ShellTask.h"

#include <gtest/gtest.h>

namespace {

using pvl::runner::ShellTask;

// A caller passes when both peers are known, agree in user id and in a nonzero process id, and
// belong to the expected user. The connection name need not match, so a second connection of the
// same process is served.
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
    // The last argument, 1000, is the user to serve. It decides the row where caller and owner are
    // both user 1001, process 600: they agree with each other and are still refused.
    for (const auto& c : cases)
        EXPECT_EQ(pvl::runner::callerIsTheProgram(c.caller, c.owner, 1000), c.allowed) << c.what;
}

TEST(ScriptRunnerCompiledScripts, OnlyTheMostRecentlyUsedScriptsStayMade)
{
    pvl::runner::PivolanAppleScriptRunner runner;
    // Each script counts its own runs in a global: for 3 the text is "var n3 = (n3 || 0) + 1; n3".
    // A result of 1 means the script was just made, a higher one that its globals were kept.
    auto counter = [](int i) { return QStringLiteral("var n%1 = (n%1 || 0) + 1; n%1").arg(i); };
    ASSERT_EQ(runner.runAppleScript(counter(0), true), "1");
    // More distinct scripts than are kept, the first one run again now and then: it stays
    // made (its global counts on), the others go oldest first.
    const qsizetype capacity = pvl::runner::CompiledScripts::kCapacity;
    for (int i = 1; i <= 3 * capacity; ++i) {
        ASSERT_EQ(runner.runAppleScript(counter(i), true), "1");
        // Using script 0 after each half capacity of new scripts keeps it from becoming the
        // oldest. The capacity must be at least 2, or this divides by zero.
        if (i % (capacity / 2) == 0)
            runner.runAppleScript(counter(0), true);
        EXPECT_LE(runner.compiledScriptCount(), capacity);
    }
    EXPECT_EQ(runner.compiledScriptCount(), capacity);
    // With an even capacity the loop runs script 0 six times, 3 * capacity / (capacity / 2); with
    // the run before the loop, this is the eighth.
    EXPECT_EQ(runner.runAppleScript(counter(0), true), "8") << "kept while in use";
    EXPECT_EQ(runner.runAppleScript(counter(3 * capacity), true), "2") << "the newest is kept";
    EXPECT_EQ(runner.runAppleScript(counter(1), true), "1") << "the oldest was made afresh";
    // Handler calls find and keep their scripts in the same order.
    const QString handler = QStringLiteral("var h = (h || 0) + 1; function f() { return h; }");
    // The body runs again for each handler call, on the kept globals, so h goes from 1 to 2.
    EXPECT_EQ(runner.runAppleScriptFunction(handler, "f", {}, true), "1");
    EXPECT_EQ(runner.runAppleScriptFunction(handler, "f", {}, true), "2");
    EXPECT_EQ(runner.compiledScriptCount(), capacity);
}

TEST(ScriptRunnerHandlers, NumbersReachTheHandlerAsSent)
{
    pvl::runner::PivolanAppleScriptRunner runner;
    const QString echo = QStringLiteral("function f(v) { return typeof v + ' ' + String(v); }");
    const struct
    {
        // 0.5 is exact as a float, so widening it adds no digits, and 1 << 40 shows that integers
        // beyond 32 bits are not cut.
        QVariant argument;
        const char* received;
    } cases[] = {
        {0.46, "number 0.46"},       {0.1, "number 0.1"}, {float(0.5), "number 0.5"},
        {qint64(1) << 40, "number 1099511627776"}, {QStringLiteral("0.46"), "string 0.46"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runner.runAppleScriptFunction(echo, "f", {c.argument}, true), c.received) << c.received;
}

// The parameters are split at runs of spaces, with double quotes keeping "a b" together; the
// script follows whole as the last argument. An absent script adds no argument, nor do empty or
// absent parameters.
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

// Each line is cut at its first equals sign: "  SPACED = x=y" gives the trimmed name SPACED and
// the untrimmed value " x=y". A line without a name or an equals sign is dropped.
TEST(ScriptRunnerShellTask, EnvironmentLinesAddVariables)
{
    const QProcessEnvironment environment =
        ShellTask::environment(QStringLiteral("GREETING=hello world\r\nEMPTY=\n=nameless\nno equals sign\n"
                                              "  SPACED = x=y\nPATH=/opt/bin"));
    EXPECT_EQ(environment.value("GREETING"), "hello world");
    // value() also returns an empty string for a missing variable, so only contains() tells that
    // EMPTY was set.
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
