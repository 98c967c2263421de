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

    // How an item is stored: as the program's keychain stores it, or as a user following
    // the documentation does (the two attributes "server" and "user" only).
    enum class Attributes { AsTheProgramStores, AsDocumented };
    // Stores a generic password of the account "Pivolan" under the service.
    void store(const QString& service, const QByteArray& secret,
               Attributes attributes = Attributes::AsTheProgramStores)
    {
        QProcess tool;
        tool.setProcessEnvironment(m_env);
        QStringList arguments{"store", "--label=Pivolan " + service, "server", service, "user", "Pivolan"};
        if (attributes == Attributes::AsTheProgramStores)
            arguments << "type" << "plaintext";
        tool.start("secret-tool", arguments);
        ASSERT_TRUE(tool.waitForStarted(ProgramUnderTest::kTimeoutMs));
        tool.write(secret);
        tool.closeWriteChannel();
        ASSERT_TRUE(tool.waitForFinished(ProgramUnderTest::kTimeoutMs));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }

    // Removes the items of the service (of the account "Pivolan").
    void clear(const QString& service)
    {
        QProcess tool;
        tool.setProcessEnvironment(m_env);
        tool.start("secret-tool", {"clear", "server", service, "user", "Pivolan"});
        ASSERT_TRUE(tool.waitForFinished(ProgramUnderTest::kTimeoutMs));
    }

private:
    PvlKeyringDaemon m_daemon;
    QProcessEnvironment m_env;
};
