/*
 * Keeps the clipboard history in SQLite: a row with what a list shows in one table, the payload in
 * another. The store starts on an in-memory database so that clips can be taken at once; open()
 * later copies them into the file and swaps the databases. A change is saved in a transaction
 * first, then put into the clip object, then told to the followers, so an object does not run
 * ahead of its row. m_clips maps row ids to weak pointers, which gives a row one shared object for
 * as long as somebody holds it. The write-ahead log is moved into the file by a background job
 * after a number of commits, and emptied at once after a deletion.
 */
#include "clipboard/PVLClipboardCoreData.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "clipboard/PVLClipFiles.h"
#include "clipboard/PVLPasteboardItemCoding.h"
#include "clipboard/PVLRTFReader.h"
#include "platform/core/Clock.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteDatabase.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QUuid>

#include <sqlite3.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using pvl::Pasteboard;

// The statements run on the in-memory database and on the file alike, so both have the same
// columns and moveRowsInto() can copy between them. Payloads have their own table, so that reading
// a list does not touch them. Dates are seconds since the epoch.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS PVLClip ("
    " id INTEGER PRIMARY KEY, uuid TEXT NOT NULL, date REAL NOT NULL, copiedFrom TEXT,"
    " favorite INTEGER NOT NULL DEFAULT 0, modified INTEGER NOT NULL DEFAULT 0,"
    " previewText TEXT, previewImage BLOB)",
    // Both lists and the expiry select by the favourite mark and go by date.
    "CREATE INDEX IF NOT EXISTS PVLClip_favorite_date ON PVLClip(favorite, date)",
    // The clipboard window lists all clips by date, its first page at once.
    "CREATE INDEX IF NOT EXISTS PVLClip_date ON PVLClip(date)",
    "CREATE TABLE IF NOT EXISTS PVLClipData ("
    " clip INTEGER PRIMARY KEY REFERENCES PVLClip(id) ON DELETE CASCADE, data BLOB)",
};

// The order matters: clipsOf() and moveRowsInto() read these columns by position, 0 for the id up
// to 7 for the preview image, and moveRowsInto() adds the payload as column 8.
constexpr const char* kClipColumns = "id, uuid, date, copiedFrom, favorite, modified, previewText, previewImage";

// The file and whatever companions SQLite keeps beside it.
constexpr const char* kCompanions[] = {"", "-wal", "-shm", "-journal"};

constexpr double kSecondsPerDay = 24 * 60 * 60;

// Seconds since the epoch with milliseconds as the fraction: 1500 ms gives 1.5. An invalid date
// stands for now, so calling this twice for one may give two different times.
double secondsOf(const QDateTime& date)
{
    return date.isValid() ? double(date.toMSecsSinceEpoch()) / 1000.0 : pvl::clock().now();
}

// The way back from secondsOf(), in UTC: 1.5 gives 1500 ms. The cast cuts off whatever lies below
// a millisecond.
QDateTime dateOf(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), Qt::UTC);
}

// IF NOT EXISTS leaves a table that is already there as it is, whatever its columns; that is why
// the columns are tried afterwards with queries that return no row.
bool createSchema(pvl::SqliteDatabase& db, QString* error)
{
    for (const char* statement : kSchema)
        if (!db.exec(QString::fromLatin1(statement), error))
            return false;
    // A file of another layout (an older or foreign model) fails here.
    return db.prepare(QStringLiteral("SELECT %1 FROM PVLClip LIMIT 0").arg(QLatin1String(kClipColumns)), error) &&
        db.prepare(QStringLiteral("SELECT clip, data FROM PVLClipData LIMIT 0"), error);
}

// The file exists and it and its companions are readable and writable by the user alone
// (SQLite gives new companions the mode of the file).
bool makePrivate(const QString& path, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    // The mode given here counts only for a file this call creates, and the umask can narrow it;
    // the fchmod() below also brings an existing file to 0600.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    // The empty suffix is the file itself. A companion that does not exist makes chmod() fail,
    // which is no error here.
    for (const char* suffix : kCompanions)
        ::chmod((native + suffix).constData(), 0600);
    return true;
}

// One clip with its payload as stored.
struct ClipRow
{
    QString uuid;
    // Seconds since the epoch, as secondsOf() gives them.
    double date = 0;
    QString copiedFrom; // null: none
    bool favorite = false;
    bool modified = false;
    QString previewText;
    QByteArray previewImage; // null: none
    QByteArray data; // null: none
};

// Keeps "none" and "empty" apart: a null string is stored as NULL, an empty one as a text of
// length 0.
void bindTextOrNull(pvl::SqliteStatement& statement, int index, const QString& text)
{
    if (text.isNull())
        statement.bindNull(index);
    else
        statement.bindText(index, text);
}

