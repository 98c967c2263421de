#pragma once

#include <QVariant>

#include <functional>

// The optional reply of operations that run triggers or actions: called with a result
// string, or with an invalid QVariant (nil) when a run ends without one. A caller may
// receive several calls: one per action the action engine ran, plus the runner's own
// nil calls.
using PVLReply = std::function<void(const QVariant&)>;
