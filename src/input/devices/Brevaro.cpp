/*
 * Runs the TCP and UDP ends of a remote control for phones and passes their commands to the
 * delegate. Publishing tears down whatever was open, then listens and announces the service. An
 * accepted socket gets a Connection record; once startTLS has led to encryption, readFrames cuts
 * its bytes into frames, and a "pwd" frame goes through pair, which ends in trustSocket or
 * refuseSocket. Sending uses the same records, with frames optionally held until the pairing
 * answer is out. Delegate calls, aborts and the modal question can all remove a record, so code
 * looks it up again by socket instead of keeping the pointer.
 */
#include "input/devices/Brevaro.h"

#include "app/PVLLog.h"
#include "app/ui/PVLStringHelpers.h"
#include "platform/bonjour/ServicePublisher.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSslSocket>
#include <QTcpServer>
#include <QUdpSocket>
#include <QUuid>

#include <optional>

namespace {

// Maps deviceKey(identifier) to a bool: true lets a device in without a question. False and a
// missing entry have the same effect in pair(), because both convert to false and lead to the
// question.
const QString kDeviceTable = QStringLiteral("PVLRemoteDeviceDictionary");
const QString kPwdWrong = QStringLiteral("pwdWrong");
// Ending of the identifiers issued by trustSocket. Its presence tells that a device already uses
// an issued one, so changing it would make such devices be issued another.
const QString kIdentifierSuffix = QStringLiteral("pvlremote");
constexpr float kNewIdentifierVersion = 18;

// Hands every accepted descriptor to the transport, which makes the TLS socket itself.
class AcceptingServer : public QTcpServer
{
public:
    AcceptingServer(std::function<void(qintptr)> accepted, QObject* parent)
        : QTcpServer(parent), m_accepted(std::move(accepted))
    { }

protected:
    // Qt's default would wrap the descriptor in a plain QTcpSocket and queue it as pending. This
    // override replaces that, so connections reach the callback and not nextPendingConnection().
    void incomingConnection(qintptr descriptor) override { m_accepted(descriptor); }

private:
    std::function<void(qintptr)> m_accepted;
};

QString hostText(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

QVariantMap deviceTable()
{
    return pvl::UserDefaults::standard().objectForKey(kDeviceTable).toMap();
}

// Replaces the whole table, so callers read it with deviceTable(), change their copy and store
// that. A change made between the two steps would be overwritten.
void storeDeviceTable(const QVariantMap& table)
{
    pvl::UserDefaults::standard().setObject(kDeviceTable, table);
    pvl::UserDefaults::standard().synchronize();
}

QString pwdWrongText()
{
    return kPwdWrong.repeated(19);
}

// Default for askToAllowDevice. It blocks in a modal alert until there is an answer, and callers
// must expect other events to be handled meanwhile.
bool askOnDesktop(const QString& deviceName)
{
    pvl::Desktop& desktop = pvl::desktop();
    // Without a user to answer, an unanswered question must not count as a yes.
    if (!desktop.userCanAnswerAlerts()) {
        PVLLog("PWDWRONG", "nobody can allow the device %1 on this session", deviceName);
        return false;
    }
    desktop.activateIgnoringOtherApps();
    pvl::AlertRequest alert;
    alert.style = pvl::AlertStyle::Informational;
    alert.messageText = QStringLiteral("Allow connection from device %1").arg(deviceName);
    alert.informativeText =
        QStringLiteral("Do you want to allow connections from the Pivolan Remote app running on the device named %1 ? "
                       "This device will be able to remote control this computer!\n If this message continues to "
                       "pop up, please delete and reinstall PVL Remote on your phone.")
            .arg(deviceName);
    alert.buttons = {QStringLiteral("YES"), QStringLiteral("NO")};
    const pvl::AlertResponse answer = desktop.runModalAlert(alert);
    desktop.activateIgnoringOtherApps();
    // Button 0 is YES, the first in the list above. The time-out is checked separately so that an
    // alert that ran out counts as a no whatever index it carries.
    return !answer.timedOut && answer.buttonIndex == 0;
}

void informOnDesktop(const QString& title, const QString& text)
{
    pvl::AlertRequest alert;
    alert.style = pvl::AlertStyle::Informational;
    alert.messageText = title;
    alert.informativeText = text;
    alert.buttons = {QStringLiteral("OK")};
    pvl::desktop().runModalAlert(alert);
}

} // namespace

// State of one accepted socket, owned by m_connections. It goes through accepted, secured and
// trusted, and may enter dropping on the way out. Erasing the record invalidates every pointer to
// it.
struct Brevaro::Connection
{
    QPointer<QSslSocket> socket;
    QHostAddress address;
    // The address as hostText() spells it; the key for failure counts and for matching datagrams.
    QString host;
    // Keeps bytes of an incomplete frame between reads, and whole frames that wait while the
    // question about a device is open.
    PVLRemoteFrames::Reader reader;
    // Set once the TLS handshake is done. Until then readFrames takes nothing from the socket.
    bool secured = false;
    // Set by trustSocket after the password matched and the device was allowed. Commands from the
    // phone and ordinary sends depend on it.
    bool trusted = false;
    // Leaving: nothing it sends is read any more.
    bool dropping = false;
    // Started on accept, so it covers the handshake as well as the pairing; cancelled when the
    // connection becomes trusted or closes.
    pvl::Timer unpairedTimeout;
    // Runs while written bytes wait to be sent.
    pvl::Timer writeTimeout;
    // Frames kept back, in order, until the server's answer to pairing is written.
    std::optional<QList<QByteArray>> held;
};

Brevaro::Brevaro(Neighbours neighbours, QObject* parent) : QObject(parent), m_n(std::move(neighbours))
{
    // Callers may supply their own callbacks, and the empty ones are filled in here, so pair() can
    // call them without a check.
    if (!m_n.askToAllowDevice)
        m_n.askToAllowDevice = &askOnDesktop;
    if (!m_n.tellPasswordMissing)
        m_n.tellPasswordMissing = [] {
            informOnDesktop(QStringLiteral("Remote password needed"),
                            QStringLiteral("A phone tried to connect to the Pivolan remote control. Phones can only "
                                           "connect once a remote password is set in the settings."));
        };
    if (!m_n.tellPasswordAdded)
        m_n.tellPasswordAdded = [] {
            informOnDesktop(QStringLiteral("Password Added"),
                            QStringLiteral("PVL Remote may report an error on first connect after changing the "
                                           "password. Please ignore this and just try to connect again."));
        };
    // Deferred callbacks hold this weak pointer and test it before they touch the object, since
    // they may run after it is destroyed.
    std::weak_ptr<int> alive = m_alive;
    auto& center = pvl::NotificationCenter::defaultCenter();
    m_defaultsObserver = pvl::ScopedObserver(center,
                                             center.addObserver(QLatin1String(pvl::UserDefaults::didChangeNotification),
                                                                nullptr, [this, alive](const pvl::Notification& n) {
                                                                    if (n.userInfo.value(QStringLiteral("key")) !=
                                                                        QLatin1String("PVRPassword"))
                                                                        return;
                                                                    // Runs on a later turn of the clock, so the defaults
                                                                    // are not changed again from inside their own change
                                                                    // notification.
                                                                    pvl::clock().callAfter(0, [this, alive] {
                                                                        if (!alive.expired())
                                                                            adoptPasswordFromDefaults();
                                                                    });
                                                                }));
    // The password loads asynchronously, and phones may send "pwd" before it is there. pair()
    // parks those requests, and they are replayed here. The service is announced again first
    // because its "pwd" flag depends on the loaded password.
    m_password.load([this, alive] {
        if (alive.expired())
            return;
        announce();
        // The list is emptied before the replay, so a request added during it goes to a fresh list
        // and does not disturb this loop.
        const auto pending = std::exchange(m_pendingPairings, {});
        for (const auto& [socket, dictionary] : pending) {
            // The phone may have left while its request waited; a socket without a record is
            // passed over.
            if (Connection* c = connectionFor(socket)) {
                pair(c, dictionary);
                // The request reaches the server as it would have on arrival, so that
                // the phone gets its answer.
                deliverArchive(socket, QStringLiteral("pwd"), dictionary);
            }
        }
    });
}

Brevaro::~Brevaro()
{
    disconnectClient();
}

// ---- publication

void Brevaro::publishWithServiceName(const QString& name, const QVariantMap& dictionary)
{
    m_isServer = true;
    m_givenServiceName = name;
    m_infoDict = dictionary;
    // Also cancels a publish timer still running, so two calls within 0.1 seconds lead to one
    // publishNow(), which uses the later name and dictionary.
    disconnectClient();
    std::weak_ptr<int> alive = m_alive;
    m_publishTimer = pvl::clock().callAfter(0.1, [this, alive] {
        if (!alive.expired())
            publishNow();
    });
}

// Tries the remembered port first, so the service keeps its port across runs where possible. If
// that fails, port 0 lets the system pick a free one. A remembered value outside 1 to 65535, such
// as 70000, counts as none and becomes 0.
bool Brevaro::listenOnChosenPort()
{
    const qint64 last = pvl::UserDefaults::standard().objectForKey(QStringLiteral("PVRLastPort")).toLongLong();
    const quint16 port = last >= 1 && last <= 65535 ? quint16(last) : 0;
    if (m_server->listen(m_n.listenAddress, port))
        return true;
    PVLLog("PVR", "port was already used by another application");
    return m_server->listen(m_n.listenAddress, 0);
}

void Brevaro::publishNow()
{
    m_server = new AcceptingServer([this](qintptr descriptor) { accepted(descriptor); }, this);
    const qint64 last = pvl::UserDefaults::standard().objectForKey(QStringLiteral("PVRLastPort")).toLongLong();
    const quint16 tried = last >= 1 && last <= 65535 ? quint16(last) : 0;
    const bool listening = listenOnChosenPort();
    if (listening)
        announce();
    m_udp = new QUdpSocket(this);
    // The datagram socket takes the number the TCP server really got, so both share one port: if
    // 5000 was remembered but taken and the system gave 51000, UDP binds 51000 too. Without a
    // listening server the remembered number is tried.
    const quint16 udpPort = listening ? m_server->serverPort() : tried;
    const bool bound = m_udp->bind(m_n.listenAddress, udpPort);
    if (bound)
        connect(m_udp, &QUdpSocket::readyRead, this, [this] { readDatagrams(); });
    else
        PVLLog("PVR", "the remote's datagram port %1 could not be bound: %2", udpPort, m_udp->errorString());
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    // Remembers the port in use for the next start. When the bind failed, the earlier number is
    // kept, or 0 if there was no valid one.
    defaults.setInteger(QStringLiteral("PVRLastPort"), bound ? m_udp->localPort() : tried);
    defaults.setString(QStringLiteral("PVRCurrentPort"), QString::number(m_server->serverPort()));
    defaults.setString(QStringLiteral("PVRCurrentIP"), getIPAddress());
    defaults.synchronize();
}

// Publishes the service description, and is called again whenever the "pwd" flag in it may have
// changed: after listening starts, after the password loads and after a new one is stored. Calls
// made before the server listens do nothing, so those callers need not check.
void Brevaro::announce()
{
    if (!m_n.publisher || !m_server || !m_server->isListening())
        return;
    pvl::ServiceDescription service;
    // A service name "abc" gives the type "_abc._tcp.".
    service.type = QStringLiteral("_%1._tcp.").arg(m_givenServiceName);
    service.port = m_server->serverPort();
    const QString version = pvl::UserDefaults::standard().objectForKey(QStringLiteral("version")).toString();
    const QString identifier = remoteUUID();
    // The text entries go out together or not at all: without a stored version the service is
    // published with its type and port alone.
    if (!version.isEmpty() && !identifier.isEmpty()) {
        service.txt.insert(QStringLiteral("PVLVersion"), version.toUtf8());
        service.txt.insert(QStringLiteral("PVLIdentifierX"), identifier.toUtf8());
        service.txt.insert(QStringLiteral("pwd"), m_password.isSet() ? "YES" : "NO");
    }
    m_n.publisher->publish(service);
}

// Returns the stored identifier of this computer and creates it on first use. A stored text
// shorter than two characters counts as missing. Later calls return the same value, as both the
// announcement and the "syx" answer carry it.
QString Brevaro::remoteUUID()
{
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    QString uuid = defaults.objectForKey(QStringLiteral("PVLRemoteUUID")).toString();
    if (uuid.size() < 2) {
        uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        defaults.setString(QStringLiteral("PVLRemoteUUID"), uuid);
    }
    return uuid;
}

// Takes the first IPv4 address that is not loopback, in the order the system lists them. With
// none, the text "error" is returned and ends up in the stored PVRCurrentIP.
QString Brevaro::getIPAddress()
{
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    return QStringLiteral("error");
}

quint16 Brevaro::tcpPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

quint16 Brevaro::udpPort() const
{
    return m_udp ? m_udp->localPort() : 0;
}

int Brevaro::trustedCount() const
{
    int n = 0;
    for (const auto& c : m_connections)
        n += c->trusted ? 1 : 0;
    return n;
}

// ---- connections

Brevaro::Connection* Brevaro::connectionFor(QSslSocket* socket) const
{
    if (!socket)
        return nullptr;
    for (const auto& c : m_connections)
        if (c->socket == socket)
            return c.get();
    return nullptr;
}

// Sets up the record, its time-out and the signal handlers. The socket starts unencrypted, and its
// data stays unread until startTLS() has been called and the handshake is done.
void Brevaro::accepted(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    auto c = std::make_unique<Connection>();
    c->socket = socket;
    c->address = socket->peerAddress();
    c->host = hostText(c->address);
    // Timers hold a QPointer because the socket may be deleted before they fire; a null one finds
    // no record and the callback ends.
    QPointer<QSslSocket> guard = socket;
    // A connection that has not paired in time is closed, so idle peers cannot pile up.
    c->unpairedTimeout = pvl::clock().callAfter(kUnpairedTimeoutSeconds, [this, guard] {
        Connection* conn = connectionFor(guard);
        if (!conn || conn->trusted)
            return;
        PVLLog("PVR", "closing a remote connection from %1 that did not pair", conn->host);
        guard->abort();
        // abort() may already have run closed() through the disconnected signal. The second call
        // then finds no record and does nothing, so both orders are fine.
        closed(guard);
    });
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        Connection* conn = connectionFor(socket);
        if (!conn)
            return;
        conn->secured = true;
        if (m_delegate)
            m_delegate->connectionDidSecure();
        // Phone data may have arrived together with the end of the handshake, so it is read at
        // once. The record is looked up again because the delegate call before it may have closed
        // the connection.
        readFrames(connectionFor(socket));
    });
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrames(connectionFor(socket)); });
    connect(socket, &QSslSocket::encryptedBytesWritten, this, [this, socket] { writesProgressed(socket); });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] { closed(socket); });
    connect(socket, &QSslSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        // An error that leaves the socket connected does not end the connection.
        if (socket->state() == QAbstractSocket::UnconnectedState)
            closed(socket);
    });
    // Copied before the move below empties c. The record must be in m_connections before the
    // delegate hears of the socket, or a startTLS() from that call would find nothing.
    const QString host = c->host;
    m_connections.push_back(std::move(c));
    if (m_delegate)
        m_delegate->connectionStarted(socket, host);
}