// The same distinction for bytes: a null array becomes NULL, an empty one goes to bindBlob().
void bindBlobOrNull(pvl::SqliteStatement& statement, int index, const QByteArray& blob)
{
    if (blob.isNull())
        statement.bindNull(index);
    else
        statement.bindBlob(index, blob);
}

// Inserts the clip and its payload (inside the caller's transaction); the new row id,
// 0 on failure.
qint64 insertClipRow(pvl::SqliteDatabase& db, const ClipRow& row, QString* error)
{
    // All three statements are prepared before the first one runs, so one that cannot be prepared
    // leaves nothing written. Once the clip row is in, a failure is undone by the caller's
    // rollback.
    auto clip = db.prepare(QStringLiteral("INSERT INTO PVLClip (uuid, date, copiedFrom, favorite, modified,"
                                          " previewText, previewImage) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                           error);
    // Not RETURNING: that makes every insert keep a statement journal.
    auto rowId = db.prepare(QStringLiteral("SELECT last_insert_rowid()"), error);
    // A payload row is written even when there is no data; it then holds NULL, which payload()
    // tells apart from a missing row.
    auto payload = db.prepare(QStringLiteral("INSERT INTO PVLClipData (clip, data) VALUES (?, ?)"), error);
    if (!clip || !rowId || !payload)
        return 0;
    clip->bindText(1, row.uuid);
    clip->bindDouble(2, row.date);
    bindTextOrNull(*clip, 3, row.copiedFrom);
    clip->bindInt(4, row.favorite);
    clip->bindInt(5, row.modified);
    bindTextOrNull(*clip, 6, row.previewText);
    bindBlobOrNull(*clip, 7, row.previewImage);
    // SQLite's message is taken at once: finishing the statements clears it.
    const auto failed = [&] {
        // A message already in `error` is the earlier cause and is kept.
        if (error && error->isEmpty())
            *error = db.errorMessage();
        return qint64(0);
    };
    // The id must be asked for after the insert and on the same connection: last_insert_rowid()
    // answers for the latest insert of its own connection. SQLite numbers the rows of an empty
    // table from 1, which leaves 0 free to mean failure.
    if (clip->step() != SQLITE_DONE || rowId->step() != SQLITE_ROW)
        return failed();
    const qint64 id = rowId->columnInt(0);
    payload->bindInt(1, id);
    bindBlobOrNull(*payload, 2, row.data);
    return payload->step() == SQLITE_DONE ? id : failed();
}

} // namespace

// ---- life ---------------------------------------------------------------------------------

PVLClipboardCoreData& PVLClipboardCoreData::sharedInstance()
{
    // Never destroyed: clips may outlive every other static.
    static auto* store = new PVLClipboardCoreData([] {
        // Calls sharedInstance() again, which must not happen while the static above is still
        // being initialized. The constructor therefore runs the completion from a deferred open(),
        // not directly.
        PVLLog(QLatin1String(kLogTag), "clipboard database has been initialized");
        PVLClipboardCoreData::sharedInstance().deleteTooOld();
    });
    return *store;
}

PVLClipboardCoreData::PVLClipboardCoreData(std::function<void()> completion, QString storeDirectory)
    : m_completion(std::move(completion))
{
    const QString folder = storeDirectory.isEmpty() ? pvl::Paths::applicationSupportDirectory() : storeDirectory;
    m_path = QDir(folder).filePath(QLatin1String(kFileName));
    // Clips live here until the file is open (and for good when it can't be).
    m_db = std::make_unique<pvl::SqliteDatabase>();
    QString error;
    // A failure here is only logged: the file may still open and take over.
    if (!m_db->open(QStringLiteral(":memory:"), &error) || !createSchema(*m_db, &error))
        PVLLog(QLatin1String(kLogTag), "in-memory clipboard history failed: %1", error);
    m_closedObserver =
        pvl::ScopedObserver(pvl::NotificationCenter::defaultCenter(),
                            pvl::NotificationCenter::defaultCenter().addObserver(
                                QLatin1String(kClosedNotification), nullptr, [this](const pvl::Notification&) {
                                    // The map holds weak pointers: an entry whose clip nobody
                                    // holds any more locks to null and is skipped.
                                    for (const auto& weak : std::as_const(m_clips))
                                        if (const PVLClipPtr clip = weak.lock())
                                            clip->tempPasteboardItems.reset();
                                }));
    // The store may be gone by the time the call comes. The weak pointer to m_alive has expired
    // then, and `this` is not touched.
    pvl::clock().callAfter(0, [this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock())
            open();
    });
}

PVLClipboardCoreData::~PVLClipboardCoreData()
{
    // Clips may outlive the store. Without a store pointer they cannot reach the destroyed object.
    for (const auto& weak : std::as_const(m_clips))
        if (const PVLClipPtr clip = weak.lock())
            clip->m_store = nullptr;
}

