// The phone remote's transport over loopback with a phone written from the protocol:
// framing both ways, pairing with the password, the trust gates, the time-outs on the
// virtual clock and the port kept between runs.

#include "../../common/PvlTest.h"
#include "RemoteTestSupport.h"

#include "input/devices/Brevaro.h"
#include "platform/bonjour/ServicePublisher.h"
#include "platform/plist/PropertyList.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>

using namespace RemoteTest;

namespace {

struct RecordingDelegate : BrevaroDelegate
{
    void didReadCommandDictionary(const QString& command, const QVariantMap& dictionary, QSslSocket*, bool) override
    {
        archives.append({command, dictionary});
    }
    void didReadCommandWithString(const QString& command, const QString& string, QSslSocket* socket, bool) override
    {
        texts.append({command, string});
        datagram.append(socket == nullptr);
    }
    void connectionStarted(QSslSocket* socket, const QString&) override
    {
        sockets.append(socket);
        if (secure)
            transport->startTLS(socket, serverTls());
    }
    void connectionDidSecure() override { ++secured; }
    void connectionClosed() override { ++closed; }

    Brevaro* transport = nullptr;
    bool secure = true;
    // The server's side of every connection.
    QList<QPointer<QSslSocket>> sockets;
    QList<QPair<QString, QVariantMap>> archives;
    QList<QPair<QString, QString>> texts;
    QList<bool> datagram;
    int secured = 0;
    int closed = 0;
};

struct RecordingPublisher : pvl::ServicePublisher
{
    void publish(const pvl::ServiceDescription& s) override { published.append(s); }
    void unpublish() override { ++unpublished; }
    QList<pvl::ServiceDescription> published;
    int unpublished = 0;
};

class RemoteTransportTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        serverTls();
        pvl::Keychain::setShared(&keychain);
        defaults->setString(QStringLiteral("version"), QStringLiteral("3.1"));
    }
    void TearDown() override
    {
        transport.reset();
        processEvents();
        pvl::Keychain::setShared(nullptr);
        PvlTest::TearDown();
    }

    // A transport listening on loopback, with the password (if any) set first.
    void start(const QString& password = QStringLiteral("secret"))
    {
        if (!password.isEmpty())
            defaults->setString(QStringLiteral("PVRPassword"), md5Hex(password));
        Brevaro::Neighbours n;
        n.publisher = &publisher;
        n.listenAddress = QHostAddress::LocalHost;
        if (!askOnDesktop)
            n.askToAllowDevice = [this](const QString& name) {
                asked.append(name);
                if (whileAsking)
                    whileAsking();
                return allow;
            };
        n.tellPasswordMissing = [this] { ++toldMissing; };
        n.tellPasswordAdded = [] {};
        transport = std::make_unique<Brevaro>(n);
        delegate.transport = transport.get();
        transport->setDelegate(&delegate);
        transport->publishWithServiceName(QStringLiteral("pvlremote"), {});
        advance(0.1);
        ASSERT_NE(transport->tcpPort(), 0);
    }

    std::unique_ptr<Phone> connectPhone()
    {
        auto phone = std::make_unique<Phone>();
        EXPECT_TRUE(phone->connect(transport->tcpPort()));
        EXPECT_TRUE(pvlWaitUntil([&] { return delegate.secured > 0; }));
        return phone;
    }

    // Sends the pairing request and returns the first answer.
    std::optional<PVLRemoteFrames::Command> pair(Phone& phone, const QVariantMap& request)
    {
        phone.send(phoneArchive(QStringLiteral("pwd"), request));
        return phone.next();
    }

    QVariantMap deviceTable() const
    {
        return defaults->objectForKey(QStringLiteral("PVLRemoteDeviceDictionary")).toMap();
    }

    pvl::InMemoryKeychain keychain;
    RecordingPublisher publisher;
    RecordingDelegate delegate;
    std::unique_ptr<Brevaro> transport;
    QStringList asked;
    bool allow = true;
    // The question goes to the (simulated) desktop as an alert.
    bool askOnDesktop = false;
    // Runs while the question is open, as the user takes their time.
    std::function<void()> whileAsking;
    int toldMissing = 0;
};

