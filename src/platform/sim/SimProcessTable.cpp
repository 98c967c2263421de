#include "platform/sim/SimProcessTable.h"

#include <QCoreApplication>

namespace pvl {

SimProcessTable::SimProcessTable()
{
    m_ownPid = QCoreApplication::applicationPid();
    m_processes.append(ProcessInfo{m_ownPid, QCoreApplication::applicationFilePath()});
}

QList<ProcessInfo> SimProcessTable::processes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_processes;
}

qint64 SimProcessTable::currentProcessId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ownPid;
}

quint32 SimProcessTable::currentUserId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_uid;
}

qint64 SimProcessTable::startDetached(const QString& program, const QStringList& arguments)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool missing = m_missing.contains(program);
    lock.unlock();
    const qint64 pid = missing ? 0 : addProcess(program);
    lock.lock();
    m_starts.append(Start{program, arguments, pid});
    return pid;
}

bool SimProcessTable::terminate(qint64 pid)
{
    return end(pid, false);
}

bool SimProcessTable::forceTerminate(qint64 pid)
{
    return end(pid, true);
}

bool SimProcessTable::end(qint64 pid, bool forced)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (qsizetype i = 0; i < m_processes.size(); ++i) {
        if (m_processes[i].pid == pid) {
            m_ends.append(End{pid, m_processes[i].executablePath, forced});
            if (forced || !m_ignoringTermination.contains(pid))
                m_processes.removeAt(i);
            return true;
        }
    }
    return false;
}

qint64 SimProcessTable::addProcess(const QString& executablePath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const qint64 pid = ++m_nextPid;
    m_processes.append(ProcessInfo{pid, executablePath});
    return pid;
}

void SimProcessTable::removeProcess(qint64 pid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_processes.removeIf([pid](const ProcessInfo& p) { return p.pid == pid; });
}

void SimProcessTable::setCurrentUserId(quint32 uid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_uid = uid;
}

void SimProcessTable::setIgnoresTermination(qint64 pid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ignoringTermination.append(pid);
}

void SimProcessTable::setProgramMissing(const QString& program, bool missing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_missing.removeAll(program);
    if (missing)
        m_missing.append(program);
}

QList<SimProcessTable::Start> SimProcessTable::starts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_starts;
}

QList<SimProcessTable::End> SimProcessTable::ends() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ends;
}

} // namespace pvl
