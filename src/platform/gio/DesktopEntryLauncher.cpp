/*
 * Starts applications from their desktop entries through GLib and reports the outcome as a Result.
 * A desktop-file id or a MIME type is first resolved to an entry file, that file is checked for
 * anything that would keep it from starting, and one shared routine then launches it with the
 * files as URIs and the chosen display. A default application that has no entry file goes straight
 * to that routine. Processes spawned for an Exec line are handed to a child watch, which reaps
 * them and calls the caller's end callback, so GLib's default main context has to be running for
 * either to happen.
 */
#include "platform/gio/DesktopEntryLauncher.h"

#include "platform/desktop/DesktopEntries.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

// GLib's headers name structure members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace pvl::DesktopEntryLauncher {

namespace {

constexpr const char* kGroup = "Desktop Entry";

struct GFreeDeleter
{
    void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

// Drops one reference instead of deleting, so a GRef owns exactly the reference that a GLib
// constructor returned.
struct GObjectDeleter
{
    void operator()(void* p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template <typename T> using GRef = std::unique_ptr<T, GObjectDeleter>;

struct KeyFileDeleter
{
    void operator()(GKeyFile* k) const { g_key_file_free(k); }
};

// Null becomes an empty string, so a missing key and an empty one compare alike, and an absent
// error gives an empty reason.
QString fromGText(const char* text)
{
    return QString::fromUtf8(text ? text : "");
}

// What keeps the entry from starting anything, in words; empty when nothing does.
QString problemOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file.get(), QFile::encodeName(path).constData(), G_KEY_FILE_NONE, &error)) {
        const QString why = fromGText(error ? error->message : nullptr);
        g_clear_error(&error);
        return QStringLiteral("the desktop entry %1 cannot be read: %2").arg(name, why);
    }
    // The lookup error is ignored: a missing Type comes back as null and fails the comparison like
    // any other wrong type.
    const GText type(g_key_file_get_string(file.get(), kGroup, "Type", nullptr));
    if (fromGText(type.get()) != QLatin1String("Application"))
        return QStringLiteral("the desktop entry %1 is no application").arg(name);
    const GText exec(g_key_file_get_string(file.get(), kGroup, "Exec", nullptr));
    if (!exec || !*exec.get())
        return QStringLiteral("the desktop entry %1 has no Exec line: nothing to start").arg(name);
    int argc = 0;
    char** argv = nullptr;
    // Splits the line by shell quoting rules without running a shell. A blank line counts as an
    // error, so on success there is at least one word and argv[0] may be read: "/opt/a b/run" in
    // quotes followed by %U gives /opt/a b/run.
    if (!g_shell_parse_argv(exec.get(), &argc, &argv, &error)) {
        const QString why = fromGText(error ? error->message : nullptr);
        g_clear_error(&error);
        return QStringLiteral("the Exec line of the desktop entry %1 cannot be read: %2").arg(name, why);
    }
    const QString program = fromGText(argv[0]);
    g_strfreev(argv);
    // A bare name is searched for in PATH, while an absolute path is only checked for being
    // executable.
    const GText found(g_find_program_in_path(QFile::encodeName(program).constData()));
    if (!found)
        return QStringLiteral("the program \"%1\" of the desktop entry %2 is not installed").arg(program, name);
    // TryExec is optional: missing or empty it is no problem, but a program that it names must be
    // found as well.
    const GText tryExec(g_key_file_get_string(file.get(), kGroup, "TryExec", nullptr));
    if (tryExec && *tryExec.get() && !GText(g_find_program_in_path(tryExec.get())))
        return QStringLiteral("the program \"%1\" of the desktop entry %2 is not installed")
            .arg(fromGText(tryExec.get()), name);
    return {};
}

// Reaps the started process when it ends and tells the caller.
void followProcess(GPid pid, const Ended& ended)
{
    // GLib takes a plain function and one pointer, so the callback travels as a heap copy. The
    // watch fires once, and the unique_ptr inside frees the copy after the call.
    g_child_watch_add(
        pid,
        [](GPid p, gint, gpointer data) {
            g_spawn_close_pid(p);
            const std::unique_ptr<Ended> told(static_cast<Ended*>(data));
            if (*told)
                (*told)();
        },
        new Ended(ended));
}

// Starts info on the files; what is the subject of the failure messages. A null info is an
// accepted input and gives a failed Result, so callers can pass on a failed lookup directly.
Result launch(GAppInfo* info, const QString& what, const QStringList& files, const QString& display, const Ended& ended)
{
    if (!info)
        return {false, QStringLiteral("%1 cannot be started").arg(what)};
    // A null pointer is GLib's empty list, so launching without files needs no case of its own.
    GList* uris = nullptr;
    for (const QString& f : files) {
        GRef<GFile> file(g_file_new_for_path(QFile::encodeName(f).constData()));
        uris = g_list_append(uris, g_file_get_uri(file.get()));
    }
    GRef<GAppLaunchContext> context(g_app_launch_context_new());
    // Set on the launch context, so only the started application sees the other display and this
    // program's own environment stays as it is.
    if (!display.isEmpty())
        g_app_launch_context_setenv(context.get(), "DISPLAY", display.toLocal8Bit().constData());
    GError* error = nullptr;
    Result result;
    result.application = fromGText(g_app_info_get_name(info));
    if (G_IS_DESKTOP_APP_INFO(info)) {
        // The process is kept unreaped until followProcess has it: its id stays its own.
        const GSpawnFlags flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD);
        // The pid callback runs during the launch call itself, so it can be given the address of
        // this local.
        std::vector<GPid> pids;
        result.started = g_desktop_app_info_launch_uris_as_manager(
            G_DESKTOP_APP_INFO(info), uris, context.get(), flags, nullptr, nullptr,
            [](GDesktopAppInfo*, GPid pid, gpointer data) { static_cast<std::vector<GPid>*>(data)->push_back(pid); },
            &pids, &error);
        // An Exec line started once per file: the last one is followed, all are reaped.
        for (size_t i = 0; i < pids.size(); ++i)
            followProcess(pids[i], i + 1 == pids.size() ? ended : Ended());
        // With an Exec line that takes one file at a time, three files give three processes; the
        // third one is reported here and is the one whose end calls ended.
        if (!pids.empty())
            result.pid = pids.back();
    } else {
        // This call hands back no process id, so pid stays 0 and ended is not called.
        result.started = g_app_info_launch_uris(info, uris, context.get(), &error);
    }
    // The list owns its URI strings, so both go together, whether or not the launch succeeded.
    g_list_free_full(uris, g_free);
    if (result.started)
        return result;
    const QString why = fromGText(error ? error->message : nullptr);
    g_clear_error(&error);
    return {false, QStringLiteral("%1 could not be started: %2").arg(what, why)};
}

