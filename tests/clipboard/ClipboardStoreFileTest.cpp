// The history's file as outside tools see it: sqlite3 finds it sound, stat shows it and
// its companions private, grep finds a deleted clip's text nowhere, and a damaged file
// leaves the history in memory. The failure is in the program's log.

#include "ClipboardTestSupport.h"

#include "app/PVLLog.h"
#include "app/PVLLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using pvl::Pasteboard;

class ClipboardStoreFileTest : public ClipboardStoreFixture
{
protected:
    QString companion(const char* suffix) const { return store->storePath() + QLatin1String(suffix); }
    void startLog()
    {
        logger = std::make_shared<PVLLogger>(homePath() + "/logs");
        PVLLogAddLogger(logger);
    }
    // What was logged since startLog(); the logger is removed.
    QString loggedText()
    {
        PVLLogRemoveLogger(logger);
        QString log;
        for (const QString& logFile : logger->sortedLogFilePaths()) {
            QFile f(logFile);
            f.open(QIODevice::ReadOnly);
            log += QString::fromUtf8(f.readAll());
        }
        return log;
    }
    std::shared_ptr<PVLLogger> logger;

    // How many lines of the file hold the text (grep -c); -1 when grep could not run.
    static int linesWith(const QString& path, const QString& text)
    {
        const auto out = run("grep", {"-c", "-a", "-F", text, path});
        return out ? out->trimmed().toInt() : -1;
    }
};

