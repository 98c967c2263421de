#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

// Checks the Ed25519 signature of a downloaded update against the program's update key,
// with the system's openssl program (an argument list, no shell). Any failure to run the
// check counts as a signature that does not check out.
class PVLUpdateSignature : public QObject
{
    Q_OBJECT
public:
    // publicKey: the raw 32-byte Ed25519 key; signature: the raw 64-byte signature.
    // done is called once, on the main thread.
    static void verify(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey,
                       std::function<void(bool valid)> done);
    // The same, waiting for the answer (for the install at quit).
    static bool verifyNow(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);

    // The public key in the PEM form openssl reads.
    static QByteArray publicKeyPem(const QByteArray& rawKey);

    static constexpr int kPublicKeySize = 32;
    static constexpr int kSignatureSize = 64;
};
