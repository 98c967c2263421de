/*
 * Checks a tree controller that arranges objects held as variants and serves them as a Qt item
 * model. The fixture supplies children and records written orders through two callbacks, so a
 * change made by index path can be checked both in the model and in the stored numbers. The fetch
 * tests replace the function that reads the store, which is shared by all controllers and
 * therefore reset after each test. The last two tests work with real store objects in place of
 * names.
 */
#include "PvlTest.h"

#include "app/ui/OTTreeController.h"

#include "app/PivolanAppDelegate.h"
#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "platform/store/ObjectContext.h"

#include <QAbstractItemModelTester>
#include <QMap>

namespace {

using Path = OTTreeController::IndexPath;

// Objects are names; children and stored orders live in maps, as the store would keep them.
struct Store
{
    // Children are looked up by the parent's name. The order map holds the last place written for
    // a name and has no entry for an object that was never numbered.
    QMap<QString, QStringList> children;
    QMap<QString, qint64> order;
};

} // namespace

class UiTreeController : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        // "C" has no entry, so the lookup gives an empty list and it becomes a leaf.
        store.children = {{"A", {"a1", "a2", "a3"}}, {"B", {"b1"}}};
        // Both callbacks are set before the content goes in, so building the tree can already use
        // them.
        tree.setOrderSetter([this](const QVariant& o, qint64 n) { store.order[o.toString()] = n; });
        tree.setChildrenGetter(
            [this](const QVariant& o) { return QVariant(store.children.value(o.toString())).toList(); });
        tree.setContent({"A", "B", "C"});
    }
    void TearDown() override
    {
        // The fetcher outlives the test, and one of them captures local variables by reference.
        // Setting an empty function drops it and brings back the default.
        OTTreeController::setMainContextFetcher({});
        PvlTest::TearDown();
    }

    QStringList childrenOf(const Path& parent) const
    {
        QStringList names;
        // An empty path stands for the top level, which a Qt model addresses with an invalid
        // index.
        const QModelIndex p = parent.isEmpty() ? QModelIndex() : tree.indexForIndexPath(parent);
        for (int i = 0; i < tree.rowCount(p); ++i)
            names.append(tree.index(i, 0, p).data().toString());
        return names;
    }
    QList<qint64> ordersOf(const QStringList& names) const
    {
        QList<qint64> orders;
        // -1 marks an object without a stored order, which can never equal a real place.
        for (const QString& n : names)
            orders.append(store.order.value(n, -1));
        return orders;
    }

    Store store;
    // The tree's callbacks refer to the store and the tester watches the tree, so this order of
    // declaration lets each be destroyed before what it uses.
    OTTreeController tree;
    // In this mode a breach of the item model rules, such as a wrong row signal during a move,
    // ends the run at once.
    QAbstractItemModelTester tester{&tree, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// Each change leaves the arrangement given and every object numbered by its place.
TEST_F(UiTreeController, ChangesRenumberEveryObject)
{
    // The parent names the level to look at after the change, which for a move is where the object
    // should have arrived.
    struct Case
    {
        const char* what;
        std::function<void(OTTreeController&)> change;
        Path parent;
        QStringList siblings;
    };
    const Case cases[] = {
        {"move the third child to the front",
         [](OTTreeController& t) {
             t.moveNode({0, 2}, {0, 0});
         },
         {0},
         {"a3", "a1", "a2"}},
        {"remove the middle child",
         [](OTTreeController& t) {
             t.removeObjectAtArrangedObjectIndexPath({0, 1});
         },
         {0},
         {"a1", "a3"}},
        {"remove two children",
         [](OTTreeController& t) {
             // Both paths refer to the arrangement before the change. Taken one after the other,
             // {0, 2} would lead nowhere once {0, 0} was gone, and a3 would remain.
             t.removeObjectsAtArrangedObjectIndexPaths({{0, 0}, {0, 2}});
         },
         {0},
         {"a2"}},
        {"insert a child",
         [](OTTreeController& t) {
             t.insertObject("new", {0, 1});
         },
         {0},
         {"a1", "new", "a2", "a3"}},
        {"insert top-level objects",
         [](OTTreeController& t) {
             // Insertion paths give the final places: with X at 0 the list has four entries, so 4
             // puts Y at the end.
             t.insertObjects({"X", "Y"}, {{0}, {4}});
         },
         {},
         {"X", "A", "B", "C", "Y"}},
        {"move two children to another parent",
         [](OTTreeController& t) {
             // Objects moved together keep their relative order and land side by side, ahead of
             // the b1 that was there.
             t.moveNodes({{0, 0}, {0, 2}}, {1, 0});
         },
         {1},
         {"a1", "a3", "b1"}},
        {"move a child to the top level",
         [](OTTreeController& t) {
             t.moveNode({0, 1}, {1});
         },
         {},
         {"A", "a2", "B", "C"}},
        {"move a parent into its own child: refused",
         [](OTTreeController& t) {
             // A node cannot go below itself, since that would cut its branch off from the root.
             // The arrangement stays as it was.
             t.moveNode({0}, {0, 1});
         },
         {},
         {"A", "B", "C"}},
        {"a path that leads nowhere",
         [](OTTreeController& t) {
             t.removeObjectAtArrangedObjectIndexPath({7, 1});
         },
         {0},
         {"a1", "a2", "a3"}},
    };
    for (const Case& c : cases) {
        // Each case starts afresh. The tree's changes do not touch the children map, so setting
        // the content again restores the full arrangement, and the renumbering gives even the
        // refused changes valid orders to compare.
        store.order.clear();
        tree.setContent({"A", "B", "C"});
        tree.updateSortOrderOfModelObjects();
        c.change(tree);
        const QStringList siblings = childrenOf(c.parent);
        EXPECT_EQ(siblings, c.siblings) << c.what;
        QList<qint64> expected;
        for (int i = 0; i < siblings.size(); ++i)
            expected.append(i);
        EXPECT_EQ(ordersOf(siblings), expected) << c.what;
        // The top level is numbered too, independently of the children.
        const QStringList top = childrenOf({});
        EXPECT_EQ(ordersOf(top).value(0), 0) << c.what;
    }
}

TEST_F(UiTreeController, ObjectsAndIndexPaths)
{
    EXPECT_EQ(tree.objectAtArrangedObjectIndexPath({0, 2}), QVariant("a3"));
    // The last child of A is at 2, so place 3 gives an invalid variant rather than an error.
    EXPECT_FALSE(tree.objectAtArrangedObjectIndexPath({0, 3}).isValid());
    const QModelIndex b1 = tree.indexForIndexPath({1, 0});
    EXPECT_EQ(b1.data(OTTreeController::RepresentedObjectRole), QVariant("b1"));
    EXPECT_EQ(tree.indexPathForIndex(b1), (Path{1, 0}));

    // A cycle in the children relationship is cut where it comes back round.
    store.children.insert("a1", {"A", "x"});
    tree.setContent({"A"});
    // A holds a1, which lists A again. That entry is left out because A is already above it, while
    // its sibling x is kept.
    EXPECT_EQ(childrenOf({0, 0}), (QStringList{"x"}));
}

TEST_F(UiTreeController, FetchesOnlyWithABasePredicateAndUsesTheOwnersPredicate)
{
    int calls = 0;
    // This starts with a value so that finding it empty later proves the fetcher was given no
    // predicate, rather than never having set it.
    std::optional<pvl::Predicate> seen = pvl::Predicate();
    QString seenEntity;
    OTTreeController::setMainContextFetcher([&](const OTTreeController::FetchRequest& r, QString*) {
        ++calls;
        seen = r.predicate;
        seenEntity = r.entityName;
        // The names are returned in reverse to show that the arrangement follows the order of the
        // fetched result.
        return std::optional<QVariantList>(QVariantList{"B", "A"});
    });
    tree.setEntityName(QStringLiteral("Gesture"));

    // No base predicate: nothing is fetched, whatever the owner's predicate.
    tree.setCurrentFetchPredicate(pvl::Predicate());
    EXPECT_FALSE(tree.fetch());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(childrenOf({}), (QStringList{"A", "B", "C"}));

    // With one, the owner's predicate is what the store is asked with.
    tree.setFetchPredicate(pvl::Predicate());
    // The base predicate only permits the fetch. With the owner's predicate cleared, the request
    // carries none at all, not the base one as a substitute.
    tree.setCurrentFetchPredicate(std::nullopt);
    EXPECT_TRUE(tree.fetch());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenEntity, QStringLiteral("Gesture"));
    EXPECT_FALSE(seen.has_value());
    EXPECT_EQ(childrenOf({}), (QStringList{"B", "A"}));
    EXPECT_EQ(childrenOf({1}), (QStringList{"a1", "a2", "a3"}));

    // A failing store read keeps what is shown.
    OTTreeController::setMainContextFetcher([](const OTTreeController::FetchRequest&, QString* error) {
        *error = QStringLiteral("closed");
        // An empty optional means the read failed, whereas an empty list would be a valid result
        // with no objects.
        return std::optional<QVariantList>();
    });
    QString error;
    EXPECT_FALSE(tree.fetch(&error));
    EXPECT_EQ(error, QStringLiteral("closed"));
    EXPECT_EQ(childrenOf({}), (QStringList{"B", "A"}));
}

