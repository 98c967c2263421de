#pragma once

#include "app/startup/PVLEngine.h"

#include <QUrl>

class PivolanAppDelegate;

// What start-up and the application core ask of the shared updater of the
// software-update service.
class PVLUpdaterEngine : public PVLEngine
{
public:
    // The delegate receives the updater's answers.
    virtual void setDelegate(PivolanAppDelegate* delegate) = 0;
    // Asks the feed for update information only; nothing is installed.
    virtual void checkForUpdateInformation() = 0;

    // The feed the checks read.
    virtual void setFeedURL(const QUrl& url) = 0;
    virtual QUrl feedURL() const = 0;
    // A check that shows something only when an update is found.
    virtual void checkForUpdatesInBackground() = 0;
    // A check the user asked for: it also says when there is nothing new.
    virtual void checkForUpdates() = 0;
    // The updater's settings: whether it checks by itself, and whether it installs a
    // found update without asking.
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
};
