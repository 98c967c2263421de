#include "clipboard/PVLClipListModel.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "clipboard/PVLClipboardCoreData.h"
#include "platform/core/Clock.h"
#include "platform/qtpasteboard/QtPasteboard.h"
#include "platform/sim/SimPasteboard.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <limits>
#include <malloc.h>
#include <thread>

// ---- cells --------------------------------------------------------------------------------

QString PVLClipCell::applicationName(const QString& bundleIdentifier)
{
    const QString path = PVLImageHelpers::desktopEntryPath(bundleIdentifier);
    if (path.isEmpty())
        return {};
    const QString name = PVLImageHelpers::desktopEntryValue(bundleIdentifier, QStringLiteral("Name"));
    return name.isEmpty() ? QFileInfo(path).completeBaseName() : name;
}

PVLClipCell PVLClipCell::forClip(const PVLClip& clip, const QDateTime& now)
{
    PVLClipCell cell;
    cell.favorite = clip.favorite;
    cell.showEditedButton = clip.modified;
    cell.text = clip.previewText.left(kMaxTextLength);
    cell.hasPreviewImage = !clip.previewImage.isEmpty();
    if (cell.hasPreviewImage && (clip.previewText.isEmpty() || clip.previewText == QLatin1String("-"))) {
        const QString name = applicationName(clip.copiedFrom);
        cell.text = name.isEmpty() ? QStringLiteral("Image") : QStringLiteral("Copied from %1").arg(name);
    }
    if (clip.date.isValid()) {
        const QDateTime local = clip.date.toLocalTime();
        const QLocale locale;
        if (local.date() == now.toLocalTime().date())
            cell.dateText = QStringLiteral("   %1").arg(locale.toString(local.time(), QLocale::ShortFormat));
        else
            cell.dateText = locale.toString(local, QLocale::ShortFormat);
    }
    return cell;
}

// ---- the list -----------------------------------------------------------------------------

// The reading thread of one load. It reads the history file over a connection of its
// own and folds the previews; the rows reach the list through its event queue.
struct PVLClipListModel::Loader
{
    std::atomic<bool> cancelled{false};
    std::thread thread;
};

PVLClipListModel::PVLClipListModel(PVLClipboardCoreData& store, QObject* parent)
    : QAbstractListModel(parent), m_store(store)
{
    m_changes = m_store.observeChanges([this](const PVLClipboardCoreData::Change& change) { storeChanged(change); });
    reload();
}

PVLClipListModel::~PVLClipListModel()
{
    stopLoading();
}

void PVLClipListModel::stopLoading()
{
    if (!m_loader)
        return;
    m_loader->cancelled = true;
    if (m_loader->thread.joinable())
        m_loader->thread.join();
    m_loader.reset();
    m_known.clear();
}

PVLClipListModel::Row PVLClipListModel::rowOf(const PVLClipPtr& clip, bool foldNow)
{
    return Row{clip->objectID(),
               clip->date.toMSecsSinceEpoch(),
               uuidKey(clip->uuid),
               foldNow ? PVLClipSearch::Text::of(clip->previewText) : PVLClipSearch::Text(),
               clip->favorite,
               clip,
               !foldNow};
}

