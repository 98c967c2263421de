#pragma once

// The device node kit (pvl-evdev-node-kit, PVL_EVDEV_NODE_KIT) for a test: input device
// nodes served through FUSE in a folder of the test's own, described and played from
// evemu recordings (PVL_EVDEV_RECORDINGS). Every command waits for the kit's answer,
// never on the wall clock; the folder is unmounted when the kit ends.

#include "PvlWaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

class PvlEvdevNodeKit
{
public:
    static constexpr int kTimeoutMs = 60000;

    ~PvlEvdevNodeKit() { stop(); }

    // Mounts the folder; false with the reason in error() when the kit did not come up.
    bool start()
    {
        m_folder = m_dir.path() + QStringLiteral("/input");
        QDir().mkpath(m_folder);
        m_kit.setProgram(QStringLiteral(PVL_EVDEV_NODE_KIT));
        m_kit.setArguments({m_folder});
        m_kit.setProcessChannelMode(QProcess::SeparateChannels);
        m_kit.start();
        if (!m_kit.waitForStarted(kTimeoutMs)) {
            m_error = QStringLiteral("the kit did not start: ") + m_kit.errorString();
            return false;
        }
        if (!waitForLine(QStringLiteral("mounted ") + m_folder)) {
            m_error = QStringLiteral("the kit did not mount %1: %2")
                          .arg(m_folder, QString::fromUtf8(m_kit.readAllStandardError()));
            return false;
        }
        return true;
    }

    // Ends the kit: the end of its commands unmounts the folder.
    void stop()
    {
        if (m_kit.state() == QProcess::NotRunning)
            return;
        m_kit.closeWriteChannel();
        if (!m_kit.waitForFinished(kTimeoutMs)) {
            m_kit.terminate();
            m_kit.waitForFinished(kTimeoutMs);
        }
    }

    QString error() const { return m_error; }
    QString node(const QString& name) const { return m_folder + QLatin1Char('/') + name; }
    static QString recording(const QString& file) { return QStringLiteral(PVL_EVDEV_RECORDINGS "/") + file; }

    bool plug(const QString& name, const QString& recordingFile)
    {
        return command(QStringLiteral("plug %1 %2").arg(name, recording(recordingFile)), "plugged " + name);
    }
    // Returns once every event of the recording went to the readers of the node.
    bool play(const QString& name, const QString& recordingFile)
    {
        return command(QStringLiteral("play %1 %2").arg(name, recording(recordingFile)), "played " + name);
    }
    bool unplug(const QString& name) { return command("unplug " + name, "unplugged " + name); }

    // Every line the kit said so far.
    QStringList lines()
    {
        m_said += QString::fromUtf8(m_kit.readAllStandardOutput());
        return m_said.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // How many files of the node are open now, as the kit last said.
    int openFiles(const QString& name)
    {
        int count = 0;
        for (const QString& line : lines()) {
            const QStringList words = line.split(QLatin1Char(' '));
            if (words.size() == 3 && (words[0] == "opened" || words[0] == "closed") && words[1] == name)
                count = words[2].toInt();
        }
        return count;
    }
    bool waitForLine(const QString& line)
    {
        return pvlWaitUntil([&] { return lines().contains(line) || m_kit.state() == QProcess::NotRunning; },
                            kTimeoutMs) &&
            lines().contains(line);
    }

private:
    // Sends a command and waits for its own answer (a new line, not an earlier one).
    bool command(const QString& text, const QString& answer)
    {
        const qsizetype before = lines().count(answer);
        m_kit.write((text + QLatin1Char('\n')).toUtf8());
        const bool answered = pvlWaitUntil(
            [&] {
                const QStringList said = lines();
                return said.count(answer) > before || m_kit.state() == QProcess::NotRunning ||
                    !said.filter(QRegularExpression("^error ")).isEmpty();
            },
            kTimeoutMs);
        if (!lines().filter(QRegularExpression("^error ")).isEmpty())
            m_error = lines().filter(QRegularExpression("^error ")).join(QLatin1Char('\n'));
        return answered && lines().count(answer) > before;
    }

    QTemporaryDir m_dir;
    QString m_folder;
    QProcess m_kit;
    QString m_said;
    QString m_error;
};
