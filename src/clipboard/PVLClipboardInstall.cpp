/*
 * Connects the clipboard manager to the running program through one call,
 * PVLInstallClipboardManager. It first hands the manager a set of callbacks answering what it
 * needs to know about apps, screens, keys and typing, and only then installs the code that reaches
 * the shared manager: topic operations, an engine factory, a visibility query and a wrapper around
 * the context services. The callbacks look up the tracker, window handler and action engine at
 * each call, so they cope with one that is absent. One shared pointer slot links the two halves:
 * registering the operations fills it, and the typing callback reads it.
 */
#include "clipboard/PVLClipboardInstall.h"

#include "actions/PVLActionTopicRouter.h"
#include "actions/PVLActionsStartup.h"
#include "app/PVLStallProbe.h"
#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLEngineRegistry.h"
#include "clipboard/PVLClipboardManager.h"
#include "dispatch/PVLActionEngine.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "dispatch/context/PVLForwardingContextServices.h"
#include "platform/qtpasteboard/QtPasteboard.h"
#include "windows/VXMacWinHandler.h"
#include "windows/VXScreenGeometry.h"

#include <QApplication>
#include <QPointer>

namespace {

class ClipboardManagerEngine : public PVLEngine
{
public:
    // Called for its effect alone; the engine keeps no reference and has no state of its own.
    ClipboardManagerEngine() { PVLClipboardManager::sharedInstance(); }
    QString description() const override { return QStringLiteral("PVLClipboardManager"); }
};

// The tracker's services with the clipboard manager's remembering of the app added.
class ClipboardContextServices : public PVLForwardingContextServices
{
public:
    using PVLForwardingContextServices::PVLForwardingContextServices;
    // Both steps are needed: the manager notes the app first, then the base class passes the call
    // on to the wrapped services.
    void clipboardManagerSavePid() override
    {
        PVLClipboardManager::sharedInstance().savePid();
        PVLForwardingContextServices::clipboardManagerSavePid();
    }
    void startClipboardManager() override
    {
        PVLClipboardManager::sharedInstance();
        PVLForwardingContextServices::startClipboardManager();
    }
};

// A window-manager frame (origin bottom left) as the clipboard window places itself.
QRectF topLeft(const QRectF& frame)
{
    // A null frame (width and height both 0) comes back as it is, without reading the screen
    // geometry.
    return frame.isNull() ? frame : VXScreenGeometry::current().flippedScreenBounds(frame);
}

// Takes the lookup as a member pointer so that the callbacks below share one null check; without a
// handler the result is a null rectangle.
QRectF screenRect(QRectF (VXMacWinHandler::*member)() const)
{
    const VXMacWinHandler* handler = VXMacWinHandler::sharedInstance();
    return handler ? topLeft((handler->*member)()) : QRectF();
}

PVLClipboardManagerNeighbours programNeighbours(PivolanAppDelegate& delegate, std::shared_ptr<PVLActionTopic*> text)
{
    // Becomes null when the delegate is destroyed, so callbacks that outlive it answer false, an
    // empty string or 0 instead of reaching a dead object.
    QPointer<PivolanAppDelegate> d(&delegate);
    auto tracker = [d]() -> PVLSwitchObserver* { return d ? d->switchObserver() : nullptr; };
    PVLClipboardManagerNeighbours n;
    n.clipboardManagerUsed = [tracker] { return tracker() && tracker()->clipboardManagerUsed(); };
    n.pvlDisabled = [tracker] { return tracker() && tracker()->pvlDisabled(); };
    n.clipboardManagerDisabled = [tracker] { return tracker() && tracker()->clipboardManagerDisabled(); };
    n.frontmostApp = [tracker] { return tracker() ? tracker()->frontmostApp() : QString(); };
    n.currentPid = [tracker] { return tracker() ? tracker()->currentPid() : qint64(0); };
    n.screenRectForMonitorThatContainsActiveWindow = [] {
        // The only screen holds the active window, whichever it is: finding the window
        // takes round trips to the window manager and, while none is active, to every
        // application through accessibility, all while the window waits to open.
        if (VXMacWinHandler::sharedInstance()) {
            // With one screen its frame is the answer at once; with two or more, control falls
            // through to the window lookup below.
            const VXScreenGeometry geometry = VXScreenGeometry::current();
            if (geometry.screens().size() == 1)
                return topLeft(geometry.screens().first().frame);
        }
        return screenRect(&VXMacWinHandler::screenRectForMonitorThatContainsActiveWindow);
    };
    n.screenRectForMonitorThatContainsMouse = [] {
        return screenRect(&VXMacWinHandler::screenRectForMonitorThatContainsMouse);
    };
    n.screenRectForMainMonitor = [] { return screenRect(&VXMacWinHandler::screenRectForMainMonitor); };
    n.getCurrentlyFocusedWindowForApp = [](const std::optional<pvl::AXElement>& app) -> std::optional<pvl::AXElement> {
        const VXMacWinHandler* handler = VXMacWinHandler::sharedInstance();
        return handler ? handler->getCurrentlyFocusedWindowForApp(app) : std::nullopt;
    };
    n.performShortcutForBinding = [](const QString& binding) {
        if (PVLActionEngine* actions = PVLShortcutter::sharedInstance()->perform())
            actions->performShortcutForBinding(binding, false);
    };
    // Without an action engine the answer is 0xFFFF, the largest quint16, and not 0.
    n.keyCodeForCharacter = [](const QString& character) -> quint16 {
        PVLActionEngine* actions = PVLShortcutter::sharedInstance()->perform();
        return actions ? actions->keyCodeForCharacter(character) : 0xFFFF;
    };
    // Does nothing while the slot is still null. The arguments follow the parts of the operation's
    // name: the text, 0 for moveLeftAfterwards, true for typeInsteadOfPaste.
    n.typeText = [text](const QString& typed) {
        // The text topic lives as long as the action engine is the dispatcher's.
        if (*text && PVLShortcutter::sharedInstance()->perform())
            (*text)->perform(PVLOperation{PVLActionTopicId::Text,
                                          QStringLiteral("pasteString:moveLeftAfterwards:typeInsteadOfPaste:"),
                                          {typed, 0, true}});
    };
    n.setPrimarySelection = [](const pvl::PasteboardItems& items) {
        // Made on first use: the program owns PRIMARY only once it pasted into a
        // terminal that reads it.
        static pvl::QtPasteboard primary(QString::fromLatin1(pvl::Pasteboard::kPrimaryName));
        primary.writeObjects(items);
    };
    // Qt knows only this process's popups, so a menu open in another program does not count.
    n.menuTracking = [] { return QApplication::activePopupWidget() != nullptr; };
    return n;
}

} // namespace

