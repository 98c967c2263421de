#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace pvl {

// The applications of the user's session and their processes: registering this process
// under an application identifier (a reverse-DNS name such as "com.diduzuro.Pivolan"),
// finding the processes registered under one, starting a program and ending a process.
// Only processes of the same session are seen: the same program running in another
// session (another login, another session bus) is none of this one's business.
//
// The application installs the system table at start; until then (and in tests) a
// simulated table stands in, so nothing real is ever started or ended by accident.
class ProcessTable
{
public:
    virtual ~ProcessTable() = default;

    virtual qint64 currentProcessId() const = 0;
    // The id of the user whose session this is.
    virtual quint32 currentUserId() const = 0;

    // Registers this process under the identifier for as long as it runs.
    virtual void registerApplication(const QString& identifier) = 0;
    // The processes registered under the identifier, oldest registration first.
    virtual QList<qint64> applicationProcesses(const QString& identifier) const = 0;

    // Starts program with these arguments (an argument list, never a shell command) and
    // returns at once; the new process does not stay a child of this one. Returns its
    // process id, or 0 when it could not be started.
    virtual qint64 startDetached(const QString& program, const QStringList& arguments) = 0;
    // Asks the process to end (it may save first); false when it could not be asked.
    virtual bool terminate(qint64 pid) = 0;
    // Ends the process at once.
    virtual bool forceTerminate(qint64 pid) = 0;
};

// The table the program uses (never null: a simulated one until the application
// installs the system table); tests install their own.
ProcessTable& processTable();
void setProcessTable(ProcessTable* table);

// The real session: applications are names on the D-Bus session bus (each process
// queues for the name of its identifier, and the bus tells the process ids of the
// queue); processes are started with QProcess and ended with signals. Without a session
// bus no application is found.
class SystemProcessTable : public ProcessTable
{
public:
    qint64 currentProcessId() const override;
    quint32 currentUserId() const override;
    void registerApplication(const QString& identifier) override;
    QList<qint64> applicationProcesses(const QString& identifier) const override;
    qint64 startDetached(const QString& program, const QStringList& arguments) override;
    // Only processes of the current user are signalled.
    bool terminate(qint64 pid) override;
    bool forceTerminate(qint64 pid) override;
};

} // namespace pvl
