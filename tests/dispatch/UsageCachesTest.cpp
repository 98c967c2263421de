// The trigger usage caches: what they hold after each save, the dispatcher's questions
// to them, and readers on another thread while the main thread rebuilds them.

#include "DispatchTestSupport.h"
#include "RandomTriggerEdits.h"

#include "model/KeySequence.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

// EXPECT instead of ASSERT, so that one differing set does not hide the others. A member added to
// TriggerUsageCaches has to be compared here as well, or the rebuild tests below would not notice
// it going wrong.
void expectSameCaches(const TriggerUsageCaches& kept, const TriggerUsageCaches& rebuilt)
{
    EXPECT_EQ(kept.appsGestures, rebuilt.appsGestures);
    EXPECT_EQ(kept.allUsedGestureIDS, rebuilt.allUsedGestureIDS);
    EXPECT_EQ(kept.allUsedActionIDS, rebuilt.allUsedActionIDS);
    EXPECT_EQ(kept.allUsedDeviceClasses, rebuilt.allUsedDeviceClasses);
}

// The delegate owns the saves and publishes the caches; the dispatcher answers from what was
// published. The tests change rows, save through the delegate, and then question both.
class UsageCachesTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        delegate = std::make_unique<PivolanAppDelegate>();
        shortcutter = std::make_unique<PVLShortcutter>();
        shortcutter->setSwitchObserver(&context);
        context.set(kFrontBundle, kFrontName);
        // The connection has no receiver object, so the lambda runs directly in the thread that
        // emits the signal. The counter is a plain int, which fits as long as updates are made on
        // the main thread.
        QObject::connect(delegate.get(), &PivolanAppDelegate::activatedGesturesUpdated, [this] { ++updates; });
        store = delegate->managedObjectContext();
        ASSERT_NE(store, nullptr);
    }
    void TearDown() override
    {
        // The dispatcher goes first: it holds a pointer to context, which is declared after it and
        // would otherwise be destroyed before it.
        shortcutter.reset();
        delegate.reset();
        PvlTest::TearDown();
    }

    Preset* preset(qint64 activated)
    {
        Preset* p = store->insert<Preset>();
        p->setActivated(activated);
        return p;
    }
    APP* app(const QString& bundle, std::optional<qint64> mode = {})
    {
        APP* a = store->insert<APP>();
        a->setBundleIdentifier(bundle);
        a->setProcessMatchMode(mode);
        return a;
    }
    // A null owner leaves the row without an app, and an empty action leaves the action unset. The
    // device class goes in through setIsTouchpad, which takes a number here, not a yes or no.
    Gesture* row(APP* owner, Preset* in, qint64 type, std::optional<qint64> action, qint64 cls)
    {
        Gesture* g = store->insert<Gesture>();
        if (owner)
            g->addGesturesObject(owner);
        g->setBelongsToPreset(in);
        g->setGestureType(type);
        g->setAction(action);
        g->setIsTouchpad(cls);
        return g;
    }

    std::unique_ptr<PivolanAppDelegate> delegate;
    std::unique_ptr<PVLShortcutter> shortcutter;
    FakeContext context;
    pvl::ObjectContext* store = nullptr;
    int updates = 0;
};

