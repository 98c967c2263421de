#pragma once

#include <QPointF>

// The drawing view while a drawing is recorded, as the event handler feeds it: every
// pointer position (global, top-left origin) and whether the stroke has really moved.
class PVLDrawViewDelegate
{
public:
    virtual ~PVLDrawViewDelegate() = default;
    // Any thread: the position is queued onto the main thread.
    virtual void mouseMovedToGlobalPosition(QPointF position) = 0;
    // The current stroke has more than a few path elements, counting the positions queued
    // for it and not yet applied (main thread).
    virtual bool hasMoved() const = 0;
};
