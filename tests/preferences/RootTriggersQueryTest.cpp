// The root triggers of an app and a trigger class, over one fixture store.

#include "PreferencesTestSupport.h"

#include "model/KeySequence.h"

namespace {

class RootTriggersQueryTest : public PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        using namespace PvlRows;
        Preset* master = addPreset(*store, "Default", 2);
        Preset* extra = addPreset(*store, "Extra", 1);
        Preset* off = addPreset(*store, "Off", 0);
        apps["global"] = addApp(*store, "PV.G", {master}, "Global");
        apps["a"] = addApp(*store, "com.a", {master});
        apps["b"] = addApp(*store, "com.b", {master});
        apps["star"] = addApp(*store, "*", {master});
        apps["question"] = addApp(*store, "com.?", {master});
        // Matched by process name, once with an empty and once without a bundle identifier.
        apps["xterm"] = addApp(*store, "", {master}, "XTerm");
        apps["xterm"]->setProcessMatchMode(2);
        apps["xterm"]->setProcessName("xterm");
        apps["xclock"] = addApp(*store, "", {master}, "XClock");
        apps["xclock"]->setBundleIdentifier(QString());
        apps["xclock"]->setProcessMatchMode(2);
        apps["xclock"]->setProcessName("xclock");

        row("a0", "a", master, 0, 5);
        row("a0extra", "a", extra, 0, 3);
        row("a0off", "a", off, 0, 1);
        Gesture* child = row("a0child", "a", master, 0, 4);
        child->setParent(trigger("a0"));
        for (qint64 cls : {1, 4, 5, 6, -20})
            row(QStringLiteral("a%1").arg(cls), "a", master, cls, 10 + cls);
        row("a2", "a", master, 2, 0);
        // Key sequences: class 13, or type 624 under another class, without a key.
        row("a13", "a", master, 13, 0)->setGestureType(624);
        row("a13other", "a", master, 11, 1)->setGestureType(624);
        row("a13key", "a", master, 13, 2)->setKeycode(12);
        // Keyboard shortcuts: with a key, or without one and without a sequence.
        row("a9key", "a", master, 9, 0)->setKeycode(12);
        row("a9none", "a", master, 9, 1)->setKeycode(-1);
        Gesture* withSequence = row("a9seq", "a", master, 9, 2);
        withSequence->setKeycode(-1);
        withSequence->setKeySequence(store->insert<KeySequence>());
        row("b0", "b", master, 0, 0);
        row("global0", "global", master, 0, 0);
        row("star0", "star", master, 0, 0);
        row("question0", "question", master, 0, 0);
        row("xterm0", "xterm", master, 0, 0);
        row("xclock0", "xclock", master, 0, 0);
    }

    Gesture* row(const QString& name, const char* app, Preset* preset, qint64 cls, qint64 order)
    {
        Gesture* g = PvlRows::addTrigger(*store, apps.value(QLatin1String(app)), preset, 100, cls);
        g->setOrder(order);
        g->setKeycode(-1);
        g->setDesc(name);
        names.insert(g, name);
        return g;
    }
    Gesture* trigger(const QString& name) const { return names.key(name); }

    QStringList rootTriggers(const QString& app, qint64 cls) const
    {
        const pvl::Predicate p = PVLRootPreferencesWC::rootTriggersPredicate(apps.value(app), cls);
        QStringList out;
        if (p.isNull())
            return {QStringLiteral("(no query)")};
        for (Gesture* g : store->fetch<Gesture>(pvl::FetchRequest("Gesture", p, {{"order", true}})))
            out << names.value(g);
        return out;
    }

    QHash<QString, APP*> apps;
    QHash<Gesture*, QString> names;
};

TEST_F(RootTriggersQueryTest, ShowsTheTopLevelTriggersOfActivePresetsForTheAppAndClass)
{
    const struct
    {
        const char* app;
        qint64 cls;
        QStringList expected;
    } cases[] = {
        // Switched-off presets and child rows stay out; ascending order.
        {"a", 0, {"a0extra", "a0"}},
        // All trackpads: the family of classes 1, 4, 5, 6 and -20.
        {"a", 1, {"a-20", "a1", "a4", "a5", "a6"}},
        {"a", 2, {"a2"}},
        {"a", 4, {"a4"}},
        // Key sequences: class 13 or type 624, never with a key.
        {"a", 13, {"a13", "a13other"}},
        // Shortcuts: with a key, or with neither key nor sequence.
        {"a", 9, {"a9key", "a9none"}},
        {"b", 0, {"b0"}},
        {"global", 0, {"global0"}},
        // Matched by process name, with an empty and with no bundle identifier.
        {"xterm", 0, {"xterm0"}},
        {"xclock", 0, {"xclock0"}},
        // Wildcards in an imported app's identifier match no other app.
        {"star", 0, {"star0"}},
        {"question", 0, {"question0"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rootTriggers(QLatin1String(c.app), c.cls), c.expected) << c.app << " class " << c.cls;
}

TEST_F(RootTriggersQueryTest, NoAppGivesNoQuery)
{
    EXPECT_TRUE(PVLRootPreferencesWC::rootTriggersPredicate(nullptr, 0).isNull());
    PVLRootPreferencesWC& root = openWindow();
    // No app list has selected anything yet.
    EXPECT_TRUE(root.currentRootTriggersPredicate().isNull());
    EXPECT_TRUE(root.fetchCurrentRootTriggers().isEmpty());
}

} // namespace
