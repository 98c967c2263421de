/*
 * Runs an object graph through its whole life: objects are created in a context, saved to a SQLite
 * file, loaded again and compared. The fixture holds the model, the store opened on it and the
 * context on top, and has to build them in that order and drop them in reverse. Reopening gives a
 * new context, so tests carry object ids across it and look their objects up again. Graphs are
 * compared as dumped text, fetches also by how many keys they read, and some tests look at the
 * file through a separate SQLite connection. The later tests cover undo history and the notices a
 * context sends about its changes.
 */
#include "PvlTest.h"
#include "StoreTestSupport.h"

#include "platform/predicate/Predicate.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectsDidChange.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/UndoManager.h"
#include "PvlRunTool.h"
#include "PvlWaitUntil.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>

#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace pvl;

namespace {

// Counts key reads, so that a test sees how many objects a fetch looked at.
class CountingObject : public ManagedObject
{
public:
    // One counter for all objects of all entities. Nothing here resets it, so a test sets it to 0
    // right before the fetch it measures.
    static inline int reads = 0;
    QVariant valueForKey(const QString& key) const override
    {
        // Counts key reads, not objects: a predicate that names two keys can add 2 for one object,
        // which is why the limits in the tests allow for a factor of two.
        ++reads;
        return ManagedObject::valueForKey(key);
    }
};

// The name is copied into a QString, so a caller may pass text that lives only for the call, such
// as the result of qPrintable().
AttributeDescription attr(const char* name, AttributeType type, bool transient = false)
{
    AttributeDescription a;
    a.name = QString::fromLatin1(name);
    a.type = type;
    a.transient = transient;
    return a;
}

RelationshipDescription rel(const char* name, RelationshipKind kind, const char* destination)
{
    RelationshipDescription r;
    r.name = QString::fromLatin1(name);
    r.kind = kind;
    r.destinationName = QString::fromLatin1(destination);
    return r;
}

// A small model with one attribute of every type and one relationship of every kind:
// Item (root) has the attributes; Node, Leaf, Tag and Detail are its sub-entities.
std::unique_ptr<ObjectModel> makeModel(bool withExtraAttribute = false)
{
    auto m = std::make_unique<ObjectModel>();
    std::vector<AttributeDescription> attributes{
        attr("i", AttributeType::Integer), attr("b", AttributeType::Boolean),
        attr("d", AttributeType::Double),  attr("n", AttributeType::Number),
        attr("s", AttributeType::String),  attr("data", AttributeType::Data),
        attr("date", AttributeType::Date), attr("scratch", AttributeType::String, true)};
    if (withExtraAttribute)
        attributes.push_back(attr("extra", AttributeType::String));
    // Every entity gets the same factory, so the read counter sees the objects of all of them,
    // related ones included.
    auto factory = [] { return new CountingObject; };
    m->addEntity("Item", QString(), attributes, {}, factory);
    // The two kinds of to-many differ in what survives a reload: "leaves" keeps the order the test
    // gave it, while "children" and "tags" come back in id order.
    m->addEntity("Node", "Item", {},
                 {rel("parent", RelationshipKind::ToOne, "Node"), rel("children", RelationshipKind::ToMany, "Node"),
                  rel("leaves", RelationshipKind::OrderedToMany, "Leaf"), rel("tags", RelationshipKind::ToMany, "Tag"),
                  rel("detail", RelationshipKind::ToOne, "Detail")},
                 factory);
    m->addEntity("Leaf", "Item", {}, {rel("owner", RelationshipKind::ToOne, "Node")}, factory);
    m->addEntity("Tag", "Item", {}, {rel("nodes", RelationshipKind::OrderedToMany, "Node")}, factory);
    m->addEntity("Detail", "Item", {}, {rel("node", RelationshipKind::ToOne, "Node")}, factory);
    // A side's delete rule says what happens to the objects it points at when its owner is
    // deleted. Deleting a Node therefore deletes its children, while deleting a child merely takes
    // it out of its parent's list.
    m->addRelationshipPair({"Node", "parent", DeleteRule::Nullify}, {"Node", "children", DeleteRule::Cascade});
    m->addRelationshipPair({"Node", "leaves", DeleteRule::Cascade}, {"Leaf", "owner", DeleteRule::Nullify});
    m->addRelationshipPair({"Node", "tags", DeleteRule::Nullify}, {"Tag", "nodes", DeleteRule::Nullify});
    m->addRelationshipPair({"Node", "detail", DeleteRule::Cascade}, {"Detail", "node", DeleteRule::Nullify});
    // The index is declared on the root entity but also serves fetches of sub-entities; the tests
    // fetch Node by "i" and count the rows looked at.
    m->setIndexed("Item", "i");
    QString error;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. A model that fails to finish is therefore still handed back, with
    // the test marked as failed.
    EXPECT_TRUE(m->finish(&error)) << error.toStdString();
    return m;
}

// Looks the name up in the object's own entity, so the index is valid only for objects of that
// entity. The helpers below go through here to let tests name relationships by text.
int relIndex(const ManagedObject* o, const char* name)
{
    return o->entity().relationshipIndex(QString::fromLatin1(name));
}

// A null target clears the link, and the partner's side is cleared with it.
void setRel(ManagedObject* o, const char* name, ManagedObject* target)
{
    o->setToOne(relIndex(o, name), target);
}

void addRel(ManagedObject* o, const char* name, ManagedObject* target)
{
    o->addToMany(relIndex(o, name), target);
}

void removeRel(ManagedObject* o, const char* name, ManagedObject* target)
{
    o->removeFromToMany(relIndex(o, name), target);
}

ManagedObject* one(const ManagedObject* o, const char* name)
{
    return o->toOne(relIndex(o, name));
}

QList<ManagedObject*> many(const ManagedObject* o, const char* name)
{
    return o->toMany(relIndex(o, name));
}

std::string dump(const ObjectContext& c)
{
    return store_test::dump(c, "Item");
}

using store_test::describe;

// Keeps the order of the list, so comparing two results checks order as well as content. Ids stay
// the same over a reopen, which pointers do not.
QList<qint64> ids(const QList<ManagedObject*>& objects)
{
    QList<qint64> out;
    for (const ManagedObject* o : objects)
        out << o->objectID();
    return out;
}

class StoreTest : public PvlTest
{
protected:
    // The model is made once per test and stays in place over reopen(); it has to exist before
    // open(), which passes it to both the store and the context.
    void SetUp() override
    {
        PvlTest::SetUp();
        model = makeModel();
        path = homePath() + "/store.sqlite";
        open();
    }
    // Closes the context and store before the base class tears down its part.
    void TearDown() override
    {
        close();
        PvlTest::TearDown();
    }

