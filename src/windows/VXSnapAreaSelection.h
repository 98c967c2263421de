#pragma once

#include <functional>

namespace pvl {
class ManagedObject;
}

// What the snap-area controller offers the forms that assign a snap area to an action:
// the engine in the delegate's dragPointWC() slot implements it.
class VXSnapAreaSelection
{
public:
    virtual ~VXSnapAreaSelection() = default;
    // Lets the user pick one of the snap areas on every display and calls back with the
    // picked area (an HLVDragPoint). Without stored snap areas it shows its alert and
    // never calls back.
    virtual void selectSnapArea(std::function<void(pvl::ManagedObject* area)> callback) = 0;
};