// When the file cannot be opened, m_db stays the in-memory database and m_loaded stays false,
// which also keeps expiry, checkpoints and log work off. The completion runs in both cases, after
// the followers have heard of the new row ids.
void PVLClipboardCoreData::open()
{
    QString error;
    if (!openFile(&error))
        PVLLog(QLatin1String(kLogTag), "Failed to initalize persistent store: %1\n%2", error, m_path);
    else
        tell({Change::Kind::Reloaded, nullptr, {}}); // the clips kept in memory got new row ids
    if (m_completion)
        m_completion();
}

// Everything is done on a local database, which replaces m_db only after the last step that can
// fail. An early return thus leaves the in-memory history in use. makePrivate() goes first, so
// that SQLite finds a file with the narrow mode instead of creating one itself.
bool PVLClipboardCoreData::openFile(QString* error)
{
    if (!makePrivate(m_path, error))
        return false;
    auto file = std::make_unique<pvl::SqliteDatabase>();
    if (!file->open(m_path, error))
        return false;
    {
        auto journal = file->prepare(QStringLiteral("PRAGMA journal_mode=WAL"), error);
        if (!journal || journal->step() != SQLITE_ROW || journal->columnText(0) != QLatin1String("wal")) {
            if (error->isEmpty())
                *error = file->errorMessage();
            return false;
        }
    }
    // Deleted clips are overwritten, not just unlinked: copies of passwords and the like
    // must not stay readable in free pages. Foreign-key checks stay off: payloads are
    // deleted with their clips by the same transaction, and the checks would make
    // every insert keep a statement journal.
    // The log is moved into the file by cycleLog(), not by the commit that fills it.
    if (!file->exec(QStringLiteral("PRAGMA secure_delete=ON; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0"),
                    error) ||
        !createSchema(*file, error))
        return false;
    // Once more, since SQLite may have made the log and its index after makePrivate() ran.
    for (const char* suffix : kCompanions)
        ::chmod(QFile::encodeName(m_path + QLatin1String(suffix)).constData(), 0600);
    if (!moveRowsInto(*file, error))
        return false;
    // The swap closes the in-memory database, so it must come after moveRowsInto(), which reads
    // from it. m_loaded is set before cycleLog(), which would otherwise return without doing
    // anything.
    m_db = std::move(file);
    m_loaded = true;
    cycleLog();
    return true;
}

// Clips stored before the file opened go into it, keeping their objects.
bool PVLClipboardCoreData::moveRowsInto(pvl::SqliteDatabase& target, QString* error)
{
    // Rows go over in the order of their ids, so clips keep their order among themselves, which
    // decides between equal dates. If the file's highest id is 40, the clips 1 and 2 become 41 and
    // 42.
    auto rows = m_db->prepare(QStringLiteral("SELECT %1, (SELECT data FROM PVLClipData WHERE clip = PVLClip.id)"
                                             " FROM PVLClip ORDER BY id")
                                  .arg(QLatin1String(kClipColumns)),
                              error);
    if (!rows || !target.exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    // Old row id to new row id.
    QHash<qint64, qint64> moved;
    while (rows->step() == SQLITE_ROW) {
        // Turns NULL back into a null string, so that bindTextOrNull() stores NULL again and not
        // an empty text.
        const auto textOrNull = [&](int column) {
            return rows->columnType(column) == SQLITE_NULL ? QString() : rows->columnText(column);
        };
        const auto blobOrNull = [&](int column) {
            return rows->columnType(column) == SQLITE_NULL ? QByteArray() : rows->columnBlob(column);
        };
        const ClipRow row{rows->columnText(1),     rows->columnDouble(2), textOrNull(3), rows->columnInt(4) != 0,
                          rows->columnInt(5) != 0, textOrNull(6),         blobOrNull(7), blobOrNull(8)};
        const qint64 id = insertClipRow(target, row, error);
        // One clip that cannot be copied undoes the whole copy: the file stays as it was, and the
        // objects still have their old ids.
        if (id == 0) {
            target.exec(QStringLiteral("ROLLBACK"), nullptr);
            return false;
        }
        moved.insert(rows->columnInt(0), id);
    }
    if (!target.exec(QStringLiteral("COMMIT"), error)) {
        target.exec(QStringLiteral("ROLLBACK"), nullptr);
        return false;
    }
    // Filled as a new map, since old and new ids may overlap. With one clip in the file, 1 becomes
    // 2 and 2 becomes 3; changed in place, the first move would overwrite the entry of the second
    // clip. This happens after the commit, so an object gets its new id once the row is really
    // there.
    QHash<qint64, std::weak_ptr<PVLClip>> clips;
    for (auto it = m_clips.begin(); it != m_clips.end(); ++it) {
        const PVLClipPtr clip = it.value().lock();
        // A clip nobody holds needs no entry; clipForRow() makes a new object when its row is
        // read.
        if (!clip || !moved.contains(it.key()))
            continue;
        clip->m_id = moved.value(it.key());
        clips.insert(clip->m_id, clip);
    }
    m_clips = clips;
    return true;
}

// ---- saving -------------------------------------------------------------------------------

bool PVLClipboardCoreData::transaction(const char* what, const std::function<bool(QString*)>& body)
{
    // Runs the body between BEGIN and COMMIT and answers true only once the commit has succeeded.
    // IMMEDIATE takes the write lock at the start, so a conflict with another connection, such as
    // that of the log job, shows before the body has done anything. `what` just names the action
    // in the log line.
    QString error;
    if (m_db->exec(QStringLiteral("BEGIN IMMEDIATE"), &error)) {
        if (body(&error) && m_db->exec(QStringLiteral("COMMIT"), &error)) {
            committed();
            return true;
        }
        // Read before the ROLLBACK, because SQLite keeps the message of the latest call only.
        if (error.isEmpty())
            error = m_db->errorMessage();
        m_db->exec(QStringLiteral("ROLLBACK"), nullptr);
    }
    PVLLog(QLatin1String(kLogTag), "Failed to save the clipboard history (%1): %2", QString::fromLatin1(what), error);
    return false;
}

// To be called after the commit of a deletion, not inside a transaction. TRUNCATE moves the log
// into the file and cuts it to length zero, so that the old content does not remain in the log.
// The in-memory database has no such log.
void PVLClipboardCoreData::checkpoint()
{
    if (!m_loaded)
        return;
    // The log work in flight would keep the log from being emptied (a deleted clip left
    // readable in it): it ends first.
    waitForLogWork();
    QString error;
    if (!m_db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), &error))
        PVLLog(QLatin1String(kLogTag), "clipboard history checkpoint failed: %1", error);
    cycleLog();
}

