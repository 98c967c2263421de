/*
 * Runs PVLStoreLifeCycle against real files in a temporary support directory and checks what is
 * left on disk. The tests follow a store through its life: its name, the copy made for a new
 * build, clean-up of old builds, restoring a backup, the one-time archive and the debug export. A
 * typical test lays files with write(), calls one step, then compares the files, the defaults
 * keys, the alerts and the log lines. A store is up to three files, the main one and its -shm and
 * -wal companions, and much of what is checked is that these stay together. Most contents are
 * short marker texts, since the steps concerned move files without reading them as databases.
 */
#include "LifecycleTestSupport.h"

#include "platform/store/SqliteDatabase.h"
#include "PvlRunTool.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sqlite3.h>

class LifecycleFilesTest : public LifecycleTest
{ };

// Dots in the version become underscores and the build is padded with zeros to at least four
// digits: 3.4.1 with build 7 ends in version_3_4_1_build_0007. The padding never cuts, so build
// 12345 keeps its five digits. The displayed directory shortens the home path to a tilde, the form
// that the alert texts use.
TEST_F(LifecycleFilesTest, StoreFileNameCarriesVersionAndPaddedBuild)
{
    EXPECT_EQ(PVLStoreLifeCycle::storeFileNameFor("3.400", 1234), kRunning);
    EXPECT_EQ(PVLStoreLifeCycle::storeFileNameFor("3.4.1", 7), "pvl_data_store.version_3_4_1_build_0007");
    EXPECT_EQ(PVLStoreLifeCycle::storeFileNameFor("4", 12345), "pvl_data_store.version_4_build_12345");
    EXPECT_EQ(dir, homePath() + "/.local/share/Pivolan");
    EXPECT_EQ(lifeCycle().displayedApplicationSupportDirectory(), "~/.local/share/Pivolan");
}

// The copy is taken under the new build's name and the old files are not moved. Each file has its
// own content, so a companion copied to the wrong name would show. The defaults key that marks the
// step as done is the store's own file name.
TEST_F(LifecycleFilesTest, FirstStartOfNewBuildCopiesPreviousStoreWithCompanions)
{
    write(kPrevious, "main");
    write(kPrevious + "-shm", "shm");
    write(kPrevious + "-wal", "wal");
    lifeCycle().switchToNewVersionDataStoreIfNecessary();

    EXPECT_EQ(read(kRunning), "main");
    EXPECT_EQ(read(kRunning + "-shm"), "shm");
    EXPECT_EQ(read(kRunning + "-wal"), "wal");
    EXPECT_EQ(read(kPrevious), "main") << "the old copy stays as a fallback";
    EXPECT_TRUE(defaults->boolForKey(kRunning));
    EXPECT_TRUE(desktop.alertsShown().isEmpty());
    EXPECT_TRUE(logged.contains("xw|copy-wal " + kPrevious + " => " + kRunning + "-wal success"));
}

// A database that was closed in order may have neither companion. Their absence must not count as
// a failed copy, or every such user would get the error alert.
TEST_F(LifecycleFilesTest, CleanlyClosedPreviousStoreWithoutCompanionsCopiesWithoutAlert)
{
    write(kPrevious, "main");
    lifeCycle().switchToNewVersionDataStoreIfNecessary();
    EXPECT_EQ(read(kRunning), "main");
    EXPECT_FALSE(exists(kRunning + "-shm"));
    EXPECT_FALSE(exists(kRunning + "-wal"));
    EXPECT_TRUE(desktop.alertsShown().isEmpty());
    EXPECT_TRUE(defaults->boolForKey(kRunning));
}

// A store that already bears the running build's name wins over any older one, because copying
// again would throw away what the user changed since.
TEST_F(LifecycleFilesTest, ExistingStoreOfRunningBuildIsLeftAlone)
{
    write(kPrevious, "old");
    write(kRunning, "mine");
    lifeCycle().switchToNewVersionDataStoreIfNecessary();
    EXPECT_EQ(read(kRunning), "mine");
    EXPECT_TRUE(defaults->boolForKey(kRunning));
    EXPECT_TRUE(logged.contains("xw|the new store already exists " + kRunning));
}

