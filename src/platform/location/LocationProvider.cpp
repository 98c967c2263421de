/*
 * Keeps the program-wide location provider in an atomic pointer and falls back to one lasting
 * simulated provider while that pointer is null.
 */
#include "platform/location/LocationProvider.h"

#include <atomic>

namespace pvl {

namespace {
std::atomic<LocationProvider*> g_provider{nullptr};
} // namespace

LocationProvider& locationProvider()
{
    LocationProvider* p = g_provider.load(std::memory_order_acquire);
    if (p)
        return *p;
    static SimLocationProvider fallback;
    return fallback;
}

void setLocationProvider(LocationProvider* provider)
{
    g_provider.store(provider, std::memory_order_release);
}

} // namespace pvl
