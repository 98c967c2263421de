// The backup sheet: the list made from real store files dated with touch, the choice
// recorded only by Restore, and the restore of that choice at the next store opening.

#include "PresetTestSupport.h"

#include "model/lifecycle/PVLStoreLifeCycle.h"
#include "platform/core/Paths.h"
#include "presets/PVLBackupRestorer.h"
#include "PvlRunTool.h"

#include <QComboBox>
#include <QProcess>

namespace {

class BackupRestorerTest : public PresetTest
{
protected:
    // The application's folder, also while no delegate is there.
    QString dir() { return pvl::Paths::applicationSupportDirectory(); }
    // A copy of the live store under name (relative), its companions as listed, dated.
    void copyStore(const QString& name, const QString& date, const QStringList& companions = {})
    {
        const QString path = dir() + "/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(QFile::copy(storePath(), path)) << name.toStdString();
        touch(path, date);
        for (const QString& c : companions) {
            writeFile(path + c, "companion");
            touch(path + c, date);
        }
    }
    static void touch(const QString& path, const QString& date)
    {
        const PvlToolRun run = pvlRunTool("touch", {"-d", date, path});
        ASSERT_TRUE(run.ok()) << run.describe();
    }
    void reopen()
    {
        delegate.reset();
        delegate = std::make_unique<PivolanAppDelegate>();
        delegate->setBundleVersion(QStringLiteral("4.2"), 1);
        delegate->storeEngines().contextTracker = &engines;
        delegate->storeEngines().touchBar = &engines;
        ASSERT_TRUE(context());
    }
    static QStringList files(const QList<PVLBackupRestorer::Backup>& list)
    {
        QStringList out;
        for (const auto& b : list)
            out << b.file;
        return out;
    }
};

TEST_F(BackupRestorerTest, TheListHoldsStoreCopiesNewestFirstAndNothingElse)
{
    masterPresetNamed("Now");
    const QString live = delegate->storeFileName();
    writeFile(storePath() + "-wal", "live"); // the store in use is never offered
    copyStore("pvl_data_store.version_4_1_build_0007", "2024-01-01 10:00", {"-wal", "-shm"});
    copyStore("pvl_data_store.version_4_0_build_0003", "2023-06-01 10:00"); // closed cleanly: no -wal
    copyStore("Backups/pvl_data_store.version_3_9_build_0001", "2022-03-01 10:00", {"-wal"});
    // Dated by its newest companion.
    copyStore("pvl_data_store.v3", "2020-01-01 10:00", {"-shm"});
    touch(dir() + "/pvl_data_store.v3-shm", "2024-05-01 10:00");
    // The clipboard history, a lone companion and other files are no store copies.
    writeFile(dir() + "/PVLClipboardManager.sqlite", "clip");
    writeFile(dir() + "/PVLClipboardManager.sqlite-wal", "clip");
    writeFile(dir() + "/pvl_data_store.version_9_9_build_0001-wal", "orphan");
    writeFile(dir() + "/notes.txt", "text");

    const QList<PVLBackupRestorer::Backup> list = PVLBackupRestorer::createFileList(dir(), live);
    EXPECT_FALSE(files(list).contains(live));
    PVLBackupRestorer sheet(dir(), live);
    EXPECT_EQ(files(sheet.backups()),
              (QStringList{"pvl_data_store.v3", "pvl_data_store.version_4_1_build_0007",
                           "pvl_data_store.version_4_0_build_0003", "Backups/pvl_data_store.version_3_9_build_0001"}));
    EXPECT_EQ(sheet.backups().first().path, dir() + "/pvl_data_store.v3");
    ASSERT_EQ(sheet.backupPopupButton()->count(), 4);
    EXPECT_TRUE(
        sheet.backupPopupButton()->itemText(2).startsWith("pvl_data_store.version_4_0_build_0003 - Last Modified: "));
}

TEST_F(BackupRestorerTest, OnlyRestoreRecordsTheChosenCopyWhichTheNextStartPutsInPlace)
{
    masterPresetNamed("Old");
    reopen(); // closed cleanly: the store file holds everything
    copyStore("Backups/pvl_data_store.version_3_9_build_0001", "2022-03-01 10:00");
    presetNamed("Old")->setName("New");
    delegate->saveAction();
    int restarts = 0;

    // Picking an item and cancelling records nothing.
    {
        PVLBackupRestorer sheet(dir(), delegate->storeFileName());
        sheet.setRestartHandler([&] { ++restarts; });
        sheet.backupPopupButton()->setCurrentIndex(0);
        sheet.cancel();
    }
    EXPECT_FALSE(pvl::UserDefaults::standard().hasKey("PVLBackupToRestore"));
    EXPECT_EQ(restarts, 0);

    {
        PVLBackupRestorer sheet(dir(), delegate->storeFileName());
        sheet.setRestartHandler([&] { ++restarts; });
        sheet.restore();
        EXPECT_EQ(sheet.result(), 1);
    }
    EXPECT_EQ(pvl::UserDefaults::standard().stringForKey("PVLBackupToRestore"),
              "Backups/pvl_data_store.version_3_9_build_0001");
    EXPECT_EQ(restarts, 1);

    // The next start: the copy with its relative path is the store again.
    const QString store = storePath();
    const QString name = delegate->storeFileName();
    delegate.reset();
    pvl::PVLStoreLifeCycle(dir(), name, 1).restoreBackup();
    reopen();
    EXPECT_TRUE(presetNamed("Old"));
    EXPECT_FALSE(presetNamed("New"));
    EXPECT_FALSE(pvl::UserDefaults::standard().hasKey("PVLBackupToRestore"));
}

TEST_F(BackupRestorerTest, ANameOutsideTheFolderIsNeverRestored)
{
    masterPresetNamed("Mine");
    const QString name = delegate->storeFileName();
    const QString outside = homePath() + "/elsewhere.sqlite";
    ASSERT_TRUE(QFile::copy(storePath(), outside));
    delegate.reset();
    for (const QString& bad :
         {outside, QString("../../elsewhere.sqlite"), QString("Backups/../../../elsewhere.sqlite")}) {
        pvl::UserDefaults::standard().setString("PVLBackupToRestore", bad);
        pvl::PVLStoreLifeCycle(dir(), name, 1).restoreBackup();
        EXPECT_FALSE(pvl::UserDefaults::standard().hasKey("PVLBackupToRestore"));
        // The store in use stayed where it was.
        EXPECT_TRUE(QFileInfo::exists(dir() + "/" + name)) << bad.toStdString();
        EXPECT_EQ(QDir(dir()).entryList({name + "?*"}, QDir::Files), QStringList()) << bad.toStdString();
    }
}

} // namespace
