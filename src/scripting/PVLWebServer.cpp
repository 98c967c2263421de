#include "scripting/PVLWebServer.h"

#include "app/PVLLog.h"
#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "platform/keychain/Tessary.h"
#include "scripting/PVLGenericScriptHandler.h"
#include "scripting/PVLScriptValues.h"
#include "scripting/PVLWebServerPlain.h"

#include <QAbstractHttpServer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QLocale>
#include <QNetworkInterface>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_map>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kEnabledKey = QStringLiteral("PVLHTTPServerEnabled");
const QString kInterfaceKey = QStringLiteral("PVLHTTPServerListenInterface");
const QString kPortKey = QStringLiteral("PVLHTTPServerPort");
const QString kEncryptedKey = QStringLiteral("PVLHTTPServerEncrypted");
const char* const kSecretService = "PVLHTTPServerSharedSecret";
const char* const kLastMessage = "pvlLastMessage";
// Headers beyond the body's limit.
constexpr qint64 kHeaderAllowance = 64 * 1024;
constexpr int kHandshakeTimeoutMs = 10000;
constexpr int kListenBacklog = 1024;

bool enabled()
{
    return PVLScriptValues::boolValue(pvl::UserDefaults::standard().objectForKey(kEnabledKey));
}

// The configured interface as an address: an address, "localhost" or the name of a
// network interface (its first IPv4 address); null when it names nothing.
QHostAddress interfaceAddress(const QString& text)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        return QHostAddress(QHostAddress::LocalHost);
    if (name == QLatin1String("localhost"))
        return QHostAddress(QHostAddress::LocalHost);
    const QHostAddress address(name);
    if (!address.isNull())
        return address;
    const QNetworkInterface interface = QNetworkInterface::interfaceFromName(name);
    for (const QNetworkAddressEntry& entry : interface.addressEntries())
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return entry.ip();
    return {};
}

