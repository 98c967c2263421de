#pragma once

// python3's http.server serving a folder on a loopback port the system chooses: it binds
// port 0 and tells the port it got on its first line, so no other test can take the port
// between a choice and the bind. Ended by pid when the object goes.

#include "PvlWaitUntil.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>

class PvlLocalHttpServer
{
public:
    static constexpr int kTimeoutMs = 60000;

    PvlLocalHttpServer() = default;
    PvlLocalHttpServer(const PvlLocalHttpServer&) = delete;
    PvlLocalHttpServer& operator=(const PvlLocalHttpServer&) = delete;
    ~PvlLocalHttpServer() { stop(); }

    // Serves the folder; its address ("http://127.0.0.1:<port>") once the server listens,
    // empty when it did not come up.
    QString start(const QString& folder)
    {
        stop();
        m_process.setWorkingDirectory(folder);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // -u: the line is printed at once, not when a buffer fills.
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("0"),
                         QStringLiteral("--bind"), QStringLiteral("127.0.0.1")});
        const QRegularExpression serving(QStringLiteral("^Serving HTTP on 127\\.0\\.0\\.1 port (\\d+)"));
        QString address;
        pvlWaitUntil(
            [&] {
                while (m_process.canReadLine()) {
                    const auto match = serving.match(QString::fromUtf8(m_process.readLine()));
                    if (match.hasMatch())
                        address = QStringLiteral("http://127.0.0.1:") + match.captured(1);
                }
                return !address.isEmpty() || m_process.state() == QProcess::NotRunning;
            },
            kTimeoutMs);
        return address;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(kTimeoutMs))
            m_process.kill();
        m_process.waitForFinished(kTimeoutMs);
    }

private:
    QProcess m_process;
};
