// The output volume through libpulse against a private pulseaudio with a null sink:
// what the program sets, pactl reads back; what pactl sets, the program reads.

#include "../actions/SystemActionsTest.h"
#include "PvlWaitUntil.h"

#include "actions/PVLSoundVolume.h"
#include "platform/pulse/PulseAudioOutput.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// A pulseaudio of the test's own on a socket in a temporary folder, ended by its pid.
class PrivatePulse
{
public:
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("HOME", m_dir.path());
        m_env.insert("XDG_RUNTIME_DIR", m_dir.path());
        m_env.insert("XDG_CONFIG_HOME", m_dir.path() + "/config");
        m_env.remove("DISPLAY");
        m_env.remove("DBUS_SESSION_BUS_ADDRESS");
        m_env.insert("PULSE_SERVER", server());
        m_server.setProcessEnvironment(m_env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start("pulseaudio",
                       {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
                        "--log-level=error", "-L",
                        "module-native-protocol-unix socket=" + m_dir.path() + "/native auth-anonymous=1", "-L",
                        "module-null-sink sink_name=pvl_null"});
        if (!m_server.waitForStarted(60000))
            return false;
        return pvlWaitUntil([&] { return pactl({"info"}).has_value(); }, 60000);
    }
    ~PrivatePulse()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!pvlWaitUntil([&] { return m_server.state() == QProcess::NotRunning; }, 60000))
            m_server.kill();
        m_server.waitForFinished();
    }
    QString server() const { return "unix:" + m_dir.path() + "/native"; }
    // pactl's output; nothing when it failed.
    std::optional<QString> pactl(const QStringList& arguments)
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start("pactl", arguments);
        if (!pvlWaitUntil([&] { return p.state() == QProcess::NotRunning; }, 60000))
            return std::nullopt;
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The default sink's first channel in per cent, and its mute, as pactl reads them.
    std::optional<int> volumePercent()
    {
        static const QRegularExpression re(R"(/\s*(\d+)%)");
        const auto m = re.match(pactl({"get-sink-volume", "@DEFAULT_SINK@"}).value_or(QString()));
        return m.hasMatch() ? std::optional(m.captured(1).toInt()) : std::nullopt;
    }
    std::optional<bool> muted()
    {
        const QString out = pactl({"get-sink-mute", "@DEFAULT_SINK@"}).value_or(QString());
        if (out == "Mute: yes")
            return true;
        if (out == "Mute: no")
            return false;
        return std::nullopt;
    }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    QProcess m_server;
};

class PulseAudioOutputTest : public systemtest::SystemActionsTest
{
protected:
    void SetUp() override
    {
        SystemActionsTest::SetUp();
        ASSERT_TRUE(pulse.start()) << "pulseaudio did not come up";
        output = std::make_unique<pvl::PulseAudioOutput>(pulse.server());
        ASSERT_TRUE(output->isConnected());
        pvl::setAudioOutput(output.get());
    }
    void TearDown() override
    {
        pvl::setAudioOutput(nullptr);
        output.reset();
        SystemActionsTest::TearDown();
    }
    PrivatePulse pulse;
    std::unique_ptr<pvl::PulseAudioOutput> output;
};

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
        advance(0);
        EXPECT_EQ(pulse.muted(), c.mutedLater);
    }
    EXPECT_EQ(logged("VOLUME"), QStringList{"Tentative volume ( 1.20) was out of range; reset to  1.00"});
}

TEST_F(PulseAudioOutputTest, ReadsWhatPactlSetsAndTheMissingSink)
{
    ASSERT_TRUE(pulse.pactl({"set-sink-volume", "@DEFAULT_SINK@", "40%"}));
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
    EXPECT_EQ(PVLSoundVolume::systemVolume(), 0.0f);
    PVLSoundVolume::setSystemVolume(0.5f);
    EXPECT_EQ(logged("VOLUME"), (QStringList{"Unable to get default audio device", "Unable to get default audio device",
                                             "Device unknown"}));
}

TEST(PulseAudioOutputWithoutServer, AnswersFailureWithoutHanging)
{
    QTemporaryDir dir;
    pvl::PulseAudioOutput output("unix:" + dir.path() + "/nobody");
    EXPECT_FALSE(output.isConnected());
    quint32 device = 7;
    EXPECT_EQ(output.defaultOutputDevice(&device), pvl::AudioOutput::Status::Failed);
    EXPECT_EQ(device, 0u);
    EXPECT_FALSE(output.writeVolume(1, 0.5f));
}

} // namespace