void PVLClipboardCoreData::committed()
{
    // Automatic checkpoints are switched off in openFile(), so without this count the log would
    // keep growing while clips are added and changed.
    if (++m_commitsSinceLogCycle >= kCommitsPerLogCycle)
        cycleLog();
}

void PVLClipboardCoreData::cycleLog()
{
    // exchange() tests and takes the flag in one step, so two jobs never run at once. m_loaded is
    // asked first: otherwise the flag could be taken with no job to give it back. When a job is
    // still running the count is not reset, so the next commit tries again.
    if (!m_loaded || m_logWorking->exchange(true))
        return;
    m_commitsSinceLogCycle = 0;
    // The job gets copies of the path and of the pointer to the flag, not `this`, and opens a
    // connection of its own, so it shares neither the store nor m_db with the main thread. Its
    // PASSIVE checkpoint does not wait for readers or writers but moves what it can.
    m_logJob = pvl::BackgroundJob([path = m_path, working = m_logWorking] {
        QString error;
        pvl::SqliteDatabase db;
        // The log is written again from its start only once all of it is in the file: a
        // write of the version number (unchanged) is what starts it, its header synced.
        const bool done = db.open(path, &error) && db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"), &error) &&
            db.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"), &error) &&
            db.exec(QStringLiteral("BEGIN IMMEDIATE"), &error) &&
            [&] {
                auto version = db.prepare(QStringLiteral("PRAGMA user_version"), &error);
                if (!version || version->step() != SQLITE_ROW)
                    return false;
                // Read and written back inside one IMMEDIATE transaction, so no other connection
                // can change the number in between.
                const qint64 v = version->columnInt(0);
                version.reset();
                return db.exec(QStringLiteral("PRAGMA user_version=%1").arg(v), &error);
            }() &&
            db.exec(QStringLiteral("COMMIT"), &error);
        if (!done) {
            // Ends the transaction if one was begun; otherwise it fails without effect. The log
            // keeps its content, and a later cycle tries again.
            db.exec(QStringLiteral("ROLLBACK"), nullptr);
            PVLLog(QLatin1String(kLogTag), "clipboard history log not moved into the file: %1", error);
        }
        *working = false;
    });
}

void PVLClipboardCoreData::forgetClips(const QList<qint64>& ids)
{
    // Call this after the deletion is committed. take() drops the map entry, and an object
    // somebody still holds gets id 0, the id of a clip without a row.
    for (qint64 id : ids)
        if (const PVLClipPtr clip = m_clips.take(id).lock()) {
            clip->m_id = 0;
            clip->tempPasteboardItems.reset();
        }
}

// ---- clips --------------------------------------------------------------------------------

