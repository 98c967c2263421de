#pragma once

// The runner services as the bus starts them, for the end-to-end tests (run under
// dbus-run-session): the service files go into the user's D-Bus services folder that the
// bus of the session reads, and this test process registers under the program's
// identifier, as the services serve the program only.

#include "PvlWaitUntil.h"
#include "actions/PVLScriptRunnerServiceFiles.h"
#include "platform/process/ProcessTable.h"
#include "platform/process/ProgramIdentifiers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QProcess>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <optional>

namespace scriptrunnerbus {

inline constexpr int kTimeoutMs = 60000;
inline const QString kAppleScriptRunner = QStringLiteral("com.diduzuro.PivolanAppleScriptRunner");
inline const QString kGeneralRunner = QStringLiteral("com.diduzuro.PivolanScriptRunner");
inline const QString kShellRunner = QStringLiteral("com.diduzuro.PivolanShellScriptRunner");

inline QString runnerExecutable()
{
    return qEnvironmentVariable("PVL_SCRIPT_RUNNER");
}

inline QDBusMessage busCall(const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method);
    call.setArguments(arguments);
    return call;
}

// Writes the service files where the session's bus looks, has it read them, and makes
// this process the program in the process table. Call before anything changes
// XDG_DATA_HOME.
inline void installServicesAndBecomeTheProgram()
{
    ASSERT_FALSE(runnerExecutable().isEmpty()) << "PVL_SCRIPT_RUNNER names the runner executable";
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    ASSERT_TRUE(PVLInstallScriptRunnerServiceFiles(runnerExecutable()));
    const QDBusMessage reloaded = QDBusConnection::sessionBus().call(busCall("ReloadConfig"));
    ASSERT_EQ(reloaded.type(), QDBusMessage::ReplyMessage) << reloaded.errorMessage().toStdString();
    pvl::SystemProcessTable table;
    table.registerApplication(QString::fromLatin1(pvl::kProgramIdentifier));
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            return table.applicationProcesses(QString::fromLatin1(pvl::kProgramIdentifier))
                .contains(table.currentProcessId());
        },
        kTimeoutMs));
}

// The pid of the service's process; 0 while the name has no owner.
inline qint64 servicePid(const QString& service)
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(busCall("GetConnectionUnixProcessID", {service}));
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toLongLong() : 0;
}

// The pid `busctl --user status` reports for the name (what a user would look at).
inline qint64 busctlPid(const QString& service)
{
    QProcess busctl;
    busctl.start("busctl", {"--user", "status", service});
    if (!busctl.waitForFinished(kTimeoutMs) || busctl.exitCode() != 0)
        return 0;
    for (const QByteArray& line : busctl.readAllStandardOutput().split('\n')) {
        if (line.startsWith("PID="))
            return line.mid(4).toLongLong();
    }
    return 0;
}

// A method call whose answer is awaited later.
class Call
{
public:
    Call(QDBusConnection connection, const QString& service, const QString& method, const QVariantList& arguments)
        : m_state(std::make_shared<std::optional<QDBusMessage>>())
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, "/", service + "Protocol", method);
        message.setArguments(arguments);
        auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(message, INT_MAX));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [state = m_state, watcher] {
            *state = watcher->reply();
            watcher->deleteLater();
        });
    }
    bool answered() const { return m_state->has_value(); }
    // The answer's message (waits for it).
    QDBusMessage message() const
    {
        EXPECT_TRUE(pvlWaitUntil([&] { return answered(); }, kTimeoutMs));
        return m_state->value_or(QDBusMessage());
    }
    // The answer's text; an error's name in angle brackets.
    QString text() const
    {
        const QDBusMessage m = message();
        if (m.type() != QDBusMessage::ReplyMessage)
            return "<" + m.errorName() + ">";
        return m.arguments().value(0).toString();
    }

private:
    std::shared_ptr<std::optional<QDBusMessage>> m_state;
};

} // namespace scriptrunnerbus
