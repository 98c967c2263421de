/*
 * Builds the trackpad input and registers it with the delegate's engine store, the shortcutter and
 * the context tracker. The engine object owns the whole chain, from the environment through the
 * recognisers to the touch input, and passes the calls it receives on to the touch input. On
 * destruction it takes its registrations back before its members go away.
 */
#include "input/trackpad/PVLTrackpadStartupEngine.h"

#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLActionEngine.h"
#include "dispatch/PVLInputEngineInstall.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "input/trackpad/PVLProgramTouchEnvironment.h"
#include "input/trackpad/PVLTabletStarter.h"
#include "input/trackpad/PVLTouch.h"
#include "input/trackpad/PVLTouchObjectCreator.h"
#include "input/trackpad/PVLTrackpadGestures.h"
#include "input/trackpad/TouchViewWC.h"
#include "platform/core/MainThread.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/PointerSystem.h"

#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>

namespace {

class TrackpadEngine : public PVLTouchEngine
{
public:
    TrackpadEngine(PivolanAppDelegate& delegate, PVLTouchInputLinks& links)
        : m_delegate(&delegate),
          m_environment(delegate, links),
          m_recognizers(m_environment),
          m_touch(m_environment, m_recognizers)
    {
        delegate.storeEngines().trackpad = this;
        PVLShortcutter::sharedInstance()->setTouchObserver(&m_touch);
        attachToTracker();
    }
    ~TrackpadEngine() override
    {
        PVLSetTrackerNeighbour<PVLTouchContextInput>(m_delegate, &PVLContextNeighbours::touch, &m_touch, true);
        PVLShortcutter::sharedInstance()->setTouchObserver(nullptr);
        // The slot is cleared only while it still holds this engine, so that an engine stored
        // later keeps its place.
        if (m_delegate && m_delegate->storeEngines().trackpad == this)
            m_delegate->storeEngines().trackpad = nullptr;
    }

    // Makes the input the context tracker's touch neighbour, once the tracker exists.
    void attachToTracker()
    {
        PVLSetTrackerNeighbour<PVLTouchContextInput>(m_delegate, &PVLContextNeighbours::touch, &m_touch);
    }

    QString description() const override { return m_touch.description(); }
    void resetAfterSleep() override { m_touch.resetAfterSleep(); }
    void disable(bool disabled) override { m_touch.disable(disabled); }
    void enableSystemResponse() override { m_touch.enableSystemResponse(); }
    void stopWacom() override { m_touch.stopWacom(); }

private:
    // Becomes null when the delegate is destroyed first, which the destructor checks before it
    // touches the store.
    QPointer<PivolanAppDelegate> m_delegate;
    // The order of these three members matters: each is built from those above it and is destroyed
    // before them.
    PVLProgramTouchEnvironment m_environment;
    PVLTrackpadGestures m_recognizers;
    PVLTouch m_touch;
};

} // namespace

void PVLInstallTrackpadStartupEngine(PivolanAppDelegate& delegate, PVLTouchInputLinks& links)
{
    PVLInstallInputEngine<TrackpadEngine>(delegate, delegate.engineRegistry().touch, links);
    // Each call makes a new controller, kept alive by whoever holds the returned pointer.
    delegate.engineRegistry().liveView = [] { return std::make_shared<TouchViewWC>(); };
}
