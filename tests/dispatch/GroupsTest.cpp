// Conditional activation groups: loading, evaluation against the condition variables,
// the entered (654) and left (655) triggers, and re-entrant evaluation.

#include "GroupsTestSupport.h"

#include "platform/archive/Archive.h"

namespace {

constexpr qint64 kEntered = 654;
constexpr qint64 kLeft = 655;

} // namespace

class ActivationGroupsTest : public GroupsTest
{
protected:
    // Only stores the value. The tests follow it with reevaluate() to make the groups look at it.
    void setVariable(const QString& name, const QVariant& value) { delegate->setTempVariable(name, value); }
    // True when the set of true groups changed. False means either that nothing changed or that
    // the request was deferred because an evaluation is already running.
    bool reevaluate() { return tracker->evaluateActivationGroupsAndUpdateTriggersIfChanged(); }
};

TEST_F(ActivationGroupsTest, BecomingTrueAndFalseFiresEachTriggerExactlyOnce)
{
    addGroup("Work", "customVariable1 == 'on'");
    addNamedRow(global, kEntered, "Work", 11);
    addNamedRow(global, kLeft, "Work", 12);
    start();

    setVariable("customVariable1", "on");
    EXPECT_TRUE(reevaluate());
    EXPECT_EQ(tracker->trueActivationGroups(), QStringList{"Work"});
    EXPECT_FALSE(reevaluate()); // still true: nothing fires
    EXPECT_EQ(engine->ran, QStringList{"action 11"});

    setVariable("customVariable1", "off");
    EXPECT_TRUE(reevaluate());
    // After the group is left, this list names the group that has just stopped being true.
    EXPECT_EQ(groups->previousDiffTrueActivationGroups(), QStringList{"Work"});
    EXPECT_FALSE(reevaluate());
    EXPECT_EQ(engine->ran, (QStringList{"action 11", "action 12"}));
    EXPECT_TRUE(tracker->trueActivationGroups().isEmpty());
}

TEST_F(ActivationGroupsTest, EnteredRowInsideTheGroupIsFoundLeftRowInsideIsNot)
{
    APP* work = addGroup("Work", "customVariable1 == 'on'");
    addNamedRow(work, kEntered, "Work", 21); // inside the group: found, it is already true
    addNamedRow(global, kEntered, "Work", 22); // global: loses to the group's own row
    addNamedRow(work, kLeft, "Work", 31); // inside: not found, the group is no longer true
    addNamedRow(global, kLeft, "Work", 32);
    start();

    setVariable("customVariable1", "on");
    reevaluate();
    setVariable("customVariable1", "off");
    reevaluate();
    // On entering, 21 wins over 22. On leaving, the group no longer counts as true, so its own row
    // 31 is out of reach and the global 32 runs.
    EXPECT_EQ(engine->ran, (QStringList{"action 21", "action 32"}));
}

TEST_F(ActivationGroupsTest, TwoGroupsEnteredTogetherFireOneTriggerEach)
{
    addGroup("A", "customVariable1 == 'x'");
    addGroup("B", "customVariable2 == 'x'");
    addGroup("C", "customVariable3 == 'x'");
    addNamedRow(global, kEntered, "A", 1);
    addNamedRow(global, kEntered, "B", 2);
    addNamedRow(global, kEntered, "C", 3);
    start();

    setVariable("customVariable1", "x");
    setVariable("customVariable2", "x");
    // Both variables are set before this single call, so A and B are entered in the same
    // evaluation. The variable of C is never set, and action 3 must not appear.
    EXPECT_TRUE(reevaluate());
    QStringList ran = engine->ran;
    // Sorted because the test does not depend on which of the two triggers fires first.
    ran.sort();
    EXPECT_EQ(ran, (QStringList{"action 1", "action 2"}));
    QStringList trueGroups = tracker->trueActivationGroups();
    trueGroups.sort();
    EXPECT_EQ(trueGroups, (QStringList{"A", "B"}));
}

TEST_F(ActivationGroupsTest, NoGroupsAnswerNoAndLeaveEveryListEmpty)
{
    start();
    EXPECT_FALSE(groups->evaluateActivationGroups());
    EXPECT_TRUE(groups->trueActivationGroups().isEmpty());
    EXPECT_TRUE(groups->previousTrueActivationGroups().isEmpty());
    EXPECT_TRUE(groups->previousDiffTrueActivationGroups().isEmpty());
}