void Brevaro::startTLS(QSslSocket* socket, const QSslConfiguration& configuration)
{
    Connection* c = connectionFor(socket);
    // Encryption is started once per socket; a repeated call, or one for an unknown socket, is
    // ignored.
    if (!c || c->secured || socket->isEncrypted() || socket->mode() != QSslSocket::UnencryptedMode)
        return;
    socket->setSslConfiguration(configuration);
    socket->startServerEncryption();
}

// The one place where a single connection is removed, reached from signals, time-outs and frame
// overflow. The first call erases the record and tells the delegate; later ones for that socket
// return early, so the delegate hears of it once.
void Brevaro::closed(QSslSocket* socket)
{
    auto it = std::find_if(m_connections.begin(), m_connections.end(),
                           [socket](const auto& c) { return c->socket == socket; });
    if (it == m_connections.end())
        return;
    (*it)->unpairedTimeout.cancel();
    (*it)->writeTimeout.cancel();
    m_connections.erase(it);
    if (socket)
        deleteSocketLater(socket);
    if (m_delegate)
        m_delegate->connectionClosed();
}

void Brevaro::deleteSocketLater(QSslSocket* socket)
{
    // The question about a new device runs an event loop of its own inside a read of one
    // of these sockets: a socket deleted there would be gone when that read goes on. Its
    // deletion waits until the question is answered.
    if (m_alertOpen)
        m_closedWhileAsking.append(socket);
    else
        socket->deleteLater();
}

