#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace pvl {

// One process of the current user.
struct ProcessInfo
{
    qint64 pid = 0;
    // The executable the process runs (symbolic links resolved).
    QString executablePath;

    // The file name of the executable: how the program tells its own processes, those
    // of its other edition and those of its relaunch helper apart.
    QString executableName() const;
};

// The processes of the user's session: listing them, starting a program and ending a
// process. The application installs the system table at start; until then (and in
// tests) a simulated table stands in, so nothing real is ever started or ended by
// accident.
class ProcessTable
{
public:
    virtual ~ProcessTable() = default;

    // The processes of the current user, in order of their process ids.
    virtual QList<ProcessInfo> processes() const = 0;
    virtual qint64 currentProcessId() const = 0;
    // The id of the user whose session this is.
    virtual quint32 currentUserId() const = 0;

    // Starts program with these arguments (an argument list, never a shell command) and
    // returns at once; the new process does not stay a child of this one. Returns its
    // process id, or 0 when it could not be started.
    virtual qint64 startDetached(const QString& program, const QStringList& arguments) = 0;
    // Asks the process to end (it may save first); false when there is no such process of
    // this user.
    virtual bool terminate(qint64 pid) = 0;
    // Ends the process at once.
    virtual bool forceTerminate(qint64 pid) = 0;

    // The processes whose executable has this file name.
    QList<ProcessInfo> processesNamed(const QString& executableName) const;
    // The processes that run this executable (the path is compared after resolving
    // symbolic links).
    QList<ProcessInfo> processesRunning(const QString& executablePath) const;
    // Whether process pid still runs executablePath (a reused pid does not count).
    bool isRunning(qint64 pid, const QString& executablePath) const;
};

// The table the program uses (never null: a simulated one until the application
// installs the system table); tests install their own.
ProcessTable& processTable();
void setProcessTable(ProcessTable* table);

// The real processes, read from /proc.
class SystemProcessTable : public ProcessTable
{
public:
    QList<ProcessInfo> processes() const override;
    qint64 currentProcessId() const override;
    quint32 currentUserId() const override;
    qint64 startDetached(const QString& program, const QStringList& arguments) override;
    bool terminate(qint64 pid) override;
    bool forceTerminate(qint64 pid) override;
};

} // namespace pvl