// An action of an entered or left trigger that changes a variable and asks for an
// evaluation (as the variable-setting script commands do) must not recurse: the request
// is deferred to the main queue and runs after the current evaluation. Here the two
// triggers undo each other three times, which without the deferral recurses once per
// flip (and without end when the flipping does not stop).
TEST_F(ActivationGroupsTest, TriggerChangingItsOwnConditionSchedulesOneMoreEvaluation)
{
    addGroup("Flip", "customVariable1 == 'on'");
    addNamedRow(global, kEntered, "Flip", 1);
    addNamedRow(global, kLeft, "Flip", 2);
    start();

    int depth = 0, maxDepth = 0, flips = 0;
    // The flips run as follows: action 1 sets "off", action 2 sets "on", action 1 sets "off"
    // again, and the fourth call, action 2, returns without a change. That leaves the group false
    // and the chain at rest.
    engine->onAction = [&](qint64 action) {
        if (++flips > 3)
            return;
        ++depth;
        // If reevaluate() ran triggers on the spot, the callback would be entered again before
        // depth is lowered and maxDepth would reach 2.
        maxDepth = std::max(maxDepth, depth);
        setVariable("customVariable1", action == 1 ? "off" : "on");
        EXPECT_FALSE(reevaluate()); // deferred, not evaluated inside the trigger
        --depth;
    };

    setVariable("customVariable1", "on");
    EXPECT_TRUE(reevaluate());
    // Only the first trigger has run so far, because the evaluation it asked for is still waiting
    // in the queue.
    EXPECT_EQ(engine->ran, QStringList{"action 1"});
    // Ten turns are more than the three deferred evaluations need, so a chain that failed to stop
    // would show up as extra actions.
    for (int turn = 0; turn < 10; ++turn)
        processEvents();
    EXPECT_EQ(engine->ran, (QStringList{"action 1", "action 2", "action 1", "action 2"}));
    EXPECT_EQ(maxDepth, 1);
    EXPECT_TRUE(tracker->trueActivationGroups().isEmpty());
}

TEST_F(ActivationGroupsTest, ConditionsReadTheContextAsText)
{
    launch(41, "org.example.editor", "Editor");
    activate(41);
    start();
    struct Case
    {
        const char* condition;
        std::function<void()> setUp;
        bool expected;
    };
    // Values are compared as text: the number 7 reads as "7", true as "1" and false as "0". The
    // cases share one fixture and nothing is undone between them, so a case that relies on an
    // unset variable must not follow one that sets it.
    const Case cases[] = {
        {"bundleIdentifier == 'org.example.editor'", {}, true},
        {"appName BEGINSWITH 'Edi' AND processName == 'editor'", {}, true},
        {"appExecutablePath ENDSWITH '/bin/editor'", {}, true},
        {"connectedWifiName == 'Home'",
         [&] {
             desktop.setWifiNetworkName("Home");
             processEvents();
         },
         true},
        {"activeTouchBarGroup == 'Media'", [&] { tracker->setActiveTouchBarGroupName("Media"); }, true},
        {"customVariable2 == '7'", [&] { delegate->setPersistentVariable("customVariable2", 7); }, true},
        {"customVariable3 == ''", {}, true}, // a variable set nowhere reads as the empty string
        {"PVLCurrentlyPlaying == '1'", [&] { setVariable("PVLCurrentlyPlaying", true); }, true},
        {"PVLCurrentlyPlaying == '0'", [&] { setVariable("PVLCurrentlyPlaying", false); }, true},
        {"PVLCurrentlyPlaying == '1'", [&] { setVariable("PVLCurrentlyPlaying", false); }, false},
        {"PVLCurrentlyPlayingApp == 'Player'", [&] { setVariable("PVLCurrentlyPlayingApp", "Player"); }, true},
        {"windowName == '' AND focusedElementRole == '' AND focusedElementSubrole == ''", {}, true},
        {"unknownKey == nil", {}, true},
    };
    for (const Case& c : cases) {
        if (c.setUp)
            c.setUp();
        // The predicate is evaluated directly, without a group, so no trigger is involved. On
        // failure the message lists the keys that were available.
        EXPECT_EQ(groups->evaluateActivationPredicate(pvl::Predicate::fromFormat(c.condition)), c.expected)
            << c.condition << " with " << groups->activationGroupPredicateDictionary().keys().join(',').toStdString();
    }
    // The condition variables, in the order the condition builder offers them.
    const QStringList documented{"bundleIdentifier",
                                 "appName",
                                 "appExecutablePath",
                                 "processName",
                                 "windowName",
                                 "focusedElementRole",
                                 "focusedElementSubrole",
                                 "connectedWifiName",
                                 "activeTouchBarGroup",
                                 "customVariable1",
                                 "customVariable2",
                                 "customVariable3",
                                 "PVLCurrentlyPlayingApp",
                                 "PVLCurrentlyPlaying"};
    // Compared unsorted, because the order is part of what is checked. The dictionary keys below
    // are sorted first, since only their presence matters.
    EXPECT_EQ(PVLActivationGroups::conditionVariableNames(), documented);
    QStringList keys = groups->activationGroupPredicateDictionary().keys();
    QStringList expected = documented;
    keys.sort();
    expected.sort();
    EXPECT_EQ(keys, expected);
}

