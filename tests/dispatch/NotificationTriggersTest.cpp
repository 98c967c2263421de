// Distributed-notification triggers (607), named triggers (643), the plug-in
// applications started at launch and copies of rows.

#include "GroupsTestSupport.h"

#include "dispatch/PVLOtherTriggersObserver.h"
#include "dispatch/PVLRunOrigin.h"
#include "dispatch/PVLTriggerRecords.h"
#include "model/Preset.h"
#include "platform/core/DistributedNotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace {

// Runs notification rows, named triggers, startup applications and row copies through the
// dispatcher and checks them against the actions the engine recorded. Notification tests add their
// rows first and then call observe(), whose observer registers names through CountingCenter. A
// notification posted from outside travels over the bus and the centre to the observer, and from
// there to the dispatcher and engine. The counts of registrations show whether an edit touched
// only the names it changed. RecordsOfTwoFields provides the minimal trigger records that copying
// a row needs.
constexpr qint64 kNotificationTrigger = 607;
constexpr qint64 kNamedTrigger = 643;

// The test bus's centre, counting the registrations made and removed through it.
class CountingCenter : public pvl::DistributedNotificationCenter
{
public:
    // Has to be set before any other call, since each of them goes straight to the inner centre.
    // The pointer is borrowed.
    void setInner(pvl::DistributedNotificationCenter* inner) { m_inner = inner; }
    // Both counts only grow, so the registrations now in place are added minus removed. Darwin
    // observers are not counted when added.
    int added = 0;
    int removed = 0;
    pvl::ObserverId addObserver(const QString& name, Handler handler) override
    {
        ++added;
        return m_inner->addObserver(name, std::move(handler));
    }
    void post(const QString& name, const QString& object, const QVariantMap& userInfo) override
    {
        m_inner->post(name, object, userInfo);
    }
    pvl::ObserverId addDarwinObserver(const QString& name, DarwinHandler handler) override
    {
        return m_inner->addDarwinObserver(name, std::move(handler));
    }
    void postDarwin(const QString& name) override { m_inner->postDarwin(name); }
    void removeObserver(pvl::ObserverId id) override
    {
        ++removed;
        m_inner->removeObserver(id);
    }

private:
    pvl::DistributedNotificationCenter* m_inner = nullptr;
};

// Trigger records of two fields and the identifier; imports note the preset and app.
class RecordsOfTwoFields : public PVLTriggerRecords
{
public:
    explicit RecordsOfTwoFields(pvl::ObjectContext& store) : m_store(store) { }
    QStringList imports;
    QVariantMap convertGestureToJSON(Gesture* row) override
    {
        // The identifier goes into the record as well, so a record imported unchanged would carry
        // the identifier of its source row.
        return {{"desc", row->desc()}, {"action", row->action()}, {"uuid", row->uniqueIdentifier()}};
    }
    Gesture* importTrigger(const QVariantMap& record, Preset* preset, APP* app) override
    {
        // A null preset is noted as lower-case "master" and a real one by its name, so
        // "master/PV.G" and "Master/PV.G" tell whether a preset was passed.
        imports << (preset ? preset->name() : QString("master")) + "/" + (app ? app->bundleIdentifier() : QString());
        Gesture* g = m_store.insert<Gesture>();
        g->setDesc(record.value("desc").toString());
        g->setAction(record.value("action").toLongLong());
        // The record's identifier is taken over as it is. A copy with a fresh identifier therefore
        // owes it to the dispatcher.
        g->setUniqueIdentifier(record.value("uuid").toString());
        if (preset)
            g->setBelongsToPreset(preset);
        if (app)
            g->addGesturesObject(app);
        return g;
    }

private:
    pvl::ObjectContext& m_store;
};

} // namespace

class NotificationTriggersTest : public GroupsTest
{
protected:
    void SetUp() override
    {
        GroupsTest::SetUp();
        // The inner centre exists only after the base SetUp(), and it has to be in place before
        // observe() registers the first name.
        counting.setInner(distributed.get());
        launch(41, "org.example.editor", "Editor");
        launch(42, "org.example.mail", "Mail");
        // Both processes run, but the editor is in front, so rows of the mail app should stay
        // silent until a test activates 42.
        activate(41);
        start();
        editor = addApp("org.example.editor", {master}, "Editor");
        mail = addApp("org.example.mail", {master}, "Mail");
    }
    void TearDown() override
    {
        // The observer goes before the base fixture is torn down: it holds plain pointers to the
        // dispatcher, store and tracker, and its own end removes registrations through the centre.
        observer.reset();
        GroupsTest::TearDown();
    }
    void observe()
    {
        observer = std::make_unique<PVLOtherTriggersObserver>(dispatcher.get(), store.get(), tracker.get(), &counting);
    }
    // Another process posts the notification.
    void postFromOutside(const QString& name) { bus.deliver(false, name, "sender", {{"key", 1}}); }

