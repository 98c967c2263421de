// Tablets, touchpads and infrared remotes from their event nodes to a fired trigger.
// Tablet frames are the trackpad recognisers' Wacom frames (trigger class 6). The
// readers on real nodes use virtual devices made through /dev/uinput and are skipped
// where it cannot be opened; their frames are handed to the pipeline on the test's
// thread at their kernel times on the virtual clock, as the recordings are.

#include "../../common/PvlUinput.h"
#include "../trackpad/GestureFixture.h"

#include "input/devices/PVLRemoteController.h"
#include "input/devices/PVLWacomSupport.h"
#include "platform/evdev/EvdevInfraredRemote.h"
#include "platform/evdev/EvdevMultitouch.h"

#include <mutex>

namespace {

// Frames a device delivered on its thread, kept for the test's thread.
struct CapturedFrames
{
    std::mutex mutex;
    std::vector<std::vector<MultitouchContact>> frames;
    std::vector<double> times;

    static int capture(pvl::MultitouchDevice*, const MultitouchContact* c, int n, double t, int, void* context)
    {
        auto* self = static_cast<CapturedFrames*>(context);
        std::lock_guard lock(self->mutex);
        self->frames.emplace_back(c, c + n);
        self->times.push_back(t);
        return 0;
    }
    pvl::ContactFrameCallback callback() { return {&CapturedFrames::capture, this}; }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return frames.size();
    }
    bool lastIsEmpty()
    {
        std::lock_guard lock(mutex);
        return !frames.empty() && frames.back().empty();
    }
};

// A tablet layer of the given nodes.
class NodeTablets : public pvl::MultitouchFramework
{
public:
    explicit NodeTablets(QStringList nodes) : m_nodes(std::move(nodes)) { }
    std::shared_ptr<const pvl::MultitouchDeviceList> createDeviceList() override
    {
        auto list = std::make_shared<pvl::MultitouchDeviceList>();
        for (const QString& node : m_nodes)
            if (auto d = pvl::openEvdevMultitouchDevice(pvl::EvdevReader::open(node), QString()))
                list->push_back(d);
        return list;
    }
    void setWatch(pvl::MultitouchWatch) override { }

private:
    QStringList m_nodes;
};

class DeviceNodesTest : public GestureTest
{
protected:
    void SetUp() override
    {
        GestureTest::SetUp();
        for (auto f : {PVLFamilyFlag::touchpad2FingerTap, PVLFamilyFlag::touchpadTaps})
            env.setFlag(f, true);
    }
    // Hands the captured frames to a pipeline entry at their times; the reports, space-separated.
    std::string replayInto(CapturedFrames& captured, pvl::ContactFrameFn entry)
    {
        std::lock_guard lock(captured.mutex);
        const double start = clock.now();
        for (size_t i = 0; i < captured.frames.size(); ++i) {
            clock.advance(start + (captured.times[i] - captured.times.front()) - clock.now());
            const auto& f = captured.frames[i];
            entry(nullptr, f.data(), int(f.size()), captured.times[i], int(i), &touch->pipeline());
        }
        advanceSettled(1.0);
        return env.takeReports().join(QLatin1Char(' ')).toStdString();
    }
    // A quick two-finger tap on a virtual touch surface, four frames down (the kernel
    // passes on only frames that change something, hence the one-unit moves); true once
    // its frames came.
    static bool tapTwoFingers(PvlUinputDevice& pad, CapturedFrames& captured)
    {
        for (int i = 0; i < 4; ++i) {
            pad.finger(0, i == 0 ? 1 : -1, 400 + i, 300);
            pad.finger(1, i == 0 ? 2 : -1, 600 + i, 300);
            pad.sync();
        }
        pad.lift(0);
        pad.lift(1);
        pad.sync();
        return pvlWaitUntil([&] { return captured.lastIsEmpty(); }, 10000);
    }
};

