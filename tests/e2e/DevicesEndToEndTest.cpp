// The program's other input devices end to end, on a private session bus (run under
// dbus-run-session): a JACK server with the dummy driver, jack_midiseq playing note 60
// and the JACK tools connecting it to the program's MIDI input, whose note-on trigger
// the program's log shows; dbus-monitor sees the infrared remote register as a plug-in;
// tablet support starts once over the kernel's tablet devices.

#include "ProgramStore.h"

#include <QDBusConnection>
#include <QStandardPaths>

namespace {

constexpr qint64 kNoteOnTrigger = 5159;
constexpr qint64 kMidiClass = 14;

// One helper process of the test (a JACK server, a sequencer, dbus-monitor), ended by
// its own pid when the test ends.
struct Helper
{
    QProcess process;
    QByteArray output;
    ~Helper()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(10000);
        }
    }
};

class DevicesEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(pivolan.home.isValid());
        // A server of this test's own, so tests running beside it do not meet it.
        server = QStringLiteral("pvl-e2e-%1").arg(QCoreApplication::applicationPid());
        env.insert("JACK_DEFAULT_SERVER", server);
        env.insert("JACK_NO_AUDIO_RESERVATION", "1");
        env.insert("JACK_NO_START_SERVER", "1");
        env.insert("PVL_MIDI_API", "jack");
        ASSERT_NO_FATAL_FAILURE(writeConfiguration());
    }
    void TearDown() override
    {
        pivolan.endAll();
        // The clients before the JACK server they talk to.
        while (!helpers.empty())
            helpers.pop_back();
    }

    void writeConfiguration()
    {
        pvlWriteProgramStore(pivolan, [](pvl::ObjectContext& store, Preset* master, APP* global) {
            PvlRows::addTrigger(store, global, master, kNoteOnTrigger, kMidiClass, 1)->setGestureConfig("60");
        });
        pivolan.inProgramFolders([&] {
            // The program's own settings: tablets switched on.
            pvl::UserDefaults programDefaults;
            programDefaults.setBool("PVLWacomEnabled", true);
            programDefaults.synchronize();
        });
    }

    Helper* run(const QString& tool, const QStringList& arguments)
    {
        const QString path = QStandardPaths::findExecutable(tool);
        EXPECT_FALSE(path.isEmpty()) << tool.toStdString() << " is not installed";
        auto* h = new Helper;
        helpers.emplace_back(h);
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const QString& key : env.keys())
            e.insert(key, env.value(key));
        h->process.setProcessEnvironment(e);
        QObject::connect(&h->process, &QProcess::readyReadStandardOutput,
                         [h] { h->output += h->process.readAllStandardOutput(); });
        h->process.start(path, arguments);
        EXPECT_TRUE(h->process.waitForStarted(ProgramUnderTest::kTimeoutMs)) << tool.toStdString();
        return h;
    }
    // Runs a JACK tool to its end; its output, or nothing when it failed.
    std::optional<QString> tool(const QString& name, const QStringList& arguments)
    {
        Helper* h = run(name, arguments);
        if (!h->process.waitForFinished(ProgramUnderTest::kTimeoutMs) || h->process.exitCode() != 0)
            return std::nullopt;
        h->output += h->process.readAllStandardOutput();
        return QString::fromUtf8(h->output);
    }
    void startJack()
    {
        // -r: no realtime scheduling, which a container may refuse.
        run("jackd", {"-n", server, "-r", "-d", "dummy", "-r", "48000", "-p", "1024"});
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            const auto ports = tool("jack_lsp", {});
            return ports && ports->contains("system:capture_1");
        })) << "the JACK server did not start";
    }

    QStringList logged(const QString& text) const { return pivolan.logLines().filter(text); }
    bool waitForLogged(const QString& text, qsizetype count = 1)
    {
        return ProgramUnderTest::waitUntil(
                   [&] { return logged(text).size() >= count || running->state() == QProcess::NotRunning; }) &&
            logged(text).size() >= count;
    }
    std::string log() const { return pivolan.logLines().join('\n').toStdString(); }
    // The program's ports that the sequencer's output is connected to.
    QStringList programPortsOfSequencer()
    {
        const auto listing = tool("jack_lsp", {"-c"});
        if (!listing)
            return {};
        QStringList ports;
        bool inSequencer = false;
        for (const QString& line : listing->split('\n')) {
            if (!line.startsWith(' ') && !line.startsWith('\t'))
                inSequencer = line.trimmed() == "seq:out";
            else if (inSequencer)
                ports << line.trimmed();
        }
        return ports;
    }

    ProgramUnderTest pivolan;
    QProcess* running = nullptr;
    QString server;
    QProcessEnvironment env;
    std::vector<std::unique_ptr<Helper>> helpers;
};

TEST_F(DevicesEndToEndTest, SequencerNoteOnFiresTheMidiTrigger)
{
    ASSERT_NO_FATAL_FAILURE(startJack());
    running = pivolan.start(env);
    ASSERT_TRUE(waitForLogged("|midi|listening for MIDI sources (JACK)")) << log();

    // Note 60 for a quarter second every half second.
    run("jack_midiseq", {"seq", "24000", "0", "60", "12000"});
    ASSERT_TRUE(waitForLogged("|midi|connecting MIDI source seq:out")) << log();
    const QString fired = QStringLiteral("|midi|159 (Note On) 60 from seq:out runs a trigger (action 1)");
    ASSERT_TRUE(waitForLogged(fired)) << log();

    // The JACK tools see the connection; taken down and made again with jack_connect,
    // the notes reach the program's input once more.
    QStringList ports;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return !(ports = programPortsOfSequencer()).isEmpty(); }));
    ASSERT_EQ(ports.size(), 1) << ports.join(',').toStdString();
    ASSERT_TRUE(tool("jack_disconnect", {"seq:out", ports.first()}));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return programPortsOfSequencer().isEmpty(); }));
    const qsizetype before = logged(fired).size();
    ASSERT_TRUE(tool("jack_connect", {"seq:out", ports.first()}));
    ASSERT_TRUE(waitForLogged(fired, before + 2)) << log();
    EXPECT_EQ(running->state(), QProcess::Running);
}

TEST_F(DevicesEndToEndTest, InfraredRemoteRegistersAsPluginAndTabletSupportStartsOnce)
{
    Helper* monitor =
        run("dbus-monitor", {"--session", "type='signal',interface='org.pivolan.DistributedNotification'"});
    // dbus-monitor is listening once its own connection shows on the bus.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return monitor->output.contains("NameAcquired"); }))
        << monitor->output.toStdString();
    running = pivolan.start(env);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return (monitor->output.contains("PVLPluginRegistration") && monitor->output.contains("Center, Holding")) ||
            running->state() == QProcess::NotRunning;
    })) << monitor->output.toStdString();
    EXPECT_TRUE(monitor->output.contains("Apple Remote Plugin"));
    // The tablets' touch surfaces are looked for through the kernel's devices, once,
    // however often the settings are read again.
    ASSERT_TRUE(waitForLogged("tablet(s) attached")) << log();
    EXPECT_EQ(logged("|xw|trying to load wacom framework").size(), 1) << log();
    EXPECT_TRUE(logged("|xw|loading wacom framework failed").isEmpty()) << log();
    EXPECT_EQ(running->state(), QProcess::Running);
}

} // namespace
