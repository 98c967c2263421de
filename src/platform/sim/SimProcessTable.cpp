/*
 * Simulates a process list in which programs start, register an identifier and end. The list
 * begins with the real pid of the running program, and started or added processes get made-up pids
 * from a counter. Starts and end requests are logged apart from the list, so they can still be
 * read after a process is gone.
 */
#include "platform/sim/SimProcessTable.h"

#include <QCoreApplication>

namespace pvl {

SimProcessTable::SimProcessTable()
{
    m_ownPid = QCoreApplication::applicationPid();
    // The own process has no identifier until registerApplication sets one.
    m_processes.append(Process{m_ownPid, {}});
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

void SimProcessTable::registerApplication(const QString& identifier)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Does nothing once the own process has been removed from the list.
    for (auto& p : m_processes)
        if (p.pid == m_ownPid)
            p.identifier = identifier;
}

QList<qint64> SimProcessTable::applicationProcesses(const QString& identifier) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<qint64> out;
    for (const auto& p : m_processes)
        if (p.identifier == identifier)
            out.append(p.pid);
    return out;
}

qint64 SimProcessTable::startDetached(const QString& program, const QStringList& arguments)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A missing program adds no process and uses up no pid. One without a set identifier still
    // runs, under an empty identifier.
    const qint64 pid = m_missing.contains(program) ? 0 : addLocked(m_programIdentifiers.value(program));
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
            // Logged before the check below, so a request the process ignores still appears in
            // ends(). An unknown pid is not logged and gives false.
            m_ends.append(End{pid, forced});
            // An ignored request still returns true: the result says the process was found, not
            // that it ended.
            if (forced || !m_ignoringTermination.contains(pid))
                m_processes.removeAt(i);
            return true;
        }
    }
    return false;
}

// The caller must hold m_mutex; startDetached and addApplication both lock first.
qint64 SimProcessTable::addLocked(const QString& identifier)
{
    // Incremented before use, so the first pid is 50001. Pids are not reused after a process ends.
    const qint64 pid = ++m_nextPid;
    m_processes.append(Process{pid, identifier});
    return pid;
}

qint64 SimProcessTable::addApplication(const QString& identifier)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return addLocked(identifier);
}

void SimProcessTable::removeProcess(qint64 pid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_processes.removeIf([pid](const Process& p) { return p.pid == pid; });
}

void SimProcessTable::setCurrentUserId(quint32 uid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_uid = uid;
}

void SimProcessTable::setIdentifierForProgram(const QString& program, const QString& identifier)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_programIdentifiers.insert(program, identifier);
}

void SimProcessTable::setProgramMissing(const QString& program, bool missing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Removing first keeps a program in the list at most once, however often it is marked, and
    // makes missing = false undo the mark.
    m_missing.removeAll(program);
    if (missing)
        m_missing.append(program);
}

void SimProcessTable::setIgnoresTermination(qint64 pid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ignoringTermination.append(pid);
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
