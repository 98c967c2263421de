#pragma once

#include <QString>
#include <QStringList>

// Starting applications as the desktop does: from their desktop entries, through the
// entry's Exec line with its field codes replaced as the Desktop Entry Specification
// says (GLib's GDesktopAppInfo). No shell reads the line and no command is put together
// from text; the application starts detached from the program.
namespace pvl::DesktopEntryLauncher {

struct Result
{
    bool started = false;
    // Why nothing started, in words for the log and the user; empty once started.
    QString message{};
};

// Whether the file is a desktop entry (".desktop" of type Application).
bool isApplicationEntry(const QString& path);
// Starts the application of the entry file, handing it the files (local paths) where
// its Exec line takes files or URLs; on the X display named (empty: the program's own).
Result launchEntryFile(const QString& path, const QStringList& files = {}, const QString& display = {});
// The same for the entry with this desktop-file id ("org.gnome.Calculator", without
// ".desktop"), found in the applications folders of the data folders.
Result launchEntryId(const QString& id, const QStringList& files = {}, const QString& display = {});

} // namespace pvl::DesktopEntryLauncher