const QString kPwdWrong152 = QStringLiteral("pwdWrong").repeated(19);

// A keychain that answers reads only when told, as a keyring daemon on a busy machine
// answers late.
class LateReadingKeychain : public pvl::InMemoryKeychain
{
public:
    void readGenericPassword(const QString& service, const QString& account, ReadCallback done) override
    {
        m_reads.append(
            [this, service, account, done] { InMemoryKeychain::readGenericPassword(service, account, done); });
    }
    void answerReads()
    {
        for (const auto& read : std::exchange(m_reads, {}))
            read();
    }

private:
    QList<std::function<void()>> m_reads;
};

TEST_F(RemoteTransportTest, APairingThatCameBeforeThePasswordWasReadReachesTheServerAfterwards)
{
    // The password was set in an earlier run: it is in the keychain, which answers late.
    LateReadingKeychain late;
    late.writeGenericPassword(QLatin1String(PVLRemotePassword::kKeychainService),
                              QLatin1String(PVLRemotePassword::kKeychainAccount),
                              PVLRemotePassword::recordFor(md5Hex(QStringLiteral("secret")), "salt-of-16-bytes"));
    pvl::Keychain::setShared(&late);
    start(QString());
    auto phone = connectPhone();
    phone->send(phoneArchive(QStringLiteral("pwd"), pairing(QStringLiteral("secret"))));
    ASSERT_TRUE(pvlWaitUntil([&] { return transport->waitingPairings() == 1; }));
    EXPECT_TRUE(delegate.archives.isEmpty());

    late.answerReads();
    const auto frame = phone->next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->command, QStringLiteral("sx"));
    // The server receives the request it answers (with its list), as after any pairing.
    ASSERT_EQ(delegate.archives.size(), 1);
    EXPECT_EQ(delegate.archives.first().first, QStringLiteral("pwd"));
    transport.reset();
}

