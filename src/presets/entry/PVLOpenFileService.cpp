/*
 * Gets preset files and URLs from the command line or the desktop into the one running copy of the
 * program. A second copy turns its arguments into absolute paths and sends them over the session
 * bus, where OpenFile and OpenURL of the running copy check the caller and act on them. Without a
 * running copy, the files can be queued on the main thread instead. Another part writes the
 * desktop entry and the MIME package into the user's data folder and refreshes the desktop's
 * caches. Extra MIME types and the URL opener sit in one shared, mutex-guarded object, and types
 * must be added before the desktop entry is written to appear in it.
 */
#include "presets/entry/PVLOpenFileService.h"

#include "presets/entry/PVLPresetEntryPoints.h"

#include "app/PVLLog.h"
#include "platform/core/MainThread.h"
#include "platform/process/ProgramIdentifiers.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <mutex>

#include <unistd.h>

namespace {

// The limit holds for each item, as every item is a blocking call of its own.
constexpr int kHandOverTimeoutMs = 10000;
const char* const kDesktopEntryName = "com.diduzuro.Pivolan.desktop";
const char* const kMimePackageName = "com.diduzuro.Pivolan.xml";

struct ExtraMimeTypes
{
    // Guards both members below; hold it for every read or write of them.
    std::mutex mutex;
    QStringList types;
    std::function<bool(const QString&)> urlOpener;
};
ExtraMimeTypes& extras()
{
    // Built on first use, so callers need not care about the order in which static objects are set
    // up.
    static ExtraMimeTypes e;
    return e;
}

const QStringList& handledSuffixes()
{
    // The compressed kind needs its own entry: a path ending in "pvlpresetcompressed" does not end
    // in "pvlpreset".
    static const QStringList suffixes = {QStringLiteral("pvlpreset"), QStringLiteral("pvlpresetcompressed"),
                                         QStringLiteral("pvltouchbarplugin")};
    return suffixes;
}

// Compares the end of the path, so a folder's trailing slash must be gone first; OpenFile cleans
// the path before it asks.
bool isHandledKind(const QString& path)
{
    for (const QString& suffix : handledSuffixes())
        if (path.endsWith(suffix))
            return true;
    return false;
}

// A value of the desktop entry's Exec key: the program's path, quoted as the desktop
// entry format asks only when it holds a reserved character (some openers read the
// first word of Exec as it stands).
QString quotedExec(const QString& program)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=%");
    bool plain = true;
    for (const QChar c : program)
        plain = plain && !reserved.contains(c);
    if (plain)
        return program + QStringLiteral(" %u");
    // The backslash comes first in the list, or the backslashes put before the other characters
    // would be doubled in this loop too. A path /opt/a$b becomes /opt/a\$b here and /opt/a\\$b
    // after the next step.
    QString quoted = program;
    for (const char* c : {"\\", "\"", "`", "$"})
        quoted.replace(QLatin1String(c), QLatin1String("\\") + QLatin1String(c));
    // The whole Exec value is a string value as well: its backslashes are escaped again.
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    // A percent sign starts a field code such as %u in Exec, so a literal one is written twice.
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    return QStringLiteral("\"%1\" %u").arg(quoted);
}

QByteArray desktopEntry()
{
    QString extra;
    {
        // Held only while the types are joined. Each type brings its own semicolon because the
        // MimeType line already ends with one: a/x and b/y give "a/x;b/y;".
        std::lock_guard<std::mutex> lock(extras().mutex);
        for (const QString& type : extras().types)
            extra += type + QLatin1Char(';');
    }
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Pivolan\n"
                          "Comment=Triggers and actions for your desktop\n"
                          "Exec=%1\n"
                          "Icon=com.diduzuro.Pivolan\n"
                          "Terminal=false\n"
                          "Categories=Utility;\n"
                          "MimeType=application/x-pvlpreset;application/x-pvlpresetcompressed;%2\n")
        .arg(quotedExec(QCoreApplication::applicationFilePath()), extra)
        .toUtf8();
}

