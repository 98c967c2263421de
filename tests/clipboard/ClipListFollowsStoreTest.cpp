// The clip list of the clipboard window as the history changes under it: a long history
// lists its newest page at once and the rest from the reading thread; new, deleted,
// expired and starred clips change single rows; the highlighted clip stays highlighted
// and shown while it is listed, also when the search narrows the list; a clip deleted
// while it is shown gives way to the row that took its place.

#include "ClipboardManagerTestSupport.h"

#include <QUuid>

namespace {

QStringList texts(const QList<PVLClipPtr>& clips)
{
    return previews(clips);
}

class ClipListFollowsStoreTest : public ClipboardWindowFixture
{
protected:
    QString highlighted()
    {
        const PVLClipPtr clip = vc().selectedClip();
        return clip ? clip->previewText : QStringLiteral("<none>");
    }
    QString shown()
    {
        const PVLClipPtr clip = vc().shownClip();
        return clip ? clip->previewText : QStringLiteral("<none>");
    }
    // What the pasteboard holds at each paste keystroke.
    QStringList pasteSelection()
    {
        posted.clear();
        QStringList seen;
        seenAtPaste = &seen;
        vc().perform(PVLClipboardKeys::Command::Paste);
        advance(5);
        seenAtPaste = nullptr;
        return seen;
    }
    PVLClipboardManager& makeManager()
    {
        openStore();
        PVLClipboardManagerNeighbours n = neighbours();
        n.performShortcutForBinding = [this](const QString& b) {
            posted.push_back({clock.now() - start, b});
            if (seenAtPaste && b == "55,9")
                *seenAtPaste << pasteboard.string();
        };
        manager = std::make_unique<PVLClipboardManager>(n, store.get());
        return *manager;
    }
    // Counts the list's resets, inserted and removed rows from now on.
    struct Changes
    {
        int resets = 0, inserted = 0, removed = 0;
    };
    std::shared_ptr<Changes> watch(PVLClipListModel& model)
    {
        auto changes = std::make_shared<Changes>();
        QObject::connect(&model, &QAbstractItemModel::modelReset, [changes] { ++changes->resets; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [changes](const QModelIndex&, int first, int last) { changes->inserted += last - first + 1; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [changes](const QModelIndex&, int first, int last) { changes->removed += last - first + 1; });
        return changes;
    }

    QStringList* seenAtPaste = nullptr;
};

TEST_F(ClipListFollowsStoreTest, NewAndExpiredClipsChangeSingleRowsAndTheHighlightedClipStays)
{
    makeManager();
    for (int i = 0; i < 5; ++i)
        addClip(text(QStringLiteral("clip %1").arg(i)), 3 * 86400 - i * 60); // three days old
    select(2);
    ASSERT_EQ(highlighted(), "clip 2");
    const auto changes = watch(list());

    copyText("fresh");
    manager->checkForPasteboardChanges();
    settle();
    EXPECT_EQ(texts(list().arrangedObjects()).value(0), "fresh");
    EXPECT_EQ((std::tuple(changes->resets, changes->inserted)), std::tuple(0, 1));
    EXPECT_EQ(highlighted(), "clip 2");
    EXPECT_EQ(shown(), "clip 2");
    EXPECT_EQ(vc().selectionIndexesOrdered(), QList<int>{3});
    // Return pastes the clip the user sees highlighted, not what now sits in its old row.
    EXPECT_EQ(pasteSelection(), QStringList{"clip 2"});

    // The expiry takes the four old clips; "clip 2" was pasted, so it is new again.
    *changes = {};
    defaults->setDouble(PVLClipboardCoreData::kDaysToKeepHistoryKey, 1);
    store->deleteTooOld();
    settle();
    EXPECT_EQ(texts(list().arrangedObjects()), (QStringList{"clip 2", "fresh"}));
    EXPECT_EQ((std::tuple(changes->resets, changes->removed)), std::tuple(0, 4));
}

TEST_F(ClipListFollowsStoreTest, AClipDeletedWhileShownGivesWayToTheRowThatTookItsPlace)
{
    makeManager();
    for (const char* t : {"oldest", "middle", "newest"})
        addClip(text(t));
    select(1);
    ASSERT_EQ(shown(), "middle");

    // Deleted elsewhere (the bar's clipboard widget deletes through the store).
    store->deleteClipping(list().clipAt(1));
    settle();
    EXPECT_EQ(highlighted(), "oldest");
    EXPECT_EQ(shown(), "oldest");
    EXPECT_EQ(vc().selectionIndexesOrdered(), QList<int>{1});
    EXPECT_EQ(vc().clipboardDetailTextView()->toPlainText(), "oldest");

    // Everything goes: nothing is shown and Return pastes nothing.
    store->deleteAll();
    settle();
    EXPECT_EQ(list().rowCount(), 0);
    EXPECT_EQ(shown(), "<none>");
    EXPECT_EQ(vc().clipboardDetailTextView()->toPlainText(), "");
    EXPECT_EQ(pasteSelection(), QStringList{});
    EXPECT_TRUE(posted.empty());
}

TEST_F(ClipListFollowsStoreTest, ThePreviewShowsTheHighlightedClipWhileTheSearchNarrowsTheList)
{
    makeManager();
    for (int i = 0; i < 40; ++i)
        addClip(text(QStringLiteral("%1 %2").arg(i % 2 ? "pear" : "apple").arg(i)), 100 - i);
    select(6); // "pear 33"
    ASSERT_EQ(highlighted(), "pear 33");

    struct Step
    {
        QString term, highlighted;
    };
    const Step steps[] = {
        {"pear", "pear 33"}, // still listed: still highlighted
        {"pear 3", "pear 33"},   {"apple", "apple 38"}, // gone: the top row
        {"apple 1", "apple 18"}, {"", "apple 18"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.term.toStdString());
        vc().searchTextChanged(step.term);
        settle();
        EXPECT_EQ(highlighted(), step.highlighted);
        EXPECT_EQ(shown(), step.highlighted);
        EXPECT_EQ(vc().clipboardDetailTextView()->toPlainText(), step.highlighted);
        EXPECT_EQ(vc().selectionIndexesOrdered(), QList<int>{vc().tableView()->currentIndex().row()});
    }
    EXPECT_EQ(pasteSelection(), QStringList{"apple 18"});
}

TEST_F(ClipListFollowsStoreTest, ALongHistoryListsItsFirstPageAtOnceAndTheRestFromTheReadingThread)
{
    openStore();
    const int total = 3 * PVLClipListModel::kFirstPage + 17;
    for (int i = 0; i < total; ++i)
        addClip(text(QStringLiteral("clip %1").arg(i)), total - i);
    // A clip of the first page whose uuid, as another program stored it, is no uuid.
    const PVLClipPtr odd = store->newestClippings(2).last();
    odd->uuid = QStringLiteral("imported 7");
    PVLClipListModel model(*store);
    const auto changes = watch(model);
    ASSERT_EQ(model.rowCount(), PVLClipListModel::kFirstPage);
    EXPECT_EQ(model.clipAt(0)->previewText, QStringLiteral("clip %1").arg(total - 1));

    // While the thread reads: a new copy, a deleted and a starred clip of the unread part.
    QList<PVLClipPtr> oldest = store->lastClippings(total);
    addClip(text("fresh"));
    store->deleteClipping(oldest.takeLast());
    store->setFavorite(oldest.last(), true);
    ASSERT_TRUE(pvlWaitUntil([&] { return model.isComplete(); }));

    // Every clip once, newest first, as the store lists them; rows only ever joined.
    const QList<PVLClipPtr> all = store->newestClippings(10 * total);
    ASSERT_EQ(all.size(), total);
    EXPECT_EQ(texts(model.arrangedObjects()), texts(all));
    EXPECT_EQ(changes->resets, 0);
    EXPECT_EQ(model.rowOfUuid(oldest.last()->uuid), total - 1);
    EXPECT_EQ(model.rowOfUuid(odd->uuid), 2); // "fresh" came since
    EXPECT_EQ(model.rowOfUuid(QStringLiteral("imported 8")), -1);
    EXPECT_EQ(model.rowOfUuid(QUuid::createUuid().toString()), -1);

    model.setFilter("clip 1", true);
    EXPECT_EQ(texts(model.arrangedObjects()), QStringList{oldest.last()->previewText});
    model.setFilter("clip 59", false);
    EXPECT_EQ(texts(model.arrangedObjects()),
              (QStringList{"clip 599", "clip 598", "clip 597", "clip 596", "clip 595", "clip 594", "clip 593",
                           "clip 592", "clip 591", "clip 590", "clip 59"}));
}

// The previews of the first page are folded for the search by the reading thread, not
// while the window opens; a search typed before that still finds them, and a preview
// edited meanwhile is searched by its new text.
TEST_F(ClipListFollowsStoreTest, TheFirstPageIsFoldedByTheReadingThreadAndSearchableBeforeThat)
{
    openStore();
    const int total = PVLClipListModel::kFirstPage + 50;
    for (int i = 0; i < total; ++i)
        addClip(text(QStringLiteral("Clip \u00c4%1").arg(i)), total - i);
    for (const bool searchAtOnce : {false, true}) {
        SCOPED_TRACE(searchAtOnce ? "searched at once" : "searched once read");
        PVLClipListModel model(*store);
        ASSERT_EQ(model.rowCount(), PVLClipListModel::kFirstPage);
        EXPECT_EQ(model.rowsAwaitingFolding(), PVLClipListModel::kFirstPage);
        const PVLClipPtr edited = model.clipAt(3);
        const QString before = edited->previewText;
        edited->previewText = QStringLiteral("Edited \u00c9dition");
        model.clipChanged(edited);
        if (searchAtOnce) {
            // Only the first page is listed yet: clips 240 to 249 but the edited 246.
            model.setFilter(QStringLiteral("CLIP A24"), false);
            EXPECT_EQ(model.rowCount(), 9);
            EXPECT_EQ(model.rowsAwaitingFolding(), 0);
        }
        ASSERT_TRUE(pvlWaitUntil([&] { return model.isComplete(); }));
        EXPECT_EQ(model.rowsAwaitingFolding(), 0);
        model.setFilter(QStringLiteral("CLIP A24"), false);
        EXPECT_EQ(model.rowCount(), 10);
        model.setFilter(QStringLiteral("edition"), false);
        EXPECT_EQ(texts(model.arrangedObjects()), QStringList{edited->previewText});
        model.setFilter(before, false);
        EXPECT_EQ(model.rowCount(), 0);
        edited->previewText = before;
    }
}

// The window clears the search each time it opens: the full list stays as it is then,
// with its layout and selection; any other filter, also the same once more, is applied.
TEST_F(ClipListFollowsStoreTest, ClearingAClearedSearchLeavesTheListAsItIs)
{
    openStore();
    const int total = PVLClipListModel::kFirstPage + 20;
    for (int i = 0; i < total; ++i)
        addClip(text(QStringLiteral("clip %1").arg(i)), total - i, i % 2 == 0);
    PVLClipListModel model(*store);
    ASSERT_TRUE(pvlWaitUntil([&] { return model.isComplete(); }));
    const auto changes = watch(model);
    model.setFilter(QString(), false);
    EXPECT_EQ(changes->resets, 0);
    EXPECT_EQ(model.rowCount(), total);

    // Starred clips only; one unstarred stays listed until the filter is set again.
    model.setFilter(QString(), true);
    EXPECT_EQ(changes->resets, 1);
    EXPECT_EQ(model.rowCount(), total / 2);
    store->setFavorite(model.clipAt(0), false);
    EXPECT_EQ(model.rowCount(), total / 2);
    model.setFilter(QString(), true);
    EXPECT_EQ(changes->resets, 2);
    EXPECT_EQ(model.rowCount(), total / 2 - 1);

    for (const QString& term : {QStringLiteral("clip 1"), QString()}) {
        model.setFilter(term, false);
        EXPECT_EQ(model.rowCount(), term.isEmpty() ? total : 111); // 1, 10-19, 100-199
    }
    EXPECT_EQ(changes->resets, 4);
    model.setFilter(QString(), false);
    EXPECT_EQ(changes->resets, 4);
    EXPECT_EQ(texts(model.arrangedObjects()), texts(store->newestClippings(total)));
}

} // namespace
