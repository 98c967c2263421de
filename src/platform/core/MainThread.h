#pragma once

#include <functional>

namespace pvl {

// The program's main thread: the one that runs the application's event loop, owns the
// store, the user interface and action execution.
class MainThread
{
public:
    static bool isMainThread();

    // Runs fn at once when called on the main thread; otherwise queues it on the main
    // thread's event loop and blocks until it has run. Callers must not hold a lock
    // that the main thread may wait for.
    static void runSync(const std::function<void()>& fn);

    // Queues fn on the main thread's event loop and returns at once.
    static void post(std::function<void()> fn);
};

} // namespace pvl
