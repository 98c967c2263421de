#pragma once

// The delegate's start-up state, shared by the files that implement start-up. Not for
// other parts of the program: they use the delegate's members.

#include "app/PivolanAppDelegate.h"
#include "platform/core/DarwinResponder.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/core/NotificationCenter.h"

#include <QPointer>
#include <QUuid>

#include <memory>
#include <vector>

struct PivolanAppDelegate::StartupState
{
    ~StartupState();

    PVLEngineRegistry registry;
    bool launched = false;

    std::shared_ptr<PVLDispatcherEngine> dispatcher;
    std::shared_ptr<PVLEngine> pluginHandler;
    std::shared_ptr<PVLUpdaterEngine> updater;
    std::shared_ptr<PVLTouchEngine> touchObserver;
    std::shared_ptr<PVLEventHandlerEngine> eventHandler;
    std::shared_ptr<PVLEngine> keyboardShortcutHandler;
    std::shared_ptr<PVLContextTrackerEngine> switchObserver;
    std::shared_ptr<PVLEngine> otherObserver;
    std::shared_ptr<PVLTouchBarEngine> touchBarCenter;
    std::shared_ptr<PVLEngine> bluetoothScanner;
    std::shared_ptr<PVLEngine> dragPointWC;
    std::shared_ptr<PVLEngine> clipboardManager;
    std::shared_ptr<PVLWebServerEngine> webServer;

    pvl::Timer batteryTimer;
    pvl::Timer clamshellTimer;

    // The liveness answer, for the life of the process.
    std::unique_ptr<pvl::DarwinResponder> liveness;
    // Observers on the distributed centre, removed with the state.
    pvl::DistributedNotificationCenter* distributedCenter = nullptr;
    std::vector<pvl::ObserverId> distributedObservers;
    std::vector<pvl::ScopedObserver> sessionObservers;
    // Whether this copy's own announcement has come back: announcements after it are
    // those of newer copies.
    bool ownAnnouncementSeen = false;
    // Tells this copy's announcement from those of other copies.
    QString instanceIdentifier = QUuid::createUuid().toString(QUuid::WithoutBraces);

    StatisticsRequester statisticsRequester;
};

namespace pvl::startup {

// Runs fn on the main thread after the given delay on the program's clock, unless the
// delegate is gone by then.
void after(PivolanAppDelegate* delegate, double seconds, std::function<void(PivolanAppDelegate&)> fn);
// Queues fn on the main thread's event loop, unless the delegate is gone by then.
void queue(PivolanAppDelegate* delegate, std::function<void(PivolanAppDelegate&)> fn);

// Shows the Touch Bar again as it was before a sleep or a session switch: forced visible
// when it was forced hidden, otherwise the opposite of what the controller shows now
// (logging logMessage then).
void forceShowTouchBarAfterSleep(PVLTouchBarEngine& touchBar, const char* logMessage);

// Starts the lid check of the delegate, once a second; the lid counts as open until the
// first check.
pvl::Timer startLidCheck(PivolanAppDelegate& delegate);

// At the start: a switch to another user session that the last run did not see end left
// the program switched off for all apps; that is undone here.
void undoDisablingForSessionSwitch(PivolanAppDelegate& delegate);

// Calls a service slot when it is filled.
template <typename Fn, typename... Args> void call(const Fn& service, Args&&... args)
{
    if (service)
        service(std::forward<Args>(args)...);
}

// Creates an engine from its slot (null when the slot is empty).
template <typename Engine> std::shared_ptr<Engine> create(const PVLEngineRegistry::Factory<Engine>& factory)
{
    return factory ? factory() : nullptr;
}

} // namespace pvl::startup
