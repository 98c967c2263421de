/*
 * Connects the phone remote to the rest of the program. The install function registers a factory
 * that builds a server on request and hands it a set of closures reaching the shortcut engine,
 * menu bar, desktop, permissions and keychain. Those closures look their targets up at call time,
 * so a subsystem that is absent then yields an empty result or no action. One shared state object
 * links the action routers, the service publisher, the display-power handler and the current
 * server.
 */
#include "input/devices/PVLRemoteServerStartup.h"

#include "actions/PVLActionTopicRouter.h"
#include "actions/PVLActions.h"
#include "actions/PVLActionsStartup.h"
#include "actions/PVLMenuBarManager.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLEngineRegistry.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "input/devices/PVLRemoteServer.h"
#include "input/devices/PVLRunningAppManager.h"
#include "platform/bonjour/ServicePublisher.h"
#include "platform/desktop/Desktop.h"
#include "platform/keychain/Tessary.h"
#include "platform/permissions/Permissions.h"
#include "platform/power/DisplayPower.h"

#include <QPointer>

namespace {

// Shared by the closures made here and freed with the last of them. The server's own neighbours
// hold it too, through the perform closure.
struct RemoteState
{
    // Value-initialised to null entries, so an operation requested before the routers arrive finds
    // none and does nothing.
    PVLActionTopicRouters routers{};
    std::unique_ptr<pvl::ServicePublisher> publisher;
    // Weak because the server's closures own this state; a strong pointer back would form a cycle
    // and neither would be freed.
    std::weak_ptr<PVLRemoteServer> server;
};

// Null when there is no shortcutter yet or when its performer is not a PVLActions, so callers must
// test the result.
PVLActions* actions()
{
    PVLShortcutter* s = PVLShortcutter::sharedInstance();
    return s ? dynamic_cast<PVLActions*>(s->perform()) : nullptr;
}

// Reports through the callback instead of returning, and passes nullopt when no identity could be
// had. The callback is captured by value, so it stays valid after this function returns.
void sslConfiguration(std::function<void(const std::optional<QSslConfiguration>&)> done)
{
    pvl::Tessary::identityCreatingIfNeeded([done](const std::optional<pvl::Tessary::Identity>& identity) {
        if (!identity) {
            done(std::nullopt);
            return;
        }
        // Works on a copy of Qt's default configuration, leaving the process-wide default
        // unchanged.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(identity->certificate);
        tls.setPrivateKey(identity->key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        // Peers that offer nothing newer than TLS 1.1 fail the handshake.
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        done(tls);
    });
}

// The publisher must already exist in the state, because its raw pointer is copied here once,
// unlike the routers, which are read on each call.
PVLRemoteServerNeighbours programNeighbours(PivolanAppDelegate& delegate, const std::shared_ptr<RemoteState>& state)
{
    // A QPointer turns null when the delegate is destroyed, so closures that outlive it can test
    // for that.
    QPointer<PivolanAppDelegate> d = &delegate;
    PVLRemoteServerNeighbours n;
    n.perform = [state](PVLActionTopicId topic, const QString& name, const QVariantList& arguments) {
        PVLActionTopicRouter* router = state->routers[size_t(topic)];
        // A topic without a router gives an invalid QVariant.
        return router ? router->perform(PVLOperation{topic, name, arguments}) : QVariant();
    };
    n.dispatchTrigger = [](qint64 type) {
        PVLShortcutter* s = PVLShortcutter::sharedInstance();
        return s && s->performShortcutOrActionForGestureID(type);
    };
    n.performAction = [](qint64 action) {
        if (PVLShortcutter* s = PVLShortcutter::sharedInstance())
            s->performAction(action, nullptr);
    };
    n.performShortcutForBinding = [](const QString& binding) {
        if (PVLActions* a = actions())
            a->performShortcutForBinding(binding);
    };
    n.openPath = [](const QString& url) {
        if (PVLActions* a = actions())
            a->openPath(url, nullptr);
    };
    n.performActionForGesture = [](Gesture* row) {
        if (PVLShortcutter* s = PVLShortcutter::sharedInstance())
            s->performActionForGesture(row);
    };
    n.store = [d] { return d ? d->managedObjectContext() : nullptr; };
    n.currentApp = [] {
        // Two steps can come up empty: no frontmost application, or no entry for it. Both end as
        // an empty map.
        const auto front = pvl::desktop().frontmostApplication();
        const auto entry = front ? PVLRunningAppManager::dictionaryForApplication(*front) : std::nullopt;
        return entry.value_or(QVariantMap());
    };
    // The frontmost application's menu bar, read through the accessibility service.
    n.mainMenubarDictionary = [] { return PVLMenuBarManager::sharedInstance().mainMenubarDictionary(); };
    n.childrenDictionaryForIdentifier = [](const QString& identifier) {
        return PVLMenuBarManager::sharedInstance().childrenDictionaryForIdentifier(identifier);
    };
    n.btleActionsConfigured = [d] { return d && d->switchObserver() && d->switchObserver()->btleActionsConfigured(); };
    n.showPreferences = [d] {
        if (d)
            d->showWindowWithPVLRemote(QVariant());
    };
    n.accessibilityTrusted = [] { return pvl::permissions().isProcessTrusted(); };
    n.askForAccessibility = [] { pvl::permissions().enableAccessibilityApi(); };
    n.activateOrStartApp = [](const QString& bundleIdentifier) {
        // The first match is raised and the search ends: with two running processes of the same
        // identifier, the second is left alone. Launching is reached only when none matches.
        for (const pvl::RunningApplication& app : pvl::desktop().runningApplications())
            if (app.bundleIdentifier == bundleIdentifier) {
                pvl::desktop().bringApplicationToFront(app.pid);
                return;
            }
        pvl::desktop().launchApplicationWithIdentifier(bundleIdentifier);
    };
    n.sslConfiguration = &sslConfiguration;
    n.showEncryptionAlert = [] {
        pvl::AlertRequest alert;
        alert.style = pvl::AlertStyle::Informational;
        alert.messageText = QStringLiteral("Encryption information");
        alert.informativeText = QStringLiteral("For some reason PVL was not able to retrieve the information it needs "
                                               "to secure the connection to the Pivolan Remote from your Keychain. ");
        alert.buttons = {QStringLiteral("OK")};
        pvl::desktop().runModalAlert(alert);
    };
    n.transport.publisher = state->publisher.get();
    return n;
}

} // namespace

// The factory captures the delegate by reference, so the delegate must outlive any call to it. A
// null display just leaves out the sleep tracking.
void PVLInstallRemoteServer(PivolanAppDelegate& delegate, pvl::DisplayPower* display)
{
    auto state = std::make_shared<RemoteState>();
    // While a server runs, the display going dark is remembered, so that the phone's next
    // command wakes it first; the display coming on again clears that.
    if (display)
        display->addPowerHandler([state](bool asleep) {
            // With no live server the notice is dropped, whether it reports sleep or wake.
            if (!state->server.expired())
                PVLRemoteServer::setSentDisplaySleeping(asleep);
        });
    // The routers are stored in the shared state, so a server built earlier also sees them once
    // this callback has run.
    PVLAddActionTopicOperations(delegate, [state](const PVLActionTopicRouters& routers) { state->routers = routers; });
    auto& registry = delegate.engineRegistry();
    registry.remoteServer = [&delegate, state]() -> std::shared_ptr<PVLRemoteServerEngine> {
        // Created on the first start and kept for later ones, so switching the remote off and on
        // reuses one publisher. This must precede programNeighbours, which takes the pointer.
        if (!state->publisher)
            state->publisher = pvl::createSystemServicePublisher();
        auto server = std::make_shared<PVLRemoteServer>(programNeighbours(delegate, state));
        state->server = server;
        // The mirror tells connected phones when reading menus needs accessibility access.
        PVLMenuBarManager::sharedInstance().setAccessibilityNotice([weak = std::weak_ptr<PVLRemoteServer>(server)] {
            // The menu bar manager is a singleton that can outlast the server; the weak pointer
            // keeps the notice from extending the server's life or reaching a destroyed one.
            if (const auto s = weak.lock())
                s->sendAccessibilityAPINeedsToBeEnabled();
        });
        return server;
    };
}
