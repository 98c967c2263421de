#pragma once

#include "platform/store/ManagedObject.h"

// What the snap-area controller offers the action that fires a snap area: the engine in
// the delegate's dragPointWC() slot implements it.
class VXSnapAreaTrigger
{
public:
    virtual ~VXSnapAreaTrigger() = default;
    // Snaps the frontmost window into the snap area with this object identifier.
    virtual void snapWithDraggingArea(pvl::ObjectID snapArea) = 0;
};