PVLClipPtr PVLClipboardCoreData::addClippingWithDate(const QDateTime& date,
                                                     const std::optional<pvl::PasteboardItems>& clipData,
                                                     bool isFavorite, const QString& copiedFrom, bool modified)
{
    // The clip starts with id 0. If its row cannot be inserted it keeps that id, gets no map entry
    // and is not told to the followers, but the caller still receives the object and the update
    // notification is still posted.
    auto clip = PVLClipPtr(new PVLClip(this, 0));
    // Through seconds and back, so that an invalid date becomes now and the object has the
    // precision of the stored value.
    clip->date = dateOf(secondsOf(date));
    clip->copiedFrom = copiedFrom;
    clip->uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    clip->modified = modified;
    clip->favorite = isFavorite;
    // The previews come from the first item alone, while the archive below takes all items.
    // Missing clip data and an empty list are treated alike here.
    const std::optional<pvl::PasteboardItem> first =
        clipData && !clipData->isEmpty() ? std::optional(clipData->first()) : std::nullopt;
    clip->previewText = first ? stringForItem(*first) : QStringLiteral("-");
    if (first) {
        clip->previewImage = thumbnailDataForPasteboardItem(*first);
        // A file's icon is the second choice, for an item that has a file URL but gave no
        // thumbnail.
        const QString fileURL = first->stringForType(QLatin1String(Pasteboard::kFileURL));
        if (clip->previewImage.isNull() && !fileURL.isNull())
            clip->previewImage = PVLClipFiles::iconPreviewData(fileURL);
    }
    clip->previewText = clip->previewText.trimmed();
    // Stays null without clip data and is then stored as NULL.
    QByteArray archive;
    if (clipData)
        archive = PVLPasteboardItemCoding::archivedItems(*clipData);
    else
        PVLLog(QLatin1String(kLogTag), "no clipboard items available");

    const ClipRow row{clip->uuid, secondsOf(clip->date), copiedFrom,         isFavorite,
                      modified,   clip->previewText,     clip->previewImage, archive};
    qint64 id = 0;
    transaction("insert", [&](QString* error) { return (id = insertClipRow(*m_db, row, error)) != 0; });
    if (id != 0) {
        clip->m_id = id;
        m_clips.insert(id, clip);
        tell({Change::Kind::Inserted, clip, {}});
    }
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(kUpdatedNotification));
    return clip;
}

void PVLClipboardCoreData::deleteTooOld()
{
    // Deferred like open(), with the same check that the store still lives. As long as the file is
    // not open nothing expires.
    pvl::clock().callAfter(0, [this, alive = std::weak_ptr<int>(m_alive)] {
        if (!alive.lock() || !m_loaded)
            return;
        const double days = pvl::UserDefaults::standard().doubleForKey(QLatin1String(kDaysToKeepHistoryKey));
        // With 30 days the cutoff lies 30 × 86,400 = 2,592,000 seconds back. With 0 days it is
        // now, and every clip with an earlier date goes unless it is a favourite.
        const double cutoff = pvl::clock().now() - days * kSecondsPerDay;
        QList<qint64> ids;
        const bool saved = transaction("expiry", [&](QString* error) {
            // The ids are collected in the same transaction and by the same condition as the
            // deletions, so they are exactly the rows that go. They are needed afterwards for the
            // objects and the followers.
            auto old = m_db->prepare(QStringLiteral("SELECT id FROM PVLClip WHERE date < ? AND favorite = 0"), error);
            // Must run before the clips are deleted, since it finds its rows through them.
            auto payloads = m_db->prepare(QStringLiteral("DELETE FROM PVLClipData WHERE clip IN"
                                                         " (SELECT id FROM PVLClip WHERE date < ? AND favorite = 0)"),
                                          error);
            auto clips = m_db->prepare(QStringLiteral("DELETE FROM PVLClip WHERE date < ? AND favorite = 0"), error);
            if (!old || !payloads || !clips)
                return false;
            old->bindDouble(1, cutoff);
            while (old->step() == SQLITE_ROW)
                ids << old->columnInt(0);
            payloads->bindDouble(1, cutoff);
            clips->bindDouble(1, cutoff);
            return payloads->step() == SQLITE_DONE && clips->step() == SQLITE_DONE;
        });
        PVLLog(QLatin1String(kLogTag), "date < %1, deleting %2", dateOf(cutoff).toString(Qt::ISODateWithMs),
               saved ? ids.size() : 0);
        if (!saved || ids.isEmpty())
            return;
        // The objects are detached and the log is emptied before anyone is told, so a follower
        // that looks at a deleted clip already finds it without a row.
        forgetClips(ids);
        checkpoint();
        tell({Change::Kind::Deleted, nullptr, ids});
        pvl::NotificationCenter::defaultCenter().post(QLatin1String(kUpdatedNotification));
    });
}

