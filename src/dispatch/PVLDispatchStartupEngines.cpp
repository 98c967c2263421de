#include "dispatch/PVLDispatchStartupEngines.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/statusmenu/PVLStatusMenu.h"
#include "dispatch/PVLAXObserver.h"
#include "dispatch/PVLActionEngine.h"
#include "dispatch/PVLActivationGroups.h"
#include "dispatch/PVLDailyUsageLog.h"
#include "dispatch/PVLOtherTriggersObserver.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "model/Gesture.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// The action engine of the executable until the real one is linked: it runs nothing and
// writes one log line per action, so the running program shows what it would do.
class LoggingActionEngine : public PVLActionEngine
{
public:
    void setupWithSource(PVLEventSource*) override { }
    void performActionReal(qint64 action, Gesture* info, const QList<Gesture*>&, const PVLReply& reply) override
    {
        PVLLog("ACT", "action %1 of trigger %2 not available yet", action, info ? info->gestureType() : qint64(-1));
        if (reply)
            reply(QVariant());
    }
    void performShortcutForBinding(const QString& binding, bool) override
    {
        PVLLog("ACT", "shortcut %1 not available yet", binding);
    }
    quint16 keyCodeForCharacter(const QString&) override { return 0xFFFF; }
    void tabletMoveToX(double, double) override { }
    void showHUDForGesture(Gesture*) override { }
    void clicked() override { }
    void middleMouseDown() override { PVLLog("ACT", "middle button not available yet"); }
    void middleMouseUp() override { }
    void rightMouseDown() override { PVLLog("ACT", "right button not available yet"); }
    void rightMouseUp() override { }
    void releaseSyntheticModifiers(quint64) override { }
};

// The shared dispatcher as start-up sees it. Until an action engine is installed it gets
// the logging stand-in, which it loses again with this engine.
class DispatcherEngine : public PVLDispatcherEngine
{
public:
    DispatcherEngine()
    {
        if (!dispatcher()->perform()) {
            auto engine = std::make_unique<LoggingActionEngine>();
            m_standIn = engine.get();
            dispatcher()->setPerform(std::move(engine));
        }
    }
    ~DispatcherEngine() override
    {
        if (m_standIn && dispatcher()->perform() == m_standIn)
            dispatcher()->setPerform(nullptr);
    }
    QString description() const override { return QStringLiteral("PVLShortcutter"); }
    void launchStartupApps() override { dispatcher()->launchStartupApps(); }
    void performShortcutOrActionForGestureID(qint64 gestureId) override
    {
        dispatcher()->performShortcutOrActionForGestureID(gestureId);
    }
    bool checkIfGestureIsUsed(qint64 gestureId) const override { return dispatcher()->checkIfGestureIsUsed(gestureId); }
    bool checkIfActionIsUsed(qint64 action) const override { return dispatcher()->checkIfActionIsUsed(action); }
    // The usage log writes its counters itself when the event loop ends (see
    // SwitchObserverEngine).
    void saveUsageData() override { }
    // The action engine's parts; they come with the action engine.
    void resetPinch() override { }
    void getTrackpadSettings() override { }
    void uninstallProcessPriorityHelper() override { }
    void installProcessPriorityHelper() override { }

private:
    static PVLShortcutter* dispatcher() { return PVLShortcutter::sharedInstance(); }
    PVLActionEngine* m_standIn = nullptr;
};

// The application delegate's operations the context tracker calls: disabling and
// enabling, the status menu, the restart and the save.
class DelegateContextHost : public PVLContextHost
{
public:
    explicit DelegateContextHost(PivolanAppDelegate& delegate) : m_delegate(&delegate) { }
    void disable() override
    {
        if (m_delegate)
            m_delegate->disable();
    }
    void enableFromSwitchObserverIncludingKeyboard(bool includingKeyboard) override
    {
        if (m_delegate)
            m_delegate->enableFromSwitchObserverIncludingKeyboard(includingKeyboard);
    }
    void changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(bool clipboardManagerDisabled,
                                                                       bool perAppDisabled,
                                                                       bool globalDisabled) override
    {
        if (m_delegate)
            m_delegate->changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(clipboardManagerDisabled,
                                                                                      perAppDisabled, globalDisabled);
    }
    void restartApp() override
    {
        if (m_delegate)
            m_delegate->restartApp();
    }
    void saveAction() override
    {
        if (m_delegate)
            m_delegate->saveAction();
    }

private:
    QPointer<PivolanAppDelegate> m_delegate;
};

// Owns the context tracker together with the neighbours that live and die with it: the
// activation groups and the focused-element observer it asks, and the usage log whose
// switch it holds. Installs them where the program reaches them and takes them away
// again before any of them goes.
// What the status menu shows of the context: the secure-input holder, the frontmost
// app's name and whether the clipboard manager is in use.
class StatusMenuContext : public PVLStatusMenuContext
{
public:
    void setTracker(const PVLSwitchObserver* tracker) { m_tracker = tracker; }

    std::optional<PVLSecureInputHolder> secureInputHolder() const override
    {
        if (!m_tracker)
            return std::nullopt;
        const auto app = m_tracker->secureInputApp();
        if (!app)
            return std::nullopt;
        return PVLSecureInputHolder{app->name, app->pid};
    }
    bool clipboardManagerUsed() const override
    {
        return m_tracker && m_tracker->flag(PVLFamilyFlag::clipboardManagerUsed);
    }
    QString frontmostAppName() const override { return m_tracker ? m_tracker->frontmostAppName() : QString(); }

private:
    const PVLSwitchObserver* m_tracker = nullptr;
};

