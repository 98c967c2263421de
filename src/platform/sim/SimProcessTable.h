#pragma once

#include "platform/process/ProcessTable.h"

#include <mutex>

namespace pvl {

// A process table held in memory. Tests add processes, choose which programs fail to
// start, and read back what the program started and ended.
class SimProcessTable : public ProcessTable
{
public:
    SimProcessTable();

    // ---- ProcessTable
    QList<ProcessInfo> processes() const override;
    qint64 currentProcessId() const override;
    quint32 currentUserId() const override;
    // Adds a process running program (unless the program is marked missing) and records
    // the start either way.
    qint64 startDetached(const QString& program, const QStringList& arguments) override;
    // Both remove the process and record the request.
    bool terminate(qint64 pid) override;
    bool forceTerminate(qint64 pid) override;

    // ---- driving the simulation
    // Adds a process (the own process is listed from the start); returns its pid.
    qint64 addProcess(const QString& executablePath);
    void removeProcess(qint64 pid);
    void setCurrentUserId(quint32 uid);
    // The process stays when asked to end (terminate); only forceTerminate ends it.
    void setIgnoresTermination(qint64 pid);
    // Starting this program fails from now on.
    void setProgramMissing(const QString& program, bool missing = true);

    struct Start
    {
        QString program;
        QStringList arguments;
        qint64 pid = 0; // 0 when the start failed
    };
    QList<Start> starts() const;
    struct End
    {
        qint64 pid = 0;
        QString executablePath;
        bool forced = false;
    };
    QList<End> ends() const;

private:
    bool end(qint64 pid, bool forced);

    mutable std::mutex m_mutex;
    QList<ProcessInfo> m_processes;
    qint64 m_ownPid = 0;
    qint64 m_nextPid = 50000;
    quint32 m_uid = 1000;
    QStringList m_missing;
    QList<qint64> m_ignoringTermination;
    QList<Start> m_starts;
    QList<End> m_ends;
};

} // namespace pvl
