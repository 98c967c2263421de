/*
 * Turns the user's upload command into arguments for /bin/sh, runs it without blocking, and helps
 * turn its output into a link. shellArguments() calls shellLine() for the text and puts the file
 * path, name and password behind it as separate arguments, and run() hands such a list to the
 * shell and reports back through a callback. The remaining functions work on the result:
 * jsonFromOutput() parses it, filledTemplate() puts its values into the URL template and
 * escapedLink() percent-escapes a link.
 */
#include "capture/PVLUploadCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

#include <memory>
#include <vector>

namespace PVLUploadCommand {

namespace {

struct Placeholder
{
    const char* text;
    const char* parameter;
};
// The numbers must match the order in which shellArguments() lists the path, the name and the
// password after "sh".
constexpr Placeholder kPlaceholders[] = {
    {"{filepath}", "${1}"},
    {"{filename}", "${2}"},
    {"{password}", "${3}"},
};

// Where a character of the line stands for the shell: unquoted (at the top, inside
// "$(...)" or inside backquotes), inside double quotes or inside single quotes.
enum class Quote
{
    None,
    Double,
    Single
};
// One level of nesting while the line is scanned. The innermost level is on top of the stack and
// decides how a placeholder is quoted.
struct Frame
{
    Quote quote;
    char closer; // ')' for "$(", '`' for a backquote, 0 at the top or in quotes
    // Plain parentheses still open inside "$(...)". In "$( (a) )" the first ")" only lowers this
    // count; the second one ends the substitution.
    int parens = 0;
};

} // namespace

// Copies the line in one pass while tracking the shell's quoting. For example, echo '{filename}'
// becomes echo ''"${2}"'': the single quotes are closed, the parameter is added in double quotes
// and the single quotes are opened again, because a shell expands nothing between them.
QString shellLine(const QString& command, bool withPassword)
{
    QString line;
    // The bottom frame is unquoted with closer 0, which no branch below pops, so the stack is
    // never empty and back() stays valid even for unbalanced quotes.
    std::vector<Frame> stack{{Quote::None, 0}};
    for (qsizetype i = 0; i < command.size();) {
        // A push may move the vector's storage, so this reference must not be used after one;
        // every push below is the last use in its pass.
        Frame& top = stack.back();
        bool replaced = false;
        for (const Placeholder& p : kPlaceholders) {
            const QLatin1String text(p.text);
            if (!withPassword && text == QLatin1String("{password}"))
                continue;
            if (QStringView(command).mid(i).startsWith(text)) {
                const QString param = QLatin1String(p.parameter);
                if (top.quote == Quote::Double)
                    line += param;
                else if (top.quote == Quote::Single)
                    line += QLatin1String("'\"") + param + QLatin1String("\"'");
                else
                    line += QLatin1Char('"') + param + QLatin1Char('"');
                i += text.size();
                replaced = true;
                break;
            }
        }
        if (replaced)
            continue;
        const QChar c = command.at(i);
        line += c;
        ++i;
        // Comes before the backslash test because a backslash is an ordinary character inside
        // single quotes.
        if (top.quote == Quote::Single) {
            if (c == QLatin1Char('\''))
                stack.pop_back();
            continue;
        }
        // The escaped character is copied without being looked at, so \" does not end a string and
        // \{filename} is not taken for a placeholder.
        if (c == QLatin1Char('\\') && i < command.size()) {
            line += command.at(i++);
            continue;
        }
        // A substitution starts unquoted even inside double quotes: "$(basename {filepath})"
        // becomes "$(basename "${1}")", where the inner quotes belong to the inner command.
        if (c == QLatin1Char('$') && i < command.size() && command.at(i) == QLatin1Char('(')) {
            line += command.at(i++);
            stack.push_back({Quote::None, ')'});
            continue;
        }
        // Closes the substitution only when a backquote opened the current level; anywhere else it
        // opens a new one.
        if (c == QLatin1Char('`')) {
            if (top.quote == Quote::None && top.closer == '`')
                stack.pop_back();
            else
                stack.push_back({Quote::None, '`'});
            continue;
        }
        if (top.quote == Quote::Double) {
            if (c == QLatin1Char('"'))
                stack.pop_back();
            continue;
        }
        // Unquoted.
        if (c == QLatin1Char('\''))
            stack.push_back({Quote::Single, 0});
        else if (c == QLatin1Char('"'))
            stack.push_back({Quote::Double, 0});
        else if (top.closer == ')' && c == QLatin1Char('('))
            ++top.parens;
        else if (top.closer == ')' && c == QLatin1Char(')')) {
            if (top.parens > 0)
                --top.parens;
            else
                stack.pop_back();
        }
    }
    return line + QLatin1String(" && exit");
}

QStringList shellArguments(const QString& command, const QString& filePath, const std::optional<QString>& password)
{
    const QString name = filePath.section(QLatin1Char('/'), -1);
    // With "-c", the first argument after the line becomes $0. "sh" fills that place so that the
    // path lands in ${1}.
    return {QStringLiteral("-c"),        shellLine(command, password.has_value()), QStringLiteral("sh"), filePath, name,
            password.value_or(QString())};
}

std::optional<QJsonValue> jsonFromOutput(const QByteArray& output)
{
    QString text = QString::fromUtf8(output);
    qsizetype from = 0;
    qsizetype to = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    text = text.mid(from, to - from);
    if (!text.startsWith(QLatin1Char('{')) && !text.startsWith(QLatin1Char('[')))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (doc.isArray())
        return QJsonValue(doc.array());
    return QJsonValue(doc.object());
}

namespace {

QString jsonText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    // The value's own JSON text: inside an array, without the brackets.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

} // namespace

// With the output {"id":7}, the template "/{id}/{filename}" and the file a.png, the result is
// "/7/a.png". An empty array or a missing result fills no keys, and unknown placeholders stay as
// they are.
QString filledTemplate(const QString& urlTemplate, const QString& fileName, const std::optional<QJsonValue>& json)
{
    QString result = urlTemplate;
    if (json) {
        QJsonValue first = *json;
        if (first.isArray())
            first = first.toArray().isEmpty() ? QJsonValue() : first.toArray().first();
        if (first.isObject()) {
            const QJsonObject object = first.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                result.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), jsonText(it.value()));
        }
    }
    result.replace(QLatin1String("{filename}"), fileName);
    return result;
}

