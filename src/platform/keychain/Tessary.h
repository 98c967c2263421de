#pragma once

#include <QSslCertificate>
#include <QSslKey>

#include <functional>
#include <optional>

namespace pvl {

// The program's own self-signed TLS server identity, shared by every server of the
// program that offers TLS (the web server, the phone remote). It lives in the keychain
// as one generic password (service kIdentityService, account "Pivolan") holding the
// private key and the certificate in PEM, so it is made once and reused.
class Tessary
{
public:
    struct Identity
    {
        QSslKey key;
        QSslCertificate certificate;
    };
    using IdentityCallback = std::function<void(const std::optional<Identity>& identity)>;

    static constexpr const char* kIdentityService = "PivolanRemote_New";
    static constexpr const char* kAccount = "Pivolan";

    // The stored identity; nothing when the keychain holds none (or an unreadable one).
    // Answers on the main thread.
    static void SSLIdentityAndCertificates(IdentityCallback done);
    // Makes a new identity with openssl (an RSA key of 2048 bits, valid 1000 days) and
    // stores it; done(false) when openssl is missing or failed or the keychain refused.
    static void createNewIdentity(std::function<void(bool ok)> done);
    // The stored identity, made first when there is none.
    static void identityCreatingIfNeeded(IdentityCallback done);

    // The identity of PEM text (key and certificate in one text); nothing when either is
    // missing or their kinds differ.
    static std::optional<Identity> fromPem(const QByteArray& pem);
};

} // namespace pvl
