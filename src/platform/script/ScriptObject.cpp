#include "platform/script/ScriptObject.h"

#include <QJSEngine>
#include <QJSValue>

namespace pvl {

namespace {

// The error's text as a script author reads it: "SyntaxError: ... (line 3)"; never
// empty, also for a thrown value that is no error object.
QString errorText(const QJSValue& error)
{
    QString text = error.toString();
    if (text.isEmpty())
        text = QStringLiteral("uncaught exception");
    const QJSValue line = error.property(QStringLiteral("lineNumber"));
    if (error.isError() && line.isNumber())
        text += QStringLiteral(" (line %1)").arg(line.toInt());
    return text;
}

std::optional<QString> resultText(const QJSValue& value)
{
    if (value.isUndefined())
        return std::nullopt;
    return value.toString();
}

} // namespace

std::unique_ptr<ScriptObject> ScriptObject::make(const QString& source, ScriptLanguage language)
{
    if (language != ScriptLanguage::JavaScript)
        return nullptr;
    return std::unique_ptr<ScriptObject>(new ScriptObject(source));
}

ScriptObject::ScriptObject(const QString& source) : m_source(source), m_engine(std::make_unique<QJSEngine>()) { }

ScriptObject::~ScriptObject() = default;

bool ScriptObject::compile(QString* error)
{
    // The Function constructor parses its text as a function body without running it;
    // the source goes in as a value, never pasted into other code.
    QJSValue constructor = m_engine->globalObject().property(QStringLiteral("Function"));
    const QJSValue parsed = constructor.callAsConstructor({QJSValue(m_source)});
    if (!parsed.isError())
        return true;
    if (error)
        *error = errorText(parsed);
    return false;
}

std::optional<QString> ScriptObject::execute(QString* error)
{
    // Any thrown value fails the run, not only error objects: an uncaught exception
    // leaves a stack trace.
    QStringList stackTrace;
    const QJSValue value = m_engine->evaluate(m_source, QString(), 1, &stackTrace);
    if (value.isError() || !stackTrace.isEmpty()) {
        if (error)
            *error = errorText(value);
        return std::nullopt;
    }
    return resultText(value);
}

void ScriptObject::interrupt()
{
    // The engine's interruption flag is the one call that may come from another thread.
    m_engine->setInterrupted(true);
}

std::optional<QString> ScriptObject::callHandler(const QString& name, const QVariantList& arguments, QString* error)
{
    QString runError;
    execute(&runError);
    if (!runError.isEmpty()) {
        if (error)
            *error = runError;
        return std::nullopt;
    }
    QJSValue function = m_engine->globalObject().property(name);
    if (!function.isCallable()) {
        if (error)
            *error = QStringLiteral("TypeError: %1 is not a function").arg(name);
        return std::nullopt;
    }
    QJSValue parameters = m_engine->newArray(uint(arguments.size()));
    for (qsizetype i = 0; i < arguments.size(); ++i)
        parameters.setProperty(quint32(i), m_engine->toScriptValue(arguments[i]));
    // A direct call returns a thrown value as if it were the result: the call goes
    // through a fixed wrapper that tells the two apart.
    QJSValue guarded =
        m_engine->evaluate(QStringLiteral("(function (f, a) { try { return { ok: true, value: f.apply(null, a) }; }"
                                          " catch (e) { return { ok: false, error: e }; } })"));
    const QJSValue outcome = guarded.call({function, parameters});
    if (!outcome.property(QStringLiteral("ok")).toBool()) {
        if (error)
            *error = errorText(outcome.property(QStringLiteral("error")));
        return std::nullopt;
    }
    return resultText(outcome.property(QStringLiteral("value")));
}

} // namespace pvl
