#pragma once

#include "platform/process/ProcessTable.h"

#include <QHash>

#include <mutex>

namespace pvl {

// A session held in memory. Tests add processes, say under which identifier a started
// program registers and which programs fail to start, and read back what was started
// and ended.
class SimProcessTable : public ProcessTable
{
public:
    SimProcessTable();

    // ---- ProcessTable
    qint64 currentProcessId() const override;
    quint32 currentUserId() const override;
    void registerApplication(const QString& identifier) override;
    QList<qint64> applicationProcesses(const QString& identifier) const override;
    // Adds a process (registered under the program's identifier, if one is set) unless
    // the program is missing; records the start either way.
    qint64 startDetached(const QString& program, const QStringList& arguments) override;
    // Both record the request and remove the process (terminate not when the process
    // ignores it).
    bool terminate(qint64 pid) override;
    bool forceTerminate(qint64 pid) override;

    // ---- driving the simulation
    // Adds a process registered under identifier; returns its pid.
    qint64 addApplication(const QString& identifier);
    void removeProcess(qint64 pid);
    void setCurrentUserId(quint32 uid);
    // A started program registers itself under this identifier.
    void setIdentifierForProgram(const QString& program, const QString& identifier);
    // Starting this program fails from now on.
    void setProgramMissing(const QString& program, bool missing = true);
    // The process stays when asked to end; only forceTerminate ends it.
    void setIgnoresTermination(qint64 pid);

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
        bool forced = false;
    };
    QList<End> ends() const;

private:
    struct Process
    {
        qint64 pid = 0;
        QString identifier;
    };
    qint64 addLocked(const QString& identifier);
    bool end(qint64 pid, bool forced);

    mutable std::mutex m_mutex;
    QList<Process> m_processes;
    qint64 m_ownPid = 0;
    qint64 m_nextPid = 50000;
    quint32 m_uid = 1000;
    QHash<QString, QString> m_programIdentifiers;
    QStringList m_missing;
    QList<qint64> m_ignoringTermination;
    QList<Start> m_starts;
    QList<End> m_ends;
};

} // namespace pvl
