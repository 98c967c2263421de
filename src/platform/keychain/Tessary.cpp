/*
 * Makes, stores and reads back a TLS identity as one PEM text in the shared keychain. A request
 * first reads the keychain; if nothing usable is there, openssl writes a key and a certificate to
 * a temporary folder, the joined text is checked by parsing it, stored, and read again for
 * everyone waiting. The waiting list and the creation flag are static and have no lock, so
 * requests and keychain answers belong on one thread.
 */
#include "platform/keychain/Tessary.h"

#include "platform/keychain/Keychain.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace pvl {

namespace {

constexpr int kOpensslTimeoutMs = 60000;

QByteArray runOpenssl(const QString& folder)
{
    // The system's own tool, not whatever a changed search path finds first.
    const QString system = QStringLiteral("/usr/bin/openssl");
    const QString openssl =
        QFileInfo(system).isExecutable() ? system : QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return {};
    const QString key = folder + QStringLiteral("/private.pem");
    const QString certificate = folder + QStringLiteral("/certificate.crt");
    QProcess process;
    // Its progress dots stay out of the program's output; its complaints go to the log.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(openssl,
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), certificate, QStringLiteral("-days"), QStringLiteral("1000"),
                   QStringLiteral("-subj"), QStringLiteral("/OU=PVL/CN=PivolanRemote_New"), QStringLiteral("-batch")});
    // Waiting blocks the calling thread for up to 60 seconds. The wait also fails when the process
    // could not start, so that case ends here too.
    if (!process.waitForFinished(kOpensslTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("openssl: %s", process.readAll().right(2000).constData());
        return {};
    }
    QFile k(key);
    QFile c(certificate);
    if (!k.open(QIODevice::ReadOnly) || !c.open(QIODevice::ReadOnly))
        return {};
    // Key and certificate become one text, which fromPem can take apart again because each PEM
    // block carries its own label.
    return k.readAll() + c.readAll();
}

} // namespace

std::optional<Tessary::Identity> Tessary::fromPem(const QByteArray& pem)
{
    Identity identity;
    identity.key = QSslKey(pem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    // The key type must be named when parsing, so RSA is tried first and EC second; a key of
    // another kind leaves the identity empty.
    if (identity.key.isNull())
        identity.key = QSslKey(pem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
    if (identity.key.isNull() || certificates.isEmpty())
        return std::nullopt;
    identity.certificate = certificates.first();
    // An RSA key beside an EC certificate, for example, is refused.
    if (identity.certificate.publicKey().algorithm() != identity.key.algorithm())
        return std::nullopt;
    return identity;
}

void Tessary::SSLIdentityAndCertificates(IdentityCallback done)
{
    Keychain::shared().readGenericPassword(
        QLatin1String(kIdentityService), QLatin1String(kAccount),
        [done](const std::optional<QString>& pem) { done(pem ? fromPem(pem->toUtf8()) : std::nullopt); });
}

void Tessary::createNewIdentity(std::function<void(bool ok)> done)
{
    // The folder and its files are deleted when this method returns; by then the PEM text is in
    // memory.
    QTemporaryDir folder;
    const QByteArray pem = folder.isValid() ? runOpenssl(folder.path()) : QByteArray();
    // Parsing before the write keeps unusable output from replacing an item already stored.
    if (pem.isEmpty() || !fromPem(pem)) {
        qWarning("the TLS identity could not be made with openssl");
        done(false);
        return;
    }
    Keychain::shared().writeGenericPassword(QLatin1String(kIdentityService), QLatin1String(kAccount),
                                            QString::fromLatin1(pem), [done](bool ok) { done(ok); });
}

void Tessary::identityCreatingIfNeeded(IdentityCallback done)
{
    // One creation at a time (the web server and the phone remote may both ask while the
    // keychain answers): later askers wait for the identity the first one makes.
    static QList<IdentityCallback> waiting;
    static bool creating = false;
    SSLIdentityAndCertificates([done](const std::optional<Identity>& identity) {
        if (identity) {
            done(identity);
            return;
        }
        // The first asker joins the list too, so finish can answer everyone in the same way.
        waiting.append(done);
        if (std::exchange(creating, true))
            return;
        auto finish = [](const std::optional<Identity>& made) {
            creating = false;
            // The list is emptied before the callbacks run, so one that asks again joins a new
            // list and does not change the one being walked.
            for (const IdentityCallback& callback : std::exchange(waiting, {}))
                callback(made);
        };
        createNewIdentity([finish](bool ok) {
            if (!ok) {
                finish(std::nullopt);
                return;
            }
            SSLIdentityAndCertificates(finish);
        });
    });
}

} // namespace pvl