TEST_F(RemoteTransportTest, PairingAnswersAsTheProtocolSays)
{
    struct Row
    {
        const char* name;
        QString password; // set on the Mac ("" none)
        QString sent; // typed on the phone
        QVariant version;
        QString device;
        bool storedTrusted; // the device table already says YES
        bool userAllows;
        QStringList answers; // commands the phone receives in order
        bool paired;
        bool asks;
    };
    const QList<Row> rows = {
        {"no password set", "", "anything", 17, "phone-a", true, true, {"pwdWrong"}, false, false},
        {"wrong password", "secret", "guess", 17, "phone-a", true, true, {"pwdWrong"}, false, false},
        {"right, trusted device", "secret", "secret", 17, "phone-a", true, true, {"sx", "28"}, true, false},
        {"right, new device allowed", "secret", "secret", 17, "phone-b", false, true, {"sx", "28"}, true, true},
        {"right, new device refused", "secret", "secret", 17, "phone-c", false, false, {"pwdWrong"}, false, true},
        {"version 18 without the suffix",
         "secret",
         "secret",
         18,
         "phone-d",
         true,
         true,
         {"syx", "sx", "28"},
         true,
         false},
        {"version 18 as text with the suffix",
         "secret",
         "secret",
         QStringLiteral("18.2"),
         "phone-epvlremote",
         true,
         true,
         {"sx", "28"},
         true,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        transport.reset();
        processEvents();
        defaults->removeObjectForKey(QStringLiteral("PVLRemoteDeviceDictionary"));
        keychain.deleteGenericPassword(QLatin1String(PVLRemotePassword::kKeychainService),
                                       QLatin1String(PVLRemotePassword::kKeychainAccount));
        delegate = RecordingDelegate();
        asked.clear();
        toldMissing = 0;
        if (row.storedTrusted)
            defaults->setObject(QStringLiteral("PVLRemoteDeviceDictionary"), QVariantMap{{md5Hex(row.device), true}});
        start(row.password);
        allow = row.userAllows;
        auto phone = connectPhone();
        QVariantMap request = pairing(row.sent, row.device, row.version);
        if (row.password.isEmpty())
            request.insert(QStringLiteral("pwd"), QString());
        phone->send(phoneArchive(QStringLiteral("pwd"), request));
        QStringList got;
        std::optional<PVLRemoteFrames::Command> first;
        for (int i = 0; i < row.answers.size(); ++i) {
            if (row.answers.at(i) == QLatin1String("28"))
                break; // sent by the server, not the transport
            auto frame = phone->next();
            ASSERT_TRUE(frame);
            got.append(frame->command);
            if (frame->command == QLatin1String("pwdWrong")) {
                EXPECT_EQ(frame->string, kPwdWrong152);
            }
            if (frame->command == QLatin1String("syx")) {
                const QString issued = frame->dictionary.value(QStringLiteral("NRI")).toString();
                EXPECT_TRUE(issued.endsWith(QLatin1String("pvlremote")));
                EXPECT_EQ(frame->dictionary.value(QStringLiteral("PVLIdentifierX")),
                          defaults->objectForKey(QStringLiteral("PVLRemoteUUID")));
                processEvents();
                EXPECT_EQ(deviceTable().value(md5Hex(issued)), QVariant(true));
                EXPECT_FALSE(deviceTable().contains(md5Hex(row.device)));
            }
        }
        QStringList expected = row.answers;
        expected.removeAll(QStringLiteral("28"));
        EXPECT_EQ(got, expected);
        EXPECT_EQ(asked.size(), row.asks ? 1 : 0);
        EXPECT_EQ(transport->trustedCount(), row.paired ? 1 : 0);
        // The pairing request reaches the server only on a paired connection.
        ASSERT_TRUE(pvlWaitUntil([&] { return !row.paired || !delegate.archives.isEmpty(); }));
        EXPECT_EQ(delegate.archives.size(), row.paired ? 1 : 0);
        if (row.name == QLatin1String("right, new device refused")) {
            EXPECT_EQ(deviceTable().value(md5Hex(row.device)), QVariant(false));
        }
        if (!row.paired && row.userAllows) {
            // Dropped 0.3 s after the answer, not before.
            advance(0.25);
            EXPECT_TRUE(phone->connected());
            advance(0.1);
            EXPECT_TRUE(phone->closedByPeer());
        } else if (!row.paired) {
            EXPECT_TRUE(phone->closedByPeer());
        }
        EXPECT_EQ(toldMissing, row.password.isEmpty() ? 1 : 0);
    }
}

TEST_F(RemoteTransportTest, APhoneThatLeavesWhileTheQuestionIsOpenIsForgottenWhateverTheAnswer)
{
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer ? "allowed" : "refused");
        transport.reset();
        processEvents();
        defaults->removeObjectForKey(QStringLiteral("PVLRemoteDeviceDictionary"));
        delegate = RecordingDelegate();
        asked.clear();
        start();
        allow = answer;
        auto phone = connectPhone();
        // The question on screen runs an event loop of its own, as a modal alert does;
        // the phone goes away meanwhile and the user answers only after that.
        bool leftWhileAsking = false;
        whileAsking = [&] {
            phone->socket.disconnectFromHost();
            QEventLoop modal;
            QTimer poll;
            const QDeadlineTimer limit(30000);
            QObject::connect(&poll, &QTimer::timeout, &modal, [&] {
                if (delegate.closed > 0 || limit.hasExpired()) {
                    leftWhileAsking = delegate.closed > 0;
                    // Whatever the departure left to do in this loop is done before it ends.
                    QMetaObject::invokeMethod(&modal, &QEventLoop::quit, Qt::QueuedConnection);
                    poll.stop();
                }
            });
            poll.start(0);
            modal.exec();
        };
        phone->send(phoneArchive(QStringLiteral("pwd"), pairing(QStringLiteral("secret"), QStringLiteral("leaver"))));
        ASSERT_TRUE(pvlWaitUntil([&] { return !asked.isEmpty(); }));
        EXPECT_TRUE(leftWhileAsking);
        whileAsking = {};
        // Still serving: the departed phone holds nothing, another one pairs.
        processEvents();
        EXPECT_EQ(transport->connectedCount(), 0);
        ASSERT_TRUE(pvlWaitUntil([&] { return delegate.sockets.value(0).isNull(); }));
        defaults->setObject(QStringLiteral("PVLRemoteDeviceDictionary"), QVariantMap{{md5Hex("next"), true}});
        auto next = connectPhone();
        const auto frame = pair(*next, pairing(QStringLiteral("secret"), QStringLiteral("next")));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->command, "sx");
    }
}