// Leaves the favourites out; those come from favoriteClippings().
QList<PVLClipPtr> PVLClipboardCoreData::lastClippings(qint64 count)
{
    return clippings(false, count);
}

QList<PVLClipPtr> PVLClipboardCoreData::favoriteClippings(qint64 count)
{
    return clippings(true, count);
}

QList<PVLClipPtr> PVLClipboardCoreData::clippings(bool favorites, qint64 count)
{
    QList<PVLClipPtr> out;
    // SQLite takes a negative LIMIT as no limit at all, so such a count must not reach the query.
    if (count <= 0)
        return out;
    // Every change of a clip goes through its object, so the objects in memory are up
    // to date: only the ids are read (from the index), and the rows of the clips not in
    // memory. A list asked for on each copy never reads long previews again.
    QString error;
    // The index on favourite and date serves both the condition and the order. The id decides
    // between clips of the same date, the later one first.
    auto query = m_db->prepare(
        QStringLiteral("SELECT id FROM PVLClip WHERE favorite = ? ORDER BY date DESC, id DESC LIMIT ?"), &error);
    if (!query) {
        PVLLog(QLatin1String(kLogTag), "clipboard history query failed: %1", error);
        return out;
    }
    query->bindInt(1, favorites);
    query->bindInt(2, count);
    QList<qint64> ids;
    while (query->step() == SQLITE_ROW)
        ids << query->columnInt(0);
    query.reset();
    // An id whose row cannot be read is left out, so the list may be shorter than the count.
    for (const qint64 id : std::as_const(ids))
        if (PVLClipPtr clip = clipWithId(id))
            out << clip;
    return out;
}

// Favourites and other clips together. Unlike clippings() this reads whole rows in a single query,
// which suits a first page whose clips are mostly not in memory yet.
QList<PVLClipPtr> PVLClipboardCoreData::newestClippings(qint64 count)
{
    if (count <= 0)
        return {};
    QString error;
    auto query = m_db->prepare(
        QStringLiteral("SELECT %1 FROM PVLClip ORDER BY date DESC, id DESC LIMIT ?").arg(QLatin1String(kClipColumns)),
        &error);
    if (!query) {
        PVLLog(QLatin1String(kLogTag), "clipboard history query failed: %1", error);
        return {};
    }
    query->bindInt(1, count);
    return clipsOf(*query);
}

PVLClipPtr PVLClipboardCoreData::clipWithId(qint64 id)
{
    // value() gives an empty weak pointer for an unknown id, so an unknown id and a clip nobody
    // holds any more both lead to the query.
    if (PVLClipPtr clip = m_clips.value(id).lock())
        return clip;
    QString error;
    auto query =
        m_db->prepare(QStringLiteral("SELECT %1 FROM PVLClip WHERE id = ?").arg(QLatin1String(kClipColumns)), &error);
    if (!query)
        return nullptr;
    query->bindInt(1, id);
    const QList<PVLClipPtr> clips = clipsOf(*query);
    return clips.isEmpty() ? nullptr : clips.first();
}

// The query must select kClipColumns in their order. A clip that already has an object is
// refilled, not replaced, so everyone who holds it sees the same values.
QList<PVLClipPtr> PVLClipboardCoreData::clipsOf(pvl::SqliteStatement& query)
{
    QList<PVLClipPtr> out;
    while (query.step() == SQLITE_ROW) {
        PVLClipPtr clip = clipForRow(query.columnInt(0));
        clip->uuid = query.columnText(1);
        clip->date = dateOf(query.columnDouble(2));
        clip->copiedFrom = query.columnType(3) == SQLITE_NULL ? QString() : query.columnText(3);
        clip->favorite = query.columnInt(4) != 0;
        clip->modified = query.columnInt(5) != 0;
        clip->previewText = query.columnText(6);
        clip->previewImage = query.columnType(7) == SQLITE_NULL ? QByteArray() : query.columnBlob(7);
        out << clip;
    }
    return out;
}

// Sees to it that a row has one object at a time. A new one knows just its store and id, and
// clipsOf() fills in the rest; insert() replaces an expired entry under the same id.
PVLClipPtr PVLClipboardCoreData::clipForRow(qint64 id)
{
    if (PVLClipPtr clip = m_clips.value(id).lock())
        return clip;
    auto clip = PVLClipPtr(new PVLClip(this, id));
    m_clips.insert(id, clip);
    return clip;
}

void PVLClipboardCoreData::deleteAll()
{
    // Favourites go too. Both tables are emptied in one transaction, so no payload is left without
    // its clip.
    const bool deleted = transaction("delete all", [&](QString* error) {
        return m_db->exec(QStringLiteral("DELETE FROM PVLClipData; DELETE FROM PVLClip"), error);
    });
    if (!deleted)
        return;
    // keys() is a copy, so forgetClips() can take entries out of the map while it goes through the
    // ids. The map knows just the clips that were given an object, not all deleted rows, which is
    // why the followers are told to reload instead of getting a list of ids.
    forgetClips(m_clips.keys());
    checkpoint();
    tell({Change::Kind::Reloaded, nullptr, {}});
}

