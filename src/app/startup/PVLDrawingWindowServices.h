#pragma once

#include <functional>

// The drawing overlay of the mouse input, as the action engine's drawing actions reach
// it: the mouse input fills the services when it starts and empties them when it ends;
// empty services do nothing (the overlay is not there).
struct PVLDrawingWindowServices
{
    // Shows the overlay at the pointer and starts recording, highlighted at once or not.
    std::function<void(bool highlightImmediately)> showDrawingWindow;
    // Ends the recording (recognising the stroke) and hides the overlay.
    std::function<void()> hideDrawingWindow;
    std::function<bool()> drawingWindowVisible;

    // The program's one set.
    static PVLDrawingWindowServices& shared()
    {
        static PVLDrawingWindowServices services;
        return services;
    }
};