// A listening socket on the address and port that other sockets of this process may
// share (each thread of the server has one); -1 with the reason in error.
int listeningSocket(const QHostAddress& address, quint16 port, QString* error)
{
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    int result = -1;
    if (v6) {
        sockaddr_in6 sa = {};
        sa.sin6_family = AF_INET6;
        sa.sin6_port = htons(port);
        const Q_IPV6ADDR ip = address.toIPv6Address();
        memcpy(&sa.sin6_addr, &ip, sizeof ip);
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    } else {
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(address.toIPv4Address());
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    if (result != 0 || ::listen(fd, kListenBacklog) != 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

quint16 boundPort(int fd)
{
    sockaddr_storage sa = {};
    socklen_t length = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        return 0;
    if (sa.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&sa)->sin_port);
}

using Settings = PVLHTTPConnection::Settings;

// The web sockets open on every serving thread.
std::atomic<int> g_openWebSockets{0};

// What the server keeps of one client connection: the heads read so far, the secret read
// for it, and when it last moved on (connected, sent a whole head, got an answer). A
// child of the socket, so it goes with it.
class PVLConnectionGate : public QObject
{
public:
    explicit PVLConnectionGate(QTcpSocket* socket) : QObject(socket) { }

    static PVLConnectionGate* of(QObject* socket)
    {
        if (socket)
            for (QObject* child : socket->children())
                if (auto* gate = dynamic_cast<PVLConnectionGate*>(child))
                    return gate;
        return nullptr;
    }

    PVLHTTPConnection::HeadReader reader;
    // Targets of heads that came before the secret was read.
    QList<QByteArray> waitingTargets;
    std::optional<QString> secret;
    bool ready = false; // connected, and with TLS its handshake done
    bool handedOver = false; // the HTTP server reads the socket
    bool refused = false;
    // Bytes in the socket's buffer the head reader has read already (while the HTTP
    // server does not read them yet).
    qint64 seen = 0;
    double lastProgress = 0;
    // Answers the HTTP server still owes (commands whose reply has not come): such a
    // connection is not idle.
    int awaited = 0;
    // Bytes received since the last request was taken up, counted against the size limit.
    qint64 requestBytes = 0;
    // An answer that closes the connection went out: requests behind it go unanswered.
    bool closing = false;
    // The address of this machine the connection came in on, as text.
    QString localAddress;
};

// Accepts connections on a socket made elsewhere. A connection reaches the HTTP server
// once the shared secret has been read for it (each connection reads it anew, so a
// secret stored while the server runs applies from the next connection) and, with TLS,
// once its handshake is done. Every request head is read here first, as received: a
// head too large is answered 431, and a request whose target does not hold the secret
// 403, before the HTTP server parses anything of it.
class CappedTcpServer : public QTcpServer
{
public:
    CappedTcpServer(std::optional<QSslConfiguration> tls, std::function<std::shared_ptr<const Settings>()> settings,
                    std::function<void()> unguarded, QObject* parent)
        : QTcpServer(parent), m_tls(std::move(tls)), m_settings(std::move(settings)), m_unguarded(std::move(unguarded))
    { }

    // Closes the connections that have not moved on for longer than the idle time-out:
    // half-open ones, heads that trickle in, keep-alive connections nobody uses.
    void closeIdle(double now)
    {
        int closed = 0;
        for (qsizetype i = m_connections.size() - 1; i >= 0; --i) {
            QTcpSocket* socket = m_connections[i];
            PVLConnectionGate* gate = PVLConnectionGate::of(socket);
            if (!socket || !gate || gate->reader.upgraded()) {
                m_connections.removeAt(i); // gone, or a web socket that may stay
                continue;
            }
            if (gate->awaited == 0 && now - gate->lastProgress > PVLWebServer::kIdleTimeoutSeconds) {
                m_connections.removeAt(i);
                socket->abort();
                ++closed;
            }
        }
        if (closed)
            PVLLog("webserver", "closed %1 idle connections", closed);
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
        if (m_tls)
            static_cast<QSslSocket*>(socket)->setSslConfiguration(*m_tls);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        auto* gate = new PVLConnectionGate(socket);
        gate->lastProgress = pvl::clock().now();
        gate->localAddress = socket->localAddress().toString();
        m_connections.append(socket);
        // Both before the HTTP server's reader: bytes are counted and heads read (and the
        // connection refused) before anything is parsed.
        limitRequestBytes(socket, gate, [this, socket] { refuse(socket, 413); });
        connect(socket, &QIODevice::readyRead, this, [this, socket, gate] { readHeads(socket, gate); });
        // A large answer on its way to a slow reader is no idle connection: every piece
        // the connection takes counts as progress (with TLS, the encrypted bytes sent).
        const auto sending = [gate] { gate->lastProgress = pvl::clock().now(); };
        connect(socket, &QIODevice::bytesWritten, socket, sending);
        if (m_tls)
            connect(static_cast<QSslSocket*>(socket), &QSslSocket::encryptedBytesWritten, socket, sending);
        // Until the HTTP server has it, the socket is this server's to delete.
        auto dropUnserved = [socket, gate] {
            if (!gate->handedOver)
                socket->deleteLater();
        };
        connect(socket, &QAbstractSocket::disconnected, socket, dropUnserved);
        if (m_tls) {
            auto* ssl = static_cast<QSslSocket*>(socket);
            connect(ssl, &QSslSocket::encrypted, this, [this, socket, gate] {
                gate->ready = true;
                handOverWhenReady(socket);
            });
            connect(ssl, &QAbstractSocket::errorOccurred, socket, [ssl, dropUnserved] {
                if (!ssl->isEncrypted())
                    dropUnserved();
            });
            QTimer::singleShot(kHandshakeTimeoutMs, ssl, [ssl] {
                if (!ssl->isEncrypted())
                    ssl->abort();
            });
            ssl->startServerEncryption();
        } else {
            gate->ready = true;
        }
        readSecretFor(socket);
    }

private:
    // Refuses a connection that sends more than a request may hold before it is answered.
    // The gate is the socket's child: it lives as long as the socket's signals come.
    static void limitRequestBytes(QTcpSocket* socket, PVLConnectionGate* gate, std::function<void()> refuseTooLarge)
    {
        QObject::connect(socket, &QIODevice::readyRead, socket, [socket, gate, refuseTooLarge] {
            if (gate->refused) {
                socket->readAll(); // what comes after the refusal is dropped
                return;
            }
            const qint64 total = gate->requestBytes + socket->bytesAvailable();
            gate->requestBytes = total;
            if (total > PVLWebServer::kMaxRequestBytes + kHeaderAllowance) {
                PVLLog("webserver", "request larger than %1 KiB refused", PVLWebServer::kMaxRequestBytes / 1024);
                refuseTooLarge();
            }
        });
    }

    // Connections that come while a read of the secret is under way wait for the next
    // one: a read that began before a connection came may predate a secret stored since.
    void readSecretFor(QTcpSocket* socket)
    {
        m_nextRead.append(socket);
        if (!m_reading)
            startSecretRead();
    }
    void startSecretRead()
    {
        m_reading = true;
        m_thisRead = std::exchange(m_nextRead, {});
        QPointer<CappedTcpServer> self(this);
        pvl::Keychain::shared().readGenericPassword(QLatin1String(kSecretService), QStringLiteral("Pivolan"),
                                                    [self](const std::optional<QString>& stored) {
                                                        // The server of a stopped thread is gone; the main thread never runs this
                                                        // while it stops one.
                                                        if (CappedTcpServer* server = self.data())
                                                            QMetaObject::invokeMethod(
                                                                server,
                                                                [self, secret = stored.value_or(QString())] {
                                                                    if (self)
                                                                        self->secretRead(secret);
                                                                },
                                                                Qt::QueuedConnection);
                                                    });
    }
    void secretRead(const QString& secret)
    {
        m_reading = false;
        for (const QPointer<QTcpSocket>& socket : std::exchange(m_thisRead, {}))
            if (socket)
                admit(socket, secret);
        if (!m_nextRead.isEmpty())
            startSecretRead();
    }

    void admit(QTcpSocket* socket, const QString& secret)
    {
        PVLConnectionGate* gate = PVLConnectionGate::of(socket);
        if (!gate || gate->refused)
            return;
        gate->secret = secret;
        // Other machines reach the server only while a secret guards it: one removed since
        // the start lets nobody in, and the server goes back to the loopback interface.
        const std::shared_ptr<const Settings> settings = m_settings();
        if (secret.isEmpty() && settings && !QHostAddress(settings->listenAddress).isLoopback()) {
            refuse(socket, 403);
            if (m_unguarded)
                m_unguarded();
            return;
        }
        for (const QByteArray& target : std::exchange(gate->waitingTargets, {}))
            if (!holdsSecret(target, secret)) {
                refuse(socket, 403);
                return;
            }
        handOverWhenReady(socket);
    }

    static bool holdsSecret(const QByteArray& target, const QString& secret)
    {
        return secret.isEmpty() || target.contains(secret.toUtf8());
    }

    void handOverWhenReady(QTcpSocket* socket)
    {
        PVLConnectionGate* gate = PVLConnectionGate::of(socket);
        if (!gate || !gate->ready || !gate->secret || gate->handedOver || gate->refused)
            return;
        gate->handedOver = true;
        addPendingConnection(socket);
        emit newConnection();
        // What came meanwhile waits in the socket: the HTTP server reads it now. It was
        // counted against the size limit already.
        if (const qint64 waiting = socket->bytesAvailable();
            waiting > 0 && socket->state() == QAbstractSocket::ConnectedState) {
            gate->requestBytes -= waiting;
            emit socket->readyRead();
        }
    }

    void readHeads(QTcpSocket* socket, PVLConnectionGate* gate)
    {
        if (!socket->isOpen())
            return;
        if (gate->refused) {
            socket->readAll(); // nothing of a refused connection reaches the HTTP server
            return;
        }
        if (gate->reader.upgraded())
            return;
        const qint64 available = socket->bytesAvailable();
        if (available > gate->seen) {
            const QByteArray bytes = socket->peek(available);
            QList<PVLHTTPConnection::HeadReader::Head> heads;
            const bool ok = gate->reader.feed(bytes.constData() + gate->seen, bytes.size() - gate->seen, &heads);
            for (const auto& head : std::as_const(heads)) {
                gate->lastProgress = pvl::clock().now();
                if (head.webSocket)
                    continue; // web sockets need no secret
                if (!gate->secret)
                    gate->waitingTargets.append(head.target);
                else if (!holdsSecret(head.target, *gate->secret)) {
                    refuse(socket, 403);
                    return;
                }
            }
            if (!ok) {
                refuse(socket, gate->reader.refusalStatus());
                return;
            }
        }
        // The HTTP server reads everything after this, once it has the socket.
        gate->seen = gate->handedOver ? 0 : available;
    }

    void refuse(QTcpSocket* socket, int status)
    {
        PVLConnectionGate* gate = PVLConnectionGate::of(socket);
        if (!gate || gate->refused)
            return;
        gate->refused = true;
        if (status != 403) // a missing secret is no news worth a line per request
            PVLLog("webserver", "request refused with %1", status);
        // Every refusal is answered, a request that cannot be read (400) or is too large
        // (413) too: the client learns why instead of finding the connection gone.
        socket->readAll();
        socket->write(PVLHTTPConnection::answerHead(status, 0, {}, false, true));
        if (m_tls) {
            socket->disconnectFromHost();
            return;
        }
        // Closed for sending only once the answer is out; what the client still sends is
        // read and dropped until it closes (or the idle time-out ends it), so that the
        // answer is not lost to a reset while the client writes the rest of its request.
        auto shutDownWhenSent = [socket] {
            if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState)
                ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
        };
        connect(socket, &QIODevice::bytesWritten, socket, shutDownWhenSent);
        connect(socket, &QIODevice::readChannelFinished, socket, [socket] { socket->disconnectFromHost(); });
        socket->flush();
        shutDownWhenSent();
    }

    std::optional<QSslConfiguration> m_tls;
    std::function<std::shared_ptr<const Settings>()> m_settings;
    std::function<void()> m_unguarded;
    QList<QPointer<QTcpSocket>> m_connections;
    bool m_reading = false;
    QList<QPointer<QTcpSocket>> m_thisRead;
    QList<QPointer<QTcpSocket>> m_nextRead;
};

// Where the replies of commands find the thread of the HTTP server that asked: a reply
// that comes on another thread (the main thread) is posted to the server, as long as the
// server still exists.
struct PVLReplyMailbox
{
    std::mutex mutex;
    QObject* receiver = nullptr;

    void post(std::function<void()> fn)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!receiver)
            return;
        if (QThread::currentThread() == receiver->thread()) {
            fn();
            return;
        }
        QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
    }
};

