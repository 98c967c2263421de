/*
 * Holds the process's one pair of tablet functions; a later install replaces both.
 */
#include "input/trackpad/PVLTabletStarter.h"

namespace {
struct TabletHooks
{
    std::function<void()> start, stop;
};
TabletHooks& tabletHooks()
{
    // Created on first use, so even an early caller finds it constructed.
    static TabletHooks hooks;
    return hooks;
}
} // namespace

void PVLSetTabletStarter(std::function<void()> start, std::function<void()> stop)
{
    tabletHooks() = {std::move(start), std::move(stop)};
}

void PVLStartTablets()
{
    if (tabletHooks().start)
        tabletHooks().start();
}

void PVLStopTablets()
{
    if (tabletHooks().stop)
        tabletHooks().stop();
}