TEST_F(RemoteTransportTest, SixWrongPasswordsLockTheHostOutForFiveMinutes)
{
    start();
    for (int i = 0; i < Brevaro::kWrongPasswordsBeforeLockout; ++i) {
        auto phone = connectPhone();
        auto answer = pair(*phone, pairing(QStringLiteral("wrong%1").arg(i)));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->command, QStringLiteral("pwdWrong"));
        advance(0.3);
        EXPECT_TRUE(phone->closedByPeer());
    }
    EXPECT_EQ(deviceTable().value(md5Hex(QStringLiteral("device-1"))), QVariant(false));
    // Even the right password is refused while the host is locked out.
    {
        auto phone = connectPhone();
        auto answer = pair(*phone, pairing(QStringLiteral("secret")));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->command, QStringLiteral("pwdWrong"));
        advance(0.3);
        EXPECT_TRUE(phone->closedByPeer());
    }
    // The listener still serves: the transport was not switched off.
    advance(Brevaro::kLockoutSeconds);
    auto phone = connectPhone();
    auto answer = pair(*phone, pairing(QStringLiteral("secret")));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->command, QStringLiteral("sx"));
    EXPECT_EQ(transport->trustedCount(), 1);
}

// A new phone's pairing is asked about and told of in this system's words: this
// computer and the phone.
TEST_F(RemoteTransportTest, PairingTextsSpeakOfThisComputerAndThePhone)
{
    askOnDesktop = true;
    start();
    auto phone = connectPhone();
    phone->send(phoneArchive(QStringLiteral("pwd"), pairing(QStringLiteral("secret"), QStringLiteral("phone-f"), 17)));
    ASSERT_TRUE(pvlWaitUntil([&] { return transport->trustedCount() == 1; }));
    const QList<pvl::AlertRequest> alerts = desktop.alertsShown();
    const QList<pvl::UserNotification> notes = desktop.userNotificationsShown();
    ASSERT_EQ(alerts.size(), 1);
    ASSERT_EQ(notes.size(), 1);
    for (const QString& text : {alerts.first().informativeText, notes.first().informativeText}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.contains(QLatin1String("this computer")));
        for (const char* other : {"Mac", "iPhone", "iPad"})
            EXPECT_FALSE(text.contains(QLatin1String(other))) << other;
    }
    EXPECT_TRUE(alerts.first().informativeText.contains(QLatin1String("your phone")));
}

