#pragma once

#include "input/devices/PVLRemoteFrames.h"
#include "input/devices/PVLRemotePassword.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QVariantMap>

#include <functional>
#include <memory>

class QSslSocket;
class QTcpServer;
class QUdpSocket;
namespace pvl {
class ServicePublisher;
}

// What the transport hands to the remote server. A command that came as a datagram
// carries no socket (null): it can be carried out but not answered.
class BrevaroDelegate
{
public:
    virtual ~BrevaroDelegate() = default;
    virtual void didReadCommandDictionary(const QString& command, const QVariantMap& dictionary, QSslSocket* socket,
                                          bool isServer) = 0;
    virtual void didReadCommandWithString(const QString& command, const QString& string, QSslSocket* socket,
                                          bool isServer) = 0;
    // A connection was accepted; the server secures it (startTLS) or leaves it.
    virtual void connectionStarted(QSslSocket* socket, const QString& host) = 0;
    virtual void connectionDidSecure() = 0;
    // A connection closed: whatever the phone held down is let go.
    virtual void connectionClosed() { }
};

// The phone remote's transport in the server role: a TLS listener whose connections
// pair with the password, a UDP socket on the same port, the announced network service
// and the trusted-device table. Trust belongs to a paired connection: only a paired
// connection's commands reach the delegate and only paired connections receive frames;
// datagrams count only from a host with a paired connection open now. Main thread.
class Brevaro : public QObject
{
public:
    static constexpr int kWrongPasswordsBeforeLockout = 6;
    static constexpr double kLockoutSeconds = 300;
    static constexpr double kUnpairedTimeoutSeconds = 30;
    // A write still not sent this long after it began closes the connection, so a peer that
    // stopped reading cannot make the program hold its frames forever.
    static constexpr double kWriteTimeoutSeconds = 20;
    static constexpr double kDropAfterWrongPasswordSeconds = 0.3;
    static constexpr int kMaxDatagramBytes = 64 * 1024;

    struct Neighbours
    {
        // The network-service announcer (not owned; null: nothing is announced).
        pvl::ServicePublisher* publisher = nullptr;
        // Answers the pairing question: true when the user allows the device. The
        // default asks with a modal alert of the desktop.
        std::function<bool(const QString& deviceName)> askToAllowDevice;
        // Tells the user once that no password is set (the default shows an alert).
        std::function<void()> tellPasswordMissing;
        // Tells the user that the phone may report an error after a first password.
        std::function<void()> tellPasswordAdded;
        // The address the listener binds to (any by default; tests use loopback).
        QHostAddress listenAddress = QHostAddress::Any;
    };

    explicit Brevaro(Neighbours neighbours, QObject* parent = nullptr);
    ~Brevaro() override;

    void setDelegate(BrevaroDelegate* delegate) { m_delegate = delegate; }
    BrevaroDelegate* delegate() const { return m_delegate; }
    bool isServer() const { return m_isServer; }

    // Starts listening and announces the service 0.1 s later (on the project clock).
    void publishWithServiceName(const QString& name, const QVariantMap& dictionary);

    // Secures the connection just accepted with the identity.
    void startTLS(QSslSocket* socket, const QSslConfiguration& configuration);

    void sendSecureCommandWithString(const QString& command, const QString& string);
    void sendSecureCommandWithString(const QString& command, const QString& string, QSslSocket* socket,
                                     bool ignoreSecurity);
    void sendSecureCommandDictionary(const QString& command, const QVariant& dictionary);
    void sendSecureCommandDictionary(const QString& command, const QVariant& dictionary, QSslSocket* socket);
    // The server answers pairing a moment after "sx"; until then frames for the connection
    // (those sent to every connection too) wait, so that the answer comes first. The
    // answer is then written, followed by whatever waited, in order.
    void holdFramesUntilAnswer(QSslSocket* socket);
    void sendAnswerAndHeldFrames(const QString& command, const QVariant& dictionary, QSslSocket* socket);

    // A new password digest from the settings; an empty one changes nothing.
    void setPassword(const QString& digest);
    void disconnectAllClients();
    // Closes everything: the listener, the datagrams, the announcement and every
    // connection. Used when the remote is switched off or the computer sleeps.
    void disconnectClient();

    // The first IPv4 address of this computer that is not loopback; "error" without one.
    static QString getIPAddress();

    // ---- state for the settings page and tests
    quint16 tcpPort() const;
    quint16 udpPort() const;
    int connectedCount() const { return int(m_connections.size()); }
    int trustedCount() const;
    // Pairing requests waiting for the password to be read from the keychain.
    int waitingPairings() const { return int(m_pendingPairings.size()); }
    const PVLRemotePassword& password() const { return m_password; }

private:
    struct Connection;

    void publishNow();
    void announce();
    bool listenOnChosenPort();
    void accepted(qintptr descriptor);
    Connection* connectionFor(QSslSocket* socket) const;
    void readFrames(Connection* c);
    void handleFrame(Connection* c, const PVLRemoteFrames::Command& command);
    void closed(QSslSocket* socket);
    void deleteSocketLater(QSslSocket* socket);
    void readDatagrams();
    bool hostHasPairedConnection(const QHostAddress& host) const;
    void write(QSslSocket* socket, const QByteArray& frame, const QString& command, const char* tag);
    void writeNow(QSslSocket* socket, const QList<QByteArray>& frames);
    void deliverArchive(QSslSocket* socket, const QString& command, const QVariantMap& dictionary);
    void startWriteTimeout(Connection* c);
    void writesProgressed(QSslSocket* socket);
    void readAllPending();
    void adoptPasswordFromDefaults();

    // ---- pairing
    void pair(Connection* c, const QVariantMap& dictionary);
    void sendPwdWrong(QSslSocket* socket);
    void dropLater(QSslSocket* socket);
    void dropAfterWrites(QSslSocket* socket);
    void trustSocket(Connection* c, const QVariantMap& dictionary);
    void refuseSocket(Connection* c, const QVariantMap& dictionary);
    static QString deviceKey(const QString& identifier);
    static QString remoteUUID();

    Neighbours m_n;
    BrevaroDelegate* m_delegate = nullptr;
    bool m_isServer = false;
    QString m_givenServiceName;
    QVariantMap m_infoDict;
    PVLRemotePassword m_password;
    bool m_toldPasswordMissing = false;
    // Pairing requests that came before the password was read from the keychain.
    QList<QPair<QPointer<QSslSocket>, QVariantMap>> m_pendingPairings;

    QTcpServer* m_server = nullptr;
    QUdpSocket* m_udp = nullptr;
    std::vector<std::unique_ptr<Connection>> m_connections;
    struct HostFailures
    {
        int wrong = 0;
        double lockedUntil = 0;
    };
    QHash<QString, HostFailures> m_failures;
    pvl::Timer m_publishTimer;
    // While a pairing question is open no other frame is handled.
    bool m_alertOpen = false;
    // Sockets that closed while the question was open: deleted once it is answered.
    QList<QPointer<QSslSocket>> m_closedWhileAsking;
    // The settings page writes a new digest into the defaults; it moves into the keychain.
    pvl::ScopedObserver m_defaultsObserver;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