// The rows are chosen so that each rule of the caches decides at least one entry. The same
// snapshot is then used twice: for the expected contents, and at the end to show that a later
// update leaves it alone.
TEST_F(UsageCachesTest, AnswersAfterEachSave)
{
    Preset* master = preset(2);
    Preset* extra = preset(1);
    Preset* off = preset(0);
    APP* front = app(kFrontBundle);
    APP* global = app("PV.G");
    // Mode 3 makes this row an activation group: its type 103 counts for the frontmost app while
    // the context lists "Reading" among the true groups.
    APP* group = app("Reading", 3);
    APP* other = app("org.example.other");
    APP* byName = app(QString(), 2); // matched by process name, no bundle identifier
    row(front, master, 101, 5, 1);
    row(global, master, 102, 0, 1); // action 0 still counts as used (value 1)
    row(group, master, 103, -1, 9);
    row(nullptr, master, 104, 7, 6); // no app row: ignored entirely
    row(front, off, 105, 8, 3); // switched-off preset
    row(byName, master, 106, 9, 2);
    Gesture* sequence = row(front, master, 624, 11, 9);
    sequence->setKeySequence(store->insert<KeySequence>());
    sequence->setKeycode(-1); // a key-sequence trigger counts as class 13
    row(other, extra, 107, std::nullopt, 5);

    delegate->saveAction();
    // Eight new trigger rows in one save give one signal, not one for each row.
    EXPECT_EQ(updates, 1);

    const TriggerUsageCachesPtr caches = delegate->triggerUsageCaches();
    // Types 104 and 105 are missing because of their rows' app and preset. Type 107 has no action
    // and gets the value 1, like the action 0 of type 102.
    EXPECT_EQ(caches->allUsedGestureIDS,
              (TriggerUsageCaches::TypeToAction{{101, 5}, {102, 1}, {103, -1}, {106, 9}, {624, 11}, {107, 1}}));
    // Unlike the map above, this set keeps action 0 as 0. The row without an action adds nothing,
    // so no 1 appears.
    EXPECT_EQ(caches->allUsedActionIDS, (QSet<qint64>{5, 0, -1, 9, 11}));
    // Class 9 comes from type 103 alone, since the key-sequence row was created with 9 but is
    // counted as 13. Classes 6 and 3 belong to the two ignored rows.
    EXPECT_EQ(caches->allUsedDeviceClasses, (QSet<qint64>{1, 9, 2, 13, 5}));
    EXPECT_EQ(caches->appsGestures.value(kFrontBundle), (TriggerUsageCaches::TypeToAction{{101, 5}, {624, 11}}));
    EXPECT_EQ(caches->appsGestures.value(""), (TriggerUsageCaches::TypeToAction{{106, 9}}));
    EXPECT_EQ(caches->appsGestures.size(), 5);

    // The questions are stored as functions so that they run inside the loop, under the trace with
    // their name, and a case that changes the context does so only in its turn.
    struct Case
    {
        const char* name;
        std::function<bool()> ask;
        bool expected;
    };
    PVLShortcutter& s = *shortcutter;
    // A final true limits the answer to the listed apps. Type 102 belongs to PV.G, so asked for
    // org.example.other it is used without the flag and unused with it. With the flag and an empty
    // list, even type 101 is unused.
    const std::vector<Case> cases = {
        {"type anywhere", [&] { return s.checkIfGestureIsUsed(101); }, true},
        {"row without app", [&] { return s.checkIfGestureIsUsed(104); }, false},
        {"switched-off preset", [&] { return s.checkIfGestureIsUsed(105); }, false},
        {"in this app", [&] { return s.checkIfGestureIsUsed(101, {kFrontBundle}); }, true},
        {"not in another app", [&] { return s.checkIfGestureIsUsed(101, {"org.example.other"}); }, false},
        {"global row counts for every app", [&] { return s.checkIfGestureIsUsed(102, {"org.example.other"}); }, true},
        {"global row, only this app", [&] { return s.checkIfGestureIsUsed(102, {"org.example.other"}, true); }, false},
        {"global row, only the global app", [&] { return s.checkIfGestureIsUsed(102, {"PV.G"}, true); }, true},
        {"no app list, only this app", [&] { return s.checkIfGestureIsUsed(101, {}, true); }, false},
        {"second app of the list",
         [&] {
             // The first identifier has no entry, so the search has to go on to the second one.
             return s.checkIfGestureIsUsed(107, {"x", "org.example.other"}, true);
         },
         true},
        {"frontmost app's own", [&] { return s.checkIfGestureIsUsedInFrontmostApp(624); }, true},
        {"frontmost app, global", [&] { return s.checkIfGestureIsUsedInFrontmostApp(102); }, true},
        {"frontmost app, group not true", [&] { return s.checkIfGestureIsUsedInFrontmostApp(103); }, false},
        {"frontmost app, group true",
         [&] {
             // The group is true just for this question. The answer is kept in a variable so that
             // the context can be put back before the next case runs.
             context.set(kFrontBundle, kFrontName, {"Reading"});
             const bool used = s.checkIfGestureIsUsedInFrontmostApp(103);
             context.set(kFrontBundle, kFrontName);
             return used;
         },
         true},
        {"frontmost app, another app's", [&] { return s.checkIfGestureIsUsedInFrontmostApp(107); }, false},
        {"any of several",
         [&] {
             // Type 104 is unused, so the answer rests on 107: one hit is enough.
             return s.checkIfAnyOfTheGesturesAreUsed({104, 107}, {});
         },
         true},
        {"none of several",
         [&] {
             return s.checkIfAnyOfTheGesturesAreUsed({104, 105}, {});
         },
         false},
        {"any of several in one app",
         [&] {
             // Type 101 is used, but in another app; only 107 satisfies the restriction.
             return s.checkIfAnyOfTheGesturesAreUsed({101, 107}, {"org.example.other"}, true);
         },
         true},
        {"any of several, global only",
         [&] {
             return s.checkIfAnyOfTheGesturesAreUsed({102, 105}, {"org.example.other"});
         },
         true},
        {"key-sequence class", [&] { return s.checkIfDeviceClassIsUsed(13); }, true},
        {"keyboard class", [&] { return s.checkIfDeviceClassIsUsed(9); }, true},
        {"class of a row without app", [&] { return s.checkIfDeviceClassIsUsedMT(6); }, false},
        {"class of a switched-off preset", [&] { return s.checkIfDeviceClassIsUsed(3); }, false},
        {"action 0", [&] { return s.checkIfActionIsUsed(0); }, true},
        {"keyboard-shortcut action", [&] { return s.checkIfActionIsUsed(-1); }, true},
        {"action of a row without app", [&] { return s.checkIfActionIsUsed(7); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ask(), c.expected);
    }

    // Switching a preset off takes effect with the next save.
    extra->setActivated(0);
    // The change is not saved yet, so the dispatcher still answers from the last published caches.
    EXPECT_TRUE(shortcutter->checkIfGestureIsUsed(107));
    delegate->saveAction();
    EXPECT_EQ(updates, 2);
    EXPECT_FALSE(shortcutter->checkIfGestureIsUsed(107));
    EXPECT_FALSE(shortcutter->checkIfDeviceClassIsUsed(5));
    // Type 107 was this app's only row, so its key has to vanish as well, not stay with an empty
    // map.
    EXPECT_FALSE(delegate->triggerUsageCaches()->appsGestures.contains("org.example.other"));
    // The snapshot taken before stays whole.
    EXPECT_TRUE(caches->allUsedGestureIDS.contains(107));
}

TEST_F(UsageCachesTest, EmptyBeforeTheFirstComputation)
{
    // Read without a null check: before any computation there is already a snapshot, an empty one.
    EXPECT_TRUE(delegate->triggerUsageCaches()->allUsedGestureIDS.isEmpty());
    EXPECT_FALSE(shortcutter->checkIfGestureIsUsed(101));
    EXPECT_FALSE(shortcutter->checkIfDeviceClassIsUsed(1));
}

TEST_F(UsageCachesTest, ReadersOnAnotherThreadSeeWholeSnapshots)
{
    // Two configurations: type 201 for the frontmost app, or type 202 globally. A reader
    // must always see exactly one of them, whole.
    Preset* a = preset(2);
    Preset* b = preset(0);
    row(app(kFrontBundle), a, 201, 3, 1);
    row(app("PV.G"), b, 202, 4, 5);

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // One snapshot serves all checks of this pass. Fetching it again could return the
            // other configuration and count a tear that never happened.
            const TriggerUsageCachesPtr c = delegate->triggerUsageCaches();
            const bool first = c->allUsedGestureIDS.contains(201);
            const bool second = c->allUsedGestureIDS.contains(202);
            // Both types or neither means a mixed snapshot. An empty one is allowed, because the
            // reader can start before the first update.
            if (first == second && !c->allUsedGestureIDS.isEmpty())
                ++torn;
            // The members must agree with each other too: 201 goes with the frontmost app's map,
            // and 202 with device class 5.
            if (first != c->appsGestures.value(kFrontBundle).contains(201) ||
                second != c->allUsedDeviceClasses.contains(5))
                ++torn;
            // The answers are dropped, since the configuration may change between two calls. The
            // calls are here to run the dispatcher's reads during the rebuilds and context
            // changes.
            shortcutter->checkIfGestureIsUsedInFrontmostApp(201);
            shortcutter->checkIfDeviceClassIsUsed(5);
            ++reads;
        }
    });
    // Rebuild at least 200 times, and until the reader has read a good many times too.
    int i = 0;
    for (; i < 200 || reads.load() < 200; ++i) {
        // Even rounds leave type 202 in use, odd rounds 201. Between these two lines both presets
        // are briefly on or both off, so the update must come after the pair.
        a->setActivated(i % 2 ? 2 : 0);
        b->setActivated(i % 2 ? 0 : 2);
        delegate->updateActivatedGestures(*store);
        // The groups follow a cycle of three and the presets one of two, so within six rounds each
        // configuration meets both group states.
        context.set(kFrontBundle, kFrontName, i % 3 ? QStringList{"Reading"} : QStringList{});
    }
    // Has to precede the join, or the reader would loop forever. Nothing above may return early
    // either: destroying a thread that is still joinable ends the program.
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    // One signal for each update, however often the reader looked.
    EXPECT_EQ(updates, i);
}

