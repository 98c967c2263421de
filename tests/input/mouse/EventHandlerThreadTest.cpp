// The switches that the trackpad's contact-frame thread calls directly, racing with the
// main thread's deliveries, re-enabling and life-cycle operations. Run under
// ThreadSanitizer by scripts/tsan-test.sh.

#include "EventHandlerFixture.h"

#include "platform/desktop/SessionNotifications.h"

#include <thread>

TEST_F(EventHandlerFixture, switchesFromTheContactFrameThreadRaceSafelyWithTheMainThread)
{
    start();
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread frameThread([&] {
        while (!stop.load()) {
            handler->disableEventTapScroll();
            handler->enableEventTapMouseMoved();
            handler->disableEventTapWithGestures();
            handler->disableEventTapWithoutGestures();
            handler->enableEventTapScroll();
            handler->disableEventTapMouseMoved();
            handler->enableEventTapWithGestures();
            handler->enableEventTapWithoutGestures();
            handler->setCmdTabOn(rounds % 2 == 0);
            ++rounds;
        }
    });
    for (int i = 0; i < 2000 || rounds.load() < 100; ++i) {
        inject(pvl::TapEventType::LeftMouseDown);
        inject(pvl::TapEventType::ScrollWheel);
        inject(pvl::TapEventType::MouseMoved);
        if (i % 50 == 0) {
            handler->reenableAll();
            handler->userSessionSwitched(pvl::SessionNotifications::sessionDidResignActive);
            handler->userSessionSwitched(pvl::SessionNotifications::sessionDidBecomeActive);
            handler->adjustEventTapsForProblematicApps();
        }
    }
    stop = true;
    frameThread.join();
    // Once the frame thread is quiet, the taps settle as the last switches left them.
    handler->enableEventTapScroll();
    handler->enableEventTapWithoutGestures();
    handler->disableEventTapMouseMoved();
    handler->disableEventTapWithGestures();
    EXPECT_EQ(states(), kDefaultStart);
}