// Runs the command; a reply that has not come when the command returns is waited for
// up to the time-out on the program's clock, without holding this thread.
void runCommandWithTimeout(const QString& command, const QVariantMap& parameters, PVLHTTPConnection::CommandReply done)
{
    struct Wait
    {
        std::atomic<bool> replied{false};
        std::mutex mutex;
        pvl::Timer timeout;
    };
    auto wait = std::make_shared<Wait>();
    auto finish = [wait, done = std::move(done)](std::optional<QVariant> value) {
        if (wait->replied.exchange(true))
            return;
        {
            std::lock_guard<std::mutex> lock(wait->mutex);
            wait->timeout.cancel();
        }
        done(std::move(value));
    };
    PVLGenericScriptHandler::sharedInstance()->performActionsForScriptCommandFromWebserver(
        command, parameters, [finish](const QVariant& value) { finish(value); });
    std::lock_guard<std::mutex> lock(wait->mutex);
    if (wait->replied)
        return;
    wait->timeout = pvl::clock().callAfter(PVLWebServer::kCommandTimeoutMs / 1000.0, [finish, command] {
        PVLLog("webserver", "command %1 did not answer in time", command);
        finish(std::nullopt);
    });
}

// The web sockets of one thread: each is checked again on itself, counted against the
// limit on every thread, answered with the date for every message, and closed when idle.
class PVLWebSocketKeeper : public QObject
{
public:
    using SettingsSource = std::function<std::shared_ptr<const Settings>()>;
    PVLWebSocketKeeper(SettingsSource settings, QObject* parent) : QObject(parent), m_settings(std::move(settings)) { }