// Catches up after the question has closed, since readFrames() returned without reading while it
// was open. The sockets are copied first because handling a frame can remove records from
// m_connections.
void Brevaro::readAllPending()
{
    QList<QPointer<QSslSocket>> sockets;
    for (const auto& c : m_connections)
        sockets.append(c->socket);
    for (const QPointer<QSslSocket>& s : sockets)
        readFrames(connectionFor(s));
}

// Moves the available bytes into the reader and handles complete frames until one is incomplete.
// It does nothing before encryption, while dropping or while the question is open; the bytes then
// stay in the socket or the reader.
void Brevaro::readFrames(Connection* c)
{
    if (!c || !c->secured || c->dropping || m_alertOpen || !c->socket)
        return;
    QPointer<QSslSocket> socket = c->socket;
    c->reader.append(socket->readAll());
    for (;;) {
        // Handling the previous frame may have closed this connection, marked it as dropping or
        // opened the question, so all three are checked before the next frame.
        c = connectionFor(socket);
        if (!c || c->dropping || m_alertOpen)
            return;
        QByteArray payload;
        using Status = PVLRemoteFrames::Reader::Status;
        // Chosen anew for each frame: when a "pwd" frame makes the connection trusted, the next
        // frame in the same batch is already measured against the paired limit.
        const qint64 cap = c->trusted ? PVLRemoteFrames::kPairedFrameBytes : PVLRemoteFrames::kUnpairedFrameBytes;
        const Status status = c->reader.next(&payload, cap);
        if (status == Status::NeedMore)
            return;
        if (status == Status::Overflow) {
            PVLLog("PVR", "closing the remote connection from %1: a frame is larger than %2 bytes", c->host, cap);
            socket->abort();
            closed(socket);
            return;
        }
        if (status == Status::Invalid)
            continue;
        if (const auto command = PVLRemoteFrames::decodePayload(payload))
            handleFrame(c, *command);
    }
}

