#pragma once

#include "platform/script/ScriptObject.h"

#include <QString>
#include <QVariantList>

#include <QHash>

#include <list>
#include <memory>
#include <optional>

namespace pvl::runner {

// The scripts made on one connection, key the exact source text. Each script holds a
// JavaScript engine of its own (a few hundred KiB), so only the kCapacity most recently
// used are kept: the scripts a client runs again and again (widgets, repeated actions)
// stay made, with the globals their runs left behind; one not run for a while is made
// afresh when it comes back.
class CompiledScripts
{
public:
    static constexpr qsizetype kCapacity = 64;

    // The script made from source, now the most recently used; null when there is none.
    ScriptObject* find(const QString& source);
    // Keeps script under source as the most recently used, dropping the least recently
    // used beyond the capacity; returns the script.
    ScriptObject* insert(const QString& source, std::unique_ptr<ScriptObject> script);
    qsizetype size() const { return m_index.size(); }

private:
    using Entry = std::pair<QString, std::unique_ptr<ScriptObject>>;
    std::list<Entry> m_recent; // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
};

// The scripts of one client connection: made and run on the service's main thread, one
// request at a time. Each method returns the text the request is answered with.
class PivolanAppleScriptRunner
{
public:
    // Runs source (none stands apart from an empty text), compiling it once per
    // connection: the result's text, or "" when there is none (errors included).
    QString runAppleScript(const std::optional<QString>& source, bool useJavaScript);

    // Calls the global function of the script (the whole script for an empty name):
    // the result's text, "e1" when a script made for this call does not compile,
    // "e2 <error>" when the function failed, "e3" when the whole-script run failed.
    QString runAppleScriptFunction(const QString& source, const QString& function, const QVariantList& arguments,
                                   bool useJavaScript);

    // Script files are AppleScript files: "" when the file cannot be read, else the
    // message that AppleScript is not available here.
    static QString runAppleScriptAtPath(const QString& path);

    // The values a handler receives: texts as they are, numbers at double precision,
    // anything else left out.
    static QVariantList handlerArguments(const QVariantList& arguments);

    // False until the first source request of the connection made the cache.
    bool hasCompiledScripts() const { return compiledScripts.has_value(); }
    qsizetype compiledScriptCount() const { return compiledScripts ? compiledScripts->size() : 0; }

private:
    static std::unique_ptr<ScriptObject> makeScript(const QString& source, bool useJavaScript);

    // Key: the exact source text, whatever the language it was first sent in; value: the
    // script made from it, whether it compiled or not. Made by the first source request.
    std::optional<CompiledScripts> compiledScripts;
};

} // namespace pvl::runner
