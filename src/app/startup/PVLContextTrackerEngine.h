#pragma once

#include "app/startup/PVLEngine.h"

// What start-up asks of the context tracker (PVLSwitchObserver); its description ends
// the launch log.
class PVLContextTrackerEngine : public PVLEngine
{
public:
    // Whether a trigger uses the clipboard manager.
    virtual bool clipboardManagerUsed() const = 0;
};
