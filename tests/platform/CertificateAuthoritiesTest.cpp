/*
 * Certificate authorities named by two environment variables are added to Qt's default TLS
 * configuration, and these tests check which ones arrive and how many are counted. Each case makes
 * its files in a temporary folder, sets the variables, calls the function and then reads the
 * default configuration back. That configuration and the environment belong to the whole process,
 * so the fixture saves the one before a case and clears the other after it.
 */
#include "PvlTest.h"

#include "platform/net/CertificateAuthorities.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

namespace {

// Restores the default TLS configuration and the variables a case sets.
class CertificateAuthoritiesTest : public ::testing::Test
{
protected:
    void SetUp() override { saved = QSslConfiguration::defaultConfiguration(); }
    void TearDown() override
    {
        QSslConfiguration::setDefaultConfiguration(saved);
        qunsetenv("SSL_CERT_FILE");
        qunsetenv("SSL_CERT_DIR");
    }
    // A self-signed authority made by openssl, as PEM.
    QByteArray makeAuthority(const QString& name)
    {
        const QString key = dir.filePath(name + ".key");
        const QString pem = dir.filePath(name + ".out");
        QProcess openssl;
        // The key is left without a passphrase, so openssl has nothing to ask for and can run
        // unattended.
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
                       "2", "-subj", "/CN=" + name, "-keyout", key, "-out", pem});
        // A program that is missing, hangs for 30 seconds or fails gives an empty result, which
        // the callers assert against before they go on.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return {};
        QFile file(pem);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString write(const QString& path, const QByteArray& data)
    {
        // The parent folder is made first, because opening a file does not create it. The path is
        // returned so that a call can stand inside the setting of a variable.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }
    static bool trusted(const QByteArray& pem)
    {
        // The configuration is fetched anew at each call, since a copy taken earlier would not
        // show authorities added later.
        return QSslConfiguration::defaultConfiguration().caCertificates().contains(QSslCertificate(pem));
    }

    QSslConfiguration saved;
    QTemporaryDir dir;
};

TEST_F(CertificateAuthoritiesTest, TheNamedFileAndFoldersAddTheirAuthoritiesBesideTheSystemOnes)
{
    const QByteArray first = makeAuthority("First Test CA");
    const QByteArray second = makeAuthority("Second Test CA");
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    const qsizetype system = QSslConfiguration::systemCaCertificates().size();

    qputenv("SSL_CERT_FILE", write(dir.filePath("bundle.pem"), first).toUtf8());
    // A folder holds the second authority twice (under its name and a hash link) and a
    // file that is no certificate; an empty entry and a missing folder are passed over.
    const QString folder = dir.filePath("certs");
    write(folder + "/second.pem", second);
    QFile::link(folder + "/second.pem", folder + "/0badc0de.0");
    write(folder + "/notes.txt", "not a certificate");
    // The value has three entries split by colons: the folder, an empty one and a folder that does
    // not exist.
    qputenv("SSL_CERT_DIR", (folder + "::" + dir.filePath("missing")).toUtf8());

    // One authority comes from the file and one from the folder. The link leads to a certificate
    // already taken and the text file holds none, so the count is 2 and not 3.
    EXPECT_EQ(pvl::addCertificateAuthoritiesFromEnvironment(), 2);
    EXPECT_TRUE(trusted(first));
    EXPECT_TRUE(trusted(second));
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().size(), system + 2);
}

TEST_F(CertificateAuthoritiesTest, NothingUsableLeavesTheConfigurationAsItWas)
{
    const QList<QSslCertificate> before = QSslConfiguration::defaultConfiguration().caCertificates();
    const struct
    {
        const char* file;
        const char* folders;
    } cases[] = {
        {nullptr, nullptr}, {"", ""}, {"missing.pem", "missing"}, {"junk.pem", nullptr}, {"system.pem", nullptr}};
    // The frame lines are those of a certificate but the contents cannot be decoded, so finding
    // the frame is not enough.
    write(dir.filePath("junk.pem"), "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
    // Authorities the system trusts already add nothing.
    QByteArray system;
    for (const QSslCertificate& certificate : QSslConfiguration::systemCaCertificates().mid(0, 3))
        system += certificate.toPem();
    ASSERT_FALSE(system.isEmpty()) << "the system has certificate authorities (ca-certificates)";
    write(dir.filePath("system.pem"), system);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(unset)");
        // Both variables are cleared for each case, or a null entry would inherit the value of the
        // case before it.
        qunsetenv("SSL_CERT_FILE");
        qunsetenv("SSL_CERT_DIR");
        // A null entry leaves the variable unset, and an empty one sets it to an empty string. The
        // empty string bypasses filePath(), which would turn it into the temporary folder's own
        // path.
        if (c.file)
            qputenv("SSL_CERT_FILE", (*c.file ? dir.filePath(c.file) : QString()).toUtf8());
        if (c.folders)
            qputenv("SSL_CERT_DIR", (*c.folders ? dir.filePath(c.folders) : QString()).toUtf8());
        EXPECT_EQ(pvl::addCertificateAuthoritiesFromEnvironment(), 0);
        EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before);
    }
}

} // namespace
