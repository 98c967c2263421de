#pragma once

#include <QString>

// An engine that start-up creates and the application delegate keeps: an input engine,
// a server, a controller. The subsystem that builds it derives from this interface (or
// from one of the narrower ones beside it that add what start-up calls on it) and fills
// its factory slot in PVLEngineRegistry. Creating an engine starts it.
class PVLEngine
{
public:
    virtual ~PVLEngine() = default;
    // A short text for the log.
    virtual QString description() const { return {}; }
};