// Without a setter of its own the controller writes the store objects' `order`.
TEST_F(UiTreeController, WritesTheOrderOfStoreObjects)
{
    pvl::ObjectContext context{PivolanDataModel::model(), nullptr};
    QVariantList rows;
    for (int i = 0; i < 3; ++i) {
        Gesture* g = context.insert<Gesture>();
        // All start with the same order, outside the range 0 to 2, so each expected number must
        // have been written by the controller.
        g->setOrder(7);
        // A variant gives a pointer back only as the type it was stored with, so the object goes
        // in as the base pointer that readers ask for and is cast down afterwards.
        rows.append(QVariant::fromValue(static_cast<const pvl::KeyValueObject*>(g)));
    }
    OTTreeController plain;
    plain.setContent(rows);
    plain.moveNode({2}, {0});
    auto orderOf = [](const QVariant& v) {
        return dynamic_cast<const Gesture*>(v.value<const pvl::KeyValueObject*>())->order();
    };
    // Moving the last row to the front shifts the others back by one: 2, 0, 1 become places 0, 1,
    // 2.
    EXPECT_EQ(orderOf(rows.at(2)), 0);
    EXPECT_EQ(orderOf(rows.at(0)), 1);
    EXPECT_EQ(orderOf(rows.at(1)), 2);
}