// Candidates are ranked by build number and dropped when the build is above the running 1234. With
// builds 1300, 1100 and kPrevious present, 1300 is too new and kPrevious is the highest of the
// rest. The v2 and v3 names serve only when no numbered store qualifies, a companion file is not a
// store, and build 0000 does not count.
TEST_F(LifecycleFilesTest, LastUsedStoreTakesNewestBuildNotNewerThanRunning)
{
    struct Case
    {
        QStringList files;
        QString expected;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{"pvl_data_store.v2"}, "pvl_data_store.v2"},
        {{"pvl_data_store.v2", "pvl_data_store.v3"}, "pvl_data_store.v3"},
        // A newer build ran before: its store is never taken.
        {{"pvl_data_store.version_3_500_build_1300"}, ""},
        {{"pvl_data_store.version_3_500_build_1300", "pvl_data_store.v3"}, "pvl_data_store.v3"},
        {{kPrevious, kPrevious + "-wal", "pvl_data_store.version_3_500_build_1300",
          "pvl_data_store.version_3_0_build_1100"},
         kPrevious},
        {{kPrevious, kRunning}, kRunning},
        {{"pvl_data_store.version_3_0_build_0000"}, ""},
    };
    for (const Case& c : cases) {
        // Each case needs an empty directory; files left from the case before would be candidates
        // too.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        for (const QString& f : c.files)
            write(f, "x");
        SCOPED_TRACE(c.files.join(",").toStdString());
        EXPECT_EQ(lifeCycle().lastUsedStore(), c.expected);
    }
}

// A newer store is not a reason for the copy alert, and the step still counts as done: the key is
// set although nothing was copied.
TEST_F(LifecycleFilesTest, OnlyNewerBuildStoresMeansNothingIsCopied)
{
    write("pvl_data_store.version_3_500_build_1300", "newer");
    lifeCycle().switchToNewVersionDataStoreIfNecessary();
    EXPECT_FALSE(exists(kRunning));
    EXPECT_TRUE(desktop.alertsShown().isEmpty());
    EXPECT_TRUE(defaults->boolForKey(kRunning));
}

// Both buttons are tried in one test, the first restarting and the second terminating. The
// defaults key is already set when the second pass begins, yet the copy is attempted again, so the
// key alone does not hold the step back.
TEST_F(LifecycleFilesTest, FailedCopyShowsConvertErrorAndItsButtonsAct)
{
    for (int button : {0, 1}) {
        SCOPED_TRACE(button);
        QDir(dir).removeRecursively();
        write(kPrevious, "main");
        write(kPrevious + "-wal", "wal");
        // Blocks only the log's target. The main file can still be copied, which is why the
        // running store holds its content at the end of the pass.
        QDir().mkpath(dir + "/" + kRunning + "-wal"); // the copy cannot replace a folder
        events.clear();
        desktop.queueAlertResponse({button, false});
        // The desktop keeps the alerts of earlier passes, so the new one is found by counting from
        // here.
        const int before = desktop.alertsShown().size();

        lifeCycle().switchToNewVersionDataStoreIfNecessary();

        ASSERT_EQ(desktop.alertsShown().size(), before + 1);
        const AlertRequest alert = desktop.alertsShown().last();
        EXPECT_EQ(alert.messageText, "Error migrating data file.");
        // The two blanks before the path belong to the expected text; the comparison is exact.
        EXPECT_TRUE(alert.informativeText.contains("file permissions for the  ~/.local/share/Pivolan folder."));
        EXPECT_TRUE(alert.informativeText.contains("The following error was returned by the system: \n"));
        EXPECT_EQ(alert.buttons,
                  QStringList({"Restart PVL & try again", "Quit PVL (see documentation for more help)"}));
        EXPECT_EQ(events, QStringList{button == 0 ? "restart" : "terminate"});
        EXPECT_EQ(read(kRunning), "main");
        EXPECT_TRUE(defaults->boolForKey(kRunning)) << "the key is set once the step ends";
    }
}

