#pragma once

#include "app/startup/PVLEngine.h"
#include "app/startup/PVLWebServerEngine.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "scripting/PVLHTTPConnection.h"

#include <QDateTime>
#include <QHostAddress>
#include <QObject>

#include <memory>
#include <mutex>
#include <vector>

class PVLWebServerPlain;
class QSslConfiguration;
class QThread;

// The local HTTP server: "/" + command + "/?" + query runs a command of the command table
// and answers its reply; other paths are static files from the "PVLWebServer" folder of
// the application-support directory; a web socket at "/service" answers each message with
// the date. Switched by the user default "PVLHTTPServerEnabled".
//
// Several threads accept and serve connections on one port (each its own listening
// socket on the port, the kernel spreading the connections). Connections without TLS are
// served by threads of their own (PVLWebServerPlain), which hand web sockets over to a Qt
// thread; with TLS every thread is a Qt one. Without a shared secret the
// server listens on the loopback interface only, whatever interface is configured. A
// start that fails is logged and tried again at the next settings change. Requests,
// headers included, and web-socket messages are limited to kMaxRequestBytes: a
// connection that sends more is closed with nothing run. A request head larger than
// PVLHTTPConnection::HeadReader allows is answered 431; a connection that stays idle is
// closed after kIdleTimeoutSeconds. Each connection reads the shared secret anew.
class PVLWebServer : public QObject, public PVLWebServerEngine
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxRequestBytes = qint64(1) << 20;
    // A connection that has not sent a whole request head for this long since it
    // connected or got its last answer is closed (half-open, trickling or idle ones);
    // connections are looked at every kIdleSweepSeconds on the program's clock.
    static constexpr double kIdleTimeoutSeconds = 30;
    static constexpr double kIdleSweepSeconds = 5;
    // How long a command may take to reply (on the main thread) before it is answered 503.
    static constexpr int kCommandTimeoutMs = 30000;
    // Web sockets open at once, on all serving threads: one more is refused. A web socket
    // that has sent no message for kWebSocketIdleTimeoutSeconds is closed.
    static constexpr int kMaxWebSockets = 64;
    static constexpr double kWebSocketIdleTimeoutSeconds = 300;
    // The web sockets open now (tests, the log).
    static int openWebSockets();

    enum class State
    {
        Stopped,
        Starting,
        Running
    };

    // The shared server, made on first use: it logs "init", follows the user defaults and
    // at once applies them.
    static std::shared_ptr<PVLWebServer> sharedInstance();
    // Drops the shared server (tests, quit).
    static void resetSharedInstance();

    PVLWebServer();
    ~PVLWebServer() override;

    QString description() const override { return QStringLiteral("PVLWebServer"); }

    // Starts or stops as "PVLHTTPServerEnabled" says; a running server also reads the
    // secret again. Any thread.
    void userDefaultsChanged();
    // Main thread. Reads the secret (and the TLS identity) and listens; does nothing
    // unless the server is enabled and stopped.
    void startWebServer() override;
    void stopWebServer();

    State state() const;
    // The port listened on (0 while not running) and the address.
    quint16 port() const;
    QHostAddress listenAddress() const;

    // The text a web-socket message is answered with: "2026-12-14 10:43:52 +0000".
    static QString webSocketDateText(const QDateTime& time);

private:
    class Worker;
    void listen(quint64 generation, const QString& secret, const QSslConfiguration* tls);
    void refreshSecret();
    std::shared_ptr<const PVLHTTPConnection::Settings> settings() const;
    void setSettings(std::shared_ptr<const PVLHTTPConnection::Settings> settings);

    mutable std::mutex m_mutex;
    std::shared_ptr<const PVLHTTPConnection::Settings> m_settings;
    State m_state = State::Stopped;
    quint64 m_generation = 0;
    QHostAddress m_address;
    std::vector<std::pair<QThread*, Worker*>> m_workers;
    // The serving threads of connections without TLS.
    std::vector<std::unique_ptr<PVLWebServerPlain>> m_plain;
    pvl::Timer m_idleSweep;
    pvl::ScopedObserver m_defaultsObserver;
};
