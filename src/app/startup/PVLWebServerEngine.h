#pragma once

#include "app/startup/PVLEngine.h"

// What start-up asks of the shared web server (PVLWebServer).
class PVLWebServerEngine : public PVLEngine
{
public:
    virtual void startWebServer() = 0;
};
