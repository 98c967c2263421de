/*
 * Runs a separate pulseaudio process with one null sink and lets tests drive it through the pactl
 * tool. start() builds an environment whose home, runtime and config folders lie in a temporary
 * folder, launches the server in it and waits until pactl gets an answer. Every pactl call reuses
 * that environment, so start() has to come first; the volume and mute readers only parse pactl's
 * text.
 */
#pragma once

#include "PvlWaitUntil.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <optional>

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
        // Without these two the server does not find the display or session bus of whoever runs
        // the test.
        m_env.remove("DISPLAY");
        m_env.remove("DBUS_SESSION_BUS_ADDRESS");
        m_env.insert("PULSE_SERVER", server());
        m_server.setProcessEnvironment(m_env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With -n the server skips its default script and loads only the two modules named here.
        // It stays in the foreground so that it remains this object's child process, and the idle
        // time of -1 keeps it from quitting while no client is connected.
        m_server.start("pulseaudio",
                       {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
                        "--log-level=error", "-L",
                        "module-native-protocol-unix socket=" + m_dir.path() + "/native auth-anonymous=1", "-L",
                        "module-null-sink sink_name=pvl_null"});
        if (!m_server.waitForStarted(60000))
            return false;
        // A started process does not yet listen on its socket; the first successful "pactl info"
        // shows that it does.
        return pvlWaitUntil([&] { return pactl({"info"}).has_value(); }, 60000);
    }
    ~PrivatePulse()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        // Asks the server to end and kills it only if it has not done so within a minute. This
        // happens before the members go, so the folder with the socket outlives the server.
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
        // In "front-left: 19661 /  30% / -31.37 dB" this captures 30. Only the first match is
        // used, which is the first channel; empty text matches nothing and gives no value.
        static const QRegularExpression re(R"(/\s*(\d+)%)");
        const auto m = re.match(pactl({"get-sink-volume", "@DEFAULT_SINK@"}).value_or(QString()));
        return m.hasMatch() ? std::optional(m.captured(1).toInt()) : std::nullopt;
    }
    std::optional<bool> muted()
    {
        // Only these two exact replies count. Any other text, or a failed call, gives no value
        // rather than "not muted".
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
