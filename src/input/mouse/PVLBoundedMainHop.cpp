#include "input/mouse/PVLBoundedMainHop.h"

#include "platform/core/MainThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

bool PVLRunOnMainBounded(std::function<void()> fn, double timeoutSeconds)
{
    if (pvl::MainThread::isMainThread()) {
        fn();
        return true;
    }
    struct Hop
    {
        std::mutex mutex;
        std::condition_variable done;
        bool started = false;
        bool ran = false;
        bool abandoned = false;
    };
    auto hop = std::make_shared<Hop>();
    pvl::MainThread::post([hop, fn = std::move(fn)] {
        {
            std::lock_guard lock(hop->mutex);
            if (hop->abandoned)
                return;
            hop->started = true;
        }
        fn();
        std::lock_guard lock(hop->mutex);
        hop->ran = true;
        hop->done.notify_all();
    });
    std::unique_lock lock(hop->mutex);
    // A real wait: the main thread's progress is not the program's clock. Once fn has
    // started the main thread is not stuck, so its end is worth waiting for.
    if (hop->done.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return hop->ran; }))
        return true;
    if (!hop->started) {
        hop->abandoned = true;
        return false;
    }
    hop->done.wait(lock, [&] { return hop->ran; });
    return true;
}
