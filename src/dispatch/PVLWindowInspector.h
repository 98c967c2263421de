#pragma once

#include <QString>

// What the dispatcher asks of the window manager.
class PVLWindowInspector
{
public:
    virtual ~PVLWindowInspector() = default;
    // The accessibility role of the element under the pointer; empty when none.
    virtual QString getAttributeNameAtMousePosition() = 0;
};
