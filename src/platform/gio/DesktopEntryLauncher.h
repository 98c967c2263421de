#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// Starting applications as the desktop does: from their desktop entries, through the
// entry's Exec line with its field codes replaced the freedesktop.org way (GLib's
// GDesktopAppInfo). No shell reads the line and no command is put together
// from text; the application starts detached from the program, and its process is
// reaped when it ends (on the main thread's event loop).
namespace pvl::DesktopEntryLauncher {

struct Result
{
    bool started = false;
    // Why nothing started, in words for the log and the user; empty once started.
    QString message{};
    // The started process (0 when the desktop started it another way, such as D-Bus
    // activation) and the application's name.
    qint64 pid = 0;
    QString application{};
};

// Called on the main thread when the started process ends.
using Ended = std::function<void()>;

// Whether the file is a desktop entry (".desktop" of type Application).
bool isApplicationEntry(const QString& path);
// Starts the application of the entry file, handing it the files (local paths) where
// its Exec line takes files or URLs; on the X display named (empty: the program's own).
Result launchEntryFile(const QString& path, const QStringList& files = {}, const QString& display = {},
                       const Ended& ended = {});
// The same for the entry with this desktop-file id ("org.gnome.Calculator", without
// ".desktop"), found in the applications folders of the data folders.
Result launchEntryId(const QString& id, const QStringList& files = {}, const QString& display = {},
                     const Ended& ended = {});
// The desktop's default application for the MIME type ("image/png"), as its
// mimeapps.list files and desktop entries name it, started on the files.
Result launchDefaultFor(const QString& mimeType, const QStringList& files = {}, const QString& display = {},
                        const Ended& ended = {});

} // namespace pvl::DesktopEntryLauncher
