#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace pvl {

// One application's desktop entry (a .desktop file under an applications folder).
struct DesktopEntry
{
    QString id; // the desktop-file id: "org.gnome.Nautilus", "kde-konsole"
    QString path; // the file
    QString name;
    QString icon;
    QString execProgram; // the first word of Exec, without its folder
    QString startupWMClass;
};

// The desktop entries of the data folders (XDG_DATA_HOME, then XDG_DATA_DIRS; the
// first file of an id wins), read once, and the rules that find the entry of a running
// application.
class DesktopEntries
{
public:
    // Reads the applications folders below the data folders; with no folders given the
    // user's and the system's are read.
    explicit DesktopEntries(QStringList dataDirs = {});

    const DesktopEntry* byId(const QString& id) const;
    // The entry of an application with this window class (instance and class of
    // WM_CLASS) and executable, in this order of trust: the entry the launcher named,
    // a StartupWMClass equal to the class, an id equal to the class or instance (case
    // ignored), an Exec program equal to the executable's name. Null when none fits.
    const DesktopEntry* match(const QString& launchedEntryPath, const QString& wmInstance, const QString& wmClass,
                              const QString& executableName) const;

    // Reads one file; false when it is no application entry.
    static bool parse(const QString& path, const QString& id, DesktopEntry* entry);

    // The data folders: $XDG_DATA_HOME (else ~/.local/share), then those of
    // $XDG_DATA_DIRS (else /usr/local/share and /usr/share).
    static QStringList dataFolders();
    // Their "applications" folders, in the same order.
    static QStringList applicationFolders();
    // The desktop-file id of an entry file: its path below the applications folder that
    // holds it with "/" made "-" and without ".desktop" ("applications/kde/konsole.desktop"
    // is "kde-konsole"); an entry outside them is named by its file.
    static QString idForPath(const QString& path);

private:
    QList<DesktopEntry> m_entries;
    QHash<QString, qsizetype> m_byId;
    QHash<QString, qsizetype> m_byLowerId;
    QHash<QString, qsizetype> m_byWMClass;
    QHash<QString, qsizetype> m_byExec;
    QHash<QString, qsizetype> m_byPath;
};

} // namespace pvl
