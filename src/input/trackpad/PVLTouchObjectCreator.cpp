/*
 * Turns a frame of contacts into points and delivers them to the open controller's view. The
 * delivery runs under the lock, so newPoints() must not call back into the delegate methods on the
 * same thread.
 */
#include "input/trackpad/PVLTouchObjectCreator.h"

#include "input/trackpad/TouchView.h"
#include "input/trackpad/TouchViewWC.h"

PVLTouchObjectCreator& PVLTouchObjectCreator::sharedInstance()
{
    static PVLTouchObjectCreator creator;
    return creator;
}

void PVLTouchObjectCreator::setDelegateWC(TouchViewWC* controller)
{
    std::lock_guard lock(m_lock);
    m_delegateWC = controller;
}

void PVLTouchObjectCreator::clearDelegateWC(TouchViewWC* controller)
{
    std::lock_guard lock(m_lock);
    // If B registered before A closes, A's late clear leaves B in place.
    if (m_delegateWC == controller)
        m_delegateWC = nullptr;
}

TouchViewWC* PVLTouchObjectCreator::delegateWC() const
{
    std::lock_guard lock(m_lock);
    return m_delegateWC;
}

void PVLTouchObjectCreator::setPoints(const TouchPoints& points)
{
    std::lock_guard lock(m_lock);
    if (m_delegateWC)
        m_delegateWC->touchView()->newPoints(points);
}

void PVLTouchObjectCreator::generateLiveViewPoints(const MultitouchContact* contacts, int count, double forceMultiplier)
{
    // Checked without the lock, so an inactive view costs a frame neither conversion nor waiting.
    if (!liveViewActive())
        return;
    TouchPoints points;
    points.reserve(count);
    for (int i = 0; i < count; ++i) {
        const MultitouchContact& c = contacts[i];
        points.append(TouchPoint{c.x, c.y, c.size, c.majorAxis, c.minorAxis, c.angle, c.pressure, forceMultiplier});
    }
    setPoints(points);
}
