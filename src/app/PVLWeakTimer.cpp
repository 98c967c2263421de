#include "app/PVLWeakTimer.h"

void PVLWeakTimerTarget::fire()
{
    if (QObject* t = m_target.data()) {
        m_selector(t);
        return;
    }
    m_timer.cancel();
}

pvl::Timer PVLWeakTimer::scheduledTimerWithTimeInterval(double interval, QObject* target,
                                                        PVLWeakTimerTarget::Selector selector, bool repeats)
{
    // The scheduled closure owns the timer target; the target refers to the real target
    // only weakly.
    auto timerTarget = std::make_shared<PVLWeakTimerTarget>(target, std::move(selector));
    auto fire = [timerTarget] { timerTarget->fire(); };
    pvl::Timer timer = repeats ? pvl::clock().callEvery(interval, 0, fire) : pvl::clock().callAfter(interval, fire);
    timerTarget->setTimer(timer);
    return timer;
}