// Here the main file fails while its log could be copied. The log must not stay under the new name
// alone, as SQLite would take it for the log of whatever store is created there next.
TEST_F(LifecycleFilesTest, FailedCopyOfStoreLeavesItsLogBehind)
{
    QDir().mkpath(dir + "/" + kPrevious); // a folder where the store should be: cannot be copied
    write(kPrevious + "-wal", "wal");
    desktop.queueAlertResponse({1, false});
    lifeCycle().switchToNewVersionDataStoreIfNecessary();
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_FALSE(exists(kRunning));
    EXPECT_FALSE(exists(kRunning + "-wal")) << "a log without its store would be replayed into a new one";
    EXPECT_TRUE(defaults->boolForKey(kRunning));
}

// The source is checked before anything is copied, and a missing one comes back as an error value
// and a log line, not as an alert. Domain, code and texts are compared literally, so changing any
// of them means changing this test.
TEST_F(LifecycleFilesTest, CopyOfMissingFileGivesNoSuchFileError)
{
    const std::optional<PVLError> error = lifeCycle().createCopyOfFileAtPath(dir + "/nothing", "x");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "YOUR_ERROR_DOMAIN");
    EXPECT_EQ(error->code, 9999);
    EXPECT_EQ(error->localizedDescription, "No such file");
    EXPECT_EQ(error->localizedFailureReason, "There was no such file available");
    EXPECT_TRUE(logged.contains("xw|file not available"));
}

TEST_F(LifecycleFilesTest, CopyCreatesMissingDirectoryButNotItsParents)
{
    const QString source = homePath() + "/source";
    // Written directly because the source lies outside the support directory. It has to be closed
    // before the copy, since the byte may still sit in the file's buffer.
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("s");
    f.close();
    QDir(dir).removeRecursively();
    // The result is an optional error, so false means that the copy was made.
    EXPECT_FALSE(lifeCycle().createCopyOfFileAtPath(source, "copy"));
    EXPECT_EQ(read("copy"), "s");

    // Only the last folder of the path is created. Here several levels above it are missing, so
    // the call returns an error.
    PVLStoreLifeCycle orphan(homePath() + "/no/such/parent/Pivolan", kRunning, 1234);
    EXPECT_TRUE(orphan.createCopyOfFileAtPath(source, "copy"));
}

// A file goes only if it passes every test: it is named like a store or companion, lies outside
// the excluded places, is not the last used store, is old enough and has a build outside the
// newest 35. With build 1234 running those are 1200 to 1234, so 1199 is the first that may go. The
// files here are 100 days old, apart from one of 89 days that stays.
TEST_F(LifecycleFilesTest, CleanUpDeletesOnlyLongUnusedStoresOfOldBuilds)
{
    const QString oldBuild = "pvl_data_store.version_3_0_build_1100";
    const QString lastUsed = "pvl_data_store.version_3_0_build_1150";
    // The order matters: the first four entries are those that must be deleted, and the expected
    // list is cut from the rest.
    const QStringList old = {
        oldBuild,
        oldBuild + "-wal",
        oldBuild + "-shm", // deleted
        "pvl_data_store.version_3_0_build_1199-wal", // deleted: just outside the 35 builds
        lastUsed,
        lastUsed + "-wal", // the last used store
        "pvl_data_store.version_3_0_build_1200", // the oldest of the 35 newest builds
        kRunning, // the running build
        "Files/pvl_data_store.version_3_0_build_1100", // excluded folders and names
        "Backups/pvl_data_store.version_3_0_build_1100",
        "pvl_data_store.version_3_0_build_1100nosync",
        "pvl_data_store.version_3_0_build_1100_SUPPORT/x",
        "pvl_user_variables.plist", // not a store
        "other_build_1000",
    };
    for (const QString& f : old) {
        write(f, "x");
        // Set after writing, as writing renews the modification time.
        age(f, 100);
    }
    write("pvl_data_store.version_3_0_build_1050", "recent"); // 89 days: kept
    age("pvl_data_store.version_3_0_build_1050", 89);

    lifeCycle().deleteLongNotUsed(lastUsed);

    // Drops the four deleted entries. The list is then sorted to match the order in which
    // filesBelow() reports.
    QStringList expected = old.mid(4);
    expected << "pvl_data_store.version_3_0_build_1050";
    expected.sort();
    EXPECT_EQ(filesBelow(), expected);
    EXPECT_TRUE(logged.contains("DEL|Deleting file " + oldBuild));
    EXPECT_FALSE(logged.join("\n").contains("Error deleting"));
}