void PVLClipListModel::reload()
{
    stopLoading();
    m_loadTimer.start();
    // A file holds any number of clips: its newest page now, the rest from the thread.
    // Clips kept in memory (no file could be opened) are few: all of them now.
    const bool fromFile = m_store.isStoreLoaded();
    const QList<PVLClipPtr> newest =
        m_store.newestClippings(fromFile ? kFirstPage + 1 : std::numeric_limits<qint64>::max());
    const bool more = fromFile && newest.size() > kFirstPage;
    // Folding the previews is most of the work of a first page (a long copied text takes
    // milliseconds): while no term is searched for, the reading thread does it.
    const bool foldLater = more && m_term.isEmpty();
    std::vector<std::pair<qint64, QString>> toFold;
    beginResetModel();
    m_rows.clear();
    for (qsizetype i = (more ? qsizetype(kFirstPage) : newest.size()) - 1; i >= 0; --i) {
        m_rows.push_back(rowOf(newest[i], !foldLater));
        if (foldLater)
            toFold.emplace_back(newest[i]->objectID(), newest[i]->previewText);
    }
    m_foldsPending = foldLater;
    const PVLClipSearch::Matcher matcher(m_term, m_onlyFavorites);
    m_arranged.clear();
    for (qsizetype p = qsizetype(m_rows.size()) - 1; p >= 0; --p)
        if (matcher.matches(m_rows[size_t(p)].folded, m_rows[size_t(p)].favorite))
            m_arranged.append(p);
    m_arrangedTerm = matcher.term();
    m_arrangedOnlyFavorites = m_onlyFavorites;
    endResetModel();
    if (!more) {
        finishLoading();
        return;
    }
    for (const Row& row : m_rows)
        m_known.insert(row.id);
    auto loader = std::make_shared<Loader>();
    m_loader = loader;
    loader->thread = std::thread([this, loader, path = m_store.storePath(), listed = m_known,
                                  toFold = std::move(toFold)] {
        if (!toFold.empty()) {
            std::vector<std::pair<qint64, PVLClipSearch::Text>> folds;
            folds.reserve(toFold.size());
            for (const auto& [id, text] : toFold) {
                if (loader->cancelled)
                    return;
                folds.emplace_back(id, PVLClipSearch::Text::of(text));
            }
            QMetaObject::invokeMethod(
                this, [this, loader, folds = std::move(folds)]() mutable { addFolds(loader, std::move(folds)); },
                Qt::QueuedConnection);
        }
        std::vector<Row> batch;
        const auto hand = [&](bool last) {
            QMetaObject::invokeMethod(
                this,
                [this, loader, rows = std::move(batch), last]() mutable { addBatch(loader, std::move(rows), last); },
                Qt::QueuedConnection);
            batch = {};
        };
        QString error;
        const bool read = PVLClipboardCoreData::readListing(
            path,
            [&](PVLClipboardCoreData::ListingRow&& r) {
                if (loader->cancelled)
                    return false;
                if (listed.contains(r.id))
                    return true;
                batch.push_back(
                    Row{r.id, r.msecs, uuidKey(r.uuid), PVLClipSearch::Text::of(r.previewText), r.favorite, nullptr});
                if (batch.size() >= size_t(kBatch))
                    hand(false);
                return true;
            },
            &error);
        if (!read)
            PVLLog(QLatin1String(PVLClipboardCoreData::kLogTag), "the clip list could not be read: %1", error);
        if (!loader->cancelled)
            hand(true);
    });
}

void PVLClipListModel::addFolds(const std::shared_ptr<Loader>& loader,
                                std::vector<std::pair<qint64, PVLClipSearch::Text>> folds)
{
    if (loader != m_loader || !m_foldsPending)
        return;
    m_foldsPending = false;
    for (auto& [id, text] : folds) {
        const qsizetype at = positionOf(id);
        // A row whose preview changed meanwhile was folded again from its new text.
        if (at >= 0 && m_rows[size_t(at)].foldPending) {
            m_rows[size_t(at)].folded = std::move(text);
            m_rows[size_t(at)].foldPending = false;
        }
    }
}

void PVLClipListModel::foldPendingRows()
{
    for (Row& row : m_rows)
        if (row.foldPending) {
            row.folded = row.clip ? PVLClipSearch::Text::of(row.clip->previewText) : PVLClipSearch::Text();
            row.foldPending = false;
        }
    m_foldsPending = false;
}

qsizetype PVLClipListModel::rowsAwaitingFolding() const
{
    return std::count_if(m_rows.begin(), m_rows.end(), [](const Row& row) { return row.foldPending; });
}

