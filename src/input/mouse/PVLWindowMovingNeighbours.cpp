/*
 * Keeps three process-wide pointers in atomics, each with a getter and an installer that replaces
 * the old value. Nothing here takes ownership or deletes, so whoever installs an object must
 * replace it before destroying it.
 */
#include "input/mouse/PVLWindowMovingNeighbours.h"

#include <atomic>

namespace {

std::atomic<PVLWindowMover*> g_mover{nullptr};
std::atomic<PVLSnapAreaControl*> g_snapAreas{nullptr};
std::atomic<PVLKeySequenceFeed*> g_keySequences{nullptr};

} // namespace

PVLWindowMover* PVLInstalledWindowMover()
{
    return g_mover;
}
void PVLInstallWindowMover(PVLWindowMover* mover)
{
    g_mover = mover;
}
PVLSnapAreaControl* PVLInstalledSnapAreaControl()
{
    return g_snapAreas;
}
void PVLInstallSnapAreaControl(PVLSnapAreaControl* control)
{
    g_snapAreas = control;
}
PVLKeySequenceFeed* PVLInstalledKeySequenceFeed()
{
    return g_keySequences;
}
void PVLInstallKeySequenceFeed(PVLKeySequenceFeed* feed)
{
    g_keySequences = feed;
}
