/*
 * Forwards calls from the input and action engines to the objects that carry them out, looking up
 * the target at each call instead of keeping a pointer to it. Without a target a command does
 * nothing and a query answers false, except isCmdDown, which also asks the event poster. Commands
 * run directly on the caller's thread, apart from a few that are posted to the main thread and so
 * have not yet taken effect when the call returns. The free function at the end links the other
 * way: it stores callbacks in the window manager through which that reads and sets the trackpad's
 * modes.
 */
#include "pivolan/PVLInputLinks.h"

#include "actions/PVLActions.h"
#include "app/PivolanAppDelegate.h"
#include "clipboard/PVLClipboardManager.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLTrackpadInput.h"
#include "input/mouse/PVLEventHandler.h"
#include "input/trackpad/PVLTouchQueries.h"
#include "platform/core/MainThread.h"
#include "platform/events/EventFlags.h"
#include "platform/events/EventPoster.h"
#include "touchbar/PVLTouchBarCenter.h"
#include "windows/VXMacWinHandler.h"

namespace {

// The event handler's switches and states are atomic: they are set from any thread.
template <typename Fn> void withEventHandler(Fn fn)
{
    // Without a handler fn is not run at all, so a caller that wants a result must give it a
    // default beforehand.
    if (PVLEventHandler* handler = PVLEventHandler::sharedInstance())
        fn(*handler);
}

// What touches the handler's timers, the defaults or the window manager runs on the main
// thread, after the caller goes on.
template <typename Fn> void onMainWithEventHandler(Fn fn)
{
    // The closure keeps a copy of fn and looks the handler up only when it runs. As the caller has
    // gone on by then, fn must not capture the caller's locals by reference.
    pvl::MainThread::post([fn] { withEventHandler(fn); });
}

PVLTouchQueries* trackpad()
{
    // The cast gives null both when there is no observer and when the observer is of a type
    // without these queries, so one null check covers both cases.
    return dynamic_cast<PVLTouchQueries*>(PVLShortcutter::sharedInstance()->touchObserver());
}

} // namespace

void PVLProgramInputLinks::disableEventTapWithGestures()
{
    withEventHandler([](PVLEventHandler& h) { h.disableEventTapWithGestures(); });
}

void PVLProgramInputLinks::disableEventTapWithoutGestures()
{
    withEventHandler([](PVLEventHandler& h) { h.disableEventTapWithoutGestures(); });
}

void PVLProgramInputLinks::enableEventTapWithGestures()
{
    withEventHandler([](PVLEventHandler& h) { h.enableEventTapWithGestures(); });
}

void PVLProgramInputLinks::enableEventTapWithoutGestures()
{
    withEventHandler([](PVLEventHandler& h) { h.enableEventTapWithoutGestures(); });
}

void PVLProgramInputLinks::enableEventTapScroll()
{
    withEventHandler([](PVLEventHandler& h) { h.enableEventTapScroll(); });
}

void PVLProgramInputLinks::enableEventTapMouseMoved()
{
    withEventHandler([](PVLEventHandler& h) { h.enableEventTapMouseMoved(); });
}

void PVLProgramInputLinks::disableEventTapMouseMoved()
{
    withEventHandler([](PVLEventHandler& h) { h.disableEventTapMouseMoved(); });
}

void PVLProgramInputLinks::toggleSlowMouse()
{
    onMainWithEventHandler([](PVLEventHandler& h) { h.toggleSlowMouse(); });
}

bool PVLProgramInputLinks::executeWindowButtonAction(const pvl::SyntheticEvent& event, int clickType)
{
    PVLEventHandler* handler = PVLEventHandler::sharedInstance();
    // False also stands for a missing handler, so the caller sees the same answer as when the
    // handler returns false itself.
    if (!handler)
        return false;
    // Every type other than RightMouseDown becomes a left press: an OtherMouseDown event, for
    // example, arrives as LeftMouseDown. Only the location and the flags are copied from the
    // event; clickType travels beside it as an argument.
    pvl::TapEvent click(event.type == pvl::SyntheticEvent::Type::RightMouseDown ? pvl::TapEventType::RightMouseDown
                                                                                : pvl::TapEventType::LeftMouseDown);
    click.setLocation(event.location);
    click.setFlags(event.flags);
    return handler->executeWindowButtonAction(click, clickType);
}

