// The output volume through libpulse against a private pulseaudio with a null sink:
// what the program sets, pactl reads back; what pactl sets, the program reads.

#include "../actions/SystemActionsTest.h"
#include "PvlPrivatePulse.h"
#include "PvlWaitUntil.h"

#include "actions/PVLSoundVolume.h"
#include "platform/pulse/PulseAudioOutput.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Puts the program's sound volume on top of a private pulseaudio. SetUp starts the server,
// connects an output to that server's own address and hands it to the program, so the tests can
// act through PVLSoundVolume on one side and pactl on the other.
class PulseAudioOutputTest : public systemtest::SystemActionsTest
{
protected:
    void SetUp() override
    {
        SystemActionsTest::SetUp();
        // The server has to be up first: the output connects while it is being constructed, as the
        // check two lines below shows.
        ASSERT_TRUE(pulse.start()) << "pulseaudio did not come up";
        output = std::make_unique<pvl::PulseAudioOutput>(pulse.server());
        ASSERT_TRUE(output->isConnected());
        pvl::setAudioOutput(output.get());
    }
    void TearDown() override
    {
        // The program was given a bare pointer to the output, so it is taken back before the
        // object behind it is destroyed.
        pvl::setAudioOutput(nullptr);
        output.reset();
        SystemActionsTest::TearDown();
    }
    PrivatePulse pulse;
    std::unique_ptr<pvl::PulseAudioOutput> output;
};

