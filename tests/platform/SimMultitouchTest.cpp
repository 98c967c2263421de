/*
 * Drives a simulated multitouch device and checks what its client sees. One test scripts contact
 * frames, moves the test's clock with advance() and waits for delivery before it looks at what the
 * callback recorded. The other checks that the device remembers the requests made of it and that
 * its stop can be held open until released. Recorded frames cross from the device's thread to the
 * test's, so they sit behind a mutex.
 */
#include "PvlTest.h"

#include "platform/multitouch/SimMultitouch.h"

#include <thread>

namespace {

// record() fills this on the delivering thread; the test reads it after waitUntilDelivered() has
// returned.
struct Seen
{
    std::mutex mutex;
    std::vector<std::pair<int, int>> frames; // contact count, frame number
    std::thread::id thread;
};

int record(pvl::MultitouchDevice*, const MultitouchContact*, int count, double, int frame, void* context)
{
    auto* seen = static_cast<Seen*>(context);
    std::lock_guard lock(seen->mutex);
    seen->frames.emplace_back(count, frame);
    seen->thread = std::this_thread::get_id();
    return 0;
}

} // namespace

using SimMultitouchTest = PvlTest;

// A scripted trace arrives at its times, on the device's own thread, and only while the
// device is started.
TEST_F(SimMultitouchTest, playsTracesOnItsOwnThreadAtScriptedTimes)
{
    pvl::SimMultitouchFramework framework;
    auto device = framework.addDevice(QStringLiteral("sim-0x81"));
    Seen seen;
    device->registerContactFrameCallback({&record, &seen});
    device->play({{0.0, {MultitouchContact{}}, -1}, {0.010, {MultitouchContact{}, MultitouchContact{}}, -1}});
    advance(0.02);
    device->waitUntilDelivered();
    EXPECT_TRUE(seen.frames.empty()) << "a stopped device delivers nothing";

    device->start(0);
    // At 5 ms only the first frame is due, at 35 ms all three. They arrive numbered 1 to 3, so the
    // trace played before start() used up no numbers.
    device->play(
        {{0.0, {MultitouchContact{}}, -1}, {0.010, {MultitouchContact{}, MultitouchContact{}}, -1}, {0.030, {}, -1}});
    advance(0.005);
    device->waitUntilDelivered();
    EXPECT_EQ(seen.frames.size(), 1u);
    advance(0.030);
    device->waitUntilDelivered();
    EXPECT_EQ(seen.frames, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {0, 3}}));
    EXPECT_NE(seen.thread, std::this_thread::get_id());

    device->unregisterContactFrameCallback({&record, &seen});
    EXPECT_EQ(device->contactFrameCallbackCount(), 0);
}

TEST_F(SimMultitouchTest, recordsRequestsAndHangsItsStopUntilReleased)
{
    pvl::SimMultitouchFramework framework;
    auto device = framework.addDevice(QStringLiteral("sim-0x80"), true);
    device->setSurfaceOrientation(2);
    device->setSystemForceResponseEnabled(true);
    device->start(0);
    EXPECT_EQ(device->orientations(), QList<int>{2});
    EXPECT_TRUE(device->systemForceResponseEnabled());

    device->setStopHangs(true);
    // stop() blocks until releaseStop(), so it needs a thread of its own while this one polls for
    // the hang.
    std::thread stopper([&] { device->stop(); });
    while (!device->stopIsHanging())
        std::this_thread::yield();
    EXPECT_TRUE(device->isStarted());
    device->releaseStop();
    stopper.join();
    EXPECT_FALSE(device->isStarted());
    EXPECT_EQ(device->stopCount(), 1);
    EXPECT_EQ(framework.createDeviceList()->size(), 1u);
    framework.removeDevice(device);
    EXPECT_TRUE(framework.createDeviceList()->empty());
}
