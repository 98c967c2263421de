#include "input/mouse/PVLMouseStartupEngine.h"

#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLInputEngineInstall.h"
#include "dispatch/PVLSwitchObserver.h"
#include "input/mouse/PVLEventHandler.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/events/EventMarkers.h"
#include "platform/events/EventPoster.h"

#include <QCoreApplication>
#include <QPointer>

#include <cstdlib>

namespace {

// The event handler's neighbours in the running program.
class DelegateEventHandlerEnvironment : public PVLEventHandlerEnvironment
{
public:
    explicit DelegateEventHandlerEnvironment(PivolanAppDelegate& delegate) : m_delegate(&delegate) {}

    QString frontmostApp() const override
    {
        const PVLSwitchObserver* tracker = m_delegate->switchObserver();
        return tracker ? tracker->frontmostApp() : QString();
    }
    bool monitorMouseMovementForApp(const QString& bundleIdentifier) const override
    {
        const PVLSwitchObserver* tracker = m_delegate->switchObserver();
        return tracker && tracker->monitorMouseMovementForApp(bundleIdentifier);
    }
    bool isTPPinchingOrRotatingUsed() const override
    {
        const PVLSwitchObserver* tracker = m_delegate->switchObserver();
        return tracker && tracker->isTPPinchingOrRotatingUsed();
    }
    bool hasSnapAreaController() const override { return m_delegate->dragPointWC() != nullptr; }
    void restartApp() override
    {
        QPointer<PivolanAppDelegate> d = m_delegate;
        pvl::MainThread::post([d] {
            if (d)
                d->restartApp();
        });
    }
    void endProcess(int status) override
    {
        pvl::UserDefaults::standard().synchronize();
        std::exit(status);
    }
    void keyboardReenableAll() override
    {
        if (auto* keyboard = dynamic_cast<PVLKeyboardTapControl*>(m_delegate->keyboardShortcutHandler()))
            keyboard->reenableAll();
    }
    void keyboardDisable(bool disabled) override
    {
        if (auto* keyboard = dynamic_cast<PVLKeyboardTapControl*>(m_delegate->keyboardShortcutHandler()))
            keyboard->disable(disabled);
    }
    void setCurrentlyRecordingShortcut(bool v) override { m_delegate->setCurrentlyRecordingShortcut(v); }
    void setLastShortcutRecordingTime(double t) override { m_delegate->setLastShortcutRecordingTime(t); }
    void leftMouseUp() override
    {
        pvl::SyntheticEvent up;
        up.type = pvl::SyntheticEvent::Type::LeftMouseUp;
        up.tap = pvl::EventTap::HID;
        up.marker = pvl::EventMarkers::kPointer;
        up.location = pvl::desktop().pointerLocation();
        up.clickState = 1;
        pvl::eventPoster().post(up);
    }

private:
    // The delegate outlives the engines it creates.
    PivolanAppDelegate* m_delegate;
};

class MouseEngine : public PVLEventHandlerEngine
{
public:
    explicit MouseEngine(PivolanAppDelegate& delegate)
        : m_delegate(&delegate), m_environment(delegate), m_handler(m_environment)
    {
        delegate.storeEngines().eventHandler = this;
        attachToTracker();
    }
    ~MouseEngine() override
    {
        PVLSetTrackerNeighbour<PVLEventHandlerContextInput>(m_delegate, &PVLContextNeighbours::eventHandler,
                                                            &m_handler, true);
        if (m_delegate && m_delegate->storeEngines().eventHandler == this)
            m_delegate->storeEngines().eventHandler = nullptr;
    }

    void attachToTracker()
    {
        PVLSetTrackerNeighbour<PVLEventHandlerContextInput>(m_delegate, &PVLContextNeighbours::eventHandler,
                                                            &m_handler);
    }

    QString description() const override { return m_handler.description(); }
    void resetAfterSleep() override { m_handler.resetAfterSleep(); }
    void disable(bool disabled) override { m_handler.disable(disabled); }
    void sleepNow() override { m_handler.sleepNow(); }

private:
    QPointer<PivolanAppDelegate> m_delegate;
    DelegateEventHandlerEnvironment m_environment;
    PVLEventHandler m_handler;
};

} // namespace

void PVLInstallMouseStartupEngine(PivolanAppDelegate& delegate)
{
    PVLInstallInputEngine<MouseEngine>(delegate, delegate.engineRegistry().eventHandler);
}
