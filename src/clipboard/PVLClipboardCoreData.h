#pragma once

#include "clipboard/PVLClip.h"
#include "platform/core/BackgroundJob.h"
#include "platform/core/NotificationCenter.h"
#include "platform/pasteboard/Pasteboard.h"

#include <QHash>
#include <QList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pvl {
class SqliteDatabase;
class SqliteStatement;
} // namespace pvl

// The clipboard history: clips in an SQLite file of their own,
// "PVLClipboardManager.sqlite" in the application-support folder (write-ahead log,
// deleted content overwritten, the file and its companions readable by the user alone).
// Two tables: the clips with their previews (indexed by date) and their payloads, which
// only renderers and pastes read. The file opens on the main queue after creation;
// until then, and for good when it cannot be opened (a damaged file), clips live in
// memory and nothing is written. Main thread only.
class PVLClipboardCoreData
{
public:
    static constexpr const char* kFileName = "PVLClipboardManager.sqlite";
    // Posted after an insertion and after an expiry that deleted clips.
    static constexpr const char* kUpdatedNotification = "PVLClipboardUpdated";
    // Posted by the clipboard window when it closes: clips drop their decoded items.
    static constexpr const char* kClosedNotification = "PVLClipboardClosed";
    static constexpr const char* kDaysToKeepHistoryKey = "PVLDaysToKeepHistory";
    static constexpr const char* kLogTag = "Clip";

    // The one store of the program: created on first use, opened, then expired once.
    static PVLClipboardCoreData& sharedInstance();

    // Schedules the opening of the file in storeDirectory (the application-support
    // folder when empty); completion runs once the attempt is over, whether the file
    // opened or not.
    explicit PVLClipboardCoreData(std::function<void()> completion = {}, QString storeDirectory = {});
    ~PVLClipboardCoreData();
    PVLClipboardCoreData(const PVLClipboardCoreData&) = delete;
    PVLClipboardCoreData& operator=(const PVLClipboardCoreData&) = delete;

    // Whether the file is open (false before the opening and after a failed one).
    bool isStoreLoaded() const { return m_loaded; }
    QString storePath() const { return m_path; }

    // Stores a clip of the items (nothing: a clip without payload) with its preview text
    // and thumbnail, saves it and posts kUpdatedNotification.
    PVLClipPtr addClippingWithDate(const QDateTime& date, const std::optional<pvl::PasteboardItems>& clipData,
                                   bool isFavorite, const QString& copiedFrom, bool modified);
    // Deletes non-favourite clips older than the user default kDaysToKeepHistoryKey
    // (fractions of days count), on the main queue; nothing while no file is open.
    void deleteTooOld();
    // At most count clips, newest first; none for a count of 0.
    QList<PVLClipPtr> lastClippings(qint64 count);
    QList<PVLClipPtr> favoriteClippings(qint64 count);
    // Deletes every clip, favourites included; posts nothing.
    void deleteAll();
    // Deletes one clip and its payload.
    void deleteClipping(const PVLClipPtr& clip);
    // Marks or unmarks a clip as favourite and saves.
    void setFavorite(const PVLClipPtr& clip, bool favorite);
    // Gives a clip a new date (a pasted clip moves to the top) and saves.
    void setDate(const PVLClipPtr& clip, const QDateTime& date);
    // Ends an edit made in the clipboard window: the clip's payload becomes the items
    // (replacing the one it had), its preview text `previewText`, its date `date`, and
    // its edited mark is cleared; saved in one transaction. Whether it was saved.
    bool storeComposition(const PVLClipPtr& clip, const pvl::PasteboardItems& items, const QString& previewText,
                          const QDateTime& date);