    void adopt(QWebSocket* socket)
    {
        if (!socket)
            return;
        socket->setParent(this);
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        socket->setMaxAllowedIncomingMessageSize(quint64(PVLWebServer::kMaxRequestBytes));
        socket->setMaxAllowedIncomingFrameSize(quint64(PVLWebServer::kMaxRequestBytes));
        // Checked again on the socket itself, whatever path brought it here.
        const std::shared_ptr<const Settings> settings = m_settings();
        if (!settings ||
            !PVLHTTPConnection::webSocketAllowed(*settings, socket->requestUrl().path(),
                                                 socket->request().rawHeader(QByteArrayLiteral("Host")),
                                                 socket->origin().toUtf8(), socket->localAddress().toString())) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            return;
        }
        // Counted while it exists, on every thread: past the limit it is closed at once.
        if (++g_openWebSockets > PVLWebServer::kMaxWebSockets) {
            --g_openWebSockets;
            PVLLog("webserver", "web socket refused: %1 are open", PVLWebServer::kMaxWebSockets);
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many web sockets"));
            return;
        }
        connect(socket, &QObject::destroyed, [] { --g_openWebSockets; });
        socket->setProperty(kLastMessage, pvl::clock().now());
        m_webSockets.append(socket);
        // The message itself does not matter: every one is answered with the date.
        auto answer = [socket] {
            socket->setProperty(kLastMessage, pvl::clock().now());
            socket->sendTextMessage(PVLWebServer::webSocketDateText(QDateTime::currentDateTimeUtc()));
        };
        connect(socket, &QWebSocket::textMessageReceived, socket, answer);
        connect(socket, &QWebSocket::binaryMessageReceived, socket, answer);
    }

    // Closes the web sockets that have sent no message for the idle time-out.
    void closeIdle(double now)
    {
        int closed = 0;
        for (qsizetype i = m_webSockets.size() - 1; i >= 0; --i) {
            QWebSocket* socket = m_webSockets[i];
            if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
                m_webSockets.removeAt(i);
                continue;
            }
            if (now - socket->property(kLastMessage).toDouble() > PVLWebServer::kWebSocketIdleTimeoutSeconds) {
                m_webSockets.removeAt(i);
                socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("idle"));
                ++closed;
            }
        }
        if (closed)
            PVLLog("webserver", "closed %1 idle web sockets", closed);
    }

private:
    SettingsSource m_settings;
    QList<QPointer<QWebSocket>> m_webSockets;
};

} // namespace