    CountingCenter counting;
    std::unique_ptr<PVLOtherTriggersObserver> observer;
    APP* editor = nullptr; // frontmost
    APP* mail = nullptr;
};

TEST_F(NotificationTriggersTest, RegistersOncePerNameOfTheActiveRows)
{
    addNamedRow(global, kNotificationTrigger, "Alpha", 1);
    addNamedRow(editor, kNotificationTrigger, "Alpha", 2);
    Gesture* older = addNamedRow(global, kNotificationTrigger, QString(), 3);
    older->setLaunchPath("Beta"); // older rows kept the name here
    addNamedRow(global, kNotificationTrigger, QString(), 4); // no name: watches nothing
    addNamedRow(global, kNotificationTrigger, "", 5);
    Gesture* switchedOff = addNamedRow(global, kNotificationTrigger, "Gamma", 6);
    switchedOff->setBelongsToPreset(addPreset("Off", 0));
    // Child action rows carry their trigger's type, but their texts are parameters of
    // their actions (a delay, a path), never names to watch.
    Gesture* delay = addNamedRow(global, kNotificationTrigger, QString(), 129, 1);
    delay->setLaunchPath("0.5");
    delay->setParent(older);
    Gesture* named = addNamedRow(global, kNotificationTrigger, "Delta", 7, 2);
    named->setParent(older);
    // Saved here so that hasChanges() below can only report something the observer wrote.
    ASSERT_TRUE(store->save());
    observe();

    // Alpha is used by two rows but registered once. The rows without a name, the row in the
    // switched-off preset and the children add nothing, which makes two registrations.
    EXPECT_EQ(observer->watchedNotificationNames(), (QStringList{"Alpha", "Beta"}));
    EXPECT_EQ(counting.added, 2);
    // Registering reads the stored rows and never rewrites one.
    EXPECT_FALSE(store->hasChanges());
    // The name found in launchPath must not be copied into this field. isNull() tells an untouched
    // text from one set to empty.
    EXPECT_TRUE(older->gestureConfig().isNull());
    EXPECT_TRUE(delay->gestureConfig().isNull());

    // A notification nobody watches reaches no row, even though one row has no name.
    postFromOutside("Unrelated");
    EXPECT_TRUE(engine->ran.isEmpty());
    // The older row answers to the name in launchPath; a child never runs on its own.
    for (const char* name : {"0.5", "Delta"})
        postFromOutside(name);
    EXPECT_TRUE(engine->ran.isEmpty());
    postFromOutside("Beta");
    // Action 7 comes from the child named Delta, which runs as a part of its trigger although its
    // own name starts nothing.
    EXPECT_EQ(engine->ran, (QStringList{"action 3", "action 7"}));
}

TEST_F(NotificationTriggersTest, ArrivalRunsOnlyTheFirstRowOfTheFrontmostOrGlobalApp)
{
    addNamedRow(mail, kNotificationTrigger, "Ping", 1); // not frontmost: skipped
    addNamedRow(editor, kNotificationTrigger, "Ping", 2);
    addNamedRow(global, kNotificationTrigger, "Ping", 3);
    addNamedRow(global, kNotificationTrigger, "Other", 4);
    observe();
    postFromOutside("Ping");
    // The mail row is passed over, the editor's row runs, and the global row of the same name is
    // not reached: one arrival gives one run.
    EXPECT_EQ(engine->ran, QStringList{"action 2"});
}

TEST_F(NotificationTriggersTest, RowOfAnotherAppRunsNothingAndKeepsTheRegistrations)
{
    addNamedRow(mail, kNotificationTrigger, "Ping", 1);
    addNamedRow(global, kNotificationTrigger, "Other", 2);
    observe();
    postFromOutside("Ping");
    EXPECT_TRUE(engine->ran.isEmpty());
    // Ping stays registered although its only row belongs to an app in the background. Which app
    // is in front is decided when a notification arrives, not when names are registered.
    EXPECT_EQ(counting.added, 2);
    EXPECT_EQ(counting.removed, 0);

    // Only the frontmost app changes here; the registration made earlier now finds its row.
    activate(42);
    postFromOutside("Ping");
    EXPECT_EQ(engine->ran, QStringList{"action 1"});
}

