#pragma once

// A keyring daemon of the test's session bus with an unlocked login keyring in the
// program's home, and items stored in it the way the program's keychain stores them.

#include "ProgramUnderTest.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>

class SessionKeyring
{
public:
    ~SessionKeyring()
    {
        if (m_daemon) {
            m_daemon->terminate();
            m_daemon->waitForFinished(ProgramUnderTest::kTimeoutMs);
            delete m_daemon;
        }
    }

    // Starts the daemon for the program's folders; fails the test when it cannot.
    void start(const ProgramUnderTest& program)
    {
        for (const char* tool : {"gnome-keyring-daemon", "secret-tool", "gdbus"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " (gnome-keyring, libsecret-tools)";
        // A program that reads the keychain before this daemon runs may have the bus start
        // a daemon of its own, without a login keyring.
        ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.secrets").value())
            << "the keyring needs a session without a keyring daemon";
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("HOME", program.home.path());
        m_env.insert("XDG_DATA_HOME", program.dataHome());
        m_daemon = new QProcess;
        m_daemon->setProcessEnvironment(m_env);
        m_daemon->start("gnome-keyring-daemon", {"--unlock", "--foreground", "--components=secrets"});
        ASSERT_TRUE(m_daemon->waitForStarted(ProgramUnderTest::kTimeoutMs));
        m_daemon->write("e2e-keyring-password");
        m_daemon->closeWriteChannel();
        // Ready once the login collection answers; asked only after the daemon owns its
        // name, so that the question never makes the bus start another daemon.
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.secrets").value()
                   || m_daemon->state() != QProcess::Running;
        }));
        ASSERT_TRUE(ProgramUnderTest::waitUntil([] {
            QProcess gdbus;
            gdbus.start("gdbus", {"call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                                  "/org/freedesktop/secrets/collection/login", "--method",
                                  "org.freedesktop.DBus.Properties.Get", "org.freedesktop.Secret.Collection",
                                  "Locked"});
            return gdbus.waitForFinished(ProgramUnderTest::kTimeoutMs) && gdbus.exitCode() == 0;
        })) << m_daemon->readAllStandardError().toStdString() << m_daemon->readAllStandardOutput().toStdString()
            << " running " << (m_daemon->state() == QProcess::Running);
    }

    // Stores a generic password of the account "Pivolan" under the service.
    void store(const QString& service, const QByteArray& secret)
    {
        QProcess tool;
        tool.setProcessEnvironment(m_env);
        tool.start("secret-tool", {"store", "--label=Pivolan " + service, "user", "Pivolan", "server", service,
                                   "type", "plaintext"});
        ASSERT_TRUE(tool.waitForStarted(ProgramUnderTest::kTimeoutMs));
        tool.write(secret);
        tool.closeWriteChannel();
        ASSERT_TRUE(tool.waitForFinished(ProgramUnderTest::kTimeoutMs));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }

private:
    QProcess* m_daemon = nullptr;
    QProcessEnvironment m_env;
};