TEST_F(ActivationGroupsTest, LoadingSkipsUnreadableAndSwitchedOffGroupsAndKeepsTheLastOfOneName)
{
    // An activation value of 0 makes this a switched-off preset, so its group must not be loaded
    // although its condition is valid.
    Preset* off = addPreset("Off", 0);
    addGroup("Off", "customVariable1 == 'x'", off);
    APP* broken = addGroup("Broken", "customVariable1 == 'x'");
    broken->setActivationPredicate(QByteArray("not an archive"));
    // A condition nested far too deeply to parse is unreadable like any other.
    APP* deep = addGroup("Deep", "customVariable1 == 'x'");
    // The condition would be valid without its 100000 pairs of parentheses, so only the depth can
    // make it unreadable. A parser that went one call deeper per parenthesis without a limit could
    // exhaust the stack here.
    deep->setActivationPredicate(pvl::Archive::archivedDataWithRootObject(
        QVariantMap{{"predicateFormat", QString(100000, u'(') + "customVariable1 == 'x'" + QString(100000, u')')}}));
    addGroup("Twice", "customVariable1 == 'first'");
    addGroup("Twice", "customVariable1 == 'second'");
    addGroup("Title", "windowName CONTAINS 'Report'");
    start();

    // Off, Broken and Deep are missing, and the name used twice appears once.
    EXPECT_EQ(groups->activationGroupNames(), (QStringList{"Twice", "Title"}));
    // The text is regenerated from the parsed condition, which is why the single quotes come back
    // as double quotes.
    EXPECT_EQ(groups->activationGroupPredicate("Twice")->predicateFormat(), "customVariable1 == \"second\"");
    EXPECT_TRUE(groups->windowTitleObservingNecessary());
    EXPECT_FALSE(groups->focusedElementObservingNecessary());

    // No condition mentions the focused element, so after the reload only this switch can make its
    // observation necessary.
    groups->setForceAXObservation(true);
    groups->updateActivationGroups();
    EXPECT_TRUE(groups->focusedElementObservingNecessary());
}

TEST_F(ActivationGroupsTest, NowPlayingConditionStartsThePlayingObservationOnLoad)
{
    addGroup("Music", "PVLCurrentlyPlaying == '1'");
    int started = 0;
    // Built here and not through start(), so that the starter is in place before the groups are
    // first loaded. This instance has no dispatcher and no tracker.
    groups = std::make_unique<PVLActivationGroups>(store.get());
    groups->setNowPlayingObservationStarter([&] { ++started; });
    groups->updateActivationGroups();
    EXPECT_EQ(started, 1);
}

TEST_F(ActivationGroupsTest, LockedGroupStaysTrueUntilUnlocked)
{
    defaults->setBool("PVLLockToApp", true);
    // The variable is never set, so the condition cannot hold and only the lock can make the group
    // true.
    APP* group = addGroup("Locked", "customVariable1 == 'never'");
    addNamedRow(global, kEntered, "Locked", 1);
    addNamedRow(global, kLeft, "Locked", 2);
    start();

    // The group's name takes the place of the bundle identifier, and its match mode is passed
    // along with it.
    tracker->lockToAppWithBundleidentifier("Locked", "Locked", "", "", group->processMatchMode());
    EXPECT_EQ(tracker->trueActivationGroups(), QStringList{"Locked"});
    tracker->unlockApp();
    EXPECT_TRUE(tracker->trueActivationGroups().isEmpty());
    // Locking and unlocking fire the same entered and left triggers as a condition that changes.
    EXPECT_EQ(engine->ran, (QStringList{"action 1", "action 2"}));
}

TEST_F(ActivationGroupsTest, TrueGroupsScopeTheLookupLikeAnApp)
{
    APP* work = addGroup("Work", "customVariable1 == 'on'");
    addNamedRow(work, 643, "Go", 5);
    addNamedRow(global, 643, "Go", 6);
    start();

    dispatcher->triggerNamedTrigger("Go");
    setVariable("customVariable1", "on");
    reevaluate();
    dispatcher->triggerNamedTrigger("Go");
    // The first call comes while the group is false and finds only the global row. In the second
    // the group's own row wins, and the global one does not run as well.
    EXPECT_EQ(engine->ran, (QStringList{"action 6", "action 5"}));
}

TEST_F(ActivationGroupsTest, ArchivedConditionRoundTrips)
{
    // Combines a case-insensitive comparison, OR, NOT and a list, so that the round trip covers
    // more than a plain equality.
    const pvl::Predicate p = pvl::Predicate::fromFormat("windowName CONTAINS[c] 'a' OR NOT (appName IN {'x', 'y'})");
    const auto back =
        PVLActivationGroups::unarchivedActivationPredicate(PVLActivationGroups::archivedActivationPredicate(p));
    // An assertion that ends the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, p);
    EXPECT_FALSE(PVLActivationGroups::unarchivedActivationPredicate({}).has_value());
    // The archive itself is readable here but the condition in it is incomplete, so the empty
    // result comes from parsing and not from unarchiving.
    EXPECT_FALSE(PVLActivationGroups::unarchivedActivationPredicate(
                     pvl::Archive::archivedDataWithRootObject(QVariantMap{{"predicateFormat", "windowName =="}}))
                     .has_value());
}