class SwitchObserverEngine : public PVLContextTrackerEngine
{
public:
    explicit SwitchObserverEngine(PivolanAppDelegate& delegate)
        : m_delegate(&delegate),
          m_host(delegate),
          m_groups(std::make_unique<PVLActivationGroups>(delegate.managedObjectContext())),
          m_axObserver(std::make_unique<PVLAXObserver>())
    {
        PVLShortcutter* dispatcher = PVLShortcutter::sharedInstance();
        m_groups->setDispatcher(dispatcher);
        m_groups->setAXObserver(m_axObserver.get());
        PVLContextNeighbours neighbours;
        neighbours.activationGroups = m_groups.get();
        neighbours.axObserver = m_axObserver.get();
        neighbours.host = &m_host;
        m_tracker = std::make_unique<PVLSwitchObserver>(&delegate, neighbours);
        m_groups->setSwitchObserver(m_tracker.get());
        m_axObserver->setSwitchObserver(m_tracker.get());

        dispatcher->setSwitchObserver(m_tracker.get());
        delegate.setSwitchObserver(m_tracker.get());
        delegate.storeEngines().contextTracker = m_tracker.get();
        m_menuContext.setTracker(m_tracker.get());
        delegate.statusMenu().setContext(&m_menuContext);

        m_usageLog = std::make_unique<PVLDailyUsageLog>(delegate.runningOnYosemite());
        m_usageLog->setLoggingEnabledSource([tracker = m_tracker.get()] { return tracker->loggingEnabled(); });
        dispatcher->setUsageLog(m_usageLog.get());
        // Today's counters reach the user defaults when the program quits.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, m_tracker.get(),
                         [log = m_usageLog.get()] { log->saveUsageData(); });
    }
    ~SwitchObserverEngine() override
    {
        PVLShortcutter* dispatcher = PVLShortcutter::sharedInstance();
        dispatcher->setUsageLog(nullptr);
        dispatcher->setSwitchObserver(nullptr);
        if (m_delegate && m_delegate->switchObserver() == m_tracker.get()) {
            m_delegate->setSwitchObserver(nullptr);
            m_delegate->storeEngines().contextTracker = nullptr;
            m_delegate->statusMenu().setContext(nullptr);
        }
        // The tracker asks the groups and the observer to the end; they lose it before
        // they go themselves.
        m_usageLog.reset();
        m_tracker.reset();
        m_axObserver->setSwitchObserver(nullptr);
        m_groups->setSwitchObserver(nullptr);
        m_groups->setAXObserver(nullptr);
    }
    QString description() const override { return m_tracker->description(); }
    bool clipboardManagerUsed() const override { return m_tracker->flag(PVLFamilyFlag::clipboardManagerUsed); }
    void changedApp(int reason) override { m_tracker->changedApp(reason); }
    void updateActivationGroups() override { m_tracker->updateActivationGroups(); }
    QString frontmostApp() const override { return m_tracker->frontmostApp(); }
    QString frontmostAppName() const override { return m_tracker->frontmostAppName(); }
    bool pvlDisabled() const override { return m_tracker->pvlDisabled(); }
    bool pvlDisabledGlobally() const override { return m_tracker->pvlDisabledGlobally(); }
    void setRestartAfterAppChange(bool restart) override { m_tracker->setRestartAfterAppChange(restart); }
    void startLoginWindowTimer() override { m_tracker->startLoginWindowTimer(); }

    PVLSwitchObserver* tracker() const { return m_tracker.get(); }

private:
    QPointer<PivolanAppDelegate> m_delegate;
    DelegateContextHost m_host;
    StatusMenuContext m_menuContext;
    std::unique_ptr<PVLActivationGroups> m_groups;
    std::unique_ptr<PVLAXObserver> m_axObserver;
    std::unique_ptr<PVLSwitchObserver> m_tracker;
    std::unique_ptr<PVLDailyUsageLog> m_usageLog;
};

// The observer of the distributed-notification triggers. It keeps the tracker it asks
// for the frontmost app alive for as long as it lives.
class OtherTriggersEngine : public PVLEngine
{
public:
    OtherTriggersEngine(std::shared_ptr<SwitchObserverEngine> trackerEngine, pvl::ObjectContext* store)
        : m_trackerEngine(std::move(trackerEngine)),
          m_observer(PVLShortcutter::sharedInstance(), store, m_trackerEngine ? m_trackerEngine->tracker() : nullptr)
    {
        PVLLog("OTHER", "watching distributed notifications: %1",
               m_observer.watchedNotificationNames().join(QLatin1Char(',')));
    }
    QString description() const override { return QStringLiteral("PVLOtherTriggersObserver"); }

private:
    std::shared_ptr<SwitchObserverEngine> m_trackerEngine;
    PVLOtherTriggersObserver m_observer;
};

} // namespace

void PVLInstallDispatchStartupEngines(PivolanAppDelegate& delegate)
{
    auto& registry = delegate.engineRegistry();
    // The tracker made by the switchObserver slot, for the slots created after it.
    auto tracker = std::make_shared<std::weak_ptr<SwitchObserverEngine>>();
    registry.dispatcher = [] { return std::make_shared<DispatcherEngine>(); };
    registry.switchObserver = [&delegate, tracker] {
        auto engine = std::make_shared<SwitchObserverEngine>(delegate);
        *tracker = engine;
        return engine;
    };
    registry.otherTriggersObserver = [&delegate, tracker] {
        return std::make_shared<OtherTriggersEngine>(tracker->lock(), delegate.managedObjectContext());
    };
}