// The caches that follow the saves equal a full rebuild after every update, along random
// edit sequences; sometimes several saves come between two updates.
TEST(UsageCachesFollowingSaves, EqualAFullRebuildAlongRandomEdits)
{
    // Fixed seeds make a failure repeatable; the trace names the seed and the round.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        pvl::ObjectContext context(PivolanDataModel::model(), nullptr);
        RandomTriggerEdits edits(context, seed);
        edits.seed(40);
        ASSERT_TRUE(context.save());
        TriggerUsageCachesBuilder builder;
        // The full rebuild takes in the seeded rows before the observer is added, so the builder
        // is told only of the saves that follow.
        builder.rebuild(context);
        context.addSaveObserver([&](const pvl::SaveChanges& changes) { builder.noteSave(changes); });
        for (int round = 0; round < 150; ++round) {
            SCOPED_TRACE(round);
            for (int n = 1 + edits.pick(4); n > 0; --n)
                edits.edit();
            ASSERT_TRUE(context.save());
            // Leaves the noted changes waiting in the builder, so the next update has to combine
            // them with those of later saves.
            if (edits.pick(4) == 0)
                continue;
            const TriggerUsageCachesPtr kept = builder.update();
            expectSameCaches(*kept, *TriggerUsageCaches::fromStore(context));
            // Stops at the first difference, as a wrong cache would probably fail the following
            // rounds too and bury the edit that caused it.
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// The same through the program's save: each saveAction brings the published caches in
// line with the store.
TEST_F(UsageCachesTest, EverySaveActionLeavesTheCachesOfAFullRebuild)
{
    RandomTriggerEdits edits(*store, 11);
    edits.seed(30);
    delegate->saveAction();
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        for (int n = 1 + edits.pick(3); n > 0; --n)
            edits.edit();
        delegate->saveAction();
        // With edits left unsaved, the comparison below would no longer be about the saved state.
        EXPECT_FALSE(store->hasChanges());
        expectSameCaches(*delegate->triggerUsageCaches(), *TriggerUsageCaches::fromStore(*store));
        if (HasFailure())
            return;
    }
}

} // namespace
