#include "dispatch/PVLRunOrigin.h"

namespace {

// Kept per thread: the callers mark the run on the thread that runs it (the main
// thread), so a mark on another thread never leaks into the main thread's runs.
thread_local PVLRunOrigin t_origin = PVLRunOrigin::Local;

} // namespace

PVLRunOrigin PVLCurrentRunOrigin()
{
    return t_origin;
}

const char* PVLRunOriginName(PVLRunOrigin origin)
{
    static const char* const names[] = {"local", "URL scheme", "scripting", "remote", "named trigger", "notification"};
    return names[int(origin)];
}

PVLRunOriginScope::PVLRunOriginScope(PVLRunOrigin origin) : m_previous(t_origin)
{
    if (t_origin == PVLRunOrigin::Local)
        t_origin = origin;
}

PVLRunOriginScope::~PVLRunOriginScope()
{
    t_origin = m_previous;
}