QString escapedLink(const QString& link)
{
    const QUrl url(link, QUrl::TolerantMode);
    if (url.isValid())
        return url.toString(QUrl::FullyEncoded);
    // "%" is among the characters left alone, which keeps an existing "%20" from becoming "%2520".
    return QString::fromLatin1(QUrl::toPercentEncoding(link, "!#$%&'()*+,/:;=?@[]~"));
}

void run(const QStringList& arguments, std::function<void(const QByteArray& output, int exitCode)> finished)
{
    struct State
    {
        QByteArray output;
        std::function<void(const QByteArray&, int)> finished;
        bool done = false;
        void keep(const QByteArray& chunk)
        {
            // Output past the limit is still read from the pipe but dropped, so the command can go
            // on writing.
            if (output.size() < kMaxOutputBytes)
                output.append(chunk.left(kMaxOutputBytes - output.size()));
        }
    };
    auto* process = new QProcess;
    auto state = std::make_shared<State>();
    state->finished = std::move(finished);
    // Once, whichever signal comes first.
    auto complete = [process, state](int exitCode) {
        if (state->done)
            return;
        state->done = true;
        const auto callback = std::move(state->finished);
        process->deleteLater();
        callback(state->output, exitCode);
    };
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A command that reads its standard input gets end of file at once instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [process, state] { state->keep(process->readAllStandardOutput()); });
    QObject::connect(process, &QProcess::finished, process,
                     [process, state, complete](int code, QProcess::ExitStatus status) {
                         // Collects what is still buffered before the output is handed over.
                         state->keep(process->readAllStandardOutput());
                         complete(status == QProcess::NormalExit ? code : -1);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [complete](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            complete(-1);
    });
    // Started after the connections are made, so that no early signal is missed.
    process->start(QStringLiteral("/bin/sh"), arguments);
}

} // namespace PVLUploadCommand
