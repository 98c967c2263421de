// The dispatcher keeps each lookup with the rows it found. Whatever edit changes what a
// lookup finds reaches the next dispatch, and along random edits, saves, undos and
// rollbacks the kept lookups answer as a dispatcher that has kept nothing.

#include "DispatchTestSupport.h"
#include "RandomTriggerEdits.h"

#include "platform/store/UndoManager.h"

#include <functional>
#include <vector>

namespace {

// Checks that a dispatcher which keeps its lookups still follows edits of the trigger rows. The
// first test walks a table: each case starts from a fresh store with four rows, dispatches once so
// that a lookup is there to go stale, then applies its steps and compares the label of the row
// that ran. The second makes random edits and compares the long-lived dispatcher with a new one
// built in each round. Both share the fixture's store, context and held modifier flags, which the
// steps change directly.
constexpr quint64 kKeptLookupCommand = 0x100000;

// The table's steps are lambdas outside the class that get the fixture by reference, so what they
// touch has to be public, inherited names included.
class KeptLookupTest : public DispatchTest
{
public:
    // What the edits of the table reach.
    using DispatchTest::app;
    using DispatchTest::context;
    using DispatchTest::freshStore;
    using DispatchTest::front;
    using DispatchTest::heldFlags;
    using DispatchTest::master;
    using DispatchTest::preset;
    using DispatchTest::row;
    using DispatchTest::store;

    // The frontmost app's row, the global row and another app's row of type 101, and a
    // row of the frontmost app of type 102.
    void build()
    {
        other = app("org.example.other", "Other");
        appRow = row("app", front(), 101, 11);
        globalRow = row("global", global(), 101, 12);
        otherRow = row("other", other, 101, 13);
        // Its type keeps this row out of the dispatch of 101 until a step changes the type.
        spareRow = row("spare", front(), 102, 14);
    }

    // The label of the row the dispatch of type 101 ran ("" for none).
    QString dispatch()
    {
        // An emptied journal makes the result speak of this dispatch alone and not of the ones
        // before it.
        journal = DispatchJournal();
        shortcutter->performShortcutOrActionForGestureID(101);
        QStringList ran;
        // The label is the third word of a line such as "action x label", so labels hold no
        // spaces. Two rows run by one dispatch would give "app;global" and match no expected
        // label.
        for (const QString& line : journal.lines)
            if (line.startsWith("action "))
                ran.append(line.section(' ', 2, 2));
        return ran.join(';');
    }

