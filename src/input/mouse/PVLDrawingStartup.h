#pragma once

#include <memory>

class PivolanAppDelegate;
class PVLEventHandler;
class HLVStrokeController;

// The drawing overlay in the running program: its controller over the delegate's store,
// the context tracker, the dispatcher and the event handler. It fills the drawing-window
// services the action engine calls and refreshes its templates whenever the trigger
// caches are rebuilt (every save and app switch).
class PVLDrawingEngine
{
public:
    virtual ~PVLDrawingEngine() = default;
    virtual HLVStrokeController& strokeController() = 0;
};

std::unique_ptr<PVLDrawingEngine> PVLMakeDrawingEngine(PivolanAppDelegate& delegate, PVLEventHandler& handler);
