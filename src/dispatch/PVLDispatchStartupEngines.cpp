#include "dispatch/PVLDispatchStartupEngines.h"

#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"

#include <QPointer>

namespace {

// The shared dispatcher as start-up sees it.
class DispatcherEngine : public PVLDispatcherEngine
{
public:
    QString description() const override { return QStringLiteral("PVLShortcutter"); }
    // The start-up triggers come with the notification and named triggers.
    void launchStartupApps() override {}
    void performShortcutOrActionForGestureID(qint64 gestureId) override
    {
        PVLShortcutter::sharedInstance()->performShortcutOrActionForGestureID(gestureId);
    }
    bool checkIfGestureIsUsed(qint64 gestureId) const override
    {
        return PVLShortcutter::sharedInstance()->checkIfGestureIsUsed(gestureId);
    }
    // The action engine's parts; they come with the action engine.
    void resetPinch() override {}
    void getTrackpadSettings() override {}
    void uninstallProcessPriorityHelper() override {}
    void installProcessPriorityHelper() override {}
};

// Owns the context tracker and installs it where the program reaches it.
class SwitchObserverEngine : public PVLContextTrackerEngine
{
public:
    explicit SwitchObserverEngine(PivolanAppDelegate& delegate)
        : m_delegate(&delegate), m_tracker(std::make_unique<PVLSwitchObserver>(&delegate))
    {
        PVLShortcutter::sharedInstance()->setSwitchObserver(m_tracker.get());
        delegate.setSwitchObserver(m_tracker.get());
        delegate.storeEngines().contextTracker = m_tracker.get();
    }
    ~SwitchObserverEngine() override
    {
        PVLShortcutter::sharedInstance()->setSwitchObserver(nullptr);
        if (m_delegate && m_delegate->switchObserver() == m_tracker.get()) {
            m_delegate->setSwitchObserver(nullptr);
            m_delegate->storeEngines().contextTracker = nullptr;
        }
    }
    QString description() const override { return m_tracker->description(); }
    bool clipboardManagerUsed() const override { return m_tracker->flag(PVLFamilyFlag::clipboardManagerUsed); }

private:
    QPointer<PivolanAppDelegate> m_delegate;
    std::unique_ptr<PVLSwitchObserver> m_tracker;
};

} // namespace

void PVLInstallDispatchStartupEngines(PivolanAppDelegate& delegate)
{
    auto& registry = delegate.engineRegistry();
    registry.dispatcher = [] { return std::make_shared<DispatcherEngine>(); };
    registry.switchObserver = [&delegate] { return std::make_shared<SwitchObserverEngine>(delegate); };
}
