#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <vector>

namespace pvl {

struct Notification
{
    QString name;
    const void* object = nullptr; // the sender, compared by identity; may be null
    QVariantMap userInfo;
};

using ObserverId = quint64;

// The in-process notification centre: observers register for a name (empty = every
// name) and optionally one sender; post() delivers synchronously on the posting thread,
// in order of registration. Observers may be added or removed while a post is under way.
class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification&)>;

    ObserverId addObserver(const QString& name, const void* object, Handler handler);
    void removeObserver(ObserverId id);
    void post(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});

    // The program's centre (never null); tests install their own.
    static NotificationCenter& defaultCenter();
    static void setDefaultCenter(NotificationCenter* center);

private:
    struct Entry
    {
        ObserverId id;
        QString name;
        const void* object;
        std::shared_ptr<Handler> handler;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    ObserverId m_nextId = 1;
};

// Removes its observer when destroyed.
class ScopedObserver
{
public:
    ScopedObserver() = default;
    ScopedObserver(NotificationCenter& c, ObserverId id) : m_center(&c), m_id(id) { }
    ScopedObserver(ScopedObserver&& o) noexcept { *this = std::move(o); }
    ScopedObserver& operator=(ScopedObserver&& o) noexcept
    {
        reset();
        m_center = o.m_center;
        m_id = o.m_id;
        o.m_center = nullptr;
        return *this;
    }
    ~ScopedObserver() { reset(); }
    void reset()
    {
        if (m_center)
            m_center->removeObserver(m_id);
        m_center = nullptr;
    }

private:
    NotificationCenter* m_center = nullptr;
    ObserverId m_id = 0;
};

} // namespace pvl
