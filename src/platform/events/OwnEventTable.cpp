/*
 * Matches observed input events to the program's own posts through a short queue under one mutex.
 * add() appends with the current clock time, take() removes the first match, and both drop expired
 * entries first.
 */
#include "platform/events/OwnEventTable.h"

#include "platform/core/Clock.h"

namespace pvl {

void OwnEventTable::add(Kind kind, int detail, qint64 marker)
{
    const double now = clock().now();
    std::lock_guard<std::mutex> lock(m_mutex);
    dropExpired(now);
    if (m_entries.size() >= kCapacity)
        m_entries.pop_front();
    m_entries.push_back({kind, detail, marker, now});
}

std::optional<qint64> OwnEventTable::take(Kind kind, int detail)
{
    const double now = clock().now();
    std::lock_guard<std::mutex> lock(m_mutex);
    dropExpired(now);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->kind == kind && it->detail == detail) {
            const qint64 marker = it->marker;
            m_entries.erase(it);
            return marker;
        }
    }
    return std::nullopt;
}

// Counts expired entries too, until the next add() or take() drops them.
size_t OwnEventTable::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

// The caller must hold m_mutex. An entry exactly kLifetime old is still kept.
void OwnEventTable::dropExpired(double now)
{
    // A clock set back (a test's virtual clock) keeps entries; only age drops them.
    while (!m_entries.empty() && now - m_entries.front().time > kLifetime)
        m_entries.pop_front();
}

} // namespace pvl