// The rows run in order against one sink, and each starts from what the row before left behind.
TEST_F(PulseAudioOutputTest, TheVolumeTableAsPactlSeesIt)
{
    struct Case
    {
        const char* name;
        float volume;
        bool allowMute;
        int percent;
        bool muted;
        bool mutedLater; // after the main queue's next turn
    };
    // The third row expects 30 % because muting leaves alone the volume set by the second row. The
    // fifth asks for 0.003, which pactl shows as 0 %; there the mute is not yet set right after
    // the call and comes only with the queue's next turn.
    const Case cases[] = {
        {"above one: 100 %, not muted", 1.2f, false, 100, false, false},
        {"plain volume", 0.3f, false, 30, false, false},
        {"silence with mute allowed: muted, volume kept", 0, true, 30, true, true},
        {"a volume unmutes", 0.5f, true, 50, false, false},
        {"silence without mute allowed: low, then muted", 0.003f, false, 0, false, true},
        {"back up", 0.75f, false, 75, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PVLSoundVolume::setSystemVolume(c.volume, c.allowMute);
        EXPECT_EQ(pulse.volumePercent(), c.percent);
        EXPECT_EQ(pulse.muted(), c.muted);
        // The mute is read once before and once after this turn of the queue, which tells an
        // immediate mute from a deferred one.
        advance(0);
        EXPECT_EQ(pulse.muted(), c.mutedLater);
    }
    // The whole log is compared, so the other five rows must write nothing under this heading.
    // Only 1.2 lies outside 0 to 1.
    EXPECT_EQ(logged("VOLUME"), QStringList{"Tentative volume ( 1.20) was out of range; reset to  1.00"});
}

TEST_F(PulseAudioOutputTest, ReadsWhatPactlSetsAndTheMissingSink)
{
    ASSERT_TRUE(pulse.pactl({"set-sink-volume", "@DEFAULT_SINK@", "40%"}));
    // The server keeps volumes as whole numbers with 65536 for 100 %. 40 % would be 26214.4, so
    // the value read back is only close to 0.4.
    EXPECT_NEAR(PVLSoundVolume::systemVolume(), 0.4f, 0.001f);
    // The server amplifies past 100 %: the program reads 1.
    ASSERT_TRUE(pulse.pactl({"set-sink-volume", "@DEFAULT_SINK@", "130%"}));
    EXPECT_EQ(PVLSoundVolume::systemVolume(), 1.0f);
    ASSERT_TRUE(pulse.pactl({"set-sink-mute", "@DEFAULT_SINK@", "1"}));
    bool muted = false;
    EXPECT_TRUE(output->readMute(PVLSoundVolume::defaultOutputDevice(), &muted));
    EXPECT_TRUE(muted);

    // Without any sink there is no default output device.
    ASSERT_TRUE(pulse.pactl({"unload-module", "module-null-sink"}));
    // The server was started with -n and so has no module that would put another sink in place of
    // the one unloaded. Reading then answers 0, and the read and the write after it leave three
    // log lines in this order.
    EXPECT_EQ(PVLSoundVolume::systemVolume(), 0.0f);
    PVLSoundVolume::setSystemVolume(0.5f);
    EXPECT_EQ(
        logged("VOLUME"),
        (QStringList{"Unable to get default audio device", "Unable to get default audio device", "Device unknown"}));
}

// The listener is called from another thread than the test's, hence the mutex around the list and
// the atomic flag.
TEST_F(PulseAudioOutputTest, VolumeListenersHearPactlOnTheirOwnThread)
{
    const quint32 sink = PVLSoundVolume::defaultOutputDevice();
    ASSERT_NE(sink, 0u);
    std::mutex mutex;
    QList<std::pair<quint32, int>> heard;
    // Starts true and can only fall to false, so a single call on the test's own thread is enough
    // to fail the check below.
    std::atomic<bool> foreignThread{true};
    const auto caller = std::this_thread::get_id();
    auto listener = [&](quint32 device, int element) {
        foreignThread = foreignThread && std::this_thread::get_id() != caller;
        std::lock_guard lock(mutex);
        heard.append({device, element});
    };
    // Channels have no listeners of their own; the main element has, each with its handle.
    EXPECT_EQ(output->addVolumeListener(sink, 2, listener), 0u);
    // The same function is registered twice on purpose: each registration gets its own handle and
    // its own calls.
    const quint64 first = output->addVolumeListener(sink, pvl::AudioOutput::kMainElement, listener);
    const quint64 second = output->addVolumeListener(sink, pvl::AudioOutput::kMainElement, listener);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, first);
    const auto count = [&] {
        std::lock_guard lock(mutex);
        return heard.size();
    };
    ASSERT_TRUE(pulse.pactl({"set-sink-volume", "@DEFAULT_SINK@", "30%"}));
    // One change with two registrations gives at least two entries. The wait asks for "at least"
    // because the server may report a change more than once.
    ASSERT_TRUE(pvlWaitUntil([&] { return count() >= 2; }, 10000));
    EXPECT_TRUE(foreignThread);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(heard.first(), std::make_pair(sink, pvl::AudioOutput::kMainElement));
    }
    float volume = 0;
    EXPECT_TRUE(output->readElementVolume(sink, pvl::AudioOutput::kMainElement, &volume));
    EXPECT_NEAR(volume, 0.3f, 0.001f);

    // Removed, a listener hears nothing more; the other one still does.
    EXPECT_TRUE(output->removeVolumeListener(first));
    // A handle is used up by its removal, so removing it again is refused.
    EXPECT_FALSE(output->removeVolumeListener(first));
    {
        // Emptied so that the counts below start at zero and come from the remaining listener.
        std::lock_guard lock(mutex);
        heard.clear();
    }
    ASSERT_TRUE(pulse.pactl({"set-sink-volume", "@DEFAULT_SINK@", "60%"}));
    ASSERT_TRUE(pvlWaitUntil([&] { return count() >= 1; }, 10000));
    // A later change is seen once per change by the one listener left.
    ASSERT_TRUE(pulse.pactl({"set-sink-mute", "@DEFAULT_SINK@", "1"}));
    // Volume listeners are told of a mute as well, although the volume itself stays at 60 %.
    ASSERT_TRUE(pvlWaitUntil([&] { return count() >= 2; }, 10000));
    // The listener refers to locals of this test, so it is taken off before they go out of scope.
    EXPECT_TRUE(output->removeVolumeListener(second));
}

TEST(PulseAudioOutputWithoutServer, AnswersFailureWithoutHanging)
{
    QTemporaryDir dir;
    // The folder exists but holds no such socket, so there is nothing to connect to.
    pvl::PulseAudioOutput output("unix:" + dir.path() + "/nobody");
    EXPECT_FALSE(output.isConnected());
    // Starts at a value other than 0, so the check below proves that a failed call still
    // overwrites it with 0.
    quint32 device = 7;
    EXPECT_EQ(output.defaultOutputDevice(&device), pvl::AudioOutput::Status::Failed);
    EXPECT_EQ(device, 0u);
    EXPECT_FALSE(output.writeVolume(1, 0.5f));
}

} // namespace
