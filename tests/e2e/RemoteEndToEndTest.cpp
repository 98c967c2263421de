// End to end, on a private session bus with a keyring daemon: the running program's
// phone remote paired by a phone written in Python from the protocol, its TLS identity
// shown by openssl s_client, and the stored password hash read with secret-tool.

#include "ProgramUnderTest.h"
#include "SessionKeyring.h"

#include "platform/core/UserDefaults.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>

namespace {

class RemoteEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        for (const char* tool : {"openssl", "python3", "secret-tool"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool;
        env.insert("HOME", pivolan.home.path());
        env.insert("XDG_DATA_HOME", pivolan.dataHome());
        env.insert("XDG_CONFIG_HOME", pivolan.configHome());
    }
    void TearDown() override { pivolan.endAll(); }

    QString run(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                int* exitCode = nullptr)
    {
        return ProgramUnderTest::runTool(env, program, arguments, input, exitCode, true);
    }

    ProgramUnderTest pivolan;
    SessionKeyring keyring;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

TEST_F(RemoteEndToEndTest, APhonePairsAndIsServed)
{
    ASSERT_NO_FATAL_FAILURE(keyring.start(pivolan));
    const QString digest = QString::fromLatin1(QCryptographicHash::hash("e2e remote", QCryptographicHash::Md5).toHex());
    const QString device = QStringLiteral("python-phone");
    pivolan.inProgramFolders([&] {
        pvl::UserDefaults defaults;
        defaults.setBool("PVLRemoteEnabled", true);
        defaults.setBool("useAppleRemotePlugin", false);
        defaults.setString("PVRPassword", digest);
        // The phone was allowed before, so no question is asked (the table is in its
        // current form).
        defaults.setBool("PVLConvertedDevices", true);
        defaults.setObject("PVLRemoteDeviceDictionary",
                           QVariantMap{{QString::fromLatin1(
                                            QCryptographicHash::hash(device.toUtf8(), QCryptographicHash::Md5).toHex()),
                                        true}});
        ASSERT_TRUE(defaults.synchronize());
    });
    // Without a port kept from an earlier run the program listens on one the system
    // chooses, and notes it in its settings.
    QProcess* running = pivolan.start();
    quint16 port = 0;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        if (running->state() == QProcess::NotRunning)
            return true;
        pivolan.inProgramFolders([&] { port = pvl::UserDefaults().stringForKey("PVRCurrentPort").toUShort(); });
        if (port == 0)
            return false;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        return probe.waitForConnected(1000);
    }));
    ASSERT_EQ(running->state(), QProcess::Running);

    // openssl completes the handshake and shows the installation's own identity.
    const QString shown = run("openssl", {"s_client", "-connect", QStringLiteral("127.0.0.1:%1").arg(port)}, "Q\n");
    EXPECT_TRUE(shown.contains("CN = PivolanRemote_New") || shown.contains("CN=PivolanRemote_New"))
        << shown.left(3000).toStdString();
    EXPECT_TRUE(shown.contains("Server public key is 2048 bit") || shown.contains("Server public key is 256 bit"))
        << shown.left(3000).toStdString();

    // The Python phone pairs, asks for the current app, a folder and the action list.
    QDir().mkpath(pivolan.home.path() + "/shared");
    QFile(pivolan.home.path() + "/shared/hello.txt").open(QIODevice::WriteOnly);
    int exitCode = -1;
    const QString python = QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const QString phone = run(python,
                              {qEnvironmentVariable("PVL_REMOTE_PHONE"), "127.0.0.1", QString::number(port),
                               "e2e remote", device, pivolan.home.path() + "/shared"},
                              {}, &exitCode);
    EXPECT_EQ(exitCode, 0)
        << phone.toStdString()
        << pivolan.logLines().filter(QRegularExpression("\\|(PVR|PWDWRONG|SCT|SCD|PVRERROR)")).join('\n').toStdString();
    QStringList commands;
    QJsonObject folder;
    for (const QString& line : phone.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject frame = QJsonDocument::fromJson(line.toUtf8()).object();
        commands.append(frame.value("command").toString());
        if (frame.value("command") == "10")
            folder = frame.value("dictionary").toObject();
    }
    EXPECT_EQ(commands.mid(0, 2), (QStringList{"sx", "28"})) << phone.toStdString();
    EXPECT_TRUE(commands.contains("26")) << phone.toStdString();
    EXPECT_EQ(folder.value("currentFolder").toString(), pivolan.home.path() + "/shared");
    EXPECT_EQ(folder.value("0").toObject().value("path").toString(), pivolan.home.path() + "/shared/hello.txt");

    // A wrong password is answered "pwdWrong" and the connection dropped.
    const QString wrong = run(python,
                              {qEnvironmentVariable("PVL_REMOTE_PHONE"), "127.0.0.1", QString::number(port), "not it",
                               device, pivolan.home.path()},
                              {}, &exitCode);
    EXPECT_NE(exitCode, 0);
    EXPECT_TRUE(wrong.contains("\"pwdWrong\"")) << wrong.toStdString();
    EXPECT_TRUE(wrong.contains("\"closed\"")) << wrong.toStdString();

    // The password left the defaults and lives in the keyring as a salted hash.
    const QString stored = run("secret-tool", {"lookup", "user", "PVRPassword", "server", "Pivolan Remote"});
    EXPECT_TRUE(stored.startsWith("pbkdf2-sha256:")) << stored.toStdString();
    EXPECT_FALSE(stored.contains(digest));
    pivolan.inProgramFolders([&] {
        pvl::UserDefaults defaults;
        EXPECT_FALSE(defaults.objectForKey("PVRPassword").isValid());
    });
    for (const QString& line : pivolan.logLines())
        EXPECT_FALSE(line.contains(digest)) << line.toStdString();
}

} // namespace