TEST_F(LifecycleFilesTest, CleanUpWithRealAgesFromTouch)
{
    // Modification times made by the system's own tool, against the real date.
    clock.setNow(double(QDateTime::currentSecsSinceEpoch()));
    // touch counts its days from the system's date, so the test clock had to be moved there first.
    // Both builds are far below 1200, which leaves age as the only difference: 100 days goes, 80
    // days stays.
    write("pvl_data_store.version_3_0_build_1100", "x");
    write("pvl_data_store.version_3_0_build_1101", "x");
    ASSERT_EQ(QProcess::execute("touch", {"-d", "100 days ago", dir + "/pvl_data_store.version_3_0_build_1100"}), 0);
    ASSERT_EQ(QProcess::execute("touch", {"-d", "80 days ago", dir + "/pvl_data_store.version_3_0_build_1101"}), 0);
    // No last used store is named, so none is exempt on that ground.
    lifeCycle().deleteLongNotUsed(QString());
    EXPECT_EQ(filesBelow(), QStringList{"pvl_data_store.version_3_0_build_1101"});
}

// The key names a path relative to the support directory and is removed by the restore, so the
// next start does not restore again. The store in use is renamed, not deleted, and can still be
// recovered by hand.
TEST_F(LifecycleFilesTest, BackupRestoreMovesCurrentStoreAsideAndConsumesKey)
{
    for (const QString& s : {QString(), QString("-shm"), QString("-wal")}) {
        // The suffix is part of the content, so a file that lands under another one's name is
        // noticed.
        write(kRunning + s, "current" + s.toUtf8());
        write("Backups/saved" + s, "backup" + s.toUtf8());
    }
    defaults->setString("PVLBackupToRestore", "Backups/saved");

    lifeCycle().restoreBackup();

    EXPECT_FALSE(defaults->hasKey("PVLBackupToRestore"));
    for (const QString& s : {QString(), QString("-shm"), QString("-wal")})
        EXPECT_EQ(read(kRunning + s), "backup" + s.toUtf8());
    // The moved-aside files carry one UUID after their own names.
    const QStringList aside = filesBelow().filter(
        QRegularExpression("^" + QRegularExpression::escape(kRunning) + "(-shm|-wal)?[0-9A-F-]{36}$"));
    ASSERT_EQ(aside.size(), 3);
    // A UUID in text form has 36 characters. It comes after the companion's suffix, as in name-wal
    // followed by the UUID, and taking it from one file and finding the other two with it proves
    // that all three share it.
    const QString uuid = aside[0].right(36);
    EXPECT_EQ(read(kRunning + uuid), "current");
    EXPECT_EQ(read(kRunning + "-wal" + uuid), "current-wal");
    EXPECT_EQ(read(kRunning + "-shm" + uuid), "current-shm");
}

// The backup does not exist, so the files already moved aside have to come back under their old
// names. The full listing shows that no copy with a UUID remains. The key is removed here too, or
// each start would repeat the failed restore.
TEST_F(LifecycleFilesTest, FailedBackupRestorePutsCurrentStoreBack)
{
    write(kRunning, "current");
    write(kRunning + "-wal", "current-wal");
    defaults->setString("PVLBackupToRestore", "Backups/gone");

    lifeCycle().restoreBackup();

    EXPECT_FALSE(defaults->hasKey("PVLBackupToRestore"));
    EXPECT_EQ(filesBelow(), QStringList({kRunning, kRunning + "-wal"}));
    EXPECT_EQ(read(kRunning), "current");
    EXPECT_EQ(read(kRunning + "-wal"), "current-wal");
}