// Text commands count only on a trusted connection. Of the dictionary commands, "pwd" is the one
// acted on before trust, and it goes on to the delegate only if pairing succeeded.
void Brevaro::handleFrame(Connection* c, const PVLRemoteFrames::Command& command)
{
    QPointer<QSslSocket> socket = c->socket;
    if (command.isText) {
        if (c->trusted && m_delegate)
            m_delegate->didReadCommandWithString(command.command, command.string, socket, m_isServer);
        return;
    }
    if (command.command == QLatin1String("pwd"))
        pair(c, command.dictionary);
    // Passes the socket and not c, because pair() may have run an event loop in which the record
    // was erased.
    deliverArchive(socket, command.command, command.dictionary);
}

void Brevaro::deliverArchive(QSslSocket* socket, const QString& command, const QVariantMap& dictionary)
{
    const Connection* c = connectionFor(socket);
    if (c && c->trusted && !c->dropping && m_delegate)
        m_delegate->didReadCommandDictionary(command, dictionary, socket, m_isServer);
}

bool Brevaro::hostHasPairedConnection(const QHostAddress& host) const
{
    const QString text = hostText(host);
    for (const auto& c : m_connections)
        if (c->trusted && !c->dropping && c->host == text)
            return true;
    return false;
}

void Brevaro::readDatagrams()
{
    // m_udp is tested on each round because a delegate call can end in disconnectClient(), which
    // sets it to null.
    while (m_udp && m_udp->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udp->receiveDatagram(kMaxDatagramBytes);
        // The datagram is already off the queue here, so one from a host without a paired
        // connection is discarded and does not block those behind it.
        if (!hostHasPairedConnection(datagram.senderAddress()))
            continue;
        if (const auto command = PVLRemoteFrames::decodeDatagram(datagram.data()); command && m_delegate)
            m_delegate->didReadCommandWithString(command->command, command->string, nullptr, m_isServer);
    }
}

