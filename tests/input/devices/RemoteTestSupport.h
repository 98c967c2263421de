#pragma once

// A phone written from the protocol: connects with TLS over loopback, sends frames the
// way the phone app does (gzip stream, two padding bytes, CR LF) and decodes what the
// program sends back. Socket events are waited for with pvlWaitUntil; time-outs of the
// program run on the virtual clock.

#include "../../common/PvlWaitUntil.h"

#include "input/devices/PVLRemoteFrames.h"
#include "platform/archive/Archive.h"
#include "platform/keychain/Keychain.h"
#include "platform/keychain/Tessary.h"
#include "presets/PVLPresetGzip.h"

#include <QCryptographicHash>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <optional>

namespace RemoteTest {

// One TLS identity for the whole test program (made once with openssl).
inline const QSslConfiguration& serverTls()
{
    static const QSslConfiguration tls = [] {
        pvl::InMemoryKeychain keychain;
        pvl::Keychain* before = &pvl::Keychain::shared();
        pvl::Keychain::setShared(&keychain);
        std::optional<pvl::Tessary::Identity> identity;
        pvl::Tessary::identityCreatingIfNeeded([&](const auto& made) { identity = made; });
        pvl::Keychain::setShared(before);
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        if (identity) {
            c.setLocalCertificate(identity->certificate);
            c.setPrivateKey(identity->key);
        }
        c.setPeerVerifyMode(QSslSocket::VerifyNone);
        return c;
    }();
    return tls;
}

inline QString md5Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// The phone's framing: stream, two bytes the reader ignores, CR LF.
inline QByteArray phoneFrame(const QByteArray& payload)
{
    return PVLPresetGzip::compress(payload).value() + QByteArray("xx\r\n");
}

inline QByteArray phoneText(const QString& command, const QString& string)
{
    return phoneFrame(QStringLiteral("::%1::%2").arg(command, string).toUtf8());
}

inline QByteArray phoneArchive(const QString& command, const QVariantMap& dictionary)
{
    return phoneFrame(pvl::Archive::archivedDataWithRootObject(
        QVariantMap{{QStringLiteral("b"), QVariantList{command, dictionary}}}));
}

inline QVariantMap pairing(const QString& password, const QString& device = QStringLiteral("device-1"),
                           const QVariant& version = 17)
{
    return {{QStringLiteral("pwd"), md5Hex(password)},
            {QStringLiteral("deviceIdentifier"), device},
            {QStringLiteral("deviceName"), QStringLiteral("Test Phone")},
            {QStringLiteral("version"), version}};
}

class Phone
{
public:
    bool connect(quint16 port)
    {
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.setSslConfiguration(c);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        return pvlWaitUntil([this] { return socket.isEncrypted(); }, 30000);
    }
    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    // The next frame the program sent, waiting for it; nothing when none came.
    std::optional<PVLRemoteFrames::Command> next(int timeoutMs = 20000)
    {
        std::optional<PVLRemoteFrames::Command> frame;
        pvlWaitUntil(
            [&] {
                buffer.append(socket.readAll());
                frame = take();
                return frame.has_value() || socket.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
        return frame;
    }
    // Frames already here, without waiting.
    std::optional<PVLRemoteFrames::Command> take()
    {
        qsizetype from = 0;
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n", from);
            if (end < 0)
                return std::nullopt;
            bool truncated = false;
            const auto inflated = PVLPresetGzip::inflate(buffer.left(end), nullptr, 1 << 26, &truncated);
            if (!inflated && truncated) {
                from = end + 2;
                continue;
            }
            buffer.remove(0, end + 2);
            if (inflated)
                return PVLRemoteFrames::decodePayload(*inflated);
            from = 0;
        }
    }
    bool closedByPeer(int timeoutMs = 20000)
    {
        return pvlWaitUntil([this] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }
    bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }

    QSslSocket socket;
    QByteArray buffer;
};

} // namespace RemoteTest
