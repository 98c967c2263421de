#include "clipboard/PVLClipListModel.h"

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

PVLClipListModel::PVLClipListModel(PVLClipboardCoreData& store, QObject* parent)
    : QAbstractListModel(parent), m_store(store)
{
    auto& center = pvl::NotificationCenter::defaultCenter();
    m_updates = pvl::ScopedObserver(center,
                                    center.addObserver(QLatin1String(PVLClipboardCoreData::kUpdatedNotification),
                                                       nullptr, [this](const pvl::Notification& n) {
                                                           if (!m_ownSender || n.object != m_ownSender)
                                                               reload();
                                                       }));
    reload();
}

void PVLClipListModel::reload()
{
    QList<PVLClipPtr> all = m_store.lastClippings(std::numeric_limits<qint64>::max()) +
        m_store.favoriteClippings(std::numeric_limits<qint64>::max());
    std::stable_sort(all.begin(), all.end(), [](const PVLClipPtr& a, const PVLClipPtr& b) {
        if (a->date != b->date)
            return a->date > b->date;
        return a->objectID() > b->objectID();
    });
    m_all = all;
    m_search.clear();
    m_search.reserve(m_all.size());
    // A clip's preview never changes: each is folded once, not at every reload.
    QHash<QString, QByteArray> folded;
    folded.reserve(m_all.size());
    for (const PVLClipPtr& clip : std::as_const(m_all)) {
        auto it = m_folded.constFind(clip->uuid);
        const QByteArray text = it != m_folded.constEnd() ? it.value() : PVLClipSearch::folded(clip->previewText);
        folded.insert(clip->uuid, text);
        m_search.appendFolded(text, clip->favorite);
    }
    m_folded = std::move(folded);
    arrange();
}

void PVLClipListModel::setFilter(const QString& term, bool onlyFavorites)
{
    m_term = term;
    m_onlyFavorites = onlyFavorites;
    arrange();
}

void PVLClipListModel::arrange()
{
    beginResetModel();
    m_arranged = m_search.filter(m_term, m_onlyFavorites);
    endResetModel();
}

int PVLClipListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_arranged.size());
}

PVLClipPtr PVLClipListModel::clipAt(int row) const
{
    if (row < 0 || row >= m_arranged.size())
        return nullptr;
    return m_all.value(m_arranged[row]);
}

int PVLClipListModel::rowOfUuid(const QString& uuid) const
{
    for (int row = 0; row < m_arranged.size(); ++row)
        if (m_all[m_arranged[row]]->uuid == uuid)
            return row;
    return -1;
}

QList<PVLClipPtr> PVLClipListModel::arrangedObjects() const
{
    QList<PVLClipPtr> out;
    out.reserve(m_arranged.size());
    for (const int i : m_arranged)
        out << m_all[i];
    return out;
}

void PVLClipListModel::favoriteChanged(const PVLClipPtr& clip)
{
    const qsizetype at = m_all.indexOf(clip);
    if (at >= 0)
        m_search.setFavorite(at, clip->favorite);
    if (const int row = rowOfUuid(clip->uuid); row >= 0)
        emit dataChanged(index(row), index(row));
}

void PVLClipListModel::clipChanged(const PVLClipPtr& clip)
{
    m_folded.remove(clip->uuid);
    if (const int row = rowOfUuid(clip->uuid); row >= 0)
        emit dataChanged(index(row), index(row));
}

QVariant PVLClipListModel::data(const QModelIndex& index, int role) const
{
    const PVLClipPtr clip = clipAt(index.row());
    if (!clip)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return PVLClipCell::forClip(*clip, pvl::clock().currentDateTime()).text;
    case Qt::SizeHintRole:
        return QSize(0, PVLClipCell::kRowHeight);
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
