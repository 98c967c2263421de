#pragma once

class QDBusConnection;

namespace pvl {

// Keeps a bus connection reading however much of what it received is still held.
//
// libdbus stops reading a connection while the messages it received and that are still
// alive add up to more than 63 MiB (or 4096 file descriptors), and reads again once
// enough of them are released. It says "read again" from the thread that releases the
// last copy of a message, and Qt's bus integration takes that word only in its own bus
// thread: a call handled in the main thread (every exported object of the program lives
// there) is released there, Qt refuses the switch ("QSocketNotifier: Socket notifiers
// cannot be enabled or disabled from another thread"), and the connection never reads
// again: every later call to the process, Introspect too, times out. A few large calls
// at once, or calls that arrive while the main thread is busy, are enough.
//
// Lifting both limits leaves the connection reading at all times; what the bus daemon
// queues for one connection stays bounded by the daemon's own limits, and the callers
// bound the size of the calls they take. False when the connection is not connected or
// libdbus's setters cannot be found in the process.
bool keepBusReading(const QDBusConnection& bus);

// Sets the limits above: the bytes and the file descriptors of received messages a
// connection may hold before it stops reading. False as for keepBusReading.
bool setBusReadingLimits(const QDBusConnection& bus, long bytes, long descriptors);

} // namespace pvl