// The file types of presets (the file the install puts into the system's folder).
QByteArray mimePackage()
{
    QFile file(QStringLiteral(":/mime/") + QLatin1String(kMimePackageName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes bytes to path unless it holds them already; true when the file changed.
bool writeIfChanged(const QString& path, const QByteArray& bytes)
{
    // False means either that the bytes were there already or that writing failed, so the caller
    // counts a failed write as no change.
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return false;
    existing.close();
    // The data folder of a new user may lack these subfolders, and opening a file for writing does
    // not create them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        PVLLog("LAUNCH", "cannot write %1", path);
        return false;
    }
    return true;
}

// Runs the desktop's cache tools one after the other (missing ones are skipped), then logs.
void refreshCaches(QStringList tools, QList<QStringList> arguments)
{
    // The two lists run in parallel: what is taken from the front of one must be taken from the
    // other, or a tool would get its neighbour's arguments.
    while (!tools.isEmpty() && QStandardPaths::findExecutable(tools.first()).isEmpty()) {
        PVLLog("LAUNCH", "%1 is not installed", tools.first());
        tools.removeFirst();
        arguments.removeFirst();
    }
    if (tools.isEmpty()) {
        PVLLog("LAUNCH", "open-with files ready");
        return;
    }
    // Started without waiting, so the event loop must run for the next tool to get its turn. The
    // application owns the process in case it quits first.
    auto* process = new QProcess(qApp);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    const QString tool = tools.takeFirst();
    const QStringList args = arguments.takeFirst();
    // A tool that fails is logged and the chain still goes on with the rest. The handler runs
    // inside the process's own signal, hence deleteLater and not delete.
    QObject::connect(process, &QProcess::finished, process, [process, tool, tools, arguments](int code) {
        if (code != 0)
            PVLLog("LAUNCH", "%1 ended with %2", tool, code);
        process->deleteLater();
        refreshCaches(tools, arguments);
    });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, tool, tools, arguments](QProcess::ProcessError e) {
                         // A process that never started emits no finished signal, so this handler
                         // continues the chain. Other errors, such as a crash, are followed by
                         // finished; going on here as well would run the remaining tools twice.
                         if (e != QProcess::FailedToStart)
                             return;
                         PVLLog("LAUNCH", "%1 did not start", tool);
                         process->deleteLater();
                         refreshCaches(tools, arguments);
                     });
    process->start(tool, args);
}

} // namespace

// Paths come out absolute because a running copy may have another working directory and OpenFile
// refuses relative ones. Counting starts at 1 to pass over the program's own name.
QStringList PVLOpenFileService::filesFromArguments(const QStringList& arguments)
{
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Only the first "--" is dropped; after it, arguments such as "-a.pvlpreset" count as
        // files.
        if (!optionsEnded && a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (a.isEmpty() || (!optionsEnded && a.startsWith(QLatin1Char('-'))))
            continue;
        // URLs: a local file's is its path, the others are no files.
        static const QRegularExpression urlScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
        if (urlScheme.match(a).hasMatch() && !QFileInfo::exists(a)) {
            const QUrl url(a);
            if (url.isLocalFile())
                files << QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
            continue;
        }
        // A folder such as a plug-in bundle often comes with the slash a shell's
        // completion adds: it names the same folder.
        files << QDir::cleanPath(QFileInfo(a).absoluteFilePath());
    }
    return files;
}

bool PVLOpenFileService::handOverToRunningCopy(const QStringList& files)
{
    return handOverToRunningCopy(QStringLiteral("OpenFile"), files, true);
}

// True means that a running copy exists and answered every item, so an empty list gives true as
// soon as the name is registered. The first item without a proper reply ends the loop with false,
// although earlier items have been delivered by then.
bool PVLOpenFileService::handOverToRunningCopy(const QString& method, const QStringList& items, bool logItems)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString name = QLatin1String(pvl::kProgramIdentifier);
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(name);
    if (!registered.isValid() || !registered.value())
        return false;
    for (const QString& item : items) {
        QDBusMessage call = QDBusMessage::createMethodCall(name, QLatin1String(kObjectPath), name, method);
        call << item;
        // With logItems off, the log shows the method's name in place of the item's text.
        const QString what = logItems ? item : method;
        const QDBusMessage reply = bus.call(call, QDBus::Block, kHandOverTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            PVLLog("LAUNCH", "cannot hand %1 to the running copy: %2", what, reply.errorMessage());
            return false;
        }
        PVLLog("LAUNCH", "handed %1 to the running copy", what);
    }
    return true;
}

