#include "platform/process/ProcessTable.h"

#include "platform/sim/SimProcessTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace pvl {

namespace {

std::atomic<ProcessTable*> g_table{nullptr};

// The path with symbolic links resolved when it exists, else as given.
QString canonicalOrSame(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

} // namespace

QString ProcessInfo::executableName() const
{
    return QFileInfo(executablePath).fileName();
}

QList<ProcessInfo> ProcessTable::processesNamed(const QString& executableName) const
{
    QList<ProcessInfo> out;
    for (const auto& p : processes())
        if (p.executableName() == executableName)
            out.append(p);
    return out;
}

QList<ProcessInfo> ProcessTable::processesRunning(const QString& executablePath) const
{
    const QString wanted = canonicalOrSame(executablePath);
    QList<ProcessInfo> out;
    for (const auto& p : processes())
        if (p.executablePath == wanted)
            out.append(p);
    return out;
}

bool ProcessTable::isRunning(qint64 pid, const QString& executablePath) const
{
    const QString wanted = canonicalOrSame(executablePath);
    for (const auto& p : processes())
        if (p.pid == pid)
            return p.executablePath == wanted;
    return false;
}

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

QList<ProcessInfo> SystemProcessTable::processes() const
{
    QList<ProcessInfo> out;
    const uint uid = ::getuid();
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        bool isPid = false;
        const qint64 pid = name.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QString dir = proc.filePath(name);
        if (QFileInfo(dir).ownerId() != uid)
            continue;
        // Readable only for the user's own processes; kernel threads have none.
        QString exe = QFile::symLinkTarget(dir + QStringLiteral("/exe"));
        if (exe.isEmpty())
            continue;
        // A program file replaced while it runs (a new build) is reported as deleted.
        static const QString deleted = QStringLiteral(" (deleted)");
        if (exe.endsWith(deleted))
            exe.chop(deleted.size());
        out.append(ProcessInfo{pid, exe});
    }
    std::sort(out.begin(), out.end(), [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
    return out;
}

qint64 SystemProcessTable::currentProcessId() const
{
    return QCoreApplication::applicationPid();
}

quint32 SystemProcessTable::currentUserId() const
{
    return quint32(::getuid());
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
    return pid > 0 && ::kill(pid_t(pid), SIGTERM) == 0;
}

bool SystemProcessTable::forceTerminate(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0;
}

} // namespace pvl
