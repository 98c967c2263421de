#pragma once

#include "platform/process/BusPeers.h"

#include <QString>

#include <optional>

namespace pvl::runner {

// A connection on the bus as a runner sees it: its unique name, and its credentials when
// the bus daemon gave them.
struct BusCaller
{
    QString uniqueName;
    std::optional<BusPeer> peer;
};

// Only the program may use the runners: a caller is served when it runs as the same user
// as the service and is the connection that owns the program's bus name (the primary
// owner; processes merely queued for the name do not count), or another connection of
// that same process (the program talks to each runner over a connection of its own).
// Anyone else could otherwise run scripts and shell commands in this user's name
// through the bus. Asked for every call: the name may change hands at any time.
bool callerIsTheProgram(const BusCaller& caller, const BusCaller& programOwner, quint32 serviceUid);

} // namespace pvl::runner