// ---- sending

void Brevaro::write(QSslSocket* socket, const QByteArray& frame, const QString& command, const char* tag)
{
    if (!socket || frame.size() <= 2)
        return;
    if (command != QLatin1String("n") && command != QLatin1String("m"))
        PVLLog(QLatin1String(tag), "%1", command);
    Connection* c = connectionFor(socket);
    if (c && c->held) {
        c->held->append(frame);
        return;
    }
    writeNow(socket, {frame});
}

// An empty list means holding with nothing queued yet, and no list means not holding. A second
// call keeps the frames already queued.
void Brevaro::holdFramesUntilAnswer(QSslSocket* socket)
{
    if (Connection* c = connectionFor(socket); c && !c->held)
        c->held.emplace();
}

void Brevaro::sendAnswerAndHeldFrames(const QString& command, const QVariant& dictionary, QSslSocket* socket)
{
    Connection* c = connectionFor(socket);
    if (!c)
        return;
    // Holding must end before the answer is sent, or write() would queue the answer too. With A
    // and B held, the phone receives the answer, then A, then B.
    const QList<QByteArray> held = std::exchange(c->held, std::nullopt).value_or(QList<QByteArray>());
    sendSecureCommandDictionary(command, dictionary, socket);
    writeNow(socket, held);
}

