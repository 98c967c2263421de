#pragma once

#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

class QJSEngine;

namespace pvl {

// The languages a script can be written in.
enum class ScriptLanguage
{
    AppleScript,
    JavaScript
};

// One script made from source text: its syntax is checked once, and it runs as a whole
// or by calling one of its global functions. JavaScript runs in an engine of its own per
// script, so the globals a run leaves behind are there for the next run of the same
// script. AppleScript has no interpreter on this system: no script object is made.
// A script object belongs to the thread that made it.
class ScriptObject
{
public:
    // The answer given where a script in a language without an interpreter was asked for.
    static constexpr const char* kUnavailableMessage = "AppleScript is not available on this system";

    // Null when the language cannot run here.
    static std::unique_ptr<ScriptObject> make(const QString& source, ScriptLanguage language);
    ~ScriptObject();
    ScriptObject(const ScriptObject&) = delete;
    ScriptObject& operator=(const ScriptObject&) = delete;

    // Checks the syntax without running anything; false with the error's text when the
    // source does not parse.
    bool compile(QString* error = nullptr);

    // Runs the whole script. The text of its completion value; nothing when it failed
    // (error set) or gave no value.
    std::optional<QString> execute(QString* error = nullptr);

    // Runs the script, then calls its global function `name` with the arguments (strings
    // and numbers), each as one parameter. The text of the function's result; nothing when
    // the run or the call failed (error set) or the function gave no value.
    std::optional<QString> callHandler(const QString& name, const QVariantList& arguments, QString* error = nullptr);

    // Ends a run in progress with an error, from any thread; later runs of this script
    // end at once too.
    void interrupt();

private:
    explicit ScriptObject(const QString& source);

    QString m_source;
    std::unique_ptr<QJSEngine> m_engine;
};

} // namespace pvl
