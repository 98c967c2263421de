#include "platform/net/CertificateAuthorities.h"

#include <QDir>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>

namespace pvl {

int addCertificateAuthoritiesFromEnvironment()
{
    QList<QSslCertificate> added;
    // Folders hold each authority under its name and its hash link: each counts once.
    const auto add = [&added](const QString& path) {
        for (const QSslCertificate& certificate : QSslCertificate::fromPath(path, QSsl::Pem))
            if (!certificate.isNull() && !added.contains(certificate))
                added.append(certificate);
    };
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    if (!file.isEmpty())
        add(file);
    for (const QString& folder : qEnvironmentVariable("SSL_CERT_DIR").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Readable))
            add(QDir(folder).filePath(name));
    if (added.isEmpty())
        return 0;
    // Often the variables name the system's own bundle: its authorities are trusted
    // already, and loading them on demand stays as it is.
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    added.removeIf([&system](const QSslCertificate& certificate) { return system.contains(certificate); });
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
