#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The user's upload command and what is made of its output. The command is the user's
// own shell line and keeps its shell syntax (pipes, variables, redirections); the file's
// path and name and the stored password never become part of that text. Each placeholder
// is replaced by a quoted positional parameter of the shell ("${1}" path, "${2}" name,
// "${3}" password) whose value travels as an argument of its own, so no file name can
// change what the line does and the password appears in no command text or log.
namespace PVLUploadCommand {

inline constexpr qsizetype kMaxOutputBytes = 1024 * 1024;

// The line the shell runs: placeholders replaced by their parameters, quoted to fit where
// they stand (outside quotes, inside double quotes, inside single quotes), then
// " && exit" appended. "{password}" stays as it is when withPassword is false.
QString shellLine(const QString& command, bool withPassword);
// The arguments of /bin/sh: "-c", the line, "sh" ($0), the path, the name, the password.
QStringList shellArguments(const QString& command, const QString& filePath, const std::optional<QString>& password);

// The command's output as the after-upload steps read it: trimmed of spaces and tabs at
// both ends (line breaks stay); parsed as JSON only when it then begins with "{" or "[".
// Nothing for anything else or a parse failure.
std::optional<QJsonValue> jsonFromOutput(const QByteArray& output);

// The URL template filled from the output: an array gives its first element; each key of
// an object fills "{key}" (strings as they are, other values as their compact JSON
// text); then "{filename}" gets the file name.
QString filledTemplate(const QString& urlTemplate, const QString& fileName, const std::optional<QJsonValue>& json);

// A link as a URL needs it: characters a URL cannot carry (blanks, non-ASCII) are
// percent-escaped, escapes already there stay as they are (no "%25" on "%20").
QString escapedLink(const QString& link);

// Runs the shell with the arguments, keeps at most kMaxOutputBytes of its standard output
// (read as it arrives, so a long output never holds the command up; standard error goes
// where the program's goes) and calls finished once on the main thread with the output
// and the exit code (-1 when the shell could not start or crashed).
void run(const QStringList& arguments, std::function<void(const QByteArray& output, int exitCode)> finished);

} // namespace PVLUploadCommand
