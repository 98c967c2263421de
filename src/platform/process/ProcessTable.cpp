#include "platform/process/ProcessTable.h"

#include "platform/sim/SimProcessTable.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace pvl {

namespace {

std::atomic<ProcessTable*> g_table{nullptr};

bool signalOwnProcess(qint64 pid, int signal)
{
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return false;
    // The bus reports process ids as it sees them; never signal a process of someone
    // else that happens to carry that id here.
    if (QFileInfo(QStringLiteral("/proc/%1").arg(pid)).ownerId() != ::getuid())
        return false;
    return ::kill(pid_t(pid), signal) == 0;
}

} // namespace

ProcessTable& processTable()
{
    ProcessTable* t = g_table.load(std::memory_order_acquire);
    if (t)
        return *t;
    static SimProcessTable fallback;
    return fallback;
}

void setProcessTable(ProcessTable* table)
{
    g_table.store(table, std::memory_order_release);
}

// ---- SystemProcessTable

qint64 SystemProcessTable::currentProcessId() const
{
    return QCoreApplication::applicationPid();
}

quint32 SystemProcessTable::currentUserId() const
{
    return quint32(::getuid());
}

void SystemProcessTable::registerApplication(const QString& identifier)
{
    auto* bus = QDBusConnection::sessionBus().interface();
    // Queued behind an older copy rather than taking its place, and never given up to a
    // process that asks to replace the owner: the runner services serve only the name's
    // owner.
    if (bus)
        bus->registerService(identifier, QDBusConnectionInterface::QueueService,
                             QDBusConnectionInterface::DontAllowReplacement);
}

QList<qint64> SystemProcessTable::applicationProcesses(const QString& identifier) const
{
    QList<qint64> pids;
    auto connection = QDBusConnection::sessionBus();
    auto* bus = connection.interface();
    if (!bus)
        return pids;
    auto call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListQueuedOwners"));
    call << identifier;
    const QDBusReply<QStringList> owners = connection.call(call);
    if (!owners.isValid())
        return pids; // nobody holds the name
    for (const QString& owner : owners.value()) {
        const QDBusReply<uint> pid = bus->servicePid(owner);
        if (pid.isValid() && !pids.contains(qint64(pid.value())))
            pids.append(qint64(pid.value()));
    }
    return pids;
}

qint64 SystemProcessTable::startDetached(const QString& program, const QStringList& arguments)
{
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, QString(), &pid))
        return 0;
    return pid;
}

bool SystemProcessTable::terminate(qint64 pid)
{
    return signalOwnProcess(pid, SIGTERM);
}

bool SystemProcessTable::forceTerminate(qint64 pid)
{
    return signalOwnProcess(pid, SIGKILL);
}

} // namespace pvl
