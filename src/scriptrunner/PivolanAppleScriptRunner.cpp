/*
 * Answers script requests from a cache of made scripts, keyed by source text and ordered by last
 * use. A source request creates the cache, then finds its script or makes, compiles and keeps it,
 * and runs it. A function request uses the same cache if there is one, and otherwise a script that
 * lives only for that call. Failures come back as text, since both kinds of request return a plain
 * string.
 */
#include "scriptrunner/PivolanAppleScriptRunner.h"

#include "platform/core/VariantTypes.h"

#include <QFileInfo>

namespace pvl::runner {

ScriptObject* CompiledScripts::find(const QString& source)
{
    const auto found = m_index.constFind(source);
    if (found == m_index.constEnd())
        return nullptr;
    // splice relinks the node without moving it, so the iterators held in m_index stay valid.
    m_recent.splice(m_recent.begin(), m_recent, *found);
    return m_recent.front().second.get();
}

ScriptObject* CompiledScripts::insert(const QString& source, std::unique_ptr<ScriptObject> script)
{
    // An entry already under this key goes first; otherwise its list node would stay behind with
    // no index entry pointing at it.
    const auto found = m_index.constFind(source);
    if (found != m_index.constEnd()) {
        m_recent.erase(*found);
        m_index.erase(found);
    }
    m_recent.emplace_front(source, std::move(script));
    m_index.insert(source, m_recent.begin());
    while (m_index.size() > kCapacity) {
        // The key is read from the last node, so the index entry has to go before the node. A 65th
        // script pushes out one, which is never the new one at the front.
        m_index.remove(m_recent.back().first);
        m_recent.pop_back();
    }
    return m_recent.front().second.get();
}

std::unique_ptr<ScriptObject> PivolanAppleScriptRunner::makeScript(const QString& source, bool useJavaScript)
{
    return ScriptObject::make(source, useJavaScript ? ScriptLanguage::JavaScript : ScriptLanguage::AppleScript);
}

QString PivolanAppleScriptRunner::runAppleScript(const std::optional<QString>& source, bool useJavaScript)
{
    // Made even when no source is given, so such a request is enough for later function calls on
    // this connection to keep their scripts.
    if (!compiledScripts)
        compiledScripts.emplace();
    if (!source)
        return QString();
    ScriptObject* script = compiledScripts->find(*source);
    if (!script) {
        std::unique_ptr<ScriptObject> made = makeScript(*source, useJavaScript);
        if (!made)
            return QString::fromLatin1(ScriptObject::kUnavailableMessage);
        // A source that does not compile is kept all the same: running it fails.
        made->compile();
        script = compiledScripts->insert(*source, std::move(made));
    }
    return script->execute().value_or(QString());
}

QString PivolanAppleScriptRunner::runAppleScriptFunction(const QString& source, const QString& function,
                                                         const QVariantList& arguments, bool useJavaScript)
{
    ScriptObject* script = nullptr;
    std::unique_ptr<ScriptObject> uncached;
    if (compiledScripts)
        script = compiledScripts->find(source);
    if (!script) {
        std::unique_ptr<ScriptObject> made = makeScript(source, useJavaScript);
        if (!made)
            return QStringLiteral("e1");
        const bool compiled = made->compile();
        // Taken before the move below, which hands over ownership but leaves the script at the
        // same address.
        script = made.get();
        // Without a cache (no source request yet on this connection) nothing is kept.
        if (compiledScripts)
            compiledScripts->insert(source, std::move(made));
        else
            uncached = std::move(made);
        // Only the call that made the script answers e1; once cached, the next call with this
        // source finds it and goes on to run it.
        if (!compiled)
            return QStringLiteral("e1");
    }

    QString error;
    if (!function.isEmpty()) {
        const std::optional<QString> result = script->callHandler(function, handlerArguments(arguments), &error);
        return error.isEmpty() ? result.value_or(QString()) : QStringLiteral("e2 %1").arg(error);
    }
    const std::optional<QString> result = script->execute(&error);
    return error.isEmpty() ? result.value_or(QString()) : QStringLiteral("e3");
}

QString PivolanAppleScriptRunner::runAppleScriptAtPath(const QString& path)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile() || !file.isReadable())
        return QString();
    return QString::fromLatin1(ScriptObject::kUnavailableMessage);
}

QVariantList PivolanAppleScriptRunner::handlerArguments(const QVariantList& arguments)
{
    // Left-out values leave no gap: ("a", true, "b") becomes ("a", "b"), so "b" is then the
    // handler's second argument.
    QVariantList values;
    for (const QVariant& argument : arguments) {
        if (argument.typeId() == QMetaType::QString) {
            values << argument;
        } else if (argument.typeId() != QMetaType::Bool && isNumericValue(argument)) {
            // Double precision: a slider's 0.46 reaches the handler as 0.46, not as the
            // nearest single-precision number (0.46000000834465027).
            values << argument.toDouble();
        }
        // anything else is neither text nor number and is left out
    }
    return values;
}

} // namespace pvl::runner