void PVLProgramInputLinks::enableSynthDrag(int dragType)
{
    withEventHandler([dragType](PVLEventHandler& h) { h.enableSynthDrag(dragType); });
}

void PVLProgramInputLinks::disableSynthDrag()
{
    withEventHandler([](PVLEventHandler& h) { h.disableSynthDrag(); });
}

bool PVLProgramInputLinks::isCmdDown()
{
    // The handler's note is cleared by the reading, whatever the keyboard holds now.
    bool seen = false;
    // Capturing seen by reference works because withEventHandler calls the lambda before it
    // returns; a posted call would write to a variable that is gone.
    withEventHandler([&seen](PVLEventHandler& h) { seen = h.isCmdDown(); });
    // The note is read in a statement of its own, before this test. Were it the right-hand side of
    // the ||, a held Command key would skip the reading and leave the note set for a later call.
    return seen || (pvl::eventPoster().heldModifierFlags() & pvl::EventFlags::kCommand);
}

void PVLProgramInputLinks::setWindowMoving(bool moving)
{
    withEventHandler([moving](PVLEventHandler& h) { h.setWindowMoving(moving); });
}

void PVLProgramInputLinks::setWindowResizing(bool resizing)
{
    withEventHandler([resizing](PVLEventHandler& h) { h.setWindowResizing(resizing); });
}

void PVLProgramInputLinks::invalidateDrawingTimer()
{
    onMainWithEventHandler([](PVLEventHandler& h) { h.invalidateDrawingTimer(); });
}

void PVLProgramInputLinks::resetZoomAndRotate()
{
    withEventHandler([](PVLEventHandler& h) { h.resetZoomAndRotate(); });
}

void PVLProgramInputLinks::forceCADClickUP()
{
    withEventHandler([](PVLEventHandler& h) { h.forceCADClickUP(); });
}

void PVLProgramInputLinks::noCmdTab()
{
    withEventHandler([](PVLEventHandler& h) { h.noCmdTab(); });
}

void PVLProgramInputLinks::disableMagicMouseBlock()
{
    withEventHandler([](PVLEventHandler& h) { h.disableMagicMouseBlock(); });
}

bool PVLProgramInputLinks::threeFingerRightClicked() const
{
    PVLEventHandler* handler = PVLEventHandler::sharedInstance();
    // The null test comes first, so the handler is only asked when there is one.
    return handler && handler->threeFingerRightClicked();
}

void PVLProgramInputLinks::setTrackpadMoving(bool moving)
{
    if (PVLTouchQueries* touch = trackpad())
        touch->setMoving(moving);
}

void PVLProgramInputLinks::setTrackpadResizing(bool resizing)
{
    if (PVLTouchQueries* touch = trackpad())
        touch->setResizing(resizing);
}

void PVLProgramInputLinks::disableGesturesForSeconds(double seconds)
{
    if (PVLTouchQueries* touch = trackpad())
        touch->disableForSeconds(seconds);
}

void PVLProgramInputLinks::upThemAll(quint64 modifierMask)
{
    pvl::MainThread::post([modifierMask] {
        // Both the shortcutter and its performer are fetched when the closure runs, so the call
        // reaches the action engine in place at that time. A performer of another type gives null
        // and the call is dropped.
        if (auto* actions = dynamic_cast<PVLActions*>(PVLShortcutter::sharedInstance()->perform()))
            actions->upThemAll(modifierMask);
    });
}

void PVLProgramInputLinks::stopRelativeWindowMoving()
{
    pvl::MainThread::post([] {
        // Looked up inside the closure, on the main thread, so a window manager that has ended in
        // the meantime is not reached through an old pointer.
        if (VXMacWinHandler* windows = VXMacWinHandler::sharedInstance())
            windows->stopRelativeWindowMoving();
    });
}