void PVLClipListModel::addBatch(const std::shared_ptr<Loader>& loader, std::vector<Row> batch, bool last)
{
    if (loader != m_loader)
        return; // a load that was stopped
    // Rows listed or deleted since the thread started reading are left out.
    std::erase_if(batch, [this](const Row& row) { return m_known.contains(row.id); });
    if (!batch.empty() && (m_rows.empty() || !olderThan(m_rows.front(), batch.front()))) {
        // The usual case: all older than what is listed, so they go to the list's end.
        // The batch runs newest first: each row goes in front of the ones before it,
        // without moving the rows already listed.
        const qsizetype k = qsizetype(batch.size());
        for (Row& row : batch)
            m_rows.push_front(std::move(row));
        const PVLClipSearch::Matcher matcher(m_term, m_onlyFavorites);
        QList<qsizetype> added;
        for (qsizetype p = k - 1; p >= 0; --p)
            if (matcher.matches(m_rows[size_t(p)].folded, m_rows[size_t(p)].favorite))
                added.append(p);
        for (qsizetype& p : m_arranged)
            p += k;
        if (!added.isEmpty()) {
            beginInsertRows({}, int(m_arranged.size()), int(m_arranged.size() + added.size() - 1));
            m_arranged += added;
            endInsertRows();
        }
    } else {
        for (Row& row : batch)
            insertRow(std::move(row));
    }
    if (!last)
        return;
    if (m_loader->thread.joinable())
        m_loader->thread.join();
    m_loader.reset();
    m_known.clear();
    finishLoading();
}

void PVLClipListModel::finishLoading()
{
    // Measurements of the running program read when the whole list is there.
    PVLLog(QLatin1String(PVLClipboardCoreData::kLogTag), "clip list: %1 clips read in %2 ms", qint64(m_rows.size()),
           m_loadTimer.elapsed());
    // The reading thread's memory, freed, goes back to the system.
    malloc_trim(0);
    emit loadingFinished();
}

void PVLClipListModel::storeChanged(const PVLClipboardCoreData::Change& change)
{
    using Kind = PVLClipboardCoreData::Change::Kind;
    switch (change.kind) {
    case Kind::Reloaded:
        reload();
        return;
    case Kind::Deleted: {
        QSet<qint64> ids(change.ids.begin(), change.ids.end());
        if (m_loader)
            m_known.unite(ids);
        removeIds(ids);
        return;
    }
    case Kind::Inserted:
    case Kind::Changed: {
        const PVLClipPtr& clip = change.clip;
        if (!clip || clip->isDeleted())
            return;
        if (m_loader)
            m_known.insert(clip->objectID());
        // A new clip is in no row yet (the reading thread's rows come later and leave
        // known ids out): no look through a long list on each copy.
        const qsizetype at = change.kind == Kind::Inserted ? -1 : positionOf(clip->objectID());
        if (at < 0) {
            insertRow(rowOf(clip));
            return;
        }
        Row& row = m_rows[size_t(at)];
        row.clip = clip;
        row.favorite = clip->favorite;
        row.folded = PVLClipSearch::Text::of(clip->previewText);
        row.foldPending = false;
        if (row.msecs != clip->date.toMSecsSinceEpoch()) {
            // A new date moves the clip (a pasted clip goes to the top).
            removeIds({clip->objectID()});
            insertRow(rowOf(clip));
            return;
        }
        // A listed row stays, also when the filter would no longer list it, until the
        // filter is set again; one the filter now lists joins.
        if (const qsizetype r = m_arranged.indexOf(at); r >= 0) {
            emit dataChanged(index(int(r)), index(int(r)));
        } else if (PVLClipSearch::Matcher(m_term, m_onlyFavorites).matches(row.folded, row.favorite)) {
            // The arranged positions run newest first: the first older one is its row.
            const qsizetype place =
                std::find_if(m_arranged.begin(), m_arranged.end(), [at](qsizetype p) { return p < at; }) -
                m_arranged.begin();
            beginInsertRows({}, int(place), int(place));
            m_arranged.insert(place, at);
            endInsertRows();
        }
        return;
    }
    }
}

qsizetype PVLClipListModel::positionOf(qint64 id) const
{
    // New and changed clips are mostly the newest: look from that end.
    for (qsizetype p = qsizetype(m_rows.size()) - 1; p >= 0; --p)
        if (m_rows[size_t(p)].id == id)
            return p;
    return -1;
}

