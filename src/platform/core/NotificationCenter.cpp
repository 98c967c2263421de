/*
 * Keeps a list of observers under one mutex and calls the matching ones on the posting thread. A
 * post first copies its targets under the lock, then calls them with the lock released, so a
 * handler may add, remove or post itself.
 */
#include "platform/core/NotificationCenter.h"

#include <algorithm>
#include <atomic>

namespace pvl {

ObserverId NotificationCenter::addObserver(const QString& name, const void* object, Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const ObserverId id = m_nextId++;
    m_entries.push_back({id, name, object, std::make_shared<Handler>(std::move(handler))});
    return id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; }),
                    m_entries.end());
}

void NotificationCenter::post(const QString& name, const void* object, const QVariantMap& userInfo)
{
    // Shared handler pointers keep a function alive even if it removes its own entry while
    // running. Observers added during this post are not in the copy and miss it.
    std::vector<std::pair<ObserverId, std::shared_ptr<Handler>>> targets;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& e : m_entries) {
            if (!e.name.isEmpty() && e.name != name)
                continue;
            if (e.object && e.object != object)
                continue;
            targets.emplace_back(e.id, e.handler);
        }
    }
    const Notification n{name, object, userInfo};
    for (const auto& [id, handler] : targets) {
        bool stillRegistered;
        {
            // Checked anew before each call, so an observer removed by an earlier handler is
            // skipped.
            std::lock_guard<std::mutex> lock(m_mutex);
            stillRegistered =
                std::any_of(m_entries.begin(), m_entries.end(), [id = id](const Entry& e) { return e.id == id; });
        }
        if (stillRegistered)
            (*handler)(n);
    }
}

namespace {
NotificationCenter g_defaultCenter;
std::atomic<NotificationCenter*> g_center{nullptr};
} // namespace

NotificationCenter& NotificationCenter::defaultCenter()
{
    NotificationCenter* c = g_center.load(std::memory_order_acquire);
    // Null means none is installed, so setDefaultCenter(nullptr) brings back the built-in centre.
    return c ? *c : g_defaultCenter;
}

void NotificationCenter::setDefaultCenter(NotificationCenter* center)
{
    g_center.store(center, std::memory_order_release);
}

} // namespace pvl
