#include "platform/net/CertificateAuthorities.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>

namespace pvl {

namespace {

// The system's own store, which Qt reads already: the variables often name it (its
// folder or the bundle in it), and reading it again would only slow the start.
bool inSystemStore(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.isDir() ? info.canonicalFilePath() : info.canonicalPath();
    return folder == QLatin1String("/etc/ssl/certs");
}

} // namespace

int addCertificateAuthoritiesFromEnvironment()
{
    QList<QSslCertificate> added;
    QSet<QSslCertificate> seen;
    // Folders hold each authority under its name and its hash link: each counts once.
    const auto add = [&added, &seen](const QString& path) {
        for (const QSslCertificate& certificate : QSslCertificate::fromPath(path, QSsl::Pem))
            if (!certificate.isNull() && !seen.contains(certificate)) {
                seen.insert(certificate);
                added.append(certificate);
            }
    };
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    if (!file.isEmpty() && !inSystemStore(file))
        add(file);
    for (const QString& folder : qEnvironmentVariable("SSL_CERT_DIR").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (!inSystemStore(folder))
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Readable))
                add(QDir(folder).filePath(name));
    if (added.isEmpty())
        return 0;
    // Authorities the system trusts already add nothing, and loading them on demand
    // stays as it is.
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    const QSet<QSslCertificate> trusted(system.cbegin(), system.cend());
    added.removeIf([&trusted](const QSslCertificate& certificate) { return trusted.contains(certificate); });
    if (added.isEmpty())
        return 0;
    // Setting the list ends the loading of system authorities on demand, so the
    // system's list is set together with the added ones.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(system + added);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return int(added.size());
}

} // namespace pvl