TEST_F(RemoteTransportTest, OnlyAPairedConnectionIsHeardAndServed)
{
    start();
    auto stranger = connectPhone();
    // Before pairing: text and archive commands do not count, frames are not written.
    stranger->send(phoneText(QStringLiteral("2"), QString()));
    stranger->send(phoneArchive(QStringLiteral("27"), {}));
    transport->sendSecureCommandWithString(QStringLiteral("26"), QStringLiteral("x"));
    QUdpSocket udp;
    udp.writeDatagram("::2::", QHostAddress::LocalHost, transport->udpPort());

    auto phone = connectPhone();
    ASSERT_EQ(pair(*phone, pairing(QStringLiteral("secret")))->command, QStringLiteral("sx"));
    phone->send(phoneText(QStringLiteral("3"), QStringLiteral("after")));
    ASSERT_TRUE(pvlWaitUntil([&] { return !delegate.texts.isEmpty(); }));
    EXPECT_EQ(delegate.texts, (QList<QPair<QString, QString>>{{"3", "after"}}));
    EXPECT_EQ(delegate.archives.size(), 1); // the pairing request only

    // Datagrams count while a paired connection from the host is open.
    udp.writeDatagram("::13::{1, 2}", QHostAddress::LocalHost, transport->udpPort());
    ASSERT_TRUE(pvlWaitUntil([&] { return delegate.texts.size() == 2; }));
    EXPECT_EQ(delegate.texts.last(), (QPair<QString, QString>{"13", "{1, 2}"}));
    EXPECT_TRUE(delegate.datagram.last());

    // Sending to all reaches the paired connection only.
    transport->sendSecureCommandWithString(QStringLiteral("a"), QString());
    auto frame = phone->next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->command, QStringLiteral("a"));
    stranger->buffer.append(stranger->socket.readAll());
    EXPECT_FALSE(stranger->take());

    // Once it closes, its host's datagrams no longer count.
    phone->socket.disconnectFromHost();
    ASSERT_TRUE(pvlWaitUntil([&] { return transport->trustedCount() == 0; }));
    EXPECT_GE(delegate.closed, 1);
    udp.writeDatagram("::13::{3, 4}", QHostAddress::LocalHost, transport->udpPort());
    // Datagrams are handled in order: once the one sent after a new pairing arrives, the
    // one before it was dropped.
    auto next = connectPhone();
    ASSERT_EQ(pair(*next, pairing(QStringLiteral("secret")))->command, QStringLiteral("sx"));
    udp.writeDatagram("::13::{5, 6}", QHostAddress::LocalHost, transport->udpPort());
    ASSERT_TRUE(pvlWaitUntil([&] { return delegate.texts.size() >= 3; }));
    EXPECT_EQ(delegate.texts.size(), 3);
    EXPECT_EQ(delegate.texts.last(), (QPair<QString, QString>{"13", "{5, 6}"}));

    // The stranger is closed 30 s after it connected without pairing.
    EXPECT_TRUE(stranger->connected());
    advance(Brevaro::kUnpairedTimeoutSeconds);
    EXPECT_TRUE(stranger->closedByPeer());
}

TEST_F(RemoteTransportTest, FramesAreReadWhateverTheirBytes)
{
    start();
    auto phone = connectPhone();
    ASSERT_EQ(pair(*phone, pairing(QStringLiteral("secret")))->command, QStringLiteral("sx"));

    // A stream that holds CR LF itself is read on to the next CR LF.
    QByteArray withCrLf;
    QString text;
    for (int seed = 0; withCrLf.isEmpty() && seed < 100000; ++seed) {
        text = QStringLiteral("::14::%1").arg(seed);
        const QByteArray stream = PVLPresetGzip::compress(text.toUtf8()).value();
        if (stream.contains("\r\n"))
            withCrLf = stream + "xx\r\n";
    }
    ASSERT_FALSE(withCrLf.isEmpty());
    // Undecodable frames, a text of too few parts and a split write around good frames.
    const QByteArray frames = phoneFrame("not an archive") + QByteArray("garbage\r\n") + phoneText("1", "{1, 1}") +
        phoneFrame("::onlyone") + withCrLf + phoneText("2", QString());
    phone->send(frames.left(7));
    processEvents();
    phone->send(frames.mid(7));
    ASSERT_TRUE(pvlWaitUntil([&] { return delegate.texts.size() == 3; }));
    EXPECT_EQ(delegate.texts.at(0), (QPair<QString, QString>{"1", "{1, 1}"}));
    EXPECT_EQ(delegate.texts.at(1), (QPair<QString, QString>{"14", text.mid(6)}));
    EXPECT_EQ(delegate.texts.at(2), (QPair<QString, QString>{"2", ""}));

    // Archives the Mac sends hold plain property-list kinds only.
    transport->sendSecureCommandDictionary(
        QStringLiteral("26"),
        QVariantMap{{"pid", 42}, {"size", qint64(5) << 30}, {"list", QStringList{"a"}}, {"f", 1.5f}});
    auto frame = phone->next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->command, QStringLiteral("26"));
    EXPECT_EQ(frame->dictionary.value("pid").typeId(), QMetaType::LongLong);
    EXPECT_EQ(frame->dictionary.value("size").toLongLong(), qint64(5) << 30);
    EXPECT_EQ(frame->dictionary.value("list").typeId(), QMetaType::QVariantList);
    EXPECT_EQ(frame->dictionary.value("f").typeId(), QMetaType::Double);
}