// All files of the current store have to move aside, even those for which the backup has no
// counterpart.
TEST_F(LifecycleFilesTest, BackupWithoutCompanionsReplacesStoreAndItsCompanions)
{
    write(kRunning, "current");
    write(kRunning + "-wal", "current-wal");
    write("saved", "backup");
    defaults->setString("PVLBackupToRestore", "saved");
    lifeCycle().restoreBackup();
    EXPECT_EQ(read(kRunning), "backup");
    EXPECT_FALSE(exists(kRunning + "-wal")) << "the current log must not be replayed into the backup";
}

// After archiving, the old-version backups are removed from the directory, while the store and the
// attached files are both archived and kept. The archive is built in a folder beside the support
// directory, named with _Backups, which must be gone at the end.
TEST_F(LifecycleFilesTest, OneTimeArchiveHoldsDirectoryAndIsMadeOnce)
{
    write(kRunning, "store");
    write("Files/attached.txt", "file");
    write("oldVersionBackup_3_0/pvl_data_store.v3", "old");
    write("pvl_data_store.oldVersionBackup", "old");

    // The work runs in the background and returns a future; without the wait the checks would race
    // with it.
    lifeCycle().compressOldVersionBackups().waitForFinished();

    const QString archive = dir + "/Backups/OldVersionBackups1.zip";
    ASSERT_TRUE(QFileInfo::exists(archive));
    EXPECT_FALSE(QFileInfo::exists(dir + "_Backups"));
    // This flag, not the presence of the archive, stops the second run below, where the archive
    // has been deleted.
    EXPECT_TRUE(defaults->boolForKey("PVLDidCompressOld"));
    EXPECT_EQ(filesBelow(), QStringList({"Backups/OldVersionBackups1.zip", "Files/attached.txt", kRunning}));

    const PvlToolRun test = pvlRunTool("unzip", {"-t", archive});
    EXPECT_TRUE(test.ok()) << test.describe() << test.output().toStdString();
    // With -Z1 unzip prints the bare member names, one to a line.
    const PvlToolRun list = pvlRunTool("unzip", {"-Z1", archive});
    ASSERT_TRUE(list.ok()) << list.describe();
    const QStringList names = list.output().split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(names.contains(kRunning));
    EXPECT_TRUE(names.contains("Files/attached.txt"));
    EXPECT_TRUE(names.contains("oldVersionBackup_3_0/pvl_data_store.v3"));

    // Never again for this user, whatever the store says.
    QFile::remove(archive);
    lifeCycle().compressOldVersionBackups().waitForFinished();
    EXPECT_FALSE(QFileInfo::exists(archive));
}

