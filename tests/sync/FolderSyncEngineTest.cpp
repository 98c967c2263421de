// Two configuration stores that share one sync folder through the folder engine: what
// one saves reaches the other, conflicts resolve the same way on both, and files that
// another computer left half-written or hostile change nothing before they are whole.

#include "PvlPrinters.h"
#include "PvlTest.h"
#include "PvlWaitUntil.h"
#include "StoreRows.h"

#include "model/Gesture.h"
#include "model/Key.h"
#include "model/KeySequence.h"
#include "model/PVLFile.h"
#include "model/PivolanDataModel.h"
#include "model/Trait.h"
#include "platform/store/PersistentStore.h"
#include "presets/sync/ZODChangeSet.h"
#include "presets/sync/ZODFolderEnsemble.h"
#include "presets/sync/ZODFolderSyncEngine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>

namespace {

const char* const kEnsemble = "MainStore.v2";

// Names objects by their uniqueIdentifier and counts the merges it is told of.
struct RecordingDelegate : ZODPersistentStoreEnsembleDelegate
{
    int merges = 0;
    QList<ZODSyncError> deleeches;
    QStringList globalIdentifiersForManagedObjects(const QList<pvl::ManagedObject*>& objects) override
    {
        QStringList ids;
        for (auto* o : objects)
            ids << o->valueForKey("uniqueIdentifier").toString();
        return ids;
    }
    void persistentStoreEnsembleDidSaveMergeChanges(const pvl::SaveChanges&) override { ++merges; }
    void persistentStoreEnsembleDidDeleech(const ZODSyncError& e) override { deleeches << e; }
};

// One installation: its own folder with a store file, its context and its ensemble.
struct Installation
{
    QString dir;
    std::unique_ptr<pvl::PersistentStore> store;
    std::unique_ptr<pvl::ObjectContext> context;
    std::shared_ptr<ZODPersistentStoreEnsemble> ensemble;
    RecordingDelegate delegate;

