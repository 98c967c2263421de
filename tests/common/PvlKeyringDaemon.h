#pragma once

// A gnome-keyring daemon on the test's session bus with an unlocked login keyring, for
// tests of the keychain through the Secret Service, with a runtime folder of its own.
// Ended by pid when the object goes.

#include "PvlWaitUntil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

class PvlKeyringDaemon
{
public:
    static constexpr int kTimeoutMs = 30000;

    ~PvlKeyringDaemon()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(kTimeoutMs))
                m_daemon.kill();
            m_daemon.waitForFinished(kTimeoutMs);
        }
    }

    // Starts the daemon (in the environment given: its HOME holds the keyring) and waits
    // until the login collection answers. Empty when it is ready, else why it is not.
    QString start(const QByteArray& password,
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        for (const char* tool : {"gnome-keyring-daemon", "secret-tool", "gdbus"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                return QString::fromLatin1(tool) + " is missing (gnome-keyring, libsecret-tools, libglib2.0-bin)";
        }
        // A keychain read before this daemon runs may have the bus start a daemon of its
        // own, without a login keyring.
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        if (!bus || bus->isServiceRegistered("org.freedesktop.secrets").value())
            return "the keyring needs a session bus without a keyring daemon";
        // Its control socket goes into a runtime folder of its own, never beside the
        // user's keyring or another test's daemon.
        QProcessEnvironment daemonEnvironment = environment;
        if (!m_runtime.isValid())
            return "no runtime folder for gnome-keyring-daemon";
        daemonEnvironment.insert("XDG_RUNTIME_DIR", m_runtime.path());
        m_daemon.setProcessEnvironment(daemonEnvironment);
        m_daemon.start("gnome-keyring-daemon", {"--unlock", "--foreground", "--components=secrets"});
        if (!m_daemon.waitForStarted(kTimeoutMs))
            return "gnome-keyring-daemon did not start";
        m_daemon.write(password);
        m_daemon.closeWriteChannel();
        // Asked only after the daemon owns its name, so that the question never makes the
        // bus start another daemon.
        if (!pvlWaitUntil([&] {
                return bus->isServiceRegistered("org.freedesktop.secrets").value() ||
                    m_daemon.state() != QProcess::Running;
            }) ||
            m_daemon.state() != QProcess::Running)
            return "gnome-keyring-daemon ended: " + QString::fromUtf8(m_daemon.readAllStandardError());
        const bool ready = pvlWaitUntil([] {
            QProcess gdbus;
            gdbus.start("gdbus",
                        {"call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                         "/org/freedesktop/secrets/collection/login", "--method", "org.freedesktop.DBus.Properties.Get",
                         "org.freedesktop.Secret.Collection", "Locked"});
            return gdbus.waitForFinished(kTimeoutMs) && gdbus.exitCode() == 0;
        });
        if (!ready)
            return "the login keyring did not answer: " + QString::fromUtf8(m_daemon.readAllStandardError());
        return {};
    }

private:
    QTemporaryDir m_runtime;
    QProcess m_daemon;
};