void Brevaro::writeNow(QSslSocket* socket, const QList<QByteArray>& frames)
{
    for (const QByteArray& frame : frames) {
        socket->write(frame);
        // A running time-out is left alone, so a steady stream of new frames cannot keep
        // postponing the moment a stalled peer is closed.
        if (Connection* c = connectionFor(socket); c && !c->writeTimeout.isValid())
            startWriteTimeout(c);
    }
}

void Brevaro::startWriteTimeout(Connection* c)
{
    QPointer<QSslSocket> guard = c->socket;
    c->writeTimeout = pvl::clock().callAfter(kWriteTimeoutSeconds, [this, guard] {
        Connection* conn = connectionFor(guard);
        // Both counts matter: the first covers plain bytes not yet encrypted, the second encrypted
        // bytes not yet handed to the network. With both at zero nothing is stuck.
        if (!conn || (guard->bytesToWrite() == 0 && guard->encryptedBytesToWrite() == 0))
            return;
        PVLLog("PVR", "closing the remote connection from %1: a write did not finish in time", conn->host);
        guard->abort();
        closed(guard);
    });
}

// Bytes went out: with nothing left the time-out ends; otherwise the next queued write
// begins now and gets its own time.
void Brevaro::writesProgressed(QSslSocket* socket)
{
    Connection* c = connectionFor(socket);
    if (!c)
        return;
    c->writeTimeout.cancel();
    if (socket->bytesToWrite() > 0 || socket->encryptedBytesToWrite() > 0)
        startWriteTimeout(c);
}

void Brevaro::sendSecureCommandWithString(const QString& command, const QString& string)
{
    for (const auto& c : m_connections)
        sendSecureCommandWithString(command, string, c->socket, false);
}

// ignoreSecurity lets a message go to a connection that is not trusted, as the wrong password
// reply must. It does not help for a socket without a record.
void Brevaro::sendSecureCommandWithString(const QString& command, const QString& string, QSslSocket* socket,
                                          bool ignoreSecurity)
{
    const Connection* c = connectionFor(socket);
    if (!c || !(c->trusted || ignoreSecurity))
        return;
    write(socket, PVLRemoteFrames::textFrame(command, string), command, "SCT");
}

void Brevaro::sendSecureCommandDictionary(const QString& command, const QVariant& dictionary)
{
    for (const auto& c : m_connections)
        sendSecureCommandDictionary(command, dictionary, c->socket);
}

void Brevaro::sendSecureCommandDictionary(const QString& command, const QVariant& dictionary, QSslSocket* socket)
{
    const Connection* c = connectionFor(socket);
    // Unlike text, a dictionary has no way around the trust check, so trustSocket() must set
    // trusted before it sends one.
    if (!c || !c->trusted || c->dropping)
        return;
    write(socket, PVLRemoteFrames::archiveFrame(command, dictionary), command, "SCD");
}

// ---- pairing

QString Brevaro::deviceKey(const QString& identifier)
{
    return PVLStringHelpers::md5(identifier);
}

void Brevaro::sendPwdWrong(QSslSocket* socket)
{
    sendSecureCommandWithString(kPwdWrong, pwdWrongText(), socket, true);
}

// Closes once pending bytes are out, as disconnectFromHost() waits for them where abort() would
// discard them. That call can lead straight to closed() and erase the record, so dropping is set
// before it and c is not used after it.
void Brevaro::dropAfterWrites(QSslSocket* socket)
{
    if (Connection* c = connectionFor(socket)) {
        // Frames kept back for a pairing answer count as pending writes.
        writeNow(socket, std::exchange(c->held, std::nullopt).value_or(QList<QByteArray>()));
        c->dropping = true;
        socket->disconnectFromHost();
    }
}

// Stops reading at once but leaves the connection open for kDropAfterWrongPasswordSeconds, so that
// the phone can receive the reply sent just before.
void Brevaro::dropLater(QSslSocket* socket)
{
    if (Connection* c = connectionFor(socket))
        c->dropping = true;
    QPointer<QSslSocket> guard = socket;
    std::weak_ptr<int> alive = m_alive;
    pvl::clock().callAfter(kDropAfterWrongPasswordSeconds, [this, alive, guard] {
        if (!alive.expired() && guard)
            dropAfterWrites(guard);
    });
}