TEST_F(RemoteTransportTest, AWriteThePhoneDoesNotTakeClosesTheConnectionAfterTwentySeconds)
{
    start();
    auto phone = connectPhone();
    ASSERT_EQ(pair(*phone, pairing(QStringLiteral("secret")))->command, QStringLiteral("sx"));

    // A phone that reads: its frames go out and nothing times out.
    transport->sendSecureCommandWithString(QStringLiteral("a"), QStringLiteral("small"));
    ASSERT_TRUE(phone->next());
    advance(Brevaro::kWriteTimeoutSeconds + 1);
    EXPECT_TRUE(phone->connected());
    EXPECT_EQ(transport->trustedCount(), 1);

    // A phone that stopped reading: once the socket buffers are full, the write waits.
    phone->socket.setReadBufferSize(1024);
    QByteArray noise(24 << 20, Qt::Uninitialized);
    quint32 x = 12345;
    for (char& ch : noise) {
        x = x * 1103515245u + 12345u;
        ch = char('!' + (x >> 16) % 90);
    }
    transport->sendSecureCommandWithString(QStringLiteral("a"), QString::fromLatin1(noise));
    // Let the event loop push what the kernel takes; the rest stays queued.
    for (int i = 0; i < 50; ++i)
        processEvents();
    advance(Brevaro::kWriteTimeoutSeconds - 1);
    EXPECT_EQ(transport->trustedCount(), 1);
    advance(1.5);
    EXPECT_EQ(transport->trustedCount(), 0);
    // Reading again, the phone finds the connection closed.
    phone->socket.setReadBufferSize(0);
    EXPECT_TRUE(pvlWaitUntil([&] {
        phone->socket.readAll();
        return !phone->connected();
    }));
}

TEST_F(RemoteTransportTest, AnOversizedFrameBeforePairingClosesTheConnection)
{
    start();
    auto phone = connectPhone();
    phone->send(QByteArray(PVLRemoteFrames::kUnpairedFrameBytes + 10, 'a'));
    EXPECT_TRUE(phone->closedByPeer());
    // A frame that inflates beyond the cap is dropped, and the connection is read on.
    auto other = connectPhone();
    other->send(phoneFrame(QByteArray(PVLRemoteFrames::kUnpairedFrameBytes + 10, ':')));
    EXPECT_EQ(pair(*other, pairing(QStringLiteral("secret")))->command, QStringLiteral("sx"));
}

TEST_F(RemoteTransportTest, ThePortIsKeptAndTheServiceAnnounced)
{
    // A free port remembered from the last run is used again, for TCP and UDP.
    quint16 free = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        free = probe.serverPort();
    }
    defaults->setInteger(QStringLiteral("PVRLastPort"), free);
    start();
    EXPECT_EQ(transport->tcpPort(), free);
    EXPECT_EQ(transport->udpPort(), free);
    EXPECT_EQ(defaults->objectForKey(QStringLiteral("PVRCurrentPort")).toString(), QString::number(free));
    ASSERT_FALSE(publisher.published.isEmpty());
    const pvl::ServiceDescription& s = publisher.published.last();
    EXPECT_EQ(s.type, QStringLiteral("_pvlremote._tcp."));
    EXPECT_EQ(s.port, free);
    EXPECT_EQ(s.txt.value("pwd"), QByteArray("YES"));
    EXPECT_EQ(s.txt.value("PVLVersion"), QByteArray("3.1"));
    EXPECT_EQ(s.txt.value("PVLIdentifierX").size(), 36);

    // A taken port: any free one, remembered for the next run.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    transport.reset();
    defaults->setInteger(QStringLiteral("PVRLastPort"), holder.serverPort());
    start(QString());
    EXPECT_NE(transport->tcpPort(), holder.serverPort());
    EXPECT_EQ(defaults->objectForKey(QStringLiteral("PVRLastPort")).toLongLong(), transport->udpPort());
}

