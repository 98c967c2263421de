/*
 * Turns down a foreign user or a process id of zero or below before the process table is asked for
 * the program's processes.
 */
#include "PivolanAppleScriptRunner/CallerCheck.h"

#include "platform/process/ProcessTable.h"
#include "platform/process/ProgramIdentifiers.h"

namespace pvl::runner {

bool callerIsTheProgram(quint32 callerUid, qint64 callerPid, const ProcessTable& table)
{
    if (callerUid != table.currentUserId() || callerPid <= 0)
        return false;
    return table.applicationProcesses(QString::fromLatin1(kProgramIdentifier)).contains(callerPid);
}

} // namespace pvl::runner
