#pragma once

// What the benchmarks of the context tracker and the application delegate share: a
// hermetic environment (temporary home and data folders, the virtual clock, user
// defaults of their own, a simulated desktop), installed for as long as it lives, and a
// context-tracker host whose operations are not measured.

#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/sim/SimDesktop.h"
#include "platform/store/ObjectContext.h"

#include <QTemporaryDir>

#include <memory>

struct PvlBenchEnvironment
{
    QTemporaryDir home;
    pvl::VirtualClock clock;
    std::unique_ptr<pvl::UserDefaults> defaults;
    pvl::SimDesktop desktop;

    PvlBenchEnvironment()
    {
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        qputenv("HOME", home.path().toLocal8Bit());
        pvl::setClock(&clock);
        defaults = std::make_unique<pvl::UserDefaults>();
        pvl::UserDefaults::setStandard(defaults.get());
        pvl::setDesktop(&desktop);
    }
    ~PvlBenchEnvironment()
    {
        pvl::setDesktop(nullptr);
        pvl::UserDefaults::setStandard(nullptr);
        pvl::setClock(nullptr);
    }
};

struct PvlQuietHost : PVLContextHost
{
    void disable() override { }
    void enableFromSwitchObserverIncludingKeyboard(bool) override { }
    void changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(bool, bool, bool) override { }
    void restartApp() override { }
    void saveAction() override { }
};

// The context tracker of the delegate, wired to the dispatcher and the store as the
// program wires them.
inline std::unique_ptr<PVLSwitchObserver> pvlBenchTracker(PivolanAppDelegate& delegate, PVLShortcutter& dispatcher,
                                                          PVLContextHost& host, pvl::ObjectContext& store)
{
    dispatcher.setManagedObjectContext(&store);
    PVLContextNeighbours n;
    n.dispatcher = &dispatcher;
    n.host = &host;
    auto tracker = std::make_unique<PVLSwitchObserver>(&delegate, n);
    tracker->setManagedObjectContext(&store);
    dispatcher.setSwitchObserver(tracker.get());
    return tracker;
}
