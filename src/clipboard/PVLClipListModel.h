#pragma once

#include "clipboard/PVLClip.h"
#include "clipboard/PVLClipSearch.h"
#include "platform/core/NotificationCenter.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QImage>

class PVLClipboardCoreData;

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
// filtered by a search term and the favourites toggle. Follows the store: reloads when it
// posts "PVLClipboardUpdated". Main thread only.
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

    explicit PVLClipListModel(PVLClipboardCoreData& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction; }

    // Reads every clip of the store again and filters.
    void reload();
    // Sets the filter: the term (text, never a pattern; empty: none) and the favourites
    // restriction.
    void setFilter(const QString& term, bool onlyFavorites);
    QString term() const { return m_term; }
    bool onlyFavorites() const { return m_onlyFavorites; }

    // The arranged (filtered) list.
    PVLClipPtr clipAt(int row) const;
    int rowOfUuid(const QString& uuid) const;
    QList<PVLClipPtr> arrangedObjects() const;
    // The clip's favourite mark changed: the search follows, the row is redrawn.
    void favoriteChanged(const PVLClipPtr& clip);
    // A clip's preview text changed (an edit in the window): its row is redrawn, and the
    // search reads the new text at the next reload.
    void clipChanged(const PVLClipPtr& clip);
    // Re-sorts after a clip's date changed.
    void rearrange() { reload(); }
    // Update notifications posted with this sender are the list's own (it already shows
    // what they announce) and do not reload it.
    void setOwnSender(const void* sender) { m_ownSender = sender; }

private:
    void arrange();

    PVLClipboardCoreData& m_store;
    QList<PVLClipPtr> m_all; // newest first
    PVLClipSearch m_search; // one entry per clip of m_all
    QHash<QString, QByteArray> m_folded; // uuid -> folded preview
    QList<int> m_arranged; // positions in m_all
    QString m_term;
    bool m_onlyFavorites = false;
    const void* m_ownSender = nullptr;
    pvl::ScopedObserver m_updates;
};
