/*
 * Ties the snap-area centre to the rest of the program in both directions. A table of callbacks
 * gives the centre its access to the delegate, the window handler, hot keys and alerts. A factory
 * in the engine registry creates the centre and hooks it into the status menu, the display
 * matching, the store and the window handler. The deleter of the pointer it returns detaches the
 * menu, the control and the window handler before it destroys the centre.
 */
#include "snapareas/HLVSnapAreaInstall.h"

#include "app/PVLActionTarget.h"
#include "app/PivolanAppDelegate.h"
#include "app/statusmenu/PVLStatusMenu.h"

#include "app/startup/PVLEngineRegistry.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "input/keyboard/KestrixCenter.h"
#include "platform/desktop/Desktop.h"
#include "presets/PVLMasterPresetSelection.h"
#include "snapareas/HLVDragPointCenter.h"
#include "windows/VXMacWinHandler.h"
#include <QPointer>

namespace {

// The callbacks keep a raw pointer to the delegate, which must therefore exist whenever the centre
// uses them. The window handler and the hot-key table are looked up at each call instead, so
// either may appear later or be absent.
HLVDragPointNeighbours neighboursFor(PivolanAppDelegate& delegate)
{
    PivolanAppDelegate* d = &delegate;
    HLVDragPointNeighbours n;
    n.context = [d] { return d->managedObjectContext(); };
    n.enabledPresetObjects = [d] { return PVLMasterPresetSelection(*d).enabledPresetObjects(); };
    n.saveAction = [d] { d->saveAction(); };
    n.masterPreset = [d] { return d->masterPreset(); };
    n.unregisterHotKey = [](qint64 keyCode, quint64 modifiers, qint64 keyboardType) {
        if (KestrixCenter* table = KestrixCenter::current())
            table->unregisterHotKeyWithKeyCode(keyCode, qint64(modifiers), keyboardType);
    };
    // With no observer the path is empty and the process id is 0.
    n.frontmostAppPath = [d] { return d->switchObserver() ? d->switchObserver()->frontmostAppPath() : QString(); };
    n.frontmostPid = [d] { return d->switchObserver() ? d->switchObserver()->currentPid() : qint64(0); };
    n.movingWindowTitle = [] {
        VXMacWinHandler* wm = VXMacWinHandler::sharedInstance();
        return wm ? wm->movingWindowTitle() : QString();
    };
    // The edge previews close their window and cancel a creation still on its way.
    n.closeHighlightWindow = [] {
        VXMacWinHandler* wm = VXMacWinHandler::sharedInstance();
        if (!wm)
            return;
        if (VXSnapPreviews* previews = wm->snapPreviews())
            previews->closeHighlightWindow();
        else
            wm->closeHighlightWindow();
    };
    n.moveWindowAtPosition = [](const QPointF& p, qint64 id, bool smooth, bool useActive, bool mouseSnapped) {
        if (VXMacWinHandler* wm = VXMacWinHandler::sharedInstance())
            wm->moveWindowAtPositionToPosition(p, id, smooth, useActive, mouseSnapped);
    };
    // The window: the active one when asked, else the one a pointer-driven move holds.
    n.setSpecificRect = [](const QRectF& rect, const QRectF& screenFrame, bool useActive) {
        if (VXMacWinHandler* wm = VXMacWinHandler::sharedInstance())
            wm->setSpecificRect(rect, std::nullopt, screenFrame, useActive);
    };
    n.focusedWindowRect = [](qint64 pid) {
        VXMacWinHandler* wm = VXMacWinHandler::sharedInstance();
        return wm ? wm->getWindowRectForCurrentlyFocusedWindowWithProcessID(pid) : QRectF();
    };
    n.triggerNamedTrigger = [](const QString& name, std::function<void(const QVariant&)> reply) {
        PVLShortcutter::sharedInstance()->triggerNamedTrigger(name, reply);
    };
    n.activateApplication = [] { pvl::desktop().activateIgnoringOtherApps(); };
    n.showAlert = [](const QString& title, const QString& text) {
        pvl::AlertRequest alert;
        alert.messageText = title;
        alert.informativeText = text;
        alert.buttons = {QStringLiteral("OK")};
        alert.style = pvl::AlertStyle::Informational;
        pvl::desktop().runModalAlert(alert);
    };
    return n;
}

} // namespace

void PVLInstallSnapAreas(PivolanAppDelegate& delegate)
{
    PivolanAppDelegate* d = &delegate;
    // The slot takes a function, so nothing is built until it is called, and the delegate must
    // still exist then.
    delegate.engineRegistry().dragPointCenter = [d]() -> std::shared_ptr<PVLEngine> {
        auto* centre = new HLVDragPointCenter(neighboursFor(*d));
        // The status menu's snap-area rows: a new area from the active window, editing.
        auto menuTarget = std::make_shared<PVLActionTable>();
        // Both actions hold the centre as a raw pointer and must not fire after it is deleted,
        // which is why the deleter takes the table off the menu.
        menuTarget->setAction(QStringLiteral("createDragPointFromCurrentlyActiveWindow"),
                              [centre] { centre->createDragPointFromCurrentlyActiveWindow(); });
        menuTarget->setAction(QStringLiteral("editSnappingPoints"), [centre] { centre->editSnappingPoints(); });
        // The menu receives a plain pointer; the copy of menuTarget captured by the deleter keeps
        // the table alive until the deleter has run.
        d->statusMenu().setDragPointTarget(menuTarget.get());
        PVLInstallSnapAreaControl(centre);
        PVLSnapAreaDisplayMatching::install(centre);
        d->storeEngines().snapAreas = centre;
        if (VXMacWinHandler* wm = VXMacWinHandler::sharedInstance())
            wm->neighbours().checkInsideView = [centre] { centre->checkInsideView(nullptr); };
        // Uninstalled before it goes, so nothing calls a centre that is gone (the delegate
        // that holds it goes with it).
        QPointer<PivolanAppDelegate> delegate(d);
        // The shared pointer owns the centre. The captured QPointer reads null once the delegate
        // is destroyed, and the menu is then left alone.
        return std::shared_ptr<PVLEngine>(centre, [menuTarget, delegate](PVLEngine* engine) {
            if (delegate)
                delegate->statusMenu().setDragPointTarget(nullptr);
            // The cast is valid because this deleter is attached to the centre created above and
            // to nothing else.
            auto* c = static_cast<HLVDragPointCenter*>(engine);
            // If another centre has been installed since, it stays in place.
            if (PVLInstalledSnapAreaControl() == c)
                PVLInstallSnapAreaControl(nullptr);
            if (VXMacWinHandler* wm = VXMacWinHandler::sharedInstance())
                wm->neighbours().checkInsideView = nullptr;
            delete c;
        });
    };
}