// Decides on a "pwd" request in a fixed order: password loaded, password set, host not locked out,
// password right, device allowed. Each failed check ends the request, and the user is asked only
// after the password has matched.
void Brevaro::pair(Connection* c, const QVariantMap& dictionary)
{
    QPointer<QSslSocket> socket = c->socket;
    if (!m_password.loaded()) {
        m_pendingPairings.append({socket, dictionary});
        return;
    }
    const QString host = c->host;
    if (!m_password.isSet()) {
        PVLLog("PWDWRONG", "no remote password is set; the device at %1 cannot pair", host);
        sendPwdWrong(socket);
        dropLater(socket);
        // exchange() returns the old flag, so the user is told once in the life of this object,
        // however many phones try. The message is deferred because it may block in a modal alert.
        if (!std::exchange(m_toldPasswordMissing, true))
            pvl::clock().callAfter(0, m_n.tellPasswordMissing);
        return;
    }
    const QString identifier = dictionary.value(QStringLiteral("deviceIdentifier")).toString();
    // Counted per host text and not per connection, so reconnecting does not reset the count.
    HostFailures& failures = m_failures[host];
    const double now = pvl::clock().now();
    // Comes before the password check, so during a lockout even the right password is refused, and
    // attempts are not counted.
    if (failures.lockedUntil > now) {
        PVLLog("PWDWRONG", "the device at %1 is locked out after wrong passwords", host);
        sendPwdWrong(socket);
        dropLater(socket);
        return;
    }
    const QVariant given = dictionary.value(QStringLiteral("pwd"));
    if (given.typeId() != QMetaType::QString || !m_password.matches(given.toString())) {
        PVLLog("PWDWRONG", "wrong password from %1", host);
        sendPwdWrong(socket);
        if (++failures.wrong >= kWrongPasswordsBeforeLockout) {
            PVLLog("PWDWRONG", "disconnecting client because of wrong password");
            // The count restarts at zero together with the lockout. If it begins at 1000, attempts
            // are refused until 1000 + kLockoutSeconds, and the host then has its full number of
            // tries again.
            failures = HostFailures{0, now + kLockoutSeconds};
            if (!identifier.isEmpty()) {
                QVariantMap table = deviceTable();
                // Takes back an earlier permission for this identifier, so the user is asked again
                // even after the right password is given.
                table.insert(deviceKey(identifier), false);
                storeDeviceTable(table);
            }
        }
        dropLater(socket);
        return;
    }
    // Removes the entry that failures refers to, so that reference must not be used below this
    // line.
    m_failures.remove(host);

    const QVariantMap table = deviceTable();
    const QString key = deviceKey(identifier);
    if (!table.contains(key))
        PVLLog("PVR", "device not found");
    bool allowed = table.value(key).toBool();
    const QString deviceName = dictionary.value(QStringLiteral("deviceName")).toString();
    pvl::UserNotification note;
    note.title = QStringLiteral("Device connected");
    note.informativeText =
        QStringLiteral("PVL Remote installed on the device named \"%1\" just connected to this computer from IP %2")
            .arg(deviceName, host);
    note.playsDefaultSound = true;
    pvl::desktop().deliverUserNotification(note);
    if (!allowed) {
        // The question runs its own event loop, in which other sockets may have data or close. The
        // flag stops frames from being read, which also prevents a frame from opening a second
        // question, and makes deleteSocketLater() park closed sockets.
        m_alertOpen = true;
        allowed = m_n.askToAllowDevice(deviceName);
        m_alertOpen = false;
        for (const QPointer<QSslSocket>& gone : std::exchange(m_closedWhileAsking, {}))
            if (gone)
                gone->deleteLater();
        // Frames that came while the question was open are read now.
        QMetaObject::invokeMethod(
            this, [this] { readAllPending(); }, Qt::QueuedConnection);
    }
    // The phone may have left while the question was open, in which case c points to an erased
    // record. An answer for a connection that is gone has no effect.
    c = connectionFor(socket);
    if (!c || c->dropping)
        return;
    if (allowed)
        trustSocket(c, dictionary);
    else
        refuseSocket(c, dictionary);
}