    // These point into the current store. build() sets them again after each freshStore(), since
    // the old values belong to the store that was replaced.
    APP* other = nullptr;
    Gesture* appRow = nullptr;
    Gesture* globalRow = nullptr;
    Gesture* otherRow = nullptr;
    Gesture* spareRow = nullptr;
};

// One edit and the label expected from the dispatch after it. Steps of a case build on each other:
// the second starts from the state the first left.
struct KeptLookupStep
{
    std::function<void(KeptLookupTest&)> edit;
    const char* ran;
};

struct KeptLookupEditCase
{
    const char* name;
    std::vector<KeptLookupStep> steps;
};

const std::vector<KeptLookupEditCase> kKeptLookupEditCases = {
    {"the app's row is deleted", {{[](KeptLookupTest& t) { t.store->deleteObject(t.appRow); }, "global"}}},
    {"the app's row changes type", {{[](KeptLookupTest& t) { t.appRow->setGestureType(102); }, "global"}}},
    {"another row of the app takes the type",
     {{[](KeptLookupTest& t) {
           // Both types change before the next dispatch, so the lookup has to lose one row and
           // gain another in a single step.
           t.appRow->setGestureType(102);
           t.spareRow->setGestureType(101);
       },
       "spare"}}},
    {"a new row for the app replaces the old one",
     {{[](KeptLookupTest& t) {
           // The new row is added while the old one still exists; only the state after both edits
           // is dispatched.
           t.row("new", t.front(), 101, 15);
           t.store->deleteObject(t.appRow);
       },
       "new"}}},
    {"the app's row leaves the app",
     {{[](KeptLookupTest& t) { t.appRow->removeGesturesObject(t.front()); }, "global"}}},
    {"the app's row moves to another app",
     {{[](KeptLookupTest& t) {
           // After the move the row belongs only to an app that is not frontmost, which leaves the
           // global row.
           t.appRow->removeGesturesObject(t.front());
           t.appRow->addGesturesObject(t.other);
       },
       "global"}}},
    {"another app's row joins the app",
     {{[](KeptLookupTest& t) {
           // With the app's own row gone, the shared row, now owned by two apps, is the only one
           // of type 101 that names the frontmost app.
           t.store->deleteObject(t.appRow);
           t.otherRow->addGesturesObject(t.front());
       },
       "other"}}},
    {"the app's identifier changes",
     {{[](KeptLookupTest& t) { t.front()->setBundleIdentifier("org.example.renamed"); }, "global"}}},
    {"another app takes the frontmost identifier",
     {{[](KeptLookupTest& t) {
           // The app's own row goes first, so the label can only come from the app that takes over
           // the identifier.
           t.store->deleteObject(t.appRow);
           t.other->setBundleIdentifier(kFrontBundle);
       },
       "other"}}},
    {"the app's row moves to a switched-off preset",
     {{[](KeptLookupTest& t) { t.appRow->setBelongsToPreset(t.preset(0)); }, "global"}}},
    {"the preset is switched off and on",
     {{[](KeptLookupTest& t) { t.master->setActivated(0); }, ""},
      {[](KeptLookupTest& t) { t.master->setActivated(1); }, "app"}}},
    {"the app's row comes to need command",
     {{[](KeptLookupTest& t) { t.appRow->setModifierKeys(kKeptLookupCommand); }, "global"},
      {[](KeptLookupTest& t) { t.heldFlags = kKeptLookupCommand; }, "app"}}},
    {"another app comes to the front and leaves",
     {{[](KeptLookupTest& t) { t.context.set("org.example.other", "Other"); }, "other"},
      {[](KeptLookupTest& t) { t.context.set(kFrontBundle, kFrontName); }, "app"}}},
    {"a deletion rolled back",
     {{[](KeptLookupTest& t) {
           // The save sets the state that the next step's rollback returns to. A failed
           // ASSERT_TRUE leaves only this lambda, so the deletion would be skipped while the
           // case's dispatches still run.
           ASSERT_TRUE(t.store->save());
           t.store->deleteObject(t.appRow);
       },
       "global"},
      {[](KeptLookupTest& t) { t.store->rollback(); }, "app"}}},
    {"a deletion undone and redone",
     {{[](KeptLookupTest& t) {
           // The undo manager is installed after build(), so the one group it holds is the
           // deletion and undo() cannot take back the rows themselves.
           t.store->setUndoManager(std::make_unique<pvl::UndoManager>(0));
           // Groups are opened and closed by hand, which fixes exactly what one undo() and one
           // redo() cover.
           t.store->undoManager()->setGroupsByEvent(false);
           t.store->undoManager()->beginUndoGrouping();
           t.store->deleteObject(t.appRow);
           t.store->undoManager()->endUndoGrouping();
       },
       "global"},
      {[](KeptLookupTest& t) { t.store->undoManager()->undo(); }, "app"},
      {[](KeptLookupTest& t) { t.store->undoManager()->redo(); }, "global"}}},
    {"another store", {{[](KeptLookupTest& t) { t.freshStore(); }, ""}}},
    // Apps no row names share one lookup until a row names one of them.
    {"an app nobody named comes to the front, is named, and another follows",
     {{[](KeptLookupTest& t) { t.context.set("org.example.unnamed", "Unnamed"); }, "global"},
      {[](KeptLookupTest& t) { t.row("named", t.app("org.example.unnamed", "Unnamed"), 101, 15); }, "named"},
      {[](KeptLookupTest& t) { t.context.set("org.example.unnamed2", "Unnamed 2"); }, "global"},
      {[](KeptLookupTest& t) { t.context.set("org.example.unnamed", "Unnamed"); }, "named"}}},
    {"an app nobody named comes to be matched by its process name",
     {{[](KeptLookupTest& t) { t.context.set("org.example.byname", "By Name"); }, "global"},
      {[](KeptLookupTest& t) { t.row("byname", t.app("", "Anything", 2, "By Name"), 101, 15); }, "byname"},
      {[](KeptLookupTest& t) { t.context.set("org.example.byname2", "By Name 2"); }, "global"}}},
    {"an app nobody named in a true activation group",
     {{[](KeptLookupTest& t) {
           // The row's app is an activation group, matched only while the context lists it as
           // true. The next step keeps the same frontmost app and drops the group, so the list of
           // groups alone has to tell the two lookups apart.
           t.row("group", t.app("Group", "Group", 3), 101, 15);
           t.context.set("org.example.unnamed", "Unnamed", {"Group"});
       },
       "group"},
      {[](KeptLookupTest& t) { t.context.set("org.example.unnamed", "Unnamed"); }, "global"}}},
};

TEST_F(KeptLookupTest, EditsReachTheNextDispatch)
{
    for (const KeptLookupEditCase& c : kKeptLookupEditCases) {
        SCOPED_TRACE(c.name);
        freshStore();
        build();
        // This dispatch also fills the kept lookup. Without it the first step would meet a
        // dispatcher with nothing to go stale.
        ASSERT_EQ(dispatch(), "app");
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            c.steps[i].edit(*this);
            EXPECT_EQ(dispatch(), QString(c.steps[i].ran));
            // Asked again, the kept lookup answers the same.
            EXPECT_EQ(dispatch(), QString(c.steps[i].ran));
        }
    }
}