    QString storePath() const { return dir + "/store.sqlite"; }
    pvl::ObjectContext& ctx() { return *context; }
    ZODFolderEnsemble& folderEnsemble() { return static_cast<ZODFolderEnsemble&>(*ensemble); }
    QString ownFolder() { return folderEnsemble().ensembleFolder() + "/" + folderEnsemble().installationId(); }
    void close()
    {
        if (ensemble)
            ensemble->dismantle();
        ensemble.reset();
        context.reset();
        store.reset();
    }
};

class FolderSyncEngineTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        syncFolder = homePath() + "/Shared";
        open(a, homePath() + "/a");
        open(b, homePath() + "/b");
    }
    void TearDown() override
    {
        a.close();
        b.close();
        PvlTest::TearDown();
    }

    void open(Installation& i, const QString& dir, bool withEnsemble = true)
    {
        i.dir = dir;
        QDir().mkpath(dir);
        QString error;
        i.store = pvl::PersistentStore::open(i.storePath(), PivolanDataModel::model(), &error);
        ASSERT_NE(i.store, nullptr) << error.toStdString();
        i.context = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), i.store.get());
        if (withEnsemble) {
            i.ensemble =
                engine.makeEnsemble(kEnsemble, i.storePath(), i.context.get(), engine.makeFolderFileSystem(syncFolder));
            i.ensemble->setDelegate(&i.delegate);
        }
    }

    // Runs one engine operation to its end on the virtual clock.
    ZODSyncError run(const std::function<void(ZODErrorCompletion)>& op)
    {
        std::optional<ZODSyncError> result;
        op([&](const ZODSyncError& e) { result = e; });
        for (int i = 0; i < 10 && !result; ++i)
            advance(0);
        EXPECT_TRUE(result.has_value()) << "the operation did not complete";
        return result.value_or(std::nullopt);
    }
    void leech(Installation& i)
    {
        const ZODSyncError e = run([&](auto c) { i.ensemble->leechPersistentStore(c); });
        ASSERT_FALSE(e) << e->localizedDescription.toStdString();
        ASSERT_TRUE(i.ensemble->isLeeched());
    }
    void merge(Installation& i)
    {
        const ZODSyncError e = run([&](auto c) { i.ensemble->merge(c); });
        ASSERT_FALSE(e) << e->localizedDescription.toStdString();
    }
    // Both ways and back, as the timers of two computers would.
    void syncBoth()
    {
        merge(a);
        merge(b);
        merge(a);
    }
    void save(Installation& i)
    {
        QString error;
        ASSERT_TRUE(i.ctx().save(&error)) << error.toStdString();
        advance(1); // the next edit is a second later
    }

    template <class T> static QList<T*> all(pvl::ObjectContext& c)
    {
        return c.fetch<T>(pvl::FetchRequest(T::entityName()));
    }
    template <class T> static T* byId(pvl::ObjectContext& c, const QString& id)
    {
        for (T* o : all<T>(c))
            if (o->uniqueIdentifier() == id)
                return o;
        return nullptr;
    }

    // The whole graph as text: objects by identifier, their stored values and their
    // relationships by identifier (ordered ones in order).
    static QString dump(pvl::ObjectContext& c)
    {
        QStringList lines;
        for (auto* o : c.executeFetchRequest(pvl::FetchRequest("PVLBaseEntity"))) {
            const auto& e = o->entity();
            QStringList parts{e.name() + " " + o->valueForKey("uniqueIdentifier").toString()};
            for (int i = 0; i < int(e.attributes().size()); ++i)
                if (!e.attribute(i).transient)
                    parts << e.attribute(i).name + "=" + o->attributeValue(i).toString();
            for (int i = 0; i < int(e.relationships().size()); ++i) {
                const auto& r = e.relationship(i);
                QStringList ids;
                if (!r.isToMany()) {
                    if (o->toOne(i))
                        ids << o->toOne(i)->valueForKey("uniqueIdentifier").toString();
                } else {
                    for (auto* t : o->toMany(i))
                        ids << t->valueForKey("uniqueIdentifier").toString();
                    if (!r.isOrdered())
                        ids.sort();
                }
                parts << r.name + "=[" + ids.join(",") + "]";
            }
            lines << parts.join(" ");
        }
        lines.sort();
        return lines.join("\n");
    }
    void expectSameGraph() { EXPECT_EQ(dump(a.ctx()).toStdString(), dump(b.ctx()).toStdString()); }

    // A trigger with a key sequence of three keys in order, a trait and the global app.
    Gesture* addTrigger(Installation& i, const QString& name)
    {
        Preset* preset = all<Preset>(i.ctx()).value(0);
        if (!preset)
            preset = PvlRows::addPreset(i.ctx(), "Default", 2);
        APP* app = all<APP>(i.ctx()).value(0);
        if (!app)
            app = PvlRows::addApp(i.ctx(), "PV.G", {preset}, "Global");
        Gesture* g = PvlRows::addTrigger(i.ctx(), app, preset, 100, 9, 5);
        g->setDesc(name);
        auto* seq = i.ctx().insert<KeySequence>();
        for (const char* ch : {"c", "a", "b"}) {
            auto* k = i.ctx().insert<Key>();
            k->setCharacter(ch);
            seq->addDownKeysObject(k);
        }
        g->setKeySequence(seq);
        g->setTrait(i.ctx().insert<Trait>());
        g->trait()->setMessage(name + " message");
        return g;
    }
    static QStringList keyOrder(Gesture* g)
    {
        QStringList chars;
        for (Key* k : g->keySequence()->downKeys())
            chars << k->character();
        return chars;
    }

    // Fresh stores and folder.
    void freshStores()
    {
        a.close();
        b.close();
        QDir(homePath()).removeRecursively();
        QDir().mkpath(homePath());
        open(a, homePath() + "/a");
        open(b, homePath() + "/b");
    }
    // Fresh stores and folder; a trigger made on A that both stores have.
    QString startWithSharedTrigger()
    {
        freshStores();
        const QString id = addTrigger(a, "shared")->uniqueIdentifier();
        save(a);
        leech(a);
        leech(b);
        syncBoth();
        return id;
    }

    // Writes a change set as another installation would.
    QString writeForeignSet(const QString& installation, ZODChangeSet set)
    {
        set.installation = installation;
        const QString dir = syncFolder + "/" + kEnsemble + "/" + installation;
        QDir().mkpath(dir);
        QFile f(dir + "/" + set.fileName());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(set.toJson());
        return f.fileName();
    }

    // What a fresh installation makes for itself: a master preset and the built-in apps.
    struct Defaults
    {
        Preset* preset;
        APP* global;
        APP* finder;
    };
    static Defaults addDefaults(Installation& i, const QString& presetName = "Default")
    {
        Preset* preset = PvlRows::addPreset(i.ctx(), presetName, 2);
        return {preset, PvlRows::addApp(i.ctx(), "PV.G", {preset}, "Global"),
                PvlRows::addApp(i.ctx(), "com.apple.finder", {preset}, "Finder")};
    }
    // Presets and apps as a user sees them: names, roles and what they hold.
    static QStringList presetsAndApps(pvl::ObjectContext& c)
    {
        QStringList rows;
        for (Preset* p : all<Preset>(c)) {
            QStringList apps;
            for (APP* app : p->presetApps())
                apps << app->name();
            QStringList triggers;
            for (Gesture* g : p->presetGestures())
                triggers << g->desc();
            triggers.sort();
            rows << QStringLiteral("preset %1 activated %2 apps [%3] triggers [%4]")
                        .arg(p->name())
                        .arg(p->activated())
                        .arg(apps.join(','), triggers.join(','));
        }
        for (APP* app : all<APP>(c)) {
            QStringList triggers;
            for (Gesture* g : app->Apps_Gestures())
                triggers << g->desc();
            triggers.sort();
            rows << QStringLiteral("app %1 %2 triggers [%3]")
                        .arg(app->bundleIdentifier(), app->name(), triggers.join(','));
        }
        rows.sort();
        return rows;
    }

    ZODFolderSyncEngine engine;
    QString syncFolder;
    Installation a;
    Installation b;
};

