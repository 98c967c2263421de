#pragma once

#include <functional>

// How the program starts and stops tablet support (the tablet support of the other
// input devices installs it); the trackpad input starts it when its settings ask for
// tablets and stops it before its pipeline goes, so that no tablet frame arrives after.
// Until one is installed, both do nothing. Main thread.
void PVLSetTabletStarter(std::function<void()> start, std::function<void()> stop = {});
void PVLStartTablets();
void PVLStopTablets();