void PVLClipboardCoreData::deleteClipping(const PVLClipPtr& clip)
{
    // A missing clip, one of another store and one already deleted are passed over without a word.
    if (!clip || clip->m_store != this || clip->isDeleted())
        return;
    // Kept apart because forgetClips() sets the clip's own id to 0 before the followers are told.
    const qint64 id = clip->m_id;
    const bool deleted = transaction("delete", [&](QString* error) {
        auto payload = m_db->prepare(QStringLiteral("DELETE FROM PVLClipData WHERE clip = ?"), error);
        auto row = m_db->prepare(QStringLiteral("DELETE FROM PVLClip WHERE id = ?"), error);
        if (!payload || !row)
            return false;
        payload->bindInt(1, id);
        row->bindInt(1, id);
        return payload->step() == SQLITE_DONE && row->step() == SQLITE_DONE;
    });
    if (!deleted)
        return;
    forgetClips({id});
    checkpoint();
    tell({Change::Kind::Deleted, nullptr, {id}});
}

// Writes one number to the row and leaves the object alone; the callers change it after a true
// answer. SQL cannot bind a column name, so it is put into the statement text and must be a fixed
// name from the code, as "favorite" and "date" are.
bool PVLClipboardCoreData::updateClip(const PVLClipPtr& clip, const char* column, double value)
{
    if (!clip || clip->m_store != this || clip->isDeleted())
        return false;
    return transaction(column, [&](QString* error) {
        auto update =
            m_db->prepare(QStringLiteral("UPDATE PVLClip SET %1 = ? WHERE id = ?").arg(QLatin1String(column)), error);
        if (!update)
            return false;
        // The favourite mark also comes as a double. The column's INTEGER type makes SQLite store
        // 1.0 as the integer 1, which the queries by favourite compare with.
        update->bindDouble(1, value);
        update->bindInt(2, clip->m_id);
        return update->step() == SQLITE_DONE;
    });
}

void PVLClipboardCoreData::setFavorite(const PVLClipPtr& clip, bool favorite)
{
    if (!updateClip(clip, "favorite", favorite ? 1 : 0))
        return;
    clip->favorite = favorite;
    tell({Change::Kind::Changed, clip, {}});
}

void PVLClipboardCoreData::setDate(const PVLClipPtr& clip, const QDateTime& date)
{
    // Worked out once, so that for an invalid date the row and the object get the same "now".
    const double seconds = secondsOf(date);
    if (!updateClip(clip, "date", seconds))
        return;
    clip->date = dateOf(seconds);
    tell({Change::Kind::Changed, clip, {}});
}

// Saves an edit: text, date and payload change together or not at all. The preview text is stored
// as given, and the preview image stays as it was.
bool PVLClipboardCoreData::storeComposition(const PVLClipPtr& clip, const pvl::PasteboardItems& items,
                                            const QString& previewText, const QDateTime& date)
{
    if (!clip || clip->m_store != this || clip->isDeleted())
        return false;
    const double seconds = secondsOf(date);
    const QByteArray archive = PVLPasteboardItemCoding::archivedItems(items);
    const bool saved = transaction("composition", [&](QString* error) {
        auto row = m_db->prepare(QStringLiteral("UPDATE PVLClip SET modified = 0, previewText = ?, date = ?"
                                                " WHERE id = ?"),
                                 error);
        // One payload per clip: the edit replaces the one there was.
        auto payload =
            m_db->prepare(QStringLiteral("INSERT OR REPLACE INTO PVLClipData (clip, data) VALUES (?, ?)"), error);
        if (!row || !payload)
            return false;
        bindTextOrNull(*row, 1, previewText);
        row->bindDouble(2, seconds);
        row->bindInt(3, clip->m_id);
        payload->bindInt(1, clip->m_id);
        payload->bindBlob(2, archive);
        return row->step() == SQLITE_DONE && payload->step() == SQLITE_DONE;
    });
    if (!saved)
        return false;
    // The object follows after the commit. When saving fails it keeps its mark, its text and its
    // temporary items.
    clip->modified = false;
    clip->previewText = previewText;
    clip->date = dateOf(seconds);
    clip->tempPasteboardItems.reset();
    tell({Change::Kind::Changed, clip, {}});
    return true;
}