TEST_F(RemoteTransportTest, ThePasswordLivesHashedInTheKeychain)
{
    start();
    // The digest left the defaults for the keychain, salted and stretched.
    EXPECT_FALSE(defaults->objectForKey(QStringLiteral("PVRPassword")).isValid());
    const auto record = keychain.item(QLatin1String(PVLRemotePassword::kKeychainService),
                                      QLatin1String(PVLRemotePassword::kKeychainAccount));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->startsWith(QLatin1String("pbkdf2-sha256:")));
    EXPECT_FALSE(record->contains(md5Hex(QStringLiteral("secret"))));
    EXPECT_TRUE(transport->password().matches(md5Hex(QStringLiteral("secret")).toUpper()));
    EXPECT_FALSE(transport->password().matches(md5Hex(QStringLiteral("Secret"))));

    // A new password drops paired phones and is the only one that pairs afterwards;
    // an empty one changes nothing.
    auto phone = connectPhone();
    ASSERT_EQ(pair(*phone, pairing(QStringLiteral("secret")))->command, QStringLiteral("sx"));
    transport->setPassword(md5Hex(QStringLiteral("new")));
    EXPECT_TRUE(phone->closedByPeer());
    transport->setPassword(QString());
    EXPECT_TRUE(transport->password().matches(md5Hex(QStringLiteral("new"))));
    auto again = connectPhone();
    EXPECT_EQ(pair(*again, pairing(QStringLiteral("new")))->command, QStringLiteral("sx"));

    // A digest the settings page writes into the defaults moves into the keychain.
    defaults->setString(QStringLiteral("PVRPassword"), md5Hex(QStringLiteral("third")));
    advance(0);
    EXPECT_TRUE(transport->password().matches(md5Hex(QStringLiteral("third"))));
    EXPECT_FALSE(defaults->objectForKey(QStringLiteral("PVRPassword")).isValid());
}

TEST(RemoteFramesTest, ArchivesOfThePhonesOwnPlistWriterAndOfTheCodecDecode)
{
    const QVariantMap dictionary{{"folder", "/tmp"}, {"index", qint64(12)}};
    const QVariantMap plain{{"b", QVariantList{"c", dictionary}}};
    for (const QByteArray& bytes :
         {pvl::PropertyList::serialize(plain), pvl::Archive::archivedDataWithRootObject(plain)}) {
        const auto command = PVLRemoteFrames::decodePayload(bytes);
        ASSERT_TRUE(command);
        EXPECT_FALSE(command->isText);
        EXPECT_EQ(command->command, QStringLiteral("c"));
        EXPECT_EQ(command->dictionary, dictionary);
    }
    for (const QVariant& bad :
         {QVariant(QVariantMap{{"b", "c"}}), QVariant(QVariantList{"c"}), QVariant(QVariantMap{{"b", QVariantList{}}})})
        EXPECT_FALSE(PVLRemoteFrames::decodePayload(pvl::PropertyList::serialize(bad)));
}

TEST(RemoteFramesTest, ReaderTable)
{
    using Status = PVLRemoteFrames::Reader::Status;
    struct Row
    {
        const char* name;
        QByteArray bytes;
        QList<Status> statuses;
    };
    const QByteArray good = phoneText("1", "x");
    const QList<Row> rows = {
        {"one frame", good, {Status::Frame, Status::NeedMore}},
        {"two frames", good + good, {Status::Frame, Status::Frame, Status::NeedMore}},
        {"half a frame", good.left(good.size() - 3), {Status::NeedMore}},
        {"bare CR LF", "\r\n" + good, {Status::Invalid, Status::Frame, Status::NeedMore}},
        {"garbage line", "zzzzzz\r\n" + good, {Status::Invalid, Status::Frame, Status::NeedMore}},
        {"no CR LF beyond the cap", QByteArray(200, 'a'), {Status::Overflow}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PVLRemoteFrames::Reader reader;
        reader.append(row.bytes);
        QList<Status> got;
        QByteArray payload;
        for (int i = 0; i < row.statuses.size(); ++i)
            got.append(reader.next(&payload, 100));
        EXPECT_EQ(got, row.statuses);
    }
}

} // namespace
