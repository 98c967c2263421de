// The trigger tables of the legacy window: deep copies between apps, drag data and drops
// (inside a table and onto the app list), adding, attaching, deleting and the setters,
// the cells, the app list's menus and copies, and the pop-up pickers.

#include "LegacyPrefsTestSupport.h"

#include "app/ui/PVLImageHelpers.h"
#include "input/mouse/PVLDrawingArchive.h"
#include "legacyprefs/PVLLegacyTriggerCopy.h"
#include "legacyprefs/PVLLegacyTriggerTables.h"
#include "legacyprefs/PVLPopupButton.h"
#include "model/AppSpecificSettings.h"
#include "model/Key.h"
#include "model/KeySequence.h"
#include "model/PVLData.h"
#include "model/PVLFile.h"
#include "model/Trait.h"
#include "platform/archive/Archive.h"
#include "platform/core/Paths.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

namespace {

using Path = OTTreeController::IndexPath;

// Gives null when the path yields no object or one that is not a Gesture, so a comparison fails
// instead of reading a wrong type. The const is removed because the tests compare with, and write
// to, the rows they created.
Gesture* rowAt(OTTreeController* c, const Path& path)
{
    const QVariant o = c->objectAtArrangedObjectIndexPath(path);
    return const_cast<Gesture*>(dynamic_cast<const Gesture*>(o.value<const pvl::KeyValueObject*>()));
}

// Every test starts with two apps in the master preset, one that owns the triggers and one to copy
// or drop them to. The rows made by trigger() all belong to the first.
class LegacyTriggerTablesTest : public LegacyPrefsTest
{
protected:
    void SetUp() override
    {
        LegacyPrefsTest::SetUp();
        app = PvlRows::addApp(*context, "org.example.editor", {master}, "Editor");
        other = PvlRows::addApp(*context, "org.example.other", {master}, "Other");
        // Stored at once, so that a later hasChanges() speaks about the test's own steps.
        ASSERT_TRUE(context->save());
    }
    // The window on the tab with the app selected.
    PVLLegacyTriggerTables& openOn(int tab, APP* selected)
    {
        // The order matters: the window is opened and settled first, then the app is selected in
        // its controller, the window is told about it, and the tab is chosen last. The tables
        // returned belong to the window.
        open();
        settle();
        wc->pvlAppController()->selectApp(selected);
        wc->appSelectionChanged();
        wc->selectTabWithIdentifier(tab);
        return wc->triggerTables();
    }
    void select(int tab, const Path& path)
    {
        PVLLegacyTabModel* m = wc->triggerTables().model(tab);
        // The view shows the tab model, not the tree controller beneath it. The controller's index
        // has to be mapped to the tab model before the view's selection can use it.
        const QModelIndex index = m->mapFromSource(m->controller()->indexForIndexPath(path));
        wc->tableView(tab)->selectionModel()->select(index,
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    Gesture* trigger(qint64 type, qint64 triggerClass, qint64 order, Gesture* parent = nullptr)
    {
        // The order is set explicitly, so the place of a row in the table does not depend on when
        // it was made. Without a parent it is a top-level trigger, with one an action or a button
        // of a group.
        Gesture* g = PvlRows::addTrigger(*context, app, master, type, triggerClass);
        g->setOrder(order);
        g->setParent(parent);
        return g;
    }
    int rowsOf(const QString& entity)
    {
        // Counts the rows of the whole entity, whichever app they belong to, so tests compare a
        // count from before with one from after.
        return int(context->fetch<pvl::ManagedObject>(pvl::FetchRequest(entity)).size());
    }

    APP* app = nullptr;
    APP* other = nullptr;
};

// ---- copies

TEST_F(LegacyTriggerTablesTest, ACopyKeepsEveryAttributeItsActionsKeysTraitAndFilesUnderNewIdentifiers)
{
    // A preset other than the master, to show that the copy stays in the preset of its source.
    Preset* off = PvlRows::addPreset(*context, "Off", 0);
    Gesture* source = trigger(624, 9, 50);
    source->setBelongsToPreset(off);
    source->setKeycode(12);
    source->setModifierKeys(1048576);
    source->setTriggerOnDown(1);
    source->setEnabledNew(true);
    source->setModifierMode(3);
    source->setModifierKeysAlternate(7);
    source->setDisplayOrder(4);
    source->setMerge(1);
    source->setNotesInstead(true);
    source->setActionData(QByteArray("action data"));
    // The actions are created in the order 20, 10, 30, so a copy that followed the order of
    // creation instead of the stored order would be noticed below.
    Gesture* second = trigger(0, 9, 20, source);
    Gesture* first = trigger(0, 9, 10, source);
    Gesture* third = trigger(0, 9, 30, source);
    trigger(0, 9, 5, first); // a grandchild comes along with its parent
    auto* sequence = context->insert<KeySequence>();
    sequence->setKeyCount(3);
    sequence->setKeyboardType(40);
    sequence->setKeyboardScope(2);
    for (int code : {1, 2, 3}) {
        Key* k = context->insert<Key>();
        k->setCode(code);
        k->setDowntime(0.5);
        // Inserting at the current size appends, so the codes stand as 1, 2, 3 in a list whose
        // order the copy has to keep.
        sequence->insertObjectInDownKeysAtIndex(k, int(sequence->downKeys().size()));
    }
    Key* up = context->insert<Key>();
    up->setCode(9);
    sequence->addUpKeysObject(up);
    source->setKeySequence(sequence);
    Trait* trait = context->insert<Trait>();
    trait->setBezierPath(QByteArray("{\"PVLItem\":1}"));
    trait->setJson("{}");
    trait->setNamed_trigger("named");
    trait->setNoTouchTimeout(2.5);
    trait->setNumber5(5);
    source->setTrait(trait);
    // A shared trait (a Bluetooth device's) on the second action.
    Trait* shared = context->insert<Trait>();
    shared->setMessage("device");
    second->setTrait(shared);
    // This second owner is what makes the Trait a shared one. The Trait of the trigger above has a
    // single owner and is copied.
    trigger(616, 11, 99)->setTrait(shared);
    // A file kept on disk and one kept in the row.
    ASSERT_TRUE(pvl::Paths::ensureDirectory(pvl::Paths::applicationSupportDirectory() + "/Files"));
    auto* disk = context->insert<PVLFile>();
    disk->setName("source-file");
    // The marker says that the content lies in a file on disk named after the row. The other file
    // has a different value here and keeps its content in the row itself.
    disk->setOther(PVLFile::persistentSavedFileMarker());
    QFile written(disk->persistentFilePath());
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write("bytes");
    // Closed before the copy is made, so the bytes are on disk when it reads them.
    written.close();
    auto* html = context->insert<PVLFile>();
    html->setOther("html");
    html->setContent("<p>");
    source->setFiles({disk, html});
    ASSERT_TRUE(context->save());
    open();

    // Two copies of the same source, to show that each gets identifiers of its own and that the
    // second is placed after the whole of the first.
    Gesture* a = PVLLegacyTriggerCopy::copyGesture(source, {other});
    Gesture* b = PVLLegacyTriggerCopy::copyGesture(source, {other});
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->uniqueIdentifier(), b->uniqueIdentifier());
    EXPECT_NE(a->uniqueIdentifier(), source->uniqueIdentifier());
    EXPECT_EQ(a->belongsToPreset(), off);
    EXPECT_EQ(a->gestures(), QList<APP*>{other});
    EXPECT_EQ(source->gestures(), QList<APP*>{app});
    // The values are compared as text, so a plain int here matches a stored number of another
    // integer type. The key name is printed on failure, as the loop hides which attribute was off.
    for (auto [name, copied] :
         std::initializer_list<std::pair<const char*, QVariant>>{{"keycode", 12},
                                                                 {"modifierKeys", 1048576},
                                                                 {"triggerOnDown", 1},
                                                                 {"enabledNew", true},
                                                                 {"modifierMode", 3},
                                                                 {"modifierKeysAlternate", 7},
                                                                 {"displayOrder", 4},
                                                                 {"merge", 1},
                                                                 {"notesInstead", true},
                                                                 {"actionData", QByteArray("action data")},
                                                                 {"gestureType", 624}})
        EXPECT_EQ(a->valueForKey(name).toString(), copied.toString()) << name;

    // The trigger, then its actions by their order, then the whole subtree of each.
    QList<Gesture*> actions = a->children();
    // The list of children is sorted here because its own order is not what the test is about.
    std::sort(actions.begin(), actions.end(), [](Gesture* x, Gesture* y) { return x->order() < y->order(); });
    ASSERT_EQ(actions.size(), 3);
    // The numbers run through the tree depth first. With the trigger at n, the first action is
    // n+1, its own child n+2, the second action n+3 and the third n+4, so the next copy begins at
    // n+5.
    EXPECT_EQ(actions[0]->order(), a->order() + 1);
    EXPECT_EQ(actions[0]->children().size(), 1);
    EXPECT_EQ(actions[0]->children().first()->order(), a->order() + 2);
    EXPECT_EQ(actions[1]->order(), a->order() + 3);
    EXPECT_EQ(actions[2]->order(), a->order() + 4);
    EXPECT_EQ(b->order(), a->order() + 5);
    EXPECT_EQ(actions[1]->trait(), shared); // stays one object
    // The source still has its three actions: they were copied, not moved.
    EXPECT_EQ(source->children().size(), 3);
    Q_UNUSED(first);
    Q_UNUSED(third);

    // Key lists in order, with the keyboard type and scope.
    ASSERT_TRUE(a->keySequence());
    EXPECT_NE(a->keySequence(), sequence);
    EXPECT_EQ(a->keySequence()->keyboardType(), 40);
    EXPECT_EQ(a->keySequence()->keyboardScope(), 2);
    QList<qint64> codes;
    for (Key* k : a->keySequence()->downKeys()) {
        codes << k->code();
        EXPECT_EQ(k->downtime(), 0.5);
    }
    EXPECT_EQ(codes, QList<qint64>({1, 2, 3}));
    EXPECT_EQ(a->keySequence()->upKeys().size(), 1);
    // The keys of the source are still in place, which would not be so if the copy had taken over
    // the key objects.
    EXPECT_EQ(sequence->downKeys().size(), 3);

    ASSERT_TRUE(a->trait());
    // A Trait with a single owner becomes a new object with the same values. Sharing it would let
    // an edit of the copy change the source.
    EXPECT_NE(a->trait(), trait);
    EXPECT_EQ(a->trait()->bezierPath(), QByteArray("{\"PVLItem\":1}"));
    EXPECT_EQ(a->trait()->json(), "{}");
    EXPECT_EQ(a->trait()->named_trigger(), "named");
    EXPECT_EQ(a->trait()->noTouchTimeout(), 2.5);
    EXPECT_EQ(a->trait()->number5(), 5);

    // The source keeps its files; the copy's disk file is its own.
    EXPECT_EQ(source->files(), QList<PVLFile*>({disk, html}));
    ASSERT_EQ(a->files().size(), 2);
    // The copied file gets a new name, because the name leads to the path on disk and both rows
    // would otherwise point to the same file.
    EXPECT_NE(a->files()[0]->name(), "source-file");
    QFile copiedFile(a->files()[0]->persistentFilePath());
    ASSERT_TRUE(copiedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(copiedFile.readAll(), "bytes");
    EXPECT_EQ(a->files()[1]->content(), "<p>");
    ASSERT_TRUE(context->save());

    // Deleting the copy keeps the source's file.
    context->deleteObject(a);
    ASSERT_TRUE(context->save());
    // Deleting a row may take its file along, so a copy that shared the path would have removed
    // the bytes of the source here.
    EXPECT_TRUE(QFile::exists(disk->persistentFilePath()));
}

TEST_F(LegacyTriggerTablesTest, ARowWithoutKeySequenceOrTraitGetsEmptyOnes)
{
    Gesture* plain = trigger(1, 1, 1);
    open();
    Gesture* copy = PVLLegacyTriggerCopy::copyGesture(plain, {other});
    // Even a bare row comes out with both objects, so code that edits the copy finds them there.
    // They are blank: no drawing and no keys.
    ASSERT_TRUE(copy->keySequence() && copy->trait());
    EXPECT_TRUE(copy->trait()->bezierPath().isNull());
    EXPECT_TRUE(copy->keySequence()->downKeys().isEmpty());
}

// ---- drag data

TEST_F(LegacyTriggerTablesTest, DragDataIsABoundedListOfNonNegativeIntegers)
{
    const auto archived = [](const QVariant& v) { return pvl::Archive::archivedDataWithRootObject(v); };
    QVariantList tooLong;
    // The loop includes the limit itself, so the list has one entry more than is allowed.
    for (int i = 0; i <= PVLLegacyDrag::kMaxPathLength; ++i)
        tooLong << 0;
    // Only a non-empty list of whole numbers that fit an index is taken. The value 1 << 40 is too
    // large for 32 bits, and the text "1" is not converted to a number. Whatever is refused gives
    // no path at all, not a shortened one.
    const struct
    {
        const char* what;
        QByteArray data;
        std::optional<Path> path;
    } cases[] = {
        {"a path", PVLLegacyDrag::encodePath({2, 0}), Path{2, 0}},
        {"empty data", QByteArray(), std::nullopt},
        {"not an archive", QByteArray("garbage"), std::nullopt},
        {"empty list", archived(QVariantList{}), std::nullopt},
        {"negative", archived(QVariantList{1, -1}), std::nullopt},
        {"huge", archived(QVariantList{qlonglong(1) << 40}), std::nullopt},
        {"text entries", archived(QVariantList{"1"}), std::nullopt},
        {"too long", archived(tooLong), std::nullopt},
        {"a single number", archived(3), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PVLLegacyDrag::decodePath(c.data), c.path) << c.what;
}

// ---- drops inside a table

TEST_F(LegacyTriggerTablesTest, DropsRefuseItselfDescendantsAndOntoItemsAndReparentOtherwise)
{
    // The starting table is a with one action, then b, then c, at the paths {0}, {0,0}, {1} and
    // {2}.
    Gesture* a = trigger(1, 1, 0);
    Gesture* aAction = trigger(0, 1, 0, a);
    Gesture* b = trigger(2, 1, 1);
    Gesture* c = trigger(3, 1, 2);
    ASSERT_TRUE(context->save());
    PVLLegacyTriggerTables& tables = openOn(1, app);
    OTTreeController* tree = wc->treeController(1);
    ASSERT_EQ(tree->rowCount(), 3);
    const Path pathOfA{int(tree->index(0, 0).row())};
    // The paths in the cases below are fixed numbers, so the layout is confirmed before they are
    // used.
    ASSERT_EQ(rowAt(tree, {0}), a);
    ASSERT_EQ(rowAt(tree, {0, 0}), aAction);

    // The parent path says where the row goes, with an empty path for the top level. The child is
    // the gap among that parent's rows, and -1 means onto the item itself, which is refused. A row
    // may not go below itself, as the tree would then contain a loop.
    const struct
    {
        const char* what;
        Path dragged;
        Path parent;
        int child;
        Qt::DropAction expected;
    } cases[] = {
        {"onto itself", {0}, {0}, 0, Qt::IgnoreAction},
        {"below its own action", {0}, {0, 0}, 0, Qt::IgnoreAction},
        {"onto an item", {1}, {0}, -1, Qt::IgnoreAction},
        {"a path that names nothing", {7}, {}, 0, Qt::IgnoreAction},
        {"into a parent that is gone", {1}, {9}, 0, Qt::IgnoreAction},
        {"between another trigger's actions", {1}, {0}, 1, Qt::MoveAction},
        {"to the top level", {0, 0}, {}, 3, Qt::MoveAction},
    };
    // Validation only answers and moves nothing, so the cases can all use the same starting
    // layout.
    for (const auto& t : cases)
        EXPECT_EQ(tables.validateTriggerDrop(PVLLegacyDrag::encodePath(t.dragged), t.parent, t.child), t.expected)
            << t.what;
    // Accepting repeats the checks by itself: a path that names nothing and a drop below the row's
    // own action are refused here without a validation before.
    EXPECT_FALSE(tables.acceptTriggerDrop(PVLLegacyDrag::encodePath({7}), {}, 0));
    EXPECT_FALSE(tables.acceptTriggerDrop(PVLLegacyDrag::encodePath({0}), {0, 0}, 0));

    // b becomes an action of a, after a's action; the orders follow the places.
    EXPECT_TRUE(tables.acceptTriggerDrop(PVLLegacyDrag::encodePath({1}), {0}, 1));
    EXPECT_EQ(b->parent(), a);
    EXPECT_EQ(rowAt(tree, {0, 1}), b);
    EXPECT_EQ(rowAt(tree, {1}), c);
    // With b gone from the top level, c moves up from place 2 to place 1. Inside a the action
    // keeps 0 and b gets 1, because orders are counted separately under each parent.
    EXPECT_EQ(c->order(), 1);
    EXPECT_EQ(b->order(), 1);
    EXPECT_EQ(aAction->order(), 0);

    // Moving the first row down past the next one lands it after that row.
    EXPECT_TRUE(tables.acceptTriggerDrop(PVLLegacyDrag::encodePath({0}), {}, 2));
    EXPECT_EQ(rowAt(tree, {0}), c);
    EXPECT_EQ(rowAt(tree, {1}), a);
    EXPECT_EQ(a->order(), 1);

    // An action dragged to the top level becomes a trigger.
    EXPECT_TRUE(tables.acceptTriggerDrop(PVLLegacyDrag::encodePath({1, 1}), {}, 0));
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_EQ(rowAt(tree, {0}), b);
    Q_UNUSED(pathOfA);
}

TEST_F(LegacyTriggerTablesTest, TheTabModelPassesTheModelTesterAndDragsTheFirstRow)
{
    Gesture* a = trigger(1, 1, 0);
    trigger(0, 1, 0, a);
    trigger(2, 1, 1);
    ASSERT_TRUE(context->save());
    PVLLegacyTriggerTables& tables = openOn(1, app);
    PVLLegacyTabModel* model = tables.model(1);
    // The testers stay connected until the end of the test and check the model after each change
    // it reports, so the drop below is covered as well. A breach of the model rules ends the run
    // at once.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester appTester(wc->pvlAppController(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 1);
    // Only the first column has children, as Qt expects of tree models; asked through another
    // column the same row reports none.
    EXPECT_EQ(model->rowCount(model->index(0, 1)), 0);
    // The indexes are passed with row 1 first, and the data names that row: the first in the list
    // counts, not the topmost, and its column does not matter. The caller owns the returned data,
    // hence the smart pointer.
    std::unique_ptr<QMimeData> data(model->mimeData({model->index(1, 2), model->index(0, 0)}));
    EXPECT_EQ(PVLLegacyDrag::decodePath(data->data(PVLLegacyDrag::kType)), Path{1});
    // A move through the model keeps the tester content.
    EXPECT_TRUE(model->dropMimeData(data.get(), Qt::MoveAction, 0, 0, model->index(0, 0)));
    // The second trigger became an action of the first, so one row is left on top, with two below
    // it.
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 2);
}

TEST_F(LegacyTriggerTablesTest, ClicksIntoEmptySpaceKeepTheSelection)
{
    // The first list is what the click would select, the second what is selected now. An empty
    // proposal gives back the current selection; anything else goes through.
    EXPECT_EQ(PVLLegacyTriggerTables::selectionForProposedSelection({}, {2}), QList<int>{2});
    EXPECT_EQ(PVLLegacyTriggerTables::selectionForProposedSelection({1}, {2}), QList<int>{1});
}

// ---- drops onto the app list

TEST_F(LegacyTriggerTablesTest, TriggersDroppedOntoAnAppAreCopiedThereAndOtherDropsAreRefused)
{
    Gesture* a = trigger(1, 1, 0);
    trigger(0, 1, 0, a);
    ASSERT_TRUE(context->save());
    PVLLegacyTriggerTables& tables = openOn(1, app);
    settle();
    // The drop names its target by row in the app list, so the row is looked up instead of being
    // assumed.
    const int otherRow = int(wc->pvlAppController()->allApps().indexOf(other));
    ASSERT_GE(otherRow, 0);
    QMimeData drag;
    drag.setData(PVLLegacyDrag::kType, PVLLegacyDrag::encodePath({0}));
    QTreeView* source = wc->tableView(1);
    QMimeData stale;
    // A path that was valid when written but names no row in this table, as after a deletion
    // during the drag.
    stale.setData(PVLLegacyDrag::kType, PVLLegacyDrag::encodePath({5}));

    // The path in the data means something only together with the table it came from. Without a
    // source object the drag is foreign and is refused, and so is a drop between two apps.
    const struct
    {
        const char* what;
        const QMimeData* data;
        const QObject* from;
        PVLDropOperation operation;
        Qt::DropAction expected;
    } cases[] = {
        {"onto an app", &drag, source, PVLDropOperation::On, Qt::CopyAction},
        {"between two apps", &drag, source, PVLDropOperation::Above, Qt::IgnoreAction},
        {"from another program", &drag, nullptr, PVLDropOperation::On, Qt::IgnoreAction},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tables.validateDrop({c.data, c.from, otherRow, c.operation, {}}), c.expected) << c.what;
    EXPECT_FALSE(tables.acceptDrop({&stale, source, otherRow, PVLDropOperation::On, {}}));
    EXPECT_TRUE(tables.acceptDrop({&drag, source, otherRow, PVLDropOperation::On, {}}));
    // The app's list holds the actions as well as the triggers, so one trigger with one action
    // makes two entries. The source app keeps its two, which shows a copy and not a move.
    const QList<Gesture*> copied = other->Apps_Gestures();
    ASSERT_EQ(copied.size(), 2); // the trigger and its action
    EXPECT_EQ(app->Apps_Gestures().size(), 2);
}

TEST_F(LegacyTriggerTablesTest, DroppedApplicationFilesBecomeAppsAndOtherPathsAreSkipped)
{
    const QString root = homePath() + "/drops";
    QDir().mkpath(root + "/Plain Folder");
    QDir().mkpath(root + "/Some.Tool.app");
    QDir().mkpath(root + "/Editor.app/Contents");
    // This bundle alone has a property list with an identifier. The one named Some.Tool.app stays
    // without, to reach the placeholder identifier.
    QFile plist(root + "/Editor.app/Contents/Info.plist");
    ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
    plist.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                "<string>org.example.bundle</string></dict></plist>");
    plist.close();
    QFile entry(root + "/viewer.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer\n");
    entry.close();
    QFile notes(root + "/notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    PVLLegacyTriggerTables& tables = openOn(1, app);
    QMimeData files;
    // Five paths go in and three apps come out. The plain folder and the text file are passed over
    // without stopping the rest.
    files.setUrls({QUrl::fromLocalFile(root + "/Plain Folder"), QUrl::fromLocalFile(root + "/Some.Tool.app"),
                   QUrl::fromLocalFile(root + "/Editor.app"), QUrl::fromLocalFile(root + "/viewer.desktop"),
                   QUrl::fromLocalFile(root + "/notes.txt")});
    // Here the source is null and the drop is still taken: files may come from another program,
    // unlike triggers.
    EXPECT_TRUE(tables.acceptDrop({&files, nullptr, 0, PVLDropOperation::On, {}}));
    settle();
    QStringList added;
    // Leaves out the apps of the fixture and spells out a missing master preset in the text, so a
    // failure shows it directly. The list is sorted afterwards because the fetch asks for no
    // order.
    for (APP* a : context->fetch<APP>(pvl::FetchRequest("APP")))
        if (a != app && a != other && a != global)
            added << a->name() + "=" + a->bundleIdentifier() +
                    (a->belongsToPresets().contains(master) ? "" : " (no preset)");
    added.sort();
    // The dot inside the name of the second bundle became an underscore. The desktop entry is
    // listed as viewer although its Name line says Viewer.
    EXPECT_EQ(added,
              QStringList({"Editor=org.example.bundle", "Some_Tool=error_no_bundle_identifier", "viewer=viewer"}));
    EXPECT_FALSE(context->hasChanges());
}

// ---- adding, attaching, deleting

TEST_F(LegacyTriggerTablesTest, EachTabAddsARowOfItsClassInTheMasterPresetAndTheSelectedApp)
{
    // An empty optional means that the field has to be left unset, which is not the same as 0.
    // Only tab 10 gives a new row a type, and only tab 2 sets the press flag.
    const struct
    {
        int tab;
        qint64 triggerClass;
        std::optional<qint64> type;
        std::optional<qint64> onDown;
    } cases[] = {
        {0, 0, {}, {}}, {1, 1, {}, {}},  {2, 9, {}, 1},  {3, 2, {}, {}},
        {5, 7, {}, {}}, {7, 11, {}, {}}, {9, 8, {}, {}}, {10, 12, 629, {}},
    };
    PVLLegacyTriggerTables& tables = openOn(0, app);
    for (const auto& c : cases) {
        wc->selectTabWithIdentifier(c.tab);
        // The new row takes its class from the tab that is open, so the tab has to be selected
        // first.
        Gesture* row = tables.addNewGesture();
        ASSERT_TRUE(row) << c.tab;
        EXPECT_EQ(row->isTouchpad(), c.triggerClass) << c.tab;
        EXPECT_EQ(row->gestureTypeNumber(), c.type) << c.tab;
        EXPECT_EQ(row->triggerOnDownNumber(), c.onDown) << c.tab;
        EXPECT_EQ(row->shortcut(), "") << c.tab;
        // Needed beside the comparison above, since a null string also equals an empty one: the
        // shortcut has to be stored as empty text.
        EXPECT_FALSE(row->shortcut().isNull()) << c.tab;
        EXPECT_EQ(row->belongsToPreset(), master) << c.tab;
        EXPECT_EQ(row->gestures(), QList<APP*>{app}) << c.tab;
        EXPECT_EQ(row->parent(), nullptr) << c.tab;
        // Switched on, so that the Touch Bar shows it and the current window's switch
        // shows it on: the switch of the class is stored, not left unset.
        if (c.triggerClass == 2 || c.triggerClass == 9)
            EXPECT_EQ(row->isEnabledNumber(), true) << c.tab;
        else if (c.triggerClass != 7 && c.triggerClass != 8 && c.triggerClass != 11) {
            // Reached by the classes 0, 1 and 12, which use this newer switch, while 2 and 9 use
            // the older one. For 7, 8 and 11 neither is checked.
            EXPECT_EQ(row->enabledNewNumber(), true) << c.tab;
        }
        OTTreeController* tree = wc->treeController(c.tab);
        // A new row goes to the end of the top level.
        EXPECT_EQ(rowAt(tree, {tree->rowCount() - 1}), row) << c.tab;
        if (c.tab != 10) {
            EXPECT_EQ(wc->currentlySelectedObject(), row) << c.tab;
        }
    }
    EXPECT_FALSE(context->hasChanges()); // each was saved

    // With the global pseudo-app selected the row belongs to it.
    wc->pvlAppController()->selectApp(global);
    // Selecting in the controller alone is not enough; the window has to hear of the change before
    // the next row is added.
    wc->appSelectionChanged();
    wc->selectTabWithIdentifier(2);
    EXPECT_EQ(tables.addNewGestureForTouchpad(9)->gestures(), QList<APP*>{global});
}

TEST_F(LegacyTriggerTablesTest, ActionsAttachToTriggersAndButtonsOfGroupsAndBesideActions)
{
    // Two kinds of second-level rows are set up: a button inside a group at {0,0} and an action of
    // a plain button at {1,0}. They have the same depth but are treated differently.
    Gesture* group = trigger(630, 12, 0);
    Gesture* button = trigger(629, 12, 0, group);
    Gesture* plainButton = trigger(629, 12, 1);
    Gesture* action = trigger(0, 12, 0, plainButton);
    ASSERT_TRUE(context->save());
    PVLLegacyTriggerTables& tables = openOn(10, app);
    OTTreeController* tree = wc->treeController(10);
    ASSERT_EQ(rowAt(tree, {0, 0}), button);
    ASSERT_EQ(rowAt(tree, {1, 0}), action);

    // A selected action gets the new one beside it, under the same parent, as actions do not nest
    // here. A top-level row or a button in a group becomes the parent itself.
    const struct
    {
        const char* what;
        Path selected;
        Gesture* expectedParent;
    } cases[] = {
        {"a top-level row", {1}, plainButton},
        {"an attached action", {1, 0}, plainButton},
        {"a button in a group", {0, 0}, button},
    };
    for (const auto& c : cases) {
        select(10, c.selected);
        ASSERT_EQ(wc->currentlySelectedObject(), rowAt(tree, c.selected)) << c.what;
        Gesture* added = tables.addAdditionalAction();
        ASSERT_TRUE(added) << c.what;
        EXPECT_EQ(added->parent(), c.expectedParent) << c.what;
        EXPECT_EQ(added->isTouchpad(), 12) << c.what;
        // The new action is selected, so edits that follow go to it and not to the trigger.
        EXPECT_EQ(wc->currentlySelectedObject(), added) << c.what;
    }
    select(10, {});
    wc->tableView(10)->selectionModel()->clearSelection();
    // Without a selection there is nothing to attach to, and the call gives null instead of a
    // loose row.
    EXPECT_EQ(tables.addAdditionalAction(), nullptr);
}

TEST_F(LegacyTriggerTablesTest, DeletingARowRemovesItsWholeSubtreeAndSelectsANeighbour)
{
    // The tree to delete is three levels deep: the group, its button and the button's two actions.
    // These four rows have to go, and the row behind them has to stay.
    Gesture* group = trigger(630, 12, 0);
    Gesture* button = trigger(629, 12, 0, group);
    trigger(0, 12, 0, button);
    trigger(0, 12, 1, button);
    Gesture* next = trigger(629, 12, 1);
    ASSERT_TRUE(context->save());
    const int before = rowsOf("Gesture");
    PVLLegacyTriggerTables& tables = openOn(10, app);
    select(10, {0});
    tables.deleteSelectedAndItsChildren();
    EXPECT_EQ(rowsOf("Gesture"), before - 4);
    // The object can still be read at this point because the deletion has not been saved.
    EXPECT_TRUE(group->isDeleted());
    // The selection moves to the row that remains, so the window does not go on pointing at a
    // deleted one.
    EXPECT_EQ(wc->currentlySelectedObject(), next);
    EXPECT_EQ(wc->treeController(10)->rowCount(), 1);
    EXPECT_TRUE(context->hasChanges()); // stored by the next save
}

// ---- the setters

TEST_F(LegacyTriggerTablesTest, TheSettersFollowTheirRulesForActionsShortcutsAndRemoteKinds)
{
    Gesture* row = trigger(1, 7, 0);
    row->setShortcut("cmd-x");
    row->setLaunchPath("/bin/tool");
    row->setAdditionalString("more");
    ASSERT_TRUE(context->save());
    PVLLegacyTriggerTables& tables = openOn(5, app);
    select(5, {0});
    ASSERT_EQ(wc->currentlySelectedObject(), row);

    tables.setAction(1); // the same action keeps its parameters
    EXPECT_EQ(row->launchPath(), "/bin/tool");
    // Choosing the action that is already set still empties the shortcut. The path next to it
    // survives, and the shortcut is put back for the next step.
    EXPECT_EQ(row->shortcut(), "");
    row->setShortcut("cmd-x");
    tables.setAction(-1); // the shortcut action keeps the shortcut, clears the rest
    EXPECT_TRUE(row->launchPath().isNull());
    EXPECT_TRUE(row->additionalString().isNull());
    EXPECT_EQ(row->shortcut(), "cmd-x");
    tables.setActionWithTag(5);
    EXPECT_EQ(row->action(), 5);
    EXPECT_EQ(row->shortcut(), "");

    // Typing a shortcut turns the action into -1, the shortcut action. Action 128 is the exception
    // and stays as it is, and an empty text changes nothing.
    const struct
    {
        qint64 action;
        QString text;
        qint64 expected;
    } typed[] = {{128, "cmd-a", 128}, {5, "cmd-a", -1}, {5, "", 5}};
    for (const auto& t : typed) {
        row->setAction(t.action);
        tables.fakeChangeValue(t.text);
        EXPECT_EQ(row->action(), t.expected) << t.action << " " << t.text.toStdString();
        // The same rule for a binding recorded in the action selector, which is the row's
        // shortcut and is saved at once.
        row->setAction(t.action);
        ASSERT_TRUE(context->save());
        tables.setRecordedShortcut(t.text);
        EXPECT_EQ(row->action(), t.expected) << "recorded " << t.action << " " << t.text.toStdString();
        EXPECT_EQ(row->shortcut(), t.text);
        EXPECT_FALSE(context->hasChanges()) << "recorded " << t.action << " " << t.text.toStdString();
    }

    // Normal gives -1 whatever the type was. Special changes only a row that is on -1, to 0, and
    // keeps a type already chosen such as 7, so clicking the tab again does not lose the choice.
    const struct
    {
        qint64 before;
        const char* tab;
        qint64 after;
    } kinds[] = {{5, "Normal", -1}, {-1, "Special", 0}, {7, "Special", 7}, {0, "Normal", -1}};
    for (const auto& k : kinds) {
        row->setGestureType(k.before);
        tables.remoteActionKindSelected(k.tab);
        EXPECT_EQ(row->gestureType(), k.after) << k.before << k.tab;
    }

    tables.setGestureWithTag(33);
    EXPECT_EQ(row->gestureType(), 33);
    row->setTriggerOnDown(1);
    row->setGestureConfig("cfg");
    PVLLegacyTriggerTables::resetGestureForGesture(row);
    // Reset means unset: the flag has no value at all afterwards, instead of 0, and the config is
    // null instead of empty.
    EXPECT_FALSE(row->triggerOnDownNumber().has_value());
    EXPECT_TRUE(row->gestureConfig().isNull());
    // Path and action are written together, so the row does not keep a path that belongs to
    // another action.
    tables.setStringForAction("/usr/bin/open", 12);
    EXPECT_EQ(row->launchPath(), "/usr/bin/open");
    EXPECT_EQ(row->action(), 12);
    row->setShortcut("x");
    tables.resetShortcut();
    EXPECT_EQ(row->shortcut(), "");
    // The setters store their work themselves. The fields written directly on the row went along
    // with those saves, as a save covers the whole context.
    EXPECT_FALSE(context->hasChanges());
}

// ---- cells

TEST_F(LegacyTriggerTablesTest, CellsShowIconsDescriptionsAndDrawingPreviews)
{
    QPainterPath stroke;
    stroke.moveTo(0, 0);
    stroke.lineTo(400, 300);
    // Three rows of the same kind differ in their stored drawing: a list of paths, a single path
    // archived without a list, and bytes that are no archive. Only the first form gives a preview.
    Gesture* drawing = trigger(620, 1000, 0);
    Trait* list = context->insert<Trait>();
    list->setBezierPath(PVLDrawingArchive::archivedPaths({stroke}));
    drawing->setTrait(list);
    Gesture* single = trigger(620, 1000, 1);
    Trait* one = context->insert<Trait>();
    qRegisterMetaType<QPainterPath>();
    one->setBezierPath(pvl::Archive::archivedDataWithRootObject(QVariant::fromValue(stroke)));
    single->setTrait(one);
    Gesture* garbage = trigger(620, 1000, 2);
    Trait* bad = context->insert<Trait>();
    bad->setBezierPath("no archive");
    garbage->setTrait(bad);
    Gesture* action = trigger(0, 1000, 0, drawing);

    const QImage preview = PVLLegacyCells::objectValue(drawing, "drawinggestureicon").value<QImage>();
    // The stroke covers 400 by 300 and is shown in a fixed 60 by 50 picture, so the size of the
    // drawing does not affect the row.
    EXPECT_EQ(preview.size(), QSize(60, 50));
    EXPECT_NE(preview, PVLLegacyCells::transparentPicture());
    // A row without a preview keeps the preview's room (empty), so that its height does
    // not change when a drawing comes: the table sizes a row only when it first shows it.
    QImage empty(60, 50, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it has to be filled before it can serve as the
    // expected picture.
    empty.fill(Qt::transparent);
    for (Gesture* none : {single, garbage})
        EXPECT_EQ(PVLLegacyCells::objectValue(none, "drawinggestureicon").value<QImage>(), empty);
    // A row without an icon of its own shows the picture of its kind of trigger.
    const QImage drawingPicture = PVLLegacyCells::objectValue(drawing, "icon").value<QImage>();
    EXPECT_FALSE(drawingPicture.isNull());
    EXPECT_EQ(drawingPicture, PVLLegacyCells::triggerPicture(drawing));
    EXPECT_NE(drawingPicture, PVLLegacyCells::dummyPicture());
    EXPECT_NE(drawingPicture, PVLLegacyCells::triggerPicture(trigger(104, 1, 3)));
    // An action below a trigger shows nothing here, so the picture of the kind of trigger stays
    // with the top row.
    EXPECT_EQ(PVLLegacyCells::objectValue(action, "icon").value<QImage>(), PVLLegacyCells::transparentPicture());
    // An unknown column name gives empty text instead of failing.
    EXPECT_EQ(PVLLegacyCells::objectValue(drawing, "unknown").toString(), "");
    EXPECT_EQ(PVLLegacyCells::objectValue(drawing, "action").toString(), pvl::PVLData::actionNameForGesture(drawing));
    EXPECT_EQ(PVLLegacyCells::objectValue(drawing, "drawinggesture").toString(),
              pvl::PVLData::gestureDescriptionForGesture(drawing));
}

TEST_F(LegacyTriggerTablesTest, AppListIconsForTheGlobalAppGroupsAndApps)
{
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    // Both groups have match mode 3, and only the first brings an icon of its own. The second has
    // to fall back to the general icon, which is the one for an empty bundle identifier.
    APP* group = PvlRows::addApp(*context, "group.one", {master}, "Group One");
    group->setProcessMatchMode(3);
    group->setIconData(png);
    APP* bare = PvlRows::addApp(*context, "group.two", {master}, "Group Two");
    bare->setProcessMatchMode(3);
    ASSERT_TRUE(context->save());
    openOn(1, app);
    settle();
    PVLPreferencesAppsController* apps = wc->pvlAppController();
    const auto icon = [&](APP* a) {
        // The row is looked up for each app, because the controller decides the order of the list.
        // Only the place of the global pseudo-app, at the top, is fixed.
        return apps->index(int(apps->allApps().indexOf(a))).data(Qt::DecorationRole).value<QImage>();
    };
    EXPECT_EQ(apps->allApps().first(), global);
    EXPECT_EQ(apps->index(0).data(Qt::DecorationRole).value<QImage>(), PVLImageHelpers::imageNamed("network"));
    // One pixel is enough: the stored image is plain red, and none of the other icons is built in
    // this test.
    EXPECT_EQ(icon(group).pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(icon(bare), PVLImageHelpers::iconWithBundleIdentifier(QString()));
    EXPECT_EQ(icon(app), PVLImageHelpers::iconWithBundleIdentifier("org.example.editor"));
}

// ---- the app list's menus and copies

TEST_F(LegacyTriggerTablesTest, SwitchesWriteTheMasterPresetsRowAndLeaveAdditionalRowsAlone)
{
    Preset* extra = PvlRows::addPreset(*context, "Extra", 1);
    auto* additional = context->insert<AppSpecificSettings>();
    // At first the app's only settings row belongs to another preset. A switch that simply took
    // the first row would write to this one.
    additional->setBelongsToPreset(extra);
    app->addSpecificAppSettingsObject(additional);
    ASSERT_TRUE(context->save());
    // Opened on the other app, so that the change of selection by the menu can be seen.
    PVLLegacyTriggerTables& tables = openOn(1, other);
    const int appRow = int(wc->pvlAppController()->allApps().indexOf(app));
    QMenu menu;
    tables.fillAppListMenu(&menu, appRow); // the clicked row becomes the selection
    EXPECT_EQ(wc->pvlAppController()->selectedApp(), app);
    // The test reaches the entries by position: 8 is the switch that disables the app, 11 the
    // submenu of Touch Bar modes, and 2 an entry hidden for this app.
    ASSERT_EQ(menu.actions().size(), 12);
    EXPECT_EQ(menu.actions()[8]->text(), "Disable PVL completely for 'Editor'");
    EXPECT_FALSE(menu.actions()[8]->isChecked());
    EXPECT_FALSE(menu.actions()[2]->isVisible());
    EXPECT_TRUE(menu.actions()[11]->isEnabled());
    // With nothing stored for the master preset, the first mode is shown as the chosen one.
    EXPECT_TRUE(menu.actions()[11]->menu()->actions()[0]->isChecked());

    menu.actions()[8]->trigger();
    // The switch made a new settings row for the master preset and left the other untouched, where
    // the value is still unset and not merely false.
    EXPECT_FALSE(additional->disablePVLNumber().has_value());
    AppSpecificSettings* current = PVLLegacyTriggerTables::currentSettingsRow(app);
    ASSERT_TRUE(current && current != additional);
    EXPECT_EQ(current->belongsToPreset(), master);
    EXPECT_TRUE(current->disablePVL());

    // The next opening shows the master row; toggling again switches it off.
    tables.fillAppListMenu(&menu, -1);
    EXPECT_TRUE(menu.actions()[8]->isChecked());
    menu.actions()[8]->trigger();
    EXPECT_FALSE(current->disablePVL());
    menu.actions()[11]->menu()->actions()[3]->trigger();
    EXPECT_EQ(current->touchBarMode(), 3);
    // Still the additional row and the one made by the first switch. The later clicks used that
    // one again instead of adding more.
    EXPECT_EQ(app->specificAppSettings().size(), 2);

    // No Touch Bar mode for the global pseudo-app.
    tables.fillAppListMenu(&menu, int(wc->pvlAppController()->allApps().indexOf(global)));
    EXPECT_FALSE(menu.actions()[11]->isEnabled());
}

TEST_F(LegacyTriggerTablesTest, TheAddMenuListsTheRunningAppsAndChoosingOneAddsItsRow)
{
    struct Case
    {
        pvl::RunningApplication running;
        QString title;
        QString bundleIdentifier;
    };
    // The second program has neither name nor identifier, so both are replaced: the menu and the
    // row say No Name, and the identifier becomes the placeholder text.
    const Case cases[] = {
        {{"org.example.terminal", "Terminal", 501}, "Terminal", "org.example.terminal"},
        {{"", "", 502}, "No Name", "error_no_bundle_identifier"},
    };
    // Started first although its name comes last, so the alphabetical order of the menu cannot
    // come from the order of launching.
    desktop.launchApplication({"org.example.zebra", "zebra", 503});
    for (const Case& c : cases)
        desktop.launchApplication(c.running);
    openOn(1, app);
    QToolButton* add = wc->addAppButton();
    ASSERT_TRUE(add && add->menu());
    QMenu* menu = add->menu();
    EXPECT_EQ(menu->title(), "AddApplication");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        emit menu->aboutToShow(); // filled afresh before it opens
        // Asking with value() gives null when the entry is missing, so the test stops at the
        // assertion below instead of reading past the end of the list.
        QMenu* running = menu->actions().value(1) ? menu->actions()[1]->menu() : nullptr;
        ASSERT_TRUE(running);
        EXPECT_EQ(running->title(), "Running Apps");
        QStringList titles;
        for (QAction* a : running->actions())
            titles << a->text();
        EXPECT_EQ(titles, QStringList({"No Name", "Terminal", "zebra"}));
        // The entry is found by its title. The trigger fires as a click would, and the row shows
        // up in the list once the window has settled.
        running->actions()[int(titles.indexOf(c.title))]->trigger();
        settle();

        APP* added = nullptr;
        for (APP* a : wc->pvlAppController()->allApps())
            if (a->name() == c.title)
                added = a;
        ASSERT_TRUE(added);
        EXPECT_EQ(added->bundleIdentifier(), c.bundleIdentifier);
        EXPECT_EQ(added->processName(), c.title);
        // A chosen program is matched by its process: the name is stored with mode 2, which also
        // works for a program without an identifier.
        EXPECT_EQ(added->processMatchMode(), 2);
        EXPECT_TRUE(added->belongsToPresets().contains(master));
        EXPECT_FALSE(context->hasChanges());
    }
}

TEST_F(LegacyTriggerTablesTest, TheTrackpadMenuSelectsTheClickedRowAndSetsItsTrackpadType)
{
    Gesture* first = trigger(101, 1, 0);
    // Class 5 differs from the class of the first row, yet both appear on this tab. The second row
    // is the one clicked, while the first is selected beforehand.
    Gesture* second = trigger(102, 5, 1);
    ASSERT_TRUE(context->save());
    PVLLegacyTriggerTables& tables = openOn(1, app);
    EXPECT_EQ(wc->tableView(1)->contextMenuPolicy(), Qt::CustomContextMenu);
    select(1, {0});

    QMenu menu;
    tables.fillTrackpadMenu(&menu, 1);
    EXPECT_EQ(menu.title(), "TrackpadType");
    EXPECT_EQ(wc->currentlySelectedObject(), second);
    struct Item
    {
        QString title;
        qint64 triggerClass;
    };
    // The titles stand in menu order, each with the class it writes into the row.
    const Item items[] = {{"All Supported Trackpads", 1},
                          {"Built-In Trackpad Only", 4},
                          {"Magic Trackpad 1 Only", 5},
                          {"Magic Trackpad 2 Only", -20},
                          {"Other Trackpads/Tablets Only", 6}};
    ASSERT_EQ(menu.actions().size(), int(std::size(items)));
    for (int i = 0; i < int(std::size(items)); ++i) {
        EXPECT_EQ(menu.actions()[i]->text(), items[i].title);
        // Exactly one entry is checked, the one for the class of the clicked row, so the marks
        // come from that row and not from the one selected before.
        EXPECT_EQ(menu.actions()[i]->isChecked(), items[i].triggerClass == 5);
    }
    for (int i = 0; i < int(std::size(items)); ++i) {
        // The menu is filled again for each entry. The row has to stay selected through all the
        // classes: the pass that sets 6 starts with the row on -20.
        tables.fillTrackpadMenu(&menu, -1); // a click into empty space keeps the selection
        ASSERT_EQ(menu.actions().size(), int(std::size(items)));
        menu.actions()[i]->trigger();
        EXPECT_EQ(second->isTouchpad(), items[i].triggerClass);
        EXPECT_FALSE(context->hasChanges());
    }
    EXPECT_EQ(first->isTouchpad(), 1);
}

TEST_F(LegacyTriggerTablesTest, CopyingAnAppPutsItsTabsTriggersOnTheClipboardAndPastingCopiesThem)
{
    Gesture* shortcut = trigger(0, 9, 0);
    shortcut->setKeycode(4);
    trigger(0, 9, 0, shortcut);
    // Left out of the copied text because it belongs to another tab, but it comes along when the
    // app is pasted.
    trigger(5, 1, 1); // a trackpad trigger, not on the keyboard tab
    ASSERT_TRUE(context->save());
    PVLLegacyTriggerTables& tables = openOn(2, app);

    const QByteArray bare = tables.copyAppGestures(false);
    const QJsonDocument triggers = QJsonDocument::fromJson(bare);
    ASSERT_TRUE(triggers.isArray()) << bare.constData();
    // One entry for two rows: the action travels inside its trigger and is not listed beside it.
    ASSERT_EQ(triggers.array().size(), 1);
    EXPECT_EQ(triggers.array()[0].toObject().value("PVLTriggerClass").toString(), "PVLTriggerTypeKeyboardShortcut")
        << bare.constData();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toUtf8(), bare);

    // With true the triggers are wrapped: the list then holds the app, and its triggers of this
    // tab stand under a key of that object.
    const QJsonDocument apps = QJsonDocument::fromJson(tables.copyAppGestures(true));
    ASSERT_TRUE(apps.isArray());
    ASSERT_EQ(apps.array().size(), 1);
    EXPECT_EQ(apps.array()[0].toObject().value("PVLTriggers").toArray().size(), 1);
    EXPECT_GT(apps.array()[0].toObject().size(), 1); // the app's own data besides its triggers
    EXPECT_EQ(tables.copiedApp(), app);

    tables.pasteAppGestures(other);
    // Three rows arrive although the copied text listed one trigger. The paste takes the triggers
    // of the remembered app from every tab.
    EXPECT_EQ(other->Apps_Gestures().size(), 3); // both top-level triggers, the action with its trigger
    EXPECT_FALSE(context->hasChanges());
}

// ---- pop-up pickers

TEST_F(LegacyTriggerTablesTest, PickersFillOnceMarkUsedTriggersAndTheActionPickerFilters)
{
    openOn(1, app);
    PVLPopupButton trackpad(PVLPopupButton::kTrackpadPicker);
    // A lone first item counts as not yet filled, so the picker replaces it with the full list.
    // The count matches the list exactly, and opening it again adds nothing.
    trackpad.addItem("Please select a gesture", 0);
    QMenu* menu = trackpad.preparedMenu();
    const int filled = int(menu->actions().size());
    EXPECT_EQ(filled, int(pvl::PVLData::trackpadMenuArray().size()));
    EXPECT_EQ(trackpad.preparedMenu()->actions().size(), filled);

    PVLPopupButton kept(PVLPopupButton::kTrackpadPicker);
    kept.addItem("one", 1);
    kept.addItem("two", 2);
    // With two items the picker is taken as filled and left alone, which lets the test use a menu
    // of its own.
    EXPECT_EQ(kept.preparedMenu()->actions().size(), 2);

    QString askedFor;
    const PVLPopupButton::UsedCheck saved = PVLPopupButton::usedCheck();
    // The check is shared by all pickers. It is replaced for one call and restored right after,
    // because the replacement refers to local variables of this test.
    PVLPopupButton::usedCheck() = [&](qint64 type, const QString& bundle) {
        askedFor = bundle;
        return type == 2;
    };
    kept.menuNeedsUpdate();
    PVLPopupButton::usedCheck() = saved;
    // The check is asked about the app selected in the window, so the same type may be in use in
    // one app and free in another.
    EXPECT_EQ(askedFor, "org.example.editor");
    EXPECT_EQ(kept.preparedMenu()->actions()[1]->property("imageName").toString(), "inuse");
    EXPECT_EQ(kept.preparedMenu()->actions()[1]->toolTip(), "already in use");
    EXPECT_EQ(kept.preparedMenu()->actions()[0]->property("imageName").toString(), "menutree");

    PVLPopupButton trigger(42); // a plain pop-up as companion
    PVLPopupButton actions(PVLPopupButton::kActionPicker);
    actions.setTheOtherOne(&trigger);
    for (qint64 tag : {73, 74, 5, 112})
        actions.addItem(QString::number(tag), tag);
    // Filtering hides entries instead of removing them, so the visible tags are collected and
    // compared in menu order.
    const auto visible = [&] {
        QList<qint64> tags;
        for (QAction* a : actions.preparedMenu()->actions())
            if (a->isVisible())
                tags << a->data().toLongLong();
        return tags;
    };
    trigger.addItem("1 Finger Touch Top", 40);
    trigger.selectItemAtIndex(0);
    actions.menuNeedsUpdate();
    // The actions offered depend on the trigger chosen in the companion. This one leaves 73 and
    // 74, while another trigger brings 5 back. Tag 112 is hidden in both cases.
    EXPECT_EQ(visible(), QList<qint64>({73, 74}));
    trigger.addItem("other", 3);
    trigger.selectItemAtIndex(1);
    actions.menuNeedsUpdate();
    EXPECT_EQ(visible(), QList<qint64>({73, 74, 5}));

    // Closing a menu saves the store.
    wc->currentlySelectedObject();
    // An edit made outside the picker, to show that closing the menu saves whatever is pending in
    // the context.
    global->setName("Changed");
    actions.menuDidClose();
    EXPECT_FALSE(context->hasChanges());
}

// ---- a row edited through the window

TEST_F(LegacyTriggerTablesTest, ARowEditedThroughTheWindowIsStored)
{
    trigger(10, 0, 0);
    ASSERT_TRUE(context->save());
    PVLLegacyTriggerTables& tables = openOn(0, app);
    QTreeView* table = wc->tableView(0);
    PVLLegacyTabModel* model = tables.model(0);
    ASSERT_EQ(table->model(), model);
    EXPECT_EQ(model->index(0, 1).data().toString(),
              pvl::PVLData::gestureDescriptionForGesture(rowAt(wc->treeController(0), {0})));
    // The current index and the selection are separate things in Qt, so both are set, as a click
    // would do.
    table->setCurrentIndex(model->index(0, 0));
    table->selectionModel()->select(model->index(0, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Added with Control held, as the window's Control shortcuts run it: the new row is
    // still the one selected.
    QTest::keyPress(table, Qt::Key_Control, Qt::ControlModifier);
    // Confirms that the held key is really seen, as the step below would prove nothing without it.
    ASSERT_EQ(QGuiApplication::keyboardModifiers(), Qt::ControlModifier);
    // Run by its name, as the window's shortcuts do, and not by calling the tables directly.
    wc->operations().performAction("addAdditionalAction:");
    // Released straight away, so the modifier does not influence the steps that follow.
    QTest::keyRelease(table, Qt::Key_Control);
    Gesture* added = wc->currentlySelectedObject();
    ASSERT_TRUE(added);
    // With Control held, a view may add to the selection instead of replacing it. Exactly one
    // selected row shows that the trigger was let go when its new action was selected.
    ASSERT_EQ(table->selectionModel()->selectedRows().size(), 1);
    tables.setActionWithTag(42);
    // The identifier is kept because the object belongs to this context; another context finds the
    // same row only through its stored values.
    const QString uuid = added->uniqueIdentifier();
    EXPECT_FALSE(context->hasChanges());
    // A context of its own reads what the store holds.
    pvl::ObjectContext fresh(context->model(), context->persistentStore());
    const QList<Gesture*> stored = fresh.fetch<Gesture>(
        pvl::FetchRequest("Gesture", pvl::Predicate::fromFormat("uniqueIdentifier == %@", {uuid})));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first()->action(), 42);
    ASSERT_TRUE(stored.first()->parent());
    // The parent is the trigger of type 10 from the start, so the link between the two rows was
    // stored along with the action.
    EXPECT_EQ(stored.first()->parent()->gestureType(), 10);
}

} // namespace