// Exports only the slots marked scriptable. The bus name that handOverToRunningCopy looks for is
// not requested here.
bool PVLOpenFileService::registerOnBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() &&
        bus.registerObject(QLatin1String(kObjectPath), this, QDBusConnection::ExportScriptableSlots);
}

void PVLOpenFileService::openAfterLaunch(const QStringList& files)
{
    for (const QString& file : files) {
        // One task per file, each with its own copy of the path, as the list may be gone when the
        // task runs.
        pvl::MainThread::post([file] {
            if (!PVLPresetEntryPoints::openFile(file))
                PVLLog("LAUNCH", "not a file Pivolan opens: %1", file);
        });
    }
}

void PVLOpenFileService::addHandledMimeTypes(const QStringList& types)
{
    std::lock_guard<std::mutex> lock(extras().mutex);
    // Duplicates are skipped, so adding a type again leaves the desktop entry's text, and with it
    // the file, unchanged.
    for (const QString& type : types)
        if (!extras().types.contains(type))
            extras().types << type;
}

// Replaces any earlier opener; with an empty function OpenURL answers false.
void PVLOpenFileService::setURLOpener(std::function<bool(const QString&)> opener)
{
    std::lock_guard<std::mutex> lock(extras().mutex);
    extras().urlOpener = std::move(opener);
}

// Calls made inside the program pass at once. For a bus call, the bus is asked which user owns the
// sender's connection. The error reply stands as the answer, so the slots' false is not sent after
// it.
bool PVLOpenFileService::calledBySameUser()
{
    // Only the user's own processes hand files and URLs over.
    if (calledFromDBus()) {
        const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
        if (!uid.isValid() || uid.value() != uint(::getuid())) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not the program's user"));
            return false;
        }
    }
    return true;
}

bool PVLOpenFileService::OpenURL(const QString& url)
{
    if (!calledBySameUser())
        return false;
    // Copied under the lock and called outside it: an opener that itself used setURLOpener would
    // otherwise wait forever on the mutex its own thread holds.
    std::function<bool(const QString&)> opener;
    {
        std::lock_guard<std::mutex> lock(extras().mutex);
        opener = extras().urlOpener;
    }
    return opener && opener(url);
}

// True says that the path was accepted, not that the file has been opened.
bool PVLOpenFileService::OpenFile(const QString& given)
{
    if (!calledBySameUser())
        return false;
    const QString path = QDir::cleanPath(given);
    const QFileInfo info(path);
    if (!info.isAbsolute() || !info.exists() || !isHandledKind(path)) {
        PVLLog("LAUNCH", "not a file Pivolan opens: %1", path);
        return false;
    }
    // Answered at once: the caller does not wait for the user's answer to the question.
    QTimer::singleShot(0, this, [path] { PVLPresetEntryPoints::openFile(path); });
    return true;
}

// Both files are written before any tool starts, since the tools build their caches from them. A
// cache is rebuilt when its source changed or the cache file is missing; with nothing to do, the
// empty lists lead straight to the final log line.
void PVLOpenFileService::installOpenWithFiles()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return;
    const QString applications = data + QStringLiteral("/applications");
    const QString mime = data + QStringLiteral("/mime");
    const bool entryChanged =
        writeIfChanged(applications + QLatin1Char('/') + QLatin1String(kDesktopEntryName), desktopEntry());
    const bool mimeChanged =
        writeIfChanged(mime + QStringLiteral("/packages/") + QLatin1String(kMimePackageName), mimePackage());
    QStringList tools;
    QList<QStringList> arguments;
    if (mimeChanged || !QFileInfo::exists(mime + QStringLiteral("/mime.cache"))) {
        tools << QStringLiteral("update-mime-database");
        arguments << QStringList{mime};
    }
    if (entryChanged || !QFileInfo::exists(applications + QStringLiteral("/mimeinfo.cache"))) {
        tools << QStringLiteral("update-desktop-database");
        arguments << QStringList{applications};
    }
    refreshCaches(tools, arguments);
}
