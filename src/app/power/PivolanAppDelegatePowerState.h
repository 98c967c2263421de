#pragma once

// The state of the delegate's power, quit and service operations, shared by the files
// that implement them. Not for other parts of the program: they use the delegate's
// members.

#include "app/PivolanAppDelegate.h"
#include "platform/core/DistributedNotificationCenter.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

struct PivolanAppDelegate::PowerState
{
    // The one-time part of installPowerAndServices has run.
    bool installed = false;

    // ---- relaunch and quit
    bool willRestart = false;
    QString relaunchProgramPath; // empty: the program's own executable
    // A TerminateLater answer waits for its reply.
    bool terminationPending = false;
    // A quit was cancelled (after a failed save) since the last restart request: the
    // forced restart of that request does not end this copy and its unsaved changes.
    bool quitCancelledSinceRestartRequest = false;
    pvl::Timer syncWaitTimer;
    // The quit path ended the program (the steps of the quit have run).
    bool ended = false;
    // Watches for restart requests to the relaunch helper.
    pvl::DistributedNotificationCenter* restartRequests = nullptr;
    pvl::ObserverId restartObserver = 0;

    // ---- sleep: what it stopped, for the wake without restart to start again
    bool lidCheckStoppedBySleep = false;
    bool remoteServerStoppedBySleep = false;

    // ---- services
    std::shared_ptr<PVLRemoteServerEngine> remoteServer;
    std::shared_ptr<PVLEngine> brightnessSynchronizer;
    bool batteryWarned = false;

    // Disconnects the phone remote server's client, detaches it from its transport and
    // drops it (nothing without a server).
    void stopRemoteServer()
    {
        if (!remoteServer)
            return;
        remoteServer->disconnectClient();
        remoteServer.reset();
    }

    // ---- windows
    std::shared_ptr<PVLLegacyPreferencesEngine> windowController;
    std::shared_ptr<PVLWindowEngine> touchViewWC;
    QList<std::shared_ptr<PVLPreferencesWindowEngine>> openPreferencesWindows;
    // Preferences windows asked for that open after their short delay: a request to show
    // the window meanwhile waits for them instead of opening one more.
    int preferencesWindowsComing = 0;
};
