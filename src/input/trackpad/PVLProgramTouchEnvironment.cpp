/*
 * Holds the members that do more than forward one call. Mouse button primitives run on the main
 * thread, and Touch Bar presses reach the bar only if it has a mouse mode.
 */
#include "input/trackpad/PVLProgramTouchEnvironment.h"

#include "app/startup/PVLTouchBarMouseMode.h"
#include "model/lifecycle/PVLStoreEngines.h"

void PVLProgramTouchEnvironment::withActions(void (PVLActionEngine::*primitive)())
{
    pvl::MainThread::runSync([primitive] {
        // Without an action engine the button press or release is dropped.
        if (PVLActionEngine* actions = PVLShortcutter::sharedInstance()->perform())
            (actions->*primitive)();
    });
}

void PVLProgramTouchEnvironment::setPointerHidden(bool hidden)
{
    // The pointer hides for every application (XFixes on X11).
    pvl::pointerSystem().setCursorHidden(hidden);
}

void PVLProgramTouchEnvironment::touchBarMouseDown()
{
    if (auto* bar = dynamic_cast<PVLTouchBarMouseMode*>(m_delegate->storeEngines().touchBar))
        bar->touchBarMouseDown();
}

void PVLProgramTouchEnvironment::touchBarMouseUp()
{
    if (auto* bar = dynamic_cast<PVLTouchBarMouseMode*>(m_delegate->storeEngines().touchBar))
        bar->touchBarMouseUp();
}
