/*
 * Starts applications from desktop entry files through GIO and turns a failure into a sentence in
 * the Result. An id is first resolved to the path of its entry, so both ways of launching meet in
 * launchEntryFile, which has problemOf test the entry before GIO loads it and launch hand over the
 * files. Small deleters tie GLib memory and references to scopes, so early returns need no cleanup
 * for them; errors, the argument vector and the file list are released by hand. No state is kept
 * between calls.
 */
#include "platform/x11/DesktopEntryLauncher.h"

#include "platform/desktop/DesktopEntries.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

// GLib's headers name structure members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace pvl::DesktopEntryLauncher {

namespace {

constexpr const char* kGroup = "Desktop Entry";

// Strings that GLib allocates have to go back through g_free, not delete.
struct GFreeDeleter
{
    void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

struct GObjectDeleter
{
    void operator()(void* p) const
    {
        if (p)
            g_object_unref(p);
    }
};
// Holds one reference to a GObject and drops it at the end of the scope; the deleter takes void*,
// so one type serves every GObject class.
template <typename T> using GRef = std::unique_ptr<T, GObjectDeleter>;

struct KeyFileDeleter
{
    void operator()(GKeyFile* k) const { g_key_file_free(k); }
};

QString fromGText(const char* text)
{
    return QString::fromUtf8(text ? text : "");
}

// What keeps the entry from starting anything, in words; empty when nothing does.
QString problemOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // A GKeyFile is no GObject, hence its own deleter.
    std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
    // GLib wants this to be null at each call that may set it, so g_clear_error, which also resets
    // the pointer, follows every failure.
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file.get(), QFile::encodeName(path).constData(), G_KEY_FILE_NONE, &error)) {
        const QString why = fromGText(error ? error->message : nullptr);
        g_clear_error(&error);
        return QStringLiteral("the desktop entry %1 cannot be read: %2").arg(name, why);
    }
    // A missing key gives null, which fromGText makes an empty string, so an entry without a Type
    // is turned down here too.
    const GText type(g_key_file_get_string(file.get(), kGroup, "Type", nullptr));
    if (fromGText(type.get()) != QLatin1String("Application"))
        return QStringLiteral("the desktop entry %1 is no application").arg(name);
    const GText exec(g_key_file_get_string(file.get(), kGroup, "Exec", nullptr));
    if (!exec || !*exec.get())
        return QStringLiteral("the desktop entry %1 has no Exec line: nothing to start").arg(name);
    int argc = 0;
    char** argv = nullptr;
    // Splits the line by shell quoting rules without running a shell: "/opt/My App/run" %U, quoted
    // like this, gives two arguments, the first being /opt/My App/run. A blank line is reported as
    // an error, so argv[0] exists after success.
    if (!g_shell_parse_argv(exec.get(), &argc, &argv, &error)) {
        const QString why = fromGText(error ? error->message : nullptr);
        g_clear_error(&error);
        return QStringLiteral("the Exec line of the desktop entry %1 cannot be read: %2").arg(name, why);
    }
    const QString program = fromGText(argv[0]);
    g_strfreev(argv);
    // Looks along this process's PATH, or tests the file itself when the program is an absolute
    // path.
    const GText found(g_find_program_in_path(QFile::encodeName(program).constData()));
    if (!found)
        return QStringLiteral("the program \"%1\" of the desktop entry %2 is not installed").arg(program, name);
    // TryExec is optional: only a value that is present and not empty can rule the entry out.
    const GText tryExec(g_key_file_get_string(file.get(), kGroup, "TryExec", nullptr));
    if (tryExec && *tryExec.get() && !GText(g_find_program_in_path(tryExec.get())))
        return QStringLiteral("the program \"%1\" of the desktop entry %2 is not installed")
            .arg(fromGText(tryExec.get()), name);
    return {};
}

Result launch(GDesktopAppInfo* info, const QString& path, const QStringList& files, const QString& display)
{
    if (!info)
        return {false, QStringLiteral("the desktop entry %1 cannot be started").arg(QFileInfo(path).fileName())};
    // The list owns one reference to each GFile. The launch only borrows them, so they are
    // released afterwards whether it worked or not.
    GList* list = nullptr;
    for (const QString& f : files)
        list = g_list_append(list, g_file_new_for_path(QFile::encodeName(f).constData()));
    GRef<GAppLaunchContext> context(g_app_launch_context_new());
    // Sets the variable for the started application alone; this process keeps its own DISPLAY.
    if (!display.isEmpty())
        g_app_launch_context_setenv(context.get(), "DISPLAY", display.toLocal8Bit().constData());
    GError* error = nullptr;
    const bool ok = g_app_info_launch(G_APP_INFO(info), list, context.get(), &error);
    g_list_free_full(list, g_object_unref);
    if (ok)
        return {true};
    const QString why = fromGText(error ? error->message : nullptr);
    g_clear_error(&error);
    return {false,
            QStringLiteral("the application of the desktop entry %1 could not be started: %2")
                .arg(QFileInfo(path).fileName(), why)};
}

} // namespace

bool isApplicationEntry(const QString& path)
{
    DesktopEntry entry;
    // The cheap suffix test comes first, so other files are never opened; the parsed entry itself
    // is thrown away.
    return path.endsWith(QLatin1String(".desktop")) && QFileInfo(path).isFile() &&
        DesktopEntries::parse(path, DesktopEntries::idForPath(path), &entry);
}

Result launchEntryFile(const QString& path, const QStringList& files, const QString& display)
{
    if (!QFileInfo(path).isFile())
        return {false, QStringLiteral("there is no desktop entry at %1").arg(path)};
    // Checked first: GLib would take an entry without an Exec line and fail only later.
    if (const QString problem = problemOf(path); !problem.isEmpty())
        return {false, problem};
    GRef<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(QFile::encodeName(path).constData()));
    return launch(info.get(), path, files, display);
}

Result launchEntryId(const QString& id, const QStringList& files, const QString& display)
{
    // Has to outlive the launch, as entry points into it.
    const DesktopEntries entries;
    const DesktopEntry* entry = entries.byId(id);
    if (!entry)
        return {false, QStringLiteral("no desktop entry is called %1").arg(id)};
    return launchEntryFile(entry->path, files, display);
}

} // namespace pvl::DesktopEntryLauncher
