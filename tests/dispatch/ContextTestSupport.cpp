/*
 * Sets up and takes down what surrounds the tracker: the delegate, the store, and a real
 * dispatcher with a recording action engine and a simple event source. The tracker is left out of
 * SetUp, so that a test can fill the store and the defaults first. Tracker and dispatcher refer to
 * each other and both use the store, which fixes the order of release.
 */
#include "ContextTestSupport.h"

void ContextTest::SetUp()
{
    PvlTest::SetUp();
    delegate = std::make_unique<PivolanAppDelegate>();
    store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
    dispatcher = std::make_unique<PVLShortcutter>();
    dispatcher->setManagedObjectContext(store.get());
    // The engine writes into the neighbours' own list, so posted shortcuts and neighbour calls
    // form one sequence.
    dispatcher->setPerform(std::make_unique<ContextActionEngine>(&fakes.calls));
    auto source = std::make_unique<ContextEventSource>();
    // Ownership moves to the dispatcher on the next line; this pointer stays usable as long as the
    // dispatcher does.
    eventSource = source.get();
    dispatcher->setEventSource(std::move(source));
    m_appChangedObserver =
        pvl::ScopedObserver(center,
                            center.addObserver(PVLSwitchObserver::appChangedNotification, nullptr,
                                               [this](const pvl::Notification& n) { appChangedPosts.append(n); }));
}

void ContextTest::TearDown()
{
    // The callback captures the fixture, so it is removed before anything else goes. The rest
    // follows in reverse order of creation, users before what they use.
    m_appChangedObserver.reset();
    tracker.reset();
    dispatcher.reset();
    store.reset();
    delegate.reset();
    PvlTest::TearDown();
}

PVLSwitchObserver& ContextTest::makeTracker()
{
    // The recording object fills eight roles; the dispatcher is a real one and is added here.
    PVLContextNeighbours n = fakes.all();
    n.dispatcher = dispatcher.get();
    // A second call replaces the tracker, which ends the life of any reference returned earlier.
    tracker = std::make_unique<PVLSwitchObserver>(delegate.get(), n);
    tracker->setManagedObjectContext(store.get());
    dispatcher->setSwitchObserver(tracker.get());
    return *tracker;
}

void ContextTest::launch(qint64 pid, const QString& bundleIdentifier, const QString& name, const QString& bundlePath)
{
    pvl::RunningApplication app;
    app.bundleIdentifier = bundleIdentifier;
    app.name = name;
    app.pid = pid;
    // For example, pid 101 named "Editor" gets "/opt/apps/Editor.app", the executable
    // "/opt/apps/Editor.app/bin/editor" and the process name "editor". Without a name the bundle
    // identifier takes its place in the bundle path.
    app.bundlePath =
        bundlePath.isEmpty() ? "/opt/apps/" + (name.isEmpty() ? bundleIdentifier : name) + ".app" : bundlePath;
    app.executablePath = app.bundlePath + "/bin/" + name.toLower();
    app.processName = name.isEmpty() ? QString() : name.toLower();
    desktop.launchApplication(app);
}

void ContextTest::activate(qint64 pid)
{
    // A failed assertion leaves only this function; the test records the failure and runs on.
    ASSERT_TRUE(desktop.activateApplication(pid));
    processEvents();
}

Preset* ContextTest::addPreset(const QString& name, qint64 activated)
{
    return PvlRows::addPreset(*store, name, activated);
}

APP* ContextTest::addApp(const QString& bundleIdentifier, const QList<Preset*>& presets, const QString& name)
{
    return PvlRows::addApp(*store, bundleIdentifier, presets, name);
}

AppSpecificSettings* ContextTest::addSettings(APP* app, Preset* preset)
{
    AppSpecificSettings* s = store->insert<AppSpecificSettings>();
    s->setBelongsToApp(app);
    s->setBelongsToPreset(preset);
    return s;
}

Gesture* ContextTest::addTrigger(APP* app, Preset* preset, qint64 type, qint64 triggerClass, qint64 action)
{
    return PvlRows::addTrigger(*store, app, preset, type, triggerClass, action);
}
