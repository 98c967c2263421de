#pragma once

#include <QStringList>

#include <functional>

// The capture tool the screen-capture runner launches with its argument list (flags,
// their values, then the files to write). A tool that starts answers true and later
// reports its end exactly once, with its exit status (0 when it wrote what was asked);
// one that cannot start answers false and reports nothing.
class PVLCaptureTool
{
public:
    using Ended = std::function<void(int exitStatus)>;
    virtual ~PVLCaptureTool() = default;
    virtual bool launch(const QStringList& arguments, Ended ended) = 0;
};

// The tool the runner uses: the in-process one unless a test installs its own.
PVLCaptureTool& PVLCaptureToolInstance();
void PVLSetCaptureTool(PVLCaptureTool* tool);
