#include "input/trackpad/PVLTabletStarter.h"

namespace {
std::function<void()>& starter()
{
    static std::function<void()> s;
    return s;
}
} // namespace

void PVLSetTabletStarter(std::function<void()> start)
{
    starter() = std::move(start);
}

void PVLStartTablets()
{
    if (starter())
        starter()();
}