// One thread's HTTP server.
class PVLHTTPServer : public QAbstractHttpServer
{
public:
    using SettingsSource = std::function<std::shared_ptr<const Settings>()>;
    explicit PVLHTTPServer(SettingsSource settings, QObject* parent)
        : QAbstractHttpServer(parent), m_settings(std::move(settings)), m_mailbox(std::make_shared<PVLReplyMailbox>())
    {
        m_mailbox->receiver = this;
        connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &PVLHTTPServer::takeWebSockets);
    }
    ~PVLHTTPServer() override
    {
        std::lock_guard<std::mutex> lock(m_mailbox->mutex);
        m_mailbox->receiver = nullptr;
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        // After an answer that closes the connection, requests that came behind it go
        // unanswered.
        PVLConnectionGate* gate = PVLConnectionGate::of(socket);
        if (gate && gate->closing)
            return true;
        if (gate)
            gate->requestBytes = 0;
        const auto method = request.method();
        // Commands also come as POST, their parameters in the body (records larger than a
        // request head may be); everything else is GET or HEAD.
        const bool post = method == QHttpServerRequest::Method::Post;
        const QByteArray target = request.url().path(QUrl::FullyEncoded).toUtf8() + '?';
        if ((method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head && !post) ||
            (post && PVLHTTPConnection::commandForURI(target).isEmpty())) {
            // In its turn: answers of requests before it may still be awaited.
            complete(socket, enqueue(request, socket, gate, false), PVLHTTPConnection::Response{405, {}, {}, false});
            return true;
        }
        const std::shared_ptr<const Settings> settings = m_settings();
        // A web-socket upgrade: left unanswered here when it may go ahead (the web-socket
        // server answers it), refused and closed otherwise.
        if (request.value(QByteArrayLiteral("upgrade")).compare(QByteArrayLiteral("websocket"), Qt::CaseInsensitive) ==
            0) {
            const QString local = gate ? gate->localAddress : socket->localAddress().toString();
            const bool full = g_openWebSockets.load() >= PVLWebServer::kMaxWebSockets;
            if (settings && !full &&
                PVLHTTPConnection::webSocketAllowed(*settings, request.url().path(), request.value("host"),
                                                    request.value("origin"), local))
                return true;
            if (full)
                PVLLog("webserver", "web socket refused: %1 are open", g_openWebSockets.load());
            write(socket, false, settings && !full ? 403 : 503, {}, {}, false);
            socket->disconnectFromHost();
            return true;
        }
        PVLHTTPConnection::Request r;
        r.method = method == QHttpServerRequest::Method::Head ? QByteArrayLiteral("HEAD")
            : post                                            ? QByteArrayLiteral("POST")
                                                              : QByteArrayLiteral("GET");
        if (post) {
            r.body = request.body();
            r.contentType = request.value(QByteArrayLiteral("content-type"));
        }
        const QUrl url = request.url();
        r.uri = url.path(QUrl::FullyEncoded).toUtf8();
        if (url.hasQuery())
            r.uri += '?' + url.query(QUrl::FullyEncoded).toUtf8();
        r.host = request.value(QByteArrayLiteral("host"));
        r.origin = request.value(QByteArrayLiteral("origin"));
        r.localAddress = gate ? gate->localAddress : socket->localAddress().toString();
        const std::shared_ptr<Pending> pending =
            enqueue(request, socket, gate, method == QHttpServerRequest::Method::Head);
        if (!settings) {
            complete(socket, pending, PVLHTTPConnection::Response{503, {}, {}, false});
            return true;
        }
        // The secret was looked for in the target as the client sent it, before the
        // request got here; the URL the HTTP server made of it is partly decoded.
        Settings checked = *settings;
        checked.sharedSecret.clear();
        QPointer<QTcpSocket> guarded(socket);
        PVLHTTPConnection::answerRequest(
            checked, r,
            runCommandWithTimeout,
            [this, mailbox = m_mailbox, guarded, pending](PVLHTTPConnection::Response response) {
                mailbox->post([this, guarded, pending, response = std::move(response)] {
                    if (guarded)
                        complete(guarded, pending, response);
                });
            });
        return true;
    }

    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        Q_UNUSED(request);
        write(socket, false, 404, {}, {}, false);
    }

private:
    // A request's answer: the response once it is known.
    struct Pending
    {
        explicit Pending(bool h) : head(h) { }
        bool head;
        bool close = false;
        std::optional<PVLHTTPConnection::Response> response;
    };
    using Queue = std::deque<std::shared_ptr<Pending>>;

    // The answers of one connection go out in the order of its requests, whichever
    // command replies first: each request takes its place in the queue when it comes.
    std::shared_ptr<Pending> enqueue(const QHttpServerRequest& request, QTcpSocket* socket, PVLConnectionGate* gate,
                                     bool head)
    {
        auto pending = std::make_shared<Pending>(head);
        // "Connection: close": the connection ends once this answer is out.
        for (const QByteArray& option : request.value(QByteArrayLiteral("connection")).split(','))
            if (option.trimmed().compare(QByteArrayLiteral("close"), Qt::CaseInsensitive) == 0)
                pending->close = true;
        queueOf(socket).push_back(pending);
        if (gate)
            ++gate->awaited;
        return pending;
    }

    Queue& queueOf(QTcpSocket* socket)
    {
        auto it = m_queues.find(socket);
        if (it == m_queues.end()) {
            it = m_queues.emplace(socket, Queue()).first;
            connect(socket, &QObject::destroyed, this, [this, socket] { m_queues.erase(socket); });
        }
        return it->second;
    }

    // Notes the response and writes every answer of the connection that is ready, in
    // order. A response that comes for an answer already written (late) is dropped.
    void complete(QTcpSocket* socket, const std::shared_ptr<Pending>& pending,
                  const PVLHTTPConnection::Response& response)
    {
        if (pending->response)
            return;
        pending->response = response;
        auto it = m_queues.find(socket);
        if (it == m_queues.end())
            return;
        Queue& queue = it->second;
        PVLConnectionGate* gate = PVLConnectionGate::of(socket);
        while (!queue.empty() && queue.front()->response) {
            const std::shared_ptr<Pending> next = queue.front();
            queue.pop_front();
            const PVLHTTPConnection::Response& r = *next->response;
            write(socket, next->head, r.status, r.body, r.contentType, r.allowAnyOrigin, next->close);
            if (gate) {
                --gate->awaited;
                gate->lastProgress = pvl::clock().now();
            }
            if (next->close) {
                // Whatever the client sent after it goes unanswered.
                if (gate)
                    gate->closing = true;
                queue.clear();
                socket->disconnectFromHost();
                return;
            }
        }
    }

    // Writes one answer whole. It goes straight to the connection when nothing of an
    // earlier answer waits in the socket's buffer: filling the buffer would switch the
    // socket's write notifier on and off again, two wake-ups of this thread and a poll
    // per answer. What the connection does not take at once waits in the buffer, in
    // order; TLS connections always write through their socket.
    static void write(QTcpSocket* socket, bool head, int status, const QByteArray& body, const QByteArray& contentType,
                      bool allowAnyOrigin, bool close = false)
    {
        QByteArray answer = PVLHTTPConnection::answerHead(status, body.size(), contentType, allowAnyOrigin, close);
        if (!head)
            answer += body;
        qint64 sent = 0;
        if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState &&
            !qobject_cast<QSslSocket*>(socket)) {
            const ssize_t n = ::send(int(socket->socketDescriptor()), answer.constData(), size_t(answer.size()),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent = n;
        }
        if (sent < answer.size())
            socket->write(answer.constData() + sent, answer.size() - sent);
    }

    void takeWebSockets()
    {
        while (hasPendingWebSocketConnections())
            m_keeper->adopt(nextPendingWebSocketConnection().release());
    }