    // What changed in the history, for lists that follow it row by row.
    struct Change
    {
        enum class Kind
        {
            Inserted, // clip: the new clip
            Changed, // clip: its favourite mark, date, preview text or edited mark changed
            Deleted, // ids: the row ids of the clips that went
            Reloaded, // every row may have changed (the file opened, or all were deleted)
        };
        Kind kind;
        PVLClipPtr clip;
        QList<qint64> ids;
    };
    using ChangeHandler = std::function<void(const Change&)>;
    // Calls the handler, synchronously, after every change of the history until the
    // returned handle is dropped.
    [[nodiscard]] std::shared_ptr<void> observeChanges(ChangeHandler handler);

    // The newest clips, favourites and others together, newest first (the same date:
    // the later stored first); at most count.
    QList<PVLClipPtr> newestClippings(qint64 count);
    // The clip of a row id: the live object when there is one, else read from the
    // store; null when the row is gone.
    PVLClipPtr clipWithId(qint64 id);

    // One clip as a list shows it before it needs the clip's object.
    struct ListingRow
    {
        qint64 id = 0;
        qint64 msecs = 0; // the date, as the clip's object has it
        QString uuid;
        bool favorite = false;
        QString previewText;
    };
    // Reads every clip of the history file at path over a connection of its own (any
    // thread may call it), newest first, handing each to the sink until it answers
    // false. False when the file could not be read.
    static bool readListing(const QString& path, const std::function<bool(ListingRow&&)>& sink, QString* error);
    // The date a stored date reads as.
    static qint64 msecsOf(double seconds) { return qint64(seconds * 1000.0); }

    // Preview text of one item; never empty ("-" at worst).
    static QString stringForItem(const pvl::PasteboardItem& item);
    // The item's PNG, TIFF or PDF data, the first present; null without.
    static QByteArray imageDataForPasteboardItem(const pvl::PasteboardItem& item);
    // A 70 x 70 thumbnail of that image; null when there is none or it does not decode.
    static QByteArray thumbnailDataForPasteboardItem(const pvl::PasteboardItem& item);

    // Commits after which the write-ahead log is moved into the file, away from the main
    // thread.
    static constexpr int kCommitsPerLogCycle = 64;
    // Returns once the log work in flight (moving the log into the file and starting it
    // afresh) is over.
    void waitForLogWork() { m_logJob.waitForFinished(); }

private:
    friend class PVLClip;

    void open();
    bool openFile(QString* error);
    bool moveRowsInto(pvl::SqliteDatabase& target, QString* error);
    std::optional<PVLClipData> payload(qint64 clipId) const;
    PVLClipPtr clipForRow(qint64 id);
    // The clips a query of kClipColumns gives, in its order.
    QList<PVLClipPtr> clipsOf(pvl::SqliteStatement& query);
    QList<PVLClipPtr> clippings(bool favorites, qint64 count);
    void tell(const Change& change);
    // Runs the statements in one transaction; logs and rolls back on failure.
    bool transaction(const char* what, const std::function<bool(QString*)>& body);
    void forgetClips(const QList<qint64>& ids);
    // Sets one column of a live clip's row (a trusted column name); whether it was saved.
    bool updateClip(const PVLClipPtr& clip, const char* column, double value);
    // Moves what the log holds into the file and empties the log, so deleted content is
    // left in neither.
    void checkpoint();
    // On a thread of its own and a connection of its own: moves what the log holds into
    // the file, then starts the log afresh with a write, so that the syncs of both fall
    // there and not on the next commit of the main thread. Skipped while one runs.
    void cycleLog();
    void committed();

    QString m_path;
    std::unique_ptr<pvl::SqliteDatabase> m_db;
    bool m_loaded = false;
    std::function<void()> m_completion;
    QHash<qint64, std::weak_ptr<PVLClip>> m_clips;
    pvl::ScopedObserver m_closedObserver;
    std::vector<std::weak_ptr<ChangeHandler>> m_changeHandlers;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    int m_commitsSinceLogCycle = 0;
    std::shared_ptr<std::atomic<bool>> m_logWorking = std::make_shared<std::atomic<bool>>(false);
    // Last: waited for before the rest goes.
    pvl::BackgroundJob m_logJob;
};