void PVLProgramInputLinks::checkTitlebarAndPerformAction(bool onlyCheck)
{
    if (VXMacWinHandler* windows = VXMacWinHandler::sharedInstance()) {
        // With onlyCheck the click is merely noted; otherwise the check and its action run now, on
        // the caller's thread, before this returns.
        if (onlyCheck)
            windows->noteTitlebarClick();
        else
            windows->checkTitlebarAndPerformAction();
    }
}

void PVLProgramInputLinks::checkForPasteboardChanges()
{
    if (PVLClipboardManager* clipboard = PVLClipboardManager::existingInstance())
        clipboard->checkForPasteboardChanges();
}

PVLTouchBarCenter* PVLProgramInputLinks::touchBar() const
{
    // The delegate's slot has a more general type, so the cast gives null for an empty slot as
    // well as for an engine that is not a PVLTouchBarCenter. The methods below rely on that null.
    return dynamic_cast<PVLTouchBarCenter*>(m_delegate.storeEngines().touchBar);
}

bool PVLProgramInputLinks::touchBarVisibilityStateChanged()
{
    PVLTouchBarCenter* bar = touchBar();
    // A caller cannot tell a missing bar from an unchanged state: both give false.
    return bar && bar->visibilityStateChanged();
}

void PVLProgramInputLinks::restoreTouchBarVisibilityState()
{
    if (PVLTouchBarCenter* bar = touchBar())
        bar->restoreVisibilityState();
}

bool PVLProgramInputLinks::touchbarVisible()
{
    PVLTouchBarCenter* bar = touchBar();
    return bar && bar->touchbarVisible();
}

void PVLProgramInputLinks::showTouchbarIfGesturesForCurrentAppForceUpdate(bool forceUpdate)
{
    if (PVLTouchBarCenter* bar = touchBar())
        bar->showTouchbarIfGesturesForCurrentAppForceUpdate(forceUpdate);
}

bool PVLProgramInputLinks::touchBarAllModified()
{
    PVLTouchBarCenter* bar = touchBar();
    return bar && bar->allModified();
}

void PVLProgramInputLinks::saveTouchBarVisibilityState(quint64 flags)
{
    if (PVLTouchBarCenter* bar = touchBar())
        bar->saveVisibilityState(qint64(flags));
}

void PVLProgramInputLinks::makeTouchBarVisible(bool persist)
{
    if (PVLTouchBarCenter* bar = touchBar())
        bar->makeTouchBarVisible(persist);
}

void PVLLinkWindowManagerToTrackpad()
{
    // The window manager must exist before this is called: without one it returns with no callback
    // set, and nothing here tries again later.
    VXMacWinHandler* windows = VXMacWinHandler::sharedInstance();
    if (!windows)
        return;
    // Each call finds the trackpad input running at that moment (none while the program
    // is disabled); the window manager outlives the composition, so nothing is captured.
    VXWindowNeighbours::TrackpadModes& t = windows->neighbours().trackpad;
    // This is how the window manager can tell that no trackpad runs, since the getters below then
    // answer false or 0 just as an idle trackpad might.
    t.isTrackpad = [] { return trackpad() != nullptr; };
    t.getMoving = [] { return trackpad() && trackpad()->getMoving(); };
    t.setMoving = [](bool on) {
        // A mode set while no trackpad input runs is lost, not kept for the next one.
        if (PVLTouchQueries* touch = trackpad())
            touch->setMoving(on);
    };
    t.getResizing = [] { return trackpad() && trackpad()->getResizing(); };
    t.setResizing = [](bool on) {
        if (PVLTouchQueries* touch = trackpad())
            touch->setResizing(on);
    };
    t.moveStartedByGesture = [] { return trackpad() && trackpad()->moveStartedByGesture(); };
    // The tap value is narrowed to int for the window manager, and 0 is what it gets without a
    // trackpad.
    t.getLastTap = [] { return trackpad() ? int(trackpad()->getLastTap()) : 0; };
}