public:
    void closeIdleWebSockets(double now) { m_keeper->closeIdle(now); }

private:
    SettingsSource m_settings;
    std::shared_ptr<PVLReplyMailbox> m_mailbox;
    std::unordered_map<QTcpSocket*, Queue> m_queues;
    PVLWebSocketKeeper* m_keeper = new PVLWebSocketKeeper(m_settings, this);
};

// The objects of one serving thread; made and ended in that thread.
class PVLWebServer::Worker : public QObject
{
public:
    Worker(PVLHTTPServer::SettingsSource settings, std::function<void()> unguarded)
        : m_settings(std::move(settings)), m_unguarded(std::move(unguarded))
    { }

    bool start(int fd, const std::optional<QSslConfiguration>& tls)
    {
        m_http = new PVLHTTPServer(m_settings, this);
        m_tcp = new CappedTcpServer(tls, m_settings, m_unguarded, m_http);
        if (!m_tcp->setSocketDescriptor(fd)) {
            ::close(fd);
            return false;
        }
        m_http->bind(m_tcp);
        return true;
    }
    // Serves only the web sockets that the threads of plain connections hand over.
    bool startWebSockets()
    {
        m_webSocketServer = new QWebSocketServer(QStringLiteral("Pivolan"), QWebSocketServer::NonSecureMode, this);
        m_webSocketServer->setHandshakeTimeout(kHandshakeTimeoutMs);
        m_keeper = new PVLWebSocketKeeper(m_settings, this);
        connect(m_webSocketServer, &QWebSocketServer::newConnection, m_keeper, [this] {
            while (m_webSocketServer->hasPendingConnections())
                m_keeper->adopt(m_webSocketServer->nextPendingConnection());
        });
        return true;
    }
    // Takes a connection whose upgrade request waits unread in it.
    void adoptWebSocket(int fd)
    {
        if (!m_webSocketServer) {
            ::close(fd);
            return;
        }
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            return;
        }
        // From here the web-socket server ends the socket: with its web socket, or when the
        // handshake fails or times out.
        m_webSocketServer->handleConnection(socket);
    }
    void stop()
    {
        delete m_http;
        m_http = nullptr;
        m_tcp = nullptr;
        delete m_webSocketServer;
        m_webSocketServer = nullptr;
        delete m_keeper;
        m_keeper = nullptr;
    }
    void closeIdle()
    {
        if (m_tcp)
            m_tcp->closeIdle(pvl::clock().now());
        if (m_http)
            m_http->closeIdleWebSockets(pvl::clock().now());
        if (m_keeper)
            m_keeper->closeIdle(pvl::clock().now());
    }

private:
    PVLHTTPServer::SettingsSource m_settings;
    std::function<void()> m_unguarded;
    PVLHTTPServer* m_http = nullptr;
    CappedTcpServer* m_tcp = nullptr;
    QWebSocketServer* m_webSocketServer = nullptr;
    PVLWebSocketKeeper* m_keeper = nullptr;
};

namespace {

std::mutex g_sharedMutex;
std::shared_ptr<PVLWebServer> g_shared;

} // namespace

std::shared_ptr<PVLWebServer> PVLWebServer::sharedInstance()
{
    std::shared_ptr<PVLWebServer> server;
    {
        std::lock_guard<std::mutex> lock(g_sharedMutex);
        if (g_shared)
            return g_shared;
        g_shared = std::make_shared<PVLWebServer>();
        server = g_shared;
    }
    PVLLog("webserver", "init");
    server->userDefaultsChanged();
    return server;
}

