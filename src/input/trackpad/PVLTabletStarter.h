#pragma once

#include <functional>

// How the program starts tablet support (the tablet loader of the other input devices
// installs it); the trackpad input calls it when its settings ask for tablets. Until one
// is installed, starting does nothing. Main thread.
void PVLSetTabletStarter(std::function<void()> start);
void PVLStartTablets();