TEST_F(ClipboardStoreFileTest, TheFileIsSoundPrivateAndInWriteAheadMode)
{
    openStore();
    for (int i = 0; i < 20; ++i)
        addClip({pvl::PasteboardItem{{Pasteboard::kPlainText, QByteArray(1024, 'x')},
                                     {Pasteboard::kHTML, "<b>" + QByteArray(1024, 'y') + "</b>"}}},
                i);
    EXPECT_EQ(store->storePath(), QDir(homePath()).filePath(".local/share/Pivolan/PVLClipboardManager.sqlite"));
    for (const char* suffix : {"", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        ASSERT_TRUE(QFile::exists(companion(suffix)));
        EXPECT_EQ(run("stat", {"-c", "%a", companion(suffix)}), "600\n");
    }
    EXPECT_EQ(run("sqlite3", {store->storePath(), "PRAGMA integrity_check"}), "ok\n");
    EXPECT_EQ(run("sqlite3", {store->storePath(), "PRAGMA journal_mode"}), "wal\n");
    EXPECT_EQ(run("sqlite3", {store->storePath(), "SELECT count(*) FROM PVLClip JOIN PVLClipData ON clip = id"}),
              "20\n");
    // A file made readable by others before is made private again when opened.
    const QString path = store->storePath();
    store.reset();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    ASSERT_EQ(run("stat", {"-c", "%a", path}), "604\n");
    openStore();
    EXPECT_EQ(run("stat", {"-c", "%a", companion("")}), "600\n");
}

TEST_F(ClipboardStoreFileTest, TheLogIsMovedIntoTheFileAndStartedAfreshAwayFromTheCommits)
{
    openStore();
    addClip(text("first"));
    store->waitForLogWork();
    const QString log = companion("-wal");
    store.reset();
    ASSERT_FALSE(QFile::exists(log) && QFileInfo(log).size() > 0);

    // Opened again: the log is started (its header written and synced) before any copy.
    openStore();
    store->waitForLogWork();
    EXPECT_GE(QFileInfo(companion("-wal")).size(), 32);

    // Every so many commits the log goes into the file and is written again from its
    // start: it stays the size of one round, however many rounds there are.
    qint64 largest = 0;
    for (int round = 0; round < 8; ++round) {
        for (int i = 0; i < PVLClipboardCoreData::kCommitsPerLogCycle; ++i)
            addClip(text(QString(1500, QChar(u'a' + round)) + QString::number(i)));
        store->waitForLogWork();
        largest = std::max(largest, QFileInfo(companion("-wal")).size());
    }
    EXPECT_LT(largest, 2 * 1024 * 1024);
    EXPECT_EQ(run("sqlite3", {store->storePath(), "SELECT count(*) FROM PVLClip"}),
              QString::number(1 + 8 * PVLClipboardCoreData::kCommitsPerLogCycle) + "\n");
    EXPECT_EQ(run("sqlite3", {store->storePath(), "PRAGMA integrity_check"}), "ok\n");
}

TEST_F(ClipboardStoreFileTest, DeletedAndExpiredClipsLeaveNoTraceInTheFileOrItsLog)
{
    openStore();
    const QString marker = QStringLiteral("secret-marker-4711");
    const QString expiring = QStringLiteral("expired-marker-0815");
    for (int i = 0; i < 5; ++i)
        addClip(text(QStringLiteral("filler %1 ").arg(i) + QString(3000, 'f')), i);
    const PVLClipPtr secret = addClip({pvl::PasteboardItem{{Pasteboard::kPlainText, marker.toUtf8()},
                                                           {Pasteboard::kHTML, ("<i>" + marker + "</i>").toUtf8()}}});
    addClip(text(expiring + QString(5000, 'e')), 30 * 86400);
    const auto found = [&](const QString& text) {
        return linesWith(companion(""), text) + linesWith(companion("-wal"), text);
    };
    ASSERT_GT(found(marker), 0);
    ASSERT_GT(found(expiring), 0);
    store->deleteClipping(secret);
    defaults->setInteger(PVLClipboardCoreData::kDaysToKeepHistoryKey, 14);
    store->deleteTooOld();
    advance(0);
    EXPECT_EQ(linesWith(companion(""), marker), 0);
    EXPECT_EQ(linesWith(companion("-wal"), marker), 0);
    EXPECT_EQ(linesWith(companion(""), expiring), 0);
    EXPECT_EQ(linesWith(companion("-wal"), expiring), 0);
    EXPECT_EQ(store->lastClippings(10).size(), 5);
    EXPECT_EQ(run("sqlite3", {store->storePath(), "PRAGMA integrity_check"}), "ok\n");
}

TEST_F(ClipboardStoreFileTest, ADamagedFileKeepsTheHistoryInMemoryAndIsLogged)
{
    startLog();
    const QString folder = QDir(homePath()).filePath(".local/share/Pivolan");
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(PVLClipboardCoreData::kFileName);
    QByteArray garbage(8192, '\x5a');
    garbage.replace(0, 16, "not a database!!");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(garbage);
    file.close();

    openStore();
    EXPECT_FALSE(store->isStoreLoaded());
    EXPECT_EQ(completions, 1);
    const PVLClipPtr clip = addClip(text("kept in memory"), 100);
    EXPECT_EQ(store->lastClippings(5).size(), 1);
    EXPECT_EQ(clip->stringForItem(), "kept in memory");
    // The expiry does nothing without the file.
    defaults->setInteger(PVLClipboardCoreData::kDaysToKeepHistoryKey, 0);
    store->deleteTooOld();
    advance(0);
    EXPECT_EQ(store->lastClippings(5).size(), 1);
    // The damaged file is left as it was.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);

    const QString log = loggedText();
    EXPECT_TRUE(log.contains("Failed to initalize persistent store: file is not a database")) << log.toStdString();
}

TEST_F(ClipboardStoreFileTest, AFailedSaveIsLoggedWithSQLitesErrorAndWritesNothingHalf)
{
    openStore();
    addClip(text("before"), 10);
    startLog();
    // Another program breaks the file's layout under the running store (once the log
    // work that follows the opening has let go of the file: sqlite3 does not wait for it).
    store->waitForLogWork();
    ASSERT_TRUE(run("sqlite3", {store->storePath(), "DROP TABLE PVLClipData"}));
    addClip(text("lost"));
    const QString log = loggedText();
    EXPECT_TRUE(log.contains("Failed to save the clipboard history (insert): no such table: PVLClipData"))
        << log.toStdString();
    // The insert was rolled back whole: no clip without its payload.
    EXPECT_EQ(previews(store->lastClippings(5)), QStringList{"before"});
}

} // namespace
