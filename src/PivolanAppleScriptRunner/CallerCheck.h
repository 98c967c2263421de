#pragma once

#include <QtGlobal>

namespace pvl {
class ProcessTable;
}

namespace pvl::runner {

// Only the program may use the runners: a caller is served when it runs as the same user
// as the service and its process is registered in the session's process table under the
// program's identifier. Anyone else could otherwise run scripts and shell commands in
// this user's name through the bus.
bool callerIsTheProgram(quint32 callerUid, qint64 callerPid, const ProcessTable& table);

} // namespace pvl::runner
