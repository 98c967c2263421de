/*
 * Does the file work around the store: names it by build, restores a backup, finds stores of
 * earlier and later builds, copies an earlier one forward, deletes long unused ones and archives
 * old backups. A store is a main file with optional "-shm" and "-wal" companions, and
 * storeFilePaths gives them in that order, which the loops rely on by index. Which file counts as
 * last used is read from the names on disk, so copying or restoring changes later answers. The
 * archive runs as a background job on copied values; the other steps run in the caller.
 */
#include "model/lifecycle/PVLStoreLifeCycle.h"

#include "model/lifecycle/PVLLifecycleLog.h"
#include "model/lifecycle/PVLZipDirectory.h"
#include "platform/core/BackgroundJob.h"
#include "platform/core/Clock.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/store/SqliteDatabase.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <sqlite3.h>

namespace pvl {

namespace {

const QString kBackupToRestoreKey = QStringLiteral("PVLBackupToRestore");
const QString kDidCompressOldKey = QStringLiteral("PVLDidCompressOld");
const QString kArchiveName = QStringLiteral("OldVersionBackups1.zip");
const QString kSupportAddress = QStringLiteral("support@diduzuro.com");

// Parts of a path that keep it from the 90-day clean-up.
const QStringList kNeverDeleted = {QStringLiteral("_EXTERNAL_DATA"), QStringLiteral("428"),
                                   QStringLiteral("Files"),          QStringLiteral("Backups"),
                                   QStringLiteral("_SUPPORT"),       QStringLiteral("pvl_user_variables"),
                                   QStringLiteral("nosync")};

// The number the leading decimal digits of text give (0 when there are none).
qint64 leadingNumber(QStringView text)
{
    // "0428" gives 428, "12ab" gives 12 and "-shm" gives 0. The caller passes at most four
    // characters, so the sum cannot overflow.
    qint64 n = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

// Every file and folder below dir (hidden ones too, links not followed), relative to it,
// in a fixed order so that the first of equal candidates is the same on every start.
QStringList relativePathsBelow(const QString& dir)
{
    QStringList paths;
    const QDir root(dir);
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << root.relativeFilePath(it.next());
    paths.sort();
    return paths;
}

bool removePath(const QString& path, QString* error)
{
    const QFileInfo info(path);
    // A link to a folder is removed as a link further down; removing it recursively would reach
    // into the folder it points to.
    if (info.isDir() && !info.isSymLink()) {
        if (QDir(path).removeRecursively())
            return true;
        *error = QStringLiteral("could not remove the folder %1").arg(path);
        return false;
    }
    QFile f(path);
    if (f.remove())
        return true;
    *error = f.errorString();
    return false;
}

// Copies a folder with everything below it; fails when the target exists already.
bool copyDirectory(const QString& from, const QString& to)
{
    if (!QFileInfo(from).isDir() || QFileInfo::exists(to) || !QDir().mkpath(to))
        return false;
    // The "&& ok" stands last in both branches, so each entry is still tried after an earlier one
    // failed, and the result is true only if all of them worked.
    bool ok = true;
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir root(from);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + root.relativeFilePath(path);
        if (it.fileInfo().isDir())
            ok = QDir().mkpath(target) && ok;
        else
            ok = QFile::copy(path, target) && ok;
    }
    return ok;
}

} // namespace

PVLStoreLifeCycle::PVLStoreLifeCycle(QString applicationSupportDirectory, QString storeFileName, qint64 buildNumber,
                                     Hooks hooks)
    : m_dir(std::move(applicationSupportDirectory)),
      m_storeFileName(std::move(storeFileName)),
      m_buildNumber(buildNumber),
      m_hooks(std::move(hooks))
{ }

// Version "4.1" with build 428 gives "pvl_data_store.version_4_1_build_0428". The padding to four
// digits matters: lastUsedStore reads the last four characters, and an unpadded "_428" would count
// as 0.
QString PVLStoreLifeCycle::storeFileNameFor(const QString& shortVersion, qint64 buildNumber)
{
    QString version = shortVersion;
    version.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("pvl_data_store.version_%1_build_%2")
        .arg(version, QString::asprintf("%04lld", static_cast<long long>(buildNumber)));
}

QStringList PVLStoreLifeCycle::storeFilePaths(const QString& name) const
{
    const QString base = m_dir + QLatin1Char('/') + name;
    return {base, base + QStringLiteral("-shm"), base + QStringLiteral("-wal")};
}

// With the home folder "/Users/me", "/Users/me/Data" becomes "~/Data". The slash in the test keeps
// "/Users/me2/Data" from matching.
QString PVLStoreLifeCycle::displayedApplicationSupportDirectory() const
{
    const QString home = Paths::homeDirectory();
    if (!home.isEmpty() && m_dir.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + m_dir.mid(home.size());
    return m_dir;
}

// The folder is looked for first because mkdir also fails when it exists. mkdir makes one level
// only, so a missing parent is reported instead of created.
std::optional<PVLError> PVLStoreLifeCycle::createApplicationSupportDirectoryIfNeeded() const
{
    if (QFileInfo(m_dir).isDir() || QDir().mkdir(m_dir))
        return std::nullopt;
    return PVLError{QStringLiteral("PVLFileErrorDomain"), 1,
                    QStringLiteral("The folder %1 could not be created.").arg(m_dir),
                    QStringLiteral("Its parent folder is missing or not writable.")};
}

void PVLStoreLifeCycle::restoreBackup()
{
    UserDefaults& defaults = UserDefaults::standard();
    if (!defaults.hasKey(kBackupToRestoreKey))
        return;
    const QString backup = defaults.stringForKey(kBackupToRestoreKey);
    // The request is dropped and written out before any file is touched, so a restore that fails
    // or is cut short is not repeated at each start.
    defaults.removeObjectForKey(kBackupToRestoreKey);
    defaults.synchronize();
    if (backup.isEmpty())
        return;
    // The name comes from the settings file: only a copy inside the folder is restored.
    if (QDir::isAbsolutePath(backup) ||
        QDir::cleanPath(backup).split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
        // cleanPath folds inner steps first: "a/../b" becomes "b" and does not get here, while
        // "a/../../b" keeps its leading ".." and does.
        lifecycleLog(QStringLiteral("STORE"),
                     QStringLiteral("backup %1 is outside the folder, not restored").arg(backup));
        return;
    }

    // A fresh suffix gives names that are not taken yet; QFile::rename does not replace an
    // existing file.
    const QString suffix = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QStringList current = storeFilePaths(m_storeFileName);
    const QStringList source = storeFilePaths(backup);

    // Holds only what was really moved. A missing companion fails to rename and is simply not
    // listed, so the undo below does not look for it.
    QList<QPair<QString, QString>> movedAside;
    for (const QString& path : current) {
        if (QFile::rename(path, path + suffix))
            movedAside.append({path, path + suffix});
    }

    // The backup's main file must arrive, and a companion that exists must arrive with
    // it; otherwise the copies are taken away again and the moved-aside store goes back,
    // so a failed restore never leaves the program without its configuration.
    QStringList copied;
    bool ok = true;
    for (int i = 0; i < current.size() && ok; ++i) {
        // Only companions may be missing. For index 0 the copy is tried regardless, and a missing
        // main file makes it fail.
        if (i > 0 && !QFileInfo::exists(source[i]))
            continue;
        QFile from(source[i]);
        // QFile::copy does not overwrite, so a current file that could not be moved aside also
        // ends in the undo.
        if (from.copy(current[i]))
            copied << current[i];
        else {
            ok = false;
            lifecycleLog(QStringLiteral("STORE"),
                         QStringLiteral("restoring backup %1 failed: %2").arg(source[i], from.errorString()));
        }
    }
    // After a success the moved-aside files stay next to the restored store.
    if (ok)
        return;
    // The copies have to go first, because a file cannot be renamed back onto a name that is still
    // in use.
    for (const QString& path : std::as_const(copied))
        QFile::remove(path);
    for (const auto& [original, aside] : std::as_const(movedAside))
        QFile::rename(aside, original);
}

// Picks the highest build that is not above the running one: with 400, 428 and 500 on disk, build
// 450 gets 428. Companions end in "-shm" or "-wal", read as 0 and never beat the starting value.
// On equal numbers the first path in sorted order stays. The result is a bare file name, or empty
// when nothing is found.
QString PVLStoreLifeCycle::lastUsedStore() const
{
    qint64 best = 0;
    QString bestPath;
    for (const QString& path : relativePathsBelow(m_dir)) {
        if (!path.contains(QLatin1String("_build_")))
            continue;
        const qint64 n = leadingNumber(QStringView(path).right(4));
        if (n > best && n <= m_buildNumber) {
            best = n;
            bestPath = path;
        }
    }
    if (!bestPath.isEmpty())
        return QFileInfo(bestPath).fileName();
    // Names without a build number count only when no numbered store was found; the v3 file wins
    // if both exist.
    for (const QString& old : {QStringLiteral("pvl_data_store.v3"), QStringLiteral("pvl_data_store.v2")}) {
        if (QFileInfo::exists(m_dir + QLatin1Char('/') + old))
            return old;
    }
    return {};
}

// The pattern covers the whole name, so companions and copies with an added suffix give 0, as does
// a number too large for 64 bits. Unlike the lookup above, it takes a build number of any length.
qint64 PVLStoreLifeCycle::buildNumberOf(const QString& storeFileName)
{
    static const QRegularExpression name(QStringLiteral("^pvl_data_store\\.version_[0-9_]+_build_([0-9]+)$"));
    const QRegularExpressionMatch match = name.match(storeFileName);
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

// Returns a name only while the running build has no store file of its own. Once that file exists,
// newer stores are no longer reported. Only the folder itself is searched, not what lies below it.
QString PVLStoreLifeCycle::newerBuildStore() const
{
    if (QFileInfo::exists(storePath()))
        return {};
    qint64 newest = m_buildNumber;
    QString found;
    for (const QString& name : QDir(m_dir).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (const qint64 build = buildNumberOf(name); build > newest) {
            newest = build;
            found = name;
        }
    }
    return found;
}

void PVLStoreLifeCycle::switchToNewVersionDataStoreIfNecessary()
{
    UserDefaults& defaults = UserDefaults::standard();
    const QString newStore = m_storeFileName;
    // The flag only adds a log line here; the file on disk decides whether anything is copied.
    if (defaults.boolForKey(newStore))
        lifecycleLog(QStringLiteral("STORE"), QStringLiteral("The store already exists in udefs"));

    if (QFileInfo::exists(m_dir + QLatin1Char('/') + newStore)) {
        defaults.setBool(newStore, true);
        lifecycleLog(QStringLiteral("xw"), QStringLiteral("the new store already exists %1").arg(newStore));
        return;
    }

    const QString last = lastUsedStore();
    lifecycleLog(QStringLiteral("STORE"), QStringLiteral("last used store: %1, newStore: %2").arg(last, newStore));
    if (!last.isEmpty()) {
        const QStringList from = storeFilePaths(last);
        struct Step
        {
            const char* before;
            const char* after;
            QString suffix;
        };
        const Step steps[] = {
            {"copy %1 => %2", "copy %1 => %2 success", QString()},
            {"copy %1-shm => %2-shm", "copy-shm %1 => %2-shm success", QStringLiteral("-shm")},
            {"copy %1-wal => %2-wal", "copy-wal %1 => %2-wal success", QStringLiteral("-wal")},
        };
        // Index 0 is the main file and goes first, since the companions are worth nothing without
        // it.
        for (int i = 0; i < 3; ++i) {
            // A store closed cleanly has no "-shm" or "-wal"; there is nothing to copy then.
            if (i > 0 && !QFileInfo::exists(from[i]))
                continue;
            lifecycleLog(QStringLiteral("xw"), QString::fromLatin1(steps[i].before).arg(last, newStore));
            const std::optional<PVLError> error = createCopyOfFileAtPath(from[i], newStore + steps[i].suffix);
            if (error) {
                // The alert's hooks may return, so the loop must still end up in a sound state
                // afterwards. A failed companion does not stop the next one.
                showConvertError(*error);
                // Companions without their main file would be replayed into a new empty
                // store; they stay behind.
                if (i == 0)
                    break;
                continue;
            }
            lifecycleLog(QStringLiteral("xw"), QString::fromLatin1(steps[i].after).arg(last, newStore));
        }
    }
    // Also reached when there was nothing to copy or a copy failed; the next start looks for the
    // file again.
    defaults.setBool(newStore, true);
}

// Deletes an entry only if it passes all the checks below: it is older than the limit, is not the
// kept store, has no protected part in its path, belongs to a versioned store other than the
// running one, and names no recent build.
void PVLStoreLifeCycle::deleteLongNotUsed(const QString& keep)
{
    const QDateTime limit = QDateTime::fromMSecsSinceEpoch(qint64((clock().now() - kNotUsedSeconds) * 1000.0), Qt::UTC);
    QStringList recentBuilds;
    // If kKeptBuilds were 3, build 428 would list 428, 427 and 426. The second condition stops the
    // list at 0 for low build numbers.
    for (qint64 b = m_buildNumber; b > m_buildNumber - kKeptBuilds && b >= 0; --b)
        recentBuilds << QString::number(b);

    for (const QString& path : relativePathsBelow(m_dir)) {
        const QString full = m_dir + QLatin1Char('/') + path;
        const QFileInfo info(full);
        const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
        // An entry without a readable date is kept. One that went with its folder earlier in this
        // loop no longer exists and is skipped here too.
        if (!modified.isValid() || modified >= limit)
            continue;
        // Tested as a part of the path, so the companions of the kept store stay with it.
        if (!keep.isEmpty() && path.contains(keep))
            continue;
        if (std::any_of(kNeverDeleted.begin(), kNeverDeleted.end(), [&](const QString& s) { return path.contains(s); }))
            continue;
        if (!path.contains(QLatin1String("pvl_data_store.version")) || path.contains(m_storeFileName))
            continue;
        // The numbers are unpadded and matched anywhere in the path: "428" is found in
        // "build_0428" and in "build_0428-wal" alike.
        if (std::any_of(recentBuilds.begin(), recentBuilds.end(), [&](const QString& s) { return path.contains(s); }))
            continue;
        lifecycleLog(QStringLiteral("DEL"), QStringLiteral("Deleting file %1").arg(path));
        QString error;
        if (!removePath(full, &error))
            lifecycleLog(QStringLiteral("DEL"), QStringLiteral("Error deleting file %1").arg(error));
    }
}

// Starts the archive job and returns at once; an empty job comes back when the archive was already
// attempted. The caller keeps the job and waits for it before the store goes.
BackgroundJob PVLStoreLifeCycle::compressOldVersionBackups()
{
    UserDefaults& defaults = UserDefaults::standard();
    if (defaults.boolForKey(kDidCompressOldKey))
        return {};
    // Recorded before the work starts, so the archive is attempted once per user even
    // when the program ends while it is being written.
    defaults.setBool(kDidCompressOldKey, true);

    // Copied for the job, which therefore does not touch this object from its thread.
    const QString dir = m_dir;
    const QString storeName = m_storeFileName;
    return BackgroundJob([dir, storeName] {
        // No slash before the suffix: "/x/P" gives "/x/P_Backups/", a folder beside the one being
        // packed, so the archive does not take in itself or the snapshot.
        const QString tempFolder = dir + QStringLiteral("_Backups/");
        const QString backups = dir + QStringLiteral("/Backups/");
        const QString tempArchive = tempFolder + kArchiveName;
        const QString finalArchive = backups + kArchiveName;
        const QString tag = QStringLiteral("MIG");
        // Nothing is deleted on this path, nor when the working folder cannot be made or already
        // holds an archive.
        if (QFileInfo::exists(finalArchive)) {
            lifecycleLog(tag, QStringLiteral("backup already exists %1").arg(kArchiveName));
            return;
        }
        if (!QDir().mkpath(tempFolder) || QFileInfo::exists(tempArchive))
            return;
        // The store is open while this runs. Its files are never read here: closing a
        // file of the store in this process would cancel every lock SQLite holds on it,
        // and another program could then reset the store's shared memory under the
        // running program or remove its log. The archive gets a copy made through SQLite
        // instead, which holds what the log holds too.
        const QString snapshot = tempFolder + QStringLiteral("store-snapshot");
        // An empty value leaves the file out. The companions need no place in the archive, since
        // the snapshot already holds what the log holds.
        QHash<QString, QString> substitutes{{storeName + QStringLiteral("-shm"), QString()},
                                            {storeName + QStringLiteral("-wal"), QString()}};
        const QString storePath = dir + QLatin1Char('/') + storeName;
        if (!storeName.isEmpty() && QFileInfo(storePath).isFile()) {
            // A snapshot left by an interrupted run is removed before a new one is made.
            QFile::remove(snapshot);
            SqliteDatabase store;
            QString copyError;
            // A store that cannot be opened gets an error code of its own, so it falls into the
            // branch that leaves it out instead of having its bytes read.
            const int rc = store.open(storePath, &copyError) ? store.copyInto(snapshot, &copyError) : SQLITE_CANTOPEN;
            if (rc == SQLITE_OK) {
                substitutes.insert(storeName, snapshot);
            } else if (rc != SQLITE_NOTADB) {
                substitutes.insert(storeName, QString());
                lifecycleLog(tag, QStringLiteral("store left out of the archive: %1").arg(copyError));
            } // a file that is no database is held by no connection: its bytes go as they are
        }
        QString zipError;
        const bool zipped = zipDirectory(dir, tempArchive, &zipError, substitutes);
        QFile::remove(snapshot);
        // Returns before the loop below, so old backups are deleted only after they have been
        // packed.
        if (!zipped) {
            lifecycleLog(tag, QStringLiteral("ee %1").arg(zipError));
            return;
        }
        // The list is made once, before the first deletion, so it can name entries that are gone
        // by the time their turn comes.
        for (const QString& relative : relativePathsBelow(dir)) {
            if (!relative.contains(QLatin1String("oldVersionBackup")))
                continue;
            const QString path = dir + QLatin1Char('/') + relative;
            // exists() follows links and is false for a link whose target is gone; the second test
            // lets such a link still be deleted.
            if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
                continue; // went with a folder deleted before it
            lifecycleLog(tag, QStringLiteral("deleting %1").arg(path));
            QString error;
            if (!removePath(path, &error))
                lifecycleLog(tag, QStringLiteral("Error deleting file %1").arg(error));
        }
        QDir().mkpath(backups);
        if (!QFile::rename(tempArchive, finalArchive))
            lifecycleLog(tag, QStringLiteral("ee1 %1").arg(finalArchive));
        if (!QDir(tempFolder).removeRecursively())
            lifecycleLog(tag, QStringLiteral("ee2 %1").arg(tempFolder));
    });
}

// Copies source into the support folder under newName and returns nothing on success. An existing
// target makes it fail, because QFile::copy does not overwrite.
std::optional<PVLError> PVLStoreLifeCycle::createCopyOfFileAtPath(const QString& source, const QString& newName)
{
    // Checked here as well because the opening runs the switch, and with it this copy, before its
    // own check of the folder.
    if (std::optional<PVLError> error = createApplicationSupportDirectoryIfNeeded())
        return error;
    if (!QFileInfo::exists(source)) {
        lifecycleLog(QStringLiteral("xw"), QStringLiteral("file not available"));
        return PVLError::own(QStringLiteral("No such file"), QStringLiteral("There was no such file available"));
    }
    QFile from(source);
    if (from.copy(m_dir + QLatin1Char('/') + newName))
        return std::nullopt;
    return PVLError{QStringLiteral("PVLFileErrorDomain"), qint64(from.error()),
                    QStringLiteral("%1 could not be copied to %2: %3")
                        .arg(QFileInfo(source).fileName(), newName, from.errorString()),
                    from.errorString()};
}

// Blocks until the user answers, then calls the matching hook: index 0 restarts, any other answer
// quits. Where the hook is not set it just returns, and the caller goes on.
void PVLStoreLifeCycle::showConvertError(const PVLError& error)
{
    AlertRequest alert;
    alert.messageText = QStringLiteral("Error migrating data file.");
    alert.informativeText =
        QStringLiteral("Pivolan was unable to migrate its data file to the newest version. This can "
                       "be caused by wrong / broken file permissions for the %1 folder. Sometimes a "
                       "system restart fixes this. If you need help with this issue, please contact ")
            .arg(QLatin1Char(' ') + displayedApplicationSupportDirectory()) +
        kSupportAddress + QStringLiteral("\n\nThe following error was returned by the system: \n") +
        error.localizedDescription;
    alert.buttons = {QStringLiteral("Restart PVL & try again"),
                     QStringLiteral("Quit PVL (see documentation for more help)")};
    const AlertResponse response = desktop().runModalAlert(alert);
    if (response.buttonIndex == 0) {
        if (m_hooks.restartApp)
            m_hooks.restartApp();
    } else if (m_hooks.terminate) {
        m_hooks.terminate();
    }
}

void PVLStoreLifeCycle::exportDebugInfo()
{
    // The trailing slash lets the file names below be appended directly.
    const QString folder = Paths::desktopDirectory() + QStringLiteral("/PivolanDebug/");
    // The folder starts as a copy of the logs; when it exists already it is used as it is.
    copyDirectory(m_dir + QStringLiteral("/Logs"), folder);
    // Covers the case where there were no logs to copy. It must come after copyDirectory, which
    // refuses a target that already exists.
    QDir().mkpath(folder);

    const QStringList store = storeFilePaths(m_storeFileName);
    QFile wal(store[2]);
    const bool walCopied = wal.copy(folder + QFileInfo(store[2]).fileName());
    // Logged after a success too, with "(null)" in place of an error text.
    lifecycleLog(QStringLiteral("xw"),
                 QStringLiteral("error %1").arg(walCopied ? QStringLiteral("(null)") : wal.errorString()));
    // The results of these copies are not checked: a store closed cleanly has no companions, and
    // the folder is shown with whatever could be gathered.
    QFile::copy(store[1], folder + QFileInfo(store[1]).fileName());
    QFile::copy(store[0], folder + QFileInfo(store[0]).fileName());
    const QString preferences = UserDefaults::standard().persistentPath();
    QFile::copy(preferences, folder + QFileInfo(preferences).fileName());
    if (m_hooks.revealFolder)
        m_hooks.revealFolder(folder);
}

} // namespace pvl