// Marks the connection as trusted, settles which identifier the device is remembered by and
// confirms with "sx".
void Brevaro::trustSocket(Connection* c, const QVariantMap& dictionary)
{
    c->trusted = true;
    c->unpairedTimeout.cancel();
    QVariantMap table = deviceTable();
    const QString identifier = dictionary.value(QStringLiteral("deviceIdentifier")).toString();
    const float version = dictionary.value(QStringLiteral("version")).toFloat();
    // Version 18 with identifier "ABC" lands here: the entry for "ABC" is removed, a new
    // identifier ending in the suffix is stored as allowed, and the phone is told of it under
    // "NRI". Version 17 keeps "ABC" as its key. A missing version reads as 0 and is treated like
    // 17.
    if (version >= kNewIdentifierVersion && !identifier.endsWith(kIdentifierSuffix)) {
        table.remove(deviceKey(identifier));
        const QString issued = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + kIdentifierSuffix;
        table.insert(deviceKey(issued), true);
        sendSecureCommandDictionary(
            QStringLiteral("syx"),
            QVariantMap{{QStringLiteral("NRI"), issued}, {QStringLiteral("PVLIdentifierX"), remoteUUID()}}, c->socket);
    } else if (version < kNewIdentifierVersion) {
        if (!identifier.isEmpty())
            table.insert(deviceKey(identifier), true);
    } else if (!table.contains(deviceKey(identifier))) {
        table.insert(deviceKey(identifier), true);
    }
    sendSecureCommandWithString(QStringLiteral("sx"), QStringLiteral("sx"), c->socket, true);
    storeDeviceTable(table);
}

void Brevaro::refuseSocket(Connection* c, const QVariantMap& dictionary)
{
    PVLLog("PWDWRONG", "%1", c->host);
    sendPwdWrong(c->socket);
    QVariantMap table = deviceTable();
    const QString identifier = dictionary.value(QStringLiteral("deviceIdentifier")).toString();
    // An empty identifier is not stored, as all devices without one would share that entry.
    if (!identifier.isEmpty())
        table.insert(deviceKey(identifier), false);
    // May erase the record behind c, so only the local table is used afterwards.
    dropAfterWrites(c->socket);
    storeDeviceTable(table);
}

// ---- password and shutting down

void Brevaro::setPassword(const QString& digest)
{
    // An empty or unchanged digest is ignored, so setting the same password again does not
    // disconnect the phones.
    if (digest.trimmed().isEmpty() || m_password.matches(digest))
        return;
    if (!m_password.isSet() && m_n.tellPasswordAdded)
        m_n.tellPasswordAdded();
    std::weak_ptr<int> alive = m_alive;
    m_password.set(digest, [this, alive](bool ok) {
        if (alive.expired())
            return;
        if (!ok) {
            PVLLog("PVRERROR", "the remote password could not be stored in the keychain");
            return;
        }
        // Phones that paired with the previous password must pair again. This waits until the new
        // one is stored, so a failed store leaves them connected.
        disconnectAllClients();
        announce();
    });
}

// Takes a digest left in the defaults under PVRPassword and hands it to setPassword(). The entry
// is removed first, so it does not stay in the defaults; if the removal triggers another
// notification, the missing value ends that round.
void Brevaro::adoptPasswordFromDefaults()
{
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    const QVariant digest = defaults.objectForKey(QStringLiteral("PVRPassword"));
    if (!digest.isValid() || !m_password.loaded())
        return;
    defaults.removeObjectForKey(QStringLiteral("PVRPassword"));
    defaults.synchronize();
    setPassword(digest.toString());
}

void Brevaro::disconnectAllClients()
{
    // Collected first because dropping a connection can erase its record while m_connections is
    // being walked.
    QList<QPointer<QSslSocket>> trusted;
    for (const auto& c : m_connections)
        if (c->trusted)
            trusted.append(c->socket);
    for (const QPointer<QSslSocket>& s : trusted)
        dropAfterWrites(s);
}

// Shared by the destructor and by publishing, and usable when nothing is open. It stops new
// connections first and then ends the existing ones at once, without waiting for pending bytes.
void Brevaro::disconnectClient()
{
    m_publishTimer.cancel();
    if (m_n.publisher)
        m_n.publisher->unpublish();
    if (m_udp) {
        m_udp->close();
        m_udp->deleteLater();
        m_udp = nullptr;
    }
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    // With the list already empty and the signals disconnected below, abort() cannot re-enter
    // closed() and change the list during the loop. The delegate is therefore not told of these
    // closings.
    const auto connections = std::exchange(m_connections, {});
    for (const auto& c : connections) {
        c->unpairedTimeout.cancel();
        if (c->socket) {
            c->socket->disconnect(this);
            c->socket->abort();
            deleteSocketLater(c->socket);
        }
    }
    m_pendingPairings.clear();
}