// By default fetches read the application delegate's main context.
TEST_F(UiTreeController, FetchesFromTheMainContext)
{
    OTTreeController::setMainContextFetcher({});
    OTTreeController plain;
    plain.setEntityName(Gesture::entityName());
    plain.setFetchPredicate(pvl::Predicate());
    QString error;
    EXPECT_FALSE(plain.fetch(&error)); // no application delegate, no store
    EXPECT_FALSE(error.isEmpty());

    // From here on a delegate exists, so the controller that just failed can fetch without being
    // set up again.
    PivolanAppDelegate delegate;
    pvl::ObjectContext* context = delegate.managedObjectContext();
    ASSERT_TRUE(context);
    for (qint64 type : {101, 102, 103}) {
        Gesture* g = context->insert<Gesture>();
        g->setGestureType(type);
    }
    // The owner's predicate narrows the result: of 101, 102 and 103 only the last two pass. The
    // base predicate set earlier still permits the fetch.
    plain.setCurrentFetchPredicate(pvl::Predicate::fromFormat(QStringLiteral("gestureType >= %d"), {102}));
    ASSERT_TRUE(plain.fetch(&error)) << error.toStdString();
    ASSERT_EQ(plain.rowCount(), 2);
    EXPECT_EQ(
        dynamic_cast<const Gesture*>(plain.objectAtArrangedObjectIndexPath({0}).value<const pvl::KeyValueObject*>())
            ->gestureType(),
        102);
}