// Two installations that each made their master preset and built-in apps end with one
// of each, holding the triggers of both; a differently named master stays as an
// additional preset, and the first installation's master stays the master.
TEST_F(FolderSyncEngineTest, DefaultRowsOfTwoInstallationsBecomeOne)
{
    struct Case
    {
        const char* name;
        const char* presetOfA;
        QStringList expected;
    };
    const Case cases[] = {
        {"two fresh installations",
         "Default",
         {"app PV.G Global triggers [on A's global,on B's global]",
          "app com.apple.finder Finder triggers [on B's finder]",
          "preset Default activated 2 apps [Global,Finder] triggers [on A's global,on B's finder,on B's global]"}},
        {"a configured one and a fresh one",
         "Work",
         {"app PV.G Global triggers [on A's global,on B's global]",
          "app com.apple.finder Finder triggers [on B's finder]",
          "preset Default activated 1 apps [Global,Finder] triggers [on B's finder,on B's global]",
          "preset Work activated 2 apps [Global,Finder] triggers [on A's global]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshStores();
        const Defaults ofA = addDefaults(a, c.presetOfA);
        PvlRows::addTrigger(a.ctx(), ofA.global, ofA.preset, 101)->setDesc("on A's global");
        save(a);
        const Defaults ofB = addDefaults(b);
        PvlRows::addTrigger(b.ctx(), ofB.global, ofB.preset, 102)->setDesc("on B's global");
        PvlRows::addTrigger(b.ctx(), ofB.finder, ofB.preset, 103)->setDesc("on B's finder");
        save(b);
        leech(a);
        advance(1); // A joins the folder first
        leech(b);
        syncBoth();
        merge(b);
        for (Installation* i : {&a, &b})
            EXPECT_EQ(presetsAndApps(i->ctx()), c.expected) << (i == &a ? "A" : "B");
        expectSameGraph();
        // Nothing more to fold or to send.
        const int sets =
            QDir(a.ownFolder()).entryList(QDir::Files).size() + QDir(b.ownFolder()).entryList(QDir::Files).size();
        syncBoth();
        EXPECT_EQ(QDir(a.ownFolder()).entryList(QDir::Files).size() + QDir(b.ownFolder()).entryList(QDir::Files).size(),
                  sets);
    }
}

// A trigger made on the second installation's own default preset before it learns that
// the first one folded that preset into its own is kept, in the preset that stays.
TEST_F(FolderSyncEngineTest, TriggerOnAFoldedCopyMadeMeanwhileIsKept)
{
    const Defaults ofA = addDefaults(a);
    save(a);
    const Defaults ofB = addDefaults(b);
    save(b);
    leech(a);
    advance(1); // A joins the folder first
    leech(b);
    merge(a); // A folds B's copies into its own
    ASSERT_EQ(all<Preset>(a.ctx()).size(), 1);
    PvlRows::addTrigger(b.ctx(), ofB.global, ofB.preset, 104)->setDesc("made on B meanwhile");
    save(b);
    syncBoth();
    merge(b);
    const QStringList expected = {"app PV.G Global triggers [made on B meanwhile]",
                                  "app com.apple.finder Finder triggers []",
                                  "preset Default activated 2 apps [Global,Finder] triggers [made on B meanwhile]"};
    EXPECT_EQ(presetsAndApps(a.ctx()), expected);
    EXPECT_EQ(presetsAndApps(b.ctx()), expected);
    EXPECT_EQ(all<Preset>(b.ctx()).first()->uniqueIdentifier(), ofA.preset->uniqueIdentifier());
    expectSameGraph();
}

// Another installation folded this store's default preset into its own (as a repair of
// a store that synced before folding existed does): what this store has hung on the
// folded copy moves to the preset that stays before the copy is deleted.
TEST_F(FolderSyncEngineTest, AFoldedCopyDeletedElsewhereTakesNoTriggerWithIt)
{
    const Defaults ofB = addDefaults(b);
    PvlRows::addTrigger(b.ctx(), ofB.global, ofB.preset, 105)->setDesc("on B's copy");
    save(b);
    leech(b);
    const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString kept = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ZODChangeSet insert;
    insert.sequence = 0;
    insert.time = qint64(clock.now() * 1000) - 60000; // in the folder before B
    insert.changes << ZODObjectChange{ZODObjectChange::Kind::Insert, "Preset", kept,
                                      QJsonObject{{"name", "Default"}, {"activated", 2}, {"uniqueIdentifier", kept}}};
    writeForeignSet(other, insert);
    ZODChangeSet folded;
    folded.sequence = 1;
    folded.time = qint64(clock.now() * 1000) + 1000;
    folded.changes << ZODObjectChange{ZODObjectChange::Kind::Delete, "Preset", ofB.preset->uniqueIdentifier(), {}};
    writeForeignSet(other, folded);
    advance(2);
    merge(b);
    EXPECT_EQ(presetsAndApps(b.ctx()),
              (QStringList{"app PV.G Global triggers [on B's copy]", "app com.apple.finder Finder triggers []",
                           "preset Default activated 2 apps [Global,Finder] triggers [on B's copy]"}));
    EXPECT_EQ(all<Preset>(b.ctx()).first()->uniqueIdentifier(), kept);
}

TEST_F(FolderSyncEngineTest, InsertsUpdatesDeletesAndOrderedRelationshipsReachTheOtherStore)
{
    Gesture* g = addTrigger(a, "first");
    addTrigger(a, "second");
    save(a);
    leech(a);
    leech(b);
    syncBoth();
    ASSERT_EQ(all<Gesture>(b.ctx()).size(), 2);
    Gesture* g2 = byId<Gesture>(b.ctx(), g->uniqueIdentifier());
    ASSERT_NE(g2, nullptr);
    EXPECT_EQ(keyOrder(g2), (QStringList{"c", "a", "b"}));
    EXPECT_EQ(g2->trait()->message(), "first message");
    ASSERT_NE(g2->belongsToPreset(), nullptr);
    EXPECT_EQ(g2->belongsToPreset()->name(), "Default");
    ASSERT_EQ(g2->gestures().size(), 1);
    EXPECT_EQ(g2->gestures().first()->bundleIdentifier(), "PV.G");
    expectSameGraph();
    EXPECT_EQ(b.delegate.merges, 1);

    // Updates, a new order and a removed key on A.
    g->setAction(77);
    g->setIcondata(QByteArray("\x00\x01\xff", 3));
    KeySequence* seq = g->keySequence();
    Key* first = seq->downKeys().first();
    seq->removeDownKeysObject(first);
    a.ctx().deleteObject(first);
    seq->insertObjectInDownKeysAtIndex(seq->downKeys().last(), 0);
    save(a);
    syncBoth();
    EXPECT_EQ(g2->action(), 77);
    EXPECT_EQ(g2->icondata(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(keyOrder(g2), (QStringList{"b", "a"}));
    EXPECT_EQ(all<Key>(b.ctx()).size(), 5);
    expectSameGraph();

    // A deletion on B reaches A.
    b.ctx().deleteObject(g2);
    save(b);
    syncBoth();
    EXPECT_EQ(byId<Gesture>(a.ctx(), g->uniqueIdentifier() /* still readable when deleted */), nullptr);
    EXPECT_EQ(all<Gesture>(a.ctx()).size(), 1);
    expectSameGraph();
}

TEST_F(FolderSyncEngineTest, MergedChangesAreSavedOnceAndNotRecordedAgain)
{
    addTrigger(a, "one");
    save(a);
    leech(a);
    leech(b);
    merge(b);
    EXPECT_FALSE(b.ctx().hasChanges());
    // B's folder holds its baseline only: the merge's save was not recorded as B's own.
    EXPECT_EQ(QDir(b.ownFolder()).entryList(QDir::Files).size(), 1);
    // The next merge finds nothing new.
    merge(b);
    EXPECT_EQ(b.delegate.merges, 1);
    // Reopened, B still has what it merged and knows it applied it.
    const QString dir = b.dir;
    b.close();
    open(b, dir);
    merge(b);
    EXPECT_EQ(all<Gesture>(b.ctx()).size(), 1);
    EXPECT_EQ(b.delegate.merges, 1);
    EXPECT_EQ(QDir(b.ownFolder()).entryList(QDir::Files).size(), 1);
}

// Edits of the same trigger on both computers before they see each other's changes.
TEST_F(FolderSyncEngineTest, ConflictingEditsTable)
{
    struct Edit
    {
        char who;
        const char* attribute;
        QVariant value;
    };
    struct Row
    {
        const char* name;
        std::vector<Edit> edits; // one second apart
        std::vector<std::pair<const char*, QVariant>> expected;
    };
    const Row rows[] = {
        {"the later edit of an attribute wins (B later)", {{'a', "action", 5}, {'b', "action", 7}}, {{"action", 7}}},
        {"the later edit of an attribute wins (A later)", {{'b', "action", 7}, {'a', "action", 6}}, {{"action", 6}}},
        {"edits of different attributes both stay",
         {{'a', "desc", "from a"}, {'b', "notes", "from b"}},
         {{"desc", "from a"}, {"notes", "from b"}}},
        {"an edit back to the old value still counts as the later one",
         {{'a', "action", 9}, {'b', "action", 3}, {'b', "action", 5}},
         {{"action", 5}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString id = startWithSharedTrigger();
        for (const Edit& e : row.edits) {
            Installation& i = e.who == 'a' ? a : b;
            byId<Gesture>(i.ctx(), id)->setValueForKey(e.attribute, e.value);
            save(i);
        }
        syncBoth();
        for (const auto& [attribute, value] : row.expected) {
            EXPECT_EQ(byId<Gesture>(a.ctx(), id)->valueForKey(attribute), value) << attribute;
            EXPECT_EQ(byId<Gesture>(b.ctx(), id)->valueForKey(attribute), value) << attribute;
        }
        expectSameGraph();
    }
}

// A deletion wins over an edit of the deleted object, earlier or later.
TEST_F(FolderSyncEngineTest, EditAgainstDeletionTable)
{
    for (bool deleteFirst : {true, false}) {
        SCOPED_TRACE(deleteFirst ? "deleted, then edited elsewhere" : "edited, then deleted elsewhere");
        const QString id = startWithSharedTrigger();
        auto remove = [&] {
            a.ctx().deleteObject(byId<Gesture>(a.ctx(), id));
            save(a);
        };
        auto edit = [&] {
            byId<Gesture>(b.ctx(), id)->setAction(42);
            byId<Gesture>(b.ctx(), id)->trait()->setMessage("edited");
            save(b);
        };
        if (deleteFirst) {
            remove();
            edit();
        } else {
            edit();
            remove();
        }
        syncBoth();
        EXPECT_EQ(byId<Gesture>(a.ctx(), id), nullptr);
        EXPECT_EQ(byId<Gesture>(b.ctx(), id), nullptr);
        expectSameGraph();
    }
}

TEST_F(FolderSyncEngineTest, AttachedFilesTravelIntoTheFilesFolderOnly)
{
    Gesture* g = addTrigger(a, "with file");
    auto* file = a.ctx().insert<PVLFile>();
    file->setName("picture.png");
    file->setOther(PVLFile::persistentSavedFileMarker());
    g->addFilesObject(file);
    auto* inline_ = a.ctx().insert<PVLFile>();
    inline_->setName("inline");
    inline_->setContent("bytes kept in the row");
    g->addFilesObject(inline_);
    QDir().mkpath(a.dir + "/Files");
    QFile png(a.dir + "/Files/picture.png");
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write("PNG bytes");
    png.close();
    save(a);
    leech(a);
    leech(b);
    merge(b);
    QFile copy(b.dir + "/Files/picture.png");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "PNG bytes");
    Gesture* g2 = byId<Gesture>(b.ctx(), g->uniqueIdentifier());
    ASSERT_EQ(g2->files().size(), 2);
    EXPECT_EQ(g2->files()[0]->name(), "picture.png");
    EXPECT_EQ(g2->files()[1]->content(), "bytes kept in the row");

    // Another installation's set whose file names point out of "Files".
    const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ZODChangeSet hostile;
    hostile.sequence = 0;
    hostile.time = qint64(clock.now() * 1000);
    for (const char* name : {"../escaped.txt", "sub/escaped.txt", ".."}) {
        ZODObjectChange c;
        c.kind = ZODObjectChange::Kind::Insert;
        c.entity = "PVLFile";
        c.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c.values = QJsonObject{{"name", name}, {"other", PVLFile::persistentSavedFileMarker()}};
        hostile.changes << c;
        hostile.files.insert(name, "hostile");
    }
    writeForeignSet(other, hostile);
    merge(b);
    EXPECT_FALSE(QFile::exists(b.dir + "/escaped.txt"));
    EXPECT_FALSE(QFile::exists(b.dir + "/Files/sub/escaped.txt"));
    EXPECT_EQ(QDir(b.dir + "/Files").entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"picture.png"});
}

TEST_F(FolderSyncEngineTest, TruncatedAndForeignFilesWaitAndAreAppliedOnceWhole)
{
    addTrigger(a, "base");
    save(a);
    leech(a);
    leech(b);
    syncBoth();
    // Two change sets of A: an insert, then an edit of what it inserted.
    Gesture* g = addTrigger(a, "later");
    save(a);
    g->setAction(8);
    save(a);
    QStringList sets = QDir(a.ownFolder()).entryList({"*.json"}, QDir::Files, QDir::Name);
    ASSERT_EQ(sets.size(), 3); // baseline and two sets
    const QString insertSet = a.ownFolder() + "/" + sets[1];
    QFile f(insertSet);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    f.close();
    auto rewrite = [&](const QByteArray& bytes) {
        QFile w(insertSet);
        ASSERT_TRUE(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
        w.write(bytes);
    };
    // Half-synced: neither the insert nor the edit after it is applied.
    for (const QByteArray& partial : {whole.left(whole.size() / 2), QByteArray(), whole.left(whole.size() - 1)}) {
        rewrite(partial);
        merge(b);
        EXPECT_EQ(all<Gesture>(b.ctx()).size(), 1);
    }
    // A sync client's conflict copy and a temporary file are not change sets.
    QFile::copy(a.ownFolder() + "/" + sets[2], a.ownFolder() + "/" + sets[2].chopped(5) + " (conflicted copy).json");
    QFile::copy(a.ownFolder() + "/" + sets[2], a.ownFolder() + "/.~tmp~" + sets[2]);
    rewrite(whole);
    merge(b);
    merge(b);
    ASSERT_EQ(all<Gesture>(b.ctx()).size(), 2);
    EXPECT_EQ(byId<Gesture>(b.ctx(), g->uniqueIdentifier())->action(), 8);
    EXPECT_EQ(keyOrder(byId<Gesture>(b.ctx(), g->uniqueIdentifier())), (QStringList{"c", "a", "b"}));
    EXPECT_EQ(b.delegate.merges, 2);
    expectSameGraph();
}

TEST_F(FolderSyncEngineTest, UnknownEntitiesKeysAndWrongKindsAreIgnored)
{
    Gesture* g = addTrigger(a, "target");
    save(a);
    leech(a);
    leech(b);
    syncBoth();
    const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ZODChangeSet set;
    set.sequence = 0;
    set.time = qint64(clock.now() * 1000) + 1000;
    set.changes << ZODObjectChange{ZODObjectChange::Kind::Insert, "NoSuchEntity", "x1", QJsonObject{{"name", "?"}}};
    set.changes << ZODObjectChange{ZODObjectChange::Kind::Update, "Gesture", g->uniqueIdentifier(),
                                   QJsonObject{{"noSuchKey", 1},
                                               {"action", "not a number"},
                                               {"gestureType", 1.5},
                                               {"desc", "renamed"},
                                               {"belongsToPreset", "no-such-object"},
                                               {"trait", 12},
                                               {"files", "not a list"},
                                               {"uniqueIdentifier", "stolen"}}};
    // An update that names the trigger as another entity.
    set.changes << ZODObjectChange{ZODObjectChange::Kind::Update, "APP", g->uniqueIdentifier(),
                                   QJsonObject{{"name", "wrong entity"}}};
    writeForeignSet(other, set);
    // Files that are not change sets, and a folder that is no installation.
    QFile junk(syncFolder + "/" + kEnsemble + "/" + other + "/notes.json");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("{\"format\":\"something else\"}");
    junk.close();
    QDir().mkpath(syncFolder + "/" + kEnsemble + "/not-an-installation");
    QFile::copy(a.ownFolder() + "/" + QDir(a.ownFolder()).entryList(QDir::Files).first(),
                syncFolder + "/" + kEnsemble + "/not-an-installation/0000000000-1.json");

    for (Installation* i : {&a, &b}) {
        merge(*i);
        Gesture* mine = byId<Gesture>(i->ctx(), g->uniqueIdentifier());
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(mine->desc(), "renamed");
        EXPECT_EQ(mine->action(), 5);
        EXPECT_EQ(mine->gestureType(), 100);
        EXPECT_NE(mine->belongsToPreset(), nullptr);
        EXPECT_NE(mine->trait(), nullptr);
        EXPECT_EQ(all<Gesture>(i->ctx()).size(), 1);
    }
    expectSameGraph();
}

TEST_F(FolderSyncEngineTest, EditsMadeWhileTheProgramWasNotRunningAreRecorded)
{
    Gesture* g = addTrigger(a, "edited offline");
    save(a);
    leech(a);
    leech(b);
    syncBoth();
    const QString id = g->uniqueIdentifier();
    // B stops; its store is edited without the engine watching; B starts again.
    const QString dir = b.dir;
    b.close();
    open(b, dir, false);
    byId<Gesture>(b.ctx(), id)->setAction(31);
    b.ctx().deleteObject(byId<Gesture>(b.ctx(), id)->keySequence()->downKeys().first());
    save(b);
    b.close();
    open(b, dir);
    ASSERT_TRUE(b.ensemble->isLeeched());
    syncBoth();
    EXPECT_EQ(byId<Gesture>(a.ctx(), id)->action(), 31);
    EXPECT_EQ(keyOrder(byId<Gesture>(a.ctx(), id)), (QStringList{"a", "b"}));
    expectSameGraph();
}

TEST_F(FolderSyncEngineTest, RemovedCloudDataDeleechesWithAnError)
{
    save(a);
    leech(a);
    std::optional<ZODSyncError> removed;
    engine.removeCloudData(kEnsemble, engine.makeFolderFileSystem(syncFolder),
                           [&](const ZODSyncError& e) { removed = e; });
    advance(0);
    ASSERT_TRUE(removed.has_value());
    EXPECT_FALSE(*removed);
    EXPECT_FALSE(QDir(syncFolder + "/" + kEnsemble).exists());
    const ZODSyncError e = run([&](auto c) { a.ensemble->merge(c); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, ZODSync::CloudDataRemovedError);
    EXPECT_FALSE(a.ensemble->isLeeched());
    ASSERT_EQ(a.delegate.deleeches.size(), 1);
    EXPECT_TRUE(a.delegate.deleeches.first());
    // Leeching again starts a new installation with a new baseline.
    leech(a);
    EXPECT_EQ(QDir(a.ownFolder()).entryList(QDir::Files).size(), 1);
}

TEST_F(FolderSyncEngineTest, LeechingTwiceAndMergingUnleechedFail)
{
    const ZODSyncError notLeeched = run([&](auto c) { a.ensemble->merge(c); });
    ASSERT_TRUE(notLeeched);
    EXPECT_EQ(notLeeched->code, ZODSync::NotLeechedError);
    leech(a);
    const ZODSyncError twice = run([&](auto c) { a.ensemble->leechPersistentStore(c); });
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->code, ZODSync::AlreadyLeechedError);
    EXPECT_FALSE(run([&](auto c) { a.ensemble->deleechPersistentStore(c); }));
    EXPECT_FALSE(a.ensemble->isLeeched());
}

// The file system tells of another installation's new change set (as a sync client
// writes it): the engine announces downloaded files, and the manager's merge follows.
TEST_F(FolderSyncEngineTest, AnotherInstallationsNewChangeSetIsAnnounced)
{
    addTrigger(a, "watched");
    save(a);
    leech(a);
    leech(b);
    syncBoth();
    int announced = 0;
    pvl::ScopedObserver observer(center,
                                 center.addObserver(ZODSync::filesDidDownloadNotification, nullptr,
                                                    [&](const pvl::Notification&) { ++announced; }));
    processEvents();
    announced = 0;
    all<Gesture>(a.ctx()).first()->setAction(12);
    save(a);
    // Waits on the file system's report, an outside peer.
    ASSERT_TRUE(pvlWaitUntil([&] { return announced > 0; }, 20000));
    merge(b);
    EXPECT_EQ(all<Gesture>(b.ctx()).first()->action(), 12);
}

// A change set whose save fails leaves nothing of it behind, and is applied whole once
// the save succeeds.
TEST_F(FolderSyncEngineTest, AChangeSetIsAppliedInOneSaveOrNotAtAll)
{
    Gesture* first = addTrigger(a, "first");
    Gesture* second = addTrigger(a, "second");
    save(a);
    leech(a);
    leech(b);
    syncBoth();
    const QString dir = b.dir;
    auto sql = [&](const char* statement) {
        b.close();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(qPrintable(b.storePath()), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        open(b, dir);
    };
    // B's file refuses one of the two edits of A's next change set.
    sql("CREATE TRIGGER refuse BEFORE UPDATE ON Gesture WHEN new.action = 66 BEGIN SELECT RAISE(ABORT, 'refused'); "
        "END;");
    first->setAction(66);
    second->setDesc("renamed with it");
    save(a);
    const ZODSyncError failed = run([&](auto c) { b.ensemble->merge(c); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, ZODSync::SaveError);
    EXPECT_FALSE(b.ctx().hasChanges());
    EXPECT_EQ(byId<Gesture>(b.ctx(), second->uniqueIdentifier())->desc(), "second");
    EXPECT_EQ(byId<Gesture>(b.ctx(), first->uniqueIdentifier())->action(), 5);

    sql("DROP TRIGGER refuse;");
    EXPECT_EQ(byId<Gesture>(b.ctx(), second->uniqueIdentifier())->desc(), "second");
    merge(b);
    EXPECT_EQ(byId<Gesture>(b.ctx(), second->uniqueIdentifier())->desc(), "renamed with it");
    EXPECT_EQ(byId<Gesture>(b.ctx(), first->uniqueIdentifier())->action(), 66);
    expectSameGraph();
}

} // namespace