// The archive is made while the program holds its store open in write-ahead-log mode.
// Reading the store's files directly would cancel the locks of every connection of this
// process on them, after which another program may take the store for its own.
TEST_F(LifecycleFilesTest, OneTimeArchiveCopiesTheOpenStoreWithoutTouchingItsLocks)
{
    const QString sqlite3 = QStandardPaths::findExecutable("sqlite3");
    ASSERT_FALSE(sqlite3.isEmpty()) << "sqlite3 is listed in scripts/common.sh";
    write("Files/attached.txt", "file");
    // This connection stays open to the end of the test, so its locks should be in force during
    // the archiving and after it.
    pvl::SqliteDatabase open;
    QString error;
    ASSERT_TRUE(open.open(dir + "/" + kRunning, &error)) << error.toStdString();
    // In write-ahead-log mode a small insert stays in the -wal file until a checkpoint. Copying
    // only the main file would therefore miss the row that is looked for below.
    ASSERT_TRUE(
        open.exec("PRAGMA journal_mode=WAL; CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('in the log');", &error))
        << error.toStdString();
    ASSERT_TRUE(exists(kRunning + "-wal"));
    ASSERT_TRUE(exists(kRunning + "-shm"));

    lifeCycle().compressOldVersionBackups().waitForFinished();

    // Another program wanting the store to itself is still refused.
    const PvlToolRun other =
        pvlRunTool(sqlite3, {dir + "/" + kRunning, "PRAGMA locking_mode=EXCLUSIVE; SELECT count(*) FROM t;"});
    // Checked apart from the exit code, because a tool that never ran to its end would also look
    // like a refusal.
    ASSERT_TRUE(other.finished) << other.describe();
    EXPECT_NE(other.exitCode, 0) << "the store's locks were lost: " << other.output().toStdString();

    // The archive holds a whole copy of the store (with what was in its log), and neither
    // the log nor the shared memory.
    const QString archive = dir + "/Backups/OldVersionBackups1.zip";
    const PvlToolRun list = pvlRunTool("unzip", {"-Z1", archive});
    ASSERT_TRUE(list.ok()) << list.describe();
    const QStringList names = list.output().split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(names.contains(kRunning)) << names.join(' ').toStdString();
    EXPECT_TRUE(names.contains("Files/attached.txt"));
    EXPECT_FALSE(names.contains(kRunning + "-wal"));
    EXPECT_FALSE(names.contains(kRunning + "-shm"));
    // The copy of the store has to appear under the store's own name, not under this one.
    EXPECT_FALSE(names.contains("store-snapshot"));
    const QString extracted = homePath() + "/extracted";
    const PvlToolRun extract = pvlRunTool("unzip", {"-q", archive, kRunning, "-d", extracted});
    ASSERT_TRUE(extract.ok()) << extract.describe();
    // Reading the row from the extracted file alone proves that the log's content was merged into
    // the copy.
    const PvlToolRun reader = pvlRunTool(sqlite3, {"-readonly", extracted + "/" + kRunning, "SELECT v FROM t;"});
    ASSERT_TRUE(reader.ok()) << reader.describe();
    EXPECT_EQ(reader.output(), "in the log");
    EXPECT_FALSE(QFileInfo::exists(dir + "_Backups"));
}

// Here the finished archive is what stops the work. The old backup is not deleted either, since
// this run has not put it into an archive.
TEST_F(LifecycleFilesTest, ArchiveIsNotRemadeWhenFinalArchiveExists)
{
    write("Backups/OldVersionBackups1.zip", "earlier");
    write("pvl_data_store.oldVersionBackup", "old");
    lifeCycle().compressOldVersionBackups().waitForFinished();
    EXPECT_EQ(read("Backups/OldVersionBackups1.zip"), "earlier");
    EXPECT_TRUE(exists("pvl_data_store.oldVersionBackup"));
    EXPECT_TRUE(logged.contains("MIG|backup already exists OldVersionBackups1.zip"));
}

// Logs, store files and the preferences file all land side by side in one folder on the desktop,
// which is then shown to the user.
TEST_F(LifecycleFilesTest, DebugExportCopiesLogsStoreAndPreferences)
{
    write("Logs/a.log", "log");
    write(kRunning, "store");
    write(kRunning + "-wal", "wal");
    defaults->setBool("something", true);
    // Writes the defaults out, so that there is a preferences file to copy.
    defaults->synchronize();

    lifeCycle().exportDebugInfo();

    const QString folder = homePath() + "/Desktop/PivolanDebug/";
    QStringList names = QDir(folder).entryList(QDir::Files);
    names.sort();
    EXPECT_EQ(names, QStringList({"a.log", "com.diduzuro.Pivolan.plist", kRunning, kRunning + "-wal"}));
    EXPECT_EQ(events, QStringList{"reveal " + folder});

    // A second export into the existing folder still brings the current store.
    QFile::remove(folder + kRunning);
    // The folder and its other files exist already, and that must not keep the missing store from
    // being copied.
    lifeCycle().exportDebugInfo();
    EXPECT_TRUE(QFileInfo::exists(folder + kRunning));
}