TEST_F(NotificationTriggersTest, StaleRegistrationGoesAloneWhenItsNotificationArrives)
{
    addNamedRow(global, kNotificationTrigger, "Alpha", 1);
    Gesture* beta = addNamedRow(global, kNotificationTrigger, "Beta", 2);
    observe();
    // The deletion is neither saved nor reported, so the name is still registered when its
    // notification arrives and is found to have no row.
    store->deleteObject(beta);
    postFromOutside("Beta");
    EXPECT_TRUE(engine->ran.isEmpty());
    EXPECT_EQ(observer->watchedNotificationNames(), QStringList{"Alpha"});
    // Registering everything again would give 3 added and 2 removed. The counts of 2 and 1 show
    // that Alpha was left alone.
    EXPECT_EQ(counting.added, 2);
    EXPECT_EQ(counting.removed, 1);
}

TEST_F(NotificationTriggersTest, EditorReportsRegisterOnlyWhatChanged)
{
    addNamedRow(global, kNotificationTrigger, "Alpha", 1);
    Gesture* renamed = addNamedRow(global, kNotificationTrigger, "Beta", 2);
    observe();
    addNamedRow(global, kNotificationTrigger, "Gamma", 3);
    // The row is not saved, so this report is what makes the observer look at the rows again.
    observer->addedNewNotificationNameToWatch("Gamma");
    EXPECT_EQ(counting.added, 3);
    renamed->setGestureConfig("Delta");
    observer->addedNewNotificationNameToWatch("Delta");
    EXPECT_EQ(observer->watchedNotificationNames(), (QStringList{"Alpha", "Delta", "Gamma"}));
    // The rename adds Delta as the fourth registration and removes Beta as the first one gone.
    // Alpha and Gamma keep theirs.
    EXPECT_EQ(counting.added, 4);
    EXPECT_EQ(counting.removed, 1);

    postFromOutside("Delta");
    EXPECT_EQ(engine->ran, QStringList{"action 2"});
    observer.reset();
    // Destroying the observer removes the three registrations still in place, after the one for
    // Beta.
    EXPECT_EQ(counting.removed, 4);
}

// A row added or renamed and saved by any editor is watched at once, without a report.
TEST_F(NotificationTriggersTest, SavedRowsAreWatchedAtOnce)
{
    addNamedRow(global, kNotificationTrigger, "Alpha", 1);
    ASSERT_TRUE(store->save());
    observe();
    Gesture* added = addNamedRow(global, kNotificationTrigger, "Gamma", 2);
    // Nothing is reported or posted between this save and the check, so the save itself has to
    // bring the names up to date.
    ASSERT_TRUE(store->save());
    EXPECT_EQ(observer->watchedNotificationNames(), (QStringList{"Alpha", "Gamma"}));
    postFromOutside("Gamma");
    EXPECT_EQ(engine->ran, QStringList{"action 2"});

    added->setGestureConfig("Delta");
    // The rename takes the old name away as well: Gamma leaves the list when Delta enters it.
    ASSERT_TRUE(store->save());
    EXPECT_EQ(observer->watchedNotificationNames(), (QStringList{"Alpha", "Delta"}));
    store->deleteObject(added);
    ASSERT_TRUE(store->save());
    EXPECT_EQ(observer->watchedNotificationNames(), QStringList{"Alpha"});
}

