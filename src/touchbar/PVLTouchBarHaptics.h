#pragma once

#include <QStringList>

#include <functional>

// The haptic pulses of the Touch Bar's taps, handed to the trackpad input's haptics
// (pattern number 0-22; 0 plays nothing). Until the program installs the trackpad's,
// every request is only recorded. Main thread.
class PVLTouchBarHaptics
{
public:
    using Sink = std::function<void(int pattern, bool onAllDevices, bool onlyOnBuiltIn)>;

    static void actuatey(int pattern, bool onAllDevices, bool onlyOnBuiltIn);
    // Null: record only.
    static void setSink(Sink sink);
    // The requests since the last take, "pattern all builtIn" a line.
    static QStringList takeRecorded();
};
