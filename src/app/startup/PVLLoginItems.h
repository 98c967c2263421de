#pragma once

#include <QString>
#include <QStringList>

// Keeps the program's login item (an XDG autostart entry, "<bundle id>.desktop" in
// $XDG_CONFIG_HOME/autostart) in line with the launch-at-login setting
// "launchOnStartup". The program's own entries carry the key "X-Pivolan-LoginItem";
// entries written by anyone else are never touched, whatever their name or command.
class PVLLoginItems
{
public:
    // autostartDirectory: where the entries live; programPath: the executable the
    // program's entry starts.
    PVLLoginItems(QString autostartDirectory, QString programPath);
    // The user's autostart folder and this program.
    static PVLLoginItems standard();
    static QString standardAutostartDirectory();

    // The launch-at-login setting.
    static bool launchOnStartup();
    // Removes entries of other copies of the program, then adds or removes this copy's
    // entry as the setting says.
    void synchronizeLoginItem() const;
    // Whether one of the program's entries starts exactly this program.
    bool isLoginItem() const;
    // Writes this program's entry.
    void addAppAsLoginItem() const;
    // Removes every program entry that starts exactly this program.
    void removeAppFromLoginItems() const;
    // Removes every program entry that starts the program from another path (another
    // copy elsewhere on disk).
    void removeSameAppDifferentPath() const;

    // The file name of the entry this program writes.
    static QString loginItemFileName();
    // The text of the entry that starts programPath.
    static QString desktopEntryText(const QString& programPath);
    // The program an Exec value starts (its first argument, unquoted), empty when the
    // value is malformed.
    static QString execProgram(const QString& execValue);

private:
    struct Entry
    {
        QString filePath;
        QString program;
    };
    // The program's own entries, in file-name order.
    QList<Entry> ownEntries() const;

    QString m_directory;
    QString m_programPath;
};
