#pragma once

#include "input/devices/PVLSiriRemoteHID.h"
#include "input/mouse/PVLMouseTouchEnvironment.h"
#include "input/mouse/PVLMouseTouchShared.h"
#include "platform/multitouch/Multitouch.h"

#include <atomic>
#include <memory>

class PVLContactPipeline;
class PVLGestureObserver;
struct PVLTrackpadSharedState;

// The remote with a touch surface, as a trigger source of trigger class 8: its buttons
// (read through the button manager while the device-access mediator grants access)
// fire a click trigger on a short press and a hold trigger after 0.8 s; its surface
// frames fire taps and one-finger swipes by edge zone, or, in trackpad mode, move the
// pointer, click, drag and scroll. The surface state is the trackpad input's, shared
// with the trackpad and Magic Mouse recognisers.
class PVLSiriRemote
{
public:
    // Edge zones of the surface (x tested first, so corners are left or right).
    enum class Zone
    {
        Centre,
        Left,
        Right,
        Top,
        Bottom
    };
    static Zone zoneOf(double x, double y);

    PVLSiriRemote(PVLMouseTouchEnvironment& environment, PVLContactPipeline& pipeline, PVLGestureObserver& observer,
                  PVLMouseTouchShared& shared, std::unique_ptr<PVLSiriRemoteHIDManager> manager);

    // ---- access and button input (main thread)
    // The mediator's answer: 1 stops button input, 2 and 3 start it; the completion
    // gets 0, or 1 for an access value it does not know.
    void deviceAccessGranted(quint64 access, const std::function<void(int)>& completion);
    void startHIDNotification();
    void stopHIDNotification();
    void siriRemoteAdded(const PVLSiriRemoteHIDDevice& device);
    void siriRemoteRemoved(const PVLSiriRemoteHIDDevice& device);
    void siriRemoteInput(const PVLSiriRemoteHIDValue& value);
    static qint32 get_int_property(const PVLSiriRemoteHIDDevice& device, const QString& key);
    // The work that follows a device's arrival after 0.3 s (main queue).
    void setDeviceAddedFollowUp(std::function<void()> followUp) { m_addedFollowUp = std::move(followUp); }

    // ---- surface frames (delivery thread)
    static int siriRemoteCallback(pvl::MultitouchDevice* device, const MultitouchContact* contacts, int count,
                                  double timestamp, int frame, void* context);
    pvl::ContactFrameCallback frameCallback() { return {&PVLSiriRemote::siriRemoteCallback, this}; }
    int siriRemoteCallback(const MultitouchContact* contacts, int count, double timestamp);
    bool sr_0fingers(double timestamp);
    bool sr_1fingers(const MultitouchContact& contact, double timestamp);

    // ---- state, for tests
    bool siriRemoteEnabled() const { return m_siriRemoteEnabled; }
    bool siriRemoteTouchpadClicked() const { return m_siriRemoteTouchpadClicked; }
    QPointF siriRemoteLastTouchPos() const { return {m_lastTouchX, m_lastTouchY}; }
    PVLSiriRemoteHIDManager& manager() { return *m_ioHIDManager; }

private:
    void sr_0Fingers_General_Setup();
    bool sr_0Fingers_PerformSingleFingerTapsIfNecessary(double timestamp);
    void sr_1Finger_GeneralSetup(const MultitouchContact& c, double timestamp);
    void sr_1Finger_EnableTouchPadModeIfNecessary(const MultitouchContact& c);
    bool sr_1Finger_EnableDraggingIfNecessary(double timestamp);
    bool sr_1Finger_PerformSingleFingerSwipesIfNecessary(const MultitouchContact& c);
    void sr_1Finger_Record1FingerTapValues(const MultitouchContact& c);
    Zone lastTouchZone() const { return zoneOf(m_lastTouchX, m_lastTouchY); }
    bool fire(qint64 type) { return m_env.performShortcutOrActionForGestureID(type); }

    PVLMouseTouchEnvironment& m_env;
    PVLContactPipeline& m_pipeline;
    PVLGestureObserver& m_observer;
    PVLMouseTouchShared& m_shared;
    std::unique_ptr<PVLSiriRemoteHIDManager> m_ioHIDManager;
    std::function<void()> m_addedFollowUp;
    pvl::Timer m_addedTimer;

    // Written on the main thread and read on the delivery thread (or the other way).
    std::atomic<bool> m_siriRemoteEnabled{false};
    std::atomic<bool> m_siriRemoteTouchpadClicked{false};
    std::atomic<double> m_lastTouchX{0.5};
    std::atomic<double> m_lastTouchY{0.5};
    double m_srButtonPressTime = 0;
    // Delivery thread only.
    double m_srFirst1FingerTouchTime = 0;
    int m_currentNum = 0;
    int m_lastNum = 0;
};
