#pragma once

#include <QtGlobal>

// A key combination: a virtual key code (-1: none) and a normalised modifier mask. The
// hot-key table registers them and a binding string reads as one.
struct PVLKeyCombo
{
    qint64 keyCode = -1;
    quint64 modifiers = 0;
    bool operator==(const PVLKeyCombo&) const = default;
};
