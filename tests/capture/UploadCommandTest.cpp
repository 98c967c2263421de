// The user's upload command: placeholders become quoted shell parameters wherever they
// stand, file names and the password travel as arguments of their own (run by a real
// /bin/sh), output is read as it arrives and fills the URL template.

#include "CaptureTest.h"
#include "capture/PVLIMGURUploader.h"
#include "capture/PVLUploadCommand.h"

#include <QFileInfo>
#include <QJsonDocument>

namespace {

using PVLUploadCommand::shellLine;

// Checks shellLine row by row: {filepath} becomes parameter 1, {filename} parameter 2 and
// {password} parameter 3, and " && exit" is appended even to an empty command. The values
// themselves never enter the line, so the shell cannot parse them as code.
TEST(UploadCommandLine, PlaceholdersBecomeParametersQuotedForWhereTheyStand)
{
    struct Case
    {
        const char* command;
        // When false, {password} stays in the line as plain text, as in the "up {password}" row;
        // without a password there is no third parameter to name.
        bool withPassword;
        const char* line;
    };
    // The quotes added depend on the place. Bare text gets "${1}"; text inside double quotes gets
    // ${1} alone, since its own quotes already hold the value together. Inside single quotes
    // nothing expands, so '{filename}' becomes ''"${2}"'': close, quoted parameter, reopen. A
    // $(...) or backtick part starts quoting afresh, even within double quotes. An escaped quote
    // neither opens nor closes anything.
    const Case cases[] = {
        {"scp {filepath} host:", true, R"(scp "${1}" host: && exit)"},
        {R"(curl -F "image=@{filepath}" -u me:{password} x)", true, R"(curl -F "image=@${1}" -u me:"${3}" x && exit)"},
        {"echo '{filename}' | tr a b", true, R"(echo ''"${2}"'' | tr a b && exit)"},
        {R"x(echo "$(basename {filepath})" `echo {filename}`)x", true,
         R"x(echo "$(basename "${1}")" `echo "${2}"` && exit)x"},
        {R"(echo "a\"{filename}" \'{filename})", true, R"(echo "a\"${2}" \'"${2}" && exit)"},
        {"up {password}", false, "up {password} && exit"},
        {"echo $(f (x) {filepath})", true, R"(echo $(f (x) "${1}") && exit)"},
        {"", true, " && exit"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shellLine(QString::fromUtf8(c.command), c.withPassword), QString::fromUtf8(c.line)) << c.command;
}

TEST(UploadCommandOutput, TemplateFilledFromJsonOutput)
{
    // Pairs the raw output of a command with the template "{link}?n={filename}" filled from it.
    struct Case
    {
        const char* output;
        const char* filled;
    };
    // Blanks and tabs around the JSON are accepted, and of an array the first element counts.
    // Where no object comes out, as with "[1,2]" or a cut-off text, {link} stays as written while
    // {filename} is still filled. Values that are not strings are written as JSON text.
    const Case cases[] = {
        {R"({"link":"x"})", "x?n=a.png"},
        {" \t{\"link\":\"x\"}\t ", "x?n=a.png"},
        {R"([{"link":"y"},{"link":"z"}])", "y?n=a.png"},
        // Output starting with a line break is no JSON.
        {"\n{\"link\":\"x\"}", "{link}?n=a.png"},
        {"uploaded: {\"link\":\"x\"}", "{link}?n=a.png"},
        {"{\"link\":", "{link}?n=a.png"},
        {"[1,2]", "{link}?n=a.png"},
        {R"({"link":12.5})", "12.5?n=a.png"},
        {R"({"link":true})", "true?n=a.png"},
        {R"({"link":null})", "null?n=a.png"},
        {R"({"link":{"a":[1,"b"]}})", R"({"a":[1,"b"]}?n=a.png)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PVLUploadCommand::filledTemplate("{link}?n={filename}", "a.png",
                                                   PVLUploadCommand::jsonFromOutput(c.output)),
                  QString::fromUtf8(c.filled))
            << c.output;
    }
}

TEST(UploadCommandOutput, LinksAreEscapedOnlyWhereAURLNeedsIt)
{
    // An escape already present is kept, so "a%20b" is not escaped twice, but a lone percent sign
    // becomes %25. Letters outside ASCII turn into their UTF-8 bytes, ä into %C3%A4, while the ?,
    // = and & of a query keep their meaning.
    const std::pair<const char*, const char*> cases[] = {
        {"https://i.example/a b.png", "https://i.example/a%20b.png"},
        {"https://i.example/a%20b.png", "https://i.example/a%20b.png"},
        {"https://i.example/100%.png", "https://i.example/100%25.png"},
        {"https://i.example/ä.png?q=1&r=a b", "https://i.example/%C3%A4.png?q=1&r=a%20b"},
        {"x?n=a.png", "x?n=a.png"},
    };
    for (const auto& [link, escaped] : cases)
        EXPECT_EQ(PVLUploadCommand::escapedLink(QString::fromUtf8(link)), QString::fromUtf8(escaped)) << link;
}

class UploadCommandTest : public CaptureTest
{
protected:
    // Runs the stored command through the uploader; the file name it reports.
    QString runCommand(const QString& path)
    {
        QString reported;
        bool done = false;
        PVLIMGURUploader().uploadViaCommandLineWithFilePath(path, [&](const QString& name) {
            reported = name;
            done = true;
        });
        // The callback writes to locals by reference, so the wait has to end before this method
        // returns. On a timeout the test fails here and the name returned is empty.
        EXPECT_TRUE(pvlWaitUntil([&] { return done; }));
        processEvents();
        return reported;
    }
    QByteArray read(const QString& path)
    {
        QFile f(path);
        // The marker text tells a file that was never written from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
};

TEST_F(UploadCommandTest, FileNamesAndThePasswordStayArgumentsAndRunNothing)
{
    const QString dir = homePath();
    // Holds blanks, both forms of command substitution and both kinds of quotes. No such file is
    // created, as the command only prints the name.
    const QString name = "a b $(touch x) `touch y` \"q'.png";
    const QString path = dir + "/" + name;
    keychain.writeGenericPassword("PVLScreenshotUploadTerminalPassword", "Pivolan", "pw $(touch z) 'x\"");
    // Outside quotes, inside double quotes and inside single quotes.
    defaults->setString("PVLScreenshotUploadCommand",
                        "cd '" + dir + "' && printf '%s\\n' {filepath} \"name={filename}\" '{password}' > args.txt");
    EXPECT_EQ(runCommand(path), name);
    // printf repeats its format for each argument, so three intact arguments give exactly three
    // lines. A value split at its blanks would give more.
    EXPECT_EQ(read(dir + "/args.txt"), (path + "\nname=" + name + "\npw $(touch z) 'x\"\n").toUtf8());
    // The command changed into this directory first, so a touch run by accident would leave its
    // file here.
    for (const char* made : {"x", "y", "z"})
        EXPECT_FALSE(QFileInfo::exists(dir + "/" + made)) << made;
    // Neither the password nor the path is logged.
    const QString text = log();
    EXPECT_FALSE(text.contains("pw $(touch z)"));
    EXPECT_FALSE(text.contains("touch x"));
    EXPECT_TRUE(text.contains("upload command: ")) << text.toStdString();
}

TEST_F(UploadCommandTest, OutputFillsTheTemplateAndFollowsTheSettings)
{
    defaults->setString("PVLScreenshotCustomClipboardURL", "{link}?n={filename}");
    defaults->setBool("PVLCopyScreenshotToClipboard", true);
    defaults->setBool("PVLScreenshotOpenInBrowser", true);
    defaults->setString("PVLScreenshotUploadCommand", R"(printf '{"link":"https://u.example/%s"}' {filename})");
    runCommand(homePath() + "/a b.png");
    // Both blanks are escaped, the one in the link from the JSON and the one in the file name put
    // in by the template.
    EXPECT_EQ(pasteboard.string(), "https://u.example/a%20b.png?n=a%20b.png");
    EXPECT_EQ(desktop.openedURLs(), QList<QUrl>{QUrl("https://u.example/a%20b.png?n=a%20b.png")});

    // Output starting with a line break is not parsed; no command at all still reports.
    defaults->setBool("PVLScreenshotOpenInBrowser", false);
    defaults->setString("PVLScreenshotUploadCommand", R"(printf '\n{"link":"x"}')");
    runCommand(homePath() + "/a.png");
    // The unfilled {link} is still copied, with its braces escaped as %7B and %7D.
    EXPECT_EQ(pasteboard.string(), "%7Blink%7D?n=a.png");
    defaults->removeObjectForKey("PVLScreenshotUploadCommand");
    EXPECT_EQ(runCommand(homePath() + "/c.png"), "c.png");
    EXPECT_EQ(pasteboard.string(), "%7Blink%7D?n=c.png");
}

TEST_F(UploadCommandTest, LongOutputNeverHoldsTheCommandUpAndIsCapped)
{
    QByteArray kept;
    // No exit code has arrived while this is -2; the wait below ends on any other value.
    int code = -2;
    // Three megabytes, far more than a pipe holds, then a file written after it.
    PVLUploadCommand::run({"-c", "head -c 3000000 /dev/zero | tr '\\0' a && touch \"$1\"", "sh", homePath() + "/after"},
                          [&](const QByteArray& output, int exitCode) {
                              kept = output;
                              code = exitCode;
                          });
    // The touch comes after the pipeline, so it runs only if all three megabytes were drained,
    // including what lies beyond the cap.
    ASSERT_TRUE(pvlWaitUntil([&] { return code != -2; }));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(kept.size(), PVLUploadCommand::kMaxOutputBytes);
    EXPECT_TRUE(QFileInfo::exists(homePath() + "/after"));
}

} // namespace