void PVLClipListModel::insertRow(Row row)
{
    const qsizetype at = std::upper_bound(m_rows.begin(), m_rows.end(), row, olderThan) - m_rows.begin();
    const bool listed = PVLClipSearch::Matcher(m_term, m_onlyFavorites).matches(row.folded, row.favorite);
    m_rows.insert(m_rows.begin() + at, std::move(row));
    // Positions from there on moved up by one (none for the newest clip).
    qsizetype r = m_arranged.size();
    for (qsizetype i = 0; i < m_arranged.size(); ++i) {
        if (m_arranged[i] >= at)
            ++m_arranged[i];
        else if (r == m_arranged.size())
            r = i;
    }
    if (!listed)
        return;
    beginInsertRows({}, int(r), int(r));
    m_arranged.insert(r, at);
    endInsertRows();
}

void PVLClipListModel::removeIds(const QSet<qint64>& ids)
{
    if (ids.isEmpty())
        return;
    std::vector<bool> gone(m_rows.size(), false);
    bool any = false;
    for (size_t p = 0; p < m_rows.size(); ++p)
        if (ids.contains(m_rows[p].id))
            any = gone[p] = true;
    if (!any)
        return;
    // Listed rows go in runs, from the bottom so that the row numbers above stay.
    for (qsizetype last = m_arranged.size() - 1; last >= 0;) {
        if (!gone[size_t(m_arranged[last])]) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && gone[size_t(m_arranged[first - 1])])
            --first;
        beginRemoveRows({}, int(first), int(last));
        m_arranged.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
    std::vector<qsizetype> shift(m_rows.size() + 1, 0);
    for (size_t p = 0; p < m_rows.size(); ++p)
        shift[p + 1] = shift[p] + (gone[p] ? 1 : 0);
    for (qsizetype& p : m_arranged)
        p -= shift[size_t(p)];
    size_t out = 0;
    for (size_t p = 0; p < m_rows.size(); ++p)
        if (!gone[p])
            m_rows[out++] = std::move(m_rows[p]);
    m_rows.resize(out);
}

void PVLClipListModel::setFilter(const QString& term, bool onlyFavorites)
{
    m_term = term;
    m_onlyFavorites = onlyFavorites;
    arrange();
}

void PVLClipListModel::arrange()
{
    const PVLClipSearch::Matcher matcher(m_term, m_onlyFavorites);
    // Without a term and the favourites restriction every row is listed, as it was:
    // nothing to look through, and the view keeps its layout and selection (the window
    // sets this filter each time it opens).
    if (matcher.term().isEmpty() && !m_onlyFavorites && m_arrangedTerm && m_arrangedTerm->isEmpty() &&
        !m_arrangedOnlyFavorites)
        return;
    if (m_foldsPending && !matcher.term().isEmpty())
        foldPendingRows();
    // A term typed on from the one listed (and no favourites restriction lifted) can
    // only narrow the list: only the listed rows are looked at.
    const bool narrowing =
        m_arrangedTerm && matcher.term().contains(*m_arrangedTerm) && (m_onlyFavorites || !m_arrangedOnlyFavorites);
    QList<qsizetype> arranged = matchingRows(matcher, narrowing);
    m_arrangedTerm = matcher.term();
    m_arrangedOnlyFavorites = m_onlyFavorites;
    beginResetModel();
    m_arranged = std::move(arranged);
    endResetModel();
}

QList<qsizetype> PVLClipListModel::matchingRows(const PVLClipSearch::Matcher& matcher, bool amongListed) const
{
    const qsizetype n = amongListed ? m_arranged.size() : qsizetype(m_rows.size());
    // The i-th row looked at, newest first.
    const auto candidate = [&](qsizetype i) { return amongListed ? m_arranged[i] : qsizetype(m_rows.size()) - 1 - i; };
    const auto scan = [&](qsizetype from, qsizetype to, QList<qsizetype>* out) {
        for (qsizetype i = from; i < to; ++i) {
            const qsizetype p = candidate(i);
            const Row& row = m_rows[size_t(p)];
            if (matcher.matches(row.folded, row.favorite))
                out->append(p);
        }
    };
    // A long history is searched by a few threads at once, each over its share of the
    // rows (the rows and the matcher are only read meanwhile); their finds join in order.
    const int parts = n >= kParallelSearchRows ? int(std::clamp(std::thread::hardware_concurrency(), 1U, 4U)) : 1;
    std::vector<QList<qsizetype>> found(static_cast<size_t>(parts));
    std::vector<std::thread> helpers;
    for (int t = 1; t < parts; ++t)
        helpers.emplace_back(scan, n * t / parts, n * (t + 1) / parts, &found[size_t(t)]);
    scan(0, n / parts, &found[0]);
    for (std::thread& helper : helpers)
        helper.join();
    QList<qsizetype> out;
    out.reserve(n);
    for (const QList<qsizetype>& part : found)
        out += part;
    return out;
}

int PVLClipListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_arranged.size());
}

const PVLClipListModel::Row* PVLClipListModel::rowAt(int row) const
{
    if (row < 0 || row >= m_arranged.size())
        return nullptr;
    return &m_rows[size_t(m_arranged[row])];
}

PVLClipPtr PVLClipListModel::clipAt(int row) const
{
    const Row* r = rowAt(row);
    if (!r)
        return nullptr;
    if (!r->clip)
        r->clip = m_store.clipWithId(r->id);
    // A clip that is gone from the store is nothing to show or paste.
    return r->clip && !r->clip->isDeleted() ? r->clip : nullptr;
}

int PVLClipListModel::rowOfUuid(const QString& uuid) const
{
    const QUuid wanted = uuidKey(uuid);
    for (qsizetype row = 0; row < m_arranged.size(); ++row)
        if (m_rows[size_t(m_arranged[row])].uuid == wanted)
            return int(row);
    return -1;
}

QUuid PVLClipListModel::uuidKey(const QString& text)
{
    // Stored uuids that are no uuid (another program's) are known by a name-based uuid
    // of their text.
    static const QUuid kOddUuids = QUuid::fromString(QLatin1String("6f1c2a5e-8d3b-4e0a-9c47-2b1d5e8f7a30"));
    const QUuid parsed = QUuid::fromString(text);
    return parsed.isNull() ? QUuid::createUuidV5(kOddUuids, text) : parsed;
}

QList<PVLClipPtr> PVLClipListModel::arrangedObjects() const
{
    QList<PVLClipPtr> out;
    out.reserve(m_arranged.size());
    for (qsizetype row = 0; row < m_arranged.size(); ++row)
        if (const PVLClipPtr clip = clipAt(int(row)))
            out << clip;
    return out;
}

void PVLClipListModel::clipChanged(const PVLClipPtr& clip)
{
    const qsizetype at = positionOf(clip->objectID());
    if (at < 0)
        return;
    m_rows[size_t(at)].folded = PVLClipSearch::Text::of(clip->previewText);
    m_rows[size_t(at)].foldPending = false;
    // The listed rows were chosen by the text before: the next search looks at all.
    m_arrangedTerm.reset();
    if (const qsizetype r = m_arranged.indexOf(at); r >= 0)
        emit dataChanged(index(int(r)), index(int(r)));
}

QVariant PVLClipListModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::SizeHintRole)
        return QSize(0, PVLClipCell::kRowHeight);
    const PVLClipPtr clip = clipAt(index.row());
    if (!clip)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return PVLClipCell::forClip(*clip, pvl::clock().currentDateTime()).text;
    case ClipRole:
        return QVariant::fromValue(quintptr(clip.get()));
    case DateTextRole:
        return PVLClipCell::forClip(*clip, pvl::clock().currentDateTime()).dateText;
    case FavoriteRole:
        return clip->favorite;
    case EditedRole:
        return clip->modified;
    case PreviewImageRole:
        return clip->previewImage;
    default:
        return {};
    }
}

Qt::ItemFlags PVLClipListModel::flags(const QModelIndex& index) const
{
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
}

QStringList PVLClipListModel::mimeTypes() const
{
    return {QStringLiteral("text/plain")};
}

QMimeData* PVLClipListModel::mimeData(const QModelIndexList& indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    // Only the first dragged row's clip goes out, marked as this program's transient
    // content so that no history records it again.
    const PVLClipPtr clip = clipAt(indexes.first().row());
    const auto dumps = clip ? clip->pasteboardDumps() : std::nullopt;
    if (!dumps)
        return nullptr;
    pvl::SimPasteboard drag(QStringLiteral("drag"));
    drag.restoreTransient(*dumps);
    return pvl::QtPasteboard::mimeDataForItems(drag.pasteboardItems());
}