TEST_F(DeviceNodesTest, TabletFramesAreWacomFramesWhileTabletSupportIsOn)
{
    const std::string touchpadTap = replayRecording("generic-touchpad-two-finger-tap.evemu");
    ASSERT_EQ(touchpadTap, "173");
    advanceSettled(2.0);

    // The same touches from a tablet: recognised as the tablet's.
    setDefault("PVLWacomEnabled", false);
    CapturedFrames frames;
    {
        QFile f(QStringLiteral(PVL_EVDEV_RECORDINGS "/generic-touchpad-two-finger-tap.evemu"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const auto recording = pvl::EvemuRecording::parse(f.readAll());
        pvl::EvdevFrameAssembler assembler(recording.info);
        assembler.setFrameSink([&](const MultitouchContact* c, int n, double t, int frame) {
            CapturedFrames::capture(nullptr, c, n, t, frame, &frames);
        });
        recording.replay(assembler);
    }
    EXPECT_EQ(replayInto(frames, &PVLContactPipeline::wacomCallback), "") << "tablet support is off";
    advanceSettled(2.0);
    setDefault("PVLWacomEnabled", true);
    advanceSettled(2.0);
    EXPECT_EQ(replayInto(frames, &PVLContactPipeline::wacomCallback), touchpadTap);
    EXPECT_EQ(shared().lastUsedTrackpadType, 6);

    // A frame of more fingers than a tablet reports is dropped.
    std::vector<MultitouchContact> many(16);
    EXPECT_EQ(shared().reallyTouchingFingers, 0);
    PVLContactPipeline::wacomCallback(nullptr, many.data(), 16, clock.now(), 0, &touch->pipeline());
    EXPECT_EQ(shared().reallyTouchingFingers, 0);
}

TEST_F(DeviceNodesTest, TouchpadNodeToTrigger)
{
    PVL_SKIP_WITHOUT_UINPUT();
    PvlUinputDevice pad(PvlUinputDevice::touchpad());
    ASSERT_TRUE(pad.valid());
    auto device = pvl::openEvdevMultitouchDevice(pvl::EvdevReader::open(pad.node()), QString());
    ASSERT_NE(device, nullptr);
    CapturedFrames captured;
    device->registerContactFrameCallback(captured.callback());
    device->start(0);
    ASSERT_TRUE(tapTwoFingers(pad, captured));
    device->stop();
    EXPECT_EQ(replayInto(captured, &PVLContactPipeline::builtInCallback), "173");
}

TEST_F(DeviceNodesTest, TabletNodeThroughTabletSupportToTrigger)
{
    PVL_SKIP_WITHOUT_UINPUT();
    PvlUinputDevice pad(PvlUinputDevice::touchpad("pvl test tablet finger"));
    ASSERT_TRUE(pad.valid());
    NodeTablets tablets({pad.node()});
    CapturedFrames captured;
    PVLWacomSupport support({{}, &tablets});
    support.setFingerCallback(captured.callback());
    setDefault("PVLWacomEnabled", true);
    advanceSettled(2.0);
    support.startWacom();
    ASSERT_EQ(support.attachedTablets(), 1);
    ASSERT_TRUE(tapTwoFingers(pad, captured));
    support.stopWacom();
    EXPECT_EQ(replayInto(captured, &PVLContactPipeline::wacomCallback), "173");
    EXPECT_EQ(shared().lastUsedTrackpadType, 6);
}

TEST_F(DeviceNodesTest, RemoteNodeToPluginTrigger)
{
    PVL_SKIP_WITHOUT_UINPUT();
    PvlUinputDevice receiver(PvlUinputDevice::remote());
    ASSERT_TRUE(receiver.valid());
    pvl::EvdevInfraredRemote reader([&] { return QStringList{receiver.node()}; });
    defaults->setBool("useAppleRemotePlugin", true);
    PVLRemoteController::install({&reader, nullptr, {}});
    PVLRemoteController* remote = PVLRemoteController::sharedPVLRemoteController();
    ASSERT_NE(remote, nullptr);
    remote->startListening();
    processEvents();
    ASSERT_TRUE(reader.isStarted());

    const auto posted = [&] {
        QStringList ids;
        for (const auto& n : bus.log())
            if (n.name == "PVLPluginNotification")
                ids << n.userInfo.value("Apple Remote Plugin").toString();
        return ids;
    };
    // Volume up clicked, Enter pressed, Play/Pause held.
    for (int value : {1, 0})
        receiver.send(EV_KEY, KEY_VOLUMEUP, value), receiver.sync();
    receiver.send(EV_KEY, KEY_ENTER, 1), receiver.sync();
    receiver.send(EV_KEY, KEY_ENTER, 0), receiver.sync();
    for (int value : {1, 2, 0})
        receiver.send(EV_KEY, KEY_PLAYPAUSE, value), receiver.sync();
    const QStringList expected{"1", "13", "10"};
    EXPECT_TRUE(pvlWaitUntil([&] { return posted().size() >= expected.size(); }, 10000));
    EXPECT_EQ(posted(), expected);
    remote->stopListening();
    PVLRemoteController::reset();
}

} // namespace