TEST_F(NotificationTriggersTest, NamedTriggerRunsTheBestRowOnce)
{
    struct Case
    {
        const char* what;
        QList<std::tuple<APP*, qint64, qint64>> rows; // owner, action, order
        QString name;
        QStringList ran;
    };
    // All cases share one store and their rows stay in it, so each case has a trigger name of its
    // own. In the last one the orders are 5, 2 and 9, and the row with 2 runs.
    const QList<Case> cases = {
        {"app row wins over global", {{global, 1, 0}, {editor, 2, 0}}, "N1", {"action 2"}},
        {"global without app row", {{mail, 1, 0}, {global, 2, 0}}, "N2", {"action 2"}},
        {"lowest order", {{global, 1, 5}, {global, 2, 2}, {global, 3, 9}}, "N3", {"action 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [owner, action, order] : c.rows)
            addNamedRow(owner, kNamedTrigger, c.name, action, order);
        // Without this the runs of the previous case would still be in the list.
        engine->ran.clear();
        QVariantList replies;
        engine->replyValue = "finished";
        dispatcher->triggerNamedTrigger(c.name, [&](const QVariant& v) { replies << v; });
        EXPECT_EQ(engine->ran, c.ran);
        // Asks only that the engine's reply is among those received, not that it is the only one.
        EXPECT_TRUE(replies.contains(QVariant("finished")));
    }
}

TEST_F(NotificationTriggersTest, NamedTriggersRunningThemselvesStopAtTheDepthLimit)
{
    // Each row's action runs a named trigger in turn: "Self" itself, "Ping" and "Pong"
    // each other.
    addNamedRow(global, kNamedTrigger, "Self", 1);
    addNamedRow(global, kNamedTrigger, "Ping", 2);
    addNamedRow(global, kNamedTrigger, "Pong", 3);
    addNamedRow(global, kNamedTrigger, "Plain", 4);
    // Maps an action to the trigger it starts in turn. Action 4 of "Plain" is missing on purpose,
    // so that run ends by itself.
    const QHash<qint64, QString> runs = {{1, "Self"}, {2, "Pong"}, {3, "Ping"}};
    QVariantList nested;
    // Called while the action is running, so each trigger started here is nested in the run before
    // it.
    engine->onAction = [&](qint64 action) {
        if (runs.contains(action))
            dispatcher->triggerNamedTrigger(runs.value(action), [&](const QVariant& v) { nested << v; });
    };
    // "Self" repeats one name, while "Ping" and "Pong" alternate, 16 runs each. The limit
    // therefore has to count the depth over all names and not for each one.
    for (const char* first : {"Self", "Ping"}) {
        SCOPED_TRACE(first);
        engine->ran.clear();
        nested.clear();
        dispatcher->triggerNamedTrigger(first);
        // 32 runs nested in each other, the 33rd refused with an error.
        EXPECT_EQ(engine->ran.size(), 32);
        // The refusal reaches the caller as a reply. The filter picks it out from whatever the
        // runs around it reply.
        const QStringList errors =
            QVariant(nested).toStringList().filter(QRegularExpression("^error: named trigger \"\\w+\" not run"));
        EXPECT_EQ(errors.size(), 1) << QVariant(nested).toStringList().join(" | ").toStdString();
    }
    // The limit counts nesting only: runs one after another go on.
    engine->ran.clear();
    // 40 is above the limit of 32, so a depth that did not come down after each run would refuse
    // the last 8.
    for (int i = 0; i < 40; ++i)
        dispatcher->triggerNamedTrigger("Plain");
    EXPECT_EQ(engine->ran.size(), 40);
}

TEST_F(NotificationTriggersTest, NamedAndNotificationRunsAreMarked)
{
    addNamedRow(global, kNamedTrigger, "Named", 1);
    addNamedRow(global, kNotificationTrigger, "Ping", 2);
    observe();
    QStringList origins;
    // The origin is read inside the action because it is set only for the length of a run.
    engine->onAction = [&](qint64) { origins << PVLRunOriginName(PVLCurrentRunOrigin()); };
    dispatcher->triggerNamedTrigger("Named");
    postFromOutside("Ping");
    {
        // A named trigger a script starts stays a scripted run.
        PVLRunOriginScope scripted(PVLRunOrigin::Scripting);
        dispatcher->triggerNamedTrigger("Named");
    }
    EXPECT_EQ(origins, QStringList({"named trigger", "notification", "scripting"}));
    // After the runs and the scripting scope have ended, the origin is back at its resting value.
    EXPECT_EQ(PVLCurrentRunOrigin(), PVLRunOrigin::Local);
}

TEST_F(NotificationTriggersTest, MissingNamedTriggerRepliesNil)
{
    // A row with another name makes sure that the miss is one of name and not of an empty store.
    addNamedRow(global, kNamedTrigger, "Exists", 1);
    QVariantList replies;
    dispatcher->triggerNamedTrigger("Missing", [&](const QVariant& v) { replies << v; });
    dispatcher->triggerNamedTrigger(QString(), [&](const QVariant& v) { replies << v; });
    // Each call replies exactly once, with an invalid value, both for an unknown name and for a
    // null one. A caller waiting for an answer gets one.
    EXPECT_EQ(replies, (QVariantList{QVariant(), QVariant()}));
    EXPECT_TRUE(engine->ran.isEmpty());
}

TEST_F(NotificationTriggersTest, StartupLaunchesThePluginApplicationsOfEveryPreset)
{
    addApp("org.example.plugin", {master}, "Plugin")->setCustomValue("Plugin");
    // This preset is switched off, yet the application is expected to start: what counts is the
    // custom value "Plugin", which the plain app below lacks.
    addApp("org.example.other", {addPreset("Off", 0)}, "Other")->setCustomValue("Plugin");
    addApp("org.example.plain", {master}, "Plain")->setCustomValue("Plain");
    // A startup application chosen in an open panel keeps its desktop entry's path: it
    // starts by the entry's id; a path that is no application starts nothing.
    const QString entry = QDir::homePath() + "/.local/share/applications/org.example.viewer.desktop";
    // QFile creates the file but not the directories above it.
    QDir().mkpath(QFileInfo(entry).path());
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer\n");
    // Closing writes out the buffered text, so the entry is complete on disk before the launch
    // looks it up.
    file.close();
    addApp(entry, {master}, "Viewer")->setCustomValue("Plugin");
    // The path looks like a desktop entry but no such file exists, so it must not appear among the
    // launches.
    addApp(QDir::homePath() + "/missing.desktop", {master}, "Missing")->setCustomValue("Plugin");
    dispatcher->launchStartupApps();
    QStringList launched = desktop.launchRequests();
    // Sorted because the order in which the applications start is not part of the expectation.
    launched.sort();
    EXPECT_EQ(launched, (QStringList{"org.example.other", "org.example.plugin", "org.example.viewer"}));
}

TEST_F(NotificationTriggersTest, CopyOfARowGoesThroughItsRecordAndGetsItsOwnIdentifier)
{
    RecordsOfTwoFields records(*store);
    Gesture* trigger = addNamedRow(global, kNamedTrigger, "Parent", 1);
    Gesture* child = addNamedRow(global, kNamedTrigger, QString(), 5, 1);
    child->setDesc("child");
    child->setParent(trigger);
    ASSERT_TRUE(store->save());

    // Without trigger records nothing can be copied.
    EXPECT_EQ(dispatcher->createCopyOfGestureWithNewUUID(child), nullptr);
    EXPECT_TRUE(dispatcher->dictionaryFromGesture(child).isEmpty());

    dispatcher->setTriggerRecords(&records);
    Gesture* copy = dispatcher->createCopyOfGestureWithNewUUID(child);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, child);
    EXPECT_EQ(copy->desc(), "child");
    EXPECT_EQ(copy->action(), 5);
    // The import above sets no parent, so it is the dispatcher that puts the copy beside its
    // source under the same trigger.
    EXPECT_EQ(copy->parent(), trigger);
    EXPECT_TRUE(trigger->children().contains(copy));
    EXPECT_NE(copy->uniqueIdentifier(), child->uniqueIdentifier());
    // fromString() gives a null QUuid for text it cannot read, so this checks the form of the new
    // identifier.
    EXPECT_FALSE(QUuid::fromString(copy->uniqueIdentifier()).isNull());
    // Identifiers are kept in upper case, while QUuid writes lower case, so the new one has to be
    // converted.
    EXPECT_EQ(copy->uniqueIdentifier(), copy->uniqueIdentifier().toUpper());
    // The copy was imported into the preset and the app of its source row.
    EXPECT_EQ(records.imports, QStringList{"Master/PV.G"});
    EXPECT_TRUE(store->hasChanges()); // nothing saved

    EXPECT_EQ(dispatcher->dictionaryFromGesture(child).value("desc"), "child");
    Gesture* made = dispatcher->gestureFromDictionary({{"desc", "made"}, {"action", 2}}, nullptr, global);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->desc(), "made");
    // The null preset was handed on as null, which the records note in lower case.
    EXPECT_EQ(records.imports.last(), "master/PV.G");
    // The records are local to this test and the dispatcher belongs to the fixture, so the pointer
    // is taken back before they go out of scope.
    dispatcher->setTriggerRecords(nullptr);
}
