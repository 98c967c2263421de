/*
 * Sets up the pieces that the tests of these actions share, so that a test can send an operation
 * to a topic and read its effect from the log or the simulated controls. SetUp installs the
 * simulated controls and keychain through global setters, and a test then calls makeApps(), which
 * builds the action objects in dependency order and registers them on the topic routers. The hooks
 * read the fixture's fields when they are called, so a test may change those fields after
 * makeApps(). TearDown undoes all this in reverse.
 */
#pragma once

// The application, system-control and screenshot actions over the recording topics, the
// simulated desktop and simulated system controls; the program's hooks write into the
// fixture's log.

#include "SystemActionsTest.h"

#include "actions/PVLAppActions.h"
#include "actions/PVLScreenshotActions.h"
#include "actions/PVLSystemControlActions.h"
#include "platform/desktop/SystemControls.h"
#include "platform/keychain/Keychain.h"

namespace appstest {

class AppActionsTest : public systemtest::SystemActionsTest
{
protected:
    void SetUp() override
    {
        SystemActionsTest::SetUp();
        pvl::setSystemControls(&controls);
        pvl::Keychain::setShared(&keychain);
        // Links the two simulations: activating a pid through the controls activates it on the
        // desktop, and the desktop's answer is passed back.
        controls.setActivationHandler([this](qint64 pid) { return desktop.activateApplication(pid); });
        routers[size_t(PVLActionTopicId::Text)].setFallback(&topic(PVLActionTopicId::Text));
        neighbours.setTopic(PVLActionTopicId::Text, &routers[size_t(PVLActionTopicId::Text)]);
    }
    void TearDown() override
    {
        // Reverse of the order in makeApps(): the screenshot and system-control actions were built
        // on *apps, so they go before it. The global pointers are cleared afterwards, because they
        // point at members of this fixture.
        screenshots.reset();
        controlActions.reset();
        apps.reset();
        pvl::Keychain::setShared(nullptr);
        pvl::setSystemControls(nullptr);
        SystemActionsTest::TearDown();
    }
    // The hooks capture this, so they must not be called once the fixture is gone.
    PVLAppActionHooks recordingHooks()
    {
        PVLAppActionHooks h;
        // The hook keeps the bare pointer, not a copy of the text, so pass string literals, which
        // live as long as the program.
        auto note = [this](const char* what) { return [this, what] { log.add(QStringLiteral("hook:") + what); }; };
        h.currentPid = [this] { return frontPid; };
        h.setFireCMDNBundleIdentifier = [this](const QString& id) { log.add("hook:fireCMDN " + id); };
        h.cmdTab = note("cmdTab");
        h.setTrackpadCmdTab = [this](bool on) { log.add(QStringLiteral("hook:trackpadCmdTab %1").arg(on)); };
        h.saveAction = note("saveAction");
        h.changeStore = note("changeStore");
        h.updateMasterPreset = note("updateMasterPreset");
        h.fetchAppsAndRemoveDuplicates = note("fetchApps");
        h.unregisterAllHotKeys = note("unregisterAll");
        h.registerAllHotKeys = note("registerAllHotKeys");
        h.activateProgram = note("activateProgram");
        // The message body is left out of the log; a title "T" with button "OK" is logged as
        // "hook:alert T [OK]".
        h.showInformation = [this](const QString& title, const QString&, const QString& button) {
            log.add("hook:alert " + title + " [" + button + "]");
        };
        h.showColorPanel = note("colorPanel");
        h.touchpadMode = [this] { return touchpadMode; };
        // Stored rather than logged, so touchpadMode() returns the new value on the next call.
        h.setTouchpadMode = [this](bool on) { touchpadMode = on; };
        h.preferencesWindowVisible = [this] { return preferencesVisible; };
        h.visibleProgramWindows = [this] { return visibleWindows; };
        h.hideDockIconIfNecessary = note("hideDockIcon");
        return h;
    }
    void makeApps()
    {
        make();
        apps = std::make_unique<PVLAppActions>(*actions, neighbours, recordingHooks());
        apps->addOperationsTo(routers[size_t(PVLActionTopicId::System)]);
        controlActions = std::make_unique<PVLSystemControlActions>(*actions, neighbours, *apps);
        controlActions->addOperationsTo(routers[size_t(PVLActionTopicId::Pointer)],
                                        routers[size_t(PVLActionTopicId::System)]);
        screenshots = std::make_unique<PVLScreenshotActions>(*apps);
        screenshots->addOperationsTo(routers[size_t(PVLActionTopicId::System)]);
        // Drops whatever construction and registration recorded, so a test sees just what its own
        // calls cause.
        log.take();
        controls.takeCalls();
    }
    pvl::RunningApplication app(qint64 pid, const QString& identifier, bool hidden = false)
    {
        pvl::RunningApplication a;
        a.pid = pid;
        a.bundleIdentifier = identifier;
        a.name = identifier;
        a.hidden = hidden;
        return a;
    }

    pvl::SimSystemControls controls;
    pvl::InMemoryKeychain keychain;
    qint64 frontPid = 0;
    bool touchpadMode = false;
    bool preferencesVisible = false;
    QList<const void*> visibleWindows;
    std::unique_ptr<PVLAppActions> apps;
    std::unique_ptr<PVLSystemControlActions> controlActions;
    std::unique_ptr<PVLScreenshotActions> screenshots;
};

} // namespace appstest
