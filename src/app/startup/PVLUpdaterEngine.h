#pragma once

#include "app/startup/PVLEngine.h"

class PivolanAppDelegate;

// What start-up asks of the shared updater of the software-update service.
class PVLUpdaterEngine : public PVLEngine
{
public:
    // The delegate receives the updater's answers.
    virtual void setDelegate(PivolanAppDelegate* delegate) = 0;
    // Asks the feed for update information only; nothing is installed.
    virtual void checkForUpdateInformation() = 0;
};
