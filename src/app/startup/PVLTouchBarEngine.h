#pragma once

#include "app/startup/PVLEngine.h"

// What start-up asks of the Touch Bar controller (PVLTouchBarCenter).
class PVLTouchBarEngine : public PVLEngine
{
public:
    virtual bool forcedHidden() const = 0;
    virtual bool currentlyVisible() const = 0;
    virtual void forceShowAfterSleep(bool show) = 0;
};