    // The context takes a plain pointer to the store, so the store comes first. A failed ASSERT
    // here leaves only this helper, not the test that called it; the test goes on with whatever
    // was built.
    void open()
    {
        QString error;
        store = PersistentStore::open(path, *model, &error);
        ASSERT_TRUE(store) << error.toStdString();
        context = std::make_unique<ObjectContext>(*model, store.get(), &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    // The context goes first because it points at the store.
    void close()
    {
        context.reset();
        store.reset();
    }
    // Does not save: changes still pending in the old context are lost, and some tests count on
    // that. Objects have to be looked up again afterwards, since the old pointers belong to the
    // context that is gone.
    void reopen()
    {
        close();
        open();
    }
    void save()
    {
        QString error;
        ASSERT_TRUE(context->save(&error)) << error.toStdString();
    }
    // Sets "i" even when the caller gives none, so objects made here hold 0 and not nil. A test
    // that needs nil sets an invalid QVariant afterwards or inserts through the context directly.
    ManagedObject* insert(const char* entity, qint64 i = 0)
    {
        ManagedObject* o = context->insertNewObject(QString::fromLatin1(entity));
        o->setValueForKey("i", i);
        return o;
    }
    // With an empty format the predicate is a default one, which lets every object of the entity
    // and its sub-entities through. The arguments fill the %@ places of the format.
    QList<ManagedObject*> fetch(const char* entity, const QString& format = QString(), const QVariantList& args = {},
                                QList<SortDescriptor> sort = {})
    {
        FetchRequest r(QString::fromLatin1(entity),
                       format.isEmpty() ? Predicate() : Predicate::fromFormat(format, args), std::move(sort));
        return context->executeFetchRequest(r);
    }
    // Runs SQL on the file through a connection of its own.
    void rawExec(const char* sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        // SQLite allocates this text when a statement fails and leaves it to the caller to free.
        // It stays null on success, and sqlite3_free() accepts null.
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    }
    // Returns the first column of each row as text. A file that does not open or a statement that
    // does not prepare gives an empty list, the same as a query without rows, so callers compare
    // with a result they know to be non-empty.
    QStringList rawColumn(const char* sql)
    {
        QStringList out;
        sqlite3* db = nullptr;
        if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
            return out;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        sqlite3_close(db);
        return out;
    }

    // Members are destroyed in reverse order of declaration: context, store, path, model. Keep
    // this order, because the context refers to the store and both were given the model.
    std::unique_ptr<ObjectModel> model;
    QString path;
    std::unique_ptr<PersistentStore> store;
    std::unique_ptr<ObjectContext> context;
};

// --- values ----------------------------------------------------------------------------

TEST_F(StoreTest, EveryAttributeTypeRoundTripsWithNilKeptApartFromZeroAndEmpty)
{
    // The 123 ms at the end make the test fail if a date loses its fraction of a second on the way
    // through the file.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, QTimeZone::utc());
    struct Case
    {
        const char* key;
        QVariant value;
        QVariant expected; // after save and reopen
    };
    // The conversions happen on setting: for an integer 2.9 becomes 2 and "17" becomes 17, for a
    // boolean 2 becomes true, for a string 12 becomes "12". The Number type keeps the kind it was
    // given, so 5 returns as an integer and 5.0 as a double. A null QString counts as nil, an
    // empty one as a value.
    const Case cases[] = {
        {"i", QVariant(), QVariant()},
        {"i", 0, qint64(0)},
        {"i", qint64(0x7fffffffffffffff), qint64(0x7fffffffffffffff)},
        {"i", -42, qint64(-42)},
        {"i", 2.9, qint64(2)},
        {"i", "17", qint64(17)},
        {"b", QVariant(), QVariant()},
        {"b", false, false},
        {"b", true, true},
        {"b", 2, true},
        {"d", QVariant(), QVariant()},
        {"d", 0.0, 0.0},
        {"d", -0.125, -0.125},
        {"d", 3, 3.0},
        {"n", QVariant(), QVariant()},
        {"n", 5, qint64(5)},
        {"n", 5.0, 5.0},
        {"n", 0.5, 0.5},
        {"s", QVariant(), QVariant()},
        {"s", QString(""), QString("")},
        {"s", QString(), QVariant()},
        {"s", QString::fromUtf8("O'Neil \"x\" \xc3\xa9\xe2\x82\xac"),
         QString::fromUtf8("O'Neil \"x\" \xc3\xa9\xe2\x82\xac")},
        {"s", 12, QString("12")},
        {"data", QVariant(), QVariant()},
        {"data", QByteArray("", 0), QByteArray("", 0)},
        {"data", QByteArray("\0\x01\xff", 3), QByteArray("\0\x01\xff", 3)},
        {"date", QVariant(), QVariant()},
        {"date", when, when},
    };
    // The pointers refer into the array above, which outlives this list. Each case has an object
    // of its own, so no case can hide the result of another.
    QList<std::pair<ObjectID, const Case*>> rows;
    for (const Case& c : cases) {
        ManagedObject* o = context->insertNewObject("Item");
        ASSERT_TRUE(o->setValueForKey(c.key, c.value)) << c.key;
        rows.append({o->objectID(), &c});
    }
    save();
    reopen();
    for (const auto& [id, c] : rows) {
        const QVariant v = context->objectWithID(id)->valueForKey(c->key);
        SCOPED_TRACE(std::string(c->key) + " = " + describe(c->value).toStdString());
        // Validity comes first, since an invalid variant means nil and has no type or content to
        // compare.
        EXPECT_EQ(v.isValid(), c->expected.isValid());
        if (!c->expected.isValid())
            continue;
        // The type is checked apart from the value so that 5 and 5.0, or 0 and false, cannot pass
        // for each other.
        EXPECT_EQ(v.typeId(), c->expected.typeId()) << describe(v).toStdString();
        EXPECT_EQ(describe(v), describe(c->expected));
        // QString treats null and empty as equal, so a comparison would miss an empty string that
        // came back null. The same goes for the byte array below.
        if (c->expected.typeId() == QMetaType::QString) {
            EXPECT_FALSE(v.toString().isNull());
        }
        if (c->expected.typeId() == QMetaType::QByteArray) {
            EXPECT_FALSE(v.toByteArray().isNull());
        }
    }
}

TEST_F(StoreTest, ValuesThatDoNotConvertAreRefusedAndTransientOnesAreNotStored)
{
    ManagedObject* o = insert("Item", 7);
    // A refused value returns false and leaves the old one in place: "i" is still 7 after the
    // failed attempts.
    EXPECT_FALSE(o->setValueForKey("i", "seven"));
    EXPECT_FALSE(o->setValueForKey("data", QString("text")));
    EXPECT_FALSE(o->setValueForKey("nosuchkey", 1));
    EXPECT_EQ(o->valueForKey("i"), QVariant(qint64(7)));
    // A transient attribute accepts values like any other but is left out of the file, so it is
    // nil once the object has been loaded again.
    EXPECT_TRUE(o->setValueForKey("scratch", QString("in memory")));
    const ObjectID id = o->objectID();
    save();
    reopen();
    EXPECT_FALSE(context->objectWithID(id)->valueForKey("scratch").isValid());
}

// An object keeps only the attributes it set: values set in any order, set back to nil,
// first set after a save, undone or rolled back each stay with their own attribute, and
// the save writes exactly the one that changed.
TEST_F(StoreTest, AttributesSetInAnyOrderKeepTheirOwnValuesThroughSaveUndoAndRollback)
{
    ManagedObject* o = context->insertNewObject("Node");
    // Reverse order of the model's attributes, so the values' places differ from it.
    o->setValueForKey("date", QDateTime::fromMSecsSinceEpoch(5000, QTimeZone::utc()));
    o->setValueForKey("s", "text");
    o->setValueForKey("d", 0.5);
    o->setValueForKey("i", 9);
    o->setValueForKey("d", QVariant()); // set, then nil again
    // The dump is the reference for the rest of the test. The three checks after it make sure that
    // it really shows set values and nils, as comparing two dumps that omit them would prove
    // nothing.
    const std::string expected = dump(*context);
    EXPECT_NE(expected.find("i=qlonglong(9)"), std::string::npos) << expected;
    EXPECT_NE(expected.find("d=nil"), std::string::npos) << expected;
    EXPECT_NE(expected.find("b=nil"), std::string::npos) << expected;
    save();
    reopen();
    o = fetch("Node").value(0);
    ASSERT_TRUE(o);
    EXPECT_EQ(dump(*context), expected);

    // An attribute the object never held, set after the save: the row is written, and
    // rollback and undo take it back to nil without touching the others.
    o->setValueForKey("b", true);
    EXPECT_TRUE(context->hasChanges());
    context->rollback();
    EXPECT_EQ(dump(*context), expected);
    context->setUndoManager(std::make_unique<UndoManager>(10));
    // The explicit group joins both changes, one to a value never held and one back to nil, so
    // that a single undo takes back the two together.
    context->undoManager()->beginUndoGrouping();
    o->setValueForKey("n", 7);
    o->setValueForKey("s", QVariant());
    context->undoManager()->endUndoGrouping();
    context->undoManager()->undo();
    EXPECT_EQ(dump(*context), expected);
    // Redo brings back n = 7 and s = nil, and these are what the save has to write; "i" and "date"
    // must come through unchanged.
    context->undoManager()->redo();
    save();
    reopen();
    o = fetch("Node").value(0);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->valueForKey("n"), QVariant(qint64(7)));
    EXPECT_FALSE(o->valueForKey("s").isValid());
    EXPECT_EQ(o->valueForKey("i"), QVariant(qint64(9)));
    EXPECT_EQ(o->valueForKey("date"), QDateTime::fromMSecsSinceEpoch(5000, QTimeZone::utc()));
}

TEST_F(StoreTest, AModelWithMoreAttributesThanAnObjectCanHoldIsRefused)
{
    ObjectModel m;
    std::vector<AttributeDescription> attributes;
    // Makes 256 attributes, a0 to a255. finish() has to refuse them with an error that names the
    // entity, rather than let objects be made with attributes they have no room for.
    for (int i = 0; i < 256; ++i)
        attributes.push_back(attr(qPrintable(QStringLiteral("a%1").arg(i)), AttributeType::Integer));
    m.addEntity("Wide", QString(), attributes, {}, [] { return new ManagedObject; });
    QString error;
    EXPECT_FALSE(m.finish(&error));
    EXPECT_TRUE(error.contains("Wide")) << error.toStdString();
}

// --- relationships ----------------------------------------------------------------------

// A many-to-many relationship with many members, both sides unordered: each save writes
// exactly the members gained and lost, wherever they are in the list.
TEST_F(StoreTest, LargeUnorderedManyToManyKeepsTheMembersGainedAndLostWhereverTheyAre)
{
    // A model of its own, because the shared one has no many-to-many relationship that is
    // unordered on both sides: there "tags" is paired with the ordered "nodes".
    ObjectModel m;
    m.addEntity("Owner", QString(), {attr("i", AttributeType::Integer)}, {rel("members", RelationshipKind::ToMany, "Member")},
                [] { return new ManagedObject; });
    m.addEntity("Member", QString(), {attr("i", AttributeType::Integer)}, {rel("owners", RelationshipKind::ToMany, "Owner")},
                [] { return new ManagedObject; });
    m.addRelationshipPair({"Owner", "members", DeleteRule::Nullify}, {"Member", "owners", DeleteRule::Nullify});
    QString error;
    ASSERT_TRUE(m.finish(&error)) << error.toStdString();
    const QString file = homePath() + "/many.sqlite";
    std::unique_ptr<PersistentStore> s;
    std::unique_ptr<ObjectContext> c;
    // Starts again from the file, so each round works on members as loaded and not as left in
    // memory. The context is dropped first because it points at the store that is replaced next.
    auto reopenMany = [&] {
        c.reset();
        s = PersistentStore::open(file, m, &error);
        ASSERT_TRUE(s) << error.toStdString();
        c = std::make_unique<ObjectContext>(m, s.get(), &error);
    };
    reopenMany();
    ManagedObject* owner = c->insertNewObject("Owner");
    const int members = owner->entity().relationshipIndex("members");
    QList<ObjectID> expected;
    for (int i = 0; i < 300; ++i) {
        ManagedObject* member = c->insertNewObject("Member");
        owner->addToMany(members, member);
        expected << member->objectID();
    }
    ASSERT_TRUE(c->save(&error)) << error.toStdString();
    const ObjectID ownerID = owner->objectID();

    struct Case
    {
        const char* what;
        QList<int> remove; // positions in the current list
        int add; // new members
    };
    // The cases build on each other. From 300 members the list goes to 301, 300, 299, then stays
    // at 299 as the next two cases remove as many as they add, and the last leaves the members
    // alone.
    const Case cases[] = {
        {"one added at the end", {}, 1},
        {"the first removed", {0}, 0},
        {"the last removed", {-1}, 0},
        {"one in the middle removed and one added", {150}, 1},
        {"first and last removed, two added", {0, -1}, 2},
        {"nothing changed but another value", {}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        reopenMany();
        owner = c->objectWithID(ownerID);
        ASSERT_TRUE(owner);
        // The objects are picked before any is removed, so all positions refer to the list as
        // loaded. A negative one counts from the end: with 300 members, -1 is position 299.
        QList<ManagedObject*> gone;
        for (int at : k.remove)
            gone << owner->toMany(members).at(at < 0 ? owner->toMany(members).size() + at : at);
        for (ManagedObject* o : gone) {
            owner->removeFromToMany(members, o);
            expected.removeOne(o->objectID());
        }
        for (int i = 0; i < k.add; ++i) {
            ManagedObject* member = c->insertNewObject("Member");
            owner->addToMany(members, member);
            expected << member->objectID();
        }
        // Gives the owner's row a change in every round, from nil over 0 to 1 and upwards. In the
        // last case it is the only change, so the save has to write the owner and leave its links
        // as they are.
        owner->setValueForKey("i", owner->valueForKey("i").toLongLong() + 1);
        ASSERT_TRUE(c->save(&error)) << error.toStdString();
        reopenMany();
        QList<ObjectID> stored = ids(c->objectWithID(ownerID)->toMany(members));
        // Only the expected ids are sorted. The stored ones are compared as they come, which
        // requires that an unordered relationship loads in ascending id order.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(stored, expected);
    }
    c.reset();
}

TEST_F(StoreTest, EveryRelationshipKindRoundTripsWithItsOrder)
{
    ManagedObject* root = insert("Node", 1);
    ManagedObject* childA = insert("Node", 2);
    ManagedObject* childB = insert("Node", 3);
    // The children are linked in the order B, A, yet expected below as A, B: an unordered
    // relationship lists its members by id, not by when they were linked.
    setRel(childB, "parent", root);
    setRel(childA, "parent", root);
    ManagedObject* leaf1 = insert("Leaf");
    ManagedObject* leaf2 = insert("Leaf");
    ManagedObject* leaf3 = insert("Leaf");
    addRel(root, "leaves", leaf3);
    addRel(root, "leaves", leaf1);
    root->insertToMany(relIndex(root, "leaves"), leaf2, 1); // leaf3, leaf2, leaf1
    ManagedObject* tagX = insert("Tag");
    ManagedObject* tagY = insert("Tag");
    // This links from the ordered side, while tagY below is linked from the unordered one. Both
    // must show up in root's "tags", whichever side made the link.
    addRel(tagX, "nodes", childB);
    addRel(tagX, "nodes", root);
    addRel(root, "tags", tagY);
    ManagedObject* detail = insert("Detail");
    setRel(root, "detail", detail);

    // Inverses are kept on both sides as the changes happen.
    EXPECT_EQ(ids(many(root, "children")), (QList<qint64>{childA->objectID(), childB->objectID()}));
    EXPECT_EQ(one(leaf2, "owner"), root);
    EXPECT_EQ(ids(many(root, "tags")), (QList<qint64>{tagX->objectID(), tagY->objectID()}));
    EXPECT_EQ(one(detail, "node"), root);

    const std::string before = dump(*context);
    // Ids are taken now because these pointers belong to the context that reopen() drops.
    const ObjectID rootID = root->objectID(), leaf1ID = leaf1->objectID(), leaf2ID = leaf2->objectID(),
                   leaf3ID = leaf3->objectID(), tagXID = tagX->objectID(), childBID = childB->objectID();
    save();
    reopen();
    EXPECT_EQ(dump(*context), before);
    ManagedObject* r = context->objectWithID(rootID);
    EXPECT_EQ(ids(many(r, "leaves")), (QList<qint64>{leaf3ID, leaf2ID, leaf1ID}));
    ManagedObject* x = context->objectWithID(tagXID);
    EXPECT_EQ(ids(many(x, "nodes")), (QList<qint64>{childBID, rootID}));

    // Reordering and moving are written too.
    ManagedObject* l1 = context->objectWithID(leaf1ID);
    // Inserting an object that is already a member moves it and does not add it twice: leaves 3,
    // 2, 1 become 1, 3, 2, and the tag's nodes go from childB, root to root, childB.
    r->insertToMany(relIndex(r, "leaves"), l1, 0);
    x->insertToMany(relIndex(x, "nodes"), r, 0);
    ManagedObject* b = context->objectWithID(childBID);
    // Set from the leaf's side, this takes leaf3 out of root's ordered list and puts it into
    // childB's. The dump then covers the change at both ends.
    setRel(context->objectWithID(leaf3ID), "owner", b);
    const std::string after = dump(*context);
    save();
    reopen();
    EXPECT_EQ(dump(*context), after);
}

TEST_F(StoreTest, LinkingMovesObjectsBetweenOwnersAndPartners)
{
    ManagedObject* a = insert("Node");
    ManagedObject* b = insert("Node");
    ManagedObject* leaf = insert("Leaf");
    addRel(a, "leaves", leaf);
    // A leaf has a single owner, so adding it to b removes it from a without a separate call.
    addRel(b, "leaves", leaf);
    EXPECT_TRUE(many(a, "leaves").isEmpty());
    EXPECT_EQ(one(leaf, "owner"), b);

    ManagedObject* detail = insert("Detail");
    setRel(a, "detail", detail);
    setRel(b, "detail", detail); // one-to-one: a lets go
    EXPECT_EQ(one(a, "detail"), nullptr);
    EXPECT_EQ(one(detail, "node"), b);

    // Clearing the link from the detail's side must clear it on b as well.
    setRel(detail, "node", nullptr);
    EXPECT_EQ(one(b, "detail"), nullptr);

    // A deleted object cannot be linked.
    ManagedObject* gone = insert("Leaf");
    context->deleteObject(gone);
    // The call is ignored rather than reported, and the list stays empty.
    addRel(a, "leaves", gone);
    EXPECT_TRUE(many(a, "leaves").isEmpty());
}

TEST_F(StoreTest, DeleteRulesCascadeOrNullify)
{
    ManagedObject* root = insert("Node");
    ManagedObject* child = insert("Node");
    ManagedObject* grandchild = insert("Node");
    // Builds root > child > grandchild, so the delete of child has to run down a level through
    // "children" and also stop at root above it.
    setRel(child, "parent", root);
    setRel(grandchild, "parent", child);
    ManagedObject* leaf = insert("Leaf");
    addRel(child, "leaves", leaf);
    ManagedObject* tag = insert("Tag");
    addRel(child, "tags", tag);
    ManagedObject* other = insert("Node");
    addRel(other, "tags", tag);
    save();

    context->deleteObject(child);
    EXPECT_TRUE(child->isDeleted());
    EXPECT_TRUE(grandchild->isDeleted()); // children cascade
    EXPECT_TRUE(leaf->isDeleted()); // leaves cascade
    EXPECT_FALSE(tag->isDeleted()); // tags nullify
    // The tag loses only the deleted node; its link to the other one stays.
    EXPECT_EQ(ids(many(tag, "nodes")), QList<qint64>{other->objectID()});
    EXPECT_TRUE(many(root, "children").isEmpty());
    save();
    reopen();
    // Six objects were saved and three deleted, so three rows are left in the file.
    EXPECT_EQ(fetch("Item").size(), 3); // root, tag, other
}

// --- fetching ---------------------------------------------------------------------------

TEST_F(StoreTest, FetchesFilterSortAndKeepInsertionOrderAmongEquals)
{
    // The "i" values are a 3, b 1, c 3, d 2. Sorted by "i" that gives b, d, a, c, with a before c
    // because it was inserted first. With "i" descending and "s" ascending the tie is settled by
    // "s": c ("a"), a ("b"), then d.
    ManagedObject* a = insert("Node", 3);
    ManagedObject* b = insert("Leaf", 1);
    ManagedObject* c = insert("Node", 3);
    ManagedObject* d = insert("Node", 2);
    d->setValueForKey("s", "z");
    a->setValueForKey("s", "b");
    c->setValueForKey("s", "a");

    EXPECT_EQ(ids(fetch("Item")), (QList<qint64>{a->objectID(), b->objectID(), c->objectID(), d->objectID()}));
    EXPECT_EQ(ids(fetch("Node", "i == 3")), (QList<qint64>{a->objectID(), c->objectID()}));
    EXPECT_EQ(ids(fetch("Item", QString(), {}, {{"i", true}})),
              (QList<qint64>{b->objectID(), d->objectID(), a->objectID(), c->objectID()}));
    EXPECT_EQ(ids(fetch("Node", QString(), {}, {{"i", false}, {"s", true}})),
              (QList<qint64>{c->objectID(), a->objectID(), d->objectID()}));
    // nil sorts first.
    b->setValueForKey("i", QVariant());
    EXPECT_EQ(fetch("Item", QString(), {}, {{"i", true}}).first(), b);

    FetchRequest limited("Item");
    limited.fetchLimit = 2;
    EXPECT_EQ(context->executeFetchRequest(limited).size(), 2);
    FetchRequest onlyItems("Item");
    // All objects here belong to sub-entities and none is a plain Item, so leaving sub-entities
    // out leaves nothing.
    onlyItems.includesSubentities = false;
    EXPECT_TRUE(context->executeFetchRequest(onlyItems).isEmpty());
    QString error;
    // An unknown entity gives an empty list, just like a fetch without matches. Only the error
    // text tells the two apart.
    EXPECT_TRUE(context->executeFetchRequest(FetchRequest("Nope"), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(StoreTest, FetchesSeeUnsavedChangesAndNotDeletedObjects)
{
    ManagedObject* a = insert("Node", 5);
    save();
    ManagedObject* b = insert("Node", 5);
    EXPECT_EQ(fetch("Node", "i == 5").size(), 2);
    // The file still holds 5 for this object. The fetch must go by the value in memory, and so
    // find b alone.
    a->setValueForKey("i", 6);
    EXPECT_EQ(fetch("Node", "i == 5"), QList<ManagedObject*>{b});
    context->deleteObject(b);
    EXPECT_TRUE(fetch("Node", "i == 5").isEmpty());
    EXPECT_EQ(fetch("Node", "i == 6"), QList<ManagedObject*>{a});
}

TEST_F(StoreTest, IndexedFetchesLookOnlyAtTheSelectedRowsAndAgreeWithAScan)
{
    // Each value of "i" from 0 to 49 falls on 10 rows. As 50 is even, "i" is odd exactly where n
    // is odd, and "b" is true for even n. So "i == 7 AND b == YES" selects 10 rows and keeps none,
    // and "b == YES AND i IN {8, 9}" selects 20 and keeps the 10 with 8.
    for (int n = 0; n < 500; ++n) {
        ManagedObject* o = insert("Node", n % 50);
        o->setValueForKey("b", n % 2 == 0);
    }
    // One row without a value, so that "i == nil" has a match and the index is shown to cover nil.
    insert("Node")->setValueForKey("i", QVariant()); // nil
    save();
    reopen();

    struct Case
    {
        const char* format;
        QVariantList args;
        int expected;
        int candidates; // rows the index selects; -1: every row is looked at
    };
    const Case cases[] = {
        {"i == 7", {}, 10, 10},
        {"i == %@", {7.0}, 10, 10},
        {"i == 7.5", {}, 0, 0},
        {"i IN %@", {QVariant(QVariantList{1, 2, 3})}, 30, 30},
        {"i == nil", {}, 1, 1},
        {"i == 7 AND b == YES", {}, 0, 10},
        {"b == YES AND i IN {8, 9}", {}, 10, 20},
        {"i == '7'", {}, 10, -1}, // text against a number compares as text: scanned
        {"i == 7 OR i == 8", {}, 20, -1},
        {"i < 2", {}, 20, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CountingObject::reads = 0;
        const QList<ManagedObject*> found = fetch("Node", c.format, c.args);
        EXPECT_EQ(found.size(), c.expected);
        // Up to two reads are allowed per selected row, as some formats name two keys. With 0
        // candidates no read is allowed at all. A scan reads at least one key from each of the 500
        // rows.
        if (c.candidates >= 0) {
            EXPECT_LE(CountingObject::reads, 2 * c.candidates);
        } else {
            EXPECT_GE(CountingObject::reads, 500);
        }
        // Same answer as evaluating the predicate on every row.
        const Predicate p = Predicate::fromFormat(c.format, c.args);
        int scan = 0;
        // A fetch without a predicate serves as the plain list of rows, so this count does not
        // depend on the index.
        for (ManagedObject* o : fetch("Node"))
            scan += p.evaluate(*o) ? 1 : 0;
        EXPECT_EQ(scan, c.expected);
    }

    // The index follows changes, rollback included.
    ManagedObject* o = fetch("Node", "i == 7").first();
    // Not saved yet, but the index must already move the row: one match for 1000, and 9 instead of
    // 10 for 7. The rollback has to move it back.
    o->setValueForKey("i", 1000);
    EXPECT_EQ(fetch("Node", "i == 1000"), QList<ManagedObject*>{o});
    EXPECT_EQ(fetch("Node", "i == 7").size(), 9);
    context->rollback();
    EXPECT_TRUE(fetch("Node", "i == 1000").isEmpty());
    EXPECT_EQ(fetch("Node", "i == 7").size(), 10);
}

TEST_F(StoreTest, FetchesNarrowedThroughRelatedObjectsAgreeWithAScan)
{
    constexpr int kNodes = 300;
    QList<ManagedObject*> tags;
    for (int t = 0; t < 10; ++t)
        tags << insert("Tag", t);
    // Tag t has "i" equal to t except for this one. Only tag 4 has an "s", which the case on the
    // attribute without an index looks for.
    tags[9]->setValueForKey("i", QVariant()); // nil
    tags[4]->setValueForKey("s", "x");
    QList<ManagedObject*> nodes;
    // The links overlap unevenly on purpose of the cases below: node 3 gets tags 3 and 4, node 5
    // only tag 5, and node 11 becomes a child of node 10. Some nodes thus match through one tag,
    // some through two and some through none.
    for (int n = 0; n < kNodes; ++n) {
        ManagedObject* node = insert("Node", n % 20);
        if (n % 7 != 0) // every seventh node has no tags
            addRel(node, "tags", tags[n % 10]);
        if (n % 3 == 0)
            addRel(node, "tags", tags[(n + 1) % 10]);
        if (n % 11 == 0 && n > 0)
            addRel(nodes[n - 1], "children", node);
        nodes << node;
    }
    save();
    reopen();
    // Fetches return insertion order, so after the reopen tags[t] and nodes[n] again stand for the
    // same t and n as above.
    tags = fetch("Tag");
    nodes = fetch("Node");

    // The reference answer: evaluates the predicate on every node and so bypasses whatever
    // shortcut the fetch takes.
    auto scan = [&](const Predicate& p) {
        QList<ManagedObject*> out;
        for (ManagedObject* o : fetch("Node"))
            if (p.evaluate(*o))
                out << o;
        return out;
    };
    auto agrees = [&](const char* format, const QVariantList& args = {}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(ids(fetch("Node", format, args)), ids(scan(Predicate::fromFormat(format, args))));
    };

    struct Case
    {
        const char* format;
        QVariantList args;
        bool narrowed; // the related objects turn rows away before any evaluation
    };
    const Case cases[] = {
        {"ANY tags.i == 3", {}, true},
        {"ANY tags.i IN %@", {QVariant(QVariantList{1, 2})}, true},
        {"ANY tags.i IN {5, 6}", {}, true},
        {"ANY tags.i == nil", {}, true},
        {"ANY tags.i == 2.5", {}, true}, // no integer equals it
        {"ANY tags.i == 3 OR ANY tags.i == 4", {}, true},
        {"i == 5 AND ANY tags.i IN {5, 6}", {}, true},
        {"(ANY tags.i == 1 AND i < 10) OR ANY children.i == 2", {}, true}, // narrowed, then evaluated
        {"ANY tags.i == '3'", {}, false}, // text against a number compares as text
        {"ANY tags.s == 'x'", {}, false}, // not indexed
        {"ANY tags.i ==[c] 3", {}, false}, // options
        {"ANY tags.i == 3 OR i == 4", {}, false},
        {"ANY tags.i != 3", {}, false},
        {"NOT (ANY tags.i == 3)", {}, false},
        {"ANY parent.i == nil", {}, false}, // to-one: a node without parent holds too
        {"tags.i == 3", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const Predicate p = Predicate::fromFormat(c.format, c.args);
        // Must come before the counter is reset, since the scan reads keys too.
        const QList<ManagedObject*> expected = scan(p);
        CountingObject::reads = 0;
        EXPECT_EQ(ids(fetch("Node", c.format, c.args)), ids(expected));
        // Reading fewer keys than there are nodes proves that rows were turned away unread. A
        // fetch that looks at all of them reads at least one key from each, so 300 or more.
        if (c.narrowed) {
            EXPECT_LT(CountingObject::reads, kNodes);
        } else {
            EXPECT_GE(CountingObject::reads, kNodes);
        }
    }
    // Agreement alone would also hold if fetch and scan were both wrong in the same way; these two
    // pin down that 2.5 matches nothing and nil something.
    EXPECT_TRUE(fetch("Node", "ANY tags.i == 2.5").isEmpty());
    EXPECT_FALSE(fetch("Node", "ANY tags.i == nil").isEmpty());

    // The narrowing follows changes of the related objects and of the links, rollback
    // included.
    const char* const watched[] = {"ANY tags.i == 3", "ANY tags.i IN {3, 100}", "ANY tags.i == nil"};
    auto allAgree = [&] {
        for (const char* format : watched)
            agrees(format);
    };
    // Now no tag has 3, so "ANY tags.i == 3" has to come out empty, while the list with 100 still
    // finds the nodes of this tag.
    tags[3]->setValueForKey("i", 100);
    allAgree();
    // Node 3 loses the changed tag and node 5 gains it. No "i" value changes here, so the
    // narrowing has to follow the links themselves.
    removeRel(nodes[3], "tags", tags[3]);
    addRel(nodes[5], "tags", tags[3]);
    allAgree();
    // This is the one tag whose "i" is nil, so the nil query loses its matches.
    context->deleteObject(tags[9]);
    allAgree();
    // A tag that is not in the file yet must be found by the narrowing as well.
    ManagedObject* fresh = insert("Tag", 3);
    addRel(nodes[8], "tags", fresh);
    allAgree();
    context->rollback();
    allAgree();
}

// --- saving -----------------------------------------------------------------------------

TEST_F(StoreTest, SaveWritesOnlyChangedRowsAndReportsThem)
{
    const ObjectID a = insert("Node", 1)->objectID();
    const ObjectID b = insert("Node", 2)->objectID();
    const ObjectID c = insert("Node", 3)->objectID();
    save();
    close();
    // The triggers log every row the store writes in Node, which shows needless writes that the
    // resulting data would hide. They are installed while the store is closed.
    rawExec("CREATE TABLE audit (what TEXT, id INTEGER);"
            "CREATE TRIGGER au AFTER UPDATE ON Node BEGIN INSERT INTO audit VALUES ('update', new.id); END;"
            "CREATE TRIGGER ai AFTER INSERT ON Node BEGIN INSERT INTO audit VALUES ('insert', new.id); END;"
            "CREATE TRIGGER ad AFTER DELETE ON Node BEGIN INSERT INTO audit VALUES ('delete', old.id); END;");
    open();

    SaveChanges reported;
    int calls = 0;
    // The report is copied out because it is compared after the save has returned.
    context->addSaveObserver([&](const SaveChanges& changes) {
        reported = changes;
        ++calls;
    });
    context->objectWithID(b)->setValueForKey("s", "changed");
    ManagedObject* cc = context->objectWithID(c);
    cc->setValueForKey("i", 30);
    cc->setValueForKey("i", 3); // back to its saved value: nothing to write
    context->deleteObject(context->objectWithID(a));
    const ObjectID d = insert("Node", 4)->objectID();
    EXPECT_TRUE(context->hasChanges());
    save();
    EXPECT_FALSE(context->hasChanges());

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ids(reported.inserted), QList<qint64>{d});
    // c is reported as updated because it was touched, although its value ended where it began.
    // The log below has no entry for it: the report and the written rows differ here.
    EXPECT_EQ(ids(reported.updated), (QList<qint64>{b, c}));
    EXPECT_EQ(ids(reported.deleted), QList<qint64>{a});
    close();
    // Ordered by rowid, the log also shows the order of the writes: the insert, then the update,
    // then the delete.
    EXPECT_EQ(rawColumn("SELECT what || ' ' || id FROM audit ORDER BY rowid"),
              (QStringList{QString("insert %1").arg(d), QString("update %1").arg(b), QString("delete %1").arg(a)}));
    open();

    // A save without changes writes nothing and tells no one.
    calls = 0;
    // The first observer went away with its context at the close, so only this one can raise the
    // count.
    context->addSaveObserver([&](const SaveChanges&) { ++calls; });
    save();
    EXPECT_EQ(calls, 0);
}

TEST_F(StoreTest, AFailedSaveWritesNothingAndKeepsTheChangesPending)
{
    insert("Node", 1);
    save();
    close();
    // Makes the database itself refuse a Leaf whose "i" is 13. The save below also carries an edit
    // of a Node, which must not reach the file on its own when the Leaf is refused.
    rawExec("CREATE TRIGGER refuse BEFORE INSERT ON Leaf WHEN new.i = 13 BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    open();
    ManagedObject* node = fetch("Node").first();
    node->setValueForKey("s", "edited");
    insert("Leaf", 13);
    QString error;
    EXPECT_FALSE(context->save(&error));
    EXPECT_TRUE(error.contains("refused")) << error.toStdString();
    // The failed save must leave the changes marked as unsaved, or the retry below would have
    // nothing to write.
    EXPECT_TRUE(context->hasChanges());
    EXPECT_EQ(context->insertedObjects().size(), 1);

    // Nothing of that save reached the file.
    EXPECT_EQ(rawColumn("SELECT count(*) FROM Node WHERE s = 'edited'"), QStringList{"0"});
    // Once the cause is gone the same changes save.
    fetch("Leaf").first()->setValueForKey("i", 14);
    save();
    reopen();
    EXPECT_EQ(fetch("Node", "s == 'edited'").size(), 1);
    EXPECT_EQ(fetch("Leaf").size(), 1);
}

TEST_F(StoreTest, RollbackDropsEveryUnsavedChange)
{
    ManagedObject* a = insert("Node", 1);
    ManagedObject* leaf = insert("Leaf", 2);
    addRel(a, "leaves", leaf);
    save();
    const std::string saved = dump(*context);

    a->setValueForKey("s", "changed");
    ManagedObject* b = insert("Node", 3);
    // The leaf moves from a to b before a is deleted, so rollback has to undo a move, a delete and
    // an insertion that depend on each other.
    addRel(b, "leaves", leaf);
    context->deleteObject(a);
    context->rollback();

    EXPECT_EQ(dump(*context), saved);
    EXPECT_FALSE(context->hasChanges());
    // An object that was never saved has no state to go back to, so it ends as deleted. The
    // pointer can still be asked about it, and a and leaf stay the same objects as before.
    EXPECT_TRUE(b->isDeleted());
    EXPECT_FALSE(a->isDeleted());
    EXPECT_EQ(one(leaf, "owner"), a);
}

// Large text and data of saved objects stay in the file until they are asked for; no
// change, undo or rollback loses them, and a change made after the save is kept.
TEST_F(StoreTest, LargeSavedValuesAreReadFromTheFileWhenAskedFor)
{
    const QString large(3000, QLatin1Char('t'));
    const QByteArray bytes(5000, 'd');
    ManagedObject* a = insert("Node", 1);
    a->setValueForKey("s", large);
    a->setValueForKey("data", bytes);
    ManagedObject* small = insert("Node", 2);
    small->setValueForKey("s", "small");
    // The indexes stay valid over the reopens below, because the model is not built anew.
    const int s = a->entity().attributeIndex("s");
    const int data = a->entity().attributeIndex("data");
    save();
    // After the save the two large values are no longer held in memory, whereas the short text is.
    // Asking for a large value reads it from the file and keeps it from then on.
    EXPECT_FALSE(a->holdsValue(s));
    EXPECT_FALSE(a->holdsValue(data));
    EXPECT_TRUE(small->holdsValue(s));
    EXPECT_EQ(a->valueForKey("s"), large);
    EXPECT_TRUE(a->holdsValue(s));
    EXPECT_EQ(a->valueForKey("data"), bytes);

    // Read again from the file after a restart; another attribute's change keeps them.
    reopen();
    a = fetch("Node", "i == 1").value(0);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->holdsValue(s));
    // "s" is not in memory at this point. The save must write "i" without taking the absent text
    // for nil, which the length of 3000 in the file confirms.
    a->setValueForKey("i", 5);
    save();
    EXPECT_EQ(rawColumn("SELECT length(s) FROM Node WHERE i = 5"), QStringList{"3000"});
    EXPECT_EQ(a->valueForKey("s"), large);

    // A change over a value left in the file goes back to it with the undo and the rollback.
    reopen();
    a = fetch("Node", "i == 5").value(0);
    ASSERT_TRUE(a);
    context->setUndoManager(std::make_unique<UndoManager>(10));
    context->undoManager()->beginUndoGrouping();
    // The old text was not in memory when it was replaced, so the undo has to bring back a value
    // the object did not hold.
    a->setValueForKey("s", "replaced");
    context->undoManager()->endUndoGrouping();
    context->undoManager()->undo();
    EXPECT_EQ(a->valueForKey("s"), large);
    save();
    reopen();
    a = fetch("Node", "i == 5").value(0);
    ASSERT_TRUE(a);
    a->setValueForKey("data", QByteArray("replaced"));
    context->rollback();
    EXPECT_EQ(a->valueForKey("data"), bytes);

    // An observer of the save that changes a large value keeps its change for the next save.
    const QString later(2000, QLatin1Char('l'));
    // The observer runs inside save(), when the written values may be let go. The new text must
    // neither be dropped with them nor be counted as saved, so the context still has changes
    // afterwards.
    context->addSaveObserver([&](const SaveChanges&) { a->setValueForKey("s", later); });
    a->setValueForKey("i", 6);
    save();
    EXPECT_EQ(a->valueForKey("s"), later);
    EXPECT_TRUE(context->hasChanges());
}

TEST_F(StoreTest, ChangeStampsMoveWithTheChangesOfTheirEntityOnly)
{
    const EntityDescription& item = *model->entity("Item");
    const EntityDescription& node = *model->entity("Node");
    const EntityDescription& leaf = *model->entity("Leaf");
    const EntityDescription& tag = *model->entity("Tag");
    context->setUndoManager(std::make_unique<UndoManager>(0));
    // With grouping by event off, the last step below has to open and close its own undo group.
    context->undoManager()->setGroupsByEvent(false);
    ManagedObject* a = insert("Node", 1);
    ManagedObject* l = insert("Leaf", 2);
    ManagedObject* t = insert("Tag", 3);
    save();

    struct Step
    {
        const char* name;
        std::function<void()> change;
        QList<const EntityDescription*> changed; // the others keep their stamps
    };
    // The steps run in order and lean on the ones before: the second repeats the value of the
    // first, and the deleted leaf is the one linked two steps earlier. The rollback reaches all
    // three entities because link, insertion and deletion are all still unsaved.
    const std::vector<Step> steps = {
        {"an attribute", [&] { a->setValueForKey("s", "x"); }, {&node}},
        {"the same value again", [&] { a->setValueForKey("s", "x"); }, {}},
        {"a save", [&] { save(); }, {}},
        {"a to-many link (both sides)", [&] { addRel(a, "leaves", l); }, {&node, &leaf}},
        {"an insertion", [&] { insert("Tag", 4); }, {&tag}},
        {"a deletion that nullifies the partner", [&] { context->deleteObject(l); }, {&node, &leaf}},
        {"a rollback", [&] { context->rollback(); }, {&node, &leaf, &tag}},
        {"an undone change",
         [&] {
             // The value goes from 3 to 30 and back to 3, yet the stamp must have moved. A stamp
             // tells that something changed, not that the data differ.
             context->undoManager()->beginUndoGrouping();
             t->setValueForKey("i", 30);
             context->undoManager()->endUndoGrouping();
             context->undoManager()->undo();
         },
         {&tag}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const quint64 before[] = {context->changeStamp(node), context->changeStamp(leaf), context->changeStamp(tag)};
        const quint64 itemBefore = context->changeStamp(item);
        step.change();
        const EntityDescription* entities[] = {&node, &leaf, &tag};
        for (int e = 0; e < 3; ++e) {
            SCOPED_TRACE(entities[e]->name().toStdString());
            // GT and not NE: a stamp may only grow. Entities that are not listed must keep theirs
            // exactly.
            if (step.changed.contains(entities[e]))
                EXPECT_GT(context->changeStamp(*entities[e]), before[e]);
            else
                EXPECT_EQ(context->changeStamp(*entities[e]), before[e]);
        }
        // The root entity's stamp moves with any of its sub-entities'.
        EXPECT_EQ(context->changeStamp(item) != itemBefore, !step.changed.isEmpty());
    }
    // Another context of the same store starts above every stamp given so far.
    const quint64 highest = context->changeStamp(item);
    ObjectContext second(*model, store.get());
    for (const EntityDescription* e : {&item, &node, &leaf, &tag})
        EXPECT_GT(second.changeStamp(*e), highest);
}

TEST_F(StoreTest, ObjectURIsFindLiveObjectsOnly)
{
    ManagedObject* a = insert("Node");
    const QUrl uri = a->objectURI();
    EXPECT_EQ(context->objectWithURI(uri), a);
    save();
    reopen();
    // The lookup takes the text form too. It is a new context, so the object found is a new one
    // that has the same URI.
    ManagedObject* again = context->objectWithURI(uri.toString());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->objectURI(), uri);

    context->deleteObject(again);
    // The deletion is not saved yet, but the URI must already stop finding the object.
    EXPECT_EQ(context->objectWithURI(uri), nullptr);
    save();
    // A new object never takes the id of a deleted one.
    EXPECT_NE(insert("Node")->objectURI(), uri);
    EXPECT_EQ(context->objectWithURI(uri), nullptr);

    // A context without a store has no file the URI could belong to, so it finds nothing.
    ObjectContext elsewhere(*model, nullptr);
    EXPECT_EQ(elsewhere.objectWithURI(uri), nullptr);
    // These fail for different reasons: no text, no URI, a host that is not this store, and
    // another scheme.
    for (const char* bad : {"", "garbage", "x-pvl-store://nohost/Node/p1", "http://x/Node/p1"})
        EXPECT_EQ(context->objectWithURI(QString::fromLatin1(bad)), nullptr) << bad;
    // The id exists, but under another entity. The lookup must compare the entity in the path and
    // not go by the id alone.
    QString wrongEntity = uri.toString();
    wrongEntity.replace("/Node/", "/Leaf/");
    EXPECT_EQ(context->objectWithURI(wrongEntity), nullptr);
}

TEST_F(StoreTest, MetadataReachesTheFileWithTheNextSave)
{
    store->setMetadataValue("COMPRESSED18", true);
    store->setMetadataValue("NextUnusedGestureID", 42);
    store->setMetadataValue("name", "x");
    EXPECT_TRUE(store->hasPendingMetadata());
    reopen();
    EXPECT_TRUE(store->metadata().isEmpty()); // not saved: not written

    store->setMetadataValue("COMPRESSED18", true);
    store->setMetadataValue("NextUnusedGestureID", 42);
    save(); // no object changes: the metadata is still written
    // Set to nil after the save and not saved again, so the file must still hold 42 after the
    // reopen.
    store->setMetadataValue("NextUnusedGestureID", QVariant());
    reopen();
    // The boolean has to come back as a boolean and not as the number 1, while a key that was
    // never set gives an invalid variant.
    EXPECT_EQ(store->metadataValue("COMPRESSED18"), QVariant(true));
    EXPECT_EQ(store->metadataValue("NextUnusedGestureID").toLongLong(), 42);
    EXPECT_FALSE(store->metadataValue("SINGLEQUTEFIX").isValid());
}

TEST_F(StoreTest, FileIsInWalModeAndPassesTheIntegrityCheck)
{
    ManagedObject* root = insert("Node", 1);
    for (int n = 0; n < 20; ++n) {
        ManagedObject* leaf = insert("Leaf", n);
        addRel(root, "leaves", leaf);
        ManagedObject* tag = insert("Tag", n);
        addRel(tag, "nodes", root);
    }
    save();
    context->deleteObject(fetch("Leaf").first());
    save();
    close();

    const QString sqlite3Tool = QStandardPaths::findExecutable("sqlite3");
    ASSERT_FALSE(sqlite3Tool.isEmpty()) << "the sqlite3 command-line tool is needed";
    const PvlToolRun check = pvlRunTool(sqlite3Tool, {path, "PRAGMA integrity_check; PRAGMA journal_mode;"});
    ASSERT_TRUE(check.ok()) << check.describe();
    EXPECT_EQ(check.output(), "ok\nwal");
    open();
    EXPECT_EQ(fetch("Leaf").size(), 19);
}

// Saves only append to the write-ahead log; the log still goes back into the database
// file while the store is open, so the file alone (as a copy or a crash leaves it) holds
// the saved rows and the log does not grow without end.
TEST_F(StoreTest, TheLogOfManySavesGoesBackIntoTheFileWhileTheStoreIsOpen)
{
    constexpr int kSaves = 400; // several pages a save: past the log's limit
    for (int n = 0; n < kSaves; ++n) {
        // With 6000 bytes in each row, the 400 saves put well over 2 MB into the log, and the
        // letter changes from row to row.
        insert("Node", n)->setValueForKey("data", QByteArray(6000, char('a' + n % 26)));
        save();
    }
    const QString copy = homePath() + "/file-alone.sqlite";
    // Rows in the file itself, read from a copy of it without its log.
    auto rowsInFileAlone = [&]() -> qint64 {
        // QFile::copy() does not overwrite, so the copy of the last try has to go first. A copy
        // that cannot be made or read yields -1, which counts as "not yet" and leads to another
        // try.
        QFile::remove(copy);
        if (!QFile::copy(path, copy))
            return -1;
        sqlite3* db = nullptr;
        qint64 rows = -1;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_open_v2(copy.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "SELECT count(*) FROM Node", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            rows = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        sqlite3_close(db);
        return rows;
    };
    // Lives outside the condition so that the failure message can show the last count seen.
    qint64 rows = -1;
    // Half of the rows is enough: the latest saves may still be in the log only, and the test
    // merely needs to see that the log does get moved into the file.
    EXPECT_TRUE(pvlWaitUntil([&] { return (rows = rowsInFileAlone()) >= kSaves / 2; }, 120000))
        << "rows in the file without its log: " << rows;

    // The store goes on saving, and all of it is there after a restart.
    insert("Node", kSaves);
    save();
    reopen();
    EXPECT_EQ(fetch("Node").size(), kSaves + 1);
}

TEST_F(StoreTest, OpeningKeepsDataWhenTheModelGainsAnAttributeAndRefusesOtherFiles)
{
    ManagedObject* o = insert("Leaf", 9);
    const ObjectID id = o->objectID();
    save();
    close();
    // Same model with one more attribute, "extra". Rows written before it existed must load with
    // nil there and accept a value for it.
    auto newer = makeModel(true);
    QString error;
    auto s = PersistentStore::open(path, *newer, &error);
    ASSERT_TRUE(s) << error.toStdString();
    ObjectContext c(*newer, s.get());
    ManagedObject* again = c.objectWithID(id);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->valueForKey("i"), QVariant(qint64(9)));
    EXPECT_FALSE(again->valueForKey("extra").isValid());
    again->setValueForKey("extra", "new");
    ASSERT_TRUE(c.save(&error)) << error.toStdString();

    QFile junk(homePath() + "/junk.sqlite");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // A page of plain text has no SQLite header. Opening it must fail with an error and not start
    // an empty store in its place.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    error.clear();
    EXPECT_FALSE(PersistentStore::open(junk.fileName(), *model, &error));
    EXPECT_FALSE(error.isEmpty());
}

// --- undo -------------------------------------------------------------------------------

TEST_F(StoreTest, UndoAndRedoRestoreTheGraphAcrossTenLevels)
{
    context->setUndoManager(std::make_unique<UndoManager>(10));
    UndoManager* undo = context->undoManager();
    ManagedObject* root = insert("Node", 0);
    ManagedObject* tag = insert("Tag", 0);
    save();
    // Turning the event loop closes the undo group that collected the set-up. Only then can
    // removeAllActions() drop it, so that it does not count as one of the ten levels.
    processEvents(); // the set-up is one action of its own
    undo->removeAllActions();

    // Twelve user actions, each in its own turn of the event loop.
    std::vector<std::string> states{dump(*context)};
    ManagedObject* lastChild = nullptr;
    for (int step = 1; step <= 12; ++step) {
        // Steps 1, 5 and 9 create a child, the next step of each round edits it and the third
        // deletes it, so lastChild is alive wherever it is used. Steps 4, 8 and 12 save.
        switch (step % 4) {
        case 1: { // a new child with a leaf
            lastChild = insert("Node", step);
            setRel(lastChild, "parent", root);
            ManagedObject* leaf = insert("Leaf", step);
            addRel(lastChild, "leaves", leaf);
            break;
        }
        case 2: // edits and a reorder
            root->setValueForKey("s", QString("step %1").arg(step));
            lastChild->setValueForKey("data", QByteArray("x"));
            addRel(tag, "nodes", lastChild);
            tag->insertToMany(relIndex(tag, "nodes"), lastChild, 0);
            break;
        case 3: // a cascading delete
            context->deleteObject(lastChild);
            break;
        case 0: // a save between actions does not cut the history
            root->setValueForKey("i", step);
            save();
            break;
        }
        // Ends the turn, which closes the undo group. Without it several steps would merge into
        // one level.
        processEvents();
        states.push_back(dump(*context));
    }
    // Twelve actions were made but only ten are kept, the oldest two having been dropped.
    ASSERT_EQ(undo->undoCount(), 10);
    for (int n = 1; n <= 10; ++n) {
        ASSERT_TRUE(undo->canUndo());
        undo->undo();
        // Undo n leads to entry 12 - n, so the tenth ends at entry 2 and not at the start. Redo n
        // leads to entry 2 + n and ends at entry 12.
        EXPECT_EQ(dump(*context), states[size_t(12 - n)]) << "after undo " << n;
    }
    EXPECT_FALSE(undo->canUndo());
    for (int n = 1; n <= 10; ++n) {
        undo->redo();
        EXPECT_EQ(dump(*context), states[size_t(2 + n)]) << "after redo " << n;
    }
    EXPECT_FALSE(undo->canRedo());

    // What undo restored is saved like any change.
    undo->undo();
    undo->undo();
    const std::string undone = dump(*context);
    save();
    reopen();
    EXPECT_EQ(dump(*context), undone);
}

TEST_F(StoreTest, UndoGroupsFollowUserActions)
{
    context->setUndoManager(std::make_unique<UndoManager>(10));
    UndoManager* undo = context->undoManager();
    ManagedObject* a = insert("Node", 1);
    a->setValueForKey("s", "one");
    // Undo before the event loop turned closes the open group and undoes all of it.
    undo->undo();
    // The insertion and the edit belong to the same turn, hence to one group, and one undo takes
    // both back. Redo revives the same object, so the pointer stays usable.
    EXPECT_TRUE(a->isDeleted());
    EXPECT_FALSE(undo->canUndo());
    undo->redo();
    EXPECT_FALSE(a->isDeleted());
    EXPECT_EQ(a->valueForKey("s"), QVariant("one"));

    // An explicit group spans several turns of the event loop.
    undo->beginUndoGrouping();
    a->setValueForKey("i", 2);
    processEvents();
    a->setValueForKey("i", 3);
    processEvents();
    undo->endUndoGrouping();
    undo->undo();
    EXPECT_EQ(a->valueForKey("i"), QVariant(qint64(1)));

    // A new change drops the redo history; rollback drops everything.
    a->setValueForKey("i", 4);
    processEvents();
    EXPECT_FALSE(undo->canRedo());
    context->rollback();
    EXPECT_FALSE(undo->canUndo());
}

// The objects-did-change notice: one per event-loop turn, or earlier at a save, with
// each object once and in the group its whole change in the turn puts it.
TEST_F(StoreTest, ObjectsDidChangeReportsEachTurnOnceAndBeforeASave)
{
    ManagedObject* kept = insert("Node", 1);
    ManagedObject* doomed = insert("Node", 2);
    save();

    QList<pvl::ObjectsDidChange> notices;
    // Notes for each notice whether the context had no unsaved changes at that moment, which shows
    // whether the notice came before or after the save.
    QList<bool> savedAtNotice;
    const int id = pvl::addObjectsDidChangeObserver(*context, [&](const pvl::ObjectsDidChange& c) {
        notices << c;
        savedAtNotice << !context->hasChanges();
    });

    ManagedObject* added = insert("Node", 3);
    ManagedObject* transientOne = insert("Leaf", 4);
    context->deleteObject(transientOne); // in and out in one turn: not reported
    // Two changes to one object in one turn must give one entry in the notice.
    kept->setValueForKey("i", 10);
    kept->setValueForKey("i", 11);
    context->deleteObject(doomed);
    EXPECT_TRUE(notices.isEmpty()); // not before the turn ends
    processEvents();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].inserted, QList<ManagedObject*>({added}));
    EXPECT_EQ(notices[0].updated, QList<ManagedObject*>({kept}));
    EXPECT_EQ(notices[0].deleted, QList<ManagedObject*>({doomed}));
    processEvents();
    EXPECT_EQ(notices.size(), 1); // nothing new, no notice

    // A save within the turn delivers first, while the changes are still pending.
    added->setValueForKey("i", 30);
    save();
    ASSERT_EQ(notices.size(), 2);
    EXPECT_FALSE(savedAtNotice[1]);
    EXPECT_EQ(notices[1].updated, QList<ManagedObject*>({added}));
    processEvents();
    EXPECT_EQ(notices.size(), 2);

    // The observer writes to lists local to this test, so it is taken off before they go away. The
    // change after it confirms that no more notices arrive.
    pvl::removeObjectsDidChangeObserver(*context, id);
    kept->setValueForKey("i", 12);
    processEvents();
    EXPECT_EQ(notices.size(), 2);
}

// A context that goes away with changes pending and an observer left takes both along.
TEST_F(StoreTest, ObjectsDidChangeEndsWithItsContext)
{
    int notices = 0;
    pvl::addObjectsDidChangeObserver(*context, [&](const pvl::ObjectsDidChange&) { ++notices; });
    insert("Node", 1);
    // Drops the context before the turn ends, with a notice still due. The event loop runs
    // afterwards and must find nothing left to deliver.
    reopen();
    processEvents();
    EXPECT_EQ(notices, 0);
    // The new context has no observer; one registered with the old context must not carry over to
    // it.
    insert("Node", 2);
    processEvents();
    EXPECT_EQ(notices, 0);
}

} // namespace