// No value means there is no payload row or the query could not be prepared; a value with null
// bytes means the clip was stored without data.
std::optional<PVLClipData> PVLClipboardCoreData::payload(qint64 clipId) const
{
    QString error;
    auto query = m_db->prepare(QStringLiteral("SELECT data FROM PVLClipData WHERE clip = ?"), &error);
    if (!query)
        return std::nullopt;
    query->bindInt(1, clipId);
    if (query->step() != SQLITE_ROW)
        return std::nullopt;
    return PVLClipData{query->columnType(0) == SQLITE_NULL ? QByteArray() : query->columnBlob(0)};
}

// ---- followers ----------------------------------------------------------------------------

std::shared_ptr<void> PVLClipboardCoreData::observeChanges(ChangeHandler handler)
{
    // The returned handle is the sole lasting owner of the handler, as the list keeps a weak
    // pointer. Dropping the handle ends the subscription, so a caller that ignores the result is
    // never told anything.
    auto shared = std::make_shared<ChangeHandler>(std::move(handler));
    m_changeHandlers.push_back(shared);
    return shared;
}

void PVLClipboardCoreData::tell(const Change& change)
{
    // A handler may drop its own or another's handle while it runs.
    const auto handlers = m_changeHandlers;
    // The loop runs over a copy, because a handler may subscribe another one and so change the
    // list; the new one first hears of the next change. lock() keeps a handler alive through its
    // own call even if its handle is dropped meanwhile.
    for (const auto& weak : handlers)
        if (const auto handler = weak.lock())
            (*handler)(change);
    std::erase_if(m_changeHandlers, [](const auto& weak) { return weak.expired(); });
}

bool PVLClipboardCoreData::readListing(const QString& path, const std::function<bool(ListingRow&&)>& sink,
                                       QString* error)
{
    // Has its own connection and uses no member of the store, so it can run on another thread
    // while the store goes on writing.
    pvl::SqliteDatabase db;
    if (!QFile::exists(path) || !db.open(path, error))
        return false;
    // Takes just what a list row needs; preview images and payloads stay unread.
    auto query = db.prepare(QStringLiteral("SELECT id, date, uuid, favorite, previewText FROM PVLClip"
                                           " ORDER BY date DESC, id DESC"),
                            error);
    if (!query)
        return false;
    int step;
    while ((step = query->step()) == SQLITE_ROW) {
        ListingRow row{query->columnInt(0), msecsOf(query->columnDouble(1)), query->columnText(2),
                       query->columnInt(3) != 0, query->columnText(4)};
        // A sink that answers false ends the reading early, which counts as success.
        if (!sink(std::move(row)))
            return true;
    }
    // The loop also ends on an error, so DONE has to be told apart from it. Rows already handed to
    // the sink are not taken back.
    if (step != SQLITE_DONE) {
        *error = db.errorMessage();
        return false;
    }
    return true;
}

// ---- previews -----------------------------------------------------------------------------

QString PVLClipboardCoreData::stringForItem(const pvl::PasteboardItem& item)
{
    // The first type that yields a string wins, even an empty one, so RTF is parsed only when no
    // plain text is there. RTF without text falls through to the file's path, and "-" stands for
    // an item that has none of these.
    for (const char* type : {Pasteboard::kPlainText, Pasteboard::kUTF16Text, Pasteboard::kTraditionalMacText}) {
        const QString text = item.stringForType(QLatin1String(type));
        if (!text.isNull())
            return text;
    }
    if (item.hasType(QLatin1String(Pasteboard::kRTF))) {
        const QString text = PVLRTFReader::plainText(item.dataForType(QLatin1String(Pasteboard::kRTF)));
        if (!text.isEmpty())
            return text;
    }
    const QString fileURL = item.stringForType(QLatin1String(Pasteboard::kFileURL));
    if (!fileURL.isNull())
        return PVLClipFiles::pathOfFileURL(fileURL);
    return QStringLiteral("-");
}

QByteArray PVLClipboardCoreData::imageDataForPasteboardItem(const pvl::PasteboardItem& item)
{
    // The order is the preference: an item with both PNG and TIFF gives its PNG.
    for (const char* type : {Pasteboard::kPNG, Pasteboard::kTIFF, Pasteboard::kPDF})
        if (item.hasType(QLatin1String(type)))
            return item.dataForType(QLatin1String(type));
    return {};
}

QByteArray PVLClipboardCoreData::thumbnailDataForPasteboardItem(const pvl::PasteboardItem& item)
{
    const QByteArray data = imageDataForPasteboardItem(item);
    if (data.isEmpty())
        return {};
    // Data that Qt cannot decode gives a null image and therefore no thumbnail.
    const QImage image = QImage::fromData(data);
    if (image.isNull())
        return {};
    const QByteArray thumbnail = PVLImageHelpers::thumbnailImageData(image);
    // An empty result is made null, because addClippingWithDate() tests for null before it falls
    // back to the file's icon, and null is what is stored as "none".
    return thumbnail.isEmpty() ? QByteArray() : thumbnail;
}
