#include "platform/process/BusReading.h"

#include <QDBusConnection>

#include <climits>
#include <dlfcn.h>

namespace pvl {

namespace {

// libdbus comes with Qt's bus module: its setters are looked up in the process rather
// than linked, so that building needs no libdbus headers.
void* libdbusFunction(const char* name)
{
    if (void* function = ::dlsym(RTLD_DEFAULT, name))
        return function;
    // Loaded by Qt without making its symbols global: asked of the library itself.
    void* library = ::dlopen("libdbus-1.so.3", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return nullptr;
    void* function = ::dlsym(library, name);
    ::dlclose(library);
    return function;
}

} // namespace

bool setBusReadingLimits(const QDBusConnection& bus, long bytes, long descriptors)
{
    void* connection = bus.isConnected() ? bus.internalPointer() : nullptr;
    if (!connection)
        return false;
    using SetLimit = void (*)(void* connection, long limit);
    const auto setSize = reinterpret_cast<SetLimit>(libdbusFunction("dbus_connection_set_max_received_size"));
    const auto setDescriptors =
        reinterpret_cast<SetLimit>(libdbusFunction("dbus_connection_set_max_received_unix_fds"));
    if (!setSize || !setDescriptors)
        return false;
    setSize(connection, bytes);
    setDescriptors(connection, descriptors);
    return true;
}

bool keepBusReading(const QDBusConnection& bus)
{
    return setBusReadingLimits(bus, LONG_MAX, LONG_MAX);
}

} // namespace pvl