void PVLInstallClipboardManager(PivolanAppDelegate& delegate)
{
    // Measurements of the clipboard in the running program read the main thread's stalls.
    PVLStallProbe::startFromEnvironment();
    // A shared pointer to a pointer, because the typing callback is built before the router is
    // known. Copying the plain pointer would leave that callback with null for good.
    auto text = std::make_shared<PVLActionTopic*>(nullptr);
    PVLClipboardManager::setSharedNeighbours(programNeighbours(delegate, text));

    PVLAddActionTopicOperations(delegate, [text](const PVLActionTopicRouters& routers) {
        *text = routers[size_t(PVLActionTopicId::Text)];
        // Dereferenced at once, so the clipboard router must exist here, whereas the text router
        // is stored as a pointer and tested at each use.
        PVLActionTopicRouter& clipboard = *routers[size_t(PVLActionTopicId::Clipboard)];
        clipboard.add(QStringLiteral("showClipboardManagerWindow"), [](const PVLOperation&) {
            PVLClipboardManager::sharedInstance().showClipboardManagerWindow();
            return QVariant();
        });
        // The text actions' pastes take the chord of the app they paste into.
        clipboard.add(QStringLiteral("pasteIntoFrontApplication"), [](const PVLOperation&) {
            // The operation answers a fixed true, whereas the other two answer an invalid
            // QVariant.
            PVLClipboardManager::sharedInstance().pasteIntoFrontApplication();
            return QVariant(true);
        });
        // Missing arguments fall back to defaults: a call with only "abc" becomes
        // pasteItems("abc", 0).
        clipboard.add(QStringLiteral("pasteItems:withOption:"), [](const PVLOperation& op) {
            PVLClipboardManager::sharedInstance().pasteItems(op.arguments.value(0).toString(),
                                                             op.arguments.value(1).toLongLong());
            return QVariant();
        });
    });

    auto& registry = delegate.engineRegistry();
    registry.clipboardManager = [] { return std::make_shared<ClipboardManagerEngine>(); };
    registry.services.clipboardWindowVisible = [] {
        // Asks for an existing manager, so that a mere visibility query does not create one; with
        // none, the window counts as hidden.
        const PVLClipboardManager* manager = PVLClipboardManager::existingInstance();
        return manager && manager->clipboardWindowVisible();
    };
    PVLInstallContextServices(
        delegate, [](PVLContextServices* inner) { return std::make_unique<ClipboardContextServices>(inner); });
}