QString entryWords(const QString& path)
{
    return QStringLiteral("the application of the desktop entry %1").arg(QFileInfo(path).fileName());
}

} // namespace

bool isApplicationEntry(const QString& path)
{
    DesktopEntry entry;
    // The cheap tests come first, so only an existing file with the right suffix is parsed. The
    // parsed entry itself is not used.
    return path.endsWith(QLatin1String(".desktop")) && QFileInfo(path).isFile() &&
        DesktopEntries::parse(path, DesktopEntries::idForPath(path), &entry);
}

Result launchEntryFile(const QString& path, const QStringList& files, const QString& display, const Ended& ended)
{
    if (!QFileInfo(path).isFile())
        return {false, QStringLiteral("there is no desktop entry at %1").arg(path)};
    // Checked first: GLib would take an entry without an Exec line and fail only later.
    if (const QString problem = problemOf(path); !problem.isEmpty())
        return {false, problem};
    // GLib returns null for an entry that it refuses, and launch() turns that into a failure
    // message.
    GRef<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(QFile::encodeName(path).constData()));
    return launch(info ? G_APP_INFO(info.get()) : nullptr, entryWords(path), files, display, ended);
}

Result launchEntryId(const QString& id, const QStringList& files, const QString& display, const Ended& ended)
{
    const DesktopEntries entries;
    const DesktopEntry* entry = entries.byId(id);
    if (!entry)
        return {false, QStringLiteral("no desktop entry is called %1").arg(id)};
    // The id only serves to find the path; checks and messages are those of launchEntryFile().
    return launchEntryFile(entry->path, files, display, ended);
}

Result launchDefaultFor(const QString& mimeType, const QStringList& files, const QString& display, const Ended& ended)
{
    GRef<GAppInfo> info(g_app_info_get_default_for_type(mimeType.toUtf8().constData(), FALSE));
    if (!info)
        return {false, QStringLiteral("no application of this desktop opens %1").arg(mimeType)};
    // Going through the entry file where there is one gives a default application the same checks
    // as an entry started by path.
    if (G_IS_DESKTOP_APP_INFO(info.get()))
        if (const char* path = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info.get())))
            return launchEntryFile(QFile::decodeName(path), files, display, ended);
    return launch(info.get(), QStringLiteral("the application for %1").arg(mimeType), files, display, ended);
}

} // namespace pvl::DesktopEntryLauncher
