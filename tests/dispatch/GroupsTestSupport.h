#pragma once

#include "PvlQuietActionEngine.h"

// A context tracker wired to the real activation groups, focused-element observer and
// dispatcher, over an in-memory store and the simulated desktop. The action engine
// records each action it runs as "action <number>".

#include "ContextTestSupport.h"

#include "dispatch/PVLAXObserver.h"
#include "dispatch/PVLActivationGroups.h"

#include <functional>

class ScriptedActionEngine : public PvlQuietActionEngine
{
public:
    QStringList ran;
    QVariant replyValue;
    // Runs inside the action, after it was recorded (an action that sets a variable).
    std::function<void(qint64 action)> onAction;

    void setupWithSource(PVLEventSource*) override { }
    void performActionReal(qint64 action, Gesture*, const QList<Gesture*>&, const PVLReply& reply) override
    {
        ran << QStringLiteral("action %1").arg(action);
        if (onAction)
            onAction(action);
        if (reply)
            reply(replyValue);
    }
    void performShortcutForBinding(const QString&, bool) override { }
    quint16 keyCodeForCharacter(const QString&) override { return 0xFFFF; }
    void tabletMoveToX(double, double) override { }
    void showHUDForGesture(Gesture*) override { }
};

// Launches an app on the simulated desktop and makes it frontmost (its name is the last
// part of the bundle identifier).
inline void openApp(pvl::SimDesktop& desktop, qint64 pid, const QString& bundleIdentifier)
{
    pvl::RunningApplication app;
    app.pid = pid;
    app.bundleIdentifier = bundleIdentifier;
    app.name = bundleIdentifier.section('.', -1);
    desktop.launchApplication(app);
    ASSERT_TRUE(desktop.activateApplication(pid));
}

// An activation group of the preset whose condition is `format`.
inline APP* addActivationGroup(pvl::ObjectContext& store, Preset* preset, const QString& name, const QString& format)
{
    APP* a = PvlRows::addApp(store, name, {preset}, name);
    a->setProcessMatchMode(3);
    a->setActivationPredicate(PVLActivationGroups::archivedActivationPredicate(pvl::Predicate::fromFormat(format)));
    return a;
}

class GroupsTest : public ContextTest
{
protected:
    void SetUp() override
    {
        ContextTest::SetUp();
        auto engineOwned = std::make_unique<ScriptedActionEngine>();
        engine = engineOwned.get();
        dispatcher->setPerform(std::move(engineOwned));
        master = addPreset("Master", 2);
        global = addApp("PV.G", {master}, "Global");
    }
    void TearDown() override
    {
        tracker.reset();
        ax.reset();
        groups.reset();
        ContextTest::TearDown();
    }

    // Makes the tracker with the real groups and observer; with realEvaluator false the
    // recording stand-in evaluates (to count what the observer asks of the tracker).
    PVLSwitchObserver& start(bool realEvaluator = true)
    {
        groups = std::make_unique<PVLActivationGroups>(store.get());
        ax = std::make_unique<PVLAXObserver>();
        groups->setDispatcher(dispatcher.get());
        groups->setAXObserver(ax.get());
        PVLContextNeighbours n = fakes.all();
        n.axObserver = ax.get();
        if (realEvaluator)
            n.activationGroups = groups.get();
        n.dispatcher = dispatcher.get();
        tracker = std::make_unique<PVLSwitchObserver>(delegate.get(), n);
        tracker->setManagedObjectContext(store.get());
        groups->setSwitchObserver(tracker.get());
        ax->setSwitchObserver(tracker.get());
        dispatcher->setSwitchObserver(tracker.get());
        return *tracker;
    }

    // A group of the master preset whose condition is `format`.
    APP* addGroup(const QString& name, const QString& format, Preset* in = nullptr)
    {
        return addActivationGroup(*store, in ? in : master, name, format);
    }
    // A row of `type` named `config` (its gestureConfig) that runs `action`.
    Gesture* addNamedRow(APP* owner, qint64 type, const QString& config, qint64 action, qint64 order = 0)
    {
        return PvlRows::addNamedTrigger(*store, owner, master, type, config, action, order);
    }
    // Launches an app with one focused window and makes it frontmost.
    void openApp(qint64 pid, const QString& bundle, qint64 window, const QString& title)
    {
        launch(pid, bundle, bundle.section('.', -1));
        desktop.addWindow(pvl::WindowInfo{window, pid, title, QRectF(0, 0, 800, 600)});
        desktop.focusWindow(window);
        activate(pid);
    }

    ScriptedActionEngine* engine = nullptr;
    Preset* master = nullptr;
    APP* global = nullptr;
    std::unique_ptr<PVLActivationGroups> groups;
    std::unique_ptr<PVLAXObserver> ax;
};
