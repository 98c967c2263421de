#pragma once

#include "input/trackpad/TouchPoint.h"
#include "platform/multitouch/MultitouchContact.h"

#include <atomic>
#include <mutex>

class TouchViewWC;

// The hand-over of contacts from the devices' delivery thread to the open Live View.
// While the view is not active no points are made. The delegate (the open window
// controller, not owned) is set and cleared under the same lock that a frame holds
// while it hands its points over, so that no frame reaches a controller on its way out.
class PVLTouchObjectCreator
{
public:
    static PVLTouchObjectCreator& sharedInstance();

    void setDelegateWC(TouchViewWC* controller);
    // Clears the delegate when it is `controller` (a newer controller stays).
    void clearDelegateWC(TouchViewWC* controller);
    TouchViewWC* delegateWC() const;

    // Frames are converted for the view only while it is active (any thread).
    void setLiveViewActive(bool active) { m_liveViewActive.store(active); }
    bool liveViewActive() const { return m_liveViewActive.load(); }

    // Hands the points to the controller's view (any thread).
    void setPoints(const TouchPoints& points);
    // One point per contact, in array order (none: an empty frame).
    void generateLiveViewPoints(const MultitouchContact* contacts, int count, double forceMultiplier);

private:
    mutable std::mutex m_lock;
    TouchViewWC* m_delegateWC = nullptr;
    std::atomic<bool> m_liveViewActive{false};
};