void PVLWebServer::resetSharedInstance()
{
    std::shared_ptr<PVLWebServer> server;
    {
        std::lock_guard<std::mutex> lock(g_sharedMutex);
        server = std::move(g_shared);
    }
    if (server)
        server->stopWebServer();
}

PVLWebServer::PVLWebServer()
{
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    m_defaultsObserver =
        pvl::ScopedObserver(center,
                            center.addObserver(QLatin1String(pvl::UserDefaults::didChangeNotification), nullptr,
                                               [this](const pvl::Notification&) { userDefaultsChanged(); }));
}

PVLWebServer::~PVLWebServer()
{
    m_defaultsObserver.reset();
    stopWebServer();
}

void PVLWebServer::userDefaultsChanged()
{
    if (!pvl::MainThread::isMainThread()) {
        // The server lives as long as the posted work needs it.
        QPointer<PVLWebServer> self(this);
        pvl::MainThread::post([self] {
            if (self)
                self->userDefaultsChanged();
        });
        return;
    }
    const State current = state();
    const bool on = enabled();
    if (current != State::Stopped && !on)
        stopWebServer();
    else if (current == State::Stopped && on)
        startWebServer();
    else if (current == State::Running)
        refreshSecret();
}

PVLWebServer::State PVLWebServer::state() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

quint16 PVLWebServer::port() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state == State::Running && m_settings ? m_settings->port : 0;
}

QHostAddress PVLWebServer::listenAddress() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_address;
}

std::shared_ptr<const PVLHTTPConnection::Settings> PVLWebServer::settings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings;
}

void PVLWebServer::setSettings(std::shared_ptr<const PVLHTTPConnection::Settings> settings)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings = std::move(settings);
}

void PVLWebServer::startWebServer()
{
    quint64 generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state != State::Stopped || !enabled())
            return;
        m_state = State::Starting;
        generation = ++m_generation;
    }
    QPointer<PVLWebServer> self(this);
    pvl::Keychain::shared().readGenericPassword(
        QLatin1String(kSecretService), QStringLiteral("Pivolan"),
        [self, generation](const std::optional<QString>& stored) {
            if (!self)
                return;
            const QString secret = stored.value_or(QString());
            if (!PVLScriptValues::boolValue(pvl::UserDefaults::standard().objectForKey(kEncryptedKey))) {
                self->listen(generation, secret, nullptr);
                return;
            }
            pvl::Tessary::identityCreatingIfNeeded(
                [self, generation, secret](const std::optional<pvl::Tessary::Identity>& identity) {
                    if (!self)
                        return;
                    if (!identity) {
                        PVLLog("webserver", "web server did not start: no TLS identity");
                        std::lock_guard<std::mutex> lock(self->m_mutex);
                        if (self->m_generation == generation)
                            self->m_state = State::Stopped;
                        return;
                    }
                    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
                    tls.setLocalCertificate(identity->certificate);
                    tls.setPrivateKey(identity->key);
                    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
                    self->listen(generation, secret, &tls);
                });
        });
}

