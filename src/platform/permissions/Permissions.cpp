/*
 * Hands out the installed permissions object, or a simulated one built on first use while the
 * pointer is null; the installed object is not owned.
 */
#include "platform/permissions/Permissions.h"

#include "platform/sim/SimPermissions.h"

#include <atomic>

namespace pvl {

namespace {
std::atomic<Permissions*> g_permissions{nullptr};
} // namespace

Permissions& permissions()
{
    if (Permissions* p = g_permissions.load(std::memory_order_acquire))
        return *p;
    static SimPermissions fallback;
    return fallback;
}

void setPermissions(Permissions* p)
{
    g_permissions.store(p, std::memory_order_release);
}

} // namespace pvl