TEST_F(KeptLookupTest, KeptLookupsAnswerAsADispatcherThatKeptNothing)
{
    struct Front
    {
        QString bundle, name;
        QStringList groups;
    };
    const std::vector<Front> fronts = {
        {"org.example.a", "A", {}}, {"org.example.b", "B", {"Group"}}, {"org.example.new", "New", {}}};
    // Fixed seeds make a failing sequence repeatable; the traces give its seed and round.
    for (unsigned seed : {4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        freshStore();
        store->setUndoManager(std::make_unique<pvl::UndoManager>(0));
        store->undoManager()->setGroupsByEvent(false);
        // Holds a reference to the store, so it is made anew once freshStore() has replaced that
        // store.
        RandomTriggerEdits edits(*store, seed);
        edits.seed(60);
        ASSERT_TRUE(store->save());
        for (int round = 0; round < 120; ++round) {
            SCOPED_TRACE(round);
            store->undoManager()->beginUndoGrouping();
            // At least one edit goes into each group, even when pick() gives 0.
            for (int n = 1 + edits.pick(4); n > 0; --n)
                edits.edit();
            store->undoManager()->endUndoGrouping();
            // The default leaves the edits unsaved, so lookups are also compared over pending
            // changes.
            switch (edits.pick(5)) {
            case 0:
                ASSERT_TRUE(store->save());
                break;
            case 1:
                store->rollback();
                break;
            case 2:
                store->undoManager()->undo();
                break;
            default:
                break;
            }
            // Built after this round's edits, so it cannot hold a lookup from before them. It gets
            // the same flags, trackpad, context and store as the kept dispatcher, which leaves the
            // kept lookups as the only difference.
            PVLShortcutter fresh;
            fresh.setEventSource(std::make_unique<FakeEventSource>(&heldFlags));
            fresh.setTouchObserver(trackpad.get());
            fresh.setSwitchObserver(&context);
            fresh.setManagedObjectContext(store.get());
            for (const Front& f : fronts) {
                context.set(f.bundle, f.name, f.groups);
                for (quint64 held : {quint64(0), quint64(kKeptLookupCommand)}) {
                    heldFlags = held;
                    // The last trackpad changes together with the modifiers, which covers both
                    // values without another loop. Each type is thus asked 3 fronts x 2 modifier
                    // states x 3 fetch types = 18 times a round.
                    trackpad->lastUsed = held ? 5 : 4;
                    for (qint64 fetchType : {0, 1, 2})
                        for (int t = 0; t < RandomTriggerEdits::kTypes; ++t) {
                            const QList<qint64> types{RandomTriggerEdits::kFirstType + t};
                            auto lookup = [&](PVLShortcutter& s) {
                                return rowIds(s.mainFindGesturesWith(types, QString(), QVariant(), QString(), -1,
                                                                     fetchType, false));
                            };
                            EXPECT_EQ(lookup(*shortcutter), lookup(fresh))
                                << f.bundle.toStdString() << " held " << held << " fetch " << fetchType << " type "
                                << types.first();
                        }
                }
            }
            // Each round builds on the store of the one before, so the first difference ends the
            // whole test, remaining seeds included, before later rounds bury it in repeats.
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

} // namespace
