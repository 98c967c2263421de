#pragma once

#include "clipboard/PVLClip.h"
#include "clipboard/PVLClipSearch.h"
#include "clipboard/PVLClipboardCoreData.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QUuid>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

// What one row of the clip list shows.
struct PVLClipCell
{
    static constexpr int kRowHeight = 80; // points
    static constexpr int kMaxTextLength = 200; // UTF-16 units
    QString text;
    QString dateText;
    bool favorite = false;
    bool showEditedButton = false;
    bool hasPreviewImage = false;

    // The row of a clip as shown at `now`: its preview text cut to kMaxTextLength; for an
    // image clip without text (or with "-") "Copied from <app>" or "Image"; a clip of
    // today shows its time after three spaces, an older one its short date and time.
    static PVLClipCell forClip(const PVLClip& clip, const QDateTime& now);
    // The name the desktop entry of the app gives (its file name without the extension
    // when it names none); empty when the app has no desktop entry.
    static QString applicationName(const QString& bundleIdentifier);
};

// The clip list of the clipboard window: every clip of the history, newest first,
// filtered by a search term and the favourites toggle. The newest kFirstPage clips are
// read when the list is made (their previews are folded for the search by the reading
// thread first, unless a search needs them sooner); the rest is read and folded on that
// thread and joins the list at its end in batches. From then on the list follows the
// store's changes row by row: a new clip is inserted, a deleted one removed, a changed
// one moved or redrawn; nothing is read again. A row's clip object is made when the row
// is first asked for. Main thread only (but for the reading thread it runs).
class PVLClipListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        ClipRole = Qt::UserRole + 1, // QVariant of quintptr: the PVLClip*
        DateTextRole,
        FavoriteRole,
        EditedRole,
        PreviewImageRole,
    };
    // Clips read before the list shows; more than a window ever shows at once.
    static constexpr int kFirstPage = 200;
    // Clips the reading thread hands over at a time.
    static constexpr int kBatch = 2000;
    // From this many rows on, a search runs on several threads.
    static constexpr qsizetype kParallelSearchRows = 8192;

    explicit PVLClipListModel(PVLClipboardCoreData& store, QObject* parent = nullptr);
    ~PVLClipListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction; }

    // Reads the whole history again (its first page now, the rest in the background).
    void reload();
    // Whether every clip of the history has been read.
    bool isComplete() const { return !m_loader; }
    // Rows whose preview the search cannot read yet: the first page's, until the reading
    // thread has folded them (a search folds them at once).
    qsizetype rowsAwaitingFolding() const;
    // Sets the filter: the term (text, never a pattern; empty: none) and the favourites
    // restriction.
    void setFilter(const QString& term, bool onlyFavorites);
    QString term() const { return m_term; }
    bool onlyFavorites() const { return m_onlyFavorites; }

    // The arranged (filtered) list.
    PVLClipPtr clipAt(int row) const;
    int rowOfUuid(const QString& uuid) const;
    // Every clip of the arranged list; makes an object for each (for small lists).
    QList<PVLClipPtr> arrangedObjects() const;
    // The preview text of a clip being edited changed: the search reads it from now on,
    // its row is redrawn.
    void clipChanged(const PVLClipPtr& clip);

signals:
    // Every clip of the history has been read.
    void loadingFinished();

private:
    struct Row
    {
        qint64 id = 0;
        qint64 msecs = 0;
        // The clip's uuid in 16 bytes, not as text: a long history keeps one for each
        // clip (uuidKey()).
        QUuid uuid;
        PVLClipSearch::Text folded;
        bool favorite = false;
        mutable PVLClipPtr clip; // made on first use
        // The preview is still to be folded (by the reading thread, or before a search).
        bool foldPending = false;
    };
    struct Loader;
    // Rows are kept oldest first, so the newest clip is appended; the arranged list
    // holds their positions newest first.
    static bool olderThan(const Row& a, const Row& b) { return a.msecs != b.msecs ? a.msecs < b.msecs : a.id < b.id; }
    // The row of a clip; its preview folded now, or marked to be folded later.
    static Row rowOf(const PVLClipPtr& clip, bool foldNow = true);
    // The 16 bytes a stored uuid is known by.
    static QUuid uuidKey(const QString& text);
    void storeChanged(const PVLClipboardCoreData::Change& change);
    void insertRow(Row row);
    void removeIds(const QSet<qint64>& ids);
    // Position of a row id in m_rows; -1 when it is not there.
    qsizetype positionOf(qint64 id) const;
    void addBatch(const std::shared_ptr<Loader>& loader, std::vector<Row> batch, bool last);
    // The reading thread's folds of the first page's previews.
    void addFolds(const std::shared_ptr<Loader>& loader, std::vector<std::pair<qint64, PVLClipSearch::Text>> folds);
    // Folds the previews still waiting for the reading thread, here: a search needs them.
    void foldPendingRows();
    void arrange();
    // The positions of the rows the matcher takes, newest first: among the listed rows,
    // or among all.
    QList<qsizetype> matchingRows(const PVLClipSearch::Matcher& matcher, bool amongListed) const;
    void stopLoading();
    void finishLoading();
    const Row* rowAt(int row) const;

    PVLClipboardCoreData& m_store;
    // Oldest first; a deque, so that the older clips the reading thread hands over go
    // in front without moving the rows already listed.
    std::deque<Row> m_rows;
    QElapsedTimer m_loadTimer;
    // The folded term and favourites restriction m_arranged was filtered by; none
    // before the first arrangement.
    std::optional<QByteArray> m_arrangedTerm;
    bool m_arrangedOnlyFavorites = false;
    QList<qsizetype> m_arranged; // positions in m_rows, newest first
    QString m_term;
    bool m_onlyFavorites = false;
    // While the reading thread runs: ids it must not add (listed already, or deleted).
    QSet<qint64> m_known;
    std::shared_ptr<Loader> m_loader;
    bool m_foldsPending = false;
    std::shared_ptr<void> m_changes;
};
