#pragma once

// The test tree's media player (mpris_player.py) as a child process on the test's session
// bus: it owns "org.mpris.MediaPlayer2.<name>" and takes its property changes as JSON
// lines, each answered with "ok" once the change went out on the bus.

#include "PvlWaitUntil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

class PvlMprisPlayer
{
public:
    static constexpr int kTimeoutMs = 60000;

    ~PvlMprisPlayer() { quit(); }

    // name: the bus name's tail ("fixture"); empty: no name at all.
    bool start(const QString& name, const QString& desktopEntry = {})
    {
        const QString script = qEnvironmentVariable("PVL_MPRIS_PLAYER");
        if (script.isEmpty())
            return false;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The system's own interpreter holds the D-Bus and GLib modules.
        m_process.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
                        {script, "--name", name, "--desktop-entry", desktopEntry});
        return waitForLine("ready");
    }

    // Sets properties and announces them: {"player": {...}}, {"root": {...}},
    // {"position": microseconds}, {"flood": count}.
    bool send(const QJsonObject& command)
    {
        m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        return waitForLine("ok");
    }
    // Player properties, each value a signature and a value: {"PlaybackStatus", {"s", "Playing"}}.
    bool setPlayer(const QJsonObject& properties) { return send({{"player", properties}}); }
    bool setStatus(const QString& status) { return setPlayer({{"PlaybackStatus", typed("s", status)}}); }

    // The player's metadata from the usual fields (left out when empty or negative).
    static QJsonObject metadata(const QString& title, const QStringList& artists = {}, const QString& album = {},
                                qint64 lengthMicros = -1, const QString& artUrl = {})
    {
        QJsonObject m;
        if (!title.isEmpty())
            m.insert("xesam:title", typed("s", title));
        if (!artists.isEmpty())
            m.insert("xesam:artist", typed("as", QJsonArray::fromStringList(artists)));
        if (!album.isEmpty())
            m.insert("xesam:album", typed("s", album));
        if (lengthMicros >= 0)
            m.insert("mpris:length", typed("x", lengthMicros));
        if (!artUrl.isEmpty())
            m.insert("mpris:artUrl", typed("s", artUrl));
        return m;
    }
    static QJsonArray typed(const QString& signature, const QJsonValue& value) { return {signature, value}; }

    void quit()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kTimeoutMs)) {
            m_process.kill();
            m_process.waitForFinished(kTimeoutMs);
        }
    }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    bool waitForLine(const QByteArray& line)
    {
        return pvlWaitUntil(
                   [&] {
                       while (m_process.canReadLine())
                           if (m_process.readLine().trimmed() == line)
                               return true;
                       return m_process.state() == QProcess::NotRunning;
                   },
                   kTimeoutMs) &&
            m_process.state() == QProcess::Running;
    }

    QProcess m_process;
};