void PVLWebServer::listen(quint64 generation, const QString& secret, const QSslConfiguration* tls)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_generation != generation || m_state != State::Starting)
            return;
    }
    const pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    auto fail = [this](const QString& why) {
        PVLLog("webserver", "web server did not start: %1", why);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = State::Stopped;
    };
    const QString configured = defaults.objectForKey(kInterfaceKey).isValid() ? defaults.stringForKey(kInterfaceKey)
                                                                              : QStringLiteral("127.0.0.1");
    QHostAddress address = interfaceAddress(configured);
    if (address.isNull()) {
        fail(QStringLiteral("no interface %1").arg(configured));
        return;
    }
    // Other machines reach the server only when a secret guards it.
    if (!address.isLoopback() && secret.isEmpty()) {
        PVLLog("webserver", "no shared secret set: listening on 127.0.0.1 only");
        address = QHostAddress(QHostAddress::LocalHost);
    }
    const bool portSet = defaults.objectForKey(kPortKey).isValid();
    quint16 port = portSet ? quint16(defaults.integerForKey(kPortKey)) : 0;

    const int threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    std::vector<int> fds;
    QString error;
    for (int i = 0; i < threads; ++i) {
        const int fd = listeningSocket(address, port, &error);
        if (fd < 0)
            break;
        port = boundPort(fd);
        fds.push_back(fd);
    }
    if (int(fds.size()) != threads) {
        for (int fd : fds)
            ::close(fd);
        fail(error);
        return;
    }

    auto snapshot = std::make_shared<Settings>();
    snapshot->sharedSecret = secret;
    snapshot->listenAddress = address.toString();
    snapshot->port = port;
    snapshot->secure = tls != nullptr;
    const QString root = pvl::Paths::applicationSupportDirectory() + QStringLiteral("/PVLWebServer/");
    if (QFileInfo::exists(root))
        snapshot->documentRoot = root;
    setSettings(snapshot);

    std::optional<QSslConfiguration> tlsCopy;
    if (tls)
        tlsCopy = *tls;
    const auto unguarded = [self = QPointer<PVLWebServer>(this)] {
        // A connection found no secret while other machines can reach the server.
        pvl::MainThread::post([self] {
            if (self)
                self->refreshSecret();
        });
    };
    bool ok = true;
    // A Qt serving thread: on a listening socket (TLS), or for the web sockets that the
    // threads of plain connections hand over (fd -1).
    const auto startWorker = [&](int fd) {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("PVLWebServer"));
        auto* worker = new Worker([this] { return settings(); }, unguarded);
        worker->moveToThread(thread);
        QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
        thread->start();
        bool started = false;
        QMetaObject::invokeMethod(
            worker,
            [worker, fd, tlsCopy, &started] { started = fd < 0 ? worker->startWebSockets() : worker->start(fd, tlsCopy); },
            Qt::BlockingQueuedConnection);
        m_workers.emplace_back(thread, worker);
        ok = ok && started;
        return worker;
    };
    if (tls) {
        for (int fd : fds)
            startWorker(fd);
    } else {
        Worker* webSockets = startWorker(-1);
        PVLWebServerPlain::Hooks hooks;
        hooks.settings = [this] { return settings(); };
        hooks.readSecret = [](std::function<void(const std::optional<QString>&)> done) {
            pvl::Keychain::shared().readGenericPassword(QLatin1String(kSecretService), QStringLiteral("Pivolan"),
                                                        std::move(done));
        };
        hooks.runCommand = runCommandWithTimeout;
        hooks.unguarded = unguarded;
        hooks.webSocket = [webSockets](int fd) {
            // Closed when the worker is gone before it takes it.
            auto owned = std::shared_ptr<int>(new int(fd), [](int* f) {
                if (*f >= 0)
                    ::close(*f);
                delete f;
            });
            QMetaObject::invokeMethod(
                webSockets, [webSockets, owned] { webSockets->adoptWebSocket(std::exchange(*owned, -1)); },
                Qt::QueuedConnection);
        };
        std::vector<std::unique_ptr<PVLWebServerPlain>> plain;
        for (int fd : fds) {
            plain.push_back(std::make_unique<PVLWebServerPlain>(fd, hooks));
            ok = plain.back()->start() && ok;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_plain = std::move(plain);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = State::Running;
        m_address = address;
    }
    if (!ok) {
        stopWebServer();
        fail(QStringLiteral("the listening socket was refused"));
        return;
    }
    m_idleSweep = pvl::clock().callEvery(kIdleSweepSeconds, 1.0, [this] {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& [thread, worker] : m_workers)
            QMetaObject::invokeMethod(
                worker, [worker = worker] { worker->closeIdle(); }, Qt::QueuedConnection);
        const double now = pvl::clock().now();
        for (const std::unique_ptr<PVLWebServerPlain>& plain : m_plain)
            plain->closeIdle(now);
    });
    if (!portSet)
        pvl::UserDefaults::standard().setInteger(kPortKey, port);
    PVLLog("webserver", "listening on %1 port %2%3", address.toString(), port, tls ? " with TLS" : "");
}

void PVLWebServer::refreshSecret()
{
    QPointer<PVLWebServer> self(this);
    pvl::Keychain::shared().readGenericPassword(
        QLatin1String(kSecretService), QStringLiteral("Pivolan"), [self](const std::optional<QString>& stored) {
            if (!self)
                return;
            const std::shared_ptr<const Settings> current = self->settings();
            const QString secret = stored.value_or(QString());
            if (!current || current->sharedSecret == secret)
                return;
            // A secret removed while other machines can reach the server: only a restart
            // may move the server back to the loopback interface.
            auto next = std::make_shared<Settings>(*current);
            next->sharedSecret = secret;
            const bool reachable = !QHostAddress(current->listenAddress).isLoopback();
            self->setSettings(next);
            if (reachable && secret.isEmpty()) {
                self->stopWebServer();
                self->startWebServer();
            }
        });
}

void PVLWebServer::stopWebServer()
{
    std::vector<std::pair<QThread*, Worker*>> workers;
    std::vector<std::unique_ptr<PVLWebServerPlain>> plain;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        workers.swap(m_workers);
        plain.swap(m_plain);
        m_idleSweep.cancel();
        m_state = State::Stopped;
        ++m_generation;
        m_settings.reset();
    }
    // The threads of plain connections first: they hand web sockets to the workers.
    plain.clear();
    for (auto& [thread, worker] : workers) {
        QMetaObject::invokeMethod(
            worker, [worker] { worker->stop(); }, Qt::BlockingQueuedConnection);
        thread->quit();
        thread->wait();
        delete thread;
    }
}

int PVLWebServer::openWebSockets()
{
    return g_openWebSockets.load();
}

QString PVLWebServer::webSocketDateText(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}
