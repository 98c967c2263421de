#pragma once

#include "model/lifecycle/PVLError.h"
#include "platform/core/BackgroundJob.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pvl {

// The file work around the configuration store: every build keeps its own store file
// (named after its version and build number) in the application-support directory,
// a new build copies the newest older store forward, a backup the user picked is put
// in place, store files that were not touched for 90 days are deleted, the old version
// backups are archived once, and a debug export copies logs and store to the desktop.
//
// Main thread, except the file work of the one-time archive.
class PVLStoreLifeCycle
{
public:
    // What the life cycle asks of the running program; any may be empty.
    struct Hooks
    {
        std::function<void()> restartApp; // restart the program
        std::function<void()> terminate; // quit the program
        std::function<void(const QString& folder)> revealFolder; // show a folder to the user
    };

    // storeFileName: the running build's store file name (see storeFileNameFor).
    PVLStoreLifeCycle(QString applicationSupportDirectory, QString storeFileName, qint64 buildNumber, Hooks hooks = {});

    // "pvl_data_store.version_%@_build_%04ld": dots of the version become "_", the
    // build number is zero-padded to four digits.
    static QString storeFileNameFor(const QString& shortVersion, qint64 buildNumber);
    QString applicationSupportDirectory() const { return m_dir; }
    QString storeFileName() const { return m_storeFileName; }
    // The store file, "-shm" and "-wal" paths of a store name in the directory.
    QStringList storeFilePaths(const QString& name) const;
    QString storePath() const { return m_dir + QLatin1Char('/') + m_storeFileName; }
    // The directory as users read it: the home folder written "~".
    QString displayedApplicationSupportDirectory() const;

    // Creates the directory when it is missing (its parent must exist).
    std::optional<PVLError> createApplicationSupportDirectoryIfNeeded() const;

    // Puts the store copy named by "PVLBackupToRestore" in place of the running build's
    // store; the current files are moved aside under their names with a UUID appended.
    void restoreBackup();
    // The name of the newest store file of a build not newer than the running one, else
    // "pvl_data_store.v3" or "pvl_data_store.v2" when present, else empty.
    QString lastUsedStore() const;
    // The name of the newest store file of a build later than the running one, when the
    // running build has no store file yet (a newer version ran here before); else empty.
    QString newerBuildStore() const;
    // The build number a store file name ends in; 0 for a name of another form.
    static qint64 buildNumberOf(const QString& storeFileName);
    qint64 buildNumber() const { return m_buildNumber; }
    // On the first start of a build: copies the last used store (with "-shm" and "-wal"
    // when present) to the running build's name.
    void switchToNewVersionDataStoreIfNecessary();
    // Deletes store files of old builds not modified for 90 days, keeping keep, the
    // running build's store, the 35 newest builds and the excluded folders.
    void deleteLongNotUsed(const QString& keep);
    // Once per user: zips the whole directory to "Backups/OldVersionBackups1.zip" on a
    // thread of its own and then deletes the old version backups. The job is finished
    // when that work is done (at once when there is nothing to do); whoever keeps it
    // waits for it before going.
    BackgroundJob compressOldVersionBackups();
    // Copies source to newName in the directory; the error when that fails.
    std::optional<PVLError> createCopyOfFileAtPath(const QString& source, const QString& newName);
    // The "Error migrating data file." alert with restart and quit.
    void showConvertError(const PVLError& error);
    // Copies the logs, the store files and the preferences file into "PivolanDebug" on
    // the desktop and shows that folder.
    void exportDebugInfo();

    static constexpr double kNotUsedSeconds = 7776000.0; // 90 days
    static constexpr int kKeptBuilds = 35;

private:
    QString m_dir;
    QString m_storeFileName;
    qint64 m_buildNumber;
    Hooks m_hooks;
};

} // namespace pvl
