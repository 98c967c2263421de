#pragma once

// A keyring daemon of the test's session bus with an unlocked login keyring in the
// program's home, and items stored in it the way the program's keychain stores them.

#include "ProgramUnderTest.h"
#include "PvlKeyringDaemon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>

class SessionKeyring
{
public:
    // Starts the daemon for the program's folders; fails the test when it cannot.
    void start(const ProgramUnderTest& program)
    {
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("HOME", program.home.path());
        m_env.insert("XDG_DATA_HOME", program.dataHome());
        const QString why = m_daemon.start("e2e-keyring-password", m_env);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    }

    // Stores a generic password of the account "Pivolan" under the service.
    void store(const QString& service, const QByteArray& secret)
    {
        QProcess tool;
        tool.setProcessEnvironment(m_env);
        tool.start("secret-tool",
                   {"store", "--label=Pivolan " + service, "user", "Pivolan", "server", service, "type", "plaintext"});
        ASSERT_TRUE(tool.waitForStarted(ProgramUnderTest::kTimeoutMs));
        tool.write(secret);
        tool.closeWriteChannel();
        ASSERT_TRUE(tool.waitForFinished(ProgramUnderTest::kTimeoutMs));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }

private:
    PvlKeyringDaemon m_daemon;
    QProcessEnvironment m_env;
};
