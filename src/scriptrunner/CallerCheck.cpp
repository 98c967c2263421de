/*
 * Compares two bus connections with each other and with the service's user; a missing name or
 * missing credentials on either side give false.
 */
#include "scriptrunner/CallerCheck.h"

namespace pvl::runner {

bool callerIsTheProgram(const BusCaller& caller, const BusCaller& programOwner, quint32 serviceUid)
{
    if (caller.uniqueName.isEmpty() || programOwner.uniqueName.isEmpty() || !caller.peer || !programOwner.peer)
        return false;
    if (caller.peer->uid != serviceUid || programOwner.peer->uid != serviceUid)
        return false;
    if (caller.uniqueName == programOwner.uniqueName)
        return true;
    // A pid of 0 matches nothing.
    return caller.peer->pid > 0 && caller.peer->pid == programOwner.peer->pid;
}

} // namespace pvl::runner
